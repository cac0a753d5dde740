import QtQuick
import QtQuick.Controls
import QtTest
import "../../../qml/pages/settings"

// The device sections of the general tab: which setting each control stores
// with which value, what it hands to the camera and what it tells the operator.
Rectangle {
    id: root
    color: "#1a1d23"
    width: 1840
    height: 1000

    QtObject {
        id: pageStub
        property var messages: []
        function show(message) { messages = messages.concat([message]) }
    }

    Component { id: liveViewComponent; LiveViewPerformanceSection { width: 1200 } }
    Component { id: manualComponent; ManualShootingSection { width: 1200 } }
    Component { id: videoComponent; VideoSection { width: 1200 } }
    Component { id: timelapseComponent; TimelapseSection { width: 1200 } }

    TestCase {
        name: "GeneralSections"
        when: windowShown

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
            return null
        }

        function make(component) {
            pageStub.messages = []
            cameraController.clearCalls()
            var section = createTemporaryObject(component, root,
                                                { settingsPage: pageStub, eventData: ({}) })
            verify(section)
            return section
        }

        function shoot(item, name) {
            if (!screenshotDir)
                return
            var body = findChild(item, "body")
            if (body)
                tryCompare(body, "opacity", 1)
            var image = grabImage(item)
            image.save(screenshotDir + "/" + name + ".png")
        }

        // Stored texts that a drop-down opens on: unknown or missing values fall
        // back to the default entry.
        function test_liveViewChoicesOpenOnStoredValue_data() {
            return [
                { tag: "stored 1280", key: "live_view_max_width", stored: "1280",
                  row: "resolutionRow", index: 2 },
                { tag: "stored 4000", key: "live_view_max_width", stored: "4000",
                  row: "resolutionRow", index: 3 },
                { tag: "unknown width", key: "live_view_max_width", stored: "777",
                  row: "resolutionRow", index: 1 },
                { tag: "stored 10 fps", key: "live_view_target_fps", stored: "10",
                  row: "fpsRow", index: 3 },
                { tag: "garbage fps", key: "live_view_target_fps", stored: "abc",
                  row: "fpsRow", index: 0 }
            ]
        }
        function test_liveViewChoicesOpenOnStoredValue(data) {
            eventManager.setAppSetting(data.key, data.stored)
            var section = make(liveViewComponent)
            var row = findChild(section, data.row)
            verify(row)
            compare(row.currentIndex, data.index)
            // Opening stores nothing and calls nothing.
            compare(eventManager.getAppSetting(data.key, ""), data.stored)
            compare(cameraController.calls.length, 0)
            compare(pageStub.messages.length, 0)
        }

        function test_liveViewChoiceStoresAndApplies_data() {
            return [
                { tag: "640p", row: "resolutionRow", index: 0, key: "live_view_max_width",
                  value: "640", call: "setMaxLiveViewWidth", arg: 640,
                  message: "Đã lưu độ phân giải Live View" },
                { tag: "original", row: "resolutionRow", index: 3,
                  key: "live_view_max_width", value: "4000", call: "setMaxLiveViewWidth",
                  arg: 4000, message: "Đã lưu độ phân giải Live View" },
                { tag: "20 fps", row: "fpsRow", index: 1, key: "live_view_target_fps",
                  value: "20", call: "setTargetLiveViewFps", arg: 20,
                  message: "Đã lưu giới hạn FPS Live View" },
                { tag: "10 fps", row: "fpsRow", index: 3, key: "live_view_target_fps",
                  value: "10", call: "setTargetLiveViewFps", arg: 10,
                  message: "Đã lưu giới hạn FPS Live View" }
            ]
        }
        function test_liveViewChoiceStoresAndApplies(data) {
            eventManager.setAppSetting("live_view_max_width", "960")
            eventManager.setAppSetting("live_view_target_fps", "30")
            var section = make(liveViewComponent)
            var row = findChild(section, data.row)
            row.combo.currentIndex = data.index
            row.combo.activated(data.index)
            compare(eventManager.getAppSetting(data.key, ""), data.value)
            var calls = cameraController.callsOf(data.call)
            compare(calls.length, 1)
            compare(calls[0][0], data.arg)
            compare(typeof calls[0][0], "number")
            compare(pageStub.messages, [data.message])
            shoot(section, "section-liveview")
        }

        // Each switch card: a click flips the stored text and says so; a second
        // click flips it back.
        function test_switchCardsFlipStoredSetting_data() {
            return [
                { tag: "manual capture", component: manualComponent,
                  card: "manualCaptureCard", key: "manual_capture_enabled", start: "false",
                  on: "Đã bật: Chụp thủ công", off: "Đã tắt: Chụp thủ công" },
                { tag: "video", component: videoComponent, card: "videoCard",
                  key: "video_enabled", start: "true",
                  on: "Đã bật: Tạo Video", off: "Đã tắt: Tạo Video" },
                { tag: "timelapse", component: timelapseComponent, card: "timelapseCard",
                  key: "timelapse_enabled", start: "false",
                  on: "Đã bật: Video Timelapse", off: "Đã tắt: Video Timelapse" }
            ]
        }
        function test_switchCardsFlipStoredSetting(data) {
            eventManager.setAppSetting(data.key, data.start)
            var section = make(data.component)
            var card = findChild(section, data.card)
            verify(card)
            compare(card.checked, data.start === "true")
            mouseClick(card)
            var flipped = data.start === "true" ? "false" : "true"
            compare(eventManager.getAppSetting(data.key, ""), flipped)
            compare(card.checked, flipped === "true")
            mouseClick(card)
            compare(eventManager.getAppSetting(data.key, ""), data.start)
            var expected = data.start === "true" ? [data.off, data.on] : [data.on, data.off]
            compare(pageStub.messages, expected)
            shoot(section, "section-" + data.card)
        }

        function test_videoResolutionButtons_data() {
            return [
                { tag: "full hd", value: "1920", message: "Độ phân giải video: 1080p Full HD" },
                { tag: "2k", value: "2560", message: "Độ phân giải video: 1440p 2K" },
                { tag: "4k", value: "3840", message: "Độ phân giải video: 2160p 4K" }
            ]
        }
        function test_videoResolutionButtons(data) {
            eventManager.setAppSetting("video_enabled", "true")
            eventManager.setAppSetting("video_resolution", "2560")
            var section = make(videoComponent)
            compare(findChild(section, "videoResolution_2560").highlighted, true)
            var button = findChild(section, "videoResolution_" + data.value)
            mouseClick(button)
            compare(eventManager.getAppSetting("video_resolution", ""), data.value)
            compare(pageStub.messages, [data.message])
            tryCompare(button, "highlighted", true)
            var highlightedCount = 0
            var values = ["1920", "2560", "3840"]
            for (var i = 0; i < values.length; ++i)
                if (findChild(section, "videoResolution_" + values[i]).highlighted)
                    ++highlightedCount
            compare(highlightedCount, 1)
            shoot(section, "section-video")
        }

        function test_videoResolutionHiddenWhileOff() {
            eventManager.setAppSetting("video_enabled", "false")
            var section = make(videoComponent)
            var card = findChild(section, "videoResolutionCard")
            compare(card.visible, false)
            mouseClick(findChild(section, "videoCard"))
            tryCompare(card, "visible", true)
        }
    }
}
