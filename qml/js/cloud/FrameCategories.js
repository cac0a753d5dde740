.pragma library
.import "../FileUrl.js" as FileUrl

// Frame groups ("categories") are kept in the frame's file name:
// "<category>__<own name>.png". Frames without one belong to "Khác".

var OTHER = "Khác"

function stripPng(name) {
    var text = String(name === undefined || name === null ? "" : name)
    return /\.png$/i.test(text) ? text.substring(0, text.length - 4) : text
}

// The last "/" part of a path or URL ("\" counts too for Windows paths).
function fileNameOf(path) {
    var text = String(path === undefined || path === null ? "" : path)
    var cut = Math.max(text.lastIndexOf("/"), text.lastIndexOf("\\"))
    return cut >= 0 ? text.substring(cut + 1) : text
}

function categoryOf(fileName) {
    var base = stripPng(fileName)
    var at = base.indexOf("__")
    return at > 0 ? base.substring(0, at) : OTHER
}

function ownNameOf(fileName) {
    var base = stripPng(fileName)
    var at = base.indexOf("__")
    return at > 0 ? base.substring(at + 2) : base
}

// "a| b ||c " -> ["a", "b", "c"]
function parseCategories(text) {
    var parts = String(text === undefined || text === null ? "" : text).split("|")
    var out = []
    for (var i = 0; i < parts.length; ++i) {
        var name = parts[i].trim()
        if (name.length > 0)
            out.push(name)
    }
    return out
}

function joinCategories(list) {
    return list.join("|")
}

// Why a category name cannot be used, "" when it can. "|" separates the names
// in "frame_categories", "/" or "\" would put the renamed frame files
// ("<category>__<name>.png") into another folder, and a "__" in the name
// would file its frames under the part before it.
function categoryNameProblem(name) {
    return /[\/\\|]|__/.test(String(name)) ? "Tên nhóm không được chứa /, \\, | hoặc __" : ""
}

// "Category " + (count + 1), counting up while the name is taken.
function nextCategoryName(list) {
    var n = list.length + 1
    while (list.indexOf("Category " + n) >= 0)
        n += 1
    return "Category " + n
}

// The name (without ".png") a frame uploaded into a category is renamed to:
// unique among the listed file names, compared in lower case.
function uniqueFrameName(category, base, listedFileNames) {
    var taken = {}
    for (var i = 0; i < listedFileNames.length; ++i)
        taken[String(listedFileNames[i]).toLowerCase()] = true
    var prefix = (category === OTHER || category === "") ? "" : category + "__"
    var candidate = prefix + base + ".png"
    var n = 1
    while (taken[candidate.toLowerCase()]) {
        candidate = prefix + base + "_" + n + ".png"
        n += 1
    }
    return stripPng(candidate)
}

// Image source of a category thumbnail setting value; "" shows the placeholder.
function thumbnailSource(value) {
    var text = String(value === undefined || value === null ? "" : value)
    if (text === "")
        return ""
    if (text.indexOf("file:") === 0 || text.indexOf("http") === 0 || text.indexOf("qrc:") === 0)
        return text
    var path = text.replace(/\\/g, "/")
    // A POSIX path already starts with "/": "file://" + "/home/x.png".
    return path.charAt(0) === "/" ? "file://" + path : "file:///" + path
}

// The pending-upload renames for a fresh list: entries of "Khác" whose base
// name (lower case) is pending get their category prefix. Returns
// {renames: [{path, newName}], pending: the remaining map}. Names are made
// unique against the list and against the renames chosen before them.
function planPendingRenames(entries, pending) {
    var remaining = {}
    var keys = Object.keys(pending)
    for (var k = 0; k < keys.length; ++k)
        remaining[keys[k]] = pending[keys[k]]
    var renames = []
    if (keys.length === 0)
        return { renames: renames, pending: remaining }
    var names = []
    for (var i = 0; i < entries.length; ++i)
        names.push(entries[i].fileName)
    for (var j = 0; j < entries.length; ++j) {
        var fileName = entries[j].fileName
        if (categoryOf(fileName) !== OTHER)
            continue
        var base = stripPng(fileName)
        var key = base.toLowerCase()
        if (!remaining.hasOwnProperty(key))
            continue
        var category = remaining[key]
        delete remaining[key]
        if (category && category !== OTHER) {
            var newName = uniqueFrameName(category, base, names)
            names.push(newName + ".png")
            renames.push({ path: entries[j].path, newName: newName })
        }
    }
    return { renames: renames, pending: remaining }
}
