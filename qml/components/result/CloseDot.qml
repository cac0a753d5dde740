import QtQuick

// The small red round "✕" at a box's corner.
Rectangle {
    id: dot
    signal clicked()

    width: 30
    height: 30
    radius: 15
    color: area.pressed ? "#b71c1c" : "#e53935"
    border.width: 2
    border.color: "#ffffff"
    Text {
        anchors.centerIn: parent
        text: "✕"
        color: "#ffffff"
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
