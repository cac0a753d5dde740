import QtQuick

// The bold white heading of a settings section.
Text {
    height: 20
    color: "#ffffff"
    font.pixelSize: 20
    font.bold: true
    verticalAlignment: Text.AlignVCenter
}
