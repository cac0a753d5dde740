.pragma library

// Arithmetic of the default QR / date-time placement of a frame. Sizes are
// fractions: the QR side of the shown shorter side, the font of the shown height.

var FALLBACK_W = 1000
var FALLBACK_H = 1500
var MIN_QR_SIDE = 40

// Nearest whole number, halves upwards.
function roundHalfUp(value) {
    return Math.floor(value + 0.5)
}

// Frames of the QW410 family are made at 300 dpi, the others at 600. The
// family comes from printerConfig's rule.
function dpiForFamily(qw410Family) {
    return qw410Family ? 300 : 600
}

// The frame's pixel size from its side file; 1000 x 1500 when unknown.
function frameSize(meta) {
    var w = meta && Number(meta.width) > 0 ? Number(meta.width) : FALLBACK_W
    var h = meta && Number(meta.height) > 0 ? Number(meta.height) : FALLBACK_H
    return { width: w, height: h }
}

// A 9 mm QR code of at least 60 pixels, as a fraction of the shorter side.
function defaultQrSize(w, h, dpi) {
    var shortSide = Math.min(w, h)
    if (!(shortSide > 0))
        return 0.16
    var shortMm = shortSide / dpi * 25.4
    var fraction = shortMm > 0 ? 9.0 / shortMm : 0.16
    var pixels = Math.max(roundHalfUp(fraction * shortSide), 60)
    return pixels / shortSide
}

// Text 1.5 mm high, as a fraction of the height.
function defaultFontSize(h, dpi) {
    var heightMm = h / dpi * 25.4
    return heightMm > 0 ? 1.5 / heightMm : 0.045
}

function qrSide(size, aw, ah) {
    return Math.max(MIN_QR_SIDE, roundHalfUp(size * Math.min(aw, ah)))
}

function textPixelSize(fontSize, ah) {
    return Math.max(10, roundHalfUp(fontSize * ah))
}

// Bottom right, inside a margin.
function defaultQrPlace(aw, ah, side) {
    var s = Math.min(aw, ah)
    var m = Math.max(roundHalfUp(s * 0.06), 40)
    var bottom = Math.max(m - 20, 12)
    return { x: roundHalfUp(aw - side - m), y: roundHalfUp(ah - side - bottom) }
}

// Left of the QR code, bottoms aligned, 7 frame pixels apart.
function defaultDateTimePlace(frameW, aw, qrX, qrY, side, boxW, boxH) {
    var gap = frameW > 0 ? 7.0 / frameW * aw : 10
    return { x: roundHalfUp(qrX - boxW - gap), y: roundHalfUp(qrY + side - boxH) }
}

// A box kept inside the area (left/top win when it is larger than the area).
function clampInside(x, y, w, h, aw, ah) {
    return { x: Math.max(0, Math.min(x, aw - w)), y: Math.max(0, Math.min(y, ah - h)) }
}

function qrSliderRange(centre, aw, ah) {
    return { from: Math.max(40, centre * 0.4),
             to: Math.min(Math.max(41, Math.min(aw, ah) * 0.8), Math.max(centre * 1.6, 41)) }
}

function fontSliderRange(centre) {
    return { from: Math.max(0.01, centre * 0.4),
             to: Math.min(0.14, Math.max(centre * 1.6, 0.03)) }
}

function ratio(value, divisor) {
    return divisor > 0 ? value / divisor : 0
}

// What "Lưu" stores, from the boxes in shown pixels.
function savedValues(aw, ah, qr, dt) {
    var s = Math.min(aw, ah)
    return {
        qrX: ratio(qr.x, aw), qrY: ratio(qr.y, ah), qrSize: ratio(qr.side, s),
        dtX: ratio(dt.x + dt.width / 2, aw), dtY: ratio(dt.y + dt.height / 2, ah)
    }
}
