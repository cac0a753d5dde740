import QtQuick
import QtQuick.Window
import QtTest
import "../../../qml/components"

// The real session controller with the real guest pages, from the end of
// shooting on: how a visit ends around its print, and that every print is
// counted once, on a recording printer manager whose answers the test plays.
TestCase {
    id: testCase
    name: "ResultVisit"
    when: windowShown

    property var host: null
    property var session: null
    property int eventId: 0
    property string collage: ""

    readonly property var defaults: ({
        payment_enabled: "false", print_immediately_enabled: "false",
        result_screen_countdown: "30", qr_code_enabled: "false",
        datetime_overlay_enabled: "false", selfbooth_enabled: "false",
        merge_frametype_enabled: "false", default_print_qty_enabled: "false",
        filter_enabled: "false", video_enabled: "false", timelapse_enabled: "false",
        idle_timeout_seconds: "180", security_enabled: "false"
    })

    Component {
        id: hostComponent
        Window {
            width: 1920
            height: 1080
            visible: true
            readonly property ShellState shell: ShellState { defaultAdminPin: "2468" }
        }
    }

    // The composed result the visit prints.
    Rectangle {
        id: picture
        width: 600
        height: 400
        color: "#37474f"
        Text {
            anchors.centerIn: parent
            text: "KQ"
            color: "white"
            font.pixelSize: 120
        }
    }

    function setSetting(key, value) {
        if (eventManager.getAppSetting(key, "\u0001") !== value)
            eventManager.setAppSetting(key, value)
    }

    function initTestCase() {
        verify(eventManager.createEvent("Lượt in", "Huế", "2026-12-26"))
        var rows = eventManager.eventModel
        for (var i = 0; i < rows.rowCount(); ++i) {
            var id = rows.getEventId(i)
            if (eventManager.getEventDetails(id).name === "Lượt in")
                eventId = id
        }
        verify(eventId > 0)
        var path = tempDir + "/visit-collage.png"
        var saved = false
        waitForRendering(picture)
        picture.grabToImage(function(result) { saved = result.saveToFile(path) })
        tryVerify(function() { return saved }, 120000, "collage picture written")
        collage = path
    }

    function cleanupTestCase() {
        for (var key in defaults)
            setSetting(key, defaults[key])
    }

    function launch(settings) {
        for (var key in defaults)
            setSetting(key, settings[key] !== undefined ? settings[key] : defaults[key])
        printerManager.reset()
        sessionManager.reset()
        machineIdentity.hwid = "HW-1"
        printerConfig.selectedPrinter = "DS-RX1"
        printerConfig.cutMode = false
        printerConfig.resolution = "600dpi"
        host = hostComponent.createObject(null)
        var component = Qt.createComponent(
                    Qt.resolvedUrl("../../../qml/pages/session/BoothSession.qml"))
        verify(component.status === Component.Ready, component.errorString())
        session = component.createObject(host.contentItem, {
            width: 1920, height: 1080, eventId: eventId,
            eventData: eventManager.getEventDetails(eventId),
            pagesFolder: Qt.resolvedUrl("../../../qml/pages/session/"),
            shell: host.shell
        })
        verify(session !== null)
        tryCompare(session.stack, "busy", false)
        compare(topPage().objectName, "idleScreen")
    }

    function cleanup() {
        if (session) {
            session.destroy()
            session = null
        }
        if (host) {
            host.destroy()
            host = null
        }
        wait(0)
    }

    function topPage() { return session.stack.currentItem }
    function prints() { return printerManager.callsOf("printImageWithSettings") }
    function printCount() { return eventManager.getEventPrintCount(eventId) }

    function click(page, objectName) {
        var item = findChild(page, objectName)
        verify(item !== null, objectName)
        tryVerify(function() { return item.visible && item.enabled }, 120000,
                  objectName + " usable")
        mouseClick(item)
    }

    // Shooting is over: the arrangement page hands the collage on.
    function finishShooting() {
        session.handleSessionCompletion([collage], collage, [])
    }

    function resultPage() {
        tryVerify(function() {
            return topPage().objectName === "resultScreen" && !session.stack.busy
        }, 10000, "the result page")
        var page = topPage()
        tryCompare(findChild(page, "resultImage"), "status", Image.Ready, 120000)
        return page
    }

    function backOnIdle() {
        tryVerify(function() {
            return topPage().objectName === "idleScreen" && session.stack.depth === 1
                    && !session.stack.busy
        }, 10000, "the visit ended on the idle page")
    }

    // With printing immediately on, the result page prints as it opens and the
    // visit ends at once, without waiting for the printer.
    function test_printImmediatelyEndsTheVisit() {
        launch({ payment_enabled: "true", print_immediately_enabled: "true" })
        var visit = session.sessionId
        finishShooting()
        backOnIdle()
        compare(prints().length, 1)
        compare(prints()[0][0], collage)
        compare(prints()[0][1], 2)
        verify(session.sessionId !== "" && session.sessionId !== visit, "a new session id")
    }

    // Every way a print leaves the result page, automatic or by hand: the
    // page counts the photos it saw printed, once; a print still at the
    // printer when the page goes is handed to the printer manager whole.
    function test_printsCountedOnce_data() {
        return [
            { tag: "print immediately", settings: { payment_enabled: "true",
                                                   print_immediately_enabled: "true" },
              action: "none", photos: 2 },
            { tag: "studio countdown runs out", settings: { payment_enabled: "true",
                                                           result_screen_countdown: "1" },
              action: "none", photos: 2 },
            { tag: "guest leaves before printing", settings: { payment_enabled: "true" },
              action: "leave", photos: 2 },
            { tag: "the printer fails after the visit: the search prints",
              settings: { payment_enabled: "true" }, action: "leave", fail: true, photos: 2 },
            { tag: "the printer answers while the page is up",
              settings: { payment_enabled: "true" }, action: "printThenLeave", photos: 2 },
            { tag: "event mode print from the dialog", settings: {}, action: "dialog",
              photos: 1 }
        ]
    }

    function test_printsCountedOnce(data) {
        launch(data.settings)
        var before = printCount()
        finishShooting()
        // The visit the print belongs to: its id goes with every print command.
        var visit = session.sessionId
        verify(visit !== "")
        if (data.action !== "none") {
            var page = resultPage()
            if (data.action === "leave") {
                click(page, "newSessionButton")
            } else if (data.action === "printThenLeave") {
                click(page, "paidPrintButton")
                compare(prints().length, 1)
                printerManager.finishPrint(true, "Printed 2 copies")
                compare(printCount(), before + 2)
                click(page, "newSessionButton")
                click(page, "scannedButton")
            } else if (data.action === "dialog") {
                click(page, "printButton")
                click(page, "dialogPrintButton")
                compare(prints().length, 1)
                printerManager.finishPrint(true, "Printed 1 copies")
                compare(printCount(), before + 1)
                click(page, "newSessionButton")
            }
        }
        backOnIdle()
        compare(prints().length, 1)
        compare(prints()[0][6], visit)
        var followed = printerManager.callsOf("followPrint")
        if (data.action === "none" || data.action === "leave") {
            compare(printCount(), before)   // the printer has not answered yet
            // The print went with its page: the printer manager follows it
            // up under the identity the print command returned (it counts,
            // searches and reports; its own tests hold that).
            compare(followed.length, 1)
            compare(followed[0][0], printerManager.lastJobId())
            var job = followed[0][1]
            compare(job.id, followed[0][0])
            compare(job.eventId, eventId)
            compare(job.photos, 2)
            compare(job.path, collage)
            compare(job.sheets, 2)
            compare(job.searched, false)
            compare(job.paid, true)
            compare(job.sessionId, visit)
            // Its answer is the manager's: the session neither counts nor searches.
            printerManager.finishPrint(data.fail ? false : true, "Printed 2 copies")
            compare(printCount(), before)
        } else {
            compare(followed.length, 0)
            compare(printCount(), before + data.photos)
        }
        // A later answer belongs to some other print.
        printerManager.finishPrint(true, "Printed 2 copies")
        compare(printCount(), data.action === "none" || data.action === "leave"
                ? before : before + data.photos)
        compare(printerManager.callsOf("autoFindAndPrint").length, 0)
    }

    function test_partlyPrintedCountsWhatPrinted_data() {
        return [
            { tag: "the search prints the sheet that failed", searchPrints: true,
              searchPages: 2, counted: 2, error: "" },
            { tag: "the search fails too: the sheet that printed counts", searchPrints: false,
              searchPages: 1, counted: 1, error: "Hết giấy" },
            { tag: "nothing printed", searchPrints: false, searchPages: 0, counted: 0,
              error: "Hết giấy" }
        ]
    }

    // A print whose second sheet failed: the search prints what did not
    // print, and the page counts the photos of the sheets that printed.
    function test_partlyPrintedCountsWhatPrinted(data) {
        launch({ payment_enabled: "true" })
        var before = printCount()
        finishShooting()
        var page = resultPage()
        click(page, "paidPrintButton")
        compare(prints().length, 1)
        var first = printerManager.lastJobId()
        printerManager.setPagesPrinted(first, 1)
        printerManager.finishJob(first, false, "Hết giấy")
        var searches = printerManager.callsOf("autoFindAndPrint")
        compare(searches.length, 1)
        compare(searches[0][4], first)   // a reprint of that print: only what did not print
        compare(printCount(), before)
        var search = printerManager.lastJobId()
        printerManager.setPagesPrinted(search, data.searchPages)
        printerManager.finishJob(search, data.searchPrints,
                                 data.searchPrints ? "Printed 2 copies" : "Hết giấy")
        compare(printCount(), before + data.counted)
        compare(page.printError, data.error)
    }

    function test_heldWorkReleased_data() {
        return [
            { tag: "the handed-over print fails for good", settings: { payment_enabled: "true" },
              action: "leave", end: "failed" },
            { tag: "the handed-over print is sent", settings: { payment_enabled: "true" },
              action: "leave", end: "sent" },
            { tag: "the result page is left without a print", settings: {},
              action: "leave", end: "none" },
            { tag: "the page's own print is sent, not another's",
              settings: { payment_enabled: "true" }, action: "printHere", end: "sent here" },
            { tag: "the session closes with the print at the printer",
              settings: { payment_enabled: "true", print_immediately_enabled: "true" },
              action: "none", end: "close" },
            { tag: "the session closes on the result page without a print", settings: {},
              action: "stay", end: "close" }
        ]
    }

    // The visit's held work (uncut strip, video) waits for its print, never
    // longer than the print's end, the result page or the session: a print
    // that failed for good, a page left without a print and a closed session
    // each let it go, and a closing session hands its print to the printer
    // manager under the print's identity.
    function test_heldWorkReleased(data) {
        launch(data.settings)
        finishShooting()
        var released = false
        verify(session._holdForPrint)
        session._whenPrintIsOut(function() { released = true })
        if (data.action === "leave") {
            var page = resultPage()
            click(page, "newSessionButton")
            backOnIdle()
        } else if (data.action === "printHere") {
            var other = printerManager.printImageWithSettings("/tmp/gallery.jpg", 1, "6x4", 600,
                                                              false, false)
            var here = resultPage()
            click(here, "paidPrintButton")
            tryVerify(function() { return prints().length === 2 }, 120000, "the page printed")
            var own = printerManager.lastJobId()
            printerManager.finishJob(other, true, "Print job sent: 1 copies")
            verify(!released)
            printerManager.finishJob(own, true, "Printed 2 copies")
            verify(released)
            return
        } else if (data.action === "stay") {
            resultPage()
        } else {
            tryVerify(function() { return prints().length === 1 }, 10000, "printed at once")
        }
        var printed = prints().length > 0
        if (data.end === "close") {
            if (printed)
                verify(!released)
            var printId = printerManager.lastJobId()
            session.destroy()
            session = null
            tryVerify(function() { return released }, 120000, "held work released")
            var followed = printerManager.callsOf("followPrint")
            compare(followed.length, printed ? 1 : 0)
            if (printed)
                compare(followed[0][0], printId)
            return
        }
        if (data.end === "none") {
            compare(prints().length, 0)
            verify(released)
            return
        }
        var jobs = printerManager.callsOf("followPrint")
        compare(jobs.length, 1)
        verify(!released)
        // Another print's end is not this one's.
        printerManager.finishFollowed(jobs[0][0] + 100, true, "Printed 2 copies")
        verify(!released)
        printerManager.finishFollowed(jobs[0][0], data.end === "sent",
                                      data.end === "sent" ? "Printed 2 copies" : "Hết giấy")
        verify(released)
    }

    function sized(width, height) {
        host.width = width
        host.height = height
        session.width = width
        session.height = height
    }

    // The design surface the window gives the pages on each booth screen.
    function screens() {
        return [
            { tag: "1920x1080", width: 1920, height: 1080 },
            { tag: "1280x1024", width: 1920, height: 1536 },
            { tag: "2560x1080", width: 1920, height: 823 }
        ]
    }

    // A picture other than the collage, as a strip composed for a visit.
    function writeStrip(name) {
        var path = tempDir + "/" + name + ".png"
        var saved = false
        picture.color = name.indexOf("a") >= 0 ? "#8e24aa" : "#00897b"
        waitForRendering(picture)
        picture.grabToImage(function(result) { saved = result.saveToFile(path) })
        tryVerify(function() { return saved }, 120000, "strip picture written")
        picture.color = "#37474f"
        return "file://" + path
    }

    // The uncut strip (and the strip at print size) of an earlier visit,
    // arriving while the next guest's result page is up, is not that page's:
    // it is neither shown there nor stamped and printed on its sheet. The
    // page's own strip is.
    function test_lateStripOfAnotherVisit() {
        launch({})
        var visitA = session.sessionId
        finishShooting()
        click(resultPage(), "newSessionButton")
        backOnIdle()
        var visitB = session.sessionId
        verify(visitB !== "" && visitB !== visitA)
        var stripA = writeStrip("strip-a")
        var stripB = writeStrip("strip-b")
        finishShooting()
        var page = resultPage()
        compare(page.sessionId, visitB)
        eventManager.previewReady(stripA, visitA)
        eventManager.printStripComposed(stripA, visitA)
        eventManager.previewReady(stripA, "")
        compare(page.displayPath, collage)
        compare(page.stripPath, "")
        click(page, "printButton")
        click(page, "dialogPrintButton")
        compare(prints().length, 1)
        compare(prints()[0][0], collage)
        printerManager.finishPrint(true, "Printed 1 copies")
        tryCompare(page, "isPrinting", false, 120000)
        // Its own visit's strip is shown.
        eventManager.previewReady(stripB, visitB)
        compare(page.displayPath, stripB)
        tryCompare(page, "displayedImage", stripB, 120000)
    }

    // The paid photos fail at the printer and at its search while the guest
    // is still on the page: nothing printed, so the print button works again
    // with the printer's message, the countdown stops (the page does not go
    // over the failure) and the idle return waits; printed at last, the
    // countdown runs again. Counted once, when it printed.
    function test_failedPaidPrintCanBeRetried_data() { return screens() }

    function test_failedPaidPrintCanBeRetried(data) {
        launch({ payment_enabled: "true", result_screen_countdown: "5" })
        sized(data.width, data.height)
        var before = printCount()
        finishShooting()
        var page = resultPage()
        var button = findChild(page, "paidPrintButton")
        click(page, "paidPrintButton")
        compare(prints().length, 1)
        var failure = "Không thể gửi lệnh in. Vui lòng kiểm tra máy in và thử lại."
        printerManager.finishPrint(false, failure)
        compare(printerManager.callsOf("autoFindAndPrint").length, 1)
        printerManager.finishPrint(false, failure)
        tryCompare(page, "isPrinting", false, 120000)
        compare(printCount(), before)
        // The search's notice goes by itself.
        tryCompare(findChild(page, "searchPopup"), "visible", false, 120000)
        tryVerify(function() { return button.enabled }, 120000, "the print button works again")
        compare(button.text, "🖨️ In Ảnh")
        compare(findChild(page, "statusLine").visible, true)
        compare(page.printError, failure)
        var countdown = findChild(page, "countdownTimer")
        verify(!countdown.running, "the countdown waits for the guest")
        var left = page.resultCountdownTime
        // The session's idle return does not take the page away either.
        findChild(session, "idleReturnTimer").triggered()
        compare(topPage(), page)
        compare(page.resultCountdownTime, left)
        waitForRendering(page)
        if (typeof screenshotDir !== "undefined" && screenshotDir) {
            var done = false
            session.grabToImage(function(result) {
                done = result.saveToFile(screenshotDir + "/paid-print-failed-" + data.tag
                                         + ".png")
            })
            tryVerify(function() { return done }, 120000)
        }
        // The guest prints again: this one prints.
        click(page, "paidPrintButton")
        compare(prints().length, 2)
        compare(button.enabled, false)
        printerManager.finishJob(printerManager.lastJobId(), true, "Printed 2 copies")
        compare(printCount(), before + 2)
        compare(button.text, "✓ Đã gửi in")
        verify(countdown.running, "the countdown runs again")
        backOnIdle()
        compare(prints().length, 2)
        compare(printerManager.callsOf("followPrint").length, 0)
    }

    function rectIn(item, root) {
        var p = item.mapToItem(root, 0, 0)
        var q = item.mapToItem(root, item.width, item.height)
        return { x: p.x, y: p.y, w: q.x - p.x, h: q.y - p.y }
    }
    function overlaps(a, b) {
        return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h
    }

    function test_failedPrintNoticeCoversNoGuestControl_data() { return screens() }

    // A failed paid print's notice shown while a guest is on the paid result
    // page with both stamps on: it lies over none of the page's boxes, their
    // ✕ and handles, nor the panel's controls, and those take real presses.
    function test_failedPrintNoticeCoversNoGuestControl(data) {
        launch({ payment_enabled: "true", qr_code_enabled: "true",
                 datetime_overlay_enabled: "true" })
        sized(data.width, data.height)
        finishShooting()
        var page = resultPage()
        var overlay = findChild(page, "overlayLayer")
        tryVerify(function() {
            return findChild(overlay, "qrBox").visible && findChild(overlay, "dateTimeBox").visible
        }, 120000, "both boxes on the picture")
        printerManager.failedPrintNotice = "Ảnh đã thanh toán của khách trước chưa in được "
                + "(Hết giấy). Vui lòng kiểm tra máy in và in lại từ thư viện ảnh."
        var banner = findChild(session, "failedPrintNotice")
        verify(banner.visible)
        waitForRendering(session)
        var notice = rectIn(banner, session)
        verify(notice.y + notice.h <= data.height && notice.x >= 0
               && notice.x + notice.w <= data.width)
        var controls = ["qrBox", "qrCloseButton", "qrResizeHandle", "dateTimeBox",
                        "dateTimeCloseButton", "dateTimeResizeHandle", "countdownBadge",
                        "qrToggle", "dateTimeToggle", "paidPrintButton", "panelQrBox",
                        "newSessionButton"]
        for (var i = 0; i < controls.length; ++i) {
            var item = findChild(page, controls[i])
            verify(item !== null && item.visible, controls[i])
            var r = rectIn(item, session)
            verify(!overlaps(r, notice), controls[i] + " under the notice: " + JSON.stringify(r)
                   + " " + JSON.stringify(notice))
            verify(r.y + r.h <= data.height, controls[i] + " on screen")
        }
        if (typeof screenshotDir !== "undefined" && screenshotDir) {
            var done = false
            session.grabToImage(function(result) {
                done = result.saveToFile(screenshotDir + "/failed-print-notice-result-"
                                         + data.tag + ".png")
            })
            tryVerify(function() { return done }, 120000)
        }
        // The guest's own controls still work beside it.
        click(page, "dateTimeCloseButton")
        tryCompare(page, "dateTimeOn", false, 120000)
        click(page, "qrCloseButton")
        tryCompare(page, "qrOn", false, 120000)
        printerManager.failedPrintNotice = ""
    }

    function test_failedPrintNoticeShownToStaff_data() {
        return [
            { tag: "1920x1080", width: 1920, height: 1080 },
            { tag: "1280x1024", width: 1280, height: 1024 },
            { tag: "2560x1080", width: 2560, height: 1080 }
        ]
    }

    // A paid print of an earlier visit that failed for good is shown over
    // whatever page the session shows; only the staff dismiss it (with the
    // admin PIN in the printer settings), never a guest's press.
    function test_failedPrintNoticeShownToStaff(data) {
        launch({})
        host.width = data.width
        host.height = data.height
        session.width = data.width
        session.height = data.height
        var banner = findChild(session, "failedPrintNotice")
        verify(banner !== null)
        verify(!banner.visible)
        printerManager.failedPrintNotice = "Ảnh đã thanh toán của khách trước chưa in được "
                + "(Không thể gửi lệnh in. Vui lòng kiểm tra máy in và thử lại.). "
                + "Vui lòng kiểm tra máy in và in lại từ thư viện ảnh."
        verify(banner.visible)
        verify(banner.x >= 0 && banner.x + banner.width <= data.width)
        verify(findChild(session, "failedPrintNoticeText").text.indexOf("⚠ Ảnh đã") === 0)
        waitForRendering(session)
        if (typeof screenshotDir !== "undefined" && screenshotDir) {
            var done = false
            session.grabToImage(function(result) {
                done = result.saveToFile(screenshotDir + "/failed-print-notice-" + data.tag
                                         + ".png")
            })
            tryVerify(function() { return done })
        }
        // No guest control takes it away: a press on it leaves it for the staff.
        compare(findChild(session, "failedPrintNoticeClose"), null)
        mouseClick(findChild(session, "failedPrintNoticeText"))
        verify(banner.visible)
        compare(printerManager.callsOf("clearFailedPrintNotice").length, 0)
        printerManager.failedPrintNotice = ""
        verify(!banner.visible)
    }
}
