.pragma library

// Path and URL helpers of the looks pages. Local paths become "file:" URLs that
// are valid on every platform ("/home/x.png" -> "file:///home/x.png",
// "C:\x.png" -> "file:///C:/x.png"); URLs become local paths again, with their
// percent-escapes decoded.

// A plain path as an image source; "" stays "", "file:" texts are kept.
function toFileUrl(path) {
    if (path === undefined || path === null)
        return ""
    var text = String(path)
    if (text === "" || text.indexOf("file:") === 0 || text.indexOf("qrc:") === 0
            || text.indexOf("http") === 0 || text.indexOf("image:") === 0)
        return text
    text = text.replace(/\\/g, "/")
    // Characters that would end the path part of a URL.
    text = text.replace(/%/g, "%25").replace(/#/g, "%23").replace(/\?/g, "%3F")
    return text.charAt(0) === "/" ? "file://" + text : "file:///" + text
}

// A preview URL without its "?t=<digits>" cache-busting tail.
function stripTimeTail(url) {
    if (url === undefined || url === null)
        return ""
    return String(url).replace(/\?t=\d*$/, "")
}

function _decode(text) {
    try {
        return decodeURIComponent(text)
    } catch (e) {
        return text
    }
}

// A "file:" URL (or a plain path) as a local path; a "?t=" tail is dropped.
function toLocalPath(url) {
    var text = stripTimeTail(url)
    if (text.indexOf("file:") !== 0)
        return text
    var rest = text.substring(5)
    if (rest.indexOf("//") === 0) {
        rest = rest.substring(2)
        // "file://host/path" is not expected; an empty host is the usual form.
        if (rest.charAt(0) !== "/")
            rest = "/" + rest
    }
    // "/C:/x" is a Windows drive path.
    if (/^\/[A-Za-z]:[\/\\]/.test(rest))
        rest = rest.substring(1)
    return _decode(rest)
}

// The last path component of a path or URL.
function fileName(path) {
    var text = String(path || "").replace(/\\/g, "/")
    var slash = text.lastIndexOf("/")
    return slash >= 0 ? text.substring(slash + 1) : text
}
