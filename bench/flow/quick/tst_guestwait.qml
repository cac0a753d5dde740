import QtQuick
import QtQuick.Controls
import QtTest

// Guest visits through the real pages: shots, the arrangement page's
// "Tiếp Theo", a print pressed at once, a second print pressed once the
// result page has settled. Three kinds of visit: the first after the start
// (nothing composed yet in this process), visits whose tap comes once the
// pre-render has finished, and visits whose tap comes as soon as the last
// window is filled; the first taps as soon as its last window is filled too.
// See ../bench_guestwait.cpp.
TestCase {
    id: testCase
    name: "GuestWait"
    when: windowShown

    readonly property int kWait: 120000
    property var window: null

    function initTestCase() {
        if (bench.traceTimes)
            bench.traceTimes()
        bench.memoryAtStart()
        eventManager.setAppSetting("screen_aspect_ratio", "auto")
        var component = Qt.createComponent(mainQmlUrl)
        compare(component.status, Component.Ready, component.errorString())
        window = component.createObject(null, { defaultAdminPin: "4162" })
        verify(window)
        tryVerify(function() { return window.visible }, kWait)
        window.showFullScreen()
        cameraController.connectAsync()
        tryVerify(function() { return cameraController.isConnected }, kWait, "camera")
    }

    function cleanupTestCase() {
        if (window)
            window.destroy()
    }

    function find(parentItem, name) {
        if (!parentItem)
            return null
        if (parentItem.objectName === name)
            return parentItem
        var found = findChild(parentItem, name)
        if (found)
            return found
        var kids = parentItem.children
        for (var i = 0; kids && i < kids.length; ++i) {
            found = find(kids[i], name)
            if (found)
                return found
        }
        return null
    }

    function need(parentItem, name) {
        var item = null
        tryVerify(function() {
            item = find(parentItem, name)
            return item !== null && item.visible && item.enabled
        }, kWait, "visible " + name)
        return item
    }

    function click(parentItem, name) {
        var item = need(parentItem, name)
        mouseClick(item)
        return item
    }

    function pageStack() { return find(window.contentItem, "pageStack") }

    function topPage() {
        var stack = pageStack()
        tryVerify(function() { return !stack.busy }, kWait)
        return stack.currentItem
    }

    function waitSessionPage(name) {
        var session = topPage()
        tryVerify(function() {
            var top = session.stack.currentItem
            return top && top.objectName === name && !session.stack.busy
        }, kWait, "session page " + name)
        return session.stack.currentItem
    }

    function prepareEvent() {
        var stack = pageStack()
        tryVerify(function() { return stack.depth >= 1 && !stack.busy }, kWait)
        click(stack.currentItem, "photoboothTile")
        tryVerify(function() { return topPage().objectName === "dashboardPage" }, kWait)
        var dashboard = topPage()
        click(dashboard, "newButton")
        tryCompare(find(dashboard, "sidePanel"), "width", 540, kWait)
        var nameField = need(dashboard, "newNameField")
        nameField.forceActiveFocus()
        nameField.text = "Guest wait"
        Qt.inputMethod.hide()
        var panel = find(window.contentItem.parent, "inputPanel")
        tryVerify(function() { return !Qt.inputMethod.visible && (!panel || !panel.visible) },
                  kWait, "keyboard closed")
        click(dashboard, "createButton")
        var eventId = -1
        tryVerify(function() {
            var model = eventManager.eventModel
            for (var i = 0; i < model.rowCount(); ++i) {
                var details = eventManager.getEventDetails(model.getEventId(i))
                if (details.name === "Guest wait") {
                    eventId = details.id
                    return true
                }
            }
            return false
        }, kWait, "event created")
        var frame = bench.makeStripLayout(benchDir + "/frames")
        verify(frame !== "")
        verify(eventManager.uploadLayout(eventId, "file://" + frame))
        tryVerify(function() { return eventManager.getLayouts(eventId).length === 1 }, kWait)
        verify(eventManager.updateCaptureTimings(eventId, 1, 1, 10))
        verify(eventManager.updateShootingMode(eventId, 1, 4))
        eventManager.setAppSetting("qr_code_enabled", "true")
        eventManager.setAppSetting("datetime_overlay_enabled", "true")
        eventManager.setAppSetting("filter_enabled", "false")
        click(dashboard, "eventCard_" + eventId)
        tryCompare(find(dashboard, "sidePanel"), "width", 540, kWait)
        wait(400)
        click(dashboard, "launchButton")
        tryVerify(function() { return topPage().objectName === "boothSession" }, kWait)
        waitSessionPage("idleScreen")
        return eventId
    }

    function printAndWait(result, label) {
        var before = bench.documents()
        click(result, "printButton")
        var dialog = need(result, "printDialog")
        var button = need(dialog, "dialogPrintButton")
        bench.mark("print pressed (" + label + ")")
        var pressed = bench.now()
        mouseClick(button)
        tryVerify(function() { return bench.documents() > before }, kWait, label + " spooled")
        var spooled = bench.lastDocumentTime()
        tryVerify(function() { return !result.isPrinting }, kWait)
        return { pressed: pressed, spooled: spooled }
    }

    // kind: "first" (the first visit after the start), "settled" (the tap
    // once the pre-render has finished), "immediate" (the tap as soon as the
    // last window is filled), "" (not measured).
    function visit(eventId, kind) {
        var idle = waitSessionPage("idleScreen")
        mouseClick(need(idle, "backgroundArea"))
        var layouts = waitSessionPage("layoutSelection")
        click(layouts, "layoutCell_0")
        click(layouts, "continueButton")
        var capture = waitSessionPage("captureScreen")
        tryVerify(function() { return capture.allCaptured }, kWait, "every shot taken")
        tryVerify(function() {
            return !capture.showPostCaptureOverlay && !capture.isProcessing }, kWait)
        click(capture, "freeContinueButton")
        var arrangement = waitSessionPage("photoCompositionScreen")
        for (var t = 0; t < 4; ++t)
            click(arrangement, "thumb_" + t)
        tryVerify(function() { return arrangement.allFilled }, kWait, "windows filled")
        // A settled tap comes once the page's pre-render (1.5 s after the last
        // change) has made the sheet and the machine is at rest; the others
        // as soon as the last window is filled.
        if (kind === "settled")
            tryVerify(function() {
                return arrangement.cachedCollage !== "" && bench.poolIdle()
            }, kWait, "pre-render finished")
        var button = need(arrangement, "continueButton")
        bench.mark("tap (" + kind + ")")
        var tapped = bench.now()
        mouseClick(button)
        var result = waitSessionPage("resultScreen")
        tryVerify(function() { return result.collagePath !== "" }, kWait, "collage made")
        verify(result.cutSheet, "the strip frame prints as a cut sheet")
        verify(result.qrOn && result.dateTimeOn, "both stamps on")
        var first = printAndWait(result, "first print")
        // The page settled: the strip shown and its print-size copy made,
        // nothing left on the pool.
        tryVerify(function() {
            return result.stripPath !== "" && result._printStrip !== "" && bench.poolIdle()
        }, kWait, "result page settled")
        wait(300)
        var second = printAndWait(result, "second print")
        if (kind === "settled") {
            bench.record("tap->spool", first.spooled - tapped)
            bench.record("print->spool", second.spooled - second.pressed)
        } else if (kind !== "") {
            bench.record(kind + " tap->spool", first.spooled - tapped)
        }
        if (kind !== "")
            bench.floorOnce(result.collagePath)
        click(result, "newSessionButton")
        waitSessionPage("idleScreen")
        // The visit's own work (the uncut strip after the print) done.
        tryVerify(function() { return bench.poolIdle() }, kWait, "visit's work finished")
        // The program gives freed memory back a moment (2 s) after its work has settled.
        wait(3000)
        bench.memoryAfterVisit()
    }

    function test_guestWait() {
        var eventId = prepareEvent()
        // Nothing warm yet: the first sheet, the first decoders, the pool's
        // first buffers and threads.
        visit(eventId, "first")
        for (var v = 0; v < bench.visits(); ++v)
            visit(eventId, "settled")
        for (v = 0; v < bench.visits(); ++v)
            visit(eventId, "immediate")
        bench.summary()
    }
}
