import QtQuick
import "../theme"

// A dark button of the settings pages for one option; blue while
// `highlighted` (the chosen option).
//
// `look` keeps the drawing each group of settings has always had:
// "tile"    the device and printer pages' tiles: at least 120 wide, 56 high,
//           the label bold only while chosen;
// "choice"  the event settings' smaller buttons: 46 high, a bold label, a
//           lighter shade under the mouse.
Rectangle {
    id: tile

    property string look: "tile"
    property string text: ""
    property bool highlighted: false
    property int fontSize: _choice ? 17 : 18

    signal clicked()

    readonly property bool _choice: look === "choice"

    implicitWidth: _choice ? Math.max(56, label.implicitWidth + 36)
                           : Math.max(120, label.implicitWidth + 40)
    implicitHeight: _choice ? 46 : 56
    width: implicitWidth
    height: implicitHeight
    radius: _choice ? 8 : 10
    opacity: enabled ? 1 : (_choice ? 0.4 : 0.45)
    color: _choice ? (highlighted ? (area.pressed ? Theme.choiceSelectedFill : Theme.accentFill)
                                  : (area.pressed ? Theme.choicePressed
                                                  : (area.containsMouse ? Theme.choiceHover
                                                                        : Theme.hoverFill)))
                   : (highlighted ? Theme.accentFill
                                  : (area.pressed ? Theme.tileFill : Theme.tileHover))
    border.width: 1
    border.color: _choice ? (highlighted ? Theme.choiceSelectedBorder : Theme.cardBorder)
                          : (highlighted ? Theme.tileSelectedBorder : Theme.controlBorder)

    Text {
        id: label
        anchors.centerIn: parent
        text: tile.text
        color: Theme.textPrimary
        font.pixelSize: tile.fontSize
        font.bold: tile._choice || tile.highlighted
        // Two-line tile labels are centred line by line.
        horizontalAlignment: tile._choice ? Text.AlignLeft : Text.AlignHCenter
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: tile._choice
        cursorShape: tile._choice ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: tile.clicked()
    }
}
