import QtQuick
import QtQuick.Window

// Root window: a 1920-wide design surface letterboxed to the screen.
Window {
    id: root
    visible: true
    width: 1280
    height: 720
    title: "Quorlenta"
    color: "black"

    readonly property real designWidth: 1920
    readonly property real designHeight: 1080

    Item {
        id: designSurface
        width: root.designWidth
        height: root.designHeight
        anchors.centerIn: parent
        scale: Math.min(root.width / root.designWidth, root.height / root.designHeight)

        Rectangle {
            anchors.fill: parent
            color: "#1b1b2f"
        }
        Text {
            anchors.centerIn: parent
            text: "Quorlenta"
            color: "white"
            font.pixelSize: 96
        }
    }
}
