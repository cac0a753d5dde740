import QtQuick
import QtQuick.Controls

// A settings row with a title, a caption and a switch; a touch anywhere on
// the row asks for the flip (the owner stores the value and sets checked).
Rectangle {
    id: row

    property string title: ""
    property string caption: ""
    property bool checked: false

    signal toggled()

    width: parent ? parent.width : 600
    implicitHeight: Math.max(84, textColumn.implicitHeight + 28)
    height: implicitHeight
    radius: 12
    color: area.containsMouse ? "#2a2f3a" : "#232733"

    Column {
        id: textColumn
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.right: toggle.left
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        Text {
            width: parent.width
            text: row.title
            color: "#ffffff"
            font.pixelSize: 19
            font.bold: true
            wrapMode: Text.WordWrap
        }
        Text {
            objectName: "caption"
            width: parent.width
            visible: text !== ""
            text: row.caption
            color: "#9aa3b5"
            font.pixelSize: 16
            wrapMode: Text.WordWrap
        }
    }

    PayToggle {
        id: toggle
        objectName: "switch"
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        checked: row.checked
        // The row decides; the switch only shows the stored state.
        onToggled: {
            checked = Qt.binding(function() { return row.checked })
            row.toggled()
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        anchors.rightMargin: toggle.width + 24
        hoverEnabled: true
        onClicked: row.toggled()
    }
}
