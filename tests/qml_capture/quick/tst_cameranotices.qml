import QtQuick
import QtQuick.Controls
import QtTest
import "../../../qml/components"

// The window's camera notices driven by connection changes of the stand-in camera, and the
// live-view panel's frame coalescing.
TestCase {
    id: testCase
    name: "CameraNotices"
    width: 800
    height: 450
    visible: true
    when: windowShown

    property var win: null
    // How long a wait for something that must happen may take on a loaded machine.
    readonly property int kWait: 120000

    Component { id: panelComponent; LiveViewPanel {} }

    function createWindow() {
        var component = Qt.createComponent(Qt.resolvedUrl("../../../qml/main.qml"))
        verify(component.status === Component.Ready, component.errorString())
        var w = component.createObject(null, { defaultAdminPin: "4162" })
        verify(w !== null)
        tryCompare(w, "visible", true)
        waitForRendering(w.contentItem)
        return w
    }

    function notice(name) { return findChild(win, name) }
    function shoot(name) {
        if (!screenshotDir)
            return
        waitForRendering(win.contentItem)
        grabImage(win.contentItem.parent).save(screenshotDir + "/" + name + ".png")
    }

    function init() {
        eventManager.setAppSetting("screen_aspect_ratio", "16:9")
        cameraController.setVideoMode(false)
        cameraController.setConnecting(false)
        cameraController.setConnected(false)
        cameraController.clearCalls()
        win = createWindow()
    }

    function cleanup() {
        if (win) {
            win.destroy()
            win = null
        }
        wait(0)
    }

    // The first connection is quiet; a later loss shows the banner after 450 ms, and the
    // reconnection closes it and shows the toast.
    function test_disconnectAndReconnect() {
        cameraController.setConnected(true)
        verify(!notice("reconnectToast").visible)
        verify(win._cameraWasConnected)
        cameraController.setConnected(false)
        verify(!notice("disconnectBanner").visible)
        tryCompare(notice("disconnectBanner"), "opened", true, kWait)
        // Counting down from 60 (test_bannerClosesAtZero checks the start itself).
        verify(notice("disconnectBanner").countdown > 50)
        shoot("banner-disconnected")
        cameraController.setConnected(true)
        tryCompare(notice("disconnectBanner"), "visible", false)
        tryCompare(notice("reconnectToast"), "opened", true)
        shoot("toast-reconnected")
    }

    function test_noBanner_data() {
        return [
            { tag: "before the first connection", firstConnect: false, videoMode: false,
              blipMs: -1 },
            { tag: "short disconnection", firstConnect: true, videoMode: false, blipMs: 0 },
            { tag: "in video mode", firstConnect: true, videoMode: true, blipMs: -1 }
        ]
    }

    function test_noBanner(data) {
        if (data.firstConnect)
            cameraController.setConnected(true)
        if (data.videoMode)
            cameraController.setVideoMode(true)
        cameraController.setConnected(false)
        if (data.blipMs >= 0) {
            wait(data.blipMs)
            cameraController.setConnected(true)
        }
        wait(600)
        verify(!notice("disconnectBanner").visible)
        compare(notice("videoModeBanner").opened, data.videoMode)
    }

    // The banner counts down from 60 and closes itself at 0.
    function test_bannerClosesAtZero() {
        cameraController.setConnected(true)
        cameraController.setConnected(false)
        var banner = notice("disconnectBanner")
        tryCompare(banner, "opened", true, kWait)
        compare(findChild(banner.contentItem, "countdownText").text,
                "Tự đóng sau 60 giây  ·  hoặc bấm ✕ để đóng")
        banner.countdown = 1
        tryCompare(banner, "visible", false, kWait)
        banner.showBanner()
        compare(banner.countdown, 60)
    }

    // The camera's values are read a while after each connection.
    function test_refreshAfterConnect() {
        var refresh = notice("cameraSettingsRefresh")
        compare(refresh.interval, 3500)
        cameraController.setConnected(true)
        verify(refresh.running)
        refresh.interval = 20
        refresh.restart()
        tryVerify(function() {
            return cameraController.countCalls("fetchCameraPropertyLists") === 1 })
        cameraController.setConnected(false)
        verify(!refresh.running)
    }

    function test_modeStrip_data() {
        return [
            { tag: "M accepted", code: 0x03, index: 5 },
            { tag: "Av", code: 0x02, index: 3 },
            { tag: "MOVIE", code: 0x15, index: 8 },
            { tag: "unknown code", code: 0x42, index: -1 }
        ]
    }

    function test_modeStrip(data) {
        var banner = notice("videoModeBanner")
        cameraController.setAEMode(data.code)
        cameraController.setVideoMode(true)
        tryCompare(banner, "opened", true)
        compare(banner.currentModeIndex, data.index)
        if (data.code === 0x14 || data.tag === "Av")
            shoot("banner-videomode")
        cameraController.setVideoMode(false)
        tryCompare(banner, "visible", false)
        cameraController.setAEMode(0x03)
    }

    // The retry countdown reads 5, 4, ... 1, 5 while no attempt runs and restarts at 5 when
    // an attempt ends.
    function test_modeBannerCountdown() {
        cameraController.setAEMode(0x14)
        cameraController.setVideoMode(true)
        var banner = notice("videoModeBanner")
        tryCompare(banner, "opened", true)
        shoot("banner-videomode")
        // Each tick takes one off; a loaded machine may run a tick late, never skip the order.
        tryCompare(banner, "retryCountdown", 4, kWait)
        banner.retryCountdown = 1
        tryCompare(banner, "retryCountdown", 5, kWait)
        cameraController.setConnecting(true)
        compare(findChild(banner.contentItem, "retryText").text, "Đang kết nối lại...")
        // No countdown while an attempt runs.
        verify(!findChild(banner, "retryTimer").running)
        cameraController.setConnecting(false)
        compare(banner.retryCountdown, 5)
        compare(findChild(banner.contentItem, "retryText").text, "Thử lại sau  5  giây...")
        cameraController.setVideoMode(false)
        cameraController.setAEMode(0x03)
    }

    // A burst of frames within one event-loop turn asks the provider for one image; paused
    // or inactive panels ask for none.
    function test_panelCoalescesFrames_data() {
        return [
            { tag: "active", active: true, paused: false, requests: 1 },
            { tag: "paused", active: true, paused: true, requests: 0 },
            { tag: "inactive", active: false, paused: false, requests: 0 }
        ]
    }

    function test_panelCoalescesFrames(data) {
        var panel = createTemporaryObject(panelComponent, testCase,
                                          { width: 400, height: 300, isActive: data.active,
                                            pauseFrameUpdates: data.paused })
        cameraController.fireFrames(5)
        wait(0)
        wait(0)
        compare(panel.frameCounter, data.requests)
        cameraController.fireFrames(3)
        wait(0)
        compare(panel.frameCounter, 2 * data.requests)
        if (data.active && !data.paused)
            compare(findChild(panel, "liveImage").source.toString(), "image://live/frame_2")
    }
}
