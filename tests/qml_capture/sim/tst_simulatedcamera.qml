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

    Component { id: pageComponent; CaptureScreen {} }
    SignalSpy { id: finishedSpy; signalName: "manualCaptureFinished" }

    function test_automaticSession() {
        verify(eventManager.createEvent("Sim", "Lab", "2026-12-17"))
        var eventId = eventManager.eventModel.getEventId(0)
        verify(eventId > 0)
        verify(eventManager.updateCaptureTimings(eventId, 1, 1, 10))
        verify(eventManager.updateShootingMode(eventId, 1, 2))
        var details = eventManager.getEventDetails(eventId)
        cameraController.connectAsync()
        tryVerify(function() { return cameraController.isConnected }, 10000)
        // The test's home folder outlives a run: a fresh session id per run.
        var session = "SIM" + Date.now()
        cameraController.setCurrentSessionId(session)
        var page = createTemporaryObject(pageComponent, testCase,
                                         { width: 1920, height: 1080, eventId: eventId,
                                           eventData: details, totalPhotos: 3,
                                           sessionPath: details.rawPath,
                                           sessionId: session })
        finishedSpy.target = page
        tryVerify(function() { return cameraController.isLiveViewActive }, 10000)
        tryVerify(function() {
            return findChild(page, "liveViewPanel").frameCounter > 3 }, 5000)
        if (screenshotDir) {
            waitForRendering(page)
            grabImage(page).save(screenshotDir + "/capture-simulated-camera.png")
        }
        compare(page.totalPhotos, 2)
        tryVerify(function() { return page.allCaptured }, 20000, "every slot shot")
        tryVerify(function() { return page._downloadQueue.length === 0 }, 10000)
        compare(page.sessionPhotos[0].realPath,
                "file://" + details.rawPath + "/" + session + "_photo_001.jpg")
        compare(page.sessionPhotos[1].realPath,
                "file://" + details.rawPath + "/" + session + "_photo_002.jpg")
        page.handleCaptureSessionCompletion()
        tryCompare(finishedSpy, "count", 1, 10000)
        compare(finishedSpy.signalArguments[0][0], [page.sessionPhotos[0].realPath,
                                                     page.sessionPhotos[1].realPath])
        compare(page._recordDir, eventManager.getSessionRecordingDir(session))
    }
}
