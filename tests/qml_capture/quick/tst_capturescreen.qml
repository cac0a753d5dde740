import QtQuick
import QtTest

// The guest capture page driven through the stand-in camera: slot sequencing, files in
// shutter order, retakes, failures and what the page hands on.
TestCase {
    id: testCase
    name: "CaptureScreen"
    width: 1920
    height: 1080
    visible: true
    when: windowShown

    property var page: null
    property int shotNumber: 0

    Component {
        id: pageComponent
        CaptureScreenUnderTest {}
    }

    SignalSpy { id: finishedSpy; signalName: "sessionFinished" }
    SignalSpy { id: manualSpy; signalName: "manualCaptureFinished" }
    SignalSpy { id: closeSpy; signalName: "closeClicked" }

    // Fast timings: 1-second countdowns, a 10 ms pause between shots.
    function eventWith(fields) {
        var data = { shootingMode: 0, layoutSlotCount: 0, manualPhotoCount: 0,
                     firstShotCountdown: 1, nextShotCountdown: 1, shotInterval: 10,
                     defaultDisplayMode: 1, selectedLayout: "", poseGuide: false }
        for (var key in fields)
            data[key] = fields[key]
        return data
    }

    function createPage(props) {
        var all = { eventId: -1, eventData: eventWith({}), totalPhotos: 3, sessionPath: "",
                    sessionId: "", _paymentEnabled: false }
        for (var key in props)
            all[key] = props[key]
        page = createTemporaryObject(pageComponent, testCase, all)
        verify(page !== null)
        page.anchors.fill = testCase
        finishedSpy.target = page
        manualSpy.target = page
        closeSpy.target = page
        finishedSpy.clear()
        manualSpy.clear()
        closeSpy.clear()
        return page
    }

    function shotPath() {
        shotNumber += 1
        return testDataDir + "/shots/shot_" + shotNumber + ".jpg"
    }

    function url(path) { return "file://" + path }

    // The shutter of the slot being counted fires and its saving overlay ends.
    function shutter(index) {
        tryCompare(page, "isCountingDown", true)
        compare(page.currentPhotoIndex, index)
        page.triggerCapture()
        cameraController.fireCaptureCompleted()
        page._hideOverlay()
    }

    // A full shot: shutter plus the file; returns the file's URL.
    function shoot(index) {
        shutter(index)
        var path = shotPath()
        cameraController.fireImageCaptured(path)
        return url(path)
    }

    function init() {
        cameraController.setConnected(true)
        cameraController.setLiveViewActive(true)
        cameraController.clearCalls()
        cameraController.forgetCaptures()
        eventManager.setAppSetting("capture_session_countdown", "120")
        eventManager.setAppSetting("manual_capture_enabled", "false")
        eventManager.setAppSetting("timelapse_enabled", "false")
        eventManager.setAppSetting("capture_popup_image", "")
    }

    function test_photoCount_data() {
        return [
            { tag: "auto, layout slots win", mode: 0, slots: 4, manual: 0, given: 3,
              paid: false, display: 1, total: 4, shownMode: 1 },
            { tag: "auto, no layout keeps the given count", mode: 0, slots: 0, manual: 0,
              given: 3, paid: false, display: 1, total: 3, shownMode: 1 },
            { tag: "manual count", mode: 1, slots: 4, manual: 6, given: 3, paid: false,
              display: 1, total: 6, shownMode: 1 },
            { tag: "manual without count uses slots", mode: 1, slots: 2, manual: 0, given: 3,
              paid: false, display: 1, total: 2, shownMode: 1 },
            { tag: "template", mode: 2, slots: 4, manual: 6, given: 3, paid: false, display: 1,
              total: 4, shownMode: 1 },
            { tag: "free frame display takes the slots", mode: 1, slots: 4, manual: 6,
              given: 3, paid: false, display: 2, total: 4, shownMode: 2 },
            { tag: "paid ignores the display mode", mode: 1, slots: 4, manual: 6, given: 3,
              paid: true, display: 3, total: 6, shownMode: 3 }
        ]
    }

    function test_photoCount(data) {
        createPage({ totalPhotos: data.given, _paymentEnabled: data.paid,
                     eventData: eventWith({ shootingMode: data.mode,
                                            layoutSlotCount: data.slots,
                                            manualPhotoCount: data.manual,
                                            defaultDisplayMode: data.display }) })
        compare(page.totalPhotos, data.total)
        compare(page.sessionPhotos.length, data.total)
        compare(page.effectiveDisplayMode, data.paid ? 1 : data.shownMode)
        // The first slot's countdown runs at once.
        verify(page.isCountingDown)
        compare(page.currentPhotoIndex, 0)
    }

    // Live view stopped while no page showed it takes a moment to run again:
    // the first slot's count waits for the picture (no warning, no count),
    // then starts; a camera whose picture never comes still counts, later.
    function test_countdownWaitsForLiveView() {
        failOnWarning(/live view is not running/)
        cameraController.setLiveViewActive(false)
        createPage({ totalPhotos: 2 })
        verify(page.awaitingLiveView)
        verify(!page.isCountingDown)
        compare(cameraController.countCalls("startSlotRecording"), 0)
        cameraController.setLiveViewActive(true)
        tryCompare(page, "isCountingDown", true)
        verify(!page.awaitingLiveView)
        compare(page.currentPhotoIndex, 0)
        compare(page.countdownValue, 1)
    }

    function test_countdownWithoutLiveViewInTheEnd() {
        cameraController.setLiveViewActive(false)
        ignoreWarning(/live view is not running at the start of slot 0/)
        createPage({ totalPhotos: 2 })
        verify(page.awaitingLiveView)
        findChild(page, "liveViewWaitTimer").interval = 50
        findChild(page, "liveViewWaitTimer").restart()
        tryCompare(page, "isCountingDown", true, 120000)
        verify(!page.awaitingLiveView)
    }

    // No event, no event data: the page still counts, shoots and hands the photos on.
    function test_emptyEvent() {
        createPage({ eventData: null, totalPhotos: 1 })
        compare(page.totalPhotos, 1)
        compare(page.countdownValue, 3)
        var a = shoot(0)
        page.handleCaptureSessionCompletion()
        tryCompare(finishedSpy, "count", 1)
        compare(finishedSpy.signalArguments[0][0], [a])
    }

    // Countdown 1 fires after its tick plus the half-second delay, not before.
    function test_countdownFiresShutter() {
        createPage({ totalPhotos: 2 })
        compare(cameraController.countCalls("takePicture"), 0)
        compare(page.countdownValue, 1)
        tryVerify(function() { return cameraController.countCalls("takePicture") === 1 }, 120000)
        verify(!page.isCountingDown)
        compare(page.capturingIndex, 0)
        // The slot's clip stops before the shutter.
        var calls = cameraController.callNames()
        verify(calls.lastIndexOf("stopSlotRecording") < calls.lastIndexOf("takePicture"))
    }

    // Shots sequence through the slots; two shutters confirmed before their files still give
    // each slot its own file, and a stray file changes nothing.
    function test_filesLandInShutterOrder() {
        createPage({ totalPhotos: 3, sessionId: "S1" })
        shutter(0)
        shutter(1)
        compare(page.capturedCount, 2)
        compare(page._downloadQueue, [0, 1])
        var first = shotPath()
        var second = shotPath()
        cameraController.fireImageCaptured(first)
        cameraController.fireImageCaptured(second)
        compare(page.sessionPhotos[0].path, url(first))
        compare(page.sessionPhotos[1].path, url(second))
        var third = shoot(2)
        compare(page.currentPhotoIndex, 3)
        verify(page.allCaptured)
        ignoreWarning("CaptureScreen: onImageCaptured fired but download queue is empty")
        cameraController.fireImageCaptured(shotPath())
        compare(page.sessionPhotos[2].path, third)
        // The page waits for the guest: no countdown after the last slot.
        wait(50)
        verify(!page.isCountingDown)
    }

    function test_handOff_data() {
        return [
            { tag: "automatic: collage then sessionFinished", mode: 0, signal: "finished" },
            { tag: "manual: arrangement", mode: 1, signal: "manual" },
            { tag: "template: arrangement", mode: 2, signal: "manual" }
        ]
    }

    // What leaves the page: the new takes in slot order, and for upload the replaced take too.
    function test_handOff(data) {
        createPage({ totalPhotos: 2, eventData: eventWith({ shootingMode: data.mode,
                                                            layoutSlotCount: 2 }) })
        var a = shoot(0)
        var b = shoot(1)
        page.retakePhoto(0)
        compare(page.sessionPhotos[0].prevPath, a)
        compare(page.capturedCount, 1)
        var a2 = shoot(0)
        compare(page._retakenPhotoPaths, [a])
        compare(page.lastRetakenIndex, 0)
        page.handleCaptureSessionCompletion()
        verify(page.isProcessing)
        var spy = data.signal === "finished" ? finishedSpy : manualSpy
        tryCompare(spy, "count", 1)
        compare(spy.signalArguments[0][0], [a2, b])
        if (data.signal === "finished") {
            compare(spy.signalArguments[0][1], "")
            compare(spy.signalArguments[0][2], [a2, b, a])
        } else {
            compare(spy.signalArguments[0][1], [a2, b, a])
        }
        compare(finishedSpy.count + manualSpy.count, 1)
        verify(!page.isProcessing)
    }

    // Automatic mode: a shot the collage cannot read stops the hand-off; the page names
    // it, the guest takes it again with the button, and the visit goes on with the new take.
    function test_unreadableShotIsTakenAgain() {
        createPage({ totalPhotos: 2, eventData: eventWith({ shootingMode: 0,
                                                            layoutSlotCount: 2 }) })
        var a = shoot(0)
        var b = shoot(1)
        verify(shotBreaker.breakShot(b))
        page.handleCaptureSessionCompletion()
        var panel = findChild(page, "shotFailurePanel")
        tryVerify(function() { return panel.visible }, 120000)
        compare(finishedSpy.count, 0)
        compare(findChild(page, "shotFailureTitle").text, "Ảnh số 2 bị lỗi")
        mouseClick(findChild(page, "shotFailureRetakeButton"))
        verify(!panel.visible)
        verify(page.isRetaking)
        compare(page.currentPhotoIndex, 1)
        var b2 = shoot(1)
        page.handleCaptureSessionCompletion()
        tryCompare(finishedSpy, "count", 1)
        compare(finishedSpy.signalArguments[0][0], [a, b2])
    }

    // A retake while a later slot counts: that countdown stops, the slot is shot again, and
    // after the new file the page resumes at the interrupted slot.
    function test_retakeResumesInterruptedSlot() {
        createPage({ totalPhotos: 3, eventData: eventWith({ shotInterval: 10 }) })
        shoot(0)
        shoot(1)
        tryCompare(page, "isCountingDown", true)
        compare(page.currentPhotoIndex, 2)
        cameraController.clearCalls()
        page.retakePhoto(1)
        compare(cameraController.countCalls("stopSlotRecording"), 1)
        compare(cameraController.countCalls("startSlotRecording"), 0)
        compare(page.currentPhotoIndex, 1)
        compare(page.resumeIndex, 2)
        verify(page.isRetaking)
        shoot(1)
        verify(!page.isRetaking)
        compare(page.resumeIndex, -1)
        tryCompare(page, "isCountingDown", true)
        compare(page.currentPhotoIndex, 2)
    }

    function test_cameraErrors_data() {
        return [
            { tag: "focus", message: "AF failed", first: "Không lấy nét! Thử lại. (1/3)" },
            { tag: "other", message: "busy", first: "Lỗi chụp ảnh! Thử lại. (1/3)" }
        ]
    }

    // Failures count per slot: two restart the countdown with a temporary toast, the third
    // waits for the guest; "Bỏ qua" leaves the slot empty and moves on.
    function test_cameraErrors(data) {
        createPage({ totalPhotos: 2 })
        // Before any capture an error is not the page's.
        cameraController.fireError(data.message)
        verify(!page.toastVisible)
        tryCompare(page, "isCountingDown", true)
        page.triggerCapture()
        cameraController.fireError(data.message)
        compare(page.toastText, data.first)
        verify(!page.toastPersistent)
        verify(page.isCountingDown)
        compare(page.currentPhotoIndex, 0)
        page.triggerCapture()
        cameraController.fireError(data.message)
        page.triggerCapture()
        cameraController.fireError(data.message)
        compare(page.toastText,
                "Không thể lấy nét (3 lần). Kiểm tra ống kính hoặc chế độ MF/AF.")
        verify(page.toastPersistent)
        verify(!page.isCountingDown)
        page.toastSkip()
        verify(!page.toastVisible)
        compare(page._consecutiveFailCount, 0)
        compare(page.sessionPhotos[0].captured, false)
        tryCompare(page, "currentPhotoIndex", 1)
        tryCompare(page, "isCountingDown", true)
    }

    // A file that fails after its shutter was confirmed: that slot is shot again and the
    // next file goes to it, not to a later slot.
    function test_failedDownloadReshootsSlot() {
        createPage({ totalPhotos: 2 })
        shutter(0)
        cameraController.fireError("Ảnh chụp bị lỗi (file rỗng). Vui lòng thử lại.")
        compare(page.sessionPhotos[0].captured, false)
        compare(page._downloadQueue.length, 0)
        tryCompare(page, "isCountingDown", true)
        compare(page.currentPhotoIndex, 0)
        var a = shoot(0)
        compare(page.sessionPhotos[0].path, a)
    }

    // Studio mode never shoots without a camera; "Thử lại" counts down again.
    function test_paidModeRefusesWithoutCamera() {
        createPage({ totalPhotos: 2, _paymentEnabled: true })
        cameraController.setConnected(false)
        tryCompare(page, "isCountingDown", true)
        page.triggerCapture()
        compare(cameraController.countCalls("takePicture"), 0)
        verify(page.toastPersistent)
        compare(page.toastText,
                "Máy ảnh mất kết nối. Vui lòng kiểm tra máy ảnh rồi bấm \"Thử lại\".")
        verify(!page.toastOffersSkip)
        cameraController.setConnected(true)
        page.toastRetry()
        verify(page.isCountingDown)
        page.triggerCapture()
        compare(cameraController.countCalls("takePicture"), 1)
    }

    // Paid automatic mode: skipping the last slot finishes when one photo exists.
    function test_paidSkipLastSlotFinishes() {
        createPage({ totalPhotos: 2, _paymentEnabled: true })
        var a = shoot(0)
        tryCompare(page, "currentPhotoIndex", 1)
        tryCompare(page, "isCountingDown", true)
        page.triggerCapture()
        for (var i = 0; i < 3; ++i) {
            cameraController.fireError("busy")
            if (i < 2)
                page.triggerCapture()
        }
        verify(page.toastPersistent)
        page.toastSkip()
        tryCompare(finishedSpy, "count", 1)
        compare(finishedSpy.signalArguments[0][0], [a])
    }

    // The session time running out while a retake's file never arrives: the earlier take is
    // used after the wait for missing files.
    function test_timeoutFallsBackToPreviousTake() {
        createPage({ totalPhotos: 1, eventData: eventWith({ shootingMode: 1 }) })
        var a = shoot(0)
        page.retakePhoto(0)
        shutter(0)
        page.handleCaptureSessionCompletion()
        // Completion restores the earlier take of a retake whose file is missing.
        tryCompare(manualSpy, "count", 1)
        compare(manualSpy.signalArguments[0][0], [a])
        compare(manualSpy.signalArguments[0][1], [a])
    }

    // Completion waits for files still on their way, and goes on when the last one arrives;
    // a file that never comes drops its slot after the wait.
    function test_pendingCompletion_data() {
        return [
            { tag: "file arrives", arrives: true },
            { tag: "file never arrives", arrives: false }
        ]
    }

    function test_pendingCompletion(data) {
        createPage({ totalPhotos: 2, eventData: eventWith({ shootingMode: 1 }) })
        var a = shoot(0)
        shutter(1)
        page.handleCaptureSessionCompletion()
        verify(page._pendingCompletion)
        verify(page.isProcessing)
        compare(page.processingText, "Vui lòng chờ, đang lưu ảnh...")
        compare(manualSpy.count, 0)
        if (data.arrives) {
            var path = shotPath()
            cameraController.fireImageCaptured(path)
            tryCompare(manualSpy, "count", 1)
            compare(manualSpy.signalArguments[0][0], [a, url(path)])
        } else {
            page.pendingCompletionTimeoutMs = 300
            tryCompare(manualSpy, "count", 1, 120000)
            compare(manualSpy.signalArguments[0][0], [a])
            compare(page.capturedCount, 1)
        }
    }

    // Leaving display 1 with more photos than the layout has slots starts over on the
    // layout's slots; the earlier photos are still uploaded with the session.
    function test_displayModeResetKeepsUploads() {
        createPage({ totalPhotos: 5, eventData: eventWith({ shootingMode: 1,
                                                            manualPhotoCount: 5,
                                                            layoutSlotCount: 4 }) })
        compare(page.totalPhotos, 5)
        var taken = []
        for (var i = 0; i < 5; ++i)
            taken.push(shoot(i))
        page.cycleDisplayMode()
        compare(page._displayMode, 2)
        compare(page.totalPhotos, 4)
        compare(page.capturedCount, 0)
        compare(page._retakenPhotoPaths, taken)
        tryCompare(page, "isCountingDown", true, 120000)
        var fresh = []
        for (var j = 0; j < 4; ++j)
            fresh.push(shoot(j))
        page.handleCaptureSessionCompletion()
        tryCompare(manualSpy, "count", 1)
        compare(manualSpy.signalArguments[0][0], fresh)
        compare(manualSpy.signalArguments[0][1], fresh.concat(taken))
    }

    function test_changeTotalPhotos_data() {
        return [
            { tag: "more after all done starts the new slot", shots: 3, to: 4, total: 4,
              counting: 3 },
            { tag: "fewer drops empty slots", shots: 1, to: 2, total: 2, counting: 1 },
            { tag: "below the captured count is refused", shots: 2, to: 1, total: 3,
              counting: 2 }
        ]
    }

    function test_changeTotalPhotos(data) {
        createPage({ totalPhotos: 3, eventData: eventWith({ shootingMode: 1,
                                                            manualPhotoCount: 3 }) })
        for (var i = 0; i < data.shots; ++i)
            shoot(i)
        page.changeTotalPhotos(data.to)
        compare(page.totalPhotos, data.total)
        compare(page.sessionPhotos.length, data.total)
        tryCompare(page, "isCountingDown", true)
        compare(page.currentPhotoIndex, data.counting)
    }

    // The count picker of free mode, tapped: a count below the photos taken is refused and
    // keeps the picker open; an allowed count closes it and changes the slots.
    function test_countPicker() {
        createPage({ totalPhotos: 3, eventData: eventWith({ shootingMode: 1,
                                                            manualPhotoCount: 3 }) })
        shoot(0)
        shoot(1)
        mouseClick(findChild(page, "photoCountButton"))
        var picker = findChild(page, "countPicker")
        tryCompare(picker, "opened", true)
        var one = findChild(picker.contentItem, "count_1")
        verify(one !== null)
        compare(one.opacity, 0.35)
        mouseClick(one)
        compare(picker.opened, true)
        compare(page.totalPhotos, 3)
        var five = findChild(picker.contentItem, "count_5")
        compare(five.opacity, 1)
        mouseClick(five)
        tryCompare(picker, "opened", false)
        compare(page.totalPhotos, 5)
        compare(page.sessionPhotos.length, 5)
    }

    // Manual trigger: the slot is armed, the on-screen button or the camera's own release
    // takes the photo.
    function test_manualTrigger() {
        eventManager.setAppSetting("manual_capture_enabled", "true")
        createPage({ totalPhotos: 2, sessionId: "" })
        page.setManualCaptureMode(true)
        verify(page._awaitingManualTrigger)
        compare(page.capturingIndex, 0)
        wait(100)
        verify(!findChild(page, "countdownText").visible)
        verify(findChild(page, "manualShutterButton").visible)
        compare(cameraController.countCalls("takePicture"), 0)
        // Released on the camera: the file arrives with no shutter pending.
        var path = shotPath()
        cameraController.fireImageCaptured(path)
        compare(page.sessionPhotos[0].path, url(path))
        compare(page.capturedCount, 1)
        page._hideOverlay()
        tryCompare(page, "_awaitingManualTrigger", true)
        compare(page.capturingIndex, 1)
        page.triggerCapture()
        compare(cameraController.countCalls("takePicture"), 1)
    }

    // The saving overlay closes after 600 ms once the live view flows again, and only then
    // does the next countdown start.
    function test_overlayWaitsForLiveView() {
        createPage({ totalPhotos: 2 })
        tryCompare(page, "isCountingDown", true)
        page.triggerCapture()
        cameraController.fireCaptureCompleted()
        verify(page.showPostCaptureOverlay)
        cameraController.fireFrames(10)
        verify(page.showPostCaptureOverlay)
        wait(700)
        verify(page.showPostCaptureOverlay)
        verify(!page.isCountingDown)
        cameraController.fireFrames(6)
        verify(!page.showPostCaptureOverlay)
        tryCompare(page, "isCountingDown", true)
        compare(page.currentPhotoIndex, 1)
    }

    // Recordings: one clip per slot from slot 0, the timelapse once; both stop on close.
    function test_recordingsAndViewer() {
        eventManager.setAppSetting("timelapse_enabled", "true")
        createPage({ totalPhotos: 2, sessionId: "SESSREC" })
        verify(page._recordDir !== "")
        verify(page._timelapseDir !== "")
        compare(cameraController.countCalls("startSlotRecording:0:" + page._recordDir), 1)
        compare(cameraController.countCalls("startTimelapseRecording"), 1)
        shoot(0)
        tryCompare(page, "isCountingDown", true)
        compare(cameraController.countCalls("startSlotRecording:1:"), 1)
        page.retakePhoto(0)
        compare(cameraController.countCalls("startTimelapseRecording"), 1)
        cameraController.clearCalls()
        var close = findChild(page, "closeButton")
        mouseClick(close)
        compare(closeSpy.count, 1)
        verify(cameraController.countCalls("stopSlotRecording") >= 1)
        compare(cameraController.countCalls("stopTimelapseRecording"), 1)
        page.destroy()
        tryCompare(cameraController, "viewerCount", 0)
    }

    // The session limit runs the completion when it reaches 0 with a photo taken.
    function test_sessionLimit() {
        eventManager.setAppSetting("capture_session_countdown", "1")
        createPage({ totalPhotos: 3, eventData: eventWith({ shootingMode: 1 }) })
        var a = shoot(0)
        page.resetSessionCountdown()
        compare(page.sessionRemainingTime, 1)
        tryCompare(manualSpy, "count", 1, 120000)
        compare(manualSpy.signalArguments[0][0], [a])
        eventManager.setAppSetting("capture_session_countdown", "abc")
        page.resetSessionCountdown()
        compare(page.sessionRemainingTime, 120)
    }

    // Studio mode after the last shot: the operator's picture, closed with ✕.
    function test_paidPopupAfterLastShot() {
        eventManager.setAppSetting("capture_popup_image", "/srv/booth/thanks.png")
        createPage({ totalPhotos: 1, _paymentEnabled: true })
        shoot(0)
        compare(page.popupImage, "file:///srv/booth/thanks.png")
        var paidContinue = findChild(page, "paidContinueButton")
        verify(paidContinue.visible)
        mouseClick(findChild(page, "popupCloseButton"))
        compare(page.popupImage, "")
    }

    // Continue with photos missing asks first.
    function test_continueAsksWhenMissing() {
        createPage({ totalPhotos: 3, _paymentEnabled: true,
                     eventData: eventWith({ shootingMode: 1 }) })
        var a = shoot(0)
        var button = findChild(page, "paidContinueButton")
        tryCompare(button, "visible", true)
        page.requestContinue()
        var dialog = findChild(page, "confirmDialog")
        tryCompare(dialog, "opened", true)
        compare(findChild(page, "confirmText").text,
                "Bạn mới chụp 1/3 ảnh.\nBạn có chắc chắn muốn tiếp tục không?")
        mouseClick(findChild(page, "confirmContinueButton"))
        tryCompare(manualSpy, "count", 1)
        compare(manualSpy.signalArguments[0][0], [a])
    }
}
