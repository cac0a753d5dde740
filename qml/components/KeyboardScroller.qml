pragma ComponentBehavior: Bound

import QtQuick
import "../js/ShellLayout.js" as ShellLayout

// Keeps the field being edited in sight above the on-screen keyboard, on every
// page and dialog of the window. While the keyboard is up and a text field has
// the focus:
// 1. every scroll area around the field scrolls it above the keyboard (and
//    above the keyboard's close button), getting room below its content for
//    as long as the keyboard stays up when its end would otherwise stay under
//    the keyboard;
// 2. a field that is still covered moves up with what holds it: the dialog,
//    or, outside any dialog, the whole page surface.
// When the focus leaves every text field (a dialog closed, a page went away)
// the keyboard hides. Positions are compared in window coordinates, so the
// scaled design surface and the unscaled dialog layer are alike here.
Item {
    id: scroller

    // The window whose focused field is watched (the root ApplicationWindow).
    property Window window: null
    // The keyboard panel and its close button, in the window's overlay.
    property Item keyboardPanel: null
    property Item closeButton: null
    // The item holding the scaled pages, and the window's popup layer.
    property Item surface: null
    property Item overlay: null
    // Room kept between the field and the keyboard, in window pixels.
    property real margin: 12

    // How far the page surface is moved up, in window pixels (the window
    // subtracts it from the surface's place).
    property real surfaceLift: 0

    readonly property bool keyboardShown: keyboardPanel !== null && keyboardPanel.visible

    // Scroll areas given room below their content: { flick, bottomMargin }.
    property var _extended: []
    // The dialog item moved up, and the dialog item of the focused field
    // (watched: a dialog that moves by itself is measured again).
    property var _liftedPopup: null
    property Item _watchedPopup: null

    Translate {
        id: popupLift
    }

    // Whether the item takes typed text (TextInput, TextEdit and the
    // controls built on them).
    function _isTextInput(item) {
        return item !== null && item !== undefined && item.inputMethodHints !== undefined
                && item.cursorRectangle !== undefined
    }

    function focusedField() {
        var item = window ? window.activeFocusItem : null
        return _isTextInput(item) && item.visible ? item : null
    }

    // Top of what the keyboard covers, in window coordinates: the keyboard
    // and the close button above its right corner.
    function keyboardTop() {
        var panel = keyboardPanel
        var top = panel.mapToItem(null, 0, 0).y
        var close = closeButton
        if (close && close.visible)
            top = Math.min(top, close.mapToItem(null, 0, 0).y)
        return top
    }

    function _isFlickable(item) {
        return item.contentY !== undefined && item.contentHeight !== undefined
                && item.originY !== undefined && item.bottomMargin !== undefined
    }

    function _span(item) {
        return { top: item.mapToItem(null, 0, 0).y, bottom: item.mapToItem(null, 0, item.height).y }
    }

    // The top item of the dialog holding the item (a child of the popup
    // layer), or null outside dialogs.
    function _popupItemOf(item) {
        for (var p = item; p && p.parent; p = p.parent) {
            if (p.parent === overlay)
                return p
        }
        return null
    }

    function _remember(flick) {
        for (var i = 0; i < _extended.length; ++i) {
            if (_extended[i].flick === flick)
                return
        }
        _extended.push({ flick: flick, bottomMargin: flick.bottomMargin })
    }

    // Window pixels per unit of the scroll area's content.
    function _unit(flick) {
        return flick.mapToItem(null, 0, 1).y - flick.mapToItem(null, 0, 0).y
    }

    // Room below the content as high as the part of the scroll area the
    // keyboard covers, so that the operator can flick any field above it.
    function _makeRoom(flick, covered) {
        var unit = _unit(flick)
        if (!(unit > 0) || !(covered > 0))
            return
        _remember(flick)
        var original = 0
        for (var i = 0; i < _extended.length; ++i) {
            if (_extended[i].flick === flick)
                original = _extended[i].bottomMargin
        }
        flick.bottomMargin = Math.max(flick.bottomMargin, original + covered / unit)
    }

    // Scrolls by `shift` window pixels (positive: the content moves up).
    function _scroll(flick, shift) {
        var unit = _unit(flick)
        if (!(unit > 0))
            return
        var wanted = flick.contentY + shift / unit
        var maxY = flick.originY + flick.contentHeight + flick.bottomMargin - flick.height
        if (wanted > maxY) {
            _remember(flick)
            flick.bottomMargin += wanted - maxY
        }
        flick.contentY = Math.max(flick.originY - flick.topMargin, wanted)
    }

    function _restoreScrollAreas() {
        var list = _extended
        _extended = []
        for (var i = 0; i < list.length; ++i) {
            var flick = list[i].flick
            if (!flick || flick.bottomMargin === undefined)
                continue
            flick.bottomMargin = list[i].bottomMargin
            var maxY = flick.originY + flick.contentHeight + flick.bottomMargin - flick.height
            if (flick.contentY > maxY)
                flick.contentY = Math.max(flick.originY - flick.topMargin, maxY)
        }
    }

    function _liftPopup(item, lift) {
        var lifted = _liftedPopup
        if (lifted && (lifted !== item || lift <= 0)) {
            lifted.transform = []
            _liftedPopup = null
        }
        popupLift.y = -Math.max(0, lift)
        if (item && lift > 0 && _liftedPopup !== item) {
            item.transform = [popupLift]
            _liftedPopup = item
        }
    }

    // Puts the focused field in sight above the keyboard.
    function reveal() {
        if (!keyboardShown)
            return
        var field = focusedField()
        if (!field)
            return
        // Measured from the places the pages and dialogs take by themselves.
        surfaceLift = 0
        _liftPopup(null, 0)
        var viewBottom = keyboardTop() - margin
        for (var p = field.parent; p && p !== surface && p !== overlay; p = p.parent) {
            if (!_isFlickable(p))
                continue
            var view = _span(p)
            _makeRoom(p, view.bottom - viewBottom)
            var span = _span(field)
            var shift = ShellLayout.revealShift(span.top, span.bottom, view.top,
                                                Math.min(view.bottom, viewBottom))
            if (shift !== 0)
                _scroll(p, shift)
        }
        var fieldSpan = _span(field)
        var popupItem = _popupItemOf(field)
        _watchedPopup = popupItem
        if (popupItem) {
            // The whole dialog when it fits above the keyboard, else the field.
            var box = _span(popupItem)
            var lift = ShellLayout.revealShift(box.top, box.bottom, margin, viewBottom)
            if (fieldSpan.bottom - lift > viewBottom || fieldSpan.top - lift < 0)
                lift = ShellLayout.revealShift(fieldSpan.top, fieldSpan.bottom, margin, viewBottom)
            _liftPopup(popupItem, lift)
        } else {
            surfaceLift = Math.max(0, ShellLayout.revealShift(fieldSpan.top, fieldSpan.bottom,
                                                              margin, viewBottom))
        }
    }

    function _settle() {
        surfaceLift = 0
        _liftPopup(null, 0)
        _watchedPopup = null
        _restoreScrollAreas()
    }

    function _afterFocusChange() {
        if (!keyboardShown)
            return
        if (focusedField() === null) {
            Qt.inputMethod.hide()
            return
        }
        reveal()
    }

    function schedule() { Qt.callLater(scroller.reveal) }

    onKeyboardShownChanged: {
        if (keyboardShown)
            schedule()
        else
            _settle()
    }

    Connections {
        target: scroller.window
        function onActiveFocusItemChanged() { Qt.callLater(scroller._afterFocusChange) }
        function onHeightChanged() { scroller.schedule() }
    }
    Connections {
        target: scroller.keyboardPanel
        function onHeightChanged() { scroller.schedule() }
        function onYChanged() { scroller.schedule() }
    }
    // Not on cursor moves: those follow the field when the operator flicks
    // the page, which must stay where the operator put it.
    Connections {
        target: Qt.inputMethod
        function onKeyboardRectangleChanged() { scroller.schedule() }
    }
    // A dialog that places itself (above the keyboard, or by animation).
    Connections {
        target: scroller._watchedPopup
        function onYChanged() {
            if (scroller._liftedPopup === scroller._watchedPopup)
                scroller.schedule()
        }
        function onHeightChanged() { scroller.schedule() }
    }
}
