.pragma library
.import "../../js/FileUrl.js" as FileUrl

// Rules of the photo arrangement page that do not depend on items: path
// forms, pan and zoom limits, the frame switcher's filter and the retake
// lookup. Kept free of QML objects so that they can be checked one by one.

var MIN_SCALE = 1.0
var MAX_SCALE = 3.0
var THIN_STRIP_ASPECT = 0.38   // at or below: a 5x15 strip
var UNKNOWN_ASPECT = 0.72      // a layout whose side file lacks a size

function _isWindows() {
    return typeof Qt !== "undefined" && Qt.platform && Qt.platform.os === "windows"
}

// A local path from a plain path or a "file:" URL. On Windows the drive
// letter follows the three slashes; elsewhere the third slash is the root of
// the path and stays.
function cleanPath(path) {
    var p = path === undefined || path === null ? "" : String(path)
    if (p.indexOf("file:///") === 0) {
        p = p.substring(7) // keeps the leading "/"
        if (p.length > 2 && p.charAt(0) === "/" && p.charAt(2) === ":")
            p = p.substring(1)
    } else if (p.indexOf("file://") === 0) {
        p = p.substring(7)
    }
    if (_isWindows() && p.length > 2 && p.charAt(0) === "/" && p.charAt(2) === ":")
        p = p.substring(1)
    return p
}

function clamp(value, low, high) {
    return Math.max(low, Math.min(high, value))
}

// How far a photo may move inside its slot, as fractions of the slot size:
// the overhang of the cover fit on each side plus what the zoom adds.
function panLimits(slotW, slotH, photoW, photoH, scale) {
    var slotAR = slotH > 0 ? slotW / slotH : 1.0
    var photoAR = (photoW > 0 && photoH > 0) ? photoW / photoH : slotAR
    var s = scale > 0 ? scale : 1.0
    var maxTx = photoAR > slotAR ? (photoAR / slotAR - 1) / 2 : 0
    var maxTy = photoAR < slotAR ? (slotAR / photoAR - 1) / 2 : 0
    return { maxTx: maxTx + (s - 1) / 2, maxTy: maxTy + (s - 1) / 2 }
}

// A transform with its offsets pulled back inside the limits.
function constrain(slotW, slotH, photoW, photoH, scale, tx, ty) {
    var lim = panLimits(slotW, slotH, photoW, photoH, scale)
    return { tx: clamp(tx, -lim.maxTx, lim.maxTx), ty: clamp(ty, -lim.maxTy, lim.maxTy) }
}

function clampScale(scale) {
    return clamp(scale, MIN_SCALE, MAX_SCALE)
}

// One wheel notch (120) zooms by 10 %.
function wheelScale(current, angleDeltaY) {
    var s = current > 0 ? current : 1.0
    return clampScale(s * Math.pow(1.1, angleDeltaY / 120))
}

// The cover fit of a photo in a slot before pan and zoom: size and top-left.
function coverRect(slotW, slotH, photoW, photoH) {
    if (!(photoW > 0 && photoH > 0) || !(slotW > 0 && slotH > 0))
        return { x: 0, y: 0, width: slotW, height: slotH }
    var slotAR = slotW / slotH
    var photoAR = photoW / photoH
    var w, h
    if (photoAR > slotAR) {
        h = slotH
        w = slotH * photoAR
    } else {
        w = slotW
        h = slotW / photoAR
    }
    return { x: (slotW - w) / 2, y: (slotH - h) / 2, width: w, height: h }
}

// The category of a layout file: the name before "__" (when something
// precedes it), "Khác" otherwise.
function layoutCategory(fileName) {
    var name = String(fileName || "").replace(/\.png$/i, "")
    var cut = name.indexOf("__")
    return cut > 0 ? name.substring(0, cut) : "Khác"
}

function layoutAspect(metadata) {
    var w = metadata ? Number(metadata.width) : 0
    var h = metadata ? Number(metadata.height) : 0
    if (!(w > 0) || !(h > 0))
        return UNKNOWN_ASPECT
    return w / h
}

// The layouts the frame switcher offers, in the order given.
function filterLayouts(layouts, frameType, collectionId) {
    var out = []
    if (!layouts)
        return out
    for (var i = 0; i < layouts.length; ++i) {
        var entry = layouts[i]
        if (!entry || !entry.path)
            continue
        var aspect = layoutAspect(entry.metadata)
        if (frameType === "5x15" && aspect > THIN_STRIP_ASPECT)
            continue
        if (frameType === "10x15" && aspect <= THIN_STRIP_ASPECT)
            continue
        if (collectionId && layoutCategory(entry.fileName) !== collectionId)
            continue
        out.push(entry)
    }
    return out
}

// Index of the entry whose path names the same file as path, or -1.
function indexOfPath(entries, path) {
    var wanted = cleanPath(path)
    for (var i = 0; i < entries.length; ++i)
        if (cleanPath(entries[i].path) === wanted)
            return i
    return -1
}

// The strip index to retake: the previewed index, or for a preview taken from
// a slot, the strip photo with that path; -1 when there is none.
function retakeIndex(previewIndex, previewPath, photos) {
    if (previewIndex >= 0)
        return previewIndex
    var wanted = cleanPath(previewPath)
    if (wanted === "" || !photos)
        return -1
    for (var i = 0; i < photos.length; ++i)
        if (cleanPath(photos[i]) === wanted)
            return i
    return -1
}

// The thumbnail cells of the left panel.
function thumbCell(panelWidth) {
    var w = Math.floor((panelWidth - 16 - 12) / 3)
    return { width: w, height: Math.round(w * 150 / 215) }
}
