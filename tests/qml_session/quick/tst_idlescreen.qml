import QtQuick
import QtQuick.Controls
import QtQuick.Window
import QtTest

TestCase {
    id: testCase
    name: "IdleScreen"
    when: windowShown

    // Writes only what changes: every stored setting is a database write.
    function setSetting(key, value) {
        if (eventManager.getAppSetting(key, "\u0001") !== value)
            eventManager.setAppSetting(key, value)
    }

    property var host: null
    property var idle: null

    Component {
        id: hostComponent
        Window {
            width: 1920
            height: 1080
            visible: true
            color: "black"
        }
    }

    SignalSpy { id: tappedSpy; signalName: "tapped" }
    SignalSpy { id: settingsSpy; signalName: "settingsClicked" }
    SignalSpy { id: gallerySpy; signalName: "galleryClicked" }
    SignalSpy { id: cameraSpy; signalName: "cameraSettingsClicked" }

    function create(settings, props) {
        var keys = ["idle_screen_image", "idle_screen_video", "idle_btn_home_icon",
                    "idle_btn_settings_icon", "idle_btn_gallery_icon", "idle_btn_mirror_icon",
                    "idle_btn_caminfo_icon", "idle_btn_brightup_icon",
                    "idle_btn_brightdown_icon"]
        for (var i = 0; i < keys.length; ++i)
            setSetting(keys[i], "")
        setSetting("mirror_mode", "false")
        for (var key in settings)
            setSetting(key, settings[key])
        host = hostComponent.createObject(null)
        var component = Qt.createComponent(
                    Qt.resolvedUrl("../../../qml/pages/session/IdleScreen.qml"))
        verify(component.status === Component.Ready, component.errorString())
        var p = props || {}
        p.width = 1920
        p.height = 1080
        idle = component.createObject(host.contentItem, p)
        verify(idle !== null)
        tappedSpy.target = idle
        settingsSpy.target = idle
        gallerySpy.target = idle
        cameraSpy.target = idle
        tappedSpy.clear(); settingsSpy.clear(); gallerySpy.clear(); cameraSpy.clear()
        waitForRendering(idle)
    }

    function init() { cameraController.reset() }

    function cleanup() {
        if (idle) { idle.destroy(); idle = null }
        if (host) { host.destroy(); host = null }
        wait(0)
    }

    function toastText() { return findChild(idle, "toastText").text }
    function press(name) { mouseClick(findChild(idle, name)) }

    function test_background_data() {
        return [
            { tag: "nothing set", live: false, image: "", video: "", kind: "default" },
            { tag: "image", live: false, image: "/tmp/bg.png", video: "", kind: "image",
              source: "file:///tmp/bg.png" },
            { tag: "windows path", live: false, image: "C:\\bg\\a b.png", video: "",
              kind: "image", source: "file:///C:/bg/a b.png" },
            { tag: "image and a video that has not drawn yet: image", live: false,
              image: "/tmp/bg.png", video: "/tmp/v.mp4", kind: "image",
              source: "file:///tmp/bg.png" },
            { tag: "live view beats video", live: true, image: "/tmp/bg.png",
              video: "/tmp/v.mp4", kind: "liveView", viewers: 1 }
        ]
    }

    function test_background(data) {
        create({ idle_screen_image: data.image, idle_screen_video: data.video },
               { eventData: { liveViewBackground: data.live } })
        compare(idle.backgroundKind, data.kind)
        compare(findChild(idle, "defaultBackground").visible, data.kind === "default")
        compare(findChild(idle, "backgroundImage").visible, data.kind === "image")
        compare(findChild(idle, "videoLayer").active, data.video !== "")
        if (data.source)
            compare(String(findChild(idle, "backgroundImage").source), data.source)
        compare(cameraController.viewerCount, data.viewers || 0)
        idle.destroy()
        idle = null
        wait(0)
        compare(cameraController.viewerCount, 0)
    }

    // The set video plays, drawn by the page itself so that it shows under
    // every scene-graph back-end, Qt Quick's software adaptation included,
    // and loops; a video that cannot play leaves the owner's picture in sight.
    function test_videoBackground_data() {
        return [
            { tag: "video over picture", video: "/video/idle_loop.mp4", plays: true },
            { tag: "unplayable video keeps the picture", video: "/video/no_such_file.mp4",
              plays: false }
        ]
    }

    function test_videoBackground(data) {
        var picture = testDataDir + "/video/idle_picture.png"
        create({ idle_screen_image: picture, idle_screen_video: testDataDir + data.video })
        var video = findChild(idle, "idleVideo")
        verify(video, "video item")
        // A point of the screen away from the operator's buttons.
        var x = 960, y = 700
        if (!data.plays) {
            tryVerify(function() { return video.errorString !== "" }, 20000, "error reported")
            compare(idle.backgroundKind, "image")
            tryCompare(findChild(idle, "backgroundImage"), "status", Image.Ready, 10000)
            waitForRendering(idle)
            var still = grabImage(idle)
            // The picture's blue, not black.
            verify(still.blue(x, y) > 200 && still.red(x, y) < 64,
                   "picture shown: " + still.pixel(x, y))
            return
        }
        tryCompare(idle, "backgroundKind", "video", 20000)
        var first = grabImage(idle)
        verify(first.blue(x, y) < 200 || first.red(x, y) > 64 || first.green(x, y) > 160,
               "the video covers the picture: " + first.pixel(x, y))
        // Later grabs show other frames (the test video changes in every
        // frame), read in the middle of the screen, away from the buttons and
        // the notices, which have animations of their own.
        function middle(image) {
            var values = []
            for (var px = 300; px <= 1600; px += 100)
                for (var py = 400; py <= 800; py += 100)
                    values.push(String(image.pixel(px, py)))
            return values.join(";")
        }
        var changed = 0
        var previous = middle(first)
        tryVerify(function() {
            var next = middle(grabImage(idle))
            if (next !== previous)
                ++changed
            previous = next
            return changed >= 3
        }, 20000, "the picture changes over time")
        // 24 frames long: playing past them means it looped.
        tryVerify(function() { return video.frameCount > 30 }, 30000,
                  "frames after the end: " + video.frameCount)
        compare(idle.backgroundKind, "video")
        if (screenshotDir)
            grabImage(idle).save(screenshotDir + "/idle-video.png")
    }

    Component {
        id: stackComponent
        StackView { anchors.fill: parent }
    }
    Component {
        id: coverPage
        Rectangle { color: "navy" }
    }

    // Under the visit's pages the live-view background is not shown, so it
    // holds no viewer (nothing decodes its frames); back on top it shows again.
    function test_liveViewWatchedOnlyWhileShown() {
        host = hostComponent.createObject(null)
        var stack = stackComponent.createObject(host.contentItem)
        var page = stack.push(Qt.resolvedUrl("../../../qml/pages/session/IdleScreen.qml"),
                            { eventData: { liveViewBackground: true } })
        verify(page !== null)
        tryCompare(stack, "busy", false)
        compare(cameraController.viewerCount, 1)
        stack.push(coverPage)
        tryCompare(stack, "busy", false)
        tryCompare(cameraController, "viewerCount", 0)
        stack.pop()
        tryCompare(stack, "busy", false)
        tryCompare(cameraController, "viewerCount", 1)
        stack.destroy()
        tryCompare(cameraController, "viewerCount", 0)
    }

    // Under the visit's pages the background video does not decode; back on
    // top it plays on.
    function test_videoDecodesOnlyWhileShown() {
        setSetting("idle_screen_image", "")
        setSetting("idle_screen_video", testDataDir + "/video/idle_loop.mp4")
        host = hostComponent.createObject(null)
        var stack = stackComponent.createObject(host.contentItem)
        var page = stack.push(Qt.resolvedUrl("../../../qml/pages/session/IdleScreen.qml"))
        verify(page !== null)
        tryCompare(stack, "busy", false)
        var video = findChild(page, "idleVideo")
        verify(video !== null)
        tryVerify(function() { return video.frameCount > 2 }, 120000, "frames while shown")
        verify(video.decoding)
        stack.push(coverPage)
        tryCompare(stack, "busy", false)
        tryCompare(video, "decoding", false, 120000)
        // One frame on its way may still land; a playing video brings about
        // 24 in the second.
        var frames = video.frameCount
        wait(1000)
        verify(video.frameCount <= frames + 2,
               "frames under the cover: " + (video.frameCount - frames))
        stack.pop()
        tryCompare(stack, "busy", false)
        tryCompare(video, "decoding", true, 120000)
        tryVerify(function() { return video.frameCount > frames + 2 }, 120000,
                  "frames again once shown")
        stack.destroy()
        setSetting("idle_screen_video", "")
    }

    // The default background's circles drift in steps, not every frame, and
    // only while that background shows: an idle booth repaints rarely.
    function test_driftOnlyOnDefaultBackground() {
        create({})
        var step = findChild(idle, "driftStep")
        verify(step !== null)
        verify(step.running)
        verify(step.interval >= 100)
        var circles = findChild(idle, "defaultBackground").children
        var circle = null
        for (var i = 0; i < circles.length && !circle; ++i) {
            for (var j = 0; j < circles[i].children.length; ++j) {
                if (circles[i].children[j].radius > 0) {
                    circle = circles[i].children[j]
                    break
                }
            }
        }
        verify(circle !== null)
        var x0 = circle.x, y0 = circle.y
        tryVerify(function() { return circle.x !== x0 || circle.y !== y0 }, 120000)
        // Legs aim across the whole page, not at a page of no size.
        var field = circle.parent
        tryVerify(function() { return circle.toX > 1 || circle.toY > 1 }, 120000)
        verify(circle.toX <= field.width - circle.width && circle.toY <= field.height - circle.height)
        idle.destroy()
        idle = null
        wait(0)

        create({ idle_screen_image: "/tmp/bg.png" })
        verify(!findChild(idle, "driftStep").running)
    }

    function test_liveFramesCoalesce() {
        create({}, { eventData: { liveViewBackground: true } })
        cameraController.fireFrames(1)
        cameraController.fireFrames(1)
        cameraController.fireFrames(1)
        tryCompare(idle, "_frameCounter", 1)
        wait(20)
        compare(idle._frameCounter, 1)
        compare(String(findChild(idle, "liveImage").source), "image://live/frame_1")
        cameraController.isLiveViewActive = false
        cameraController.fireFrames(1)
        wait(20)
        compare(idle._frameCounter, 1)
    }

    function test_brightness_data() {
        return [
            { tag: "EV step up", ev: ["-1", "0", "+1"], evNow: "0", dir: 1,
              calls: ["ev=+1"], toast: "Tăng sáng  EV +1" },
            { tag: "EV missing value starts mid-list", ev: ["-2", "-1", "0", "+1"],
              evNow: "x", dir: -1, calls: ["ev=-1"], toast: "Giảm sáng  EV -1" },
            { tag: "EV at the top", ev: ["-1", "0"], evNow: "0", dir: 1, calls: [],
              toast: "EV: Đã ở mức sáng nhất" },
            { tag: "locked EV falls to ISO, ISO at the top stops", ev: ["0"], evNow: "0",
              iso: ["100", "200", "400"], isoNow: "400", tv: ["1/60", "1/30"], tvNow: "1/60",
              dir: 1, calls: [], toast: "ISO: Đã ở mức cao nhất" },
            { tag: "refused EV falls to ISO", ev: ["-1", "0", "+1"], evNow: "0",
              iso: ["100", "200"], isoNow: "100", refused: ["ev"], dir: 1,
              calls: ["ev=+1", "iso=200"], toast: "Tăng sáng  ISO 200" },
            { tag: "a single ISO value is already the limit", iso: ["100"], isoNow: "100",
              tv: ["1/125", "1/60"], tvNow: "1/125", dir: 1,
              calls: [], toast: "ISO: Đã ở mức cao nhất" },
            { tag: "shutter used when ISO is refused", iso: ["100", "200"], isoNow: "200",
              refused: ["iso"], tv: ["1/125", "1/60"], tvNow: "1/60", dir: -1,
              calls: ["iso=100", "tv=1/125"], toast: "Giảm sáng  Tv 1/125" },
            { tag: "shutter dark end", tv: ["1/125", "1/60"], tvNow: "1/125", dir: -1,
              calls: [], toast: "Tv: Đã ở mức tối nhất" },
            { tag: "everything refused", ev: ["-1", "0", "+1"], evNow: "0",
              iso: ["100", "200"], isoNow: "100", tv: ["1/60", "1/30"], tvNow: "1/60",
              refused: ["ev", "iso", "tv"], dir: 1,
              calls: ["ev=+1", "iso=200", "tv=1/30"], toast: "Không thể điều chỉnh độ sáng" },
            { tag: "no camera", connected: false, ev: ["-1", "0", "+1"], evNow: "0", dir: 1,
              calls: [], toast: "Camera chưa kết nối" }
        ]
    }

    function test_brightness(data) {
        create({})
        cameraController.isConnected = data.connected !== false
        cameraController.exposureCompensationList = data.ev || []
        cameraController.exposureCompensation = data.evNow || ""
        cameraController.isoList = data.iso || []
        cameraController.iso = data.isoNow || ""
        cameraController.shutterSpeedList = data.tv || []
        cameraController.shutterSpeed = data.tvNow || ""
        cameraController.refused = data.refused || []
        press(data.dir > 0 ? "brighterButton" : "darkerButton")
        // The camera answers each step later; the toast tells the final outcome.
        tryCompare(cameraController, "setterCalls", data.calls)
        tryVerify(function() { return toastText() === data.toast })
        compare(cameraController.setterCalls, data.calls)
    }

    function test_fadedButtonsRevealFirst() {
        create({})
        press("settingsButton")
        compare(settingsSpy.count, 1)
        findChild(idle, "fadeTimer").triggered()
        compare(idle._btnHidden, true)
        compare(toastText(), "Đã ẩn phím tắt · Chạm vào vùng đó để hiện lại")
        // The gallery works while faded and does not bring the buttons back.
        press("galleryButton")
        compare(gallerySpy.count, 1)
        compare(idle._btnHidden, true)
        // The first press on a faded button only reveals.
        press("settingsButton")
        compare(settingsSpy.count, 1)
        compare(idle._btnHidden, false)
        compare(findChild(idle, "fadeTimer").interval, 10000)
        verify(findChild(idle, "fadeTimer").running)
        press("settingsButton")
        compare(settingsSpy.count, 2)
        // A press on a button never starts the guest flow.
        compare(tappedSpy.count, 0)
        mouseClick(idle, 960, 700)
        compare(tappedSpy.count, 1)
        compare(host.visibility, Window.FullScreen)
    }

    function test_studioModeHasNoCameraButtons_data() {
        return [ { tag: "event mode", paid: false }, { tag: "studio mode", paid: true } ]
    }

    function test_studioModeHasNoCameraButtons(data) {
        create({}, { paymentEnabled: data.paid })
        compare(findChild(idle, "cameraInfoTile").visible, !data.paid)
        compare(findChild(idle, "mirrorButton").visible, !data.paid)
        verify(findChild(idle, "galleryButton").visible)
        verify(findChild(idle, "homeButton").visible)
        verify(findChild(idle, "settingsButton").visible)
        if (!data.paid) {
            cameraController.iso = "800"
            cameraController.colorTemperature = ""
            cameraController.whiteBalance = "Auto"
            compare(findChild(idle, "camInfo_ISO").text, "800")
            compare(findChild(idle, "camInfo_Av").text, "--")
            compare(findChild(idle, "camInfo_K").text, "Auto")
            mouseClick(findChild(idle, "cameraInfoTile"))
            compare(cameraSpy.count, 1)
        }
    }

    function test_mirrorToggleStores() {
        create({ mirror_mode: "true" })
        compare(idle._mirrorActive, true)
        press("mirrorButton")
        compare(cameraController.mirrorMode, false)
        compare(eventManager.getAppSetting("mirror_mode", ""), "false")
        compare(toastText(), "Lật ngang: TẮT")
        press("mirrorButton")
        compare(eventManager.getAppSetting("mirror_mode", ""), "true")
        compare(toastText(), "Lật ngang: BẬT")
    }

    function test_screenshot() {
        if (!screenshotDir)
            skip("no screenshot folder")
        create({}, { eventData: { liveViewBackground: false } })
        cameraController.iso = "400"
        cameraController.shutterSpeed = "1/125"
        cameraController.aperture = "5.6"
        cameraController.colorTemperature = "5200"
        cameraController.exposureCompensationList = ["-1", "0", "+1"]
        cameraController.exposureCompensation = "0"
        idle._adjustBrightness(1)
        wait(300)
        var image = grabImage(idle)
        image.save(screenshotDir + "/idle_screen.png")
    }
}
