import QtQuick
import "../../js/Theme.js" as Theme

// A dark tile button of the settings pages; blue while `highlighted`.
Rectangle {
    id: tile

    property string text: ""
    property bool highlighted: false
    property int fontSize: 18

    signal clicked()

    implicitWidth: Math.max(120, label.implicitWidth + 40)
    implicitHeight: 56
    width: implicitWidth
    height: implicitHeight
    radius: 10
    opacity: enabled ? 1 : 0.45
    color: highlighted ? Theme.accentFill : (area.pressed ? "#3a4152" : "#2c3240")
    border.width: 1
    border.color: highlighted ? "#6fa6ff" : "#3f4657"

    Text {
        id: label
        anchors.centerIn: parent
        text: tile.text
        color: "#ffffff"
        font.pixelSize: tile.fontSize
        font.bold: tile.highlighted
        horizontalAlignment: Text.AlignHCenter
    }

    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: tile.clicked()
    }
}
