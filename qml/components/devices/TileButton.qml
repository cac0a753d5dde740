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
    color: highlighted ? Theme.accentFill : (area.pressed ? Theme.tileFill : Theme.tileHover)
    border.width: 1
    border.color: highlighted ? Theme.tileSelectedBorder : Theme.controlBorder

    Text {
        id: label
        anchors.centerIn: parent
        text: tile.text
        color: Theme.textPrimary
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
