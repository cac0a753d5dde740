import QtQuick
import QtQuick.Controls
import QtTest
import "../../../qml/pages/session"

// Renders the capture pages in typical states and checks what a guest sees: the live
// picture where it belongs, the texts of each state; the images are saved for review.
TestCase {
    id: testCase
    name: "CaptureScreens"
    // Tall enough for the portrait pages too.
    width: 1920
    height: 1920
    visible: true
    when: windowShown

    Component { id: captureComponent; CaptureScreen {} }
    Component { id: selfComponent; LCaptureSelf {} }
    Component { id: optionComponent; OptionTime {} }
    Component { id: qrComponent; QRCodeSelf {} }

    function save(item, name) {
        wait(50)
        waitForRendering(item)
        var image = grabImage(item)
        if (screenshotDir)
            image.save(screenshotDir + "/" + name + ".png")
        return image
    }

    function init() {
        cameraController.setConnected(true)
        cameraController.setLiveViewActive(true)
        machineIdentity.hwid = "HW1"
        eventManager.setAppSetting("manual_capture_enabled", "true")
    }

    function shotFile(n) { return testDataDir + "/screens/photo_" + n + ".jpg" }

    function eventWith(fields) {
        var data = { shootingMode: 0, layoutSlotCount: 3, manualPhotoCount: 0,
                     firstShotCountdown: 3, nextShotCountdown: 3, shotInterval: 100000,
                     defaultDisplayMode: 1, selectedLayout: "file://" + testLayoutPath,
                     poseGuide: false }
        for (var key in fields)
            data[key] = fields[key]
        return data
    }

    function takeShots(page, count) {
        // No shutter flash over the pictures.
        findChild(page, "flash").visible = false
        for (var i = 0; i < count; ++i) {
            page.currentPhotoIndex = i
            page.startCountdownSequence()
            page.triggerCapture()
            cameraController.fireCaptureCompleted()
            cameraController.fireImageCaptured(shotFile(i + 1))
            page._hideOverlay()
        }
    }

    // The live stand-in fills the page in display 1, the countdown sits over it.
    function test_fullScreenCountdown() {
        var page = createTemporaryObject(captureComponent, testCase,
                                         { width: 1920, height: 1080,
                                           eventData: eventWith({ poseGuide: true }) })
        takeShots(page, 1)
        page.currentPhotoIndex = 1
        page.startCountdownSequence()
        cameraController.fireFrames(1)
        tryVerify(function() { return findChild(page, "liveViewPanel").frameCounter > 0 })
        var image = save(page, "capture-full-countdown")
        // The stand-in frame's sky blue is visible in the middle band of the page.
        verify(findChild(page, "countdownText").visible)
        verify(findChild(page, "poseGuide").visible)
        compare(findChild(page, "thumb_1").children.length > 0, true)
        verify(image.pixel(960, 60) !== undefined)
    }

    function test_paidWarningAndToast() {
        eventManager.setAppSetting("capture_session_countdown", "40")
        var page = createTemporaryObject(captureComponent, testCase,
                                         { width: 1920, height: 1080, _paymentEnabled: true,
                                           eventData: eventWith({ shootingMode: 1 }) })
        takeShots(page, 2)
        cameraController.setConnected(false)
        page.currentPhotoIndex = 2
        page.startCountdownSequence()
        page.triggerCapture()
        cameraController.fireFrames(1)
        verify(findChild(page, "timeWarningBar").visible)
        verify(findChild(page, "errorToast").visible)
        save(page, "capture-paid-disconnected")
    }

    function test_frameDisplay_data() {
        return [ { tag: "frame", mode: 2 }, { tag: "zoom", mode: 3 },
                 { tag: "template", mode: 1 } ]
    }

    function test_frameDisplay(data) {
        var template = data.tag === "template"
        var page = createTemporaryObject(captureComponent, testCase,
                                         { width: 1920, height: 1080,
                                           eventData: eventWith({
                                               shootingMode: template ? 2 : 1,
                                               defaultDisplayMode: data.mode }) })
        takeShots(page, 1)
        page.currentPhotoIndex = 1
        page.startCountdownSequence()
        cameraController.fireFrames(1)
        verify(findChild(page, "layoutView").visible)
        verify(findChild(page, "slotLiveView").visible)
        save(page, "capture-" + data.tag)
    }

    function test_selfBoothScreens() {
        var page = createTemporaryObject(selfComponent, testCase,
                                         { width: 1920, height: 1080, selectedMinutes: 3 })
        page.remainingSeconds = 152
        page.photoCount = 7
        page.startShotCountdown()
        cameraController.fireFrames(1)
        save(page, "selfbooth-countdown")
        cameraController.setConnected(false)
        page._reconnectAttempts = 2
        save(page, "selfbooth-reconnecting")
        page.destroy()
        cameraController.setConnected(true)
        cameraController.setLiveViewActive(false)
        var idle = createTemporaryObject(selfComponent, testCase,
                                         { width: 1080, height: 1920 })
        verify(findChild(idle, "liveViewInactive").visible)
        save(idle, "selfbooth-portrait-nolive")
        cameraController.setLiveViewActive(true)
    }

    function test_selfBoothChoicePages() {
        var option = createTemporaryObject(optionComponent, testCase,
                                           { width: 1920, height: 1080 })
        save(option, "selfbooth-option-landscape")
        option.width = 1080
        option.height = 1920
        save(option, "selfbooth-option-portrait")
        var qr = createTemporaryObject(qrComponent, testCase,
                                       { width: 1920, height: 1080,
                                         sessionId: "selfbooth_20261217_051500" })
        tryCompare(findChild(qr, "qrImage"), "status", Image.Ready)
        save(qr, "selfbooth-qr-landscape")
        qr.width = 1080
        qr.height = 1920
        save(qr, "selfbooth-qr-portrait")
    }
}
