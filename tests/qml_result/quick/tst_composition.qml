import QtQuick
import QtQuick.Controls
import QtTest
import "../../../qml/components/result/ArrangementLogic.js" as Arrange
import "../../../qml/js/FileUrl.js" as FileUrl

// The photo arrangement page with the real EventManager: real layouts from
// side files, real compositions from tiny pictures.
TestCase {
    id: testCase
    name: "PhotoComposition"
    width: 1920
    height: 1080
    when: windowShown
    visible: true

    property int eventId: 0
    property string layoutsDir: ""
    property var photos: []
    property string thinLayout: ""      // 400 x 1200, three 2:3 slots
    property string tallLayout: ""      // 800 x 1200, two slots
    property string wideLayout: ""      // 1800 x 1200, one slot
    property var page: null

    SignalSpy { id: finishedSpy; signalName: "sessionFinished" }
    SignalSpy { id: retakeSpy; signalName: "retakeRequested" }
    SignalSpy { id: collageSpy; target: eventManager; signalName: "collageReady" }

    function initTestCase() {
        // the pages are laid out for the 1920 x 1080 design surface
        testCase.Window.window.width = 1920
        testCase.Window.window.height = 1080
        verify(eventManager.createEvent("Tiệc cưới", "Huế", "2026-12-20"))
        var rows = eventManager.eventModel
        for (var i = 0; i < rows.rowCount(); ++i) {
            var id = rows.getEventId(i)
            if (eventManager.getEventDetails(id).name === "Tiệc cưới")
                eventId = id
        }
        verify(eventId > 0)
        var raw = eventManager.getEventDetails(eventId).rawPath
        layoutsDir = raw.replace(/\/Originals\/?$/, "") + "/Layouts"
        photos = [
            fixture.makePhoto("p1.jpg", 300, 200, "#c62828", "1"),
            fixture.makePhoto("p2.jpg", 300, 200, "#1565c0", "2"),
            fixture.makePhoto("p3.jpg", 200, 300, "#2e7d32", "3"),
            fixture.makePhoto("p4.jpg", 300, 200, "#f9a825", "4")
        ]
        for (i = 0; i < photos.length; ++i)
            verify(photos[i] !== "")
        thinLayout = fixture.makeLayout(layoutsDir, "Wedding__gold", 400, 1200, [
            { x: 100, y: 60, width: 200, height: 300 },
            { x: 100, y: 420, width: 200, height: 300 },
            { x: 100, y: 780, width: 200, height: 300 }])
        tallLayout = fixture.makeLayout(layoutsDir, "Party__blue", 800, 1200, [
            { x: 60, y: 60, width: 680, height: 500 },
            { x: 60, y: 620, width: 680, height: 500 }])
        wideLayout = fixture.makeLayout(layoutsDir, "gold", 1800, 1200, [
            { x: 100, y: 100, width: 1000, height: 1000 }])
        verify(thinLayout !== "" && tallLayout !== "" && wideLayout !== "")
        eventManager.setAppSetting("payment_enabled", "false")
    }

    function createPage(props) {
        var component = Qt.createComponent(
            Qt.resolvedUrl("../../../qml/pages/session/PhotoCompositionScreen.qml"))
        verify(component.status === Component.Ready, component.errorString())
        var base = { width: 1920, height: 1080, eventId: eventId, sessionId: "S-1",
                     layoutPath: thinLayout, capturedPhotos: photos }
        for (var k in props)
            base[k] = props[k]
        if (base.eventId > 0)
            verify(eventManager.updateEventLayout(base.eventId, base.layoutPath))
        var p = component.createObject(testCase, base)
        verify(p !== null)
        waitForRendering(p)
        finishedSpy.target = p
        retakeSpy.target = p
        finishedSpy.clear()
        retakeSpy.clear()
        collageSpy.clear()
        return p
    }

    function cleanup() {
        if (page) {
            // let a composition that is still running answer before the next test
            // (a minute on a loaded machine; the limit only cuts off one that never answers)
            tryVerify(function() { return !page._inFlight }, 180000)
            page.destroy()
            page = null
        }
        wait(0)
    }

    function slotPaths(p) {
        var out = []
        for (var i = 0; i < p.slotCount; ++i)
            out.push(p.slotAt(i).assignedPath)
        return out
    }

    function photoNames(paths) {
        return paths.map(function(x) {
            return x === "" ? "" : x.substring(x.lastIndexOf("/") + 1)
        })
    }

    function click(objectName) {
        var item = findChild(page, objectName)
        verify(item !== null, objectName)
        mouseClick(item)
    }

    function clickClear(slotIndex) {
        var slot = findChild(page, "slot_" + slotIndex)
        mouseClick(findChild(slot, "clearButton"))
    }

    // Taps on the strip ("t<n>"), on empty slots ("s<n>") and on clear buttons
    // ("c<n>"), with the real items.
    function test_assignment_data() {
        return [
            { tag: "taps fill the empty slots in order", steps: ["t0", "t1"],
              slots: ["p1.jpg", "p2.jpg", ""], selected: -1 },
            { tag: "a selected slot takes the next photo and the selection ends",
              steps: ["t0", "t1", "s2", "t3"], slots: ["p1.jpg", "p2.jpg", "p4.jpg"],
              selected: -1 },
            { tag: "a selected slot is preferred over the first empty one",
              steps: ["s2", "t3", "t0"], slots: ["p1.jpg", "", "p4.jpg"], selected: -1 },
            { tag: "clearing a slot selects it and the next photo goes there",
              steps: ["t0", "t1", "t2", "c1", "t3"], slots: ["p1.jpg", "p4.jpg", "p3.jpg"],
              selected: -1 },
            { tag: "clearing leaves the slot selected", steps: ["t0", "t1", "c0"],
              slots: ["", "p2.jpg", ""], selected: 0 },
            { tag: "all slots full: a tap changes nothing", steps: ["t0", "t1", "t2", "t3"],
              slots: ["p1.jpg", "p2.jpg", "p3.jpg"], selected: -1 },
            { tag: "one photo may sit in two slots", steps: ["t0", "t0"],
              slots: ["p1.jpg", "p1.jpg", ""], selected: -1 }
        ]
    }

    function test_assignment(data) {
        page = createPage({})
        compare(page.slotCount, 3)
        for (var i = 0; i < data.steps.length; ++i) {
            var step = data.steps[i]
            var n = Number(step.substring(1))
            if (step[0] === "t")
                click("thumb_" + n)
            else if (step[0] === "s")
                click("slot_" + n)
            else
                clickClear(n)
        }
        compare(photoNames(slotPaths(page)), data.slots)
        compare(page.selectedSlot, data.selected)
        // stored paths are plain local paths, never URLs
        for (var j = 0; j < page.slotCount; ++j)
            verify(page.slotAt(j).assignedPath.indexOf("file:") !== 0)
        var full = data.slots.indexOf("") < 0
        compare(findChild(page, "continueButton").enabled_, full)
        // the strip marks exactly the photos that sit in a slot
        for (var k = 0; k < photos.length; ++k) {
            var used = data.slots.indexOf("p" + (k + 1) + ".jpg") >= 0
            compare(findChild(page, "thumb_" + k).used, used, "thumb " + k)
        }
    }

    function test_preAssignedAndUrlInputs() {
        // template mode: URLs are cleaned, empty entries skipped, extra ones dropped
        page = createPage({ preAssignedPhotos: [FileUrl.toFileUrl(photos[2]), "", photos[0],
                                                photos[1]],
                            capturedPhotos: photos.map(FileUrl.toFileUrl) })
        compare(photoNames(slotPaths(page)), ["p3.jpg", "", "p1.jpg"])
        compare(page.slotAt(0).assignedPath, photos[2])
        verify(findChild(page, "thumb_2").used)
        verify(!findChild(page, "thumb_1").used)
    }

    function test_panLimits_data() {
        return [
            { tag: "3:2 photo in a 2:3 slot at zoom 1", sw: 200, sh: 300, pw: 300, ph: 200,
              s: 1, tx: 0.625, ty: 0 },
            { tag: "3:2 photo in a 2:3 slot at zoom 2", sw: 200, sh: 300, pw: 300, ph: 200,
              s: 2, tx: 1.125, ty: 0.5 },
            { tag: "2:3 photo in a 3:2 slot", sw: 300, sh: 200, pw: 200, ph: 300,
              s: 1, tx: 0, ty: 0.625 },
            { tag: "same aspect: only the zoom allows panning", sw: 300, sh: 200, pw: 600,
              ph: 400, s: 3, tx: 1, ty: 1 },
            { tag: "unknown photo size counts as the slot's aspect", sw: 200, sh: 300, pw: 0,
              ph: 0, s: 1, tx: 0, ty: 0 },
            { tag: "zero scale counts as 1", sw: 200, sh: 300, pw: 300, ph: 200, s: 0,
              tx: 0.625, ty: 0 },
            { tag: "zero-height slot counts as square", sw: 200, sh: 0, pw: 200, ph: 100,
              s: 1, tx: 0.5, ty: 0 }
        ]
    }

    function test_panLimits(data) {
        var lim = Arrange.panLimits(data.sw, data.sh, data.pw, data.ph, data.s)
        fuzzyCompare(lim.maxTx, data.tx, 1e-9)
        fuzzyCompare(lim.maxTy, data.ty, 1e-9)
    }

    function test_gesturesKeepThePhotoInsideItsSlot() {
        page = createPage({ preAssignedPhotos: photos.slice(0, 3) })
        // slot 0 (2:3) holds the 3:2 photo; wait for its natural size
        tryVerify(function() { return page.slotAt(0).photoNatW > 0 }, 120000)
        fuzzyCompare(page.slotAt(0).photoNatW / page.slotAt(0).photoNatH, 1.5, 0.01)
        var slotItem = findChild(page, "slot_0")
        var slotW = page.slotAt(0).w

        // a long drag to the right stops at the overhang
        page.beginDrag(0)
        compare(page.editingSlot, 0)
        page.dragBy(0, slotW * 5, slotW * 5)
        page.endDrag(0)
        fuzzyCompare(page.slotAt(0).imgTx, 0.625, 1e-9)
        compare(page.slotAt(0).imgTy, 0)
        compare(page.editingSlot, -1)
        verify(findChild(page, "preRenderTimer").running)

        // three wheel notches over the slot: 1.1^3
        for (var i = 0; i < 3; ++i)
            mouseWheel(slotItem, slotItem.width / 2, slotItem.height / 2, 0, 120)
        fuzzyCompare(page.slotAt(0).imgScale, 1.331, 1e-9)
        compare(page.editingSlot, 0)
        for (i = 0; i < 20; ++i)
            mouseWheel(slotItem, slotItem.width / 2, slotItem.height / 2, 0, 120)
        compare(page.slotAt(0).imgScale, 3.0)
        // at zoom 3 the photo may go further
        page.beginDrag(0)
        page.dragBy(0, -slotW * 10, -page.slotAt(0).h * 10)
        page.endDrag(0)
        fuzzyCompare(page.slotAt(0).imgTx, -1.625, 1e-9)
        fuzzyCompare(page.slotAt(0).imgTy, -1.0, 1e-9)
        // zooming out pulls the offsets back inside the new limits
        for (i = 0; i < 30; ++i)
            mouseWheel(slotItem, slotItem.width / 2, slotItem.height / 2, 0, -120)
        compare(page.slotAt(0).imgScale, 1.0)
        fuzzyCompare(page.slotAt(0).imgTx, -0.625, 1e-9)
        compare(page.slotAt(0).imgTy, 0)

        // a pinch multiplies the scale it started from and is clamped
        page.beginPinch(1)
        page.pinchTo(1, 2.5)
        compare(page.slotAt(1).imgScale, 2.5)
        page.pinchTo(1, 9)
        compare(page.slotAt(1).imgScale, 3.0)
        page.pinchTo(1, 0.1)
        compare(page.slotAt(1).imgScale, 1.0)
        page.endPinch(1)

        // clearing resets the transform and drops the cache
        page.cachedCollage = "file:///x.jpg"
        page.clearSlot(0)
        compare(page.slotAt(0).imgScale, 1.0)
        compare(page.slotAt(0).imgTx, 0)
        compare(page.slotAt(0).photoNatW, 0)
        compare(page.cachedCollage, "")
        verify(!findChild(page, "preRenderTimer").running)
    }

    // A drag with the mouse moves the photo exactly as far as the pointer on
    // screen, whatever the layout's resolution (the same frame at 300 and at
    // 600 dpi) and in both directions.
    function test_dragFollowsThePointer_data() {
        return [
            { tag: "300 dpi frame", w: 600, h: 900, slot: 400, dx: 60, dy: 0 },
            { tag: "600 dpi frame", w: 1200, h: 1800, slot: 800, dx: 60, dy: 0 },
            { tag: "600 dpi frame, to the left", w: 1200, h: 1800, slot: 800, dx: -45,
              dy: 0 },
            { tag: "600 dpi frame, tall photo", w: 1200, h: 1800, slot: 800, dx: 0, dy: 50,
              tall: true }
        ]
    }

    function test_dragFollowsThePointer(data) {
        var photo = data.tall ? fixture.makePhoto("tall.jpg", 300, 900, "#6a1b9a", "T")
                              : fixture.makePhoto("wide.jpg", 900, 300, "#00838f", "W")
        var o = data.slot / 4
        var layout = fixture.makeLayout(fixture.tempDir() + "/drag", "Drag" + data.w, data.w,
                                        data.h,
                                        [{ x: o, y: o, width: data.slot, height: data.slot }])
        page = createPage({ layoutPath: layout, capturedPhotos: [photo],
                            preAssignedPhotos: [photo] })
        tryVerify(function() { return page.slotAt(0).photoNatW > 0 }, 120000)
        var slotItem = findChild(page, "slot_0")
        var shownW = slotItem.width
        var shownH = slotItem.height
        var tx0 = page.slotAt(0).imgTx
        var ty0 = page.slotAt(0).imgTy
        var x = shownW / 2
        var y = shownH / 2
        mousePress(slotItem, x, y)
        for (var i = 1; i <= 6; ++i)
            mouseMove(slotItem, x + data.dx * i / 6, y + data.dy * i / 6)
        // while dragging, the photo sits where the pointer took it
        fuzzyCompare((page.slotAt(0).imgTx - tx0) * shownW, data.dx, 0.5)
        fuzzyCompare((page.slotAt(0).imgTy - ty0) * shownH, data.dy, 0.5)
        mouseRelease(slotItem, x + data.dx, y + data.dy)
        fuzzyCompare((page.slotAt(0).imgTx - tx0) * shownW, data.dx, 0.5)
        fuzzyCompare((page.slotAt(0).imgTy - ty0) * shownH, data.dy, 0.5)
        compare(page.editingSlot, -1)
    }

    function collageRowsOf(sessionId) {
        return eventManager.getEventPhotos(eventId).filter(function(r) {
            return r.sessionId === sessionId && r.type === "collage"
        })
    }

    function test_continueUsesTheCachedCollage() {
        page = createPage({ preAssignedPhotos: photos.slice(0, 3), sessionId: "S-cached" })
        page.wheelZoom(1, 240)
        // The page's own pause timer starts the pre-render (starting it here as
        // well would let the timer start a second one on a slow run).
        tryVerify(function() { return page.cachedCollage !== "" }, 60000)
        compare(finishedSpy.count, 0)
        verify(page.cachedCollage.indexOf("file:") === 0)
        verify(fixture.fileExists(page.cachedCollage))
        compare(collageRowsOf("S-cached").length, 0)   // the pre-render writes no row
        click("continueButton")
        compare(finishedSpy.count, 1)
        var args = finishedSpy.signalArguments[0]
        compare(photoNames(args[0]), ["p1.jpg", "p2.jpg", "p3.jpg"])
        compare(args[1], page.cachedCollage)
        compare(args[2].length, 3)
        fuzzyCompare(args[2][1].scale, 1.21, 1e-9)
        compare(args[2][0].scale, 1)
        compare(args[2][0].tx, 0)
        compare(page.compositionRequests, 1)
        compare(collageRowsOf("S-cached").length, 1)
        verify(!page.processing)
    }

    // The guest goes back from the result page and on again, with another
    // arrangement: the session keeps one collage row (the newest file) and
    // its originals once, so the gallery and dashboard counts stay true.
    function test_backAndOnAgainStoresOnce() {
        page = createPage({ preAssignedPhotos: photos.slice(0, 3), sessionId: "S-again" })
        click("continueButton")
        tryCompare(finishedSpy, "count", 1, 10000)
        var first = finishedSpy.signalArguments[0][1]
        page.wheelZoom(0, 240)          // a change after coming back
        tryCompare(page, "editingSlot", -1, 120000)
        tryVerify(function() { return !page.processing && !page._inFlight }, 10000)
        click("continueButton")
        tryCompare(finishedSpy, "count", 2, 10000)
        var second = finishedSpy.signalArguments[1][1]
        verify(second !== first)
        var rows = collageRowsOf("S-again")
        compare(rows.length, 1)
        compare(Arrange.cleanPath(rows[0].filePath), Arrange.cleanPath(second))

        var saved = Qt.createQmlObject("import QtTest; SignalSpy { signalName: "
                                       + "\"sessionPhotosSaved\" }", testCase)
        saved.target = eventManager
        eventManager.saveSessionPhotosAsync(eventId, photos.slice(0, 3), "S-again")
        tryCompare(saved, "count", 1, 120000)
        eventManager.saveSessionPhotosAsync(eventId, photos.slice(0, 3), "S-again")
        tryCompare(saved, "count", 2, 120000)
        var originals = eventManager.getEventPhotos(eventId).filter(function(r) {
            return r.sessionId === "S-again" && r.type === "original"
        })
        compare(originals.length, 3)
        saved.destroy()
    }

    function test_continueWaitsForTheRunningPreRender() {
        page = createPage({ preAssignedPhotos: photos.slice(0, 3), sessionId: "S-wait" })
        page._startPreRender()
        click("continueButton")
        compare(finishedSpy.count, 0)
        verify(page.processing)
        tryCompare(finishedSpy, "count", 1, 10000)
        compare(page.compositionRequests, 1)    // no second composition
        compare(finishedSpy.signalArguments[0][1], collageSpy.signalArguments[0][0])
        verify(!page.processing)
    }

    function test_editDuringPreRenderNeverFinishesWithTheOldCollage() {
        page = createPage({ preAssignedPhotos: photos.slice(0, 3), sessionId: "S-edit" })
        page._startPreRender()
        // the guest zooms slot 3 while the first composition runs, then continues
        page.wheelZoom(2, 120)
        click("continueButton")
        verify(page.processing)
        tryCompare(finishedSpy, "count", 1, 10000)
        compare(page.compositionRequests, 2)
        compare(collageSpy.count, 2)
        var args = finishedSpy.signalArguments[0]
        compare(args[1], collageSpy.signalArguments[1][0])
        verify(args[1] !== collageSpy.signalArguments[0][0])
        fuzzyCompare(args[2][2].scale, 1.1, 1e-9)
        compare(collageRowsOf("S-edit").length, 1)
    }

    function test_continueWithoutPreRenderComposes() {
        page = createPage({ preAssignedPhotos: photos.slice(0, 3), sessionId: "S-direct" })
        click("continueButton")
        verify(page.processing)
        tryCompare(finishedSpy, "count", 1, 10000)
        compare(page.compositionRequests, 1)
        verify(fixture.fileExists(finishedSpy.signalArguments[0][1]))
        // back on the page without an edit: continue finishes at once again
        tryCompare(findChild(page, "processingOverlay"), "visible", false, 120000)
        click("continueButton")
        compare(finishedSpy.count, 2)
        compare(page.compositionRequests, 1)
    }

    function test_layoutCategory_data() {
        return [
            { tag: "prefix before __", name: "Wedding__gold.png", cat: "Wedding" },
            { tag: "upper-case suffix", name: "Birthday__x.PNG", cat: "Birthday" },
            { tag: "leading __", name: "__gold.png", cat: "Khác" },
            { tag: "no __", name: "gold.png", cat: "Khác" }
        ]
    }

    function test_layoutCategory(data) {
        compare(Arrange.layoutCategory(data.name), data.cat)
    }

    function test_switcherFilter_data() {
        var l = function(name, w, h) {
            return { path: "file:///L/" + name, fileName: name,
                     metadata: w ? { width: w, height: h } : {} }
        }
        var list = [l("A__a.png", 400, 1200), l("B__b.png", 600, 1200), l("A__c.png", 1800, 1200),
                    l("nosize.png", 0, 0)]
        return [
            { tag: "5x15 keeps thin strips only", layouts: list, frameType: "5x15",
              collection: "", names: ["A__a.png"] },
            { tag: "10x15 drops thin strips; unknown size counts as 0.72", layouts: list,
              frameType: "10x15", collection: "", names: ["B__b.png", "A__c.png", "nosize.png"] },
            { tag: "collection filter", layouts: list, frameType: "", collection: "A",
              names: ["A__a.png", "A__c.png"] },
            { tag: "collection Khác", layouts: list, frameType: "", collection: "Khác",
              names: ["nosize.png"] },
            { tag: "no filter", layouts: list, frameType: "", collection: "",
              names: ["A__a.png", "B__b.png", "A__c.png", "nosize.png"] }
        ]
    }

    function test_switcherFilter(data) {
        var out = Arrange.filterLayouts(data.layouts, data.frameType, data.collection)
        compare(out.map(function(e) { return e.fileName }), data.names)
    }

    function swipe(dx) {
        var area = findChild(page, "compositionArea")
        // the empty space left of the centred layout
        mousePress(area, 20, area.height / 2)
        mouseMove(area, 20 + dx / 2, area.height / 2)
        mouseMove(area, 20 + dx, area.height / 2)
        mouseRelease(area, 20 + dx, area.height / 2)
    }

    function test_frameSwitcher() {
        page = createPage({ layoutPath: tallLayout, capturedPhotos: photos })
        tryVerify(function() { return page.switcherLayouts.length === 3 }, 120000)
        var start = page.switcherIndex
        compare(Arrange.cleanPath(page.switcherLayouts[start].path), tallLayout)
        click("thumb_0")
        page.cachedCollage = "file:///stale.jpg"
        swipe(-60)                                   // too short
        wait(200)
        compare(page.switcherIndex, start)
        compare(page.slotAt(0).assignedPath, photos[0])
        swipe(-100)                                  // leftward: next
        tryCompare(page, "switcherIndex", (start + 1) % 3, 120000)
        var newPath = page.switcherLayouts[page.switcherIndex].path
        compare(page.layoutPath, newPath)
        compare(Arrange.cleanPath(eventManager.getEventDetails(eventId).selectedLayout),
                Arrange.cleanPath(newPath))
        compare(page.cachedCollage, "")
        for (var i = 0; i < page.slotCount; ++i)
            compare(page.slotAt(i).assignedPath, "")
        compare(page.slotCount,
                eventManager.loadLayoutMetadata(newPath).slots.length)
        tryCompare(findChild(page, "layoutHolder"), "opacity", 1, 120000)
        click("prevLayoutButton")                   // and back, wrapping around
        tryCompare(page, "switcherIndex", start, 120000)
        compare(findChild(page, "switcherIndicator").text, (start + 1) + " / 3")
        tryCompare(findChild(page, "layoutHolder"), "opacity", 1, 120000)
        // a swipe that starts on an empty slot switches as well
        var slot = findChild(page, "slot_0")
        mousePress(slot, slot.width / 2, slot.height / 2)
        mouseMove(slot, slot.width / 2 + 60, slot.height / 2)
        mouseMove(slot, slot.width / 2 + 120, slot.height / 2)
        mouseRelease(slot, slot.width / 2 + 120, slot.height / 2)
        tryCompare(page, "switcherIndex", (start + 2) % 3, 120000)
        compare(page.selectedSlot, -1)
    }

    function test_frameTypeWithOneLayoutShowsNoSwitcher() {
        page = createPage({ frameType: "5x15" })
        tryVerify(function() { return page.switcherLayouts.length === 1 }, 120000)
        wait(50)
        verify(!findChild(page, "prevLayoutButton").visible)
        swipe(-200)
        wait(200)
        compare(page.switcherIndex, 0)
        compare(page.layoutPath, thinLayout)
    }

    function test_retake_data() {
        return [
            { tag: "strip preview", source: "strip", index: 2, expected: 2, payment: false },
            { tag: "slot preview found in the strip", source: "slot", slotPhoto: 1, expected: 1,
              payment: false },
            { tag: "slot preview not in the strip", source: "slot", slotPhoto: -1,
              expected: -1, payment: false },
            { tag: "payment on: no close and no retake", source: "strip", index: 0,
              expected: -1, payment: true }
        ]
    }

    function test_retake(data) {
        eventManager.setAppSetting("payment_enabled", data.payment ? "true" : "false")
        var other = fixture.makePhoto("outside.jpg", 100, 100, "#888888", "x")
        page = createPage({ preAssignedPhotos: [photos[0], photos[1], other] })
        eventManager.setAppSetting("payment_enabled", "false")
        compare(findChild(page, "closeButton").visible, !data.payment)
        if (data.source === "strip") {
            page.assignPhoto(data.index)           // full: only previews
        } else {
            page.tapFilledSlot(data.slotPhoto >= 0 ? data.slotPhoto : 2)
            compare(page.previewIndex, -1)
        }
        click("previewImage")
        verify(findChild(page, "detailView").visible)
        var retake = findChild(page, "retakeButton")
        compare(retake.visible, !data.payment)
        if (data.payment)
            return
        if (data.expected < 0)
            ignoreWarning("PhotoCompositionScreen: Could not resolve photo index for retake")
        mouseClick(retake)
        verify(!findChild(page, "detailView").visible)
        compare(retakeSpy.count, data.expected < 0 ? 0 : 1)
        if (data.expected >= 0)
            compare(retakeSpy.signalArguments[0][0], data.expected)
    }

    // An unreadable shot that the guest put into another opening than its
    // number: the panel names the photo as the grid numbers it, and the
    // retake asks for that photo.
    function test_brokenShotNamedByItsGridNumber() {
        var broken = fixture.makeBroken("broken.jpg")
        verify(broken !== "")
        page = createPage({ capturedPhotos: [photos[0], photos[1], broken] })
        click("thumb_0")
        click("thumb_2")   // grid number 3 goes into opening 2
        click("thumb_1")
        verify(page.allFilled)
        ignoreWarning(/CompositionScreen: the collage failed; unreadable slot 2/)
        click("continueButton")
        tryVerify(function() { return findChild(page, "failurePanel").visible }, 10000)
        compare(findChild(page, "failureTitle").text, "Ảnh số 3 bị lỗi")
        compare(findChild(page, "failureText").text,
                "Không đọc được ảnh ở ô 2. Vui lòng chụp lại ảnh này để in.")
        compare(findChild(page, "failureRetakeButton").text, "📷  Chụp lại ảnh 3")
        click("failureRetakeButton")
        compare(retakeSpy.count, 1)
        compare(retakeSpy.signalArguments[0][0], 2)
        compare(finishedSpy.count, 0)
    }

    function test_missingMetadataLeavesNoSlots() {
        ignoreWarning("CompositionScreen: Failed to load metadata or no slots found")
        page = createPage({ layoutPath: fixture.tempDir() + "/none.png" })
        compare(page.slotCount, 0)
        verify(!page.allFilled)
        click("continueButton")
        compare(page.processing, false)
        compare(finishedSpy.count, 0)
    }

    function test_layoutSizeFromThePicture() {
        var noSize = fixture.makeLayout(fixture.tempDir() + "/ns", "nosize", 600, 900,
                                        [{ x: 50, y: 50, width: 500, height: 350 }], false)
        page = createPage({ layoutPath: noSize, eventId: -1 })
        compare(page.slotCount, 1)
        tryCompare(page, "layoutW", 600, 120000)
        compare(page.layoutH, 900)
        // the layout fills the free height of the area (header, the
        // switcher's band and the button's band left out), centred
        var holder = findChild(page, "layoutHolder")
        var free = 1080 - 64 - 12 - 124
        fuzzyCompare(holder.height, free, 1e-6)
        fuzzyCompare(holder.width, 600 * (free / 900), 1e-6)
    }

    function rectOf(item) {
        var p = item.mapToItem(page, 0, 0)
        return { x: p.x, y: p.y, w: item.width, h: item.height }
    }
    function overlaps(a, b) {
        return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h
    }

    // On a 5:4, a 16:9 and a 21:9 screen the frame switcher's counter and the
    // "Tiếp Theo" button stay off the frame, and an empty slot's number is
    // big enough to read from a step away, also on a 600 dpi frame.
    function test_frameKeepsClearOfTheControls_data() {
        return [
            { tag: "1280x1024", w: 1280, h: 1024 },
            { tag: "1920x1080", w: 1920, h: 1080 },
            { tag: "2560x1080", w: 2560, h: 1080 }
        ]
    }

    function test_frameKeepsClearOfTheControls(data) {
        var big = fixture.makeLayout(fixture.tempDir() + "/clear", "Clear600", 1200, 3600, [
            { x: 100, y: 100, width: 1000, height: 1000 },
            { x: 100, y: 1300, width: 1000, height: 1000 }])
        page = createPage({ width: data.w, height: data.h, layoutPath: tallLayout,
                            capturedPhotos: photos })
        tryVerify(function() { return page.switcherLayouts.length === 3 }, 120000)
        var frame = rectOf(findChild(page, "layoutHolder"))
        var counter = findChild(page, "switcherIndicator").parent
        verify(counter.visible)
        verify(!overlaps(rectOf(counter), frame),
               JSON.stringify(rectOf(counter)) + " on " + JSON.stringify(frame))
        var next = rectOf(findChild(page, "continueButton"))
        verify(!overlaps(next, frame), JSON.stringify(next) + " on " + JSON.stringify(frame))
        var names = ["prevLayoutButton", "nextLayoutButton"]
        for (var i = 0; i < names.length; ++i) {
            var button = rectOf(findChild(page, names[i]))
            verify(!overlaps(button, frame), names[i] + " " + JSON.stringify(button) + " on "
                   + JSON.stringify(frame))
        }
        verify(frame.y + frame.h <= data.h && frame.x + frame.w <= data.w)
        if (screenshotDir) {
            testCase.Window.window.width = data.w
            testCase.Window.window.height = data.h
            tryVerify(function() { return !imagesLoading(page) }, 120000)
            waitForRendering(page)
            grabImage(page).save(screenshotDir + "/composition-" + data.tag + ".png")
            testCase.Window.window.width = 1920
            testCase.Window.window.height = 1080
        }
        page.destroy()
        page = createPage({ width: data.w, height: data.h, layoutPath: big,
                            capturedPhotos: photos, eventId: -1 })
        tryCompare(page, "slotCount", 2, 120000)
        var label = findChild(findChild(page, "slot_0"), "slotNumber")
        verify(label.visible)
        verify(label.font.pixelSize >= 28, "slot number " + label.font.pixelSize + " px")
        next = rectOf(findChild(page, "continueButton"))
        verify(!overlaps(next, rectOf(findChild(page, "layoutHolder"))))
    }

    // Going on to the next page keeps the frame and photos painted while the
    // next page slides in; they are let go once it covers them.
    function test_noBlackoutWhileTheNextPageComes() {
        var stack = Qt.createQmlObject("import QtQuick; import QtQuick.Controls; StackView {"
                                       + " width: 1920; height: 1080 }", testCase)
        var component = Qt.createComponent(
            Qt.resolvedUrl("../../../qml/pages/session/PhotoCompositionScreen.qml"))
        verify(eventManager.updateEventLayout(eventId, thinLayout))
        var p = stack.push(component, { width: 1920, height: 1080, eventId: eventId,
                                        sessionId: "S-stack", layoutPath: thinLayout,
                                        capturedPhotos: photos,
                                        preAssignedPhotos: photos.slice(0, 3) },
                           StackView.Immediate)
        verify(p)
        var frame = findChild(p, "layoutImage")
        tryCompare(frame, "status", Image.Ready, 120000)
        var next = Qt.createQmlObject("import QtQuick; Rectangle { color: \"#203040\" }",
                                      testCase)
        stack.push(next)
        var seenWhileBusy = false
        tryVerify(function() {
            if (stack.busy) {
                seenWhileBusy = true
                verify(String(frame.source) !== "", "frame released during the transition")
            }
            return !stack.busy
        }, 120000)
        verify(seenWhileBusy)
        // covered for good now: the pictures are let go
        compare(String(frame.source), "")
        stack.pop(StackView.Immediate)
        tryVerify(function() { return String(frame.source) !== "" }, 120000)
        tryVerify(function() { return !p._inFlight }, 10000)
        stack.destroy()
        next.destroy()
    }

    function imagesLoading(item) {
        if (item.sourceSize !== undefined && item.status === Image.Loading)
            return true
        var kids = item.children
        for (var i = 0; i < kids.length; ++i)
            if (imagesLoading(kids[i]))
                return true
        return false
    }

    function test_screenshot() {
        eventManager.setAppSetting("flip_photo_enabled", "true")
        page = createPage({ layoutPath: tallLayout, preAssignedPhotos: [photos[2]],
                            newPhotoIndex: 1 })
        eventManager.setAppSetting("flip_photo_enabled", "false")
        click("thumb_0")
        page.wheelZoom(0, 120)
        tryVerify(function() { return page.slotAt(0).photoNatW > 0 }, 120000)
        verify(findChild(page, "flipButton").visible)
        tryCompare(findChild(page, "layoutImage"), "status", Image.Ready, 120000)
        tryVerify(function() { return !imagesLoading(page) }, 120000)
        waitForRendering(page)
        if (screenshotDir) {
            var image = grabImage(page)
            image.save(screenshotDir + "/composition.png")
        }
        page.selectedSlot = -1
    }
}
