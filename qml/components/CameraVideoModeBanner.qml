pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import "../theme"

// Window-wide notice that the camera's mode dial is not on M. It follows the controller's
// video-mode flag and mirrors the controller's 5-second retry pace with its own countdown.
Popup {
    id: banner

    // Mode dial positions in strip order: label and the camera's AE mode code.
    readonly property var modes: [
        { label: "AUTO", code: 0x09 }, { label: "SCN", code: 0x19 }, { label: "P", code: 0x00 },
        { label: "Av", code: 0x02 }, { label: "Tv", code: 0x01 }, { label: "M", code: 0x03 },
        { label: "Fv", code: 0x1A }, { label: "VIDEO", code: 0x14 },
        { label: "MOVIE", code: 0x15 }
    ]
    readonly property int acceptedCode: 0x03
    readonly property int retrySeconds: 5

    property int retryCountdown: retrySeconds
    readonly property var _camera: (typeof cameraController !== "undefined" && cameraController)
                                   ? cameraController : null
    readonly property int aeMode: _camera ? _camera.cameraAEMode : -1
    readonly property bool connecting: _camera ? _camera.isConnecting === true : false
    readonly property int currentModeIndex: modeIndexOf(aeMode)

    function modeIndexOf(code) {
        for (var i = 0; i < modes.length; ++i) {
            if (modes[i].code === code)
                return i
        }
        return -1
    }

    function showBanner() {
        open()
        _centreStrip()
    }

    function hideBanner() {
        close()
    }

    function _centreStrip() {
        if (currentModeIndex < 0 || !strip)
            return
        strip.positionViewAtIndex(currentModeIndex, ListView.Center)
    }

    parent: Overlay.overlay
    modal: true
    dim: true
    closePolicy: Popup.NoAutoClose
    width: (parent ? parent.width : 1920) * 0.86
    height: (parent ? parent.height : 1080) * 0.58
    x: Math.round(((parent ? parent.width : 1920) - width) / 2)
    y: Math.round(((parent ? parent.height : 1080) - height) / 2)
    padding: 0

    Overlay.modal: Rectangle { color: Theme.scrim70 }

    Connections {
        target: banner._camera
        ignoreUnknownSignals: true
        function onCameraInVideoModeChanged() {
            if (banner._camera.cameraInVideoMode)
                banner.showBanner()
            else
                banner.hideBanner()
        }
        function onCameraAEModeChanged() {
            if (banner.visible)
                Qt.callLater(banner._centreStrip)
        }
        function onIsConnectingChanged() {
            // An attempt ended: the controller waits another full interval.
            if (!banner._camera.isConnecting)
                banner.retryCountdown = banner.retrySeconds
        }
    }

    Timer {
        objectName: "retryTimer"
        interval: 1000
        repeat: true
        running: banner.visible && !banner.connecting
        onTriggered: {
            if (banner.retryCountdown > 1)
                banner.retryCountdown -= 1
            else
                banner.retryCountdown = banner.retrySeconds
        }
    }

    background: Rectangle {
        radius: 28
        color: Theme.bannerBackground
        border.color: Theme.warningAccent
        border.width: 3
    }

    Item {
        id: body
        anchors.fill: parent
        readonly property real unit: Math.max(0.4, Math.min(width / 1650, height / 626))

        Column {
            anchors.centerIn: parent
            width: parent.width * 0.9
            spacing: 14 * body.unit

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "⚙️"
                color: Theme.textHighlight
                font.pixelSize: 70 * body.unit
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Yêu cầu chế độ M (Manual)"
                color: Theme.textPrimary
                font.pixelSize: 52 * body.unit
                font.bold: true
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "Ứng dụng chỉ hoạt động ở chế độ M.\nMở máy ảnh và xoay về chế độ M:"
                color: Theme.textBannerBody
                font.pixelSize: 30 * body.unit
                wrapMode: Text.WordWrap
            }

            ListView {
                id: strip
                objectName: "modeStrip"
                width: parent.width
                height: 130 * body.unit
                orientation: ListView.Horizontal
                spacing: 14 * body.unit
                interactive: true
                clip: true
                model: banner.modes
                Component.onCompleted: banner._centreStrip()
                delegate: Item {
                    id: modeTile
                    required property int index
                    required property var modelData
                    readonly property bool current: index === banner.currentModeIndex
                    readonly property bool accepted: modelData.code === banner.acceptedCode
                    objectName: "mode_" + modelData.label
                    width: 150 * body.unit
                    height: strip.height
                    Rectangle {
                        objectName: "box"
                        width: parent.width
                        height: parent.height * 0.72
                        radius: 14
                        color: parent.current ? (parent.accepted ? Theme.successFill : Theme.videoModeAlarm)
                                              : (parent.accepted ? Theme.successDeep : Theme.controlBackground)
                        Text {
                            anchors.centerIn: parent
                            text: modeTile.modelData.label
                            color: Theme.textPrimary
                            font.bold: modeTile.current || modeTile.accepted
                            font.pixelSize: (modeTile.current ? 44
                                             : modeTile.accepted ? 36 : 26) * body.unit
                        }
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.bottom: parent.bottom
                        visible: parent.current && !parent.accepted
                        text: "▲"
                        color: Theme.videoModeAlarm
                        font.pixelSize: 30 * body.unit
                    }
                }
            }

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 16 * body.unit
                CircularLoadingIndicator {
                    anchors.verticalCenter: parent.verticalCenter
                    status: banner.visible ? 1 : 0
                    size: 44 * body.unit
                    loadingColor: Theme.highlightMark
                }
                Text {
                    objectName: "retryText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: banner.connecting ? "Đang kết nối lại..."
                                            : "Thử lại sau  " + banner.retryCountdown + "  giây..."
                    color: Theme.textHighlight
                    font.pixelSize: 30 * body.unit
                }
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8 * body.unit
                    visible: !banner.connecting
                    Repeater {
                        model: banner.retrySeconds
                        Rectangle {
                            required property int index
                            width: 14 * body.unit
                            height: width
                            radius: width / 2
                            color: index < banner.retryCountdown ? Theme.highlightMark : Theme.veil27
                        }
                    }
                }
            }

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Xoay nút về M để kết nối lại thành công"
                color: Theme.textSecondary
                font.pixelSize: 28 * body.unit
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
