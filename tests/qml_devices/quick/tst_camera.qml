import QtQuick
import QtQuick.Controls
import QtTest
import "../../../qml/pages/settings"
import "../../../qml/components/devices"
import "../../../qml/components/devices/CameraUi.js" as CameraUi

// The camera tab: which controller call and stored setting each control
// makes, the source switch with its failure notice, the webcam rows, and the
// white-balance shift arithmetic.
Rectangle {
    id: root
    color: "#1a1d23"
    width: 1640
    height: 1400

    QtObject {
        id: pageStub
        property var eventData: null
        property var errors: []
        property var updated: []
        function showError(message) { errors = errors.concat([message]) }
        function show(message) {}
        function eventDataUpdated(id) { updated = updated.concat([id]) }
    }

    Component {
        id: tabComponent
        CameraSettingsTab {
            width: root.width
            height: root.height
            settingsPage: pageStub
            eventData: pageStub.eventData
        }
    }
    Component { id: stepperComponent; CamStepper {} }

    TestCase {
        id: test
        name: "CameraTab"
        when: windowShown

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
            verify(eventManager.createEvent("Camera test", "Huế", "2026-12-21"))
            eventId = eventManager.eventModel.getEventId(0)
        }

        function openTab(camera, eventData) {
            var c = camera || {}
            cameraController.cameraType = c.type || "Canon"
            cameraController.availableSources = c.sources || ["Canon", "Sony", "Webcam"]
            cameraController.isConnected = c.connected || false
            cameraController.useWebcamLiveView = c.useWebcam || false
            cameraController.webcamList = c.webcams || []
            cameraController.webcamCaptureIndex = c.captureIndex !== undefined ? c.captureIndex
                                                                               : -1
            cameraController.selectedWebcamIndex = c.selected !== undefined ? c.selected : -1
            cameraController.shiftWhiteBalance(0, 0)
            pageStub.eventData = eventData || null
            pageStub.errors = []
            pageStub.updated = []
            cameraController.clearCalls()
            var tab = createTemporaryObject(tabComponent, root)
            verify(tab)
            return tab
        }

        function activate(combo, index) {
            combo.currentIndex = index
            combo.activated(index)
        }

        function shoot(item, name) {
            if (!screenshotDir)
                return
            // Let fades and moves settle before the picture is taken.
            wait(350)
            grabImage(item).save(screenshotDir + "/" + name + ".png")
        }

        function test_sourceLabelsAndSwitch_data() {
            return [
                { tag: "to webcam, found", pick: 2, key: "Webcam", ok: true, errors: [] },
                { tag: "to sony, missing", pick: 1, key: "Sony", ok: false,
                  errors: ["Không tìm thấy Sony. Kiểm tra kết nối USB."] },
                { tag: "unlabelled key", pick: 3, key: "Panasonic", ok: true, errors: [] }
            ]
        }
        function test_sourceLabelsAndSwitch(data) {
            var tab = openTab({ sources: ["Canon", "Sony", "Webcam", "Panasonic"] })
            var combo = findChild(tab, "sourceCombo")
            compare(combo.model, ["Canon Camera (EDSDK)", "Sony Camera (CRSDK)",
                                  "Webcam / Cam laptop", "Panasonic"])
            compare(combo.currentIndex, 0)
            activate(combo, data.pick)
            compare(cameraController.callsOf("setCameraType"), [[data.key]])
            compare(cameraController.callsOf("connectAsync").length, 1)
            var dialog = findDialog(tab)
            tryCompare(dialog, "opened", true)
            compare(findChild(dialog.contentItem, "switchTarget").text,
                    "Đang kết nối sang " + data.key + "...")
            shoot(root, "camera-switch-dialog")
            cameraController.finishConnect(data.ok)
            tryCompare(dialog, "visible", false)
            compare(pageStub.errors, data.errors)
            // A later answer, with the dialog closed, reports nothing.
            cameraController.finishConnect(false)
            compare(pageStub.errors, data.errors)
        }

        function findDialog(tab) {
            for (var i = 0; i < tab.data.length; ++i)
                if (tab.data[i].objectName === "cameraSwitchDialog")
                    return tab.data[i]
            return null
        }

        function test_statusLineAndNotice_data() {
            return [
                { tag: "canon live", type: "Canon", live: true, fps: 28,
                  line: "Live view active (Canon EDSDK) 28 FPS",
                  notice: "Canon camera controlled via EDSDK. Connect via USB, then press Connect." },
                { tag: "webcam live", type: "Webcam", live: true, fps: 15,
                  line: "Live view active (Webcam / Cam laptop) 15 FPS",
                  notice: "Webcam / cam laptop làm nguồn CHỤP (qua Qt Multimedia). Chọn thiết bị bên dưới, bấm 'Dò lại' nếu chưa thấy, rồi Connect." },
                { tag: "other type reads as canon", type: "Fuji", live: true, fps: 5,
                  line: "Live view active (Canon EDSDK) 5 FPS",
                  notice: "Canon camera controlled via EDSDK. Connect via USB, then press Connect." },
                { tag: "inactive", type: "Sony", live: false, fps: 0,
                  line: "Live view inactive",
                  notice: "Sony camera controlled via Camera Remote SDK. Connect via USB, then press Connect." }
            ]
        }
        function test_statusLineAndNotice(data) {
            cameraController.liveViewFps = data.fps
            cameraController.isLiveViewActive = data.live
            var tab = openTab({ type: data.type })
            compare(findChild(tab, "liveStatusText").text, data.line)
            compare(findChild(tab, "sourceNotice").text, "ℹ  " + data.notice)
            cameraController.isLiveViewActive = false
        }

        function test_webcamRowsFollowCameraType_data() {
            return [
                { tag: "webcam", type: "Webcam", capture: true, live: false },
                { tag: "canon", type: "Canon", capture: false, live: true },
                { tag: "sony", type: "Sony", capture: false, live: true }
            ]
        }
        function test_webcamRowsFollowCameraType(data) {
            var tab = openTab({ type: data.type })
            compare(findChild(tab, "captureWebcamRow").visible, data.capture)
            compare(findChild(tab, "liveSourceRows").visible, data.live)
        }

        function test_captureWebcamChoiceAndRescan() {
            var tab = openTab({ type: "Webcam", captureIndex: -1 })
            var combo = findChild(tab, "captureWebcamCombo")
            compare(combo.enabled, false)
            compare(combo.displayText, "Chưa dò thấy webcam — bấm 'Dò lại'")
            var scan = findChild(tab, "captureScanButton")
            mouseClick(scan)
            mouseClick(scan)
            compare(scan.text, "Đang dò...")
            compare(scan.enabled, false)
            compare(cameraController.callsOf("scanWebcams").length, 1)
            cameraController.announceWebcams(["USB Cam", "HDMI Capture"])
            compare(scan.text, "Dò lại")
            compare(combo.enabled, true)
            compare(combo.currentIndex, 0)
            activate(combo, 1)
            compare(cameraController.callsOf("setWebcamCaptureIndex"), [[1]])
        }

        function test_liveViewWebcamRows() {
            var tab = openTab({ type: "Canon", useWebcam: true, webcams: [] })
            var combo = findChild(tab, "liveWebcamCombo")
            compare(findChild(tab, "liveWebcamRow").visible, true)
            compare(combo.model, ["Nhấn Scan để tìm webcam"])
            activate(combo, 0)
            compare(cameraController.callsOf("startWebcamLiveView"), [])
            var scan = findChild(tab, "liveScanButton")
            mouseClick(scan)
            compare(scan.text, "Đang tìm...")
            cameraController.announceWebcams(["Cam A", "Cam B"])
            compare(scan.text, "Scan")
            activate(combo, 1)
            compare(cameraController.callsOf("startWebcamLiveView"), [[1]])
            activate(findChild(tab, "liveSourceCombo"), 0)
            compare(cameraController.callsOf("setUseWebcamLiveView"), [[false]])
            compare(findChild(tab, "liveWebcamRow").visible, false)
        }

        function test_liveWebcamOpensOnSelectedIndex_data() {
            return [
                { tag: "valid", selected: 1, shown: 1 },
                { tag: "out of range", selected: 5, shown: 0 },
                { tag: "none", selected: -1, shown: 0 }
            ]
        }
        function test_liveWebcamOpensOnSelectedIndex(data) {
            var tab = openTab({ useWebcam: true, webcams: ["Cam A", "Cam B"],
                                selected: data.selected })
            compare(findChild(tab, "liveWebcamCombo").currentIndex, data.shown)
            compare(cameraController.callsOf("startWebcamLiveView"), [])
        }

        function test_mirrorAppliesStoredThenToggles_data() {
            return [
                { tag: "stored on", stored: "true", first: true, after: "false" },
                { tag: "stored off", stored: "false", first: false, after: "true" }
            ]
        }
        function test_mirrorAppliesStoredThenToggles(data) {
            eventManager.setAppSetting("mirror_mode", data.stored)
            var tab = openTab({})
            compare(cameraController.callsOf("setMirrorMode"), [[data.first]])
            mouseClick(findChild(tab, "mirrorSwitch"))
            compare(cameraController.callsOf("setMirrorMode"), [[data.first], [!data.first]])
            compare(eventManager.getAppSetting("mirror_mode", ""), data.after)
        }

        function test_liveViewBackgroundWritesEvent_data() {
            return [
                { tag: "with event", withEvent: true },
                { tag: "without event", withEvent: false }
            ]
        }
        function test_liveViewBackgroundWritesEvent(data) {
            verify(eventManager.updateEventBool(eventId, "liveViewBackground", false))
            var tab = openTab({}, data.withEvent ? eventManager.getEventDetails(eventId) : null)
            var toggle = findChild(tab, "liveViewBackgroundSwitch")
            compare(toggle.checked, false)
            mouseClick(toggle)
            compare(eventManager.getEventDetails(eventId).liveViewBackground, data.withEvent)
            compare(pageStub.updated, data.withEvent ? [eventId] : [])
            compare(toggle.checked, data.withEvent)
        }

        function test_wbShiftSliders() {
            var tab = openTab({ connected: true })
            var section = findChild(tab, "wbShiftSection")
            mouseClick(findChild(section, "header"))
            var ba = findChild(section, "shiftSlider_ba")
            verify(ba)
            cameraController.shiftWhiteBalance(3, -2)
            compare(ba.value, 3)
            // Three steps right of the middle, towards "B".
            fuzzyCompare(ba.visualPosition, 12 / 18, 0.001)
            compare(findChild(section, "shiftValue_ba").text, "+3")
            compare(findChild(section, "shiftValue_mg").text, "-2")
            cameraController.clearCalls()
            mousePress(ba, ba.width * 0.95, ba.height / 2)
            mouseRelease(ba, ba.width * 0.95, ba.height / 2)
            var calls = cameraController.callsOf("setWBShift")
            compare(calls.length, 1)
            compare(calls[0][1], -2)
            verify(calls[0][0] >= 8)
            // The reset button sits below the window's fold.
            findChild(section, "shiftResetButton").clicked()
            compare(cameraController.callsOf("setWBShift")[1], [0, 0])
            shoot(root, "camera-tab-wbshift")
            cameraController.isConnected = false
            compare(ba.enabled, false)
            compare(findChild(section, "shiftResetButton").enabled, false)
        }

        function test_wbShiftOnlyForCanon_data() {
            return [
                { tag: "canon", type: "Canon", shown: true },
                { tag: "sony", type: "Sony", shown: false },
                { tag: "webcam", type: "Webcam", shown: false }
            ]
        }
        function test_wbShiftOnlyForCanon(data) {
            var tab = openTab({ type: data.type })
            compare(findChild(tab, "wbShiftSection").visible, data.shown)
        }

        function test_shiftGridClick_data() {
            return [
                { tag: "centre", x: 107, y: 107, ba: 0, mg: 0 },
                { tag: "far right edge", x: 214, y: 107, ba: 9, mg: 0 },
                { tag: "far left edge", x: 0, y: 107, ba: -9, mg: 0 },
                { tag: "top is green", x: 107, y: 0, ba: 0, mg: 9 },
                { tag: "bottom is magenta", x: 107, y: 214, ba: 0, mg: -9 },
                { tag: "half step rounds up", x: 107 + 200 / 36, y: 107, ba: 1, mg: 0 }
            ]
        }
        function test_shiftGridClick(data) {
            var s = CameraUi.shiftAt(data.x, data.y, 214, 214)
            compare(s.ba, data.ba)
            compare(s.mg, data.mg)
        }

        function test_shiftBadge_data() {
            return [
                { tag: "amber magenta", ba: 3, mg: -2, text: "A3\nM2" },
                { tag: "blue green", ba: -4, mg: 9, text: "B4\nG9" },
                { tag: "neutral", ba: 0, mg: 0, text: "0\n0" }
            ]
        }
        function test_shiftBadge(data) {
            compare(CameraUi.shiftBadge(data.ba, data.mg), data.text)
        }

        function test_exposureCardWritesAndStores() {
            cameraController.isoList = ["100", "200", "400"]
            cameraController.iso = "200"
            var tab = openTab({ connected: true })
            var stepper = findChild(tab, "isoStepper")
            mouseClick(findChild(stepper, "stepUp"))
            compare(cameraController.iso, "400")
            compare(eventManager.getAppSetting("camera_iso", ""), "400")
            compare(findChild(stepper, "stepUp").enabled, false)
            // The grid sends its click as a shift.
            var card = findChild(tab, "exposureCard")
            mouseClick(findChild(card, "exposureTab_1"))
            var area = findChild(card, "shiftArea")
            cameraController.clearCalls()
            mouseClick(area, area.width - 1, area.height / 2)
            compare(cameraController.callsOf("setWBShift"), [[9, 0]])
            cameraController.shiftWhiteBalance(9, 0)
            mouseClick(findChild(card, "padRight"))
            compare(cameraController.callsOf("setWBShift")[1], [9, 0])
            shoot(root, "camera-tab")
        }

        function test_pictureStyleTab_data() {
            return [
                { tag: "known code", type: "Canon", code: 0x86, index: 5 },
                { tag: "unknown code shows Standard", type: "Canon", code: 0x99, index: 0 }
            ]
        }
        function test_pictureStyleTab(data) {
            cameraController.pictureStyle = data.code
            var tab = openTab({ type: data.type, connected: true })
            var card = findChild(tab, "exposureCard")
            mouseClick(findChild(card, "exposureTab_2"))
            compare(card.currentTab, 2)
            var combo = findChild(card, "styleCombo")
            compare(combo.currentIndex, data.index)
            activate(combo, 1)
            compare(cameraController.callsOf("setPictureStyle"), [[0x82]])
            // Leaving Canon closes the unsupported tab.
            cameraController.cameraType = "Sony"
            compare(card.currentTab, 0)
            mouseClick(findChild(card, "exposureTab_2"))
            compare(card.currentTab, 0)
        }

        function test_stepperBounds_data() {
            return [
                { tag: "last entry", model: ["a", "b", "c"], value: "c", down: true, up: false,
                  shown: "c" },
                { tag: "unknown value shows first", model: ["a", "b"], value: "z", down: false,
                  up: true, shown: "a" },
                { tag: "empty list", model: [], value: "", down: false, up: false, shown: "—" }
            ]
        }
        function test_stepperBounds(data) {
            var stepper = createTemporaryObject(stepperComponent, root,
                                                { model: data.model, currentValue: data.value })
            compare(findChild(stepper, "stepDown").enabled, data.down)
            compare(findChild(stepper, "stepUp").enabled, data.up)
            compare(findChild(stepper, "stepValue").text, data.shown)
        }

        function test_previewCardHoldsViewer() {
            var tab = openTab({})
            compare(cameraController.callsOf("addLiveViewViewer").length, 1)
            tab.destroy()
            tryVerify(function() {
                return cameraController.callsOf("removeLiveViewViewer").length === 1
            })
        }

        function test_statusCard_data() {
            return [
                { tag: "connected", connected: true, word: "SẴN SÀNG", button: false },
                { tag: "disconnected", connected: false, word: "MẤT KẾT NỐI", button: true }
            ]
        }
        function test_statusCard(data) {
            cameraController.cameraModel = ""
            var tab = openTab({ connected: data.connected })
            var card = findChild(tab, "statusCard")
            compare(findChild(card, "statusWord").text, data.word)
            compare(findChild(card, "statusModel").text, "No camera")
            var button = findChild(card, "cloudReconnectButton")
            compare(button.visible, data.button)
            if (data.button) {
                mouseClick(button)
                compare(cameraController.callsOf("connectToServer").length, 1)
            }
        }
    }
}
