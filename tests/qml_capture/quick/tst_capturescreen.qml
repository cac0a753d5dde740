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
        eventManager.setAppSetting("capture_session_countdown", "120")
        eventManager.setAppSetting("manual_capture_enabled", "false")
        eventManager.setAppSetting("timelapse_enabled", "false")
        eventManager.setAppSetting("capture_popup_image", "")
    }

    function test_loads() {
        createPage({})
        compare(page.totalPhotos, 3)
        compare(page.sessionPhotos.length, 3)
        compare(cameraController.viewerCount, 1)
    }
}
