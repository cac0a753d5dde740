.pragma library

// Rules of the result page that do not depend on items: the layout classes
// that decide how many strips a sheet carries, the initial placement and the
// limits of the QR and date-time boxes, the values handed to the overlay
// operations, and the print dialog's arithmetic.

var QR_MIN_SIZE = 40
var QR_MAX_FRACTION = 0.8
var DT_DEFAULT_FONT = 0.045
var DT_MIN_FONT = 0.02
var DT_MAX_FONT = 0.14
var DT_PALETTE = ["#000000", "#ffffff", "#ffff00", "#ffa500", "#ff4444",
                  "#44ff88", "#44ddff", "#ff44cc", "#aaaaaa", "#ff88cc"]

function clamp(value, low, high) {
    return Math.max(low, Math.min(high, value))
}

// Half away from zero, for sizes computed from real numbers.
function roundHalfAway(value) {
    return value < 0 ? -Math.round(-value) : Math.round(value)
}

// The printer family is the program's one rule, read from
// printerConfig.qw410Family (or printerConfig.isQw410Printer(name)); these
// helpers take its answer and never look at printer names themselves.

// Photos on one cut sheet: three on the QW410 family, two elsewhere.
function photosPerSheet(qw410Family) {
    return qw410Family ? 3 : 2
}

// The classes of the event's layout on the configured printer.
function layoutClasses(aspect, qw410Family, eventAutoCut, printerCutMode) {
    var qw410 = !!qw410Family
    var a = Number(aspect)
    var is5x10 = a > 0.38 && a <= 0.58
    var is5x15 = a <= 0.38
    var is15x5 = a > 2.0
    var cut = !!printerCutMode
    var autoCut = !!eventAutoCut
    var c = {
        qw410: qw410,
        is5x10: is5x10,
        is5x15: is5x15,
        is15x5: is15x5,
        qw410Cut: qw410 && is5x10 && cut,
        qw4105x15: qw410 && is5x15,
        rx1Cut: !qw410 && is5x15 && autoCut && cut,
        rx1HorizontalCut: !qw410 && is15x5 && autoCut && cut
    }
    c.twoQr = c.rx1Cut || c.qw4105x15
    c.stripCount = c.qw410Cut ? 3 : (c.twoQr ? 2 : 1)
    c.frameDpi = qw410 ? 300 : 600
    return c
}

// The QR overlay's mode for a class.
function qrMode(c) {
    if (c.qw410Cut)
        return "qw410cut"
    if (c.rx1HorizontalCut)
        return "2v"
    if (c.twoQr)
        return "2h"
    return "single"
}

// Strips and their direction for the date-time overlay.
function dateTimeStrips(c) {
    if (c.qw410Cut)
        return { count: 3, vertical: true }
    if (c.rx1HorizontalCut)
        return { count: 2, vertical: true }
    if (c.twoQr)
        return { count: 2, vertical: false }
    return { count: 1, vertical: false }
}

function _num(map, key) {
    var v = map ? Number(map[key]) : 0
    return isFinite(v) ? v : 0
}

// Millimetres on the frame as a fraction of its height / of its short edge.
function mmToHeightFraction(mm, meta, dpi) {
    var h = _num(meta, "height")
    return h > 0 ? mm / (h / dpi * 25.4) : 0
}
function mmToShortEdgeFraction(mm, meta, dpi) {
    var w = _num(meta, "width")
    var h = _num(meta, "height")
    return (w > 0 && h > 0) ? mm / (Math.min(w, h) / dpi * 25.4) : 0
}
function pixelsToHeightFraction(px, meta) {
    var h = _num(meta, "height")
    return h > 0 ? px / h : 0
}

function qrMaxSize(stripW, areaH) {
    return QR_MAX_FRACTION * Math.min(stripW, areaH)
}

function hasQrPreset(meta) {
    return !!(meta && meta.qrDefault && _num(meta.qrDefault, "size") > 0)
}

