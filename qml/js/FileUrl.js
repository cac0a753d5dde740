.pragma library

// Local paths and "file:" URLs, converted one way for every page.
//
// A path becomes a URL with forward slashes whose absolute form keeps a POSIX
// root ("/home/a.png" -> "file:///home/a.png", "C:\a.png" -> "file:///C:/a.png");
// '%', '#' and '?' are escaped, as they would otherwise end the path part.
// A URL becomes a path again with its escapes decoded; a plain path is taken
// as it is (it may hold a literal '%').

var _scheme = /^[a-z][a-z0-9+.-]*:/i

function _text(value) {
    return value === undefined || value === null ? "" : String(value)
}

// A path as a "file:" URL, whatever it starts with.
function pathToFileUrl(path) {
    var p = _text(path)
    if (p === "")
        return ""
    p = p.replace(/\\/g, "/").replace(/%/g, "%25").replace(/#/g, "%23").replace(/\?/g, "%3F")
    return (p.charAt(0) === "/" ? "file://" : "file:///") + p
}

// A path or URL as an image source: URLs (file:, qrc:, http:, image: ...) stay
// as they are; a Windows drive letter is not taken for a scheme.
function toFileUrl(value) {
    var s = _text(value)
    if (s === "" || (_scheme.test(s) && !/^[A-Za-z]:[\/\\]/.test(s)))
        return s
    return pathToFileUrl(s)
}

function _decode(text) {
    try {
        return decodeURIComponent(text)
    } catch (e) {
        return text
    }
}

// A "file:" URL as a local path (query and fragment dropped, escapes decoded);
// a plain path as it is; "" for any other URL.
function toLocalPath(value) {
    var s = _text(value)
    if (s === "")
        return ""
    if (!/^file:/i.test(s))
        return /^[a-z][a-z0-9+.-]*:\/\//i.test(s) ? "" : s
    var rest = s.replace(/^file:(\/\/[^\/]*)?/i, "")
    var cut = rest.search(/[?#]/)
    if (cut >= 0)
        rest = rest.substring(0, cut)
    rest = _decode(rest)
    // "/C:/x" names a Windows drive path.
    if (/^\/[A-Za-z]:[\/\\]/.test(rest))
        rest = rest.substring(1)
    return rest
}

// A stored path for a "Current: ..." line, without a leading "file:///" URL form.
function displayPath(value) {
    var p = _text(value)
    if (p.startsWith("file:///"))
        return /^file:\/\/\/[A-Za-z]:/.test(p) ? p.substring(8) : p.substring(7)
    return p
}
