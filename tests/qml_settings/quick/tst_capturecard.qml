import QtQuick
import QtTest
import "../../../qml/components"

// The capture settings card on the real EventManager: what each control
// stores for the open event, and the studio time limits.
Item {
    id: root
    width: 1000
    height: 2400

    TestCase {
        id: testCase
        name: "CaptureSettingsCard"
        when: windowShown

        property int eventId: 0

        Component {
            id: cardComponent
            CaptureSettingsCard { width: 800 }
        }
        SignalSpy {
            id: updatedSpy
            target: eventManager
            signalName: "eventUpdated"
        }

        function initTestCase() {
            verify(eventManager.createEvent("CaptureCard", "", "2026-12-20"))
            var model = eventManager.eventModel
            for (var i = 0; i < model.rowCount(); ++i)
                if (model.getEventData(i).name === "CaptureCard")
                    eventId = model.getEventId(i)
            verify(eventId > 0)
        }

        function createCard() {
            var card = createTemporaryObject(cardComponent, root,
                                             { eventData: eventManager.getEventDetails(eventId) })
            verify(card)
            return card
        }

        function stepUp(card, boxName) {
            var spin = findChild(findChild(card, boxName), "spin")
            verify(spin && spin.visible, boxName)
            spin.forceActiveFocus()
            keyClick(Qt.Key_Up)
        }

        function test_controlStores_data() {
            return [
                { tag: "template off stores mode 1 with 6 photos", mode: 2, count: 4,
                  click: "templateSwitch", expect: { shootingMode: 1, manualPhotoCount: 6 } },
                { tag: "template on keeps the count", mode: 1, count: 5,
                  click: "templateSwitch", expect: { shootingMode: 2, manualPhotoCount: 5 } },
                { tag: "count keeps mode 0", mode: 0, count: 2, up: "photoCountBox",
                  expect: { shootingMode: 0, manualPhotoCount: 3 } },
                { tag: "count keeps mode 1", mode: 1, count: 2, up: "photoCountBox",
                  expect: { shootingMode: 1, manualPhotoCount: 3 } },
                { tag: "first countdown 0 reads 3 and is stored as 3",
                  timings: [0, 5, 1000], shownFirst: 3, up: "nextCountdownBox",
                  expect: { firstShotCountdown: 3, nextShotCountdown: 6, shotInterval: 1000 } },
                { tag: "first countdown edit keeps the others", timings: [4, 7, 1500],
                  shownFirst: 4, up: "firstCountdownBox",
                  expect: { firstShotCountdown: 5, nextShotCountdown: 7, shotInterval: 1500 } },
                { tag: "pause minus at 0 stays and stores 0", timings: [3, 3, 0],
                  click: "pauseMinus", pauseText: "0", stores: true,
                  expect: { shotInterval: 0 } },
                { tag: "pause plus at 30 s stays", timings: [3, 3, 30000],
                  click: "pausePlus", pauseText: "30", stores: true,
                  expect: { shotInterval: 30000 } },
                { tag: "pause plus to an odd step", timings: [3, 3, 2000],
                  click: "pausePlus", pauseText: "2.5", expect: { shotInterval: 2500 } },
                { tag: "pause rounds a stored odd interval", timings: [3, 3, 1740],
                  click: "pauseMinus", pauseText: "1", expect: { shotInterval: 1000 } },
                { tag: "display mode zoom", mode: 1, count: 4, click: "displayMode_3",
                  expect: { defaultDisplayMode: 3 } },
                { tag: "pose guide on", mode: 1, count: 4, pose: false,
                  click: "poseGuideSwitch", expect: { poseGuide: true } },
                { tag: "pose guide off", mode: 1, count: 4, pose: true,
                  click: "poseGuideSwitch", expect: { poseGuide: false } }
            ]
        }

        function test_controlStores(data) {
            eventManager.setAppSetting("frame_category_enabled", "false")
            var mode = data.mode === undefined ? 1 : data.mode
            verify(eventManager.updateShootingMode(eventId, mode,
                                                   data.count === undefined ? 4 : data.count))
            var t = data.timings === undefined ? [3, 3, 1000] : data.timings
            verify(eventManager.updateCaptureTimings(eventId, t[0], t[1], t[2]))
            verify(eventManager.updateDefaultDisplayMode(eventId, 1))
            verify(eventManager.updateEventBool(eventId, "poseGuide", data.pose === true))

            var card = createCard()
            if (data.shownFirst !== undefined)
                compare(findChild(findChild(card, "firstCountdownBox"), "spin").value,
                        data.shownFirst)
            var spy = updatedSpy
            spy.clear()
            if (data.click !== undefined)
                mouseClick(findChild(card, data.click))
            else
                stepUp(card, data.up)

            var stored = eventManager.getEventDetails(eventId)
            for (var key in data.expect)
                compare(stored[key], data.expect[key], key)
            if (data.pauseText !== undefined)
                compare(findChild(card, "pauseValue").text, data.pauseText)
            if (data.stores)
                compare(spy.count, 1)
        }

        // Template shooting hides the rows that the frame decides.
        function test_templateHidesRows() {
            eventManager.setAppSetting("frame_category_enabled", "false")
            verify(eventManager.updateShootingMode(eventId, 2, 3))
            var card = createCard()
            compare(findChild(card, "photoCountRow").visible, false)
            compare(findChild(card, "displayModeRow").visible, false)
            compare(findChild(card, "poseGuideRow").visible, false)
            mouseClick(findChild(card, "templateSwitch"))
            compare(findChild(card, "photoCountRow").visible, true)
            compare(findChild(card, "poseGuideRow").visible, true)
            // Frame categories carry their own template choice.
            eventManager.setAppSetting("frame_category_enabled", "true")
            compare(findChild(createCard(), "templateRow").visible, false)
            eventManager.setAppSetting("frame_category_enabled", "false")
        }

        function test_timeLimits_data() {
            return [
                { tag: "session default for 0", key: "capture_session_countdown",
                  stored: "0", shown: 120, next: "130" },
                { tag: "session default for text", key: "capture_session_countdown",
                  stored: "abc", shown: 120, next: "130" },
                { tag: "warning stored", key: "capture_session_warning_seconds",
                  stored: "45", shown: 45, next: "50" },
                { tag: "layout default", key: "layout_selection_countdown",
                  stored: "", shown: 60, next: "65" },
                { tag: "result at the top stays", key: "result_screen_countdown",
                  stored: "300", shown: 300, next: "300" }
            ]
        }

        function test_timeLimits(data) {
            eventManager.setAppSetting("payment_enabled", "true")
            eventManager.setAppSetting(data.key, data.stored)
            var card = createCard()
            var row = findChild(card, "limitRow_" + data.key)
            verify(row)
            var spin = findChild(findChild(row, "limitBox"), "spin")
            compare(spin.value, data.shown)
            spin.forceActiveFocus()
            keyClick(Qt.Key_Up)
            compare(eventManager.getAppSetting(data.key, "?"),
                    data.shown === 300 ? data.stored : data.next)
        }

        function test_timeLimitsAbsentInEventMode() {
            eventManager.setAppSetting("payment_enabled", "false")
            var card = createCard()
            compare(findChild(card, "limitRow_capture_session_countdown"), null)
        }

        // Without an event nothing is stored and nothing throws.
        function test_noEvent() {
            var card = createTemporaryObject(cardComponent, root, { eventData: null })
            verify(card)
            var spy = updatedSpy
            spy.clear()
            mouseClick(findChild(card, "pausePlus"))
            mouseClick(findChild(card, "displayMode_2"))
            stepUp(card, "photoCountBox")
            compare(spy.count, 0)
            compare(findChild(card, "pauseValue").text, "2.5")
        }
    }
}
