.pragma library
.import "FileUrl.js" as FileUrl

// View helpers of the guest session pages: setting parsing, picture sources,
// layout filtering and carousel metrics. Money is PaymentCalculator's.

// Largest idle delay a Timer interval (a 32-bit int of milliseconds) can hold.
var MAX_TIMER_MS = 2147483647

function isOn(value) {
    return String(value) === "true"
}

// A whole decimal number ("  42 ", "+7", "-3"), or NaN for anything else
// ("12abc", "1.5", "", "0x10").
function parseDecimal(text) {
    var s = (text === undefined || text === null) ? "" : String(text).trim()
    if (!/^[+-]?[0-9]+$/.test(s))
        return NaN
    return parseInt(s, 10)
}

// Idle return delay in milliseconds; 0 switches the idle return off.
function idleTimeoutMs(text) {
    var seconds = parseDecimal(text)
    if (isNaN(seconds) || seconds <= 0)
        return 0
    return Math.min(MAX_TIMER_MS, seconds * 1000)
}

// Copies used when the print-quantity page is skipped; never below one.
function defaultPrintQty(text) {
    var qty = parseDecimal(text)
    if (isNaN(qty) || qty < 1)
        return 1
    return qty
}

// Long edge of the session video; unparsable or not positive gives the fallback
// (the setting's default).
function videoResolution(text, fallback) {
    var px = parseDecimal(text)
    return (isNaN(px) || px <= 0) ? fallback : px
}

// Any list-like value (JS array, QVariantList, QStringList) as a JS array.
function toArray(value) {
    var out = []
    if (!value || typeof value.length !== "number")
        return out
    for (var i = 0; i < value.length; ++i)
        out.push(value[i])
    return out
}

// Photos handed to the arrangement page: the new shots, then every shot
// replaced by a retake that is not among them.
function arrangementPhotos(newPhotos, uploadPhotos) {
    var photos = toArray(newPhotos)
    var extra = toArray(uploadPhotos)
    for (var i = 0; i < extra.length; ++i) {
        var p = extra[i]
        if (p && photos.indexOf(p) < 0)
            photos.push(p)
    }
    return photos
}

// A stored picture path as an image source. Values with one of the given
// schemes pass unchanged; anything else is a local path made into a URL.
function imageSource(value, passSchemes) {
    var s = (value === undefined || value === null) ? "" : String(value)
    if (s === "")
        return ""
    var schemes = passSchemes || ["http", "file:", "qrc:"]
    for (var i = 0; i < schemes.length; ++i) {
        if (s.indexOf(schemes[i]) === 0)
            return s
    }
    return FileUrl.pathToFileUrl(s)
}

// The idle screen passes only "file:" values unchanged.
function idleImageSource(value) {
    return imageSource(value, ["file:"])
}

// Category names of "frame_categories": split at "|", trimmed, blanks dropped.
function splitCategories(text) {
    var parts = String(text === undefined || text === null ? "" : text).split("|")
    var out = []
    for (var i = 0; i < parts.length; ++i) {
        var name = parts[i].trim()
        if (name !== "")
            out.push(name)
    }
    return out
}

// The category of a layout file: the text before the first "__" of its
// name, or "Khác" when the name has no such prefix.
function categoryOf(fileName) {
    var base = String(fileName === undefined || fileName === null ? "" : fileName)
    if (/\.png$/i.test(base))
        base = base.substring(0, base.length - 4)
    var at = base.indexOf("__")
    return at > 0 ? base.substring(0, at) : "Khác"
}

var STRIP_ASPECT_LIMIT = 0.38
var DEFAULT_LAYOUT_ASPECT = 0.72

function _metaNumber(metadata, key) {
    if (!metadata)
        return 0
    var n = Number(metadata[key])
    return isFinite(n) && n > 0 ? n : 0
}

// The rows of the layout carousel from requestLayouts' entries.
function layoutRows(entries, frameType, collectionId) {
    var rows = []
    var list = toArray(entries)
    for (var i = 0; i < list.length; ++i) {
        var entry = list[i]
        if (!entry)
            continue
        var meta = entry.metadata
        var w = _metaNumber(meta, "width")
        var h = _metaNumber(meta, "height")
        var aspect = (w > 0 && h > 0) ? w / h : DEFAULT_LAYOUT_ASPECT
        if (frameType === "5x15" && aspect > STRIP_ASPECT_LIMIT)
            continue
        if (frameType === "10x15" && aspect <= STRIP_ASPECT_LIMIT)
            continue
        var fileName = entry.fileName ? String(entry.fileName) : ""
        if (collectionId && categoryOf(fileName) !== collectionId)
            continue
        var slots = Math.round(_metaNumber(meta, "slot_count"))
        rows.push({
            fileName: fileName,
            path: entry.path ? String(entry.path) : "",
            slotCount: slots > 0 ? slots : 3,
            layoutWidth: w,
            layoutHeight: h
        })
    }
    return rows
}

// "layout_preview_count" as a number; unparsable gives 0 (the classic view).
function previewCount(text) {
    var n = parseDecimal(text)
    return (isNaN(n) || n < 0) ? 0 : n
}

// Carousel spacing as a fraction of the page width.
function carouselSpacingFraction(n) {
    if (n <= 7)
        return 0.047
    if (n <= 11)
        return 0.025
    return 0.015
}

function carouselSlotWidth(n, width, height, spacing) {
    if (n <= 0)
        return Math.round(Math.min(height * 0.62, width * 0.34))
    return Math.round(Math.min((width - spacing * (n - 1)) / n, height * 0.62))
}

// How many slot widths the centred layout may take.
function currentItemScale(n) {
    if (n <= 0)
        return 2.4
    if (n <= 3)
        return 1.5
    if (n <= 5)
        return 2.0
    if (n <= 7)
        return 2.4
    if (n <= 11)
        return 3.2
    if (n <= 13)
        return 3.8
    return 4.4
}

// One brightness step in a list ordered darker to brighter: { index } of the
// next entry, or { limit: true } past an end. A current value missing from
// the list starts from the middle entry.
function brightnessStep(list, current, direction) {
    var values = toArray(list)
    var at = values.indexOf(current)
    if (at < 0)
        at = Math.floor(values.length / 2)
    var next = at + direction
    if (next < 0 || next >= values.length)
        return { limit: true, index: -1 }
    return { limit: false, index: next }
}