// Initial QR box: {x, y, size}, or null while the area has no size.
function qrPlacement(stripW, areaH, meta, c) {
    var sw = stripW, H = areaH
    if (!(sw > 0) || !(H > 0))
        return null
    var shortEdge = Math.min(sw, H)
    var em = Math.max(roundHalfAway(shortEdge * 0.06), 40)
    var bottomMargin = Math.max(em - 20, 12)
    var size, x, y
    if (hasQrPreset(meta)) {
        var p = meta.qrDefault
        size = roundHalfAway(_num(p, "size") * shortEdge)
        size = clamp(size, QR_MIN_SIZE, qrMaxSize(sw, H))
        size = Math.min(size, sw, H)
        x = clamp(roundHalfAway(_num(p, "x") * sw), 0, sw - size)
        y = clamp(roundHalfAway(_num(p, "y") * H), 0, H - size)
        return { x: x, y: y, size: size }
    }
    var fraction = mmToShortEdgeFraction(9, meta, c.frameDpi)
    var q = fraction > 0 ? roundHalfAway(fraction * shortEdge) : 0
    var fallback = c.qw4105x15 ? 0.15 : 0.16
    size = q !== 0 ? q : roundHalfAway(fallback * shortEdge)
    size = Math.max(size, 60)
    size = Math.min(size, (c.rx1HorizontalCut ? H : sw) - 2 * em)
    size = Math.max(1, size)
    x = Math.max(0, sw - size - em)
    y = c.qw4105x15 ? Math.max(0, roundHalfAway(0.88 * H) - size - bottomMargin)
                    : Math.max(0, H - size - bottomMargin)
    return { x: x, y: y, size: size }
}

// The QR box while dragged: inside the strip.
function qrDrag(x, y, size, stripW, areaH) {
    return { x: clamp(x, 0, Math.max(0, stripW - size)),
             y: clamp(y, 0, Math.max(0, areaH - size)) }
}

// The QR box while resized from its corner: the larger travel counts.
function qrResize(startSize, dx, dy, x, y, stripW, areaH) {
    var travel = Math.abs(dx) > Math.abs(dy) ? dx : dy
    var size = clamp(roundHalfAway(startSize + travel), QR_MIN_SIZE, qrMaxSize(stripW, areaH))
    return Math.max(0, Math.min(size, stripW - x, areaH - y))
}

// The QR box from the fractions qrValues gives, on a strip of another size
// (the guest's placement kept across a new picture): null while the area has
// no size or the fractions hold no box.
function qrFromValues(v, stripW, areaH) {
    if (!v || !(stripW > 0) || !(areaH > 0) || !(v.size > 0))
        return null
    var size = clamp(roundHalfAway(v.size * Math.min(stripW, areaH)), QR_MIN_SIZE,
                     qrMaxSize(stripW, areaH))
    size = Math.min(size, stripW, areaH)
    return { x: clamp(v.x * stripW, 0, stripW - size), y: clamp(v.y * areaH, 0, areaH - size),
             size: size }
}

// What the QR overlay is given: fractions of the strip, zero while hidden.
function qrValues(box, stripW, areaH, shown) {
    if (!shown || !(stripW > 0) || !(areaH > 0))
        return { x: 0, y: 0, size: 0 }
    return { x: box.x / stripW, y: box.y / areaH, size: box.size / Math.min(stripW, areaH) }
}

function hasDateTimePreset(meta) {
    return !!(meta && meta.dateTimeDefault && _num(meta.dateTimeDefault, "fontSize") > 0)
}

// The font fraction the date-time placement starts from.
function dateTimeFont(meta, c, current) {
    if (hasDateTimePreset(meta))
        return _num(meta.dateTimeDefault, "fontSize")
    var f = mmToHeightFraction(1.5, meta, c.frameDpi)
    return f > 0 ? f : current
}

function dateTimePixelSize(fraction, areaH) {
    return Math.max(12, roundHalfAway(fraction * areaH))
}

// Top-left of the date-time box a layout's preset asks for, or null without
// one. Without a preset the place is the C++ rule's
// (eventManager.defaultDateTimePlace), which keeps the box off the QR box.
function dateTimePresetPlacement(stripW, areaH, boxW, boxH, meta) {
    if (!hasDateTimePreset(meta))
        return null
    var p = meta.dateTimeDefault
    var x = _num(p, "x") * stripW - boxW / 2
    var y = _num(p, "y") * areaH - boxH / 2
    return { x: clamp(x, 0, Math.max(0, stripW - boxW)),
             y: clamp(y, 0, Math.max(0, areaH - boxH)) }
}

