.pragma library

// Picture settings hold a local path as the operator picked it; pages turn it
// into an image source. Texts that already are URLs are used unchanged.
function imageSource(value) {
    var p = value === undefined || value === null ? "" : String(value)
    if (p === "")
        return ""
    if (p.startsWith("http") || p.startsWith("file:") || p.startsWith("qrc:"))
        return p
    // "C:\x\y.png" -> "file:///C:/x/y.png"; "/home/x.png" -> "file:///home/x.png".
    return "file:///" + p.replace(/\\/g, "/").replace(/^\/+/, "")
}

// A file dialog's URL as a local path: "file://" goes, the rest is decoded,
// so a folder with blanks or accented letters reads as the operator sees it.
function urlToLocalPath(url) {
    var s = url === undefined || url === null ? "" : String(url)
    if (s.startsWith("file:///") && /^file:\/\/\/[A-Za-z]:/.test(s))
        s = s.substring(8)
    else if (s.startsWith("file://"))
        s = s.substring(7)
    else if (s.startsWith("file:"))
        s = s.substring(5)
    try {
        return decodeURIComponent(s)
    } catch (e) {
        return s
    }
}

// A stored path for a "Current: ..." line, without a leading "file:///" URL form.
function displayPath(value) {
    var p = value === undefined || value === null ? "" : String(value)
    if (p.startsWith("file:///"))
        return /^file:\/\/\/[A-Za-z]:/.test(p) ? p.substring(8) : p.substring(7)
    return p
}
