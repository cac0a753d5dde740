import QtQuick
import "../../theme"

// A labelled button of the settings sidebar: an icon and a name.
Rectangle {
    id: button

    property string icon: ""
    property string label: ""
    property color accent: Theme.selectedRowFill
    property int fontSize: 16

    signal clicked()

    height: 44
    radius: 8
    color: area.pressed ? Qt.darker(accent, 1.3) : (area.containsMouse ? Qt.lighter(accent, 1.2)
                                                                       : accent)
    Row {
        anchors.centerIn: parent
        spacing: 8
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.icon
            color: Theme.textPrimary
            font.pixelSize: button.fontSize + 2
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.label
            color: Theme.textPrimary
            font.pixelSize: button.fontSize
            font.bold: true
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
