.pragma library

// Ends the edit of the text field holding the active focus, when it lies
// inside `scope` (anywhere when scope is null): the field loses the focus, so
// its own editingFinished handler stores what it shows, or refuses it with a
// notice and shows the stored value again. A field destroyed while it holds
// the focus (its settings tab or page goes away, the program quits) never
// gets that signal, and a keyboard hidden by its own keys leaves the focus
// where it was: whatever takes fields away or hides the keyboard calls this
// first. Returns whether an edit was ended.
function finishEditing(focusItem, scope) {
    if (!focusItem || focusItem.editingFinished === undefined)
        return false
    if (scope) {
        var p = focusItem
        while (p && p !== scope)
            p = p.parent
        if (!p)
            return false
    }
    focusItem.focus = false
    return true
}
