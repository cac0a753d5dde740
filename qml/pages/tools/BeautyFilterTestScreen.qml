pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import "../../components"
import "../../js/FileUrl.js" as FileUrl
import "../../theme"

// Operator's test bench for the looks: take a real shot, try a colour filter,
// a skin tone and the smoothing level and edge sharpness on it, and store the
// result as the defaults of this event or of every event.
Rectangle {
    id: page

    property var eventData: null

    property string _capturedPath: ""
    property string _sourcePath: ""
    property bool _capturing: false
    property string previewPath: ""
    property bool _previewLoading: false
    property string selectedFilterId: ""
    property bool beautyEnabled: false
    property real beautyIntensity: 0.7
    property real beautySharpness: 0.5
    property string skinColor: ""
    property bool _skinTapMode: false
    property bool _applyAllBusy: false
    property string errorText: ""
    // One render at a time: a change while one runs waits for it, drops its
    // result and renders again, so the last choice is always what shows.
    property bool _renderInFlight: false
    property bool _renderAgain: false
    property var filters: []

    readonly property bool _hasCamera: typeof cameraController !== "undefined"
                                       && cameraController !== null
    readonly property bool _hasEvents: typeof eventManager !== "undefined"
                                       && eventManager !== null
    readonly property bool _hasFilters: typeof filterManager !== "undefined"
                                        && filterManager !== null
    readonly property bool cameraConnected: _hasCamera && cameraController.isConnected
    readonly property bool hasShot: _capturedPath !== ""
    readonly property int eventId: (eventData && eventData.id !== undefined)
                                   ? Number(eventData.id) : -1

    signal backRequested()

    color: Theme.sidebarBackground

    function captureLabel() {
        if (hasShot)
            return "↺ Chụp lại"
        return _capturing ? "Đang chụp…" : "📷 Chụp ảnh"
    }

    function capture() {
        if (!_hasCamera || !_hasEvents) {
            console.warn("[BeautyFilterTestScreen] camera or event manager missing; no shot")
            return
        }
        var folder = eventManager.getBeautyTestStorageDir()
        cameraController.setSessionStoragePath(folder)
        cameraController.setCurrentSessionId("settings_beauty_test")
        errorText = ""
        _capturing = true
        if (!cameraController.takePicture()) {
            _capturing = false
            errorText = cameraController.lastError || ""
        }
    }

    function retake() {
        _capturedPath = ""
        _sourcePath = ""
        previewPath = ""
        _previewLoading = false
        _renderAgain = _renderInFlight
        selectedFilterId = ""
        beautyEnabled = false
        skinColor = ""
        _skinTapMode = false
        debounce.stop()
    }

    function onCaptureButton() {
        if (hasShot)
            retake()
        else if (cameraConnected && !_capturing)
            capture()
    }

    function takeShot(path) {
        if (!_capturing)
            return
        _capturing = false
        _sourcePath = FileUrl.toLocalPath(path)
        _capturedPath = FileUrl.toFileUrl(_sourcePath)
        previewPath = _capturedPath
        selectedFilterId = ""
        beautyEnabled = false
        skinColor = ""
        _skinTapMode = false
    }

    function chooseFilter(filterId) {
        selectedFilterId = filterId
        debounce.restart()
    }

    function setBeauty(on) {
        beautyEnabled = on
        if (on && skinColor === "")
            _skinTapMode = true
        else if (!on)
            _skinTapMode = false
        debounce.restart()
    }

    function clearSkinTone() {
        skinColor = ""
        _skinTapMode = true
    }

    // A tap on the shown image at (x, y) of the preview image item.
    function sampleAt(x, y) {
        var img = previewImage
        var left = (img.width - img.paintedWidth) / 2
        var top = (img.height - img.paintedHeight) / 2
        var relX = img.paintedWidth > 0 ? (x - left) / img.paintedWidth : -1
        var relY = img.paintedHeight > 0 ? (y - top) / img.paintedHeight : -1
        if (relX < 0 || relX > 1 || relY < 0 || relY > 1 || !_hasEvents) {
            _skinTapMode = false
            return
        }
        var colour = eventManager.sampleImageColor(_sourcePath, relX, relY)
        _skinTapMode = false
        if (colour !== "") {
            skinColor = colour
            debounce.restart()
        }
    }

    function recompute() {
        if (_sourcePath === "")
            return
        _previewLoading = true
        if (_renderInFlight) {
            _renderAgain = true
            return
        }
        if (beautyEnabled && _hasEvents) {
            _renderInFlight = true
            eventManager.applyBeautyPreviewAsync(_sourcePath, beautyIntensity,
                                                 skinColor !== "" ? [skinColor] : [], 0, 0,
                                                 beautySharpness)
        } else if (selectedFilterId !== "" && _hasFilters) {
            _renderInFlight = true
            filterManager.applyFilterAsync(_sourcePath, selectedFilterId, "")
        } else {
            _previewLoading = false
            previewPath = _capturedPath
        }
    }

    // Whether a render result is this page's current one; a superseded result
    // is dropped and the newest choice rendered instead.
    function _takeRender() {
        if (!_renderInFlight)
            return false
        if (_renderAgain || _sourcePath === "") {
            _renderInFlight = false
            _renderAgain = false
            if (_sourcePath !== "")
                recompute()
            else
                _previewLoading = false
            return false
        }
        return true
    }

    function _finishRender() {
        _renderInFlight = false
        _previewLoading = false
    }

    function saveForEvent() {
        if (eventId <= 0 || !_hasEvents)
            return
        eventManager.updateBeautyDefaults(eventId, selectedFilterId, skinColor, beautyEnabled,
                                          beautyIntensity, beautySharpness)
    }

    function saveForAllEvents() {
        if (!_hasEvents)
            return
        _applyAllBusy = true
        var count = eventManager.updateBeautyDefaultsForAllEvents(
            selectedFilterId, skinColor, beautyEnabled, beautyIntensity, beautySharpness)
        console.log("[BeautyFilterTestScreen] Updated", count, "events")
        _applyAllBusy = false
    }

    function sharpnessLabel(value) {
        if (value < 0.25)
            return "Mịn nhiều"
        if (value >= 0.75)
            return "Nét cao"
        return Math.round(value * 100) + "%"
    }

    function goBack() {
        backRequested()
        if (page.StackView.view)
            page.StackView.view.pop()
    }

    Component.onCompleted: {
        if (_hasFilters)
            filters = filterManager.getFilters()
        if (_hasCamera)
            cameraController.addLiveViewViewer()
        else
            console.warn("[BeautyFilterTestScreen] cameraController missing; no live view")
    }
    Component.onDestruction: {
        if (_hasCamera)
            cameraController.removeLiveViewViewer()
    }

    Timer {
        id: debounce
        interval: 350
        onTriggered: page.recompute()
    }

    Connections {
        target: page._hasCamera ? cameraController : null
        ignoreUnknownSignals: true
        function onImageCaptured(path) { page.takeShot(path) }
        function onError(message) {
            if (!page._capturing)
                return
            page._capturing = false
            page.errorText = message
        }
    }

    Connections {
        target: page._hasEvents ? eventManager : null
        ignoreUnknownSignals: true
        function onBeautyPreviewReady(url) {
            if (!page._takeRender())
                return
            if (url === "") {
                page._finishRender()
            } else if (page.selectedFilterId !== "" && page._hasFilters) {
                filterManager.applyFilterAsync(url, page.selectedFilterId, "")
            } else {
                page._finishRender()
                page.previewPath = FileUrl.toFileUrl(url) + "?t=" + Date.now()
            }
        }
    }

    Connections {
        target: page._hasFilters ? filterManager : null
        ignoreUnknownSignals: true
        function onFilterApplyComplete(success, path) {
            if (!page._takeRender())
                return
            page._finishRender()
            if (success)
                page.previewPath = FileUrl.toFileUrl(path) + "?t=" + Date.now()
        }
    }

    // ---- top bar ----
    Rectangle {
        id: topBar
        width: parent.width
        height: 80
        color: Theme.sessionBackground
        NavigationButton {
            objectName: "backButton"
            type: "back"
            // The guest-size button, drawn to fit the 80-unit bar.
            scale: 64 / implicitHeight
            transformOrigin: Item.Left
            anchors.left: parent.left
            anchors.leftMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            onClicked: page.goBack()
        }
        Text {
            anchors.centerIn: parent
            text: "Test Bộ Lọc Màu & Làm Mịn Da"
            color: Theme.textPrimary
            font.pixelSize: 30
            font.bold: true
        }
    }

    // ---- left panel ----
    Rectangle {
        id: leftPanel
        objectName: "leftPanel"
        visible: page.hasShot
        anchors.top: topBar.bottom
        anchors.bottom: parent.bottom
        width: visible ? 468 : 0
        color: Theme.sessionBackground

        Flickable {
            anchors.fill: parent
            anchors.margins: 20
            anchors.bottomMargin: saveColumn.height + 30
            contentHeight: controls.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: controls
                width: parent.width
                spacing: 16

                Text {
                    text: "Bộ lọc màu"
                    color: Theme.textPrimary
                    font.pixelSize: 22
                    font.bold: true
                }
                Grid {
                    columns: 3
                    spacing: 10
                    Repeater {
                        model: [{ id: "", name: "Gốc", thumbnailPath: "" }, ...page.filters]
                        delegate: Rectangle {
                            id: tile
                            required property var modelData
                            required property int index
                            objectName: "filterTile_" + (modelData.id || "none")
                            width: 136
                            height: 136
                            radius: 10
                            color: Theme.settingsCardBackground
                            border.width: page.selectedFilterId === (modelData.id || "") ? 3 : 1
                            border.color: page.selectedFilterId === (modelData.id || "")
                                          ? Theme.deviceAccent : Theme.deviceCardBorder
                            Image {
                                id: thumb
                                anchors.fill: parent
                                anchors.margins: 6
                                anchors.bottomMargin: 30
                                visible: status === Image.Ready
                                source: tile.modelData.thumbnailPath
                                        ? FileUrl.toFileUrl(tile.modelData.thumbnailPath) : ""
                                fillMode: Image.PreserveAspectCrop
                                asynchronous: true
                            }
                            Text {
                                anchors.centerIn: thumb
                                visible: !thumb.visible && tile.index > 0
                                text: "🎨"
                                font.pixelSize: 36
                            }
                            Text {
                                anchors.centerIn: thumb
                                visible: tile.index === 0
                                text: "∅"
                                color: Theme.textSecondary
                                font.pixelSize: 36
                            }
                            Text {
                                anchors.bottom: parent.bottom
                                anchors.bottomMargin: 6
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: parent.width - 10
                                horizontalAlignment: Text.AlignHCenter
                                elide: Text.ElideRight
                                text: tile.modelData.name || ""
                                color: Theme.textPrimary
                                font.pixelSize: 15
                            }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: page.chooseFilter(tile.modelData.id || "")
                            }
                        }
                    }
                }
                Text {
                    visible: page.filters.length === 0
                    text: "Chưa có bộ lọc nào."
                    color: Theme.textSecondary
                    font.pixelSize: 16
                }

                Row {
                    spacing: 16
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "✨ Làm mịn da:"
                        color: Theme.textPrimary
                        font.pixelSize: 20
                        font.bold: true
                    }
                    Item {
                        width: beautyToggle.width
                        height: beautyToggle.height
                        ToggleSwitch {
                            id: beautyToggle
                            objectName: "beautySwitch"
                            compact: true
                            checked: page.beautyEnabled
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: page.setBeauty(!page.beautyEnabled)
                        }
                    }
                }

                Rectangle {
                    objectName: "skinHint"
                    visible: page.beautyEnabled && page.skinColor === ""
                    width: parent.width
                    height: 76
                    radius: 10
                    color: page._skinTapMode ? Theme.beautyWarningBackground : Theme.settingsCardBackground
                    border.color: page._skinTapMode ? Theme.warningAccent : Theme.deviceCardBorder
                    Column {
                        anchors.centerIn: parent
                        spacing: 4
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: page._skinTapMode ? "✋ Đang chờ — chạm vào vùng da mặt"
                                                    : "👆 Chọn vùng da mặt"
                            color: Theme.textPrimary
                            font.pixelSize: 17
                            font.bold: true
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: page._skinTapMode ? "trên ảnh preview bên phải →"
                                                    : "để bật tính năng làm mịn da"
                            color: Theme.textSettingLabel
                            font.pixelSize: 15
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: page._skinTapMode = !page._skinTapMode
                    }
                }

                Column {
                    objectName: "toneControls"
                    visible: page.skinColor !== ""
                    width: parent.width
                    spacing: 12
                    Row {
                        spacing: 14
                        Rectangle {
                            objectName: "skinSwatch"
                            width: 48
                            height: 48
                            radius: 24
                            color: page.skinColor !== "" ? page.skinColor : "transparent"
                            border.color: Theme.lightBorder
                            border.width: 2
                            Text {
                                anchors.right: parent.right
                                anchors.top: parent.top
                                anchors.margins: -4
                                text: "✕"
                                color: Theme.textPrimary
                                font.pixelSize: 16
                            }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: page.clearSkinTone()
                            }
                        }
                        Text {
                            objectName: "rePickTone"
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Chọn lại màu da"
                            color: Theme.tileSelectedBorder
                            font.pixelSize: 17
                            font.underline: true
                            MouseArea {
                                anchors.fill: parent
                                onClicked: page.clearSkinTone()
                            }
                        }
                    }
                    Text {
                        text: "Mức độ: " + Math.round(page.beautyIntensity * 100) + "%"
                        color: Theme.textPrimary
                        font.pixelSize: 17
                    }
                    Slider {
                        objectName: "intensitySlider"
                        width: parent.width
                        from: 0.1
                        to: 1
                        stepSize: 0.05
                        snapMode: Slider.SnapAlways
                        value: page.beautyIntensity
                        onMoved: {
                            page.beautyIntensity = value
                            debounce.restart()
                        }
                    }
                    Text {
                        text: "Nét cạnh: " + page.sharpnessLabel(page.beautySharpness)
                        color: Theme.textPrimary
                        font.pixelSize: 17
                    }
                    Slider {
                        objectName: "sharpnessSlider"
                        width: parent.width
                        from: 0
                        to: 1
                        stepSize: 0.05
                        snapMode: Slider.SnapAlways
                        value: page.beautySharpness
                        onMoved: {
                            page.beautySharpness = value
                            debounce.restart()
                        }
                    }
                }
            }
        }

        Column {
            id: saveColumn
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 20
            spacing: 12
            TileButton {
                objectName: "saveEventButton"
                visible: page.eventId > 0
                width: parent.width
                height: 60
                text: "Cài đặt Cho Sự kiện"
                highlighted: true
                onClicked: page.saveForEvent()
            }
            TileButton {
                objectName: "saveAllButton"
                width: parent.width
                height: 60
                text: page._applyAllBusy ? "Đang lưu…" : "Áp cho tất cả sự kiện"
                enabled: !page._applyAllBusy
                onClicked: confirmAll.open()
            }
        }
    }

    // ---- preview ----
    Item {
        id: previewArea
        anchors.top: topBar.bottom
        anchors.bottom: parent.bottom
        anchors.left: leftPanel.right
        anchors.right: parent.right
        anchors.margins: 20

        LiveViewPanel {
            objectName: "liveView"
            anchors.fill: parent
            anchors.bottomMargin: 110
            visible: !page.hasShot
            isActive: !page.hasShot && page._hasCamera && cameraController.isLiveViewActive
            fillMode: Image.PreserveAspectFit
        }

        Rectangle {
            anchors.fill: parent
            anchors.bottomMargin: 110
            visible: page.hasShot
            color: Theme.photoBackdrop
            radius: 12

            Image {
                id: previewImage
                objectName: "previewImage"
                anchors.fill: parent
                anchors.margins: 8
                source: page.previewPath
                fillMode: Image.PreserveAspectFit
                asynchronous: true
                cache: false
            }
            Rectangle {
                objectName: "tapFrame"
                visible: page._skinTapMode
                x: previewImage.x + (previewImage.width - previewImage.paintedWidth) / 2
                y: previewImage.y + (previewImage.height - previewImage.paintedHeight) / 2
                width: previewImage.paintedWidth
                height: previewImage.paintedHeight
                color: "transparent"
                border.color: Theme.warningAccent
                border.width: 4
                SequentialAnimation on opacity {
                    running: page._skinTapMode
                    loops: Animation.Infinite
                    NumberAnimation { from: 0.8; to: 0.3; duration: 600 }
                    NumberAnimation { from: 0.3; to: 0.8; duration: 600 }
                }
            }
            MouseArea {
                objectName: "previewTapArea"
                anchors.fill: previewImage
                enabled: page._skinTapMode
                onClicked: function(mouse) { page.sampleAt(mouse.x, mouse.y) }
            }
            Rectangle {
                objectName: "renderVeil"
                anchors.fill: parent
                radius: 12
                visible: page._previewLoading
                color: Theme.scrim60
                BusyIndicator {
                    anchors.centerIn: parent
                    running: page._previewLoading
                }
            }
        }

        Text {
            objectName: "errorText"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: captureButton.top
            anchors.bottomMargin: 10
            visible: page.errorText !== ""
            text: page.errorText
            color: Theme.textAlert
            font.pixelSize: 18
        }

        TileButton {
            id: captureButton
            objectName: "captureButton"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            width: 280
            height: 70
            fontSize: 22
            text: page.captureLabel()
            highlighted: !page.hasShot
            enabled: page.hasShot || (page.cameraConnected && !page._capturing)
            onClicked: page.onCaptureButton()
        }
    }

    Popup {
        id: confirmAll
        objectName: "confirmAll"
        modal: true
        closePolicy: Popup.CloseOnEscape
        anchors.centerIn: parent
        width: 720
        height: 300
        background: Rectangle { radius: 16; color: Theme.settingsCardBackground; border.color: Theme.deviceCardBorder }
        Column {
            anchors.fill: parent
            anchors.margins: 24
            spacing: 16
            Text {
                text: "Áp dụng cho tất cả sự kiện?"
                color: Theme.textPrimary
                font.pixelSize: 24
                font.bold: true
            }
            Text {
                width: parent.width
                wrapMode: Text.WordWrap
                text: "Bộ lọc màu, màu da và mức độ làm mịn da hiện tại sẽ được lưu làm mặc định cho TẤT CẢ sự kiện trong database."
                color: Theme.textSettingLabel
                font.pixelSize: 18
            }
            Row {
                anchors.right: parent.right
                spacing: 16
                TileButton {
                    objectName: "confirmCancel"
                    text: "Huỷ"
                    onClicked: confirmAll.close()
                }
                TileButton {
                    objectName: "confirmAccept"
                    text: "Xác nhận"
                    highlighted: true
                    onClicked: {
                        confirmAll.close()
                        page.saveForAllEvents()
                    }
                }
            }
        }
    }
}
