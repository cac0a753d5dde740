.pragma library
.import "../js/FileUrl.js" as FileUrl

// Picture settings hold a local path as the operator picked it; pages turn it
// into an image source. Texts that already are URLs are used unchanged.
function imageSource(value) {
    return FileUrl.toFileUrl(value)
}

// A file dialog's URL as a local path, decoded, so a folder with blanks or
// accented letters reads as the operator sees it.
function urlToLocalPath(url) {
    return FileUrl.toLocalPath(url)
}

// A stored path for a "Current: ..." line, without a leading "file:///" URL form.
function displayPath(value) {
    var p = value === undefined || value === null ? "" : String(value)
    if (p.startsWith("file:///"))
        return /^file:\/\/\/[A-Za-z]:/.test(p) ? p.substring(8) : p.substring(7)
    return p
}
