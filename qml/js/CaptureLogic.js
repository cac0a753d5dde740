.pragma library
.import "FileUrl.js" as FileUrl

// View helpers of the capture pages: file URLs, setting parsing and the photo lists handed on.

// A picture setting: kept when it is already a URL, else a local path made into a URL.
function pictureUrl(setting) {
    return FileUrl.toFileUrl(setting)
}

// A whole positive number from a setting text; anything else (empty, text, 0, negative)
// gives the fallback.
function positiveInt(text, fallback) {
    var s = String(text === undefined || text === null ? "" : text).trim()
    if (!/^[+]?\d+$/.test(s))
        return fallback
    var value = parseInt(s, 10)
    return value > 0 ? value : fallback
}

// A whole number from a setting text accepted only inside [low, high].
function intInRange(text, low, high, fallback) {
    var s = String(text === undefined || text === null ? "" : text).trim()
    if (!/^[+-]?\d+$/.test(s))
        return fallback
    var value = parseInt(s, 10)
    return value >= low && value <= high ? value : fallback
}

function number(value, fallback) {
    var n = Number(value)
    return isFinite(n) ? Math.floor(n) : fallback
}

// Number of shots of a capture session from the event's details: the manual count in
// shooting mode 1 (when set), else the layout's slot count (when known), else the given total.
function photoCountFor(eventData, total) {
    if (!eventData)
        return total
    var mode = number(eventData.shootingMode, 0)
    var slots = number(eventData.layoutSlotCount, 0)
    var manual = number(eventData.manualPhotoCount, 0)
    if (mode === 1) {
        if (manual > 0)
            return manual
        return slots > 0 ? slots : total
    }
    return slots > 0 ? slots : total
}

// The countdown of a slot: the first-shot value for slot 0, else the next-shot value; 3 when
// the event has none.
function countdownFor(eventData, index) {
    var value = eventData ? number(index === 0 ? eventData.firstShotCountdown
                                               : eventData.nextShotCountdown, 0) : 0
    return value > 0 ? value : 3
}

function shotIntervalMs(eventData) {
    var value = eventData ? number(eventData.shotInterval, 0) : 0
    return value > 0 ? value : 2000
}

// The file name of a path, backslashes counting as separators.
function fileName(path) {
    var text = String(path).replace(/\\/g, "/")
    return text.substring(text.lastIndexOf("/") + 1)
}

// "mm:ss" of a number of seconds.
function clock(seconds) {
    var s = Math.max(0, Math.floor(seconds))
    var m = Math.floor(s / 60)
    var r = s % 60
    return (m < 10 ? "0" : "") + m + ":" + (r < 10 ? "0" : "") + r
}
