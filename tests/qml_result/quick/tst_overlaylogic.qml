import QtQuick
import QtTest
import "../../../qml/components/result/OverlayLogic.js" as Overlay

// Placement, limits and print arithmetic of the result page.
TestCase {
    name: "OverlayLogic"

    function test_layoutClasses_data() {
        return [
            { tag: "QW410 5x10 with cutting", aspect: 0.5, printer: "DS-QW410", autoCut: false,
              cut: true, strips: 3, mode: "qw410cut", dtCount: 3, dtVertical: true,
              stripHalf: false },
            { tag: "QW-410 5x15 without cutting", aspect: 0.33, printer: "QW-410", autoCut: false,
              cut: false, strips: 2, mode: "2h", dtCount: 2, dtVertical: false, stripHalf: true },
            { tag: "lower-case qw410 is the same family", aspect: 0.5,
              printer: "ds-qw410", autoCut: true, cut: true, strips: 3, mode: "qw410cut",
              dtCount: 3, dtVertical: true, stripHalf: false },
            { tag: "RX1 5x15 cut", aspect: 0.33, printer: "DS-RX1", autoCut: true, cut: true,
              strips: 2, mode: "2h", dtCount: 2, dtVertical: false, stripHalf: false },
            { tag: "RX1 5x15 cut but the event does not cut", aspect: 0.33, printer: "DS-RX1",
              autoCut: false, cut: true, strips: 1, mode: "single", dtCount: 1,
              dtVertical: false, stripHalf: false },
            { tag: "RX1 15x5 cut", aspect: 3.0, printer: "DS-RX1", autoCut: true, cut: true,
              strips: 1, mode: "2v", dtCount: 2, dtVertical: true, stripHalf: false },
            { tag: "6x4 sheet", aspect: 1.5, printer: "DS-RX1", autoCut: true, cut: true,
              strips: 1, mode: "single", dtCount: 1, dtVertical: false, stripHalf: false },
            { tag: "5x10 on RX1 is a single strip", aspect: 0.5, printer: "DS-RX1",
              autoCut: true, cut: true, strips: 1, mode: "single", dtCount: 1,
              dtVertical: false, stripHalf: false }
        ]
    }

    function test_layoutClasses(data) {
        var c = Overlay.layoutClasses(data.aspect, printerConfig.isQw410Printer(data.printer),
                                      data.autoCut, data.cut)
        compare(c.stripCount, data.strips)
        compare(Overlay.qrMode(c), data.mode)
        var s = Overlay.dateTimeStrips(c)
        compare(s.count, data.dtCount)
        compare(s.vertical, data.dtVertical)
        compare(c.qw4105x15, data.stripHalf)
    }

    function test_qrPlacement_data() {
        var plain = Overlay.layoutClasses(1.5, false, false, false)
        var qw5x15 = Overlay.layoutClasses(0.33, true, false, false)
        var rx1h = Overlay.layoutClasses(3.0, false, true, true)
        return [
            { tag: "no metadata: 16 % of the short edge, bottom right", sw: 600, h: 900,
              meta: {}, c: plain, size: 96, x: 464, y: 784 },
            { tag: "no metadata QW410 5x15: 15 %, at least 60, above 88 %", sw: 300, h: 900,
              meta: {}, c: qw5x15, size: 60, x: 200, y: 712 },
            { tag: "9 mm on the frame's short edge", sw: 400, h: 1200,
              meta: { width: 1200, height: 3600 }, c: plain, size: 71, x: 289, y: 1109 },
            { tag: "preset size 0.9 is held to 0.8 of the short edge", sw: 600, h: 900,
              meta: { qrDefault: { x: 0.9, y: 0.9, size: 0.9 } }, c: plain, size: 480,
              x: 120, y: 420 },
            { tag: "preset inside", sw: 600, h: 900,
              meta: { qrDefault: { x: 0.1, y: 0.2, size: 0.25 } }, c: plain, size: 150,
              x: 60, y: 180 },
            { tag: "preset size 0 counts as none", sw: 600, h: 900,
              meta: { qrDefault: { x: 0.1, y: 0.2, size: 0 } }, c: plain, size: 96, x: 464,
              y: 784 },
            { tag: "RX1 15x5: limited by the height", sw: 1200, h: 400, meta: {}, c: rx1h,
              size: 64, x: 1096, y: 316 }
        ]
    }

    function test_qrPlacement(data) {
        var p = Overlay.qrPlacement(data.sw, data.h, data.meta, data.c)
        compare(p.size, data.size)
        compare(p.x, data.x)
        compare(p.y, data.y)
        // always inside the strip
        verify(p.x >= 0 && p.x + p.size <= data.sw)
        verify(p.y >= 0 && p.y + p.size <= data.h)
    }

    function test_qrPlacementWithoutArea() {
        compare(Overlay.qrPlacement(0, 900, {}, Overlay.layoutClasses(1, false, false, false)),
                null)
    }

    function test_qrResize_data() {
        return [
            { tag: "horizontal travel wins", start: 100, dx: 30, dy: 10, x: 0, y: 0, size: 130 },
            { tag: "vertical travel wins, signed", start: 100, dx: 10, dy: -50, x: 0, y: 0,
              size: 50 },
            { tag: "not below 40", start: 100, dx: -100, dy: 0, x: 0, y: 0, size: 40 },
            { tag: "not above 0.8 of the short edge", start: 100, dx: 900, dy: 0, x: 0, y: 0,
              size: 480 },
            { tag: "not past the right edge", start: 80, dx: 100, dy: 0, x: 500, y: 0,
              size: 100 },
            { tag: "not past the bottom", start: 80, dx: 0, dy: 300, x: 0, y: 800, size: 100 }
        ]
    }

    function test_qrResize(data) {
        compare(Overlay.qrResize(data.start, data.dx, data.dy, data.x, data.y, 600, 900),
                data.size)
    }

    function test_qrValues() {
        var v = Overlay.qrValues({ x: 150, y: 450, size: 120 }, 300, 900, true)
        fuzzyCompare(v.x, 0.5, 1e-9)
        fuzzyCompare(v.y, 0.5, 1e-9)
        fuzzyCompare(v.size, 0.4, 1e-9)
        v = Overlay.qrValues({ x: 150, y: 450, size: 120 }, 300, 900, false)
        compare([v.x, v.y, v.size], [0, 0, 0])
    }

    // The preset's centre, held inside; without a preset the C++ rule places
    // the box (tst_overlayplacement).
    function test_dateTimePresetPlacement_data() {
        return [
            { tag: "preset centre", meta: { dateTimeDefault: { x: 0.5, y: 0.5, fontSize: 0.03 } },
              w: 200, bh: 40, x: 200, y: 430 },
            { tag: "preset at the edge held inside",
              meta: { dateTimeDefault: { x: 1.0, y: 1.0, fontSize: 0.03 } },
              w: 200, bh: 40, x: 400, y: 860 },
            { tag: "no preset", meta: {}, w: 200, bh: 40, none: true }
        ]
    }

    function test_dateTimePresetPlacement(data) {
        var p = Overlay.dateTimePresetPlacement(600, 900, data.w, data.bh, data.meta)
        if (data.none) {
            compare(p, null)
            return
        }
        fuzzyCompare(p.x, data.x, 1e-9)
        fuzzyCompare(p.y, data.y, 1e-9)
    }

    function test_dateTimeGap_data() {
        return [
            { tag: "7 output pixels of the frame", meta: { width: 1200, height: 1800 },
              designPx: 1, gap: 3.5 },
            { tag: "without a frame size 12 design pixels", meta: {}, designPx: 1, gap: 12 },
            { tag: "never under 8", meta: {}, designPx: 0.5, gap: 8 }
        ]
    }

    function test_dateTimeGap(data) {
        fuzzyCompare(Overlay.dateTimeGap(data.meta, 900, data.designPx), data.gap, 1e-9)
    }

    function test_dateTimeFont_data() {
        var plain = Overlay.layoutClasses(1.5, false, false, false)
        var qw = Overlay.layoutClasses(0.5, true, false, false)
        return [
            { tag: "preset", meta: { dateTimeDefault: { x: 0.5, y: 0.5, fontSize: 0.07 } },
              c: plain, current: 0.045, font: 0.07 },
            { tag: "1.5 mm of a 6 inch frame at 600 dpi", meta: { width: 2400, height: 3600 },
              c: plain, current: 0.045, font: 1.5 / 152.4 },
            { tag: "QW410 frames are 300 dpi", meta: { width: 600, height: 1800 }, c: qw,
              current: 0.045, font: 1.5 / 152.4 },
            { tag: "no size keeps the current value", meta: {}, c: plain, current: 0.06,
              font: 0.06 }
        ]
    }

    function test_dateTimeFont(data) {
        fuzzyCompare(Overlay.dateTimeFont(data.meta, data.c, data.current), data.font, 1e-9)
    }

    function test_dateTimeResize_data() {
        return [
            { tag: "grows with the larger travel", start: 0.045, dx: 90, dy: 10, x: 0, y: 0,
              bw: 100, bh: 20, font: 0.145 > 0.14 ? 0.14 : 0.145 },
            { tag: "shrinks, not below 0.02", start: 0.045, dx: 0, dy: -500, x: 0, y: 0,
              bw: 100, bh: 20, font: 0.02 },
            { tag: "at the bottom right corner it cannot grow past the edges", start: 0.045,
              dx: 300, dy: 300, x: 500, y: 860, bw: 100, bh: 40, font: 0.045 }
        ]
    }

    function test_dateTimeResize(data) {
        var f = Overlay.dateTimeResize(data.start, data.dx, data.dy, 900, 0.045, data.x,
                                       data.y, data.bw, data.bh, 600)
        fuzzyCompare(f, data.font, 1e-9)
    }

    function test_luminance() {
        compare(Overlay.colorForLuminance(0.8), "#000000")
        compare(Overlay.colorForLuminance(0.55), "#ffffff")
        compare(Overlay.colorForLuminance(0.1), "#ffffff")
    }

    function test_countdownSeconds_data() {
        return [
            { tag: "number", text: "45", seconds: 45 },
            { tag: "letters", text: "abc", seconds: 30 },
            { tag: "zero", text: "0", seconds: 30 },
            { tag: "negative", text: "-5", seconds: 30 },
            { tag: "empty", text: "", seconds: 30 },
            { tag: "spaces", text: " 12 ", seconds: 12 }
        ]
    }

    function test_countdownSeconds(data) {
        compare(Overlay.countdownSeconds(data.text, 30), data.seconds)
    }

    function test_printPath_data() {
        return [
            { tag: "unix URL keeps its root", path: "file:///home/a/b%20c.jpg",
              clean: "/home/a/b c.jpg" },
            { tag: "windows URL", path: "file:///C:/x/y.jpg", clean: "C:/x/y.jpg" },
            { tag: "plain path with a percent stays", path: "/tmp/50%25.jpg",
              clean: "/tmp/50%25.jpg" },
            { tag: "broken escape stays", path: "file:///tmp/a%zz.jpg", clean: "/tmp/a%zz.jpg" },
            { tag: "unicode", path: "file:///tmp/Ti%E1%BB%87c.jpg", clean: "/tmp/Tiệc.jpg" }
        ]
    }

    function test_printPath(data) {
        compare(Overlay.printPath(data.path), data.clean)
    }

    function test_dpi_data() {
        return [
            { tag: "300dpi", text: "300dpi", dpi: 300 },
            { tag: "600dpi", text: "600dpi", dpi: 600 },
            { tag: "garbage", text: "high", dpi: 600 },
            { tag: "empty", text: "", dpi: 600 }
        ]
    }

    function test_dpi(data) {
        compare(Overlay.dpiOf(data.text), data.dpi)
    }
}
