import QtQuick
import QtTest

// The result page with the real EventManager (real QR and date-time overlay
// jobs on tiny pictures) and a recording printer manager.
TestCase {
    id: testCase
    name: "ResultScreen"
    width: 1920
    height: 1080
    when: windowShown
    visible: true

    property int eventId: 0
    property string layoutsDir: ""
    property string collage: ""
    property string thinLayout: ""     // 5x15 strip
    property string sheetLayout: ""    // 6x4 sheet
    property var page: null

    SignalSpy { id: finishedSpy; signalName: "finished" }
    SignalSpy { id: qrSpy; signalName: "qrCodeClicked" }
    SignalSpy { id: backSpy; signalName: "backClicked" }

    function initTestCase() {
        // the pages are laid out for the 1920 x 1080 design surface
        testCase.Window.window.width = 1920
        testCase.Window.window.height = 1080
        verify(eventManager.createEvent("Kỷ niệm", "Đà Nẵng", "2026-12-21"))
        var rows = eventManager.eventModel
        for (var i = 0; i < rows.rowCount(); ++i) {
            var id = rows.getEventId(i)
            if (eventManager.getEventDetails(id).name === "Kỷ niệm")
                eventId = id
        }
        verify(eventId > 0)
        var raw = eventManager.getEventDetails(eventId).rawPath
        layoutsDir = raw.replace(/\/Originals\/?$/, "") + "/Layouts"
        thinLayout = fixture.makeLayout(layoutsDir, "Strip__a", 400, 1200,
                                        [{ x: 50, y: 50, width: 300, height: 300 }])
        sheetLayout = fixture.makeLayout(layoutsDir, "Sheet__b", 1800, 1200,
                                         [{ x: 50, y: 50, width: 800, height: 1100 }])
        collage = fixture.makePhoto("collage.jpg", 600, 400, "#37474f", "KQ")
        verify(collage !== "")
    }

    function init() {
        printerManager.reset()
        printerConfig.selectedPrinter = "DS-RX1"
        printerConfig.cutMode = true
        printerConfig.resolution = "600dpi"
        machineIdentity.hwid = "HW-TEST"
        var defaults = { payment_enabled: "false", print_immediately_enabled: "false",
                         qr_code_enabled: "false", datetime_overlay_enabled: "false",
                         result_screen_countdown: "30" }
        for (var k in defaults)
            eventManager.setAppSetting(k, defaults[k])
    }

    function cleanup() {
        if (page) {
            page.destroy()
            page = null
        }
        testCase.Window.window.height = 1080
        wait(0)
    }

    function useLayout(path, autoCut) {
        verify(eventManager.updateEventLayout(eventId, path))
        var d = eventManager.getEventDetails(eventId)
        d.autoCut = autoCut
        return d
    }

    function createPage(props) {
        var component = Qt.createComponent(
            Qt.resolvedUrl("../../../qml/pages/session/ResultScreen.qml"))
        verify(component.status === Component.Ready, component.errorString())
        var base = { width: 1920, height: 1080, eventId: eventId, sessionId: "R-1",
                     collagePath: collage, eventData: useLayout(sheetLayout, false) }
        for (var k in props)
            base[k] = props[k]
        var p = component.createObject(testCase, base)
        verify(p !== null)
        waitForRendering(p)
        finishedSpy.target = p
        qrSpy.target = p
        backSpy.target = p
        finishedSpy.clear()
        qrSpy.clear()
        backSpy.clear()
        return p
    }

    function click(objectName, root) {
        var item = findChild(root || page, objectName)
        verify(item !== null, objectName)
        verify(item.visible, objectName + " visible")
        mouseClick(item)
    }

    // The print requests in order, as {call: "print" | "autoFind", path, copies, ...}.
    function calls() {
        var found = []
        var log = printerManager.calls
        for (var i = 0; i < log.length; ++i) {
            var c = log[i]
            if (c[0] === "printImageWithSettings")
                found.push({ call: "print", path: c[1], copies: c[2], paperSize: c[3],
                             dpi: c[4], cut: c[5], matte: c[6] })
            else if (c[0] === "autoFindAndPrint")
                found.push({ call: "autoFind", path: c[1], copies: c[2], cut: c[3], dpi: c[4] })
        }
        return found
    }

    function imageReady() {
        tryCompare(findChild(page, "resultImage"), "status", Image.Ready, 120000)
    }

    function test_eventModeDialog_data() {
        return [
            { tag: "QW410 cutting: 3 photos on one sheet, steps of 3 up to 12",
              printer: "DS-QW410", autoCut: true, start: 3, plus: 5, photos: 12, sheets: 4,
              cut: true },
            { tag: "QW410 cutting, 3 photos", printer: "DS-QW410", autoCut: true, start: 3,
              plus: 0, photos: 3, sheets: 1, cut: true },
            { tag: "RX1 cutting: steps of 2", printer: "DS-RX1", autoCut: true, start: 2,
              plus: 1, photos: 4, sheets: 2, cut: true },
            { tag: "no cutting: one sheet per photo, up to 4", printer: "DS-RX1",
              autoCut: false, start: 1, plus: 9, photos: 4, sheets: 4, cut: false },
            { tag: "guest switches cutting off", printer: "DS-RX1", autoCut: true,
              toggle: true, start: 1, plus: 1, photos: 2, sheets: 2, cut: false }
        ]
    }

    function test_eventModeDialog(data) {
        printerConfig.selectedPrinter = data.printer
        page = createPage({ eventData: useLayout(sheetLayout, data.autoCut) })
        var before = eventManager.getEventPrintCount(eventId)
        click("printButton")
        waitForRendering(page)
        var dialog = findChild(page, "printDialog")
        verify(dialog.visible)
        if (data.toggle)
            click("cutSwitch")
        compare(findChild(page, "photoCountText").text, data.start + " ảnh")
        verify(!findChild(page, "minusButton").enabled)
        for (var i = 0; i < data.plus; ++i)
            if (findChild(page, "plusButton").enabled)
                click("plusButton")
        compare(dialog.photos, data.photos)
        verify(!findChild(page, "plusButton").enabled || data.photos < dialog.maximum)
        compare(findChild(page, "sheetsText").text, "→ Gửi máy in: " + data.sheets + " bản")
        click("dialogPrintButton")
        verify(!dialog.visible)
        compare(calls().length, 1)
        var c = calls()[0]
        compare(c.call, "print")
        compare(c.path, collage)
        compare(c.copies, data.photos)        // photos: the printer manager makes sheets
        compare(c.paperSize, "6x4")
        compare(c.dpi, 600)
        compare(c.cut, data.cut)
        compare(c.matte, false)
        verify(page.isPrinting)
        verify(!findChild(page, "printButton").enabled)
        verify(!findChild(page, "newSessionButton").enabled)
        // the printed file is recorded for the session, then the counters grow
        var printed = eventManager.getEventPhotos(eventId).filter(function(r) {
            return r.type === "printed" && r.sessionId === "R-1"
        })
        compare(printed.length, 1)
        printerManager.finishPrint(true, "In thành công")
        verify(!page.isPrinting)
        compare(page.printStatus, "In thành công")
        compare(eventManager.getEventPrintCount(eventId), before + data.photos)
    }

    function test_failedPrintSearchesOnce_data() {
        return [
            { tag: "RX1 cutting, 4 photos: the search gets 2 sheets", printer: "DS-RX1",
              autoCut: true, plus: 1, sheets: 2, cut: true, popupCloses: true },
            { tag: "410 in any case, cutting 3 photos: 1 sheet", printer: "ds-qw410",
              autoCut: true, plus: 0, sheets: 1, cut: true },
            { tag: "no cutting, 2 photos: 2 sheets", printer: "DS-RX1", autoCut: false,
              plus: 1, sheets: 2, cut: false }
        ]
    }

    function test_failedPrintSearchesOnce(data) {
        printerConfig.selectedPrinter = data.printer
        page = createPage({ eventData: useLayout(sheetLayout, data.autoCut) })
        var before = eventManager.getEventPrintCount(eventId)
        click("printButton")
        waitForRendering(page)
        for (var i = 0; i < data.plus; ++i)
            click("plusButton")
        click("dialogPrintButton")
        printerManager.finishPrint(false, "Printer offline")
        compare(calls().length, 2)
        var search = calls()[1]
        compare(search.call, "autoFind")
        compare(search.path, collage)
        compare(search.copies, data.sheets)
        compare(search.cut, data.cut)
        compare(search.dpi, 600)
        compare(page.printError, "")
        verify(page.isPrinting)
        printerManager.scanStarted()
        verify(findChild(page, "searchPopup").visible)
        compare(findChild(page, "searchStatusText").text, "Đang quét máy in...")
        printerManager.scanProgress("DS-RX1 (2)")
        compare(findChild(page, "searchStatusText").text, "DS-RX1 (2)")
        printerManager.finishPrint(false, "Không tìm thấy máy in")
        compare(calls().length, 2)             // not searched again
        compare(page.printError, "Không tìm thấy máy in")
        verify(!page.isPrinting)
        compare(eventManager.getEventPrintCount(eventId), before)
        if (data.popupCloses)
            tryCompare(findChild(page, "searchPopup"), "visible", false, 120000)
    }

    function test_lastGuestsPrintIsNotThisPage_data() {
        return [
            { tag: "the last guest's print fails, then this guest's prints", own: true },
            { tag: "the last guest's print fails, then this guest's fails too", own: false }
        ]
    }

    // The last guest's print is still at the printer when the next guest's
    // result page opens: its failure and its search (the printer manager
    // runs it) are not this page's, which shows and counts only its own print.
    function test_lastGuestsPrintIsNotThisPage(data) {
        var last = printerManager.printImageWithSettings("/tmp/last-guest.jpg", 2, "6x4", 600,
                                                         false, false)
        page = createPage({})
        var before = eventManager.getEventPrintCount(eventId)
        printerManager.finishJob(last, false, "Print failed: offline")
        printerManager.scanStarted()
        printerManager.scanProgress("Đang gửi lệnh in tới: DS-RX1")
        printerManager.scanFinished(false, "")
        printerManager.finishJob(printerManager.lastJobId(), false,
                                 "Không thể gửi lệnh in. Vui lòng kiểm tra máy in và thử lại.")
        verify(!findChild(page, "searchPopup").visible)
        compare(page.printError, "")
        compare(printerManager.callsOf("autoFindAndPrint").length, 0)
        // This guest's own print.
        click("printButton")
        click("dialogPrintButton")
        var own = printerManager.lastJobId()
        verify(own !== last)
        printerManager.finishJob(own, data.own, data.own ? "In thành công" : "Printer offline")
        if (data.own) {
            verify(!page.isPrinting)
            compare(page.printStatus, "In thành công")
            verify(page.lastPrintPhotos > 0)
            compare(eventManager.getEventPrintCount(eventId), before + page.lastPrintPhotos)
        } else {
            // Its own failure: its own search.
            compare(printerManager.callsOf("autoFindAndPrint").length, 1)
            verify(findChild(page, "searchPopup").visible)
            verify(page.isPrinting)
            printerManager.finishJob(printerManager.lastJobId(), false, "Không tìm thấy máy in")
            compare(page.printError, "Không tìm thấy máy in")
            compare(eventManager.getEventPrintCount(eventId), before)
        }
    }

    function test_stamps_data() {
        return [
            { tag: "both off: the collage itself", qr: false, dt: false },
            { tag: "QR only", qr: true, dt: false },
            { tag: "date-time only", qr: false, dt: true },
            { tag: "both", qr: true, dt: true }
        ]
    }

    function test_stamps(data) {
        eventManager.setAppSetting("qr_code_enabled", data.qr ? "true" : "false")
        eventManager.setAppSetting("datetime_overlay_enabled", data.dt ? "true" : "false")
        page = createPage({ eventData: useLayout(sheetLayout, false), sessionId: "R-stamp" })
        imageReady()
        var overlay = findChild(page, "overlayLayer")
        if (data.qr)
            tryVerify(function() { return overlay.qrSize > 0 }, 120000)
        if (data.dt)
            tryVerify(function() { return findChild(page, "dateTimeBox").visible }, 120000)
        page.pendingPrintCutMode = false
        page.pendingPrintPhotos = 1
        page.executePrint()
        tryVerify(function() { return calls().length === 1 }, 10000)
        var path = calls()[0].path
        verify(path.indexOf("file:") !== 0, path)
        compare(path.indexOf("_qr") >= 0, data.qr, path)
        compare(path.indexOf("_dt") >= 0, data.dt, path)
        verify(fixture.fileExists(path), path)
        var printed = eventManager.getEventPhotos(eventId).filter(function(r) {
            return r.type === "printed" && r.sessionId === "R-stamp"
        })
        compare(printed.length, 1)
        compare(fixture.fileExists(printed[0].filePath), true)
    }

    // Every family, cut, orientation and stamp: the sheet the printer gets is
    // read piece by piece (cut where the printer cuts, turned upright) and
    // each piece carries a readable QR at the box's size and place and an
    // upright date at the box's place, as the same boxes on a marker strip
    // land through the real sheet builder. Cut rows press print before the
    // uncut strip exists (the page waits for it, then stamps the strip).
    // Uncut single strips print on the same sheet as cut ones, with the cut
    // word off: never stretched over the page.
    function test_printedSheets_data() {
        var rows = []
        var shapes = [
            { name: "QW410 5x10", printer: "DS-QW410", qw410: true, w: 600, h: 1200 },
            { name: "QW410 5x15", printer: "DS-QW410", qw410: true, w: 591, h: 1772,
              pairWhenUncut: true },
            { name: "RX1 5x15", printer: "DS-RX1", qw410: false, w: 591, h: 1772 },
            { name: "RX1 15x5", printer: "DS-RX1", qw410: false, w: 1772, h: 591 }
        ]
        var stamps = [{ name: "QR", qr: true, dt: false }, { name: "date", qr: false, dt: true },
                      { name: "QR and date", qr: true, dt: true }]
        for (var i = 0; i < shapes.length; ++i)
            for (var c = 0; c < 2; ++c)
                for (var k = 0; k < stamps.length; ++k) {
                    var r = shapes[i]
                    rows.push({ tag: r.name + (c ? " cut, " : " uncut, ") + stamps[k].name,
                                printer: r.printer, qw410: r.qw410, w: r.w, h: r.h,
                                pair: !c && !!r.pairWhenUncut,
                                cut: c === 1, qr: stamps[k].qr, dt: stamps[k].dt })
                }
        return rows
    }

    function test_printedSheets(data) {
        printerConfig.selectedPrinter = data.printer
        printerConfig.cutMode = data.cut
        eventManager.setAppSetting("qr_code_enabled", data.qr ? "true" : "false")
        eventManager.setAppSetting("datetime_overlay_enabled", data.dt ? "true" : "false")
        var name = "P" + data.w + "x" + data.h
        var strip = fixture.makeFlat(name + ".png", data.w, data.h, "#c0d8f0")
        var layout = fixture.makeLayout(fixture.tempDir() + "/sheets", name, data.w, data.h,
                                        [{ x: 20, y: 20, width: 100, height: 100 }])
        // uncut QW410 thin strips print two side by side on one sheet
        var sheet = data.cut ? fixture.buildCutSheet(strip, data.qw410)
                             : (data.pair ? fixture.buildSideBySide(strip) : strip)
        verify(sheet !== "")
        page = createPage({ eventData: useLayout(layout, data.cut), sessionId: "R-sheet",
                            collagePath: sheet, displayPath: sheet })
        imageReady()
        var overlay = findChild(page, "overlayLayer")
        if (data.qr)
            tryVerify(function() { return overlay.qrSize > 0 }, 120000)
        if (data.dt)
            tryVerify(function() { return findChild(page, "dateTimeBox").visible }, 120000)
        click("printButton")
        waitForRendering(page)
        click("dialogPrintButton")
        if (data.cut) {
            // The sheet on screen is not what the stamps go on: nothing is
            // printed until the strip is there, and the page says it is busy.
            wait(300)
            compare(calls().length, 0)
            verify(page.isPrinting)
            page.updateDisplayPath(Qt.resolvedUrl("file://" + strip))
        }
        tryVerify(function() { return calls().length === 1 }, 15000)
        var printed = calls()[0].path
        compare(calls()[0].cut, data.cut)
        var v = overlay.qrValues()
        var d = overlay.dateTimeValues()
        var qrRect = data.qr ? { x: v.x * data.w, y: v.y * data.h,
                                 size: Math.max(60, Math.round(v.size * Math.min(data.w, data.h))) }
                             : {}
        var dateCentre = data.dt ? { x: d.cx * data.w, y: d.cy * data.h } : {}
        // On a narrow strip the page may set the date box over the QR box (it
        // is held inside the strip); the print shows that too, and the text's
        // centre cannot be measured beside the code.
        var boxesMeet = data.qr && data.dt && overlay.dtX < overlay.qrX + overlay.qrSize
                && overlay.qrX < overlay.dtX + overlay.dtBoxWidth
                && overlay.dtY < overlay.qrY + overlay.qrSize
                && overlay.qrY < overlay.dtY + overlay.dtBoxHeight
        var onSheet = data.cut || !data.pair
        if (onSheet) {
            var size = fixture.imageSize(printed)
            var built = fixture.imageSize(fixture.buildCutSheet(strip, data.qw410))
            compare(size.width, built.width, printed)
            compare(size.height, built.height, printed)
        }
        var pieces = fixture.readPieces(printed, onSheet, data.qw410, data.pair, data.w, data.h,
                                        page.qrImageSource, qrRect, dateCentre)
        compare(pieces.length, onSheet ? (data.qw410 ? 3 : 2) : 2)
        for (var i = 0; i < pieces.length; ++i) {
            var p = pieces[i]
            var label = "piece " + i + " of " + printed
            if (!data.pair) {
                compare(p.sheetWidth, p.markerSheetWidth, label)
                compare(p.sheetHeight, p.markerSheetHeight, label)
            }
            var tol = Math.max(4, 0.02 * Math.min(p.width, p.height))
            if (data.qr) {
                compare(p.qr, page.qrPayload, label)
                var e = p.expectedQr
                verify(e.w > 0, label)
                verify(Math.abs(p.qrBox.x - e.x) <= tol && Math.abs(p.qrBox.y - e.y) <= tol,
                       label + ": QR at " + JSON.stringify(p.qrBox) + ", box "
                       + JSON.stringify(e))
                verify(Math.abs(p.qrBox.w - e.w) <= tol && Math.abs(p.qrBox.h - e.h) <= tol,
                       label + ": QR " + JSON.stringify(p.qrBox) + ", box " + JSON.stringify(e))
            }
            if (data.dt) {
                var t = p.dateBox
                var dot = p.expectedDate
                verify(t.w > 0 && dot.w > 0, label)
                verify(t.w > 2 * t.h, label + ": the date is not upright "
                       + JSON.stringify(t))
                var dotX = dot.x + dot.w / 2
                var dotY = dot.y + dot.h / 2
                verify(boxesMeet || Math.abs(t.x + t.w / 2 - dotX) <= 2 * tol,
                       label + ": date " + JSON.stringify(t) + ", centre " + dotX)
                verify(dotY >= t.y - tol && dotY <= t.y + t.h + tol,
                       label + ": date " + JSON.stringify(t) + ", baseline " + dotY)
            }
        }
    }

    // A stacked (15x5) cut sheet shown as its large uncut strip (the display
    // strip, several times the print size): the band that the sheet's upper
    // piece leaves out is taken at the strip's print size, and the QR box
    // dragged to the top edge stops at it.
    function test_stackedBandAtPrintSize() {
        printerConfig.selectedPrinter = "DS-RX1"
        printerConfig.cutMode = true
        eventManager.setAppSetting("qr_code_enabled", "true")
        var display = fixture.makeFlat("band_4200x1400.jpg", 4200, 1400, "#c0d8f0")
        var printStrip = fixture.makeFlat("band_3543x1181.jpg", 3543, 1181, "#c0d8f0")
        var sheet = fixture.buildCutSheet(printStrip, false)
        var layout = fixture.makeLayout(fixture.tempDir() + "/sheets", "Band15x5", 3543, 1181,
                                        [{ x: 20, y: 20, width: 100, height: 100 }])
        page = createPage({ eventData: useLayout(layout, true), sessionId: "R-band",
                            collagePath: sheet, displayPath: display })
        imageReady()
        // The large strip is decoded at about the size it is shown (no more
        // than covers the area it is fitted into), not at its own.
        var shown = findChild(page, "resultImage")
        verify(Math.min(shown.implicitWidth / Math.ceil(shown.width),
                        shown.implicitHeight / Math.ceil(shown.height)) <= 1.0,
               "decoded " + shown.implicitWidth + "x" + shown.implicitHeight + " for "
               + shown.width + "x" + shown.height)
        var overlay = findChild(page, "overlayLayer")
        tryVerify(function() { return overlay.qrSize > 0 }, 120000)
        tryVerify(function() { return overlay.bandTop > 0 }, 120000)
        fuzzyCompare(overlay.bandTop / overlay.height, 42 / 1181, 1e-9)
        fuzzyCompare(overlay.bandBottom / overlay.height, 42 / 1181, 1e-9)
        var box = findChild(page, "qrBox")
        var from = box.mapToItem(page, box.width / 2, box.height / 2)
        mousePress(page, from.x, from.y)
        for (var step = 1; step <= 10; ++step)
            mouseMove(page, from.x, from.y - step * overlay.height / 10)
        mouseRelease(page, from.x, from.y - overlay.height)
        tryVerify(function() { return Math.abs(overlay.qrY - overlay.bandTop) < 1 }, 120000)
    }

    // The collage is a single strip (the event cuts, but the printer's cut
    // mode is off, so no cut sheet was built): the dialog starts uncut, as
    // the sheet that was built, and the strip prints on the sheet the cut
    // builder makes of it with the cut word off, never stretched over a page.
    // A guest who asks for cutting gets the same sheet with the cut word on.
    function test_uncutStripPrintsOnItsSheet_data() {
        return [
            { tag: "RX1 5x15", printer: "DS-RX1", qw410: false, w: 591, h: 1772, perSheet: 2 },
            { tag: "RX1 15x5", printer: "DS-RX1", qw410: false, w: 1772, h: 591, perSheet: 2 },
            { tag: "QW410 5x10", printer: "DS-QW410", qw410: true, w: 600, h: 1200,
              perSheet: 3 }
        ]
    }

    function test_uncutStripPrintsOnItsSheet(data) {
        printerConfig.selectedPrinter = data.printer
        printerConfig.cutMode = false
        eventManager.setAppSetting("qr_code_enabled", "true")
        var name = "U" + data.w + "x" + data.h
        var strip = fixture.makePhoto(name + ".jpg", data.w, data.h, "#8fb3d9", "STRIP")
        var layout = fixture.makeLayout(fixture.tempDir() + "/sheets", name, data.w, data.h,
                                        [{ x: 20, y: 20, width: 100, height: 100 }])
        page = createPage({ eventData: useLayout(layout, true), sessionId: "R-uncut",
                            collagePath: strip, displayPath: strip })
        imageReady()
        tryVerify(function() { return findChild(page, "overlayLayer").qrSize > 0 }, 120000)
        var built = fixture.imageSize(fixture.buildCutSheet(strip, data.qw410))
        click("printButton")
        waitForRendering(page)
        compare(findChild(page, "cutSwitchText").text, "🔪 Chế độ cắt: KHÔNG CẮT")
        compare(findChild(page, "photoCountText").text, "1 ảnh")
        click("dialogPrintButton")
        tryVerify(function() { return calls().length === 1 }, 15000)
        var c = calls()[0]
        compare(c.cut, false)
        compare(c.copies, 1)
        verify(c.path.indexOf("_qr") < 0 && c.path !== strip, c.path)
        var size = fixture.imageSize(c.path)
        compare(size.width, built.width, c.path)
        compare(size.height, built.height, c.path)
        if (screenshotDir)
            fixture.saveCopy(c.path, screenshotDir + "/printed_uncut_" + name + ".png")
        printerManager.finishPrint(true, "Print job sent: 1 copies")

        click("printButton")
        waitForRendering(page)
        click("cutSwitch")
        compare(findChild(page, "cutSwitchText").text, "🔪 Chế độ cắt: CẮT")
        compare(findChild(page, "photoCountText").text, data.perSheet + " ảnh")
        click("dialogPrintButton")
        tryVerify(function() { return calls().length === 2 }, 15000)
        compare(calls()[1].cut, true)
        compare(calls()[1].copies, data.perSheet)
        size = fixture.imageSize(calls()[1].path)
        compare(size.width, built.width)
        compare(size.height, built.height)
    }

    // A cut sheet shown as its large uncut strip (the display strip, several
    // times the print size): the stamps are drawn on the strip at the size it
    // has in the sheet, and the stacked sheet's upper piece keeps the QR set
    // at the top edge whole.
    function test_stampsAtPrintSize() {
        printerConfig.selectedPrinter = "DS-RX1"
        printerConfig.cutMode = true
        eventManager.setAppSetting("qr_code_enabled", "true")
        eventManager.setAppSetting("datetime_overlay_enabled", "true")
        var display = fixture.makeFlat("display_4200x1400.jpg", 4200, 1400, "#c0d8f0")
        var printStrip = fixture.makeFlat("print_3543x1181.jpg", 3543, 1181, "#c0d8f0")
        var sheet = fixture.buildCutSheet(printStrip, false)
        var layout = fixture.makeLayout(fixture.tempDir() + "/sheets", "Wide15x5", 3543, 1181,
                                        [{ x: 20, y: 20, width: 100, height: 100 }])
        page = createPage({ eventData: useLayout(layout, true), sessionId: "R-printsize",
                            collagePath: sheet, displayPath: display })
        imageReady()
        var overlay = findChild(page, "overlayLayer")
        tryVerify(function() { return overlay.qrSize > 0 }, 120000)
        // the band the upper piece leaves out, at the strip's print size
        tryVerify(function() { return overlay.bandTop > 0 }, 120000)
        fuzzyCompare(overlay.bandTop / overlay.height, 42 / 1181, 1e-9)
        // the guest drags the QR to the top edge: it stops at the band
        var box = findChild(page, "qrBox")
        var from = box.mapToItem(page, box.width / 2, box.height / 2)
        mousePress(page, from.x, from.y)
        for (var step = 1; step <= 10; ++step)
            mouseMove(page, from.x, from.y - step * overlay.height / 10)
        mouseRelease(page, from.x, from.y - overlay.height)
        tryVerify(function() { return Math.abs(overlay.qrY - overlay.bandTop) < 1 }, 120000)
        click("printButton")
        waitForRendering(page)
        click("dialogPrintButton")
        tryVerify(function() { return calls().length === 1 }, 20000)
        var printed = calls()[0].path
        compare(calls()[0].cut, true)
        // the stamps went on the print-size copy of the strip
        var stamped = page._printStrip
        verify(stamped.indexOf("_print.jpg") > 0, stamped)
        var stampedSize = fixture.imageSize(stamped)
        compare(stampedSize.width, 3543)
        compare(stampedSize.height, 1181)
        verify(fixture.fileExists(stamped.replace(/\.jpg$/, "_qr.jpg")),
               "the QR went on " + stamped)
        var size = fixture.imageSize(printed)
        compare(size.width, 3543)
        compare(size.height, 2362)
        if (screenshotDir)
            fixture.saveCopy(printed, screenshotDir + "/printed_cut_15x5_stamped.png")
        var v = overlay.qrValues()
        var pieces = fixture.readPieces(printed, true, false, false, 3543, 1181,
                                        page.qrImageSource,
                                        { x: v.x * 3543, y: v.y * 1181,
                                          size: Math.round(v.size * 1181) }, {})
        compare(pieces.length, 2)
        for (var i = 0; i < pieces.length; ++i)
            compare(pieces[i].qr, page.qrPayload, "piece " + i)
    }

    // The cut sheet shows first and its uncut strip (another shape) replaces
    // it: both stamps are placed afresh on the strip, inside it, and the
    // date printed on the sheet lies on the strip, not where the box stood
    // on the sheet.
    function test_stampsFollowTheStrip_data() {
        return [
            { tag: "RX1 15x5", printer: "DS-RX1", qw410: false, w: 1772, h: 591 },
            { tag: "RX1 5x15", printer: "DS-RX1", qw410: false, w: 591, h: 1772 },
            { tag: "QW410 5x10", printer: "DS-QW410", qw410: true, w: 600, h: 1200 }
        ]
    }

    function test_stampsFollowTheStrip(data) {
        printerConfig.selectedPrinter = data.printer
        printerConfig.cutMode = true
        eventManager.setAppSetting("qr_code_enabled", "true")
        eventManager.setAppSetting("datetime_overlay_enabled", "true")
        var name = "F" + data.w + "x" + data.h
        var strip = fixture.makeFlat(name + ".png", data.w, data.h, "#c0d8f0")
        var layout = fixture.makeLayout(fixture.tempDir() + "/sheets", name, data.w, data.h,
                                        [{ x: 20, y: 20, width: 100, height: 100 }])
        var sheet = fixture.buildCutSheet(strip, data.qw410)
        verify(sheet !== "")
        page = createPage({ eventData: useLayout(layout, true), sessionId: "R-follow",
                            collagePath: sheet, displayPath: sheet })
        imageReady()
        var overlay = findChild(page, "overlayLayer")
        tryVerify(function() { return overlay.qrSize > 0 && overlay.dateTimeVisible }, 120000)
        page.updateDisplayPath("file://" + strip)
        tryVerify(function() { return page._stripShown() }, 120000, "the strip shown")
        var inside = function() {
            return overlay.dtX >= 0 && overlay.dtY >= 0
                    && overlay.dtX + overlay.dtBoxWidth <= overlay.stripWidth + 0.5
                    && overlay.dtY + overlay.dtBoxHeight <= overlay.stripHeight + 0.5
                    && overlay.qrX >= 0 && overlay.qrY >= 0
                    && overlay.qrX + overlay.qrSize <= overlay.stripWidth + 0.5
                    && overlay.qrY + overlay.qrSize <= overlay.stripHeight + 0.5
        }
        var boxes = function() {
            return "date " + overlay.dtX + "," + overlay.dtY + " " + overlay.dtBoxWidth + "x"
                    + overlay.dtBoxHeight + ", QR " + overlay.qrX + "," + overlay.qrY + " "
                    + overlay.qrSize + " on the strip " + overlay.stripWidth + "x"
                    + overlay.stripHeight
        }
        // the boxes are placed in the next turns of the event loop
        for (var turn = 0; turn < 100 && !inside(); ++turn)
            wait(50)
        verify(inside(), boxes())
        var d = overlay.dateTimeValues()
        verify(d.cx > 0 && d.cx < 1 && d.cy > 0 && d.cy < 1, JSON.stringify(d))
        click("printButton")
        waitForRendering(page)
        click("dialogPrintButton")
        tryVerify(function() { return calls().length === 1 }, 15000)
        var v = overlay.qrValues()
        var pieces = fixture.readPieces(calls()[0].path, true, data.qw410, false, data.w, data.h,
                                        page.qrImageSource,
                                        { x: v.x * data.w, y: v.y * data.h,
                                          size: Math.max(60, Math.round(
                                                             v.size * Math.min(data.w, data.h))) },
                                        { x: d.cx * data.w, y: d.cy * data.h })
        compare(pieces.length, data.qw410 ? 3 : 2)
        for (var i = 0; i < pieces.length; ++i) {
            verify(pieces[i].dateBox.w > 0 && pieces[i].expectedDate.w > 0,
                   "a date on piece " + i + ": " + JSON.stringify(pieces[i]))
            compare(pieces[i].qr, page.qrPayload, "piece " + i)
        }
    }

    // The default boxes on a 5x15 strip that prints uncut on its 4x6 sheet,
    // on the pages of the three booth screens (their design surfaces): the
    // date box keeps off the QR box, and the QR reads on both printed strips.
    function test_defaultBoxesApart_data() {
        return [ { tag: "1280x1024", height: 1536 }, { tag: "1920x1080", height: 1080 },
                 { tag: "2560x1080", height: 823 } ]
    }

    function test_defaultBoxesApart(data) {
        printerConfig.selectedPrinter = "EPSON L8050 Series"
        printerConfig.cutMode = false
        eventManager.setAppSetting("qr_code_enabled", "true")
        eventManager.setAppSetting("datetime_overlay_enabled", "true")
        testCase.Window.window.height = Math.max(1080, data.height)
        // a frame designed at 300 dpi: its QR and date are large for the strip
        var w = 600, h = 1800
        var strip = fixture.makeFlat("apart-strip.png", w, h, "#c0d8f0")
        var layout = fixture.makeLayout(fixture.tempDir() + "/sheets", "Apart5x15", w, h,
                                        [{ x: 20, y: 20, width: 100, height: 100 }])
        page = createPage({ eventData: useLayout(layout, true), sessionId: "R-apart",
                            collagePath: strip, displayPath: strip, height: data.height })
        imageReady()
        var overlay = findChild(page, "overlayLayer")
        var qrBox = findChild(overlay, "qrBox")
        var dateBox = findChild(overlay, "dateTimeBox")
        var apart = function() {
            return overlay.qrSize > 0 && overlay.dateTimeVisible
                    && (overlay.dtX + overlay.dtBoxWidth <= overlay.qrX
                        || overlay.dtX >= overlay.qrX + overlay.qrSize
                        || overlay.dtY + overlay.dtBoxHeight <= overlay.qrY
                        || overlay.dtY >= overlay.qrY + overlay.qrSize)
        }
        for (var turn = 0; turn < 100 && !apart(); ++turn)
            wait(50)
        verify(apart(), "date " + overlay.dtX + "," + overlay.dtY + " " + overlay.dtBoxWidth
               + "x" + overlay.dtBoxHeight + ", QR " + overlay.qrX + "," + overlay.qrY + " "
               + overlay.qrSize + " on " + overlay.stripWidth + "x" + overlay.stripHeight)
        if (screenshotDir) {
            waitForRendering(page)
            grabImage(page).save(screenshotDir + "/default-boxes-" + data.tag + ".png")
        }
        click("printButton")
        waitForRendering(page)
        click("dialogPrintButton")
        tryVerify(function() { return calls().length === 1 }, 15000)
        var v = overlay.qrValues()
        var d = overlay.dateTimeValues()
        var pieces = fixture.readPieces(calls()[0].path, true, false, false, w, h,
                                        page.qrImageSource,
                                        { x: v.x * w, y: v.y * h,
                                          size: Math.max(60, Math.round(v.size * Math.min(w, h))) },
                                        { x: d.cx * w, y: d.cy * h })
        compare(pieces.length, 2)
        for (var i = 0; i < pieces.length; ++i) {
            compare(pieces[i].qr, page.qrPayload, "the QR reads on piece " + i)
            verify(pieces[i].dateBox.w > 0, "a date on piece " + i)
        }
        if (screenshotDir)
            fixture.saveCopy(calls()[0].path, screenshotDir + "/default-boxes-printed-"
                             + data.tag + ".png")
    }

    // Drags with the mouse, from a point of the item by (dx, dy) page pixels.
    function drag(item, fx, fy, dx, dy) {
        var from = item.mapToItem(page, item.width * fx, item.height * fy)
        mousePress(page, from.x, from.y)
        for (var step = 1; step <= 10; ++step)
            mouseMove(page, from.x + step * dx / 10, from.y + step * dy / 10)
        mouseRelease(page, from.x + dx, from.y + dy)
    }

    // The guest places the boxes on the two-copy sheet shown first and picks
    // the date's colour; the uncut strip replaces the sheet just before or
    // just after the print is pressed (the session hands it over when its
    // composition ends, late on a busy machine). The boxes keep the guest's
    // place, size and colour through the swap, and the printed pieces carry
    // the QR there, not the default box at the bottom right.
    function test_guestPlacementSurvivesTheSwap_data() {
        return [ { tag: "print pressed, then the strip", swapFirst: false },
                 { tag: "strip handed over, print pressed before it shows", swapFirst: true } ]
    }

    function test_guestPlacementSurvivesTheSwap(data) {
        printerConfig.selectedPrinter = "DS-RX1"
        printerConfig.cutMode = true
        eventManager.setAppSetting("qr_code_enabled", "true")
        eventManager.setAppSetting("datetime_overlay_enabled", "true")
        var w = 591, h = 1772
        var strip = fixture.makeFlat("swap-strip.png", w, h, "#c0d8f0")
        var layout = fixture.makeLayout(fixture.tempDir() + "/sheets", "Swap5x15", w, h,
                                        [{ x: 20, y: 20, width: 100, height: 100 }])
        var sheet = fixture.buildCutSheet(strip, false)
        verify(sheet !== "")
        page = createPage({ eventData: useLayout(layout, true), sessionId: "R-swap",
                            collagePath: sheet, displayPath: sheet })
        imageReady()
        var overlay = findChild(page, "overlayLayer")
        tryVerify(function() { return overlay.qrSize > 0 && overlay.dateTimeVisible }, 120000)
        waitForRendering(page)
        var qrBox = findChild(overlay, "qrBox")
        var defaultQr = overlay.qrValues()
        // the QR to the upper left and larger, the date to the middle, yellow
        drag(qrBox, 0.3, 0.5, 0.15 * overlay.width - overlay.qrX,
             0.2 * overlay.height - overlay.qrY)
        var handle = findChild(overlay, "qrResizeHandle")
        drag(handle, 0.5, 0.5, 40, 40)
        drag(findChild(overlay, "dateTimeBox"), 0.3, 0.5,
             0.3 * overlay.width - overlay.dtX, 0.55 * overlay.height - overlay.dtY)
        click("styleButton")
        var popup = findChild(page, "dateTimeStylePopup")
        tryCompare(popup, "visible", true)
        waitForRendering(popup)
        mouseClick(findChild(popup, "colour_#ffff00"))
        mouseClick(findChild(popup, "styleDoneButton"))
        tryCompare(popup, "visible", false)
        var v = overlay.qrValues()
        var d = overlay.dateTimeValues()
        verify(v.size > defaultQr.size && v.x < 0.5 && v.y < 0.5,
               "placed by hand: " + JSON.stringify(v) + " from " + JSON.stringify(defaultQr))
        compare(d.color, "#ffff00")

        if (data.swapFirst)
            page.updateDisplayPath("file://" + strip)
        click("printButton")
        click("dialogPrintButton")
        if (!data.swapFirst) {
            compare(calls().length, 0, "the stamps wait for the strip")
            page.updateDisplayPath("file://" + strip)
        }
        tryVerify(function() { return calls().length === 1 }, 15000, "the stamped sheet printed")
        verify(page._stripShown(), "printed from the strip")
        var after = overlay.qrValues()
        var dAfter = overlay.dateTimeValues()
        var near = function(a, b) { return Math.abs(a - b) < 0.01 }
        verify(near(after.x, v.x) && near(after.y, v.y) && near(after.size, v.size),
               "QR " + JSON.stringify(after) + ", placed " + JSON.stringify(v))
        verify(near(dAfter.cx, d.cx) && near(dAfter.cy, d.cy),
               "date " + JSON.stringify(dAfter) + ", placed " + JSON.stringify(d))
        compare(dAfter.color, "#ffff00")
        compare(dAfter.font, d.font)
        // the printed pieces: the QR where the guest put it
        var pieces = fixture.readPieces(calls()[0].path, true, false, false, w, h,
                                        page.qrImageSource,
                                        { x: v.x * w, y: v.y * h,
                                          size: Math.max(60, Math.round(v.size * Math.min(w, h))) },
                                        {})
        compare(pieces.length, 2)
        for (var i = 0; i < pieces.length; ++i) {
            var got = pieces[i].qrBox
            var want = pieces[i].expectedQr
            compare(pieces[i].qr, page.qrPayload, "piece " + i)
            verify(Math.abs(got.x - want.x) <= 0.03 * pieces[i].width
                   && Math.abs(got.y - want.y) <= 0.03 * pieces[i].height
                   && Math.abs(got.w - want.w) <= 0.05 * pieces[i].width,
                   "piece " + i + ": QR " + JSON.stringify(got) + ", placed "
                   + JSON.stringify(want))
        }
    }

    // Stamps that take long on a busy machine are waited for: the print
    // never goes out without the stamps the guest placed.
    function test_slowStampsAreWaitedFor() {
        eventManager.setAppSetting("qr_code_enabled", "true")
        var big = fixture.makePhoto("slow.jpg", 3000, 2000, "#455a64", "CHẬM")
        page = createPage({ eventData: useLayout(sheetLayout, false), sessionId: "R-slow",
                            collagePath: big })
        imageReady()
        tryVerify(function() { return findChild(page, "overlayLayer").qrSize > 0 }, 120000)
        page.stampWatchdogMs = 1
        click("printButton")
        waitForRendering(page)
        click("dialogPrintButton")
        tryVerify(function() { return calls().length === 1 }, 20000)
        verify(calls()[0].path.indexOf("_qr") > 0, calls()[0].path)
        wait(50)
        compare(calls().length, 1)
    }

    // The print status banner comes and goes without moving any control.
    function test_statusBannerMovesNothing() {
        page = createPage({ eventData: useLayout(sheetLayout, false) })
        imageReady()
        var names = ["printButton", "showQrButton", "backButton", "newSessionButton"]
        function places() {
            waitForRendering(page)      // the panel's column lays out on the next frame
            return names.map(function(n) {
                var item = findChild(page, n)
                // the centre: the pulsing button scales about it
                var p = item.mapToItem(page, item.width / 2, item.height / 2)
                return Math.round(p.x) + "," + Math.round(p.y)
            })
        }
        var before = places()
        verify(!findChild(page, "statusLine").visible)
        click("printButton")
        click("dialogPrintButton")
        tryVerify(function() { return calls().length === 1 }, 120000)
        printerManager.finishPrint(true, "Print job sent: 1 copies")
        verify(findChild(page, "statusLine").visible)
        compare(places(), before)
        // a second print's failure (after the one search it starts) shows the long reason
        click("printButton")
        click("dialogPrintButton")
        tryVerify(function() { return calls().length === 2 }, 120000)
        var reason = "Print failed: a very long reason that takes more than one line of the"
                     + " narrow panel to say it all"
        printerManager.finishPrint(false, reason)
        printerManager.finishPrint(false, reason)
        compare(page.printError, reason)
        verify(findChild(page, "statusLine").visible)
        compare(places(), before)
    }

    // A cut sheet whose uncut strip never comes (its composition failed):
    // the waiting print goes on with the sheet as it is, without stamps,
    // never with stamps drawn across its pieces.
    function test_cutSheetWithoutItsStripPrintsPlain() {
        printerConfig.selectedPrinter = "DS-QW410"
        printerConfig.cutMode = true
        eventManager.setAppSetting("qr_code_enabled", "true")
        var strip = fixture.makeFlat("lost.png", 600, 1200, "#c0d8f0")
        var layout = fixture.makeLayout(fixture.tempDir() + "/sheets", "Lost", 600, 1200,
                                        [{ x: 20, y: 20, width: 100, height: 100 }])
        var sheet = fixture.buildCutSheet(strip, true)
        page = createPage({ eventData: useLayout(layout, true), sessionId: "R-lost",
                            collagePath: sheet, displayPath: sheet })
        imageReady()
        tryVerify(function() { return findChild(page, "overlayLayer").qrSize > 0 }, 120000)
        click("printButton")
        click("dialogPrintButton")
        wait(200)
        compare(calls().length, 0)
        verify(page.isPrinting)
        ignoreWarning("ResultScreen: no uncut strip; printing the sheet without stamps")
        page.stripUnavailable()
        compare(calls().length, 1)
        compare(calls()[0].path, sheet)
    }

    // A cut sheet with the QR on, printed before its uncut strip came: while
    // the print is being prepared (and while it is at the printer) "Quay lại"
    // cannot drop it; once the printer has answered the guest may go back.
    function test_backWaitsForThePrint() {
        eventManager.setAppSetting("qr_code_enabled", "true")
        printerConfig.selectedPrinter = "DS-RX1"
        printerConfig.cutMode = true
        var strip = fixture.makeFlat("back-strip.png", 400, 1200, "#c0d8f0")
        var layout = fixture.makeLayout(fixture.tempDir() + "/sheets", "Back5x15", 400, 1200,
                                        [{ x: 20, y: 20, width: 100, height: 100 }])
        var sheet = fixture.buildCutSheet(strip, false)
        verify(sheet !== "")
        page = createPage({ eventData: useLayout(layout, true), sessionId: "R-back",
                            collagePath: sheet, displayPath: sheet })
        imageReady()
        var back = findChild(page, "backButton")
        verify(back.enabled)
        click("printButton")
        click("dialogPrintButton")
        verify(page.isPrinting)
        compare(calls().length, 0)      // the stamps wait for the strip
        verify(!back.enabled)
        mouseClick(back)
        compare(backSpy.count, 0)
        page.updateDisplayPath("file://" + strip)
        tryVerify(function() { return calls().length === 1 }, 15000, "the stamped sheet printed")
        verify(calls()[0].path !== sheet, "the sheet built again from the stamped strip")
        mouseClick(back)
        compare(backSpy.count, 0)
        printerManager.finishPrint(true, "Print job sent: 2 copies")
        verify(back.enabled)
        mouseClick(back)
        compare(backSpy.count, 1)
    }

    // The uncut strip replaces the sheet on screen: the sheet, and the boxes
    // on it, stay until the strip has loaded; the loading placeholder never
    // comes back.
    function test_shownImageStaysUntilItsReplacementIsReady() {
        eventManager.setAppSetting("qr_code_enabled", "false")
        var replacement = fixture.makePhoto("replacement.png", 3000, 6000, "#8d6e63", "B")
        verify(replacement !== "")
        page = createPage({ sessionId: "R-swap" })
        imageReady()
        var placeholder = findChild(page, "imagePlaceholder")
        verify(!placeholder.visible)
        var placeholderShown = 0
        var watch = function() { if (placeholder.visible) ++placeholderShown }
        placeholder.visibleChanged.connect(watch)
        var sheetWidth = findChild(page, "overlayLayer").width
        verify(sheetWidth > 0)

        page.updateDisplayPath(replacement)
        verify(!placeholder.visible)
        compare(findChild(page, "resultImage").status, Image.Ready)
        // the guest switches the QR box on while the strip loads: it shows on
        // the picture on screen
        click("qrToggle")
        verify(findChild(page, "overlayLayer").width > 0)
        tryVerify(function() {
            var box = findChild(page, "qrBox")
            return box.visible && box.width > 0
        }, 120000, "the QR box on the picture")

        tryVerify(function() {
            var shown = findChild(page, "resultImage")
            return shown.status === Image.Ready && String(shown.source).indexOf("replacement") >= 0
        }, 20000, "the strip on screen")
        verify(findChild(page, "overlayLayer").width !== sheetWidth)
        compare(placeholderShown, 0)
        placeholder.visibleChanged.disconnect(watch)
        // the picture it replaced is let go
        compare(String(findChild(page, "nextResultImage").source), "")
    }

    // The pictures on the page are decoded fitted into their places: a tall
    // strip at the area's height, not at its width (which decodes it larger
    // than its own file, several times the pixels shown); the same in the
    // print dialog's preview.
    function test_picturesDecodedAtTheirShownSize() {
        var strip = fixture.makePhoto("tall_strip.jpg", 1240, 3720, "#5d4037", "S")
        verify(strip !== "")
        page = createPage({ sessionId: "R-fit", collagePath: strip, displayPath: strip })
        imageReady()
        var shown = findChild(page, "resultImage")
        verify(shown.width > shown.height, "a landscape area")
        verify(shown.implicitHeight <= Math.ceil(shown.height),
               "decoded " + shown.implicitWidth + "x" + shown.implicitHeight)
        verify(shown.implicitWidth <= Math.ceil(shown.width))
        verify(shown.implicitHeight >= Math.floor(shown.paintedHeight), "not below its place")
        click("printButton")
        var preview = findChild(page, "printPreview")
        tryCompare(preview, "status", Image.Ready, 120000)
        verify(preview.implicitHeight <= Math.ceil(preview.height),
               "preview decoded " + preview.implicitWidth + "x" + preview.implicitHeight)
        verify(preview.implicitHeight >= Math.floor(preview.paintedHeight))
    }

    function test_qrBoxFollowsTheSettingUntilSwitchedByHand() {
        page = createPage({})
        verify(!page.qrOn)
        eventManager.setAppSetting("qr_code_enabled", "true")
        verify(page.qrOn)
        click("qrToggle")
        verify(!page.qrOn)
        eventManager.setAppSetting("qr_code_enabled", "false")
        eventManager.setAppSetting("qr_code_enabled", "true")
        verify(!page.qrOn)
    }

    function test_qrCacheWaitsForTheIdentity() {
        machineIdentity.hwid = ""
        page = createPage({ sessionId: "R-late", hwid: "" })
        compare(page.qrImageSource, "")
        verify(!page._qrCacheStarted)
        machineIdentity.hwid = "HW-LATE"
        compare(page.qrPayload, "https://gallery.example/HW-LATE/" + eventId + "/R-late")
        verify(page._qrCacheStarted)
        verify(page.qrImageSource.indexOf("image://qrgen/") === 0)
        tryVerify(function() { return page.qrLocalPath !== "" }, 120000)
        verify(page.qrLocalPath.indexOf("file:") === 0)
        verify(page.qrLocalPath.indexOf("qr_R-late.png") > 0)
        compare(page.qrImageSource, page.qrLocalPath)
    }

    function test_emptySessionHasNoQr() {
        eventManager.setAppSetting("qr_code_enabled", "true")
        page = createPage({ sessionId: "", prePaymentDone: true })
        imageReady()
        compare(page.qrImageSource, "")
        verify(!findChild(page, "qrBox").visible)
        page.pendingPrintPhotos = 1
        page.executePrint()
        compare(calls().length, 1)               // straight to the printer
        compare(eventManager.getEventPhotos(eventId).filter(function(r) {
            return r.type === "printed" && r.sessionId === "" }).length, 0)
    }

    function test_studio_data() {
        return [
            { tag: "print immediately: prints and finishes at once", immediate: true,
              action: "none", prints: 1, finished: 1 },
            { tag: "guest leaves before printing: paid prints go out", immediate: false,
              action: "leave", prints: 1, finished: 1 },
            { tag: "countdown ends before printing", immediate: false, action: "countdown",
              prints: 1, finished: 1 },
            { tag: "countdown ends after the print", immediate: false,
              action: "printThenCountdown", prints: 1, finished: 1 },
            { tag: "print button, then new session asks about the QR", immediate: false,
              action: "printThenLeave", prints: 1, finished: 0, question: true }
        ]
    }

    function test_studio(data) {
        eventManager.setAppSetting("payment_enabled", "true")
        eventManager.setAppSetting("print_immediately_enabled", data.immediate ? "true"
                                                                               : "false")
        page = createPage({ prePaymentDone: true, prePaymentCopies: 4,
                            prePaymentCutMode: true,
                            eventData: useLayout(sheetLayout, true) })
        if (data.immediate)
            verify(findChild(page, "printImmediatelyCover").visible)
        else
            verify(findChild(page, "countdownTimer").running)
        if (data.action === "leave") {
            click("newSessionButton")
        } else if (data.action === "countdown") {
            page.resultCountdownTime = 1
            page.countdownTick()
        } else if (data.action === "printThenCountdown" || data.action === "printThenLeave") {
            click("paidPrintButton")
            compare(findChild(page, "paidPrintButton").text, "⏳ Đang in...")
            printerManager.finishPrint(true, "OK")
            compare(findChild(page, "paidPrintButton").text, "✓ Đã gửi in")
            verify(!findChild(page, "paidPrintButton").enabled)
            if (data.action === "printThenCountdown") {
                page.resultCountdownTime = 1
                page.countdownTick()
            } else {
                click("newSessionButton")
            }
        }
        compare(calls().length, data.prints)
        compare(calls()[0].copies, 4)
        compare(calls()[0].cut, true)
        // the immediate print finishes while the page is being created
        compare(data.immediate ? (page._finishedEmitted ? 1 : 0) : finishedSpy.count,
                data.finished)
        if (data.question) {
            verify(findChild(page, "qrQuestion").visible)
            click("notScannedButton")
            verify(!findChild(page, "qrQuestion").visible)
            compare(finishedSpy.count, 0)
            click("newSessionButton")
            click("scannedButton")
            compare(finishedSpy.count, 1)
        }
        compare(calls().length, data.prints)    // never printed twice
    }

    // Studio mode, QW410 cutting, QR on: the paid print pressed before the
    // uncut strip exists waits for it, the countdown running out meanwhile
    // does not end the visit, and the sheet printed is built from the strip:
    // three copies, never nine.
    function test_studioPrintBeforeTheStrip() {
        eventManager.setAppSetting("payment_enabled", "true")
        eventManager.setAppSetting("qr_code_enabled", "true")
        printerConfig.selectedPrinter = "DS-QW410"
        printerConfig.cutMode = true
        var strip = fixture.makeFlat("studio-strip.png", 600, 1200, "#c0d8f0")
        var layout = fixture.makeLayout(fixture.tempDir() + "/sheets", "Studio410", 600, 1200,
                                        [{ x: 20, y: 20, width: 100, height: 100 }])
        var sheet = fixture.buildCutSheet(strip, true)
        page = createPage({ prePaymentDone: true, prePaymentCopies: 3, prePaymentCutMode: true,
                            eventData: useLayout(layout, true), sessionId: "R-studio410",
                            collagePath: sheet, displayPath: sheet })
        imageReady()
        tryVerify(function() { return findChild(page, "overlayLayer").qrSize > 0 }, 120000)
        click("paidPrintButton")
        compare(findChild(page, "paidPrintButton").text, "⏳ Đang in...")
        page.resultCountdownTime = 1
        page.countdownTick()
        compare(finishedSpy.count, 0)
        compare(calls().length, 0)
        page.updateDisplayPath("file://" + strip)
        tryVerify(function() { return calls().length === 1 }, 15000)
        compare(finishedSpy.count, 1)
        var size = fixture.imageSize(calls()[0].path)
        var expected = fixture.imageSize(sheet)
        compare(size.width, expected.width)
        compare(size.height, expected.height)
        compare(calls()[0].copies, 3)
    }

    function test_studioAutoPrintWaitsForTheQrBox() {
        eventManager.setAppSetting("payment_enabled", "true")
        eventManager.setAppSetting("print_immediately_enabled", "true")
        eventManager.setAppSetting("qr_code_enabled", "true")
        page = createPage({ prePaymentDone: true, prePaymentCopies: 2, sessionId: "R-auto",
                            displayPath: "" })
        // nothing printed before the box has its place
        if (findChild(page, "overlayLayer").qrSize === 0)
            verify(page._autoPrintPending)
        tryVerify(function() { return calls().length === 1 }, 10000)
        verify(calls()[0].path.indexOf("_qr") >= 0)
        // the print, and so the end of the session, can come while the page is
        // still being created, before the spy is attached
        tryVerify(function() { return page._finishedEmitted }, 10000)
    }

    function test_emptyCollageEndsTheStudioSession() {
        eventManager.setAppSetting("payment_enabled", "true")
        eventManager.setAppSetting("print_immediately_enabled", "true")
        page = createPage({ prePaymentDone: true, collagePath: "" })
        compare(calls().length, 0)
        compare(findChild(page, "coverText").text,
                "Không thể in ảnh (ảnh chưa sẵn sàng).\nĐang kết thúc lượt chụp...")
        tryCompare(finishedSpy, "count", 1, 120000)
    }

    function test_latePaymentBranch_data() {
        return [
            { tag: "cut prints", autoCut: true, photos: 4, amount: 4 * 20000, cut: true },
            { tag: "uncut prints", autoCut: false, photos: 2, amount: 2 * 15000, cut: false },
            // The owner changes the price while the page is open: the guest
            // is charged the new price and the row books what was charged.
            { tag: "price changed on the open page", autoCut: false, photos: 2,
              amount: 2 * 25000, cut: false, changedNocut: "25000" }
        ]
    }

    // Payment switched on after the session started: the dialog's print
    // goes through the transfer page, is logged as revenue, then prints.
    function test_latePaymentBranch(data) {
        eventManager.setAppSetting("price_cut", "20000")
        eventManager.setAppSetting("price_nocut", "15000")
        var session = "R-pay-" + data.photos + (data.changedNocut ? "-changed" : "")
        page = createPage({ eventData: useLayout(sheetLayout, data.autoCut), sessionId: session })
        eventManager.setAppSetting("payment_enabled", "true")
        if (data.changedNocut)
            eventManager.setAppSetting("price_nocut", data.changedNocut)
        click("printButton")
        waitForRendering(page)
        if (data.photos > findChild(page, "printDialog").photos)
            click("plusButton")
        compare(findChild(page, "printDialog").photos, data.photos)
        click("dialogPrintButton")
        verify(page.isPrinting)
        compare(calls().length, 0)
        var payment = findChild(page, "paymentLoader")
        verify(payment.item !== null)
        compare(payment.item.amount, data.amount)
        compare(findChild(payment.item, "paymentHub").totalPrice, data.amount)
        payment.item.paymentSuccess(data.amount)
        compare(payment.item, null)
        compare(calls().length, 1)
        compare(calls()[0].copies, data.photos)
        compare(calls()[0].cut, data.cut)
        var rows = eventManager.getRevenueRecords("time", -1).filter(function(r) {
            return r.session_id === session
        })
        compare(rows.length, 1)
        compare(rows[0].print_count, data.photos)
        compare(rows[0].amount_required, data.amount)
        compare(rows[0].transfer_amount, data.amount)
        compare(rows[0].cash_received, 0)
        compare(rows[0].payment_method, "transfer")
        compare(rows[0].event_name, "Kỷ niệm")
    }

    // The print paid for on the page fails at the printer and at its
    // search: the print button sends what was paid for again, without a new
    // choice or payment, and the page cannot be left back over it.
    function test_latePaidPrintFailsThenPrintsAgain() {
        eventManager.setAppSetting("price_nocut", "15000")
        eventManager.setAppSetting("price_cut", "20000")
        var session = "R-pay-again"
        page = createPage({ sessionId: session })
        eventManager.setAppSetting("payment_enabled", "true")
        click("printButton")
        waitForRendering(page)
        click("dialogPrintButton")
        var payment = findChild(page, "paymentLoader")
        verify(payment.item !== null)
        payment.item.paymentSuccess(15000)
        compare(calls().length, 1)
        var failure = "Không thể gửi lệnh in. Vui lòng kiểm tra máy in và thử lại."
        printerManager.finishPrint(false, failure)
        compare(calls()[1].call, "autoFind")
        printerManager.finishPrint(false, failure)
        tryCompare(page, "isPrinting", false, 120000)
        tryCompare(findChild(page, "searchPopup"), "visible", false, 120000)
        compare(page.printError, failure)
        compare(findChild(page, "backButton").enabled, false)
        var button = findChild(page, "printButton")
        tryVerify(function() { return button.enabled }, 120000, "the print button works")
        click("printButton")
        compare(findChild(page, "printDialog").visible, false)
        compare(payment.item, null)
        compare(calls().length, 3)
        compare(calls()[2].call, "print")
        compare(calls()[2].copies, 1)
        printerManager.finishJob(printerManager.lastJobId(), true, "Printed 1 copies")
        verify(!page.paidPrintFailed)
        verify(findChild(page, "backButton").enabled)
        compare(eventManager.getRevenueRecords("time", -1).filter(function(r) {
            return r.session_id === session
        }).length, 1)
    }

    function test_latePaymentClosed() {
        eventManager.setAppSetting("price_nocut", "15000")
        eventManager.setAppSetting("price_cut", "20000")
        page = createPage({})
        eventManager.setAppSetting("payment_enabled", "true")
        click("printButton")
        waitForRendering(page)
        click("dialogPrintButton")
        verify(page.isPrinting)
        var payment = findChild(page, "paymentLoader")
        verify(payment.item !== null)
        payment.item.closeClicked()
        verify(!page.isPrinting)
        compare(calls().length, 0)
    }

    // Nothing to pay (no price set): the transfer page is skipped and the
    // print goes out without a revenue row.
    function test_latePaymentSkippedWithoutPrice() {
        eventManager.setAppSetting("price_nocut", "0")
        eventManager.setAppSetting("price_cut", "0")
        var session = "R-free"
        page = createPage({ sessionId: session })
        eventManager.setAppSetting("payment_enabled", "true")
        click("printButton")
        waitForRendering(page)
        click("dialogPrintButton")
        tryVerify(function() { return calls().length === 1 })
        compare(findChild(page, "paymentLoader").item, null)
        compare(eventManager.getRevenueRecords("time", -1).filter(function(r) {
            return r.session_id === session
        }).length, 0)
    }

    function test_countdownSetting_data() {
        return [
            { tag: "number", text: "12", seconds: 12 },
            { tag: "letters", text: "abc", seconds: 30 },
            { tag: "zero", text: "0", seconds: 30 }
        ]
    }

    function test_countdownSetting(data) {
        eventManager.setAppSetting("payment_enabled", "true")
        eventManager.setAppSetting("result_screen_countdown", data.text)
        page = createPage({ prePaymentDone: true })
        compare(page.resultCountdownTime, data.seconds)
    }

    function test_eventModeButtons() {
        page = createPage({})
        verify(!findChild(page, "countdownBadge").visible)
        click("showQrButton")
        compare(qrSpy.count, 1)
        click("backButton")
        compare(backSpy.count, 1)
        click("newSessionButton")
        compare(finishedSpy.count, 1)
        page.destroy()
        page = createPage({ collagePath: "" })
        verify(!findChild(page, "printButton").enabled)
    }

    function test_qw410StripBoxes() {
        printerConfig.selectedPrinter = "DS-QW410"
        eventManager.setAppSetting("qr_code_enabled", "true")
        page = createPage({ eventData: useLayout(thinLayout, false), sessionId: "R-410" })
        imageReady()
        var overlay = findChild(page, "overlayLayer")
        tryVerify(function() { return overlay.qrSize > 0 }, 120000)
        compare(overlay.stripWidth, overlay.width / 2)
        var mirror = findChild(page, "qrMirror")
        verify(mirror.visible)
        compare(mirror.x, overlay.qrX + overlay.stripWidth)
        verify(findChild(page, "stripHint").visible)
        compare(findChild(page, "stripHint").text, "vị trí áp dụng cho cả 2 ảnh")
        overlay.qrDragTo(99999, -50)
        compare(overlay.qrX, overlay.stripWidth - overlay.qrSize)
        compare(overlay.qrY, 0)
        compare(mirror.x, overlay.width - overlay.qrSize)
        // the closing ✕ switches the stamp off
        mouseClick(findChild(page, "qrCloseButton"))
        verify(!page.qrOn)
        compare(overlay.qrValues().size, 0)
    }

    function test_dateTimeStyle() {
        page = createPage({})
        imageReady()
        click("dateTimeToggle")
        verify(page.dateTimeOn)
        var popup = findChild(page, "dateTimeStylePopup")
        verify(popup.visible)
        var overlay = findChild(page, "overlayLayer")
        tryVerify(function() { return findChild(page, "dateTimeBox").visible }, 120000)
        // the dark collage gives a white stamp
        tryCompare(overlay, "dtColor", "#ffffff", 120000)
        mouseClick(findChild(popup, "separator_."))
        mouseClick(findChild(popup, "colour_#ffa500"))
        compare(overlay.dtSeparator, ".")
        compare(overlay.dtColor, "#ffa500")
        var now = new Date()
        verify(overlay.dateTimeText.indexOf(" - ") > 0)
        verify(overlay.dateTimeText.indexOf("." + now.getFullYear()) > 0)
        click("styleDoneButton", popup)
        verify(!popup.visible)
        var v = overlay.dateTimeValues()
        verify(v.cx > 0 && v.cx < 1 && v.cy > 0 && v.cy < 1)
        compare(v.color, "#ffa500")
        compare(v.separator, ".")
    }

    function shoot(name) {
        if (!screenshotDir)
            return
        waitForRendering(page)
        grabImage(page).save(screenshotDir + "/" + name + ".png")
    }

    // The design surface of each booth screen: 1280x1024 (its own ratio),
    // 1920x1080 (16:9) and 2560x1080 (21:9).
    function test_studioPanelFits_data() {
        return [ { tag: "1280x1024", height: 1536 }, { tag: "1920x1080", height: 1080 },
                 { tag: "2560x1080", height: 823 } ]
    }

    function rectOf(item) {
        var p = item.mapToItem(page, 0, 0)
        var q = item.mapToItem(page, item.width, item.height)
        return { x: p.x, y: p.y, w: q.x - p.x, h: q.y - p.y }
    }
    function overlaps(a, b) {
        return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h
    }

    // With the QR and date stamps on and a print status shown, the paid
    // page's panel holds every control and the whole code on screen, and
    // its last button takes a real click. On the picture, no box's ✕ or
    // resize handle lies over the date text.
    function test_studioPanelFits(data) {
        eventManager.setAppSetting("qr_code_enabled", "true")
        eventManager.setAppSetting("datetime_overlay_enabled", "true")
        eventManager.setAppSetting("payment_enabled", "true")
        testCase.Window.window.height = Math.max(1080, data.height)
        var big = fixture.makePhoto("fits.jpg", 1200, 1800, "#6d4c41", "Ảnh")
        page = createPage({ prePaymentDone: true, collagePath: big, sessionId: "R-fits",
                            height: data.height })
        imageReady()
        tryVerify(function() { return findChild(page, "dateTimeBox").visible }, 120000)
        tryVerify(function() { return page.qrLocalPath !== "" }, 120000)
        page.printStatus = "Print job sent: 2 copies"
        stylePopupClosed()
        waitForRendering(page)
        var names = ["countdownBadge", "statusSlot", "qrToggle", "dateTimeToggle",
                     "styleButton", "paidPrintButton", "qrCaption", "panelQrBox",
                     "newSessionButton"]
        var panel = findChild(page, "panelColumn").parent.parent   // the flickable's view
        var view = rectOf(panel)
        for (var i = 0; i < names.length; ++i) {
            var item = findChild(page, names[i])
            verify(item !== null, names[i])
            verify(item.visible, names[i] + " shown")
            var r = rectOf(item)
            verify(r.y >= view.y - 0.5 && r.y + r.h <= view.y + view.h + 0.5
                   && r.y + r.h <= page.height - 20,
                   names[i] + " at " + r.y + ".." + (r.y + r.h) + " of " + view.y + ".."
                   + (view.y + view.h))
        }
        var overlay = findChild(page, "overlayLayer")
        var text = rectOf(findChild(overlay, "dateTimeText"))
        var handles = ["dateTimeCloseButton", "dateTimeResizeHandle", "qrCloseButton",
                       "qrResizeHandle"]
        for (i = 0; i < handles.length; ++i) {
            var handle = findChild(overlay, handles[i])
            if (handle.visible && handle.parent.visible)
                verify(!overlaps(rectOf(handle), text), handles[i] + " over the date text")
        }
        shoot("result_studio_fits_" + data.tag)
        // Its last button takes the guest's press: the paid print goes.
        click("newSessionButton")
        tryVerify(function() { return calls().length === 1 }, 120000)
    }

    function stylePopupClosed() {
        // switching the date on opens its style pop-up, which the page starts without
        var popup = findChild(page, "dateTimeStylePopup")
        if (popup && popup.visible)
            popup.close()
    }

    function test_screenshots() {
        eventManager.setAppSetting("qr_code_enabled", "true")
        eventManager.setAppSetting("datetime_overlay_enabled", "true")
        eventManager.setAppSetting("payment_enabled", "true")
        var big = fixture.makePhoto("result.jpg", 1200, 1800, "#6d4c41", "Ảnh")
        page = createPage({ prePaymentDone: true, collagePath: big, sessionId: "R-shot" })
        imageReady()
        tryVerify(function() { return findChild(page, "dateTimeBox").visible }, 120000)
        tryVerify(function() { return page.qrLocalPath !== "" }, 120000)
        wait(100)
        shoot("result_studio")
        page.destroy()
        // a 5:4 screen with a status shown: the panel still holds every button
        page = createPage({ prePaymentDone: true, collagePath: big, sessionId: "R-shot3",
                            width: 1280, height: 1024 })
        imageReady()
        page.printStatus = "Print job sent: 2 copies"
        var last = findChild(page, "newSessionButton")
        verify(last.mapToItem(page, 0, last.height).y <= 1024 - 30)
        shoot("result_studio_1280x1024")
        page.destroy()
        eventManager.setAppSetting("payment_enabled", "false")
        page = createPage({ collagePath: big, sessionId: "R-shot2" })
        imageReady()
        click("printButton")
        shoot("result_event_dialog")
    }
}
