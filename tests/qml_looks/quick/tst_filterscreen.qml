import QtQuick
import QtQuick.Controls
import QtTest

// The guest's filter page on the real filter library, sticker library and
// event manager: what it renders, what it hands back and how it reacts.
Item {
    id: root
    width: 1920
    height: 1080

    Component {
        id: spyComponent
        SignalSpy {}
    }

    TestCase {
        id: testCase
        name: "FilterScreen"
        when: windowShown

        property string dir: ""
        property string collage: ""
        property string layout: ""
        property var shots: []
        property string cubeId: ""
        property string favouriteId: ""

        function initTestCase() {
            dir = testHelper.tempDir() + "/filter page"
            collage = testHelper.writeImage(dir + "/collage.png", 300, 900, "#808080")
            layout = testHelper.writeFrame(dir + "/layout.png", 300, 900, 2)
            shots = [testHelper.writeImage(dir + "/shot1.png", 400, 300, "#c08060"),
                     testHelper.writeImage(dir + "/shot2.png", 400, 300, "#6080c0")]
            verify(collage !== "" && layout !== "" && shots[1] !== "")
            var cube = testHelper.writeCube(dir + "/Ấm.cube")
            verify(filterManager.importFilters([cube, cube]))
            var list = filterManager.getFilters()
            cubeId = list[0].id
            favouriteId = list[1].id
        }

        function init() {
            eventManager.setAppSetting("payment_enabled", "false")
            eventManager.setAppSetting("filter_enabled", "true")
            eventManager.setAppSetting("text_overlay_enabled", "true")
        }

        // With "immediate", the page is returned as created, before the event
        // loop runs: its timers have not had a chance to fire yet.
        function createPage(props, immediate) {
            var component = Qt.createComponent(
                        Qt.resolvedUrl("../../../qml/pages/session/FilterScreen.qml"))
            verify(component.status === Component.Ready, component.errorString())
            var base = { width: 1920, height: 1080, collagePath: collage, layoutPath: layout,
                         photos: shots, transforms: [], eventId: -1, sessionId: "s1" }
            for (var key in props)
                base[key] = props[key]
            var page = createTemporaryObject(component, root, base)
            verify(page !== null)
            if (!immediate)
                settle(page)
            return page
        }
        function settle(page) {
            // The preview decodes asynchronously; overlays sit on the painted image.
            var frame = findChild(page, "imageFrame")
            tryVerify(function() { return frame.width > 0 && frame.height > 0 })
        }
        function spy(target, signalName) {
            return createTemporaryObject(spyComponent, testCase,
                                         { target: target, signalName: signalName })
        }
        function debounce(page) { return findChild(page, "filterDebounce") }
        function localOf(url) {
            var text = String(url).replace(/\?t=\d*$/, "")
            return text.indexOf("file://") === 0 ? decodeURIComponent(text.substring(7)) : text
        }
        function shoot(item, name) {
            if (!screenshotDir)
                return
            var done = false
            item.grabToImage(function(result) {
                result.saveToFile(screenshotDir + "/" + name + ".png")
                done = true
            })
            tryVerify(function() { return done })
        }

        function test_entryDefaults_data() {
            return [
                { tag: "no event data", data: null, beauty: false, level: 0.7, sharp: 0.5,
                  filter: "", tones: [], tap: false, scheduled: false },
                { tag: "empty event", data: {}, beauty: false, level: 0.7, sharp: 0.5,
                  filter: "", tones: [], tap: false, scheduled: false },
                { tag: "default filter only", data: { defaultFilterId: "f1" }, beauty: false,
                  level: 0.7, sharp: 0.5, filter: "f1", tones: [], tap: false, scheduled: true },
                { tag: "beauty with a tone", data: { beautyFilter: true, beautyIntensity: 0.4,
                      beautySharpness: 0.8, defaultSkinTone: "#c08060" },
                  beauty: true, level: 0.4, sharp: 0.8, filter: "", tones: ["#c08060"],
                  tap: true, scheduled: true },
                { tag: "beauty at level zero", data: { beautyFilter: true, beautyIntensity: 0 },
                  beauty: true, level: 0, sharp: 0.5, filter: "", tones: [], tap: true,
                  scheduled: false },
                { tag: "tone without beauty", data: { defaultSkinTone: "#aabbcc" },
                  beauty: false, level: 0.7, sharp: 0.5, filter: "", tones: ["#aabbcc"],
                  tap: false, scheduled: false }
            ]
        }

        // The event's defaults are taken without rendering each one; a single
        // render is scheduled when a filter or a real smoothing level is set.
        // Read before the event loop runs: the preview's decode may take longer
        // than the render's debounce on a loaded machine.
        function test_entryDefaults(data) {
            var page = createPage({ eventData: data.data }, true)
            compare(page.beautyEnabled, data.beauty)
            fuzzyCompare(page.beautyIntensity, data.level, 1e-6)
            fuzzyCompare(page._beautySharpness, data.sharp, 1e-6)
            compare(page.selectedFilterId, data.filter)
            compare(page._skinColors, data.tones)
            compare(page._skinTapMode, data.tap)
            compare(debounce(page).running, data.scheduled)
            compare(page.isApplying, false)
            compare(page.previewPath, "file://" + collage)
            compare(page._originalCollagePath, collage)
            settle(page)
        }

        // The favourites are listed alone once there is one.
        function test_filterListFavourites() {
            var page = createPage({})
            compare(page.showingFavoritesOnly, false)
            compare(page.filters.length, 2)
            filterManager.toggleFilterFavorite(favouriteId)
            var favPage = createPage({})
            compare(favPage.showingFavoritesOnly, true)
            compare(favPage.filters.length, 1)
            compare(favPage.filters[0].id, favouriteId)
            verify(findChild(favPage, "favoritesBadge").visible)
            filterManager.toggleFilterFavorite(favouriteId)
        }

        // A tapped filter renders the real strip; "Gốc" within the debounce
        // drops the waiting render and shows the unstyled image again.
        function test_filterRenderAndOriginal() {
            var page = createPage({})
            var done = spy(filterManager, "filterApplyComplete")
            wait(0)
            mouseClick(findChild(page, "filterTile_" + cubeId))
            compare(page.selectedFilterId, cubeId)
            verify(debounce(page).running)
            mouseClick(findChild(page, "filterTile_original"))
            compare(debounce(page).running, false)
            compare(page.selectedFilterId, "")
            compare(page.previewPath, "file://" + collage)

            page.selectFilter(cubeId)
            tryCompare(done, "count", 1, 20000)
            compare(done.signalArguments[0][0], true)
            compare(page.isApplying, false)
            compare(page.applyError, "")
            verify(/\?t=\d+$/.test(page.previewPath), page.previewPath)
            verify(testHelper.exists(localOf(page.previewPath)))
            // The rendered strip is the frame filled with the shots, not the collage.
            compare(testHelper.pixelColor(localOf(page.previewPath), 0.02, 0.02), "#ffffff")
            shoot(page, "filter-page")

            // Tapping the chosen filter again starts nothing.
            page.selectFilter(cubeId)
            compare(debounce(page).running, false)
        }

        // A failed render keeps the preview and shows the banner; a success
        // clears it again.
        function test_renderOutcome() {
            var page = createPage({})
            page.isApplying = true
            filterManager.filterApplyComplete(false, "")
            compare(page.isApplying, false)
            compare(page.previewPath, "file://" + collage)
            compare(page.applyError, "Áp dụng filter thất bại")
            verify(findChild(page, "errorBanner").visible)
            filterManager.filterApplyComplete(true, dir + "/out put.jpg")
            verify(page.previewPath.indexOf("file://" + dir + "/out put.jpg?t=") === 0)
            compare(page.applyError, "")
        }

        function test_brightness_data() {
            return [
                { tag: "slider value", steps: [0.37], value: 0.37, label: "+37%" },
                { tag: "darker twice", buttons: ["darkerButton", "darkerButton"], value: -0.2,
                  label: "-20%" },
                { tag: "darker stops at -1", steps: [-0.95], buttons: ["darkerButton"],
                  value: -1, label: "-100%" },
                { tag: "brighter stops at 1", steps: [0.96], buttons: ["brighterButton"],
                  value: 1, label: "+100%" },
                { tag: "reset", steps: [0.5], buttons: ["brightnessResetButton"], value: 0,
                  label: "Gốc" }
            ]
        }

        // Every brightness change restarts one debounce carrying the new value.
        function test_brightness(data) {
            var page = createPage({})
            for (var s of (data.steps || []))
                page.setBrightness(s)
            for (var b of (data.buttons || []))
                mouseClick(findChild(page, b))
            fuzzyCompare(page.brightness, data.value, 1e-6)
            compare(page.brightnessText(page.brightness), data.label)
            verify(debounce(page).running)
            fuzzyCompare(debounce(page).pendingBrightness, data.value, 1e-6)
        }

        // Skin tones are sampled from the shown image, four at most; taps off
        // the image only disarm; removing the last tone arms tap mode again.
        function test_skinTones() {
            var page = createPage({})
            mouseClick(findChild(page, "beautySwitch"))
            compare(page.beautyEnabled, true)
            compare(page._skinTapMode, true)
            compare(debounce(page).running, false)
            verify(findChild(page, "skinHint").visible)

            page.sampleSkinAt(1.2, 0.5)
            compare(page._skinTapMode, false)
            compare(page._skinColors, [])

            page._skinTapMode = true
            var frame = findChild(page, "imageFrame")
            mouseClick(frame, frame.width / 2, frame.height / 2)
            compare(page._skinColors, ["#808080"])
            compare(page._skinTapMode, false)
            verify(findChild(page, "beautyDebounce").running)
            for (var i = 0; i < 4; ++i)
                page.sampleSkinAt(0.5, 0.5)
            compare(page._skinColors.length, 4)
            compare(findChild(page, "addSkinColor").visible, false)
            shoot(page, "filter-page-skin")

            page.removeSkinColor(0)
            compare(page._skinColors.length, 3)
            page.resetSkinColors()
            compare(page._skinColors, [])
            compare(page._skinTapMode, true)

            // Off: renders stop and the unstyled image comes back.
            page.isApplying = true
            page.setBeautyEnabled(false)
            compare(findChild(page, "beautyDebounce").running, false)
            compare(page.isApplying, false)
            compare(page._skinTapMode, false)
        }

        // Reset drops filter and smoothing but keeps brightness and overlays.
        function test_reset() {
            var page = createPage({ eventData: { defaultFilterId: cubeId, beautyFilter: true,
                                                 defaultSkinTone: "#c08060" } })
            page.setBrightness(0.3)
            page.addSticker(dir + "/collage.png")
            mouseClick(findChild(page, "resetButton"))
            compare(debounce(page).running, false)
            compare(findChild(page, "beautyDebounce").running, false)
            compare(page.selectedFilterId, "")
            compare(page.filterIntensity, 1.0)
            compare(page.beautyEnabled, false)
            compare(page._skinColors, [])
            compare(page._skinTapMode, false)
            fuzzyCompare(page.brightness, 0.3, 1e-6)
            compare(page.placedStickers.length, 1)
            compare(page.previewPath, "file://" + collage)
            compare(findChild(page, "resetButton").visible, false)
        }

        // Stickers: added centred, dragged and clamped inside the image,
        // removed by their corner; texts follow the input and the style.
        function test_overlaysEditing() {
            var page = createPage({})
            page.addSticker(shots[0])
            compare(page.placedStickers[0], { path: shots[0], xN: 0.5, yN: 0.5, wN: 0.25,
                                              rot: 0 })
            compare(page.selectedSticker, 0)
            page.updateSticker(0, { wN: 1.2 })
            page._activeTab = 1
            wait(0)
            mouseClick(findChild(page, "stickerResetSize"))
            compare(page.placedStickers[0].wN, 0.25)

            var frame = findChild(page, "imageFrame")
            mouseDrag(frame, frame.width / 2, frame.height / 2,
                      frame.width * 0.6, frame.height * 0.6)
            compare(page.placedStickers[0].xN, 1)
            compare(page.placedStickers[0].yN, 1)

            page.typeText("   ")
            compare(page.placedTexts.length, 0)
            page.typeText("Chúc mừng")
            compare(page.placedTexts.length, 1)
            compare(page.selectedText, 0)
            compare(page.selectedSticker, -1)
            page.typeText("Chúc mừng hạnh phúc")
            compare(page.placedTexts.length, 1)
            compare(page.placedTexts[0].text, "Chúc mừng hạnh phúc")
            page.setTextStyle("colorHex", "#ff4757")
            compare(page.placedTexts[0].colorHex, "#ff4757")
            page.finishTextEdit()
            page.setTextStyle("fontSize", 0.1)
            compare(page.placedTexts[0].fontSize, 0.06)
            page.typeText("Hai")
            compare(page.placedTexts[1].fontSize, 0.1)
            compare(page.placedTexts[1].colorHex, "#ff4757")
            page.addSticker(shots[1])
            page._activeTab = 2
            shoot(page, "filter-page-overlays")
            page.removeSticker(1)
            page.selectedText = 1
            page.removeText(0)
            compare(page.placedTexts.length, 1)
            compare(page.selectedText, 0) // the selection follows its text
            page.removeSticker(0)
            compare(page.placedStickers.length, 0)
        }

        function test_continue_data() {
            return [
                { tag: "nothing styled", setup: "none", final: "original", strip: "" },
                { tag: "nothing styled, cut mode", setup: "none", cut: true, final: "original",
                  strip: "" },
                { tag: "filtered preview", setup: "filter", final: "preview", strip: "preview" },
                { tag: "brightness left after reset", setup: "brightnessReset",
                  final: "collage", strip: "collage" },
                { tag: "sticker burned in", setup: "sticker", final: "new", strip: "new",
                  centre: "#00ff00" },
                { tag: "stickers off: placed sticker ignored", setup: "sticker",
                  stickersOff: true, final: "original", strip: "" },
                { tag: "signature kept with stickers off", setup: "signature",
                  stickersOff: true, final: "new", strip: "new", centre: "#00ff00" },
                { tag: "text burned in", setup: "text", final: "new", strip: "new" },
                { tag: "smoothing never rendered", setup: "beauty", final: "new", strip: "new" },
                { tag: "cut sheet from the filtered strip", setup: "filter", cut: true,
                  final: "new", strip: "preview" }
            ]
        }

        // What filterComplete carries for each kind of styling.
        function test_continue(data) {
            if (data.stickersOff)
                eventManager.setAppSetting("filter_enabled", "false")
            var preview = testHelper.writeImage(dir + "/preview.jpg", 300, 900, "#405060")
            var page = createPage({ eventData: { autoCut: data.cut === true } })
            var done = spy(page, "filterComplete")
            if (data.setup === "filter") {
                page.selectFilter(cubeId)
                debounce(page).stop()
                filterManager.filterApplyComplete(true, preview)
            } else if (data.setup === "brightnessReset") {
                page.setBrightness(0.2)
                debounce(page).stop()
                page.resetDefaults()
            } else if (data.setup === "sticker" || data.setup === "signature") {
                var green = testHelper.writeImage(dir + "/green.png", 50, 50, "#00ff00")
                page.addSticker(data.setup === "signature" ? "file://" + green : green,
                                data.setup === "signature")
            } else if (data.setup === "text") {
                page.typeText("Xin chào")
            } else if (data.setup === "beauty") {
                page.setBeautyEnabled(true)
            }
            if (data.cut)
                page.collagePath = collage // the uncut strip arriving from the host
            mouseClick(findChild(page, "continueButton"))
            tryCompare(done, "count", 1)
            compare(page.isProcessingFinal, false)
            var finalPath = done.signalArguments[0][0]
            var strip = done.signalArguments[0][1]
            var expected = { original: "file://" + collage, preview: "file://" + preview,
                             collage: "file://" + collage, "": "" }
            if (data.final === "new") {
                verify(finalPath !== "" && finalPath !== expected.original
                       && finalPath !== expected.preview, finalPath)
                verify(testHelper.exists(localOf(finalPath)))
            } else {
                compare(finalPath, expected[data.final])
            }
            if (data.strip === "new") {
                compare(strip, finalPath)
            } else {
                compare(strip, expected[data.strip])
            }
            if (data.centre)
                compare(testHelper.pixelColor(localOf(finalPath), 0.5, 0.5), data.centre)
        }

        // Continue waits for renders and for the host's uncut strip.
        function test_continueBlocked() {
            var page = createPage({ _previewLoading: true, eventData: { autoCut: true } })
            var done = spy(page, "filterComplete")
            verify(findChild(page, "loadingBadge").visible)
            compare(page.canContinue, false)
            mouseClick(findChild(page, "continueButton"))
            wait(0)
            compare(done.count, 0)
            page._previewLoading = false
            page.isApplying = true
            compare(page.canContinue, false)
            page.isApplying = false
            compare(page.canContinue, true)
        }

        // A cut sheet that cannot be built keeps the guest on the page.
        function test_cutSheetFailure() {
            var page = createPage({ eventData: { autoCut: true } })
            var done = spy(page, "filterComplete")
            page.selectFilter(cubeId)
            debounce(page).stop()
            filterManager.filterApplyComplete(true, dir + "/missing.jpg")
            mouseClick(findChild(page, "continueButton"))
            tryCompare(page, "isProcessingFinal", false)
            compare(done.count, 0)
            compare(page.applyError, "Không thể tạo ảnh cuối")
        }

        // A signature with strokes becomes a sticker given by its file URL; an
        // empty one or a single dot adds nothing.
        function test_signature() {
            var page = createPage({})
            page._activeTab = 2
            wait(0)
            mouseClick(findChild(page, "signButton"))
            var canvas = findChild(page, "signatureCanvas")
            verify(canvas !== null)
            mouseClick(canvas, 100, 100) // one point: dropped
            mouseClick(findChild(page, "signatureDone"))
            tryCompare(page, "signatureOpen", false)
            compare(page.placedStickers.length, 0)

            page.signatureOpen = true
            tryVerify(function() { return findChild(page, "signatureCanvas") !== null })
            canvas = findChild(page, "signatureCanvas")
            mouseDrag(canvas, 100, 100, 200, 80)
            mouseClick(findChild(page, "signatureDone"))
            tryCompare(page, "signatureOpen", false)
            compare(page.placedStickers.length, 1)
            var sticker = page.placedStickers[0]
            verify(String(sticker.path).indexOf("file:///") === 0, sticker.path)
            verify(/zq_sig_\d+\.png$/.test(sticker.path), sticker.path)
            compare(sticker.signature, true)
            verify(testHelper.exists(localOf(sticker.path)))
            // Transparent outside the strokes.
            compare(testHelper.pixelColor(localOf(sticker.path), 0.99, 0.99), "#00000000")
        }

        // The host's uncut strip replaces the preview only while nothing is styled.
        function test_hostReplacesCollage() {
            var uncut = testHelper.writeImage(dir + "/uncut.png", 300, 900, "#999999")
            var page = createPage({ _previewLoading: true })
            page.collagePath = uncut
            compare(page.previewPath, "file://" + uncut)
            compare(page._originalCollagePath, collage)
            page.selectFilter(cubeId)
            debounce(page).stop()
            page.collagePath = collage
            compare(page.previewPath, "file://" + uncut)
        }

        function test_closeButton_data() {
            return [
                { tag: "event mode", payment: "false", shown: true },
                { tag: "studio mode", payment: "true", shown: false }
            ]
        }
        function test_closeButton(data) {
            eventManager.setAppSetting("payment_enabled", data.payment)
            var page = createPage({})
            var closed = spy(page, "closeClicked")
            var button = findChild(page, "closeButton")
            compare(button.visible, data.shown)
            if (data.shown) {
                mouseClick(button)
                compare(closed.count, 1)
            }
        }
    }
}
