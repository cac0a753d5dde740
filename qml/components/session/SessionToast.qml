import QtQuick
import "../../theme"

// One notice centred near the bottom edge: show() replaces the text, fades
// in over 200 ms and hides after the given time (2500 ms by default).
Item {
    id: toast

    property string text: ""
    readonly property bool shown: box.opacity > 0 && hideTimer.running

    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    anchors.bottomMargin: 90
    width: label.implicitWidth + 80
    height: 80
    z: 500

    function show(message, durationMs) {
        text = message
        hideTimer.interval = durationMs > 0 ? durationMs : 2500
        hideTimer.restart()
        box.opacity = 1
    }

    Rectangle {
        id: box
        objectName: "toastBox"
        anchors.fill: parent
        radius: height / 2
        color: Theme.sessionToastBackground
        border.color: Theme.veil25
        border.width: 1
        opacity: 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
        Text {
            id: label
            objectName: "toastText"
            anchors.centerIn: parent
            text: toast.text
            color: Theme.textPrimary
            font.pixelSize: 30
        }
    }

    Timer {
        id: hideTimer
        repeat: false
        onTriggered: box.opacity = 0
    }
}
