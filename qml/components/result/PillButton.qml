import QtQuick
import "../../theme"

// A rounded touch button of the guest pages with one line of text.
Rectangle {
    id: button

    property string text: ""
    property color baseColor: Theme.controlBackground
    property color textColor: Theme.textPrimary
    property int fontSize: 24
    property bool hovered: area.containsMouse
    signal clicked()

    implicitWidth: label.implicitWidth + 48
    implicitHeight: 64
    radius: height / 2
    color: !enabled ? Theme.pillPressed : area.pressed ? Qt.darker(baseColor, 1.3)
                                  : area.containsMouse ? Qt.lighter(baseColor, 1.2) : baseColor
    border.width: 1
    border.color: Theme.veil25
    opacity: enabled ? 1 : 0.55

    Text {
        id: label
        anchors.centerIn: parent
        width: Math.min(implicitWidth, button.width - 16)
        horizontalAlignment: Text.AlignHCenter
        text: button.text
        color: button.textColor
        font.pixelSize: button.fontSize
        font.bold: true
        elide: Text.ElideRight
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        enabled: button.enabled
        onClicked: button.clicked()
    }
}
