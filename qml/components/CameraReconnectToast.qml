import QtQuick
import QtQuick.Controls
import "../js/Theme.js" as Theme

// Not modal: tells for five seconds that the camera is back.
Popup {
    id: toast

    readonly property int _showMs: 5000

    function showToast() {
        open()
        hideTimer.restart()
        shrink.restart()
    }

    parent: Overlay.overlay
    modal: false
    closePolicy: Popup.NoAutoClose
    width: (parent ? parent.width : 1920) * 0.55
    height: (parent ? parent.height : 1080) * 0.10
    x: Math.round(((parent ? parent.width : 1920) - width) / 2)
    y: Math.round((parent ? parent.height : 1080) * 0.02)
    padding: 0

    Timer {
        id: hideTimer
        objectName: "hideTimer"
        interval: toast._showMs
        onTriggered: toast.close()
    }

    background: Rectangle {
        radius: 18
        color: Theme.reconnectToastBackground
        border.color: Theme.successMark
        border.width: 2
    }

    contentItem: Item {
        clip: true
        Row {
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            anchors.leftMargin: 28
            spacing: 20
            Rectangle {
                width: parent.parent.height * 0.56
                height: width
                radius: width / 2
                color: Theme.successMark
                Text {
                    anchors.centerIn: parent
                    text: "✓"
                    color: Theme.textPrimary
                    font.pixelSize: parent.height * 0.6
                    font.bold: true
                }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Camera đã kết nối lại"
                color: Theme.textPrimary
                font.pixelSize: Math.max(14, parent.parent.height * 0.32)
                font.bold: true
            }
        }
        Text {
            objectName: "closeButton"
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            text: "✕"
            color: Theme.textPrimary
            font.pixelSize: Math.max(14, parent.height * 0.3)
            MouseArea {
                anchors.fill: parent
                anchors.margins: -16
                onClicked: toast.close()
            }
        }
        Rectangle {
            id: bar
            objectName: "progressBar"
            x: 18
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 3
            height: 5
            radius: 2
            color: Theme.okMark
            width: parent.width - 36
            NumberAnimation on width {
                id: shrink
                running: false
                from: bar.parent ? bar.parent.width - 36 : 0
                to: 0
                duration: toast._showMs
            }
        }
    }
}