// Space between the QR box and the date box beside it: 7 output pixels of
// the frame, or 12 design pixels (at least 8) without a frame size.
// designPx: one design pixel in area pixels.
function dateTimeGap(meta, areaH, designPx) {
    var gap = pixelsToHeightFraction(7, meta) * areaH
    return gap > 0 ? gap : Math.max(8, 12 * designPx)
}

// Colour for the stamp from the mean luminance under it.
function colorForLuminance(luminance) {
    return luminance > 0.55 ? "#000000" : "#ffffff"
}

// The region sampled around the date-time box, as fractions of the shown
// image (imageW: the whole painted image, which holds two strips side by side
// for a QW410 5x15 layout).
function dateTimeSampleRegion(x, y, boxW, boxH, imageW, areaH) {
    return { cx: (x + boxW / 2) / imageW, cy: (y + boxH / 2) / areaH,
             w: Math.min(1, 1.2 * boxW / imageW), h: Math.min(1, 1.5 * boxH / areaH) }
}

function dateTimeDrag(x, y, boxW, boxH, stripW, areaH) {
    return { x: clamp(x, 0, Math.max(0, stripW - boxW)),
             y: clamp(y, 0, Math.max(0, areaH - boxH)) }
}

// The font fraction while the box is resized from its corner; the grown box
// stays inside the strip.
function dateTimeResize(startFont, dx, dy, areaH, currentFont, x, y, boxW, boxH, stripW) {
    var travel = Math.abs(dx) > Math.abs(dy) ? dx : dy
    var f = clamp(startFont + (areaH > 0 ? travel / areaH : 0), DT_MIN_FONT, DT_MAX_FONT)
    if (boxW > 0 && boxH > 0) {
        f = Math.min(f, currentFont * (stripW - x) / boxW)
        f = Math.min(f, currentFont * (areaH - y) / boxH)
    }
    return f
}

function dateTimeValues(x, y, boxW, boxH, stripW, areaH) {
    return { cx: stripW > 0 ? (x + boxW / 2) / stripW : 0,
             cy: areaH > 0 ? (y + boxH / 2) / areaH : 0 }
}

function dateTimeTexts(date) {
    var d = date || new Date()
    var two = function(n) { return (n < 10 ? "0" : "") + n }
    return { time: two(d.getHours()) + "h" + two(d.getMinutes()), day: two(d.getDate()),
             month: two(d.getMonth() + 1), year: String(d.getFullYear()) }
}

// ---- printing ----

// Sheets for a number of photos.
function sheetsFor(photos, cutMode, perSheet) {
    return cutMode ? Math.ceil(photos / perSheet) : photos
}

function dialogStep(cutMode, perSheet) {
    return cutMode ? perSheet : 1
}
function dialogMax(cutMode, perSheet) {
    return cutMode ? 4 * perSheet : 4
}

// Dots per inch from "300dpi"/"600dpi"; 600 without a leading number.
function dpiOf(resolution) {
    var m = /^\s*(\d+)/.exec(String(resolution || ""))
    var v = m ? parseInt(m[1], 10) : 0
    return v > 0 ? v : 600
}

// Countdown seconds from the setting; anything but a positive number is the
// fallback (the setting's default).
function countdownSeconds(text, fallback) {
    var s = String(text === undefined || text === null ? "" : text).trim()
    if (!/^\d+$/.test(s))
        return fallback
    var v = parseInt(s, 10)
    return v > 0 ? v : fallback
}

// A local path for the printer from a path or a "file:" URL; only a URL is
// percent-decoded, a plain path may hold a "%" of its own.
function printPath(path) {
    var p = String(path || "")
    if (p.indexOf("file:") !== 0)
        return p
    if (p.indexOf("file:///") === 0) {
        p = p.substring(7)
        if (p.length > 2 && p.charAt(0) === "/" && p.charAt(2) === ":")
            p = p.substring(1)
    } else if (p.indexOf("file://") === 0) {
        p = p.substring(7)
    } else if (p.indexOf("file:") === 0) {
        p = p.substring(5)
    }
    try {
        return decodeURIComponent(p)
    } catch (e) {
        return p // a lone "%" in a file name
    }
}
