pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import "../../components"
import "../../components/looks"
import "../../components/looks/LooksPaths.js" as LooksPaths
import "../../theme"
import "../../js/FileUrl.js" as FileUrl

// The guest's styling page: colour filter and strength, skin smoothing with
// sampled skin tones, brightness, stickers, texts and a drawn signature.
// Filter, smoothing and brightness are rendered into the preview by the
// filter manager; stickers and texts stay overlays until "Tiếp tục ▶" burns
// them into the strip. The page ends with filterComplete(finalPath, filteredStrip).
Item {
    id: page
    objectName: "filterScreen"

    // ---- inputs ----
    property string collagePath: ""
    property string layoutPath: ""
    property int eventId: -1
    property var eventData: null
    property var photos: []
    property var transforms: []
    property string sessionId: ""
    property bool _previewLoading: false

    signal filterComplete(string finalPath, string filteredStrip)
    signal closeClicked()

    // ---- context objects ----
    readonly property bool _hasEvents: typeof eventManager !== "undefined" && eventManager !== null
    readonly property bool _hasFilters: typeof filterManager !== "undefined"
                                        && filterManager !== null
    readonly property bool _hasStickerLib: typeof stickerManager !== "undefined"
                                           && stickerManager !== null

    // ---- app settings, read once ----
    readonly property bool paymentEnabled: appSettings.value("payment_enabled") === "true"
    readonly property bool stickersEnabled: appSettings.value("filter_enabled") === "true"
    readonly property bool textsEnabled: appSettings.value("text_overlay_enabled") === "true"

    // ---- page state ----
    property string selectedFilterId: ""
    property real filterIntensity: 1.0
    property string previewPath: ""
    property bool isApplying: false
    property bool isProcessingFinal: false
    property string applyError: ""
    property bool showingFavoritesOnly: false
    property bool beautyEnabled: false
    property real beautyIntensity: 0.7
    property real _beautySharpness: 0.5
    property bool _beautyBakedIntoPreview: false
    property var _skinColors: []
    property bool _skinTapMode: false
    property real _brightenAmount: 0.0
    property real _whitenAmount: 0.0
    property real brightness: 0.0
    property int _activeTab: 0
    property string _originalCollagePath: ""

    property var filters: []
    property var stickerLibrary: []
    property var placedStickers: []
    property int selectedSticker: -1
    property var placedTexts: []
    property int selectedText: -1
    property var textStyle: ({ fontFamily: "Arial", fontSize: 0.06, colorHex: "#ffffff" })
    property var fontFamilies: []

    property bool _suppressRender: false
    property bool _created: false
    property bool signatureOpen: false

    // Zoom of the preview (1..5) and its pan offset in preview pixels.
    property real zoom: 1.0
    property real panX: 0
    property real panY: 0

    readonly property var textColors: ["#ffffff", "#000000", "#ff4757", "#ffa502", "#2ed573",
                                       "#1e90ff", "#ff6b81", "#f9ca24"]
    readonly property bool canContinue: !isApplying && !isProcessingFinal && !_previewLoading
    readonly property bool _autoCut: !!(eventData && eventData.autoCut === true)

    // ---- helpers ----
    function _clamp(v, lo, hi) { return Math.max(lo, Math.min(hi, v)) }
    function _replaced(list, index, changes) {
        var copy = list.slice()
        var item = Object.assign({}, copy[index])
        for (var key in changes)
            item[key] = changes[key]
        copy[index] = item
        return copy
    }
    function _printerHint() {
        return (typeof printerConfig !== "undefined" && printerConfig)
                ? String(printerConfig.selectedPrinter || "") : ""
    }
    function percentText(value) { return Math.round(value * 100) + "%" }
    function sharpnessText(value) {
        if (value < 0.25)
            return "Mịn nhiều"
        if (value >= 0.75)
            return "Nét cao"
        return percentText(value)
    }
    function brightnessText(value) {
        var percent = Math.round(value * 100)
        if (percent > 0)
            return "+" + percent + "%"
        if (percent < 0)
            return percent + "%"
        return "Gốc"
    }

    // ---- rendering ----
    function _render(filterId, intensity, bright) {
        if (!_hasFilters) {
            console.warn("[FilterScreen] filterManager missing: no preview render")
            isApplying = false
            return
        }
        filterManager.applyFilterToCompositionAsync(
                    photos || [], filterId, layoutPath, transforms || [], _autoCut,
                    _printerHint(), intensity, beautyEnabled, beautyIntensity, bright,
                    _skinColors, _brightenAmount, _whitenAmount, _beautySharpness)
    }
    function _restartFilterDebounce(filterId, intensity, bright) {
        filterDebounce.pendingFilterId = filterId
        filterDebounce.pendingIntensity = intensity
        filterDebounce.pendingBrightness = bright
        filterDebounce.restart()
    }
    function _cancelRenders() {
        if (_hasFilters)
            filterManager.cancelPendingFilter()
    }
    function _showUnstyled() {
        previewPath = FileUrl.toFileUrl(collagePath)
    }

    Timer {
        id: filterDebounce
        objectName: "filterDebounce"
        interval: 350
        repeat: false
        property string pendingFilterId: ""
        property real pendingIntensity: 1.0
        property real pendingBrightness: 0.0
        onTriggered: {
            if (pendingFilterId === "" && !page.beautyEnabled
                    && Math.abs(pendingBrightness) <= 0.005)
                return
            page.isApplying = true
            if (page.beautyEnabled)
                page._beautyBakedIntoPreview = true
            page._render(pendingFilterId, pendingIntensity, pendingBrightness)
        }
    }

    Timer {
        id: beautyDebounce
        objectName: "beautyDebounce"
        interval: 400
        repeat: false
        onTriggered: {
            if (page.selectedFilterId === "" && !page.beautyEnabled
                    && Math.abs(page.brightness) <= 0.005)
                return
            page.isApplying = true
            if (page.beautyEnabled)
                page._beautyBakedIntoPreview = true
            page._render(page.selectedFilterId, page.filterIntensity, page.brightness)
        }
    }

    Timer {
        id: loadingWatchdog
        interval: 15000
        repeat: false
        running: page._previewLoading
        onTriggered: {
            if (page._previewLoading) {
                console.warn("[FilterScreen] UI-H1 watchdog: preview không phản hồi sau 15s"
                             + " — gỡ loading")
                page._previewLoading = false
            }
        }
    }

    Connections {
        target: page._hasFilters ? filterManager : null
        function onFilterApplyComplete(success, outputPath) {
            page.isApplying = false
            if (success) {
                page.previewPath = FileUrl.toFileUrl(outputPath) + "?t=" + Date.now()
                page.applyError = ""
            } else {
                page.applyError = "Áp dụng filter thất bại"
            }
        }
    }

    onCollagePathChanged: {
        if (_created && collagePath !== "" && selectedFilterId === "" && !isApplying)
            _showUnstyled()
    }

    // ---- filter choice ----
    function selectFilter(filterId) {
        if (filterId === selectedFilterId && !filterDebounce.running)
            return
        selectedFilterId = filterId
        applyError = ""
        _restartFilterDebounce(filterId, filterIntensity, brightness)
    }
    function selectOriginal() {
        filterDebounce.stop()
        _cancelRenders()
        selectedFilterId = ""
        isApplying = false
        applyError = ""
        _showUnstyled()
    }
    function setIntensity(value) {
        filterIntensity = _clamp(value, 0, 1)
        _restartFilterDebounce(selectedFilterId, filterIntensity, brightness)
    }

    // ---- skin smoothing ----
    function setBeautyEnabled(on) {
        if (beautyEnabled === on)
            return
        beautyEnabled = on
        _beautyBakedIntoPreview = false
        _skinTapMode = on && _skinColors.length === 0
        if (_suppressRender)
            return
        if (on) {
            if (_skinColors.length > 0)
                beautyDebounce.restart()
        } else {
            beautyDebounce.stop()
            _cancelRenders()
            isApplying = false
            if (selectedFilterId !== "")
                _restartFilterDebounce(selectedFilterId, filterIntensity, brightness)
            else
                _showUnstyled()
        }
    }
    function setBeautyIntensity(value) {
        beautyIntensity = _clamp(value, 0.1, 1)
        _beautyBakedIntoPreview = false
        if (beautyEnabled)
            beautyDebounce.restart()
    }
    function setBeautySharpness(value) {
        _beautySharpness = _clamp(value, 0, 1)
        _beautyBakedIntoPreview = false
        if (beautyEnabled)
            beautyDebounce.restart()
    }
    function addSkinColor(color) {
        if (!color || _skinColors.length >= 4)
            return
        var list = _skinColors.slice()
        list.push(color)
        _skinColors = list
    }
    function removeSkinColor(index) {
        if (index < 0 || index >= _skinColors.length)
            return
        var list = _skinColors.slice()
        list.splice(index, 1)
        _skinColors = list
        _beautyBakedIntoPreview = false
        if (list.length === 0)
            _skinTapMode = true
        beautyDebounce.restart()
    }
    function resetSkinColors() {
        _skinColors = []
        _skinTapMode = true
        _beautyBakedIntoPreview = false
    }
    function toggleTapMode() {
        _skinTapMode = !_skinTapMode
    }
    // A tap in skin-tone mode at fractions of the painted image.
    function sampleSkinAt(fx, fy) {
        if (fx < 0 || fx > 1 || fy < 0 || fy > 1) {
            _skinTapMode = false
            return
        }
        var color = _hasEvents
                ? eventManager.sampleImageColor(LooksPaths.toLocalPath(previewPath), fx, fy) : ""
        _skinTapMode = false
        if (!color)
            return
        addSkinColor(color)
        _beautyBakedIntoPreview = false
        beautyDebounce.restart()
    }

    // ---- brightness ----
    function setBrightness(value) {
        brightness = _clamp(value, -1, 1)
        _restartFilterDebounce(selectedFilterId, filterIntensity, brightness)
    }

    // ---- stickers ----
    function addSticker(path, isSignature) {
        var list = placedStickers.slice()
        var sticker = { path: path, xN: 0.5, yN: 0.5, wN: 0.25, rot: 0 }
        if (isSignature === true)
            sticker.signature = true
        list.push(sticker)
        placedStickers = list
        selectedSticker = list.length - 1
        selectedText = -1
    }
    function updateSticker(index, changes) {
        if (index < 0 || index >= placedStickers.length)
            return
        placedStickers = _replaced(placedStickers, index, changes)
    }
    // Library stickers need the sticker feature; a signature belongs to the
    // text feature, so it is kept when only that one is on.
    function stickerCounts(sticker) {
        return stickersEnabled || (sticker.signature === true && textsEnabled)
    }
    function countedStickers() {
        var list = []
        for (var i = 0; i < placedStickers.length; ++i)
            if (stickerCounts(placedStickers[i]))
                list.push(placedStickers[i])
        return list
    }

    function removeSticker(index) {
        if (index < 0 || index >= placedStickers.length)
            return
        var list = placedStickers.slice()
        list.splice(index, 1)
        placedStickers = list
        if (selectedSticker === index)
            selectedSticker = -1
        else if (selectedSticker > index)
            selectedSticker -= 1
    }

    // ---- texts ----
    function typeText(input) {
        if (selectedText >= 0) {
            placedTexts = _replaced(placedTexts, selectedText, { text: input })
            return
        }
        if (String(input).trim() === "")
            return
        var list = placedTexts.slice()
        list.push({ text: input, fontFamily: textStyle.fontFamily, fontSize: textStyle.fontSize,
                    colorHex: textStyle.colorHex, xN: 0.5, yN: 0.5, rot: 0,
                    bold: false, italic: false })
        placedTexts = list
        selectedText = list.length - 1
        selectedSticker = -1
    }
    function setTextStyle(key, value) {
        var style = Object.assign({}, textStyle)
        style[key] = value
        textStyle = style
        if (selectedText >= 0) {
            var changes = {}
            changes[key] = value
            placedTexts = _replaced(placedTexts, selectedText, changes)
        }
    }
    function updateText(index, changes) {
        if (index < 0 || index >= placedTexts.length)
            return
        placedTexts = _replaced(placedTexts, index, changes)
    }
    function removeText(index) {
        if (index < 0 || index >= placedTexts.length)
            return
        var list = placedTexts.slice()
        list.splice(index, 1)
        placedTexts = list
        if (selectedText === index)
            selectedText = -1
        else if (selectedText > index)
            selectedText -= 1
    }
    function finishTextEdit() {
        selectedText = -1
        _setInputText("")
    }
    function signaturePath() {
        return _hasEvents ? eventManager.getTempFilePath("sig") : ""
    }

    // ---- reset ----
    function resetDefaults() {
        filterDebounce.stop()
        beautyDebounce.stop()
        _cancelRenders()
        isApplying = false
        _suppressRender = true
        selectedFilterId = ""
        filterIntensity = 1.0
        beautyEnabled = false
        _skinColors = []
        _skinTapMode = false
        _beautyBakedIntoPreview = false
        _suppressRender = false
        _showUnstyled()
        applyError = ""
    }

    // ---- continue ----
    function continueClicked() {
        if (!canContinue)
            return
        isProcessingFinal = true
        Qt.callLater(_buildFinal)
    }
    function _buildFinal() {
        var autoCut = _autoCut
        var stickers = countedStickers()
        var hasStickers = stickers.length > 0
        var hasTexts = textsEnabled && placedTexts.length > 0
        var hasBrightness = Math.abs(brightness) > 0.005
        var preview = LooksPaths.stripTimeTail(previewPath)
        var base = ""
        var styled = ""
        if (selectedFilterId !== "" || hasBrightness
                || (beautyEnabled && _beautyBakedIntoPreview)) {
            base = preview
            styled = base
        } else {
            base = autoCut ? collagePath : _originalCollagePath
        }

        if (hasStickers && base !== "" && _hasEvents) {
            var placements = []
            for (var i = 0; i < stickers.length; ++i) {
                var s = stickers[i]
                placements.push({ path: LooksPaths.toLocalPath(s.path), xNorm: s.xN,
                                  yNorm: s.yN, wNorm: s.wN, rotDeg: s.rot })
            }
            var withStickers = eventManager.applyStickersToStrip(LooksPaths.toLocalPath(base),
                                                                 placements)
            if (withStickers && LooksPaths.toLocalPath(withStickers)
                    !== LooksPaths.toLocalPath(base)) {
                base = withStickers
                styled = base
            }
        }
        if (hasTexts && base !== "" && _hasEvents) {
            var items = []
            for (var j = 0; j < placedTexts.length; ++j) {
                var t = placedTexts[j]
                items.push({ text: t.text, fontFamily: t.fontFamily, fontSize: t.fontSize,
                             colorHex: t.colorHex, xNorm: t.xN, yNorm: t.yN, rotDeg: t.rot,
                             bold: t.bold === true, italic: t.italic === true })
            }
            var withTexts = eventManager.applyTextOverlaysToStrip(LooksPaths.toLocalPath(base),
                                                                  items)
            if (withTexts && LooksPaths.toLocalPath(withTexts) !== LooksPaths.toLocalPath(base)) {
                base = withTexts
                styled = base
            }
        }
        if (beautyEnabled && !_beautyBakedIntoPreview && beautyIntensity > 0.005
                && base !== "" && _hasEvents) {
            var softened = eventManager.applyBeautyToStrip(LooksPaths.toLocalPath(base),
                                                           beautyIntensity)
            if (softened) {
                base = FileUrl.toFileUrl(softened)
                styled = base
            }
        }

        var finalPath = ""
        if (selectedFilterId === "" && !beautyEnabled && !hasStickers && !hasTexts
                && !hasBrightness) {
            finalPath = FileUrl.toFileUrl(_originalCollagePath)
        } else if (autoCut) {
            finalPath = (_hasEvents && base !== "")
                    ? eventManager.composeCutFromStrip(LooksPaths.toLocalPath(base), eventId) : ""
        } else {
            finalPath = FileUrl.toFileUrl(base)
            styled = finalPath
        }
        isProcessingFinal = false
        if (!finalPath) {
            applyError = "Không thể tạo ảnh cuối"
            return
        }
        styled = styled ? FileUrl.toFileUrl(styled) : ""
        filterComplete(finalPath, styled)
    }

    // ---- creation ----
    function _loadLibraries() {
        if (_hasFilters) {
            var favourites = filterManager.getFavoriteFilters()
            showingFavoritesOnly = favourites.length > 0
            filters = showingFavoritesOnly ? favourites : filterManager.getFilters()
        } else {
            console.warn("[FilterScreen] filterManager missing: no filters listed")
            filters = []
        }
        if (stickersEnabled) {
            if (_hasStickerLib)
                stickerLibrary = stickerManager.getStickers()
            else
                console.warn("[FilterScreen] stickerManager missing: no stickers listed")
        }
    }

    Component.onCompleted: {
        _originalCollagePath = collagePath
        previewPath = FileUrl.toFileUrl(collagePath)
        selectedFilterId = ""
        filterIntensity = 1.0

        _suppressRender = true
        var data = eventData || {}
        beautyEnabled = data.beautyFilter === true
        beautyIntensity = (data.beautyIntensity !== undefined && data.beautyIntensity !== null)
                ? Number(data.beautyIntensity) : 0.7
        _beautySharpness = (data.beautySharpness !== undefined && data.beautySharpness !== null)
                ? Number(data.beautySharpness) : 0.5
        selectedFilterId = data.defaultFilterId ? String(data.defaultFilterId) : ""
        if (data.defaultSkinTone)
            _skinColors = [String(data.defaultSkinTone)]
        _skinTapMode = beautyEnabled
        _suppressRender = false

        var families = Qt.fontFamilies()
        fontFamilies = families
        if (families.indexOf("Arial") < 0 && families.length > 0)
            setTextStyle("fontFamily", families[0])

        _loadLibraries()
        if (!_hasEvents)
            console.warn("[FilterScreen] eventManager missing: continue cannot burn overlays")

        if (selectedFilterId !== "" || (beautyEnabled && beautyIntensity > 0.005))
            _restartFilterDebounce(selectedFilterId, filterIntensity, brightness)
        _created = true
    }

    Keys.onEscapePressed: {
        if (signatureOpen)
            signatureOpen = false
    }

    // =====================================================================
    // Look
    // =====================================================================
    Rectangle {
        anchors.fill: parent
        color: Theme.canvasBackground
    }

    // ---- top bar ----
    Rectangle {
        id: topBar
        width: parent.width
        height: 80
        color: Theme.guestToolbarBackground
        Text {
            anchors.centerIn: parent
            text: "Chọn Bộ Lọc Màu"
            color: Theme.textPrimary
            font.pixelSize: 34
            font.bold: true
        }
        Button {
            objectName: "resetButton"
            visible: page.selectedFilterId !== "" || page.beautyEnabled
            anchors.left: parent.left
            anchors.leftMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            height: 56
            text: "↺ Về mặc định"
            font.pixelSize: 20
            onClicked: page.resetDefaults()
        }
        NavigationButton {
            objectName: "closeButton"
            type: "close"
            size: 64
            visible: !page.paymentEnabled
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            onClicked: page.closeClicked()
        }
    }

    // ---- left panel ----
    Rectangle {
        id: leftPanel
        y: topBar.height
        width: 468
        height: page.height - topBar.height
        color: Theme.filterStripBackground

        Column {
            id: panelTop
            x: 16
            y: 12
            width: parent.width - 32
            spacing: 8

            Row {
                spacing: 12
                Text {
                    text: "Bộ lọc màu"
                    color: Theme.textPrimary
                    font.pixelSize: 22
                    font.bold: true
                }
                Rectangle {
                    objectName: "favoritesBadge"
                    visible: page.showingFavoritesOnly && !page._previewLoading
                    height: 30
                    width: favText.implicitWidth + 20
                    radius: 15
                    color: Theme.stickerTabBackground
                    Text {
                        id: favText
                        anchors.centerIn: parent
                        text: "⭐ Chỉ hiển thị filter yêu thích"
                        color: Theme.highlightFill
                        font.pixelSize: 15
                    }
                }
            }

            Item {
                width: parent.width
                height: page.height * 0.3
                GridView {
                    id: filterGrid
                    objectName: "filterGrid"
                    anchors.fill: parent
                    clip: true
                    cellWidth: Math.floor(width / 3)
                    cellHeight: cellWidth + 30
                    boundsBehavior: Flickable.StopAtBounds
                    model: [{ id: "", name: "Gốc", thumbnailPath: "" }, ...page.filters]
                    delegate: Item {
                        id: filterTile
                        required property var modelData
                        required property int index
                        width: filterGrid.cellWidth
                        height: filterGrid.cellHeight
                        objectName: "filterTile_" + (index === 0 ? "original" : modelData.id)
                        readonly property bool chosen: page.selectedFilterId === modelData.id
                        Rectangle {
                            id: tileBox
                            x: 5
                            y: 5
                            width: parent.width - 10
                            height: width
                            radius: Theme.guestTileRadius
                            color: Theme.guestPanelBackground
                            border.width: filterTile.chosen ? 4 : 1
                            border.color: filterTile.chosen ? Theme.selectionAccent : Theme.cardBorder
                            clip: true
                            Image {
                                id: tileImage
                                anchors.fill: parent
                                anchors.margins: 4
                                fillMode: Image.PreserveAspectCrop
                                asynchronous: true
                                sourceSize.width: 200
                                sourceSize.height: 200
                                visible: filterTile.index > 0 && String(filterTile.modelData.thumbnailPath || "") !== ""
                                source: visible ? FileUrl.toFileUrl(filterTile.modelData.thumbnailPath)
                                                : ""
                            }
                            Text {
                                anchors.centerIn: parent
                                visible: !tileImage.visible
                                text: filterTile.index === 0 ? "✕" : "🎨"
                                color: Theme.textFieldLabel
                                font.pixelSize: 44
                            }
                            Rectangle {
                                visible: filterTile.chosen
                                anchors.right: parent.right
                                anchors.top: parent.top
                                anchors.margins: 6
                                width: 32
                                height: 32
                                radius: 16
                                color: Theme.selectionAccent
                                Text {
                                    anchors.centerIn: parent
                                    text: "✓"
                                    color: Theme.textPrimary
                                    font.pixelSize: 20
                                    font.bold: true
                                }
                            }
                        }
                        Text {
                            anchors.top: tileBox.bottom
                            anchors.topMargin: 4
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: String(filterTile.modelData.name || "")
                            elide: Text.ElideRight
                            color: Theme.textEmphasis
                            font.pixelSize: 16
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: filterTile.index === 0 ? page.selectOriginal()
                                                              : page.selectFilter(filterTile.modelData.id)
                        }
                    }
                }
                Text {
                    objectName: "noFilters"
                    visible: page.filters.length === 0
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 20
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: page.showingFavoritesOnly
                          ? "Chưa có filter yêu thích.\nVào Cài Đặt → ☆ để chọn."
                          : "Chưa có bộ lọc nào."
                    color: Theme.faint
                    font.pixelSize: 17
                }
            }

            Row {
                visible: page.selectedFilterId !== ""
                spacing: 10
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Độ phủ: " + page.percentText(page.filterIntensity)
                    color: Theme.textPrimary
                    font.pixelSize: 18
                    width: 140
                }
                Slider {
                    objectName: "intensitySlider"
                    width: panelTop.width - 150
                    from: 0
                    to: 1
                    stepSize: 0.01
                    value: page.filterIntensity
                    onMoved: page.setIntensity(value)
                }
            }

            Row {
                id: tabBar
                width: parent.width
                height: 60
                Repeater {
                    model: [{ icon: "✨", label: "Làm Mịn Da" }, { icon: "🎨", label: "Sticker" },
                            { icon: "📝", label: "Chữ & Ký" }]
                    delegate: Rectangle {
                        id: tabButton
                        required property var modelData
                        required property int index
                        objectName: "tab_" + index
                        width: tabBar.width / 3
                        height: tabBar.height
                        color: page._activeTab === index ? Theme.accentFill : Theme.guestPanelBackground
                        border.color: Theme.filterStripBackground
                        Text {
                            anchors.centerIn: parent
                            text: tabButton.modelData.icon + " " + tabButton.modelData.label
                            color: Theme.textPrimary
                            font.pixelSize: 17
                            font.bold: page._activeTab === tabButton.index
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: page._activeTab = tabButton.index
                        }
                    }
                }
            }
        }

        Flickable {
            id: tabFlick
            x: 16
            anchors.top: panelTop.bottom
            anchors.topMargin: 12
            anchors.bottom: continueButton.top
            anchors.bottomMargin: 12
            width: parent.width - 32
            contentHeight: tabHolder.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            // A Repeater, not a Loader: Qt 6.4's Loader refuses the file's bound
            // inline components. Changing the delegate replaces the tab.
            Column {
                id: tabHolder
                width: tabFlick.width
                Repeater {
                    model: 1
                    delegate: page._activeTab === 0 ? skinTab
                                                    : page._activeTab === 1 ? stickerTab
                                                                            : textTab
                }
            }
        }

        Rectangle {
            id: continueButton
            objectName: "continueButton"
            x: 16
            width: parent.width - 32
            height: 90
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 16
            radius: 45
            readonly property bool enabled_: page.canContinue
            color: enabled_ ? (continueArea.containsMouse ? Theme.accentHover : Theme.accent) : Theme.divider
            Row {
                anchors.centerIn: parent
                spacing: 12
                BusyIndicator {
                    visible: page.isProcessingFinal
                    running: visible
                    width: 44
                    height: 44
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: page.isProcessingFinal ? "Đang xử lý..." : "Tiếp tục ▶"
                    color: Theme.textPrimary
                    font.pixelSize: 30
                    font.bold: true
                }
            }
            MouseArea {
                id: continueArea
                anchors.fill: parent
                hoverEnabled: true
                enabled: continueButton.enabled_
                onClicked: page.continueClicked()
            }
        }
    }

    // ---- preview ----
    Item {
        id: previewArea
        objectName: "previewArea"
        x: leftPanel.width
        y: topBar.height
        width: page.width - leftPanel.width
        height: page.height - topBar.height
        clip: true

        function zoomAt(px, py, newZoom) {
            newZoom = page._clamp(newZoom, 1, 5)
            var cx = (px - page.panX) / page.zoom
            var cy = (py - page.panY) / page.zoom
            page.zoom = newZoom
            setPan(px - cx * newZoom, py - cy * newZoom)
        }
        function setPan(x, y) {
            if (page.zoom <= 1.01) {
                page.panX = 0
                page.panY = 0
                return
            }
            page.panX = page._clamp(x, width * (1 - page.zoom), 0)
            page.panY = page._clamp(y, height * (1 - page.zoom), 0)
        }

        PinchArea {
            anchors.fill: parent
            property real startZoom: 1
            onPinchStarted: startZoom = page.zoom
            onPinchUpdated: (pinch) => previewArea.zoomAt(pinch.center.x, pinch.center.y,
                                                          startZoom * pinch.scale)

            MouseArea {
                id: previewMouse
                anchors.fill: parent
                property point pressPoint
                property real startPanX: 0
                property real startPanY: 0
                property bool dragged: false
                onPressed: (mouse) => {
                    pressPoint = Qt.point(mouse.x, mouse.y)
                    startPanX = page.panX
                    startPanY = page.panY
                    dragged = false
                }
                onPositionChanged: (mouse) => {
                    if (Math.abs(mouse.x - pressPoint.x) + Math.abs(mouse.y - pressPoint.y) > 8)
                        dragged = true
                    if (page.zoom > 1.01)
                        previewArea.setPan(startPanX + mouse.x - pressPoint.x,
                                           startPanY + mouse.y - pressPoint.y)
                }
                onClicked: (mouse) => {
                    if (dragged)
                        return
                    var p = mapToItem(imageFrame, mouse.x, mouse.y)
                    var fx = imageFrame.width > 0 ? p.x / imageFrame.width : -1
                    var fy = imageFrame.height > 0 ? p.y / imageFrame.height : -1
                    if (page._skinTapMode) {
                        page.sampleSkinAt(fx, fy)
                        return
                    }
                    page.selectedSticker = -1
                    page.selectedText = -1
                }
                onDoubleClicked: {
                    if (page._skinTapMode)
                        return
                    page.zoom = 1
                    previewArea.setPan(0, 0)
                }
                onWheel: (wheel) => {
                    var steps = wheel.angleDelta.y / 120
                    previewArea.zoomAt(wheel.x, wheel.y, page.zoom * Math.pow(1.12, steps))
                }
            }
        }

        Item {
            id: zoomLayer
            width: previewArea.width
            height: previewArea.height
            transform: [
                Scale { xScale: page.zoom; yScale: page.zoom },
                Translate { x: page.panX; y: page.panY }
            ]

            Image {
                id: previewImage
                objectName: "previewImage"
                anchors.fill: parent
                anchors.margins: 30
                fillMode: Image.PreserveAspectFit
                asynchronous: true
                cache: false
                // Decoded once at the preview's size; zoom only scales it.
                sourceSize.width: previewArea.width
                sourceSize.height: previewArea.height
                source: page.previewPath
            }

            // The painted image; stickers and texts are placed in its fractions.
            Item {
                id: imageFrame
                objectName: "imageFrame"
                x: previewImage.x + (previewImage.width - previewImage.paintedWidth) / 2
                y: previewImage.y + (previewImage.height - previewImage.paintedHeight) / 2
                width: previewImage.paintedWidth
                height: previewImage.paintedHeight

                Rectangle {
                    objectName: "brightnessVeil"
                    anchors.fill: parent
                    visible: page.isApplying && Math.abs(page.brightness) > 0.01
                    color: page.brightness > 0 ? "#ffffff" : "#000000"
                    opacity: Math.abs(page.brightness) * 0.5
                }

                Repeater {
                    // A count model keeps the delegates (and a running drag)
                    // while their entries are replaced.
                    model: page.placedStickers.length
                    delegate: PlacedSticker {
                        required property int index
                        readonly property var modelData: page.placedStickers[index] || ({})
                        visible: page.stickerCounts(modelData)
                        entry: modelData
                        selected: page.selectedSticker === index
                        viewScale: page.zoom
                        onSelectRequested: {
                            page.selectedSticker = index
                            page.selectedText = -1
                        }
                        onMoved: (xN, yN) => page.updateSticker(index, { xN: xN, yN: yN })
                        onResized: (wN) => page.updateSticker(index, { wN: wN })
                        onRotated: (rot) => page.updateSticker(index, { rot: rot })
                        onRemoveRequested: page.removeSticker(index)
                    }
                }
                Repeater {
                    model: page.textsEnabled ? page.placedTexts.length : 0
                    delegate: PlacedText {
                        required property int index
                        readonly property var modelData: page.placedTexts[index] || ({})
                        entry: modelData
                        selected: page.selectedText === index
                        viewScale: page.zoom
                        onSelectRequested: {
                            page.selectedText = index
                            page.selectedSticker = -1
                            page._setInputText(String(modelData.text || ""))
                        }
                        onMoved: (xN, yN) => page.updateText(index, { xN: xN, yN: yN })
                        onResized: (size) => page.updateText(index, { fontSize: size })
                        onRotated: (rot) => page.updateText(index, { rot: rot })
                        onRemoveRequested: page.removeText(index)
                    }
                }

                Rectangle {
                    objectName: "tapFrame"
                    anchors.fill: parent
                    anchors.margins: -6
                    visible: page._skinTapMode
                    color: "transparent"
                    border.color: Theme.highlightFill
                    border.width: 6
                    radius: 6
                    SequentialAnimation on opacity {
                        running: page._skinTapMode
                        loops: Animation.Infinite
                        NumberAnimation { from: 0.8; to: 0.3; duration: 600 }
                        NumberAnimation { from: 0.3; to: 0.8; duration: 600 }
                    }
                }
            }
        }

        Rectangle {
            objectName: "applyingVeil"
            anchors.fill: parent
            visible: page.isApplying
            color: Theme.scrim50
            Column {
                anchors.centerIn: parent
                spacing: 14
                BusyIndicator {
                    anchors.horizontalCenter: parent.horizontalCenter
                    running: page.isApplying
                    width: 80
                    height: 80
                }
                Text {
                    text: "Đang áp dụng..."
                    color: Theme.textPrimary
                    font.pixelSize: 28
                }
            }
        }

        Rectangle {
            objectName: "loadingBadge"
            visible: page._previewLoading
            anchors.horizontalCenter: parent.horizontalCenter
            y: 24
            height: 52
            width: loadingText.implicitWidth + 48
            radius: 26
            color: Theme.filterBarBackground
            Text {
                id: loadingText
                anchors.centerIn: parent
                text: "Đang chuẩn bị preview..."
                color: Theme.textPrimary
                font.pixelSize: 22
            }
        }

        Rectangle {
            visible: page.zoom > 1.01
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 20
            height: 44
            width: zoomHint.implicitWidth + 40
            radius: 22
            color: Theme.scrim67
            Text {
                id: zoomHint
                anchors.centerIn: parent
                text: "Nhấp đúp để về 1:1"
                color: Theme.textPrimary
                font.pixelSize: 18
            }
        }

        Rectangle {
            objectName: "errorBanner"
            visible: page.applyError !== ""
            anchors.horizontalCenter: parent.horizontalCenter
            y: 90
            height: 60
            width: errorText.implicitWidth + 60
            radius: 10
            color: Theme.deleteFill
            Text {
                id: errorText
                anchors.centerIn: parent
                text: page.applyError
                color: Theme.textPrimary
                font.pixelSize: 22
                font.bold: true
            }
        }
    }

    // ---- tab: skin smoothing and brightness ----
    Component {
        id: skinTab
        Column {
            width: tabFlick.width
            spacing: 14

            Row {
                spacing: 12
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "✨ Làm mịn da:"
                    color: Theme.textPrimary
                    font.pixelSize: 20
                    font.bold: true
                }
                ToggleSwitch {
                    objectName: "beautySwitch"
                    anchors.verticalCenter: parent.verticalCenter
                    checked: page.beautyEnabled
                    onToggled: (on) => page.setBeautyEnabled(on)
                }
            }

            Rectangle {
                objectName: "skinHint"
                visible: page.beautyEnabled && page._skinColors.length === 0
                width: parent.width
                height: visible ? 90 : 0
                radius: 10
                color: page._skinTapMode ? Theme.stickerTabBackground : Theme.guestPanelBackground
                border.color: page._skinTapMode ? Theme.highlightFill : Theme.cardBorder
                Column {
                    anchors.centerIn: parent
                    spacing: 4
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: page._skinTapMode ? "✋ Đang chờ — chạm vào vùng da mặt"
                                                : "👆 Chọn vùng da mặt"
                        color: Theme.textPrimary
                        font.pixelSize: 19
                        font.bold: true
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: page._skinTapMode ? "trên ảnh preview bên phải →"
                                                : "để bật tính năng làm mịn da"
                        color: Theme.textGuestMuted
                        font.pixelSize: 16
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: page.toggleTapMode()
                }
            }

            Column {
                visible: page._skinColors.length > 0
                width: parent.width
                spacing: 10

                Row {
                    spacing: 10
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 150
                        text: "Mức độ: " + page.percentText(page.beautyIntensity)
                        color: Theme.textPrimary
                        font.pixelSize: 17
                    }
                    Slider {
                        objectName: "beautyLevelSlider"
                        width: tabFlick.width - 160
                        from: 0.1
                        to: 1
                        stepSize: 0.05
                        value: page.beautyIntensity
                        onMoved: page.setBeautyIntensity(value)
                    }
                }
                Row {
                    spacing: 10
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 150
                        text: "Nét cạnh: " + page.sharpnessText(page._beautySharpness)
                        color: Theme.textPrimary
                        font.pixelSize: 17
                    }
                    Slider {
                        objectName: "sharpnessSlider"
                        width: tabFlick.width - 160
                        from: 0
                        to: 1
                        stepSize: 0.05
                        value: page._beautySharpness
                        onMoved: page.setBeautySharpness(value)
                    }
                }
            }

            Flow {
                width: parent.width
                spacing: 10
                visible: page.beautyEnabled || page._skinColors.length > 0
                Repeater {
                    model: page._skinColors
                    delegate: Rectangle {
                        id: skinSwatch
                        required property var modelData
                        required property int index
                        objectName: "skinSwatch_" + index
                        width: 56
                        height: 56
                        radius: 28
                        color: modelData
                        border.color: Theme.lightBorder
                        border.width: 2
                        Text {
                            anchors.centerIn: parent
                            text: "✕"
                            color: Theme.textPrimary
                            style: Text.Outline
                            styleColor: Theme.textOutline
                            font.pixelSize: 18
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: page.removeSkinColor(skinSwatch.index)
                        }
                    }
                }
                Rectangle {
                    objectName: "addSkinColor"
                    visible: page._skinColors.length < 4
                    width: 56
                    height: 56
                    radius: 28
                    color: page._skinTapMode ? Theme.highlightFill : Theme.guestPanelBackground
                    border.color: Theme.faint
                    Text {
                        anchors.centerIn: parent
                        text: "+"
                        color: page._skinTapMode ? Theme.textOnLightFill : Theme.textPrimary
                        font.pixelSize: 30
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: page.toggleTapMode()
                    }
                }
                Button {
                    objectName: "resetSkinColors"
                    visible: page._skinColors.length > 0
                    height: 56
                    text: "Chọn lại màu da"
                    font.pixelSize: 16
                    onClicked: page.resetSkinColors()
                }
            }

            Rectangle { width: parent.width; height: 1; color: Theme.divider }

            Row {
                spacing: 10
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 190
                    text: "☀ Độ sáng: " + page.brightnessText(page.brightness)
                    color: Theme.textPrimary
                    font.pixelSize: 18
                    font.bold: true
                }
                Slider {
                    objectName: "brightnessSlider"
                    width: tabFlick.width - 200
                    from: -1
                    to: 1
                    stepSize: 0.02
                    value: page.brightness
                    onMoved: page.setBrightness(value)
                }
            }
            Row {
                spacing: 10
                Button {
                    objectName: "darkerButton"
                    width: (tabFlick.width - 20) / 3
                    height: 56
                    text: "◐ Tối"
                    font.pixelSize: 18
                    onClicked: page.setBrightness(Math.max(-1, page.brightness - 0.1))
                }
                Button {
                    objectName: "brightnessResetButton"
                    width: (tabFlick.width - 20) / 3
                    height: 56
                    text: "↺ Gốc"
                    font.pixelSize: 18
                    onClicked: page.setBrightness(0)
                }
                Button {
                    objectName: "brighterButton"
                    width: (tabFlick.width - 20) / 3
                    height: 56
                    text: "☀ Sáng"
                    font.pixelSize: 18
                    onClicked: page.setBrightness(Math.min(1, page.brightness + 0.1))
                }
            }
        }
    }

    // ---- tab: stickers ----
    Component {
        id: stickerTab
        Column {
            width: tabFlick.width
            spacing: 12
            Text {
                text: page.stickersEnabled ? "Sticker (chạm để thêm)" : "Sticker chưa được bật"
                color: Theme.textPrimary
                font.pixelSize: 20
                font.bold: true
            }
            Text {
                visible: !page.stickersEnabled
                width: parent.width
                wrapMode: Text.WordWrap
                text: "Vào Cài Đặt để kích hoạt tính năng Sticker."
                color: Theme.textSecondary
                font.pixelSize: 17
            }
            Text {
                visible: page.stickersEnabled && page.stickerLibrary.length === 0
                text: "Chưa có sticker.\nThêm trong Cài Đặt → Bộ Lọc Màu."
                color: Theme.textSecondary
                font.pixelSize: 17
            }
            Grid {
                visible: page.stickersEnabled
                columns: 3
                spacing: 8
                Repeater {
                    model: page.stickersEnabled ? page.stickerLibrary : []
                    delegate: Rectangle {
                        id: stickerTile
                        required property var modelData
                        objectName: "libSticker_" + modelData.id
                        width: (tabFlick.width - 16) / 3
                        height: width
                        radius: Theme.guestTileRadius
                        color: Theme.guestPanelBackground
                        border.color: Theme.cardBorder
                        Image {
                            anchors.fill: parent
                            anchors.margins: 8
                            fillMode: Image.PreserveAspectFit
                            asynchronous: true
                            sourceSize.width: 200
                            sourceSize.height: 200
                            source: FileUrl.toFileUrl(stickerTile.modelData.path)
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: page.addSticker(stickerTile.modelData.path)
                        }
                    }
                }
            }
            Rectangle {
                objectName: "selectedStickerPanel"
                visible: page.selectedSticker >= 0
                width: parent.width
                height: visible ? 120 : 0
                radius: Theme.guestTileRadius
                color: Theme.guestPanelBackground
                Column {
                    anchors.centerIn: parent
                    spacing: 10
                    Text {
                        text: "Sticker đang chọn"
                        color: Theme.textPrimary
                        font.pixelSize: 18
                        font.bold: true
                    }
                    Row {
                        spacing: 12
                        Button {
                            objectName: "stickerResetSize"
                            text: "↺ Đặt lại"
                            font.pixelSize: 17
                            onClicked: page.updateSticker(page.selectedSticker, { wN: 0.25 })
                        }
                        Button {
                            objectName: "stickerRemove"
                            text: "✕ Xóa"
                            font.pixelSize: 17
                            onClicked: page.removeSticker(page.selectedSticker)
                        }
                    }
                }
            }
        }
    }

    // ---- tab: texts and signature ----
    Component {
        id: textTab
        Column {
            width: tabFlick.width
            spacing: 12
            Text {
                text: page.textsEnabled ? "Thêm chữ & Ký tên" : "Tính năng Thêm Chữ chưa bật"
                color: Theme.textPrimary
                font.pixelSize: 20
                font.bold: true
            }
            Text {
                visible: !page.textsEnabled
                width: parent.width
                wrapMode: Text.WordWrap
                text: "Vào Cài Đặt để kích hoạt tính năng Thêm Chữ."
                color: Theme.textSecondary
                font.pixelSize: 17
            }
            Column {
                visible: page.textsEnabled
                width: parent.width
                spacing: 12

                TextField {
                    id: textField
                    objectName: "textInput"
                    width: parent.width
                    font.pixelSize: 20
                    placeholderText: page.selectedText >= 0 ? "Đang chỉnh sửa..."
                                                            : "Nhập chữ vào đây..."
                    onTextEdited: page.typeText(text)
                    Component.onCompleted: textInputProxy.field = textField
                }
                ComboBox {
                    objectName: "fontBox"
                    width: parent.width
                    height: 56
                    font.pixelSize: 18
                    model: page.fontFamilies
                    currentIndex: Math.max(0, page.fontFamilies.indexOf(page.textStyle.fontFamily))
                    onActivated: (index) => page.setTextStyle("fontFamily",
                                                              page.fontFamilies[index])
                }
                Row {
                    spacing: 10
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 140
                        text: "Cỡ chữ: " + page.percentText(page.textStyle.fontSize)
                        color: Theme.textPrimary
                        font.pixelSize: 17
                    }
                    Slider {
                        objectName: "fontSizeSlider"
                        width: tabFlick.width - 150
                        from: 0.03
                        to: 0.18
                        stepSize: 0.005
                        value: page.textStyle.fontSize
                        onMoved: page.setTextStyle("fontSize", value)
                    }
                }
                Row {
                    spacing: 10
                    Repeater {
                        model: page.textColors
                        delegate: Rectangle {
                            id: colorSwatch
                            required property var modelData
                            required property int index
                            objectName: "textColor_" + index
                            width: 44
                            height: 44
                            radius: 22
                            color: modelData
                            border.width: page.textStyle.colorHex === modelData ? 4 : 2
                            border.color: page.textStyle.colorHex === modelData ? Theme.selectionAccent
                                                                                 : Theme.faint
                            MouseArea {
                                anchors.fill: parent
                                onClicked: page.setTextStyle("colorHex", colorSwatch.modelData)
                            }
                        }
                    }
                }
                Row {
                    spacing: 12
                    Button {
                        objectName: "textDone"
                        visible: page.selectedText >= 0
                        height: 56
                        text: "✓ Xong"
                        font.pixelSize: 18
                        onClicked: page.finishTextEdit()
                    }
                    Button {
                        objectName: "signButton"
                        height: 56
                        text: "✍ Ký tên"
                        font.pixelSize: 18
                        onClicked: page.signatureOpen = true
                    }
                }
                Repeater {
                    model: page.placedTexts
                    delegate: Rectangle {
                        id: textRow
                        required property var modelData
                        required property int index
                        width: tabFlick.width
                        height: 50
                        radius: 8
                        color: page.selectedText === index ? Theme.selectedTileFill : Theme.guestPanelBackground
                        Text {
                            anchors.left: parent.left
                            anchors.leftMargin: 14
                            anchors.right: removeTextButton.left
                            anchors.verticalCenter: parent.verticalCenter
                            text: String(textRow.modelData.text || "")
                            elide: Text.ElideRight
                            color: Theme.textPrimary
                            font.pixelSize: 17
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: {
                                page.selectedText = textRow.index
                                page.selectedSticker = -1
                                page._setInputText(String(textRow.modelData.text || ""))
                            }
                        }
                        Button {
                            id: removeTextButton
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            flat: true
                            palette.windowText: Theme.textPrimary
                            palette.buttonText: Theme.textPrimary
                            text: "✕"
                            onClicked: page.removeText(textRow.index)
                        }
                    }
                }
            }
        }
    }

    // The text field lives in the tab's component; the page reaches it here.
    QtObject {
        id: textInputProxy
        property var field: null
    }
    function _setInputText(text) {
        if (textInputProxy.field)
            textInputProxy.field.text = text
    }

    // Created while open; a Repeater because Qt 6.4's Loader refuses bound inline components.
    Repeater {
        model: page.signatureOpen ? 1 : 0
        delegate: SignatureSheet {
            anchors.fill: parent
            z: 100
            objectName: "signatureSheet"
            drawRect: Qt.rect(previewArea.x + 20, previewArea.y + 20, previewArea.width - 40,
                              previewArea.height - 140)
            penColor: page.textStyle.colorHex
            penWidth: 4 * (page.height / 1080)
            pathProvider: page.signaturePath
            onSaved: (path) => page.addSticker(FileUrl.toFileUrl(path), true)
            onClosed: page.signatureOpen = false
        }
    }
}
