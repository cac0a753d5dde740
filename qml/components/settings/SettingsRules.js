.pragma library

// Value rules shared by the settings sections: how stored texts are read back
// and how typed texts are cleaned before they are stored.

// A stored whole number: decimal digits with an optional sign and blanks
// around; anything else is not a number (null).
function parseDecimal(text) {
    var s = text === undefined || text === null ? "" : String(text).trim()
    if (!/^[+-]?\d+$/.test(s))
        return null
    return parseInt(s, 10)
}

// The stored value when it lies within [low, high], else the fallback.
function intInRange(text, low, high, fallback) {
    var n = parseDecimal(text)
    return (n === null || n < low || n > high) ? fallback : n
}

// The stored value, or the fallback when it is 0 or not a number.
function intOrDefault(text, fallback) {
    var n = parseDecimal(text)
    return (n === null || n === 0) ? fallback : n
}

function clamp(value, low, high) {
    return Math.max(low, Math.min(high, value))
}

// A web address as stored: trimmed, without trailing slashes.
function cleanBaseUrl(text) {
    var s = text === undefined || text === null ? "" : String(text).trim()
    while (s.endsWith("/"))
        s = s.substring(0, s.length - 1)
    return s
}

// A typed text as stored: trimmed; empty gives the default.
function textOrDefault(text, fallback) {
    var s = text === undefined || text === null ? "" : String(text).trim()
    return s === "" ? fallback : s
}

// Half-second steps as seconds: "2" for 4, "2.5" for 5.
function halfStepsText(steps) {
    return steps % 2 === 0 ? String(steps / 2) : (steps / 2).toFixed(1)
}
