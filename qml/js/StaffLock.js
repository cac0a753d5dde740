.pragma library

// Staff locks on settings tabs. Stand-in: nothing is locked.
function isTabLocked(eventManager, tabIndex) {
    return false
}
