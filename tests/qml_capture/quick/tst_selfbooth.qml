import QtQuick
import QtTest
import "../../../qml/pages/session"

// The Self Booth pages: time choice, timed shooting with reconnects, gallery QR code.
TestCase {
    id: testCase
    name: "SelfBooth"
    width: 1920
    height: 1080
    visible: true
    when: windowShown

    Component { id: optionComponent; OptionTime {} }
    Component { id: qrComponent; QRCodeSelf {} }
    Component { id: captureComponent; LCaptureSelf {} }

    SignalSpy { id: spy }
    SignalSpy { id: spy2 }

    function init() {
        cameraController.setConnected(true)
        cameraController.setLiveViewActive(true)
        cameraController.clearCalls()
        s3Uploader.clearCalls()
        machineIdentity.hwid = "HW1"
        eventManager.setAppSetting("selfbooth_countdown_seconds", "10")
    }

    function test_optionTimeChoices_data() {
        return [
            { tag: "defaults", t1: "", t2: "", t3: "", expected: [5, 10, 15] },
            { tag: "zero and text fall back", t1: "0", t2: "abc", t3: "-4",
              expected: [5, 10, 15] },
            { tag: "set values", t1: "3", t2: "7", t3: "30", expected: [3, 7, 30] }
        ]
    }

    function test_optionTimeChoices(data) {
        eventManager.setAppSetting("selfbooth_time1", data.t1)
        eventManager.setAppSetting("selfbooth_time2", data.t2)
        eventManager.setAppSetting("selfbooth_time3", data.t3)
        var page = createTemporaryObject(optionComponent, testCase,
                                         { width: 1920, height: 1080 })
        compare(page.minuteChoices, data.expected)
        spy.target = page
        spy.signalName = "timeSelected"
        spy.clear()
        waitForRendering(page)
        mouseClick(findChild(page, "card_1"))
        compare(spy.count, 1)
        compare(spy.signalArguments[0][0], data.expected[1])
        compare(findChild(page, "cards").columns, 3)
        page.width = 1080
        page.height = 1920
        compare(findChild(page, "cards").columns, 1)
    }

    function test_galleryLink_data() {
        return [
            { tag: "default base", base: "", hwid: "HW1", session: "selfbooth_1",
              url: "http://gallery.test/selfbooth/HW1/selfbooth_1" },
            { tag: "set base without trailing slashes", base: "https://g.example/sb//",
              hwid: "HW1", session: "selfbooth_1", url: "https://g.example/sb/HW1/selfbooth_1" },
            { tag: "no machine id yet", base: "", hwid: "", session: "selfbooth_1", url: "" },
            { tag: "no session", base: "", hwid: "HW1", session: "", url: "" }
        ]
    }

    function test_galleryLink(data) {
        eventManager.setAppSetting("selfbooth_gallery_base_url", data.base)
        machineIdentity.hwid = data.hwid
        var page = createTemporaryObject(qrComponent, testCase,
                                         { sessionId: data.session, width: 1920,
                                           height: 1080 })
        compare(page.galleryUrl, data.url)
        compare(page.qrImageUrl, data.url === "" ? ""
                                                 : "image://qrgen/" + encodeURIComponent(data.url))
        compare(findChild(page, "qrWaiting").visible, data.url === "")
        if (data.hwid === "" && data.session !== "") {
            // The code appears as soon as the machine id is known.
            machineIdentity.hwid = "LATE"
            verify(page.galleryUrl.indexOf("/LATE/" + data.session) > 0)
            verify(!findChild(page, "qrWaiting").visible)
            tryCompare(findChild(page, "qrImage"), "status", Image.Ready)
        }
        spy.target = page
        spy.signalName = "nextSession"
        spy.clear()
        mouseClick(findChild(page, "nextButton"))
        compare(spy.count, 1)
    }

    function createCapture(props) {
        var all = { selectedMinutes: 5, width: 1920, height: 1080 }
        for (var key in props)
            all[key] = props[key]
        var page = createTemporaryObject(captureComponent, testCase, all)
        verify(page !== null)
        return page
    }

    function test_countdownSetting_data() {
        return [
            { tag: "2", value: "2", secs: 10 }, { tag: "16", value: "16", secs: 10 },
            { tag: "abc", value: "abc", secs: 10 }, { tag: "3", value: "3", secs: 3 },
            { tag: "15", value: "15", secs: 15 }
        ]
    }

    function test_countdownSetting(data) {
        eventManager.setAppSetting("selfbooth_countdown_seconds", data.value)
        var page = createCapture({})
        compare(page.captureCountdownSecs, data.secs)
    }

    // The page names its session, points the camera at its folder and holds a viewer.
    function test_startPointsCameraAtSession() {
        var page = createCapture({ selectedMinutes: 7 })
        verify(/^selfbooth_\d{8}_\d{6}$/.test(page.sessionId), page.sessionId)
        compare(page.sessionPath, eventManager.getSelfBoothBaseDir() + "/" + page.sessionId)
        compare(cameraController.countCalls("setSessionStoragePath:" + page.sessionPath), 1)
        compare(cameraController.countCalls("setCurrentSessionId:" + page.sessionId), 1)
        compare(cameraController.viewerCount, 1)
        compare(page.remainingSeconds, 420)
        page.destroy()
        tryCompare(cameraController, "viewerCount", 0)
    }

    // A key shoots after the countdown; presses during it start nothing; no camera, no shot.
    function test_shotCountdown() {
        eventManager.setAppSetting("selfbooth_countdown_seconds", "3")
        var page = createCapture({})
        waitForRendering(page)
        page.forceActiveFocus()
        keyPress(Qt.Key_Space)
        compare(page.shotCountdown, 3)
        keyRelease(Qt.Key_Space)
        wait(1100)
        keyClick(Qt.Key_A)
        compare(page.shotCountdown, 2)
        tryVerify(function() { return cameraController.countCalls("takePicture") === 1 }, 120000)
        compare(page.shotCountdown, 0)
        wait(50)
        compare(cameraController.countCalls("takePicture"), 1)
        cameraController.setConnected(false)
        mouseClick(findChild(page, "tapArea"))
        compare(page.shotCountdown, 0)
    }

    function test_photoUpload_data() {
        return [
            { tag: "plain path", path: "/srv/sb/a b.jpg", hwid: "HW1",
              upload: "/srv/sb/a b.jpg" },
            { tag: "file URL decoded", path: "file:///srv/sb/a%20b.jpg", hwid: "HW1",
              upload: "/srv/sb/a b.jpg" },
            { tag: "literal percent in a path", path: "/srv/sb/100%25.jpg", hwid: "HW1",
              upload: "/srv/sb/100%25.jpg" },
            { tag: "no machine id: kept local", path: "/srv/sb/x.jpg", hwid: "", upload: "" }
        ]
    }

    function test_photoUpload(data) {
        machineIdentity.hwid = data.hwid
        var page = createCapture({})
        cameraController.fireImageCaptured(testDataDir + "/selfbooth_probe.jpg")
        s3Uploader.clearCalls()
        var before = page.photoCount
        // Announce the given path without writing a file there.
        page._onVisitPhotoCaptured(page.sessionId, data.path)
        compare(page.photoCount, before + 1)
        if (data.upload === "")
            compare(s3Uploader.calls.length, 0)
        else
            compare(s3Uploader.calls, [data.upload + "|" + data.hwid + "|" + page.sessionId])
    }

    // Photos of another visit, or of a capture asked outside any visit, are not this guest's:
    // neither counted nor uploaded by the page.
    function test_otherVisitsPhotosAreNotCounted() {
        machineIdentity.hwid = "HW1"
        var page = createCapture({})
        s3Uploader.clearCalls()
        cameraController.takePicture("session_other")
        cameraController.deliverImageOf(cameraController.lastCaptureId(),
                                        testDataDir + "/sb_other.jpg")
        cameraController.takePicture()
        cameraController.deliverImageOf(cameraController.lastCaptureId(),
                                        testDataDir + "/sb_api.jpg")
        compare(page.photoCount, 0)
        compare(s3Uploader.calls.length, 0)
        cameraController.takePicture(page.sessionId)
        cameraController.deliverImageOf(cameraController.lastCaptureId(),
                                        testDataDir + "/sb_own.jpg")
        compare(page.photoCount, 1)
    }

    // Time up during a countdown: the shot still fires and the session closes when its file
    // arrives (or after the fallback); photos after that are neither counted nor uploaded.
    function test_timeUpDuringCountdown_data() {
        return [ { tag: "file arrives", arrives: true }, { tag: "no file", arrives: false } ]
    }

    function test_timeUpDuringCountdown(data) {
        eventManager.setAppSetting("selfbooth_countdown_seconds", "3")
        var page = createCapture({ savingMs: 100,
                                   finishFallbackMs: data.arrives ? 120000 : 300 })
        spy.target = page
        spy.signalName = "sessionDone"
        spy.clear()
        page.remainingSeconds = 1
        page.startShotCountdown()
        // The clock's last second.
        page._clockTick()
        compare(page.remainingSeconds, 0)
        verify(!findChild(page, "sessionClock").running)
        verify(page._pendingFinish)
        verify(!page.isSaving)
        // No new countdown once the time is up.
        page.shotCountdown = 5
        page.startShotCountdown()
        compare(page.shotCountdown, 5)
        if (data.arrives) {
            // The shot of the countdown is this visit's: its photo closes the session.
            tryVerify(function() {
                return cameraController.countCalls("takePicture:" + page.sessionId) === 1
            }, 120000)
            cameraController.deliverImageOf(cameraController.lastCaptureId(),
                                            testDataDir + "/sb_last.jpg")
            verify(page.isSaving)
            compare(page.photoCount, 1)
        }
        tryCompare(spy, "count", 1, 120000)
        compare(spy.signalArguments[0][0], page.sessionId)
        s3Uploader.clearCalls()
        cameraController.fireImageCaptured(testDataDir + "/sb_late.jpg")
        compare(page.photoCount, data.arrives ? 1 : 0)
        compare(s3Uploader.calls.length, 0)
    }

    // A disconnect stops the clock and the countdown; the guest loses no time.
    function test_disconnectPausesClock() {
        var page = createCapture({ reconnectIntervalMs: 100000 })
        page.remainingSeconds = 120
        page.startShotCountdown()
        cameraController.setConnected(false)
        compare(page.shotCountdown, 0)
        verify(page._reconnecting)
        verify(findChild(page, "reconnectOverlay").visible)
        compare(findChild(page, "reconnectText").text, "Đang chờ kết nối lại...")
        verify(!findChild(page, "sessionClock").running)
        compare(page.remainingSeconds, 120)
        cameraController.setConnected(true)
        verify(!page._reconnecting)
        tryCompare(page, "remainingSeconds", 119, 120000)
    }

    // Opened without a camera: reconnecting at once; five failed attempts end at the failure
    // dialog, and a later connection closes it and resumes.
    function test_reconnectAttempts() {
        cameraController.setConnected(false)
        var page = createCapture({ reconnectIntervalMs: 30 })
        verify(page._reconnecting)
        verify(!findChild(page, "sessionClock").running)
        var dialog = findChild(page, "failureDialog")
        tryCompare(dialog, "opened", true)
        compare(cameraController.countCalls("connectAsync"), 5)
        compare(page._reconnectAttempts, 5)
        verify(!page._reconnecting)
        spy.target = page
        spy.signalName = "cameraFailed"
        spy.clear()
        cameraController.setConnected(true)
        tryCompare(dialog, "visible", false)
        verify(findChild(page, "sessionClock").running)
        cameraController.setConnected(false)
        tryCompare(dialog, "opened", true)
        mouseClick(findChild(page, "failureHomeButton"))
        compare(spy.count, 1)
    }
}
