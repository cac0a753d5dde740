import QtQuick
import QtQuick.Controls
import QtTest
import "../../../qml/pages/tools"

// The beauty test page: the capture handshake with the camera, which render
// runs for which choice, skin-tone sampling from the shot, and what is stored
// as the defaults.
Rectangle {
    id: root
    color: "#000000"
    width: 1920
    height: 1080

    Component { id: pageComponent; BeautyFilterTestScreen { width: 1920; height: 1080 } }

    // Solid test shot: every pixel has the same colour, so any tap inside the
    // painted picture samples it.
    Rectangle { id: shotSource; width: 400; height: 300; color: "#c08060"; visible: true }

    SignalSpy { id: beautySpy; target: eventManager; signalName: "beautyPreviewReady" }
    SignalSpy { id: filterSpy; target: filterManager; signalName: "filterApplyComplete" }

    TestCase {
        id: test
        name: "BeautyTest"
        when: windowShown

        property string shotPath: dataDir + "/beauty_shot.png"
        property string filterId: ""
        property int eventId: -1

        function findChild(item, name) {
            if (!item)
                return null
            if (item.objectName === name)
                return item
            var kids = item.children
            for (var i = 0; i < kids.length; ++i) {
                var found = findChild(kids[i], name)
                if (found)
                    return found
            }
            if (item.contentItem && item.contentItem !== item) {
                var inContent = findChild(item.contentItem, name)
                if (inContent)
                    return inContent
            }
            return null
        }

        function initTestCase() {
            var saved = false
            shotSource.grabToImage(function(result) { saved = result.saveToFile(test.shotPath) })
            tryVerify(function() { return saved })
            shotSource.visible = false
            var cube = dataDir + "/warm.cube"
            verify(eventManager.writeTextFile(cube, "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n"
                                              + "0 0 1\n1 0 1\n0 1 1\n1 1 1\n"))
            verify(filterManager.importFilters([cube]))
            filterId = filterManager.getFilters()[0].id
            verify(eventManager.createEvent("Tiệc thử", "Hà Nội", "2026-12-20"))
            eventId = eventManager.eventModel.getEventId(0)
            verify(eventId > 0)
        }

        function openPage(properties) {
            cameraController.clearCalls()
            cameraController.isConnected = true
            beautySpy.clear()
            filterSpy.clear()
            var page = createTemporaryObject(pageComponent, root, properties || {})
            verify(page)
            return page
        }

        // Capture and return the page holding the test shot.
        function pageWithShot(properties) {
            var page = openPage(properties)
            mouseClick(findChild(page, "captureButton"))
            cameraController.deliverImage(shotPath)
            verify(page.hasShot)
            return page
        }

        function shoot(item, name) {
            if (!screenshotDir)
                return
            // Let fades and moves settle before the picture is taken.
            wait(350)
            grabImage(item).save(screenshotDir + "/" + name + ".png")
        }

        function test_captureHandshake() {
            cameraController.isConnected = false
            var page = createTemporaryObject(pageComponent, root)
            var button = findChild(page, "captureButton")
            compare(button.enabled, false)
            compare(button.text, "📷 Chụp ảnh")
            cameraController.clearCalls()
            cameraController.isConnected = true
            shoot(page, "beauty-live")
            mouseClick(button)
            compare(cameraController.callsOf("setSessionStoragePath"),
                    [[eventManager.getBeautyTestStorageDir()]])
            compare(cameraController.callsOf("setCurrentSessionId"), [["settings_beauty_test"]])
            compare(cameraController.callsOf("takePicture").length, 1)
            compare(button.text, "Đang chụp…")
            compare(button.enabled, false)
            compare(findChild(page, "leftPanel").visible, false)
            cameraController.deliverImage(shotPath)
            compare(page._sourcePath, shotPath)
            compare(page.previewPath, "file://" + shotPath)
            compare(button.text, "↺ Chụp lại")
            compare(findChild(page, "leftPanel").visible, true)
            tryCompare(findChild(page, "previewImage"), "status", Image.Ready)
            shoot(page, "beauty-shot")
            mouseClick(button)
            compare(page.hasShot, false)
            compare(page.previewPath, "")
            compare(cameraController.callsOf("takePicture").length, 1)
        }

        // Answers the page did not ask for never replace its state.
        function test_unrequestedAnswersIgnored_data() {
            return [
                { tag: "capture from elsewhere", deliver: true },
                { tag: "error from elsewhere", fail: true }
            ]
        }
        function test_unrequestedAnswersIgnored(data) {
            var page = openPage()
            if (data.deliver)
                cameraController.deliverImage(shotPath)
            if (data.fail)
                cameraController.fireError("Camera not connected")
            compare(page.hasShot, false)
            compare(findChild(page, "errorText").visible, false)
        }

        function test_captureErrorShownAndLiveViewStays() {
            var page = openPage()
            mouseClick(findChild(page, "captureButton"))
            cameraController.fireError("Webcam chưa kết nối. Vui lòng thử lại.")
            compare(findChild(page, "errorText").text, "Webcam chưa kết nối. Vui lòng thử lại.")
            compare(findChild(page, "errorText").visible, true)
            compare(page.hasShot, false)
            compare(findChild(page, "captureButton").enabled, true)
            mouseClick(findChild(page, "captureButton"))
            compare(findChild(page, "errorText").visible, false)
        }

        // Which renders run for which choice, and what ends up shown.
        function test_previewRenders_data() {
            return [
                { tag: "plain shot", beauty: false, filter: false, beautyRuns: 0, filterRuns: 0 },
                { tag: "filter only", beauty: false, filter: true, beautyRuns: 0, filterRuns: 1 },
                { tag: "beauty only", beauty: true, filter: false, beautyRuns: 1, filterRuns: 0 },
                { tag: "beauty then filter", beauty: true, filter: true, beautyRuns: 1,
                  filterRuns: 1 }
            ]
        }
        function test_previewRenders(data) {
            var page = pageWithShot()
            if (data.filter)
                mouseClick(findChild(page, "filterTile_" + filterId))
            if (data.beauty)
                page.setBeauty(true)
            if (!data.filter && !data.beauty)
                page.chooseFilter("")
            tryVerify(function() { return !page._previewLoading && !debounceRunning(page) })
            compare(beautySpy.count, data.beautyRuns)
            compare(filterSpy.count, data.filterRuns)
            if (data.filterRuns > 0) {
                verify(filterSpy.signalArguments[0][0])
                if (data.beauty) {
                    // The filter ran on the smoothed picture, not on the shot.
                    verify(beautySpy.signalArguments[0][0] !== "")
                }
                verify(page.previewPath.indexOf("?t=") > 0)
                verify(page.previewPath.indexOf(String(filterSpy.signalArguments[0][1])) >= 0)
            } else if (data.beautyRuns > 0) {
                compare(page.previewPath.split("?t=")[0], beautySpy.signalArguments[0][0])
            } else {
                compare(page.previewPath, "file://" + shotPath)
            }
            tryCompare(findChild(page, "previewImage"), "status", Image.Ready)
            if (data.beauty && data.filter)
                shoot(page, "beauty-rendered")
        }

        function debounceRunning(page) {
            for (var i = 0; i < page.data.length; ++i)
                if (page.data[i].interval === 350)
                    return page.data[i].running
            return false
        }

        function test_beautyOffWithFilterRendersFilterAlone() {
            var page = pageWithShot()
            mouseClick(findChild(page, "filterTile_" + filterId))
            page.setBeauty(true)
            tryVerify(function() { return !page._previewLoading && !debounceRunning(page) })
            beautySpy.clear()
            filterSpy.clear()
            page.setBeauty(false)
            tryVerify(function() { return filterSpy.count === 1 })
            tryVerify(function() { return !page._previewLoading })
            compare(beautySpy.count, 0)
        }

        // A change while a render runs is not lost: the running result is
        // dropped and the newest choice is what ends up shown.
        function test_changeDuringRenderShowsNewestChoice() {
            var page = pageWithShot()
            page.skinColor = "#c08060"
            page.setBeauty(true)
            tryVerify(function() { return !page._previewLoading && !debounceRunning(page) })
            beautySpy.clear()
            page.beautyIntensity = 0.3
            page.recompute()
            page.beautyIntensity = 0.9
            page.recompute()
            tryVerify(function() { return beautySpy.count === 2 })
            tryVerify(function() { return !page._previewLoading })
            compare(page.previewPath.split("?t=")[0], beautySpy.signalArguments[1][0])
        }

        // Tap mode samples the shot; a tap beside the painted picture only disarms.
        function test_tapSamplesSkinTone_data() {
            return [
                { tag: "inside the picture", rx: 0.5, ry: 0.5, tone: "#c08060" },
                { tag: "letterbox beside it", rx: 0.01, ry: 0.5, tone: "" }
            ]
        }
        function test_tapSamplesSkinTone(data) {
            var page = pageWithShot()
            page.setBeauty(true)
            compare(page._skinTapMode, true)
            compare(findChild(page, "skinHint").visible, true)
            var area = findChild(page, "previewTapArea")
            tryCompare(findChild(page, "previewImage"), "status", Image.Ready)
            tryVerify(function() { return !page._previewLoading && !debounceRunning(page) })
            beautySpy.clear()
            mouseClick(area, area.width * data.rx, area.height * data.ry)
            compare(page._skinTapMode, false)
            compare(page.skinColor.toLowerCase(), data.tone)
            compare(findChild(page, "toneControls").visible, data.tone !== "")
            if (data.tone !== "") {
                tryVerify(function() { return beautySpy.count === 1 })
                shoot(page, "beauty-tone")
                mouseClick(findChild(page, "rePickTone"))
                compare(page.skinColor, "")
                compare(page._skinTapMode, true)
            }
        }

        function test_saveForEventStoresDefaults() {
            var page = pageWithShot({ eventData: eventManager.getEventDetails(eventId) })
            mouseClick(findChild(page, "filterTile_" + filterId))
            page.setBeauty(true)
            page.skinColor = "#aa7755"
            page.beautyIntensity = 0.85
            page.beautySharpness = 0.2
            var button = findChild(page, "saveEventButton")
            compare(button.visible, true)
            mouseClick(button)
            var details = eventManager.getEventDetails(eventId)
            compare(details.defaultFilterId, filterId)
            compare(details.defaultSkinTone, "#aa7755")
            compare(details.beautyFilter, true)
            fuzzyCompare(details.beautyIntensity, 0.85, 0.001)
            fuzzyCompare(details.beautySharpness, 0.2, 0.001)
        }

        function test_saveForEventHiddenWithoutEvent_data() {
            return [
                { tag: "no event", eventData: null },
                { tag: "empty record", eventData: ({}) },
                { tag: "id zero", eventData: ({ id: 0 }) }
            ]
        }
        function test_saveForEventHiddenWithoutEvent(data) {
            var page = pageWithShot({ eventData: data.eventData })
            compare(findChild(page, "saveEventButton").visible, false)
        }

        function test_saveForAllEventsNeedsConfirmation_data() {
            return [
                { tag: "cancelled", button: "confirmCancel", stored: false },
                { tag: "confirmed", button: "confirmAccept", stored: true }
            ]
        }
        function test_saveForAllEventsNeedsConfirmation(data) {
            verify(eventManager.updateBeautyDefaultsForAllEvents("", "", false, 0.7, 0.5) >= 1)
            var page = pageWithShot()
            page.skinColor = "#102030"
            page.beautyIntensity = 0.4
            mouseClick(findChild(page, "saveAllButton"))
            var dialog = findConfirm(page)
            tryCompare(dialog, "opened", true)
            mouseClick(findChild(dialog.contentItem, data.button))
            tryCompare(dialog, "visible", false)
            var details = eventManager.getEventDetails(eventId)
            compare(details.defaultSkinTone, data.stored ? "#102030" : "")
            fuzzyCompare(details.beautyIntensity, data.stored ? 0.4 : 0.7, 0.001)
        }

        function findConfirm(page) {
            for (var i = 0; i < page.data.length; ++i)
                if (page.data[i].objectName === "confirmAll")
                    return page.data[i]
            return null
        }

        function test_liveViewViewerHeldForPageLifetime() {
            cameraController.clearCalls()
            var page = pageComponent.createObject(root)
            compare(cameraController.callsOf("addLiveViewViewer").length, 1)
            compare(cameraController.callsOf("removeLiveViewViewer").length, 0)
            page.destroy()
            tryVerify(function() {
                return cameraController.callsOf("removeLiveViewViewer").length === 1
            })
        }
    }
}
