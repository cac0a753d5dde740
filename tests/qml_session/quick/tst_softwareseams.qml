import QtQuick
import QtQuick.Window
import QtTest
import "../../../qml/components/session"
import "../../../qml/components/payments"
import "../../../qml/pages"
import "../../../qml/js/ShellLayout.js" as ShellLayout

// Rounded shapes on the design surface, scaled as the program's window scales
// it on the three booth screens. Under Qt Quick's software adaptation a
// rounded Rectangle is painted in pieces; where they round apart a 1-px seam
// runs through the shape. Inside a one-colour shape every pixel must have
// that colour. (Under a GPU back-end there are no pieces, and the test holds
// all the same.)
TestCase {
    id: testCase
    name: "SoftwareSeams"
    when: windowShown
    visible: true
    width: 2560
    height: 1900

    property var surface: null

    // The voucher page's state, as far as its tab reads it.
    QtObject {
        id: voucherHub
        property string digits: "123456"
        property bool _voucherLocked: false
        property string matchedCode: "123456"
        property string voucherStatus: ""
        function applyVoucher() {}
        function pressKey(key) {}
    }

    Component {
        id: surfaceComponent
        Item {
            id: root
            property real contentScale: 1
            property int designWidth: 1920
            property int designHeight: 1080
            readonly property alias circles: field
            readonly property alias voucherTab: tab
            readonly property alias tabPill: pill
            anchors.fill: parent
            Rectangle {
                anchors.fill: parent
                color: "#000000"
            }
            Item {
                objectName: "designSurface"
                width: root.designWidth
                height: root.designHeight
                transformOrigin: Item.TopLeft
                scale: root.contentScale
                Item {
                    width: 1380
                    height: 1035
                    DriftingCircles {
                        id: field
                        running: false
                        color: "#ffffff"
                        maxOpacity: 1
                    }
                }
                VoucherPayTab {
                    id: tab
                    y: 1035
                    width: 1920
                    height: 400
                    hub: voucherHub
                }
                // The payment page's tab, as its "Voucher" tab is drawn.
                PayTabPill {
                    id: pill
                    x: 1440
                    y: 60
                    text: "Voucher"
                }
            }
        }
    }

    // The operator's start page, alone on the design surface.
    Component {
        id: modeSurfaceComponent
        Item {
            id: modeRoot
            property real contentScale: 1
            property int designWidth: 1920
            property int designHeight: 1080
            readonly property alias picker: modePicker
            anchors.fill: parent
            Rectangle {
                anchors.fill: parent
                color: "#000000"
            }
            Item {
                width: modeRoot.designWidth
                height: modeRoot.designHeight
                transformOrigin: Item.TopLeft
                scale: modeRoot.contentScale
                ModePicker {
                    id: modePicker
                    width: 1920
                    height: 1080
                }
            }
        }
    }

    function cleanup() {
        if (surface) {
            surface.destroy()
            surface = null
        }
        wait(0)
    }

    function init() {
        // room for the largest scale: the circles, and the voucher tab below them
        testCase.Window.window.width = 2560
        testCase.Window.window.height = 1900
    }

    // The booth screens and the design surface main.qml gives each.
    function test_noSeams_data() {
        return [
            { tag: "1280x1024", screen: [1280, 1024], ratio: "auto" },
            { tag: "1920x1080", screen: [1920, 1080], ratio: "16:9" },
            { tag: "2560x1080", screen: [2560, 1080], ratio: "21:9" }
        ]
    }

    function same(a, b) {
        return Math.abs(a.r - b.r) < 0.02 && Math.abs(a.g - b.g) < 0.02
                && Math.abs(a.b - b.b) < 0.02
    }

    // The first pixel of the window's rectangle (x, y, w, h) whose colour is
    // not the expected one (or the one at the rectangle's first pixel), or "".
    function firstOff(image, rect, expected) {
        var want = expected !== undefined ? expected
                                          : image.pixel(Math.round(rect.x), Math.round(rect.y))
        for (var y = Math.ceil(rect.y); y < rect.y + rect.h; ++y) {
            for (var x = Math.ceil(rect.x); x < rect.x + rect.w; ++x) {
                var c = image.pixel(x, y)
                if (!same(c, want))
                    return "(" + x + "," + y + ") " + c + " instead of " + want
            }
        }
        return ""
    }

    function test_noSeams(data) {
        var design = ShellLayout.ratioDesignSize(data.ratio, data.screen[0], data.screen[1])
        var scale = ShellLayout.contentScale(data.screen[0], data.screen[1], design.width,
                                             design.height)
        surface = surfaceComponent.createObject(testCase, {
            contentScale: scale, designWidth: design.width, designHeight: design.height })
        verify(surface !== null)
        var field = surface.circles
        // Every circle of the field, apart from the others, at positions that
        // are not whole pixels (the drift moves them in fractions).
        var circles = []
        for (var i = 0; i < field.children.length; ++i) {
            var c = field.children[i]
            if (c.radius !== undefined && c.width > 0)
                circles.push(c)
        }
        compare(circles.length, field.count)
        for (i = 0; i < circles.length; ++i) {
            circles[i].x = 0.37 + (i % 4) * 345 + 0.11 * i
            circles[i].y = 0.61 + Math.floor(i / 4) * 345
        }
        var button = findChild(surface.voucherTab, "applyButton")
        verify(button.enabled)
        // Where the pieces' edges round depends on the fractions of a pixel
        // the shapes stand at: each shape is looked at in a few of them.
        var h = button.height
        var fill = button.background.color
        var tab = surface.voucherTab
        var pill = surface.tabPill
        pill.active = true
        var pillFill = findChild(pill, "tabPillShape").color
        var area = field.parent
        var problems = []
        for (var shift = 0; shift < 8; ++shift) {
            tab.x = shift * 0.13
            tab.y = 1035 + shift * 0.17
            pill.x = 1440 + shift * 0.13
            pill.y = 60 + shift * 0.17
            area.x = shift * 0.11
            area.y = shift * 0.19
            waitForRendering(surface)
            var image = grabImage(surface)
            var found = problems.length
            for (i = 0; i < circles.length; ++i) {
                // the square inside the circle, where nothing is edge
                var d = circles[i].width
                var p = circles[i].mapToItem(surface, 0.2 * d, 0.2 * d)
                var off = firstOff(image, { x: p.x, y: p.y, w: 0.6 * d * scale,
                                            h: 0.6 * d * scale })
                if (off !== "")
                    problems.push("circle " + d + " shifted " + shift + ": " + off)
            }
            // the button's ends, clear of its text: a square in each round end
            // that holds the places where its pieces would meet
            var ends = [button.mapToItem(surface, 0.3 * h, 0.3 * h),
                        button.mapToItem(surface, button.width - 0.7 * h, 0.3 * h)]
            for (i = 0; i < ends.length; ++i) {
                off = firstOff(image, { x: ends[i].x, y: ends[i].y, w: 0.4 * h * scale,
                                        h: 0.4 * h * scale }, fill)
                if (off !== "")
                    problems.push("voucher button end " + i + " shifted " + shift + ": " + off)
            }
            // the tab pill's ends, from inside its round end to its text
            var ph = pill.height
            var pillEnds = [pill.mapToItem(surface, 0.25 * ph, 0.3 * ph),
                            pill.mapToItem(surface, pill.width - 1.05 * ph, 0.3 * ph)]
            for (i = 0; i < pillEnds.length; ++i) {
                off = firstOff(image, { x: pillEnds[i].x, y: pillEnds[i].y, w: 0.8 * ph * scale,
                                        h: 0.4 * ph * scale }, pillFill)
                if (off !== "")
                    problems.push("tab pill end " + i + " shifted " + shift + ": " + off)
            }
            var dir = typeof screenshotDir !== "undefined" ? screenshotDir : ""
            if (dir && (problems.length > found || shift === 0))
                image.save(dir + "/software-seams-" + data.tag + "-" + shift + ".png")
        }
        // the first few only: Qt Test's message buffer is short
        compare(problems.length, 0, problems.slice(0, 3).join("; "))
    }

    // The start page shows in a window too (before the booth goes full
    // screen): a 1920x1080 screen's window, shrunk to fit beside the frame.
    function test_modePickerNoSeams_data() {
        return test_noSeams_data().concat([
            { tag: "1920x1080 window", screen: [1824, 1026], ratio: "16:9" }
        ])
    }

    // The start page's circles bob by fractions of a pixel: inside each one
    // every pixel has its colour, wherever it stands.
    function test_modePickerNoSeams(data) {
        var design = ShellLayout.ratioDesignSize(data.ratio, data.screen[0], data.screen[1])
        var scale = ShellLayout.contentScale(data.screen[0], data.screen[1], design.width,
                                             design.height)
        surface = modeSurfaceComponent.createObject(testCase, {
            contentScale: scale, designWidth: design.width, designHeight: design.height })
        verify(surface !== null)
        var picker = surface.picker
        findChild(picker, "modeDriftStep").running = false
        // The circles alone, apart from each other, half see-through as the
        // page's faint ones are: a gap between pieces shows darker, an
        // overlap lighter.
        var circles = []
        for (var i = 0; i < picker.children.length; ++i) {
            var c = picker.children[i]
            if (typeof c.bob === "function")
                circles.push(c)
            else
                c.visible = false
        }
        compare(circles.length, 12)
        for (i = 0; i < circles.length; ++i) {
            circles[i].opacity = 0.5
            circles[i].color = "#ffffff"
        }
        var problems = []
        // whole and half pixels too: the page centres each circle on a whole pixel
        var fractions = [0, 0.5, 0.25, 0.75, 0.37, 0.13, 0.9, 0.62]
        for (var shift = 0; shift < 8; ++shift) {
            for (i = 0; i < circles.length; ++i) {
                circles[i].x = (i % 4) * 345 + fractions[shift]
                // below the top edge by more than the bob
                circles[i].y = 100 + Math.floor(i / 4) * 345 + fractions[(shift + i) % 8]
                circles[i].bob(1700 * shift + 311 * i)
            }
            waitForRendering(surface)
            var image = grabImage(surface)
            var found = problems.length
            for (i = 0; i < circles.length; ++i) {
                var d = circles[i].width
                var p = circles[i].mapToItem(surface, 0.2 * d, 0.2 * d)
                var off = firstOff(image, { x: p.x, y: p.y, w: 0.6 * d * scale,
                                            h: 0.6 * d * scale })
                if (off !== "")
                    problems.push("mode circle " + d + " shifted " + shift + ": " + off)
            }
            var dir = typeof screenshotDir !== "undefined" ? screenshotDir : ""
            if (dir && (problems.length > found || shift === 0))
                image.save(dir + "/software-seams-modepicker-" + data.tag + "-" + shift + ".png")
        }
        compare(problems.length, 0, problems.slice(0, 3).join("; "))
    }
}
