pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import "../../components"
import "../../components/devices"
import "../../components/devices/CameraSources.js" as CameraSources
import "../../theme"

// Settings tab "Cài Đặt Máy Ảnh": the camera's connection, its source and
// webcams, mirror and live-view background, a live preview, the exposure and
// the white-balance shift. Every choice takes effect at once.
Item {
    id: tab

    property var eventData: null
    property var settingsPage: null

    readonly property bool _hasCamera: typeof cameraController !== "undefined"
                                       && cameraController !== null
    readonly property bool _hasEvents: typeof eventManager !== "undefined"
                                       && eventManager !== null
    readonly property bool connected: _hasCamera && cameraController.isConnected
    readonly property string cameraType: _hasCamera ? cameraController.cameraType : ""
    readonly property bool isWebcam: cameraType === "Webcam"
    readonly property var sources: _hasCamera ? cameraController.availableSources : []
    readonly property var webcams: _hasCamera ? cameraController.webcamList : []
    readonly property int eventId: (eventData && eventData.id !== undefined)
                                   ? Number(eventData.id) : -1

    // Scans waiting for the next webcamListChanged.
    property bool captureScanRunning: false
    property bool liveScanRunning: false

    function _notifyError(message) {
        if (settingsPage && settingsPage.showError)
            settingsPage.showError(message)
        else
            console.warn("[CameraSettingsTab]", message)
    }

    function chooseSource(index) {
        if (!_hasCamera)
            return
        var key = (index >= 0 && index < sources.length && sources[index]) ? sources[index]
                                                                            : "Canon"
        cameraController.setCameraType(key)
        switchDialog.switchTo(key)
        cameraController.connectAsync()
    }

    function scanForCapture() {
        if (!_hasCamera || captureScanRunning)
            return
        captureScanRunning = true
        cameraController.scanWebcams()
    }

    function scanForLiveView() {
        if (!_hasCamera || liveScanRunning)
            return
        liveScanRunning = true
        cameraController.scanWebcams()
    }

    function chooseLiveWebcam(index) {
        if (!_hasCamera || index < 0 || index >= webcams.length)
            return
        cameraController.startWebcamLiveView(index)
    }

    function setMirror(on) {
        if (_hasCamera)
            cameraController.setMirrorMode(on)
        if (_hasEvents)
            appSettings.setValue("mirror_mode", on ? "true" : "false")
    }

    function setLiveViewBackground(on) {
        if (eventId <= 0 || !_hasEvents)
            return
        eventManager.updateEventBool(eventId, "liveViewBackground", on)
        var details = eventManager.getEventDetails(eventId)
        if (settingsPage && settingsPage.eventData !== undefined)
            settingsPage.eventData = details
        else
            eventData = details
        if (settingsPage && typeof settingsPage.eventDataUpdated === "function")
            settingsPage.eventDataUpdated(eventId)
    }

    function setWhiteBalanceShift(ba, mg) {
        if (_hasCamera)
            cameraController.setWBShift(Math.round(ba), Math.round(mg))
    }

    Connections {
        target: tab._hasCamera ? cameraController : null
        ignoreUnknownSignals: true
        function onWebcamListChanged() {
            tab.captureScanRunning = false
            tab.liveScanRunning = false
        }
    }

    CameraSwitchDialog {
        id: switchDialog
        objectName: "cameraSwitchDialog"
        onFailed: function(message) { tab._notifyError(message) }
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: page.height + 80
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: page
            x: 40
            y: 30
            width: flick.width - 80
            spacing: 24

            StatusCard {
                objectName: "statusCard"
                width: parent.width
            }

            ConfigSection {
                id: configSection
                objectName: "liveViewConfigSection"
                width: parent.width
                title: "Live View Configuration"
                expanded: true
                content: Component {
                    Column {
                        spacing: 18

                        Row {
                            spacing: 16
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 220
                                text: "Camera Source:"
                                color: Theme.textPrimary
                                font.pixelSize: 18
                            }
                            ComboBox {
                                objectName: "sourceCombo"
                                width: 360
                                height: 50
                                font.pixelSize: 17
                                model: tab.sources.map(function(k) {
                                    return CameraSources.sourceLabel(k)
                                })
                                currentIndex: Math.max(0, tab.sources.indexOf(tab.cameraType))
                                onActivated: function(index) { tab.chooseSource(index) }
                            }
                            TileButton {
                                objectName: "connectButton"
                                height: 50
                                text: tab.connected ? "Reconnect" : "Connect"
                                onClicked: if (tab._hasCamera) cameraController.connectAsync()
                            }
                        }

                        Row {
                            visible: tab._hasCamera && cameraController.cameraModel !== ""
                            spacing: 16
                            Text {
                                width: 220
                                text: "Model:"
                                color: Theme.textSecondary
                                font.pixelSize: 18
                            }
                            Text {
                                objectName: "modelText"
                                text: tab._hasCamera ? cameraController.cameraModel : ""
                                color: Theme.textPrimary
                                font.pixelSize: 18
                                font.bold: true
                            }
                        }

                        Row {
                            spacing: 10
                            readonly property bool live: tab._hasCamera
                                                         && cameraController.isLiveViewActive
                            Rectangle {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 14
                                height: 14
                                radius: 7
                                color: parent.live ? Theme.success : Theme.sliderKnobIdle
                            }
                            Text {
                                objectName: "liveStatusText"
                                text: parent.live
                                      ? "Live view active (" + CameraSources.sourceRow(tab.cameraType)
                                        .statusName + ") " + cameraController.liveViewFps
                                        + " FPS"
                                      : "Live view inactive"
                                color: Theme.textPrimary
                                font.pixelSize: 17
                            }
                        }

                        Rectangle {
                            width: parent.width
                            height: noticeText.implicitHeight + 24
                            radius: 8
                            color: Theme.selectedDeviceTile
                            Text {
                                id: noticeText
                                objectName: "sourceNotice"
                                x: 14
                                y: 12
                                width: parent.width - 28
                                wrapMode: Text.WordWrap
                                text: "ℹ  " + CameraSources.sourceRow(tab.cameraType).notice
                                color: Theme.textSelectedTile
                                font.pixelSize: 16
                            }
                        }

                        Row {
                            objectName: "captureWebcamRow"
                            visible: tab.isWebcam
                            spacing: 16
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 220
                                text: "Thiết bị Webcam:"
                                color: Theme.textPrimary
                                font.pixelSize: 18
                            }
                            ComboBox {
                                objectName: "captureWebcamCombo"
                                width: 420
                                height: 50
                                font.pixelSize: 16
                                model: tab.webcams
                                enabled: tab.webcams.length > 0
                                currentIndex: tab._hasCamera
                                              ? Math.max(0, cameraController.webcamCaptureIndex)
                                              : 0
                                displayText: tab.webcams.length === 0
                                             ? "Chưa dò thấy webcam — bấm 'Dò lại'" : currentText
                                onActivated: function(index) {
                                    if (tab._hasCamera)
                                        cameraController.setWebcamCaptureIndex(index)
                                }
                            }
                            TileButton {
                                objectName: "captureScanButton"
                                height: 50
                                text: tab.captureScanRunning ? "Đang dò..." : "Dò lại"
                                enabled: !tab.captureScanRunning
                                onClicked: tab.scanForCapture()
                            }
                        }

                        Column {
                            objectName: "liveSourceRows"
                            visible: !tab.isWebcam
                            width: parent.width
                            spacing: 18
                            Row {
                                spacing: 16
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 220
                                    text: "Nguồn Live View:"
                                    color: Theme.textPrimary
                                    font.pixelSize: 18
                                }
                                ComboBox {
                                    id: liveSourceCombo
                                    objectName: "liveSourceCombo"
                                    width: 300
                                    height: 50
                                    font.pixelSize: 16
                                    model: ["SDK (Canon/Sony)", "HDMI / Webcam"]
                                    currentIndex: (tab._hasCamera
                                                   && cameraController.useWebcamLiveView) ? 1 : 0
                                    onActivated: function(index) {
                                        if (tab._hasCamera)
                                            cameraController.setUseWebcamLiveView(index === 1)
                                    }
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "Chọn HDMI để dùng webcam/capture card thay vì SDK"
                                    color: Theme.textSecondary
                                    font.pixelSize: 15
                                }
                            }
                            Row {
                                objectName: "liveWebcamRow"
                                visible: liveSourceCombo.currentIndex === 1
                                spacing: 16
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 220
                                    text: "Webcam:"
                                    color: Theme.textPrimary
                                    font.pixelSize: 18
                                }
                                TileButton {
                                    objectName: "liveScanButton"
                                    height: 50
                                    text: tab.liveScanRunning ? "Đang tìm..." : "Scan"
                                    enabled: !tab.liveScanRunning
                                    onClicked: tab.scanForLiveView()
                                }
                                ComboBox {
                                    id: liveWebcamCombo
                                    objectName: "liveWebcamCombo"
                                    width: 420
                                    height: 50
                                    font.pixelSize: 16
                                    model: tab.webcams.length > 0 ? tab.webcams
                                                                  : ["Nhấn Scan để tìm webcam"]
                                    Component.onCompleted: {
                                        var i = tab._hasCamera
                                                ? cameraController.selectedWebcamIndex : -1
                                        if (i >= 0 && i < tab.webcams.length)
                                            currentIndex = i
                                    }
                                    onActivated: function(index) {
                                        if (tab.webcams.length > 0)
                                            tab.chooseLiveWebcam(index)
                                    }
                                }
                            }
                        }

                        Row {
                            spacing: 16
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 220
                                text: "Lật ngang (Mirror):"
                                color: Theme.textPrimary
                                font.pixelSize: 18
                            }
                            Item {
                                width: mirrorToggle.width
                                height: mirrorToggle.height
                                anchors.verticalCenter: parent.verticalCenter
                                ToggleSwitch {
                                    id: mirrorToggle
                                    objectName: "mirrorSwitch"
                                    compact: true
                                    checked: tab._hasCamera && cameraController.mirrorMode
                                }
                                MouseArea {
                                    anchors.fill: parent
                                    onClicked: tab.setMirror(!mirrorToggle.checked)
                                }
                                Component.onCompleted: {
                                    if (tab._hasCamera && tab._hasEvents)
                                        cameraController.setMirrorMode(
                                            appSettings.value("mirror_mode")
                                            === "true")
                                }
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: mirrorToggle.checked ? "On" : "Off"
                                color: Theme.textPrimary
                                font.pixelSize: 17
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "Live view và ảnh chụp sẽ được lật ngang"
                                color: Theme.textSecondary
                                font.pixelSize: 15
                            }
                        }

                        Row {
                            spacing: 16
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 220
                                text: "Live View Background:"
                                color: Theme.textPrimary
                                font.pixelSize: 18
                            }
                            Item {
                                width: backgroundToggle.width
                                height: backgroundToggle.height
                                anchors.verticalCenter: parent.verticalCenter
                                ToggleSwitch {
                                    id: backgroundToggle
                                    objectName: "liveViewBackgroundSwitch"
                                    compact: true
                                    checked: !!(tab.eventData
                                                && tab.eventData.liveViewBackground)
                                }
                                MouseArea {
                                    anchors.fill: parent
                                    onClicked: tab.setLiveViewBackground(!backgroundToggle.checked)
                                }
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "Live view sẽ hiển thị làm nền ở màn hình chọn chế độ"
                                color: Theme.textSecondary
                                font.pixelSize: 15
                            }
                        }
                    }
                }
            }

            Row {
                id: previewRow
                width: parent.width
                spacing: 24
                height: Math.max(tab.height / 2, 560)
                LiveViewCard {
                    objectName: "previewCard"
                    width: previewRow.width - exposure.width - previewRow.spacing
                    height: parent.height
                }
                ExposureCard {
                    id: exposure
                    objectName: "exposureCard"
                    width: previewRow.width * 0.4
                    height: parent.height
                }
            }

            ConfigSection {
                objectName: "wbShiftSection"
                visible: tab.cameraType === "Canon"
                width: parent.width
                title: "WB Shift (Căn chỉnh trắng)"
                expanded: false
                content: Component {
                    Column {
                        spacing: 18
                        Repeater {
                            model: [
                                { label: "A ↔ B (Amber-Blue):", left: "A", right: "B",
                                  which: "ba" },
                                { label: "M ↔ G (Magenta-Green):", left: "M", right: "G",
                                  which: "mg" }
                            ]
                            delegate: Row {
                                id: shiftRow
                                required property var modelData
                                spacing: 14
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 260
                                    text: shiftRow.modelData.label
                                    color: Theme.textPrimary
                                    font.pixelSize: 17
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: shiftRow.modelData.left
                                    color: Theme.textSettingLabel
                                    font.pixelSize: 17
                                    font.bold: true
                                }
                                Slider {
                                    id: shiftSlider
                                    objectName: "shiftSlider_" + shiftRow.modelData.which
                                    width: 420
                                    from: -9
                                    to: 9
                                    stepSize: 1
                                    snapMode: Slider.SnapAlways
                                    enabled: tab.connected
                                    value: tab._hasCamera
                                           ? (shiftRow.modelData.which === "ba"
                                              ? cameraController.wbShiftBa
                                              : cameraController.wbShiftMg) : 0
                                    onPressedChanged: {
                                        if (pressed)
                                            return
                                        var other = tab._hasCamera
                                                ? (shiftRow.modelData.which === "ba"
                                                   ? cameraController.wbShiftMg
                                                   : cameraController.wbShiftBa) : 0
                                        if (shiftRow.modelData.which === "ba")
                                            tab.setWhiteBalanceShift(value, other)
                                        else
                                            tab.setWhiteBalanceShift(other, value)
                                    }
                                    Connections {
                                        target: tab._hasCamera ? cameraController : null
                                        ignoreUnknownSignals: true
                                        function onWbShiftChanged() {
                                            shiftSlider.value =
                                                shiftRow.modelData.which === "ba"
                                                ? cameraController.wbShiftBa
                                                : cameraController.wbShiftMg
                                        }
                                    }
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: shiftRow.modelData.right
                                    color: Theme.textSettingLabel
                                    font.pixelSize: 17
                                    font.bold: true
                                }
                                Text {
                                    objectName: "shiftValue_" + shiftRow.modelData.which
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 50
                                    text: CameraSources.signedText(Math.round(shiftSlider.value))
                                    color: Theme.textPrimary
                                    font.pixelSize: 18
                                    font.bold: true
                                }
                            }
                        }
                        Row {
                            spacing: 16
                            TileButton {
                                objectName: "shiftResetButton"
                                text: "Reset (0, 0)"
                                enabled: tab.connected
                                onClicked: tab.setWhiteBalanceShift(0, 0)
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 800
                                wrapMode: Text.WordWrap
                                text: "Dịch chuyển màu trắng. Chỉ ảnh hưởng màu sắc, không ảnh hưởng phơi sáng. Áp dụng ngay lập tức."
                                color: Theme.textSecondary
                                font.pixelSize: 15
                            }
                        }
                    }
                }
            }
        }
    }
}
