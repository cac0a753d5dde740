.pragma library
.import "../../js/FileUrl.js" as FileUrl

// Path and URL helpers of the looks pages. Local paths become "file:" URLs that
// are valid on every platform ("/home/x.png" -> "file:///home/x.png",
// "C:\x.png" -> "file:///C:/x.png"); URLs become local paths again, with their
// percent-escapes decoded.

// A preview URL without its "?t=<digits>" cache-busting tail.
function stripTimeTail(url) {
    if (url === undefined || url === null)
        return ""
    return String(url).replace(/\?t=\d*$/, "")
}

// A "file:" URL (or a plain path) as a local path; a "?t=" tail is dropped.
function toLocalPath(url) {
    return FileUrl.toLocalPath(stripTimeTail(url))
}

// The last path component of a path or URL.
function fileName(path) {
    var text = String(path || "").replace(/\\/g, "/")
    var slash = text.lastIndexOf("/")
    return slash >= 0 ? text.substring(slash + 1) : text
}
