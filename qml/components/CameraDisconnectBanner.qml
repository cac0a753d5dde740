import QtQuick
import QtQuick.Controls
import "../theme"

// Window-wide notice that the camera was lost. It closes by itself after 60 seconds, when the
// camera is back, or by its ✕ button.
Popup {
    id: banner

    property int countdown: 60
    readonly property int _countdownStart: 60
    readonly property var _camera: (typeof cameraController !== "undefined" && cameraController)
                                   ? cameraController : null

    function showBanner() {
        countdown = _countdownStart
        open()
    }

    function hideBanner() {
        close()
    }

    parent: Overlay.overlay
    modal: true
    dim: true
    closePolicy: Popup.NoAutoClose
    width: (parent ? parent.width : 1920) * 0.86
    height: (parent ? parent.height : 1080) * 0.5
    x: Math.round(((parent ? parent.width : 1920) - width) / 2)
    y: Math.round(((parent ? parent.height : 1080) - height) / 2)
    padding: 0

    Overlay.modal: Rectangle { color: Theme.scrim70 }

    Timer {
        objectName: "countdownTimer"
        interval: 1000
        repeat: true
        running: banner.visible
        onTriggered: {
            banner.countdown = Math.max(0, banner.countdown - 1)
            if (banner.countdown <= 0)
                banner.close()
        }
    }

    Connections {
        target: banner._camera
        ignoreUnknownSignals: true
        function onIsConnectedChanged() {
            if (banner._camera.isConnected)
                banner.close()
        }
    }

    background: Rectangle {
        radius: 28
        color: Theme.disconnectBackground
        border.color: Theme.error
        border.width: 3
    }

    Item {
        id: body
        anchors.fill: parent
        readonly property real unit: Math.max(0.4, Math.min(width / 1650, height / 540))

        Column {
            anchors.centerIn: parent
            width: parent.width * 0.8
            spacing: 18 * body.unit

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "⚠"
                color: Theme.textDanger
                font.pixelSize: 96 * body.unit
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Camera mất kết nối"
                color: Theme.textPrimary
                font.pixelSize: 60 * body.unit
                font.bold: true
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "Vui lòng kiểm tra dây cắm USB\nhoặc cắm lại camera vào máy tính."
                color: Theme.textBannerBody
                font.pixelSize: 34 * body.unit
                wrapMode: Text.WordWrap
            }
            Rectangle {
                width: parent.width
                height: 12 * body.unit
                radius: height / 2
                color: Theme.veil25
                Rectangle {
                    objectName: "countdownBar"
                    height: parent.height
                    radius: parent.radius
                    color: Theme.danger
                    width: parent.width * banner.countdown / banner._countdownStart
                    Behavior on width { NumberAnimation { duration: 900 } }
                }
            }
            Text {
                objectName: "countdownText"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Tự đóng sau " + banner.countdown + " giây  ·  hoặc bấm ✕ để đóng"
                color: Theme.textBannerHint
                font.pixelSize: 26 * body.unit
            }
        }

        RoundButton {
            objectName: "closeButton"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 20
            width: 72
            height: 72
            text: "✕"
            font.pixelSize: 30
            onClicked: banner.close()
        }
    }
}
