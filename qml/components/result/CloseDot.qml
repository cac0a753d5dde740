import QtQuick
import "../../theme"

// The small red round "✕" at a box's corner.
Rectangle {
    id: dot
    signal clicked()

    width: 30
    height: 30
    radius: 15
    color: area.pressed ? Theme.errorDeep : Theme.error
    border.width: 2
    border.color: Theme.lightBorder
    Text {
        anchors.centerIn: parent
        text: "✕"
        color: Theme.textPrimary
        font.pixelSize: 15
        font.bold: true
    }
    MouseArea {
        id: area
        anchors.fill: parent
        anchors.margins: -6
        onClicked: dot.clicked()
    }
}
