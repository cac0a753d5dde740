.pragma library

// "file:" URL of a local path (a URL is returned unchanged).
function toFileUrl(path) {
    var p = String(path || "")
    if (p === "" || /^[a-z][a-z0-9+.-]*:\/\//i.test(p))
        return p
    p = p.replace(/\\/g, "/")
    return "file://" + (p.charAt(0) === "/" ? "" : "/") + encodeURI(p).replace(/\?/g, "%3F")
                                                             .replace(/#/g, "%23")
}

// Local path of a "file:" URL or of a plain path; "" for anything else.
function toLocalPath(url) {
    var s = String(url || "")
    if (s === "")
        return ""
    if (!/^file:/i.test(s))
        return /^[a-z][a-z0-9+.-]*:\/\//i.test(s) ? "" : s
    var rest = s.replace(/^file:(\/\/[^\/]*)?/i, "")
    var q = rest.search(/[?#]/)
    if (q >= 0)
        rest = rest.substring(0, q)
    rest = decodeURIComponent(rest)
    // "/C:/x" on Windows is "C:/x".
    if (/^\/[A-Za-z]:\//.test(rest))
        rest = rest.substring(1)
    return rest
}
