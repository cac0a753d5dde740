import QtQuick
import QtTest
import "../../../qml/pages/session"

// A whole session on the simulated camera: countdowns, shutters, files named after
// the session in the event's folder, one clip folder per slot, and the hand-off.
TestCase {
    id: testCase
    name: "SimulatedCamera"
    width: 1920
    height: 1080
    visible: true
    when: windowShown

    // How long a wait for something that must happen may take on a loaded machine.
    readonly property int kWait: 120000

    Component { id: pageComponent; CaptureScreen {} }
    Component { id: selfBoothComponent; LCaptureSelf {} }
    SignalSpy { id: finishedSpy; signalName: "manualCaptureFinished" }

    function test_automaticSession() {
        verify(eventManager.createEvent("Sim", "Lab", "2026-12-17"))
        var eventId = eventManager.eventModel.getEventId(0)
        verify(eventId > 0)
        verify(eventManager.updateCaptureTimings(eventId, 1, 1, 10))
        verify(eventManager.updateShootingMode(eventId, 1, 2))
        var details = eventManager.getEventDetails(eventId)
        cameraController.connectAsync()
        tryVerify(function() { return cameraController.isConnected }, kWait)
        // The test's home folder outlives a run: a fresh session id per run.
        var session = "SIM" + Date.now()
        cameraController.setCurrentSessionId(session)
        var page = createTemporaryObject(pageComponent, testCase,
                                         { width: 1920, height: 1080, eventId: eventId,
                                           eventData: details, totalPhotos: 3,
                                           sessionPath: details.rawPath,
                                           sessionId: session })
        finishedSpy.target = page
        tryVerify(function() { return cameraController.isLiveViewActive }, kWait)
        tryVerify(function() {
            return findChild(page, "liveViewPanel").frameCounter > 3 }, kWait)
        if (screenshotDir) {
            waitForRendering(page)
            grabImage(page).save(screenshotDir + "/capture-simulated-camera.png")
        }
        compare(page.totalPhotos, 2)
        tryVerify(function() { return page.allCaptured }, kWait, "every slot shot")
        tryVerify(function() { return page._downloadQueue.length === 0 }, kWait)
        compare(page.sessionPhotos[0].realPath,
                "file://" + details.rawPath + "/" + session + "_photo_001.jpg")
        compare(page.sessionPhotos[1].realPath,
                "file://" + details.rawPath + "/" + session + "_photo_002.jpg")
        page.handleCaptureSessionCompletion()
        tryCompare(finishedSpy, "count", 1, kWait)
        compare(finishedSpy.signalArguments[0][0], [page.sessionPhotos[0].realPath,
                                                     page.sessionPhotos[1].realPath])
        compare(page._recordDir, eventManager.getSessionRecordingDir(session))
    }

    // The first shot's photo comes long after the capture watchdog gave it up: its slot is
    // shot again, and the late photo stays with the session's photos (listed for upload)
    // without taking any slot.
    function test_latePhotoStaysOutOfTheSlots() {
        // The test's home folder outlives a run: a fresh event folder per run.
        var eventName = "Late" + Date.now()
        verify(eventManager.createEvent(eventName, "Lab", "2026-12-17"))
        eventManager.eventModel.searchEvents(eventName)
        var eventId = eventManager.eventModel.getEventId(0)
        eventManager.eventModel.searchEvents("")
        verify(eventId > 0)
        verify(eventManager.updateCaptureTimings(eventId, 1, 1, 10))
        verify(eventManager.updateShootingMode(eventId, 1, 2))
        var details = eventManager.getEventDetails(eventId)
        cameraController.connectAsync()
        tryVerify(function() { return cameraController.isConnected }, kWait)
        // The first photo and the one after it are held. The late one is the first of the
        // session's photos to land, so it gets the session's first number.
        var session = "LATE" + Date.now()
        var late = session + "_photo_001.jpg"
        simCamera.holdDownloads(2)
        var page = createTemporaryObject(pageComponent, testCase,
                                         { width: 1920, height: 1080, eventId: eventId,
                                           eventData: details, totalPhotos: 3,
                                           sessionPath: details.rawPath,
                                           sessionId: session })
        finishedSpy.target = page
        finishedSpy.clear()
        function lateUrl() {
            var kept = page._retakenPhotoPaths
            for (var i = 0; i < kept.length; ++i) {
                if (String(kept[i]).endsWith("/" + late))
                    return String(kept[i])
            }
            return ""
        }
        function slotHolds(name) {
            for (var i = 0; i < page.sessionPhotos.length; ++i) {
                if (String(page.sessionPhotos[i].realPath).endsWith("/" + name))
                    return true
            }
            return false
        }
        // The watchdog gave the first capture up; the capture after it waits for its photo.
        tryVerify(function() { return simCamera.heldDownloads() === 2 }, 40000,
                  "two photos are held")
        tryVerify(function() { return page._downloadQueue.length === 1 }, kWait)
        var waitingSlot = page._downloadQueue[0]

        // The first capture's photo comes now: it takes no slot, the waiting one included.
        simCamera.releaseHeldDownload()
        tryVerify(function() { return lateUrl() !== "" }, kWait, "the late photo is kept")
        verify(!slotHolds(late))
        verify(page._downloadQueue.indexOf(waitingSlot) >= 0)
        compare(page.sessionPhotos[waitingSlot].realPath, "")

        simCamera.releaseHeldDownload()
        tryVerify(function() { return page.allCaptured && page._downloadQueue.length === 0 },
                  40000, "every slot has its own photo")
        var slot0 = page.sessionPhotos[0].realPath
        var slot1 = page.sessionPhotos[1].realPath
        verify(slot0 !== "" && slot1 !== "" && slot0 !== slot1)
        verify(!slotHolds(late))
        page.handleCaptureSessionCompletion()
        tryCompare(finishedSpy, "count", 1, kWait)
        compare(finishedSpy.signalArguments[0][0], [slot0, slot1])
        verify(finishedSpy.signalArguments[0][1].indexOf(lateUrl()) >= 0)
    }

    // A self-booth guest's last photo is held until the saving popup has passed and the page
    // is gone: it still goes up with that guest's session, under its own name.
    function test_selfBoothPhotoAfterThePage() {
        cameraController.connectAsync()
        tryVerify(function() { return cameraController.isConnected }, 60000)
        eventManager.setAppSetting("selfbooth_countdown_seconds", "3")
        var page = selfBoothComponent.createObject(testCase, { width: 1920, height: 1080,
                                                               selectedMinutes: 1,
                                                               savingMs: 100 })
        verify(page)
        var session = page.sessionId
        var doneSpy = signalSpy.createObject(testCase, { target: page,
                                                         signalName: "sessionDone" })
        tryVerify(function() { return page.cameraConnected }, 60000)
        simCamera.holdDownloads(1)
        mouseClick(findChild(page, "tapArea"))
        tryVerify(function() { return simCamera.heldDownloads() === 1 }, 120000,
                  "the shot's photo is held")
        page.beginSaving()
        tryCompare(doneSpy, "count", 1, 120000)
        compare(page.photoCount, 0)
        page.destroy()
        wait(0)
        simCamera.releaseHeldDownload()
        tryVerify(function() {
            return uploadLog.lines.indexOf(session + " self " + session + "_photo_001.jpg") >= 0
        }, 120000, "the late photo went up with its session")
        doneSpy.destroy()
    }

    // A capture asked from outside any visit while a guest shoots (the local API) never joins
    // the guest's photos or uploads.
    function test_outsideCaptureStaysOutOfTheVisit() {
        var eventName = "Outside" + Date.now()
        verify(eventManager.createEvent(eventName, "Lab", "2026-12-17"))
        eventManager.eventModel.searchEvents(eventName)
        var eventId = eventManager.eventModel.getEventId(0)
        eventManager.eventModel.searchEvents("")
        verify(eventId > 0)
        verify(eventManager.updateCaptureTimings(eventId, 1, 1, 10))
        verify(eventManager.updateShootingMode(eventId, 1, 2))
        var details = eventManager.getEventDetails(eventId)
        cameraController.connectAsync()
        tryVerify(function() { return cameraController.isConnected }, 60000)
        var session = "OUT" + Date.now()
        var before = cameraController.lastCaptureId()
        var page = createTemporaryObject(pageComponent, testCase,
                                         { width: 1920, height: 1080, eventId: eventId,
                                           eventData: details, totalPhotos: 3,
                                           sessionPath: details.rawPath,
                                           sessionId: session })
        // While the guest's first capture runs.
        tryVerify(function() { return cameraController.lastCaptureId() > before }, 120000)
        verify(cameraController.takePicture())
        var outside = cameraController.lastCaptureId()
        var outsideSpy = signalSpy.createObject(testCase, { target: cameraController,
                                                            signalName: "photoCaptured" })
        tryVerify(function() {
            for (var i = 0; i < outsideSpy.count; ++i) {
                if (outsideSpy.signalArguments[i][0] === outside)
                    return true
            }
            return false
        }, 120000, "the outside capture's photo came")
        tryVerify(function() { return page.allCaptured && page._downloadQueue.length === 0 },
                  120000, "every slot has its own photo")
        var photos = page.sessionPhotos
        for (var i = 0; i < photos.length; ++i)
            verify(String(photos[i].realPath).indexOf(session + "_photo_") >= 0,
                   photos[i].realPath)
        compare(page._retakenPhotoPaths.length, 0)
        for (var j = 0; j < uploadLog.lines.length; ++j)
            verify(uploadLog.lines[j].indexOf("IMG_") < 0, uploadLog.lines[j])
        var ours = uploadLog.lines.filter(function(line) { return line.indexOf(session) === 0 })
        compare(ours.length, 2)
        outsideSpy.destroy()
    }

    // The first photo is held: the next slot's count waits until the camera has it, so the
    // second shot fires at its own count's end, never on its own.
    function test_countWaitsForTheCamera() {
        var eventName = "Wait" + Date.now()
        verify(eventManager.createEvent(eventName, "Lab", "2026-12-17"))
        eventManager.eventModel.searchEvents(eventName)
        var eventId = eventManager.eventModel.getEventId(0)
        eventManager.eventModel.searchEvents("")
        verify(eventId > 0)
        verify(eventManager.updateCaptureTimings(eventId, 1, 1, 10))
        verify(eventManager.updateShootingMode(eventId, 1, 2))
        var details = eventManager.getEventDetails(eventId)
        cameraController.connectAsync()
        tryVerify(function() { return cameraController.isConnected }, 60000)
        var shots = simCamera.shotsTaken()
        simCamera.holdDownloads(1)
        var page = createTemporaryObject(pageComponent, testCase,
                                         { width: 1920, height: 1080, eventId: eventId,
                                           eventData: details, totalPhotos: 3,
                                           sessionPath: details.rawPath,
                                           sessionId: "WAIT" + Date.now() })
        tryVerify(function() { return simCamera.heldDownloads() === 1 }, 120000)
        tryVerify(function() { return page.awaitingCamera }, 120000,
                  "the next count waits for the camera")
        verify(!page.isCountingDown)
        compare(simCamera.shotsTaken(), shots + 1)
        simCamera.releaseHeldDownload()
        tryVerify(function() { return page.isCountingDown }, 120000, "the count starts")
        compare(simCamera.shotsTaken(), shots + 1)
        tryVerify(function() { return simCamera.shotsTaken() === shots + 2 }, 120000)
        tryVerify(function() { return page.allCaptured && page._downloadQueue.length === 0 },
                  120000, "every slot has its own photo")
    }

    // A self-booth guest presses while the first photo is held: the page tells the guest to get
    // ready and counts only once the camera has that photo, so the second shutter fires at the
    // end of its own count, never on its own.
    function test_selfBoothCountWaitsForTheCamera() {
        cameraController.connectAsync()
        tryVerify(function() { return cameraController.isConnected }, kWait)
        // The held photo must stay on its way until the test lets it go, however slow the
        // machine: the watchdog gives it up only after minutes.
        var watchdog = findChild(cameraController, "captureWatchdogTimer")
        verify(watchdog)
        var watchdogMs = watchdog.interval
        watchdog.interval = kWait
        var steps = []
        var page = null
        function onStep() {
            steps.push({ count: page.shotCountdown, shots: simCamera.shotsTaken(),
                         ready: cameraController.captureReady })
        }
        try {
            eventManager.setAppSetting("selfbooth_countdown_seconds", "3")
            page = createTemporaryObject(selfBoothComponent, testCase,
                                         { width: 1920, height: 1080, selectedMinutes: 5 })
            verify(page)
            tryVerify(function() { return page.cameraConnected }, kWait)
            var session = page.sessionId
            var tapArea = findChild(page, "tapArea")
            var hint = findChild(page, "hintText")
            var shots = simCamera.shotsTaken()
            page.shotCountdownChanged.connect(onStep)

            simCamera.holdDownloads(1)
            mouseClick(tapArea)
            tryVerify(function() { return simCamera.heldDownloads() === 1 }, kWait,
                      "the first photo is held")
            compare(simCamera.shotsTaken(), shots + 1)
            verify(!cameraController.captureReady)

            steps = []
            mouseClick(tapArea)
            compare(page.shotCountdown, 0)
            verify(!findChild(page, "shotCountdownText").visible)
            compare(hint.text, "Chuẩn bị tạo dáng nhé!")
            verify(page.awaitingCamera, "the press waits for the camera")
            // More presses while it waits ask for nothing more.
            mouseClick(tapArea)
            keyClick(Qt.Key_Space)
            compare(steps.length, 0)
            if (screenshotDir) {
                waitForRendering(page)
                grabImage(page).save(screenshotDir + "/selfbooth-awaiting-camera.png")
            }
            compare(simCamera.shotsTaken(), shots + 1)

            simCamera.releaseHeldDownload()
            tryVerify(function() { return page.photoCount === 2 }, kWait, "both photos came")
            compare(simCamera.shotsTaken(), shots + 2)
            verify(!page.awaitingCamera)
            // The whole count ran before the second shutter, which found the camera free.
            compare(steps.map(function(step) { return step.count }), [3, 2, 1, 0])
            for (var i = 0; i < 3; ++i)
                compare(steps[i].shots, shots + 1, "no shot during the count")
            verify(steps[3].ready, "the camera was free at the count's end")
            compare(hint.text, "👆 Chạm màn hình hoặc nhấn phím bất kỳ để chụp ảnh")
            tryVerify(function() {
                return uploadLog.lines.filter(function(line) {
                    return line.indexOf(session + " self ") === 0
                }).length === 2
            }, kWait, "both photos went up with the session")

            // A capture from outside the visit takes the camera during the guest's count and
            // its photo is held: at the count's end the page waits again, then counts anew.
            tryVerify(function() { return cameraController.captureReady }, kWait)
            steps = []
            mouseClick(tapArea)
            compare(page.shotCountdown, 3)
            simCamera.holdDownloads(1)
            verify(cameraController.takePicture())
            tryVerify(function() { return simCamera.heldDownloads() === 1 }, kWait,
                      "the outside photo is held")
            tryVerify(function() { return page.awaitingCamera }, kWait,
                      "the count's end waits for the camera")
            compare(simCamera.shotsTaken(), shots + 3)
            compare(page.shotCountdown, 0)
            simCamera.releaseHeldDownload()
            tryVerify(function() { return simCamera.shotsTaken() === shots + 4 }, kWait)
            tryVerify(function() { return page.photoCount === 3 }, kWait, "the guest's photo")
            compare(steps.map(function(step) { return step.count }), [3, 2, 1, 0, 3, 2, 1, 0])
            for (var j = 4; j < 7; ++j)
                compare(steps[j].shots, shots + 3, "no shot during the fresh count")
            verify(steps[7].ready, "the camera was free at the fresh count's end")
        } finally {
            if (page)
                page.shotCountdownChanged.disconnect(onStep)
            watchdog.interval = watchdogMs
            while (simCamera.heldDownloads() > 0)
                simCamera.releaseHeldDownload()
        }
    }

    Component { id: signalSpy; SignalSpy {} }
}
