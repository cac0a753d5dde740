import QtQuick
import QtQuick.Controls
import QtTest
import "../../../qml/pages/settings"

// The camera tab: which controller call and stored setting each control
// makes, the source switch with its failure notice, the webcam rows and the
// white-balance shift sliders, with the shared camera cards in place.
Rectangle {
    id: root
    color: "#1a1d23"
    width: 1640
    height: 1600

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

        function test_exposureCardWritesAndStores_data() {
            return [
                { tag: "iso", stepper: "isoStepper", property: "iso", key: "camera_iso",
                  list: ["100", "200", "400"], from: "200", to: "400" },
                { tag: "aperture", stepper: "apertureStepper", property: "aperture",
                  key: "camera_aperture", list: ["f/2.8", "f/4", "f/5.6"], from: "f/4",
                  to: "f/5.6" },
                { tag: "shutter", stepper: "shutterStepper", property: "shutterSpeed",
                  key: "camera_shutter", list: ["1/60", "1/125"], from: "1/60", to: "1/125" },
                { tag: "white balance", stepper: "wbStepper", property: "whiteBalance",
                  key: "camera_wb", list: ["Auto", "Daylight", "Cloudy"], from: "Daylight",
                  to: "Cloudy" }
            ]
        }
        function test_exposureCardWritesAndStores(data) {
            cameraController[data.property + "List"] = data.list
            cameraController[data.property] = data.from
            var tab = openTab({ connected: true })
            var stepper = findChild(tab, data.stepper)
            // The card's rows are laid out on the first frame.
            waitForRendering(tab)
            mouseClick(findChild(stepper, "increaseButton"))
            compare(cameraController[data.property], data.to)
            compare(eventManager.getAppSetting(data.key, ""), data.to)
            // At the end of its list the stepper offers nothing further.
            compare(stepper.canIncrease, false)
            mouseClick(findChild(stepper, "increaseButton"))
            compare(cameraController[data.property], data.to)
            if (data.tag === "iso") {
                var card = findChild(tab, "exposureCard")
                mouseClick(findChild(card, "tab_1"))
                cameraController.shiftWhiteBalance(3, -2)
                shoot(root, "camera-tab")
            }
        }

        function test_focusSwitchFlipsCamera_data() {
            return [
                { tag: "auto to manual", start: true, after: false, text: "Thủ công (MF)" },
                { tag: "manual to auto", start: false, after: true, text: "Tự động (AF)" }
            ]
        }
        function test_focusSwitchFlipsCamera(data) {
            cameraController.afEnabled = data.start
            var tab = openTab({ connected: true })
            waitForRendering(tab)
            var card = findChild(tab, "exposureCard")
            var toggle = findChild(card, "afSwitch")
            compare(toggle.checked, data.start)
            mouseClick(toggle)
            compare(cameraController.afEnabled, data.after)
            compare(toggle.checked, data.after)
            compare(findChild(card, "afModeText").text, data.text)
            // A camera that refuses keeps the switch on its own value.
            cameraController.afEnabled = data.start
            compare(toggle.checked, data.start)
            cameraController.afEnabled = true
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
            compare(findChild(card, "statusText").text, data.word)
            compare(findChild(card, "modelText").text, "No camera")
            var button = findChild(card, "reconnectButton")
            compare(button.visible, data.button)
            if (data.button) {
                // The button connects in the background and waits while a connect runs.
                mouseClick(button)
                compare(cameraController.callsOf("connectAsync").length, 1)
                compare(cameraController.callsOf("connectToServer").length, 0)
                cameraController.isConnecting = true
                compare(card.busy, true)
                compare(findChild(card, "reconnectBusy").visible, true)
                var sizes = [[1280, 1024], [1920, 1080], [2560, 1080]]
                for (var i = 0; i < sizes.length; ++i) {
                    root.width = sizes[i][0]
                    root.height = sizes[i][1]
                    shoot(root, "camera-tab-reconnecting-" + sizes[i][0] + "x" + sizes[i][1])
                }
                root.width = 1640
                root.height = 1600
                mouseClick(button)
                compare(cameraController.callsOf("connectAsync").length, 1)
                cameraController.isConnecting = false
                compare(card.busy, false)
            }
        }
    }
}
