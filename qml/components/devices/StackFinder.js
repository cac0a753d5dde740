.pragma library

// The page stack holding `item`: the view a page was pushed onto, else the
// nearest ancestor that behaves like a StackView; null when there is none.
function stackOf(item) {
    if (item && item.StackView && item.StackView.view)
        return item.StackView.view
    var p = item ? item.parent : null
    while (p) {
        if (typeof p.push === "function" && p.depth !== undefined)
            return p
        p = p.parent
    }
    return null
}
