.pragma library

// Arithmetic of the window shell: design sizes per screen-ratio key, the
// letterbox scale and offsets, screen-ratio detection and the on-screen
// keyboard's geometry. Pure functions, so the table tests cover them.

var designWidth = 1920

// Ratio keys offered as presets, in the order detection compares them.
var detectionOrder = ["21:9", "16:9", "16:10", "3:2", "4:3"]

var presetSizes = {
    "16:9": [1920, 1080],
    "16:10": [1920, 1200],
    "4:3": [1920, 1440],
    "3:2": [1920, 1280],
    "21:9": [1920, 823]
}

// Parses "W:H" with two positive numbers; null for anything else.
function parseRatio(key) {
    var m = /^\s*(\d+(?:\.\d+)?)\s*:\s*(\d+(?:\.\d+)?)\s*$/.exec(String(key))
    if (!m)
        return null
    var w = parseFloat(m[1])
    var h = parseFloat(m[2])
    if (!(w > 0) || !(h > 0))
        return null
    return { w: w, h: h }
}

// Design surface size for a ratio key: {width, height}. "auto" takes the
// window's own ratio (no bars) at the usual design width: the pages are laid
// out in 1920 design pixels, and a surface as small as a 1280-pixel window cut
// off their titles and photo strips. Unknown or malformed keys give 1920 x 1080.
function ratioDesignSize(key, windowWidth, windowHeight) {
    if (key === "auto") {
        var w = Math.max(1, windowWidth)
        var h = Math.max(1, windowHeight)
        return { width: designWidth, height: Math.max(1, Math.round(designWidth * h / w)) }
    }
    if (presetSizes.hasOwnProperty(key))
        return { width: presetSizes[key][0], height: presetSizes[key][1] }
    var r = parseRatio(key)
    if (r)
        return { width: designWidth, height: Math.max(1, Math.round(designWidth * r.h / r.w)) }
    return { width: 1920, height: 1080 }
}

// Uniform scale that fits the design surface into the window.
function contentScale(windowWidth, windowHeight, designW, designH) {
    return Math.min(windowWidth / Math.max(1, designW), windowHeight / Math.max(1, designH))
}

// Top-left corner of the scaled surface, centred: {x, y}. The rest of the
// window is the letterbox (or pillarbox) bars.
function contentOffset(windowWidth, windowHeight, designW, designH, scale) {
    return { x: Math.round((windowWidth - designW * scale) / 2),
             y: Math.round((windowHeight - designH * scale) / 2) }
}

// Preset key closest to the screen's ratio; on a tie the earlier preset wins.
function detectRatio(screenWidth, screenHeight) {
    var ratio = screenWidth / Math.max(1, screenHeight)
    var best = detectionOrder[0]
    var bestDiff = Infinity
    for (var i = 0; i < detectionOrder.length; ++i) {
        var p = parseRatio(detectionOrder[i])
        var diff = Math.abs(ratio - p.w / p.h)
        if (diff < bestDiff) {
            bestDiff = diff
            best = detectionOrder[i]
        }
    }
    return best
}

// Share of the free screen area a window may take when 900 pixels high would
// not fit: room for the window manager's frame and title bar.
var screenFitShare = 0.95

// Window size for a ratio in windowed mode: 900 high, width to the design
// ratio, scaled down (ratio kept) when that would not fit the screen's free
// area availW x availH (when given). null for "auto" (the window keeps its size).
function windowSizeForRatio(key, designW, designH, availW, availH) {
    if (key === "auto")
        return null
    var width = 900 * designW / Math.max(1, designH)
    var height = 900
    var shrink = 1
    if (availW > 0 && width > availW)
        shrink = Math.min(shrink, availW * screenFitShare / width)
    if (availH > 0 && height > availH)
        shrink = Math.min(shrink, availH * screenFitShare / height)
    if (shrink === 1)
        return { width: Math.round(width), height: height }
    return { width: Math.floor(width * shrink), height: Math.floor(height * shrink) }
}

// Whether a custom ratio can be applied from the two typed numbers.
function customRatioValid(widthText, heightText) {
    var w = parseInt(widthText, 10)
    var h = parseInt(heightText, 10)
    return w > 0 && h > 0 && w <= 9999 && h <= 9999
}

// On-screen keyboard width: a share of the overlay, never above 92 %.
function keyboardWidth(overlayWidth, factor) {
    return Math.min(overlayWidth * factor, overlayWidth * 0.92)
}

// Side of the keyboard's round close button.
function keyboardCloseSize(panelWidth, parentHeight) {
    if (parentHeight === undefined || parentHeight === null)
        return panelWidth * 0.08
    return Math.min(panelWidth * 0.08, parentHeight * 0.055)
}

// How far content must move up (positive) or down (negative) so that the
// span top..bottom lies inside viewTop..viewBottom: 0 when it already does.
// A span taller than the view is aligned with the view's top.
function revealShift(top, bottom, viewTop, viewBottom) {
    if (bottom - top > viewBottom - viewTop || top < viewTop)
        return top - viewTop
    if (bottom > viewBottom)
        return bottom - viewBottom
    return 0
}

// A stored colour text as the theme takes it: "#rgb", "#rrggbb" or "#aarrggbb";
// anything else (a damaged setting) gives the fallback.
function colorText(text, fallback) {
    var t = String(text).trim()
    return /^#([0-9a-fA-F]{3}|[0-9a-fA-F]{6}|[0-9a-fA-F]{8})$/.test(t) ? t : fallback
}

// Whether a message of the event manager's error signal reports a success:
// the upload operations announce "... uploaded ... successfully!" there too.
function isSuccessNotice(message) {
    return /\bsuccessfully\b/i.test(String(message))
}

// A stored whole number, or the fallback when the text is not one.
function intSetting(text, fallback) {
    var t = String(text).trim()
    return /^-?\d+$/.test(t) ? parseInt(t, 10) : fallback
}
