.pragma library

// Staff locks on settings tabs: "staff_locked_tabs" holds a JSON array of tab
// indexes closed to a signed-in employee until the staff-lock PIN is typed.
// The admin opens every tab.

var TAB_NAMES = ["Cài Đặt Chung", "Cài Đặt Máy Ảnh", "Cài Đặt Chụp", "Cài Đặt Máy In",
                 "Chia sẻ", "Khung frame", "Tài Khoản", "Hình nền", "Bộ Lọc Màu", "Voucher",
                 "Doanh Thu"]

function _hasManager(eventManager) {
    return typeof eventManager !== "undefined" && eventManager !== null
}

// The locked indexes; only numbers count (the text "3" locks nothing), and
// text that does not parse locks nothing.
function parseLockedTabs(text) {
    var list
    try {
        list = JSON.parse(text)
    } catch (e) {
        return []
    }
    if (!Array.isArray(list))
        return []
    var out = []
    for (var i = 0; i < list.length; ++i)
        if (typeof list[i] === "number")
            out.push(list[i])
    return out
}

function lockedTabs(eventManager) {
    if (!_hasManager(eventManager))
        return []
    return parseLockedTabs(eventManager.appSettings.value("staff_locked_tabs"))
}

function isTabLocked(eventManager, tabIndex) {
    if (!_hasManager(eventManager) || eventManager.isAdmin)
        return false
    return lockedTabs(eventManager).indexOf(tabIndex) >= 0
}

// The first tab, in index order, that is open; -1 when every tab is locked.
function firstUnlockedTab(eventManager, tabCount) {
    var count = tabCount === undefined ? TAB_NAMES.length : tabCount
    for (var i = 0; i < count; ++i)
        if (!isTabLocked(eventManager, i))
            return i
    return -1
}

function tabName(tabIndex) {
    return tabIndex >= 0 && tabIndex < TAB_NAMES.length ? TAB_NAMES[tabIndex] : ""
}

// The PIN that opens a locked tab: the stored one, else the default admin PIN.
function staffPin(eventManager) {
    if (!_hasManager(eventManager))
        return null
    if (eventManager.appSettings.isStored("staff_lock_pin"))
        return eventManager.appSettings.value("staff_lock_pin")
    var fallback = eventManager.defaultAdminPin ? eventManager.defaultAdminPin() : ""
    return fallback.length > 0 ? fallback : null
}
