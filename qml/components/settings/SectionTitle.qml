import QtQuick
import "../../theme"

// The bold white heading of a settings section.
Text {
    height: 20
    color: Theme.textPrimary
    font.pixelSize: 20
    font.bold: true
    verticalAlignment: Text.AlignVCenter
}
