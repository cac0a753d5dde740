.pragma library

// An event name the dashboard accepts: at least two characters once trimmed,
// only ASCII letters, digits, blanks, "_" and "-" (folder names stay portable).
function isValidEventName(text) {
    var s = text === undefined || text === null ? "" : String(text).trim()
    return s.length >= 2 && /^[A-Za-z0-9 _-]+$/.test(s)
}
