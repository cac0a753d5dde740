import QtQuick
import "../theme"

// The live picture of the camera: "image://live/frame_" + n, loaded synchronously and never
// cached; a burst of frameReady signals asks for one image per event-loop turn.
Rectangle {
    id: panel

    property bool isActive: false
    property string errorMessage: ""
    property int fillMode: Image.PreserveAspectCrop
    property bool pauseFrameUpdates: false

    property int frameCounter: 0
    property bool _updateScheduled: false

    readonly property var _camera: (typeof cameraController !== "undefined" && cameraController)
                                   ? cameraController : null
    readonly property bool _connected: _camera ? _camera.isConnected === true : false
    readonly property bool _connecting: _camera ? _camera.isConnecting === true : false

    // Text sizes follow the panel so the covers read the same on a card and full screen.
    readonly property real _unit: Math.max(0.7, Math.min(width / 900, height / 600))

    color: Theme.photoBackdrop
    radius: 16
    clip: true

    function _onFrameReady() {
        if (pauseFrameUpdates || _updateScheduled)
            return
        _updateScheduled = true
        Qt.callLater(_applyScheduledFrame)
    }

    function _applyScheduledFrame() {
        _updateScheduled = false
        if (isActive)
            frameCounter += 1
    }

    Connections {
        target: panel._camera
        ignoreUnknownSignals: true
        function onFrameReady() { panel._onFrameReady() }
    }

    Image {
        id: liveImage
        objectName: "liveImage"
        anchors.fill: parent
        asynchronous: false
        cache: false
        smooth: true
        fillMode: panel.fillMode
        visible: panel.isActive
        source: panel.isActive && panel.frameCounter > 0
                ? "image://live/frame_" + panel.frameCounter : ""
    }

    // Live view switched off.
    Rectangle {
        objectName: "inactiveCover"
        anchors.fill: parent
        radius: panel.radius
        color: Theme.liveViewBackground
        visible: !panel.isActive
        Column {
            anchors.centerIn: parent
            spacing: 12
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "📷"
                color: Theme.textSecondary
                font.pixelSize: Math.max(24, Math.min(panel.width, panel.height) * 0.12)
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Tắt live view"
                color: Theme.textSecondary
                font.pixelSize: Math.max(14, Math.min(panel.width, panel.height) * 0.045)
            }
        }
    }

    // Camera lost while live view should run.
    Rectangle {
        objectName: "disconnectedCover"
        anchors.fill: parent
        radius: panel.radius
        color: Theme.captureBarBackground
        visible: panel.isActive && !panel._connected

        Column {
            anchors.centerIn: parent
            width: parent.width * 0.8
            spacing: 16
            visible: panel._connecting
            CircularLoadingIndicator {
                anchors.horizontalCenter: parent.horizontalCenter
                status: panel._connecting ? 1 : 0
                size: 56
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: "Đang kiểm tra kết nối camera..."
                color: Theme.textPrimary
                font.pixelSize: 22 * panel._unit
            }
        }

        Column {
            anchors.centerIn: parent
            width: parent.width * 0.8
            spacing: 14
            visible: !panel._connecting
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "⚠"
                color: Theme.textWarning
                font.pixelSize: 56 * panel._unit
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: "Camera đã bị ngắt kết nối"
                color: Theme.textPrimary
                font.pixelSize: 26 * panel._unit
                font.bold: true
            }
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: hintText.implicitWidth + 40 * panel._unit
                height: hintText.implicitHeight + 28
                radius: 12
                color: Theme.veil20
                Text {
                    id: hintText
                    anchors.centerIn: parent
                    text: "• Kiểm tra dây USB kết nối với camera\n• Tắt và bật lại camera\n"
                          + "• Hệ thống tự động thử kết nối lại sau vài giây"
                    color: Theme.textEmphasis
                    font.pixelSize: 18 * panel._unit
                    lineHeight: 1.3
                }
            }
        }
    }

    Rectangle {
        objectName: "errorPill"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        visible: panel.errorMessage !== ""
        width: Math.min(parent.width - 40, errorText.implicitWidth + 48)
        height: errorText.implicitHeight + 20
        radius: height / 2
        color: Theme.error
        Text {
            id: errorText
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.parent.width - 88)
            elide: Text.ElideRight
            text: panel.errorMessage
            color: Theme.textPrimary
            font.pixelSize: 20
            font.bold: true
        }
    }
}
