import QtQuick

// The title line at the top centre of a guest choice page.
Text {
    anchors.horizontalCenter: parent.horizontalCenter
    anchors.top: parent.top
    anchors.topMargin: 70
    color: "#ffffff"
    font.pixelSize: 72
    font.bold: true
    style: Text.Raised
    styleColor: "#66000000"
}
