import QtQuick
import "../../theme"

// The title line at the top centre of a guest choice page.
Text {
    anchors.horizontalCenter: parent.horizontalCenter
    anchors.top: parent.top
    anchors.topMargin: 70
    color: Theme.textPrimary
    font.pixelSize: 72
    font.bold: true
    style: Text.Raised
    styleColor: Theme.scrim40
}
