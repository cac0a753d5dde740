import QtQuick
import "../../theme"

// A 96 x 48 button of the frame switcher with up to three short lines.
Rectangle {
    id: button

    property var lines: []
    signal clicked()

    width: 96
    height: 48
    radius: 10
    color: area.pressed ? Theme.accentFill : Theme.scrim70
    border.width: 1
    border.color: Theme.veil50

    // the arrow large, the two words stacked beside it
    Row {
        anchors.centerIn: parent
        spacing: 6
        layoutDirection: button.lines.length > 0 && button.lines[0].length === 1
                         ? Qt.LeftToRight : Qt.RightToLeft
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.lines.length > 0 && button.lines[0].length === 1
                  ? button.lines[0] : (button.lines.length > 2 ? button.lines[2] : "")
            color: Theme.textPrimary
            font.pixelSize: 22
            font.bold: true
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            Repeater {
                model: button.lines.filter(function(t) { return t.length > 1 })
                Text {
                    required property string modelData
                    text: modelData
                    color: Theme.textPrimary
                    font.pixelSize: 14
                    font.bold: true
                }
            }
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: button.clicked()
    }
}
