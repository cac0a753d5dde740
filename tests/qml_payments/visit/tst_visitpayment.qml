import QtQuick
import QtQuick.Window
import QtTest

// The guest's visit owns the money beneath the payment pages: a transfer is
// booked the moment it is found, whatever the guest or the idle return do
// during the success overlay; a transfer that lands after the guest left is
// booked under the visit as owed back; the same order chosen again keeps its
// reference. Real session controller and payment page, the validator
// simulator, a loopback notification service whose transactions the tests set.
TestCase {
    id: testCase
    name: "VisitPayment"
    when: windowShown

    property var host: null
    property var session: null
    property int eventId: 0
    property int nextTransaction: 7000

    readonly property int note10k: 0x40
    readonly property int note20k: 0x41

    Component {
        id: hostComponent
        Window { width: 1920; height: 1080; visible: true }
    }

    function initTestCase() {
        eventManager.employeeLogin("root", eventManager.defaultAdminPin())
        verify(eventManager.createEvent("Tiệc cưới", "Huế", "2026-12-24"))
        eventId = eventManager.eventModel.getEventId(0)
        var settings = {
            payment_enabled: "true", voucher_enabled: "false", selfbooth_enabled: "false",
            merge_frametype_enabled: "true", default_print_qty_enabled: "true",
            default_print_qty: "1", idle_timeout_seconds: "180", security_enabled: "false",
            print_options_nocut: '[{"qty":1,"price":30000},{"qty":2,"price":50000}]',
            cash_payment_enabled: "true", bank_transfer_enabled: "true",
            payment_bank_id: "970422", payment_account_no: "0123456789",
            payment_sepay_key: "sk_test_visit",
            video_enabled: "false", timelapse_enabled: "false", filter_enabled: "false"
        }
        for (var key in settings)
            eventManager.setAppSetting(key, settings[key])
    }

    function init() {
        transactions([])
        launch()
    }

    function launch() {
        cleanup()
        eventManager.clearRevenueRecords()
        billAcceptor.takeOverpaidAmount()
        machineIdentity.hwid = "HW-1"
        host = hostComponent.createObject(null)
        var component = Qt.createComponent(
                    Qt.resolvedUrl("../../../qml/pages/session/BoothSession.qml"))
        verify(component.status === Component.Ready, component.errorString())
        session = component.createObject(host.contentItem, {
            width: 1920, height: 1080, eventId: eventId,
            eventData: eventManager.getEventDetails(eventId),
            pagesFolder: Qt.resolvedUrl("../cash/pages/"), transitionMs: 0
        })
        verify(session !== null)
        tryCompare(session.stack, "busy", false)
    }

    function cleanup() {
        if (session)
            session.destroy()
        session = null
        if (host)
            host.destroy()
        host = null
        wait(0)
    }

    function topPage() { return session.stack.currentItem }

    // From the start page to the payment page of one print at 30,000.
    function openPayment() {
        topPage().tapped()
        tryCompare(session.stack, "busy", false)
        compare(topPage().pageName, "LayoutSelection")
        topPage().layoutSelected("", 3, "", 0)
        tryCompare(session.stack, "busy", false)
        compare(topPage().pageName, "PaymentHubScreen")
        waitForRendering(topPage())
        return topPage()
    }

    function tab(hub, index) {
        mouseClick(findChild(hub, "tabButton_" + index))
    }

    function revenue() {
        return eventManager.getRevenueRecords("time", -2)
    }

    function transferRows() {
        return revenue().filter(function(r) { return r.transfer_amount > 0 })
    }

    function transactions(list) {
        notifyServer.setReply(200, JSON.stringify({ transactions: list }))
    }

    function transfer(reference, amount) {
        nextTransaction += 1
        return { id: nextTransaction, transaction_content: "CK " + reference, amount_in: amount,
                 transaction_date: Qt.formatDateTime(new Date(), "yyyy-MM-dd HH:mm:ss") }
    }

    function sum(rows, field) {
        var total = 0
        for (var i = 0; i < rows.length; ++i)
            total += rows[i][field]
        return total
    }

    function waitForPolls(count) {
        var before = notifyServer.requests.length
        tryVerify(function() { return notifyServer.requests.length >= before + count }, 120000)
    }

    // The transfer is booked as it is found: the guest tapping Back, the
    // idle return or the session closing during the success overlay loses
    // nothing, and the order is booked once.
    function test_transferBookedDuringTheOverlay_data() {
        return [
            { tag: "back tapped", how: "back" },
            { tag: "idle return", how: "idle" },
            { tag: "session closed", how: "close" }
        ]
    }

    function test_transferBookedDuringTheOverlay(data) {
        var hub = openPayment()
        var visitId = session.sessionId
        tab(hub, 2)
        hub._paidHoldDuration = 2500
        if (data.how === "idle")
            session._idleTimeoutMs = 300
        transactions([transfer(hub.paymentRef, 30000)])
        tryCompare(hub, "paid", true, 120000)
        // On the books before the overlay ends.
        compare(transferRows().length, 1)
        compare(transferRows()[0].session_id, visitId)
        compare(transferRows()[0].transfer_amount, 30000)
        if (data.how === "back") {
            mouseClick(findChild(hub, "backButton"))
            wait(100)
            compare(topPage(), hub)
        } else if (data.how === "idle") {
            mouseClick(findChild(hub, "titleText"))
            wait(900)
            verify(session.stack.depth > 1)
            session._idleTimeoutMs = 180000
        } else {
            session.destroy()
            session = null
            wait(0)
            compare(transferRows().length, 1)
            return
        }
        tryVerify(function() { return topPage().pageName === "CaptureScreen" }, 120000)
        session._idleTimeoutMs = 180000
        compare(transferRows().length, 1)
        compare(revenue().length, 1)
        compare(revenue()[0].print_count, 1)
    }

    // A transfer that lands after the guest left is booked under the visit
    // as owed back (staff refund it from the row); the next guest's order
    // never takes it.
    function test_transferAfterTheGuestLeft_data() {
        return [
            { tag: "back, then closed", idle: false },
            { tag: "idle return on the transfer tab", idle: true }
        ]
    }

    function test_transferAfterTheGuestLeft(data) {
        var hub = openPayment()
        var visitOne = session.sessionId
        tab(hub, 2)
        var reference = hub.paymentRef
        if (data.idle) {
            session._idleTimeoutMs = 300
            mouseClick(findChild(hub, "titleText"))
        } else {
            mouseClick(findChild(hub, "backButton"))
            tryCompare(session.stack, "busy", false)
            topPage().closeClicked()
        }
        tryCompare(session.stack, "depth", 1, 120000)
        session._idleTimeoutMs = 180000
        transactions([transfer(reference, 30000)])
        tryVerify(function() { return transferRows().length === 1 }, 120000)
        var row = transferRows()[0]
        compare(row.session_id, visitOne)
        compare(row.print_count, 0)
        compare(row.change_amount, 30000)
        compare(row.amount_required, 0)
        // The next guest pays for their own order.
        hub = openPayment()
        tab(hub, 2)
        verify(hub.paymentRef !== reference)
        waitForPolls(3)
        verify(!hub.paid)
        compare(transferRows().length, 1)
    }

    // The guest goes back and chooses the same order again: it keeps its
    // reference, and the transfer made for it pays it, whether it is found
    // while the guest is away or once the payment page is back.
    function test_sameOrderAfterBack_data() {
        return [
            { tag: "found on the payment page", whileAway: false },
            { tag: "found while the guest is away", whileAway: true }
        ]
    }

    function test_sameOrderAfterBack(data) {
        var hub = openPayment()
        tab(hub, 2)
        var reference = hub.paymentRef
        mouseClick(findChild(hub, "backButton"))
        tryCompare(session.stack, "busy", false)
        compare(topPage().pageName, "LayoutSelection")
        var made = transfer(reference, 30000)
        if (data.whileAway) {
            transactions([made])
            tryVerify(function() { return transferRows().length === 1 }, 120000)
            topPage().layoutSelected("", 3, "", 0)
            tryVerify(function() { return topPage().pageName === "CaptureScreen" }, 120000)
        } else {
            topPage().layoutSelected("", 3, "", 0)
            tryCompare(session.stack, "busy", false)
            hub = topPage()
            compare(hub.pageName, "PaymentHubScreen")
            compare(hub.paymentRef, reference)
            transactions([made])
            tab(hub, 2)
            tryVerify(function() { return topPage().pageName === "CaptureScreen" }, 120000)
        }
        compare(transferRows().length, 1)
        compare(transferRows()[0].print_count, 1)
        compare(transferRows()[0].change_amount, 0)
    }

    // Cash is on the visit's books as it is fed: paid, or owed back when the
    // guest walks away; a note after the visit ended is owed back under it.
    function test_cashOnTheVisit() {
        var hub = openPayment()
        var visitOne = session.sessionId
        tryVerify(function() { return validator.enabled() }, 120000)
        validator.insertNote(note20k)
        tryCompare(hub, "received", 20000, 120000)
        mouseClick(findChild(hub, "backButton"))
        tryCompare(session.stack, "busy", false)
        topPage().closeClicked()
        tryCompare(session.stack, "depth", 1, 120000)
        var rows = revenue()
        compare(rows.length, 1)
        compare(rows[0].session_id, visitOne)
        compare(rows[0].cash_received, 20000)
        compare(rows[0].change_amount, 20000)
        validator.insertNote(note10k)
        tryVerify(function() { return revenue().length === 2 }, 120000)
        rows = revenue().filter(function(r) { return r.cash_received === 10000 })
        compare(rows.length, 1)
        compare(rows[0].session_id, visitOne)
        compare(rows[0].change_amount, 10000)
        // The next guest pays the whole price in cash.
        hub = openPayment()
        compare(hub.received, 0)
        tryVerify(function() { return validator.enabled() }, 120000)
        validator.insertNote(note20k)
        tryCompare(hub, "received", 20000, 120000)
        validator.insertNote(note10k)
        tryVerify(function() { return topPage().pageName === "CaptureScreen" }, 120000)
        rows = revenue().filter(function(r) { return r.print_count > 0 })
        compare(rows.length, 1)
        compare(rows[0].cash_received, 30000)
        compare(rows[0].change_amount, 0)
        compare(sum(revenue(), "cash_received"), 60000)
        compare(sum(revenue(), "change_amount"), 30000)
    }

    // The gallery's re-print: a visit of the photo's session, its order's
    // reference the same each time the payment page opens.
    readonly property string reprintVisit: "session_20261218_090000_GLRY"

    function openGalleryPayment(page) {
        page.selectedPhoto = { filePath: "/nonexistent/collage.png", type: "collage",
                               sessionId: reprintVisit }
        page.openPrintDialog()
        waitForRendering(page)
        mouseClick(findChild(page, "confirmPrint"))
        compare(page.paymentOpen, true)
        var hub = findChild(page, "paymentLoader").item
        verify(hub !== null)
        waitForRendering(hub)
        return hub
    }

    function createGallery(vouchers) {
        eventManager.setAppSetting("voucher_enabled", vouchers ? "true" : "false")
        var component = Qt.createComponent(
                    Qt.resolvedUrl("../../../qml/pages/session/GalleryScreen.qml"))
        verify(component.status === Component.Ready, component.errorString())
        var page = component.createObject(host.contentItem, {
            width: 1920, height: 1080, z: 10, eventId: eventId, hwid: "HW-1",
            eventData: eventManager.getEventDetails(eventId)
        })
        verify(page !== null)
        tryCompare(page, "isLoading", false)
        return page
    }

    // A voucher applied to a re-print is held, not spent: the gallery closed
    // unpaid lets it go, and nothing is booked.
    function test_reprintVoucherHeldNotSpent() {
        var code = eventManager.generateVouchers(5000, 1, "", "", "", "discount")[0]
        var page = createGallery(true)
        var hub = openGalleryPayment(page)
        compare(hub.activeTab, 0)
        var digits = code.split("-").pop()
        for (var i = 0; i < digits.length; ++i)
            mouseClick(findChild(hub, "key_" + digits.charAt(i)))
        compare(hub.matchedCode, code)
        mouseClick(findChild(hub, "applyButton"))
        compare(page._galleryTotal, 25000)
        compare(eventManager.validateVoucher(code).valid, false)
        compare(eventManager.getVoucherCount("used"), 0)
        page.destroy()
        wait(0)
        verify(eventManager.validateVoucher(code).valid)
        compare(eventManager.getVoucherCount("used"), 0)
        compare(revenue().length, 0)
        eventManager.setAppSetting("voucher_enabled", "false")
    }

    // The re-print keeps one reference while the guest goes back and opens
    // the payment again; a transfer for it after the gallery closed is owed
    // back under the re-print's visit.
    function test_reprintReferenceKept() {
        var page = createGallery(false)
        var hub = openGalleryPayment(page)
        var reference = hub.paymentRef
        verify(reference !== "")
        mouseClick(findChild(hub, "backButton"))
        compare(page.paymentOpen, false)
        compare(page.printDialogOpen, true)
        waitForRendering(page)
        mouseClick(findChild(page, "confirmPrint"))
        hub = findChild(page, "paymentLoader").item
        compare(hub.paymentRef, reference)
        page.destroy()
        wait(0)
        transactions([transfer(reference, 30000)])
        tryVerify(function() { return transferRows().length === 1 }, 120000)
        var row = transferRows()[0]
        compare(row.session_id, reprintVisit)
        compare(row.source, "reprint")
        compare(row.print_count, 0)
        compare(row.change_amount, 30000)
    }

    // The result page's late print pays through the payment page with the
    // visit's reference: the transfer is booked when it is found, also when
    // the page goes during its success overlay; a transfer after the visit
    // ended is owed back.
    function test_latePrintByTheVisit_data() {
        return [
            { tag: "page closed during the overlay", ended: false },
            { tag: "transfer after the visit ended", ended: true }
        ]
    }

    function test_latePrintByTheVisit(data) {
        var visitId = session.sessionId
        var visit = visitBook.visit(visitId, eventId, "Tiệc cưới")
        visit.setOrder("session", 2, 30000)
        var reference = visit.paymentReference()
        var component = Qt.createComponent(
                    Qt.resolvedUrl("../../../qml/pages/session/PaymentScreen.qml"))
        verify(component.status === Component.Ready, component.errorString())
        var page = component.createObject(host.contentItem, {
            width: 1920, height: 1080, z: 10, eventId: eventId, sessionId: visitId,
            printCopies: 2, directCutMode: 0, amount: 30000, paymentRef: reference
        })
        var hub = findChild(page, "paymentHub")
        compare(hub.paymentRef, reference)
        hub._pollInterval = 40
        hub._paidHoldDuration = 3000
        if (data.ended) {
            waitForRendering(hub)
            mouseClick(findChild(hub, "backButton"))
            page.destroy()
            wait(0)
            visit.end("visit finished")
            transactions([transfer(reference, 30000)])
            tryVerify(function() { return transferRows().length === 1 }, 120000)
            compare(transferRows()[0].print_count, 0)
            compare(transferRows()[0].change_amount, 30000)
            return
        }
        transactions([transfer(reference, 30000)])
        tryCompare(hub, "paid", true, 120000)
        page.destroy()
        wait(0)
        compare(transferRows().length, 1)
        compare(transferRows()[0].session_id, visitId)
        compare(transferRows()[0].print_count, 2)
        compare(transferRows()[0].transfer_amount, 30000)
    }
}
