import QtQuick
import QtTest
import "../../../qml/components"
import "../../../qml/js/CameraControls.js" as Controls

// The camera cards: stepper bounds, the white-balance shift grid, picture styles.
TestCase {
    id: testCase
    name: "CameraCards"
    width: 1200
    height: 900
    visible: true
    when: windowShown

    Component { id: stepperComponent; CameraSettingSlider { width: 360 } }
    Component { id: exposureComponent; ExposureCard { width: 560; height: 720 } }
    Component { id: liveCardComponent; LiveViewCard { width: 700; height: 500 } }

    SignalSpy { id: spy; signalName: "valueSelected" }

    // The camera's recorded calls as "name:arg:arg" texts.
    function joinedCalls() {
        return cameraController.calls.map(function(call) { return call.join(":") })
    }

    function init() {
        cameraController.clearCalls()
        cameraController.setConnected(true)
        cameraController.cameraType = "Canon"
        cameraController.setWBShift(0, 0)
        cameraController.pictureStyle = 0x81
        cameraController.clearCalls()
    }

    function test_stepper_data() {
        return [
            { tag: "middle", list: ["100", "200", "400"], current: "200", shown: "200",
              dec: true, inc: true, plus: "400" },
            { tag: "last entry", list: ["100", "200", "400"], current: "400", shown: "400",
              dec: true, inc: false, plus: "" },
            { tag: "value not listed", list: ["100", "200"], current: "6400", shown: "100",
              dec: false, inc: true, plus: "200" },
            { tag: "empty list", list: [], current: "", shown: "—", dec: false, inc: false,
              plus: "" }
        ]
    }

    function test_stepper(data) {
        var stepper = createTemporaryObject(stepperComponent, testCase,
                                            { model: data.list, currentValue: data.current })
        spy.target = stepper
        spy.clear()
        compare(findChild(stepper, "valueText").text, data.shown)
        compare(stepper.canDecrease, data.dec)
        compare(stepper.canIncrease, data.inc)
        mouseClick(findChild(stepper, "increaseButton"))
        compare(spy.count, data.plus === "" ? 0 : 1)
        if (data.plus !== "")
            compare(spy.signalArguments[0][0], data.plus)
    }

    function test_shiftMath_data() {
        return [
            { tag: "far right edge", x: 253, y: 127, ba: 9, mg: 0 },
            { tag: "far left edge", x: 0, y: 127, ba: -9, mg: 0 },
            { tag: "top is green", x: 127, y: 0, ba: 0, mg: 9 },
            { tag: "bottom is magenta", x: 127, y: 254, ba: 0, mg: -9 },
            { tag: "centre", x: 127, y: 127, ba: 0, mg: 0 },
            // On a 230 x 230 area one step is 216 / 18 = 12 pixels: halves are exact.
            { tag: "half step right rounds up", x: 115 + 6, y: 115, ba: 1, mg: 0, size: 230 },
            { tag: "half step left rounds up", x: 115 - 6, y: 115, ba: 0, mg: 0, size: 230 },
            { tag: "half step down rounds to magenta", x: 115, y: 115 + 6, ba: 0, mg: -1,
              size: 230 }
        ]
    }

    // Clicks on a 254 x 254 clickable area (a 260 field less its 3-pixel border).
    function test_shiftMath(data) {
        var size = data.size || 254
        var s = Controls.shiftAt(data.x, data.y, size, size)
        compare(s.ba, data.ba)
        compare(s.mg, data.mg)
    }

    function test_shiftBadge_data() {
        return [
            { tag: "amber magenta", ba: 3, mg: -2, lines: ["A3", "M2"] },
            { tag: "blue green", ba: -4, mg: 9, lines: ["B4", "G9"] },
            { tag: "neutral", ba: 0, mg: 0, lines: ["0", "0"] }
        ]
    }

    function test_shiftBadge(data) {
        compare(Controls.shiftBadge(data.ba, data.mg), data.lines)
    }

    function test_shiftGridAndPad() {
        var card = createTemporaryObject(exposureComponent, testCase)
        card.currentTab = 1
        var area = findChild(card, "shiftArea")
        mouseClick(area, area.width - 1, area.height / 2)
        compare(cameraController.countCalls("setWBShift:9:0"), 1)
        compare(findChild(card, "badgeLine_0").text, "A9")
        // At ba = 3 the dot stands right of the middle.
        cameraController.setWBShift(3, -2)
        var dot = findChild(card, "shiftDot")
        verify(dot.p.x > (260 - 10) / 2)
        verify(dot.p.y > (260 - 10) / 2)
        // The pad keeps each value within -9..9 and keeps the other one.
        cameraController.setWBShift(9, -9)
        cameraController.clearCalls()
        mouseClick(findChild(card, "padRight"))
        mouseClick(findChild(card, "padDown"))
        mouseClick(findChild(card, "padUp"))
        mouseClick(findChild(card, "padReset"))
        compare(joinedCalls(), ["setWBShift:9:-9", "setWBShift:9:-9",
                                         "setWBShift:9:-8", "setWBShift:0:0"])
    }

    function test_pictureStyle_data() {
        return [
            { tag: "known code", code: 0x86, shown: "Monochrome" },
            { tag: "user style", code: 0x23, shown: "User 3" },
            { tag: "unknown code shows Standard", code: 0x42, shown: "Standard" }
        ]
    }

    function test_pictureStyle(data) {
        cameraController.pictureStyle = data.code
        var card = createTemporaryObject(exposureComponent, testCase)
        mouseClick(findChild(card, "tab_2"))
        compare(card.currentTab, 2)
        var box = findChild(card, "pictureStyleBox")
        compare(box.currentText, data.shown)
        // The camera's own change is followed; a choice is sent as its code.
        cameraController.pictureStyle = 0x84
        compare(box.currentText, "Neutral")
        box.currentIndex = 1
        box.activated(1)
        compare(joinedCalls(), ["setPictureStyle:130"])
        // Away from Canon the third tab closes and cannot be opened.
        cameraController.cameraType = "Webcam"
        compare(card.currentTab, 0)
        mouseClick(findChild(card, "tab_2"))
        compare(card.currentTab, 0)
        cameraController.cameraType = "Canon"
    }

    // The preview card holds one live-view viewer for its whole life.
    function test_liveCardHoldsViewer() {
        var before = cameraController.viewerCount
        var card = createTemporaryObject(liveCardComponent, testCase)
        compare(cameraController.viewerCount, before + 1)
        if (screenshotDir) {
            var exposure = createTemporaryObject(exposureComponent, testCase, { x: 620 })
            waitForRendering(testCase)
            grabImage(testCase).save(screenshotDir + "/camera-cards.png")
            exposure.destroy()
        }
        card.destroy()
        tryCompare(cameraController, "viewerCount", before)
    }
}
