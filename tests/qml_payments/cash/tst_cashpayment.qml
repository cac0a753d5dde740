import QtQuick
import QtQuick.Window
import QtTest

// Cash on the real validator link: every note the simulated validator stacks
// ends in the revenue log, whether the guest pays the rest another way, goes
// back, or walks away.
TestCase {
    id: testCase
    name: "CashPayment"
    when: windowShown

    property var host: null
    property var session: null
    property int eventId: 0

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
            payment_sepay_key: "sk_test_cash",
            video_enabled: "false", timelapse_enabled: "false", filter_enabled: "false"
        }
        for (var key in settings)
            eventManager.setAppSetting(key, settings[key])
    }

    function init() {
        transactions([])
        launch(false)
    }

    function launch(vouchers) {
        cleanup()
        eventManager.setAppSetting("voucher_enabled", vouchers ? "true" : "false")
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
            pagesFolder: Qt.resolvedUrl("pages/"), transitionMs: 0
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

    function shoot(item, name) {
        if (!screenshotDir)
            return
        wait(300)
        grabImage(item).save(screenshotDir + "/" + name + ".png")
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

    function stack(hub, code, total) {
        validator.insertNote(code)
        tryCompare(hub, "received", total, 120000)
    }

    function tab(hub, index) {
        mouseClick(findChild(hub, "tabButton_" + index))
    }

    function revenue() {
        return eventManager.getRevenueRecords("time", -2)
    }

    // The notification service's transaction list, as the bank reports it.
    function transactions(list) {
        notifyServer.setReply(200, JSON.stringify({ transactions: list }))
    }

    function transfer(id, reference, amount) {
        return { id: id, transaction_content: "CK " + reference, amount_in: amount,
                 transaction_date: Qt.formatDateTime(new Date(), "yyyy-MM-dd HH:mm:ss") }
    }

    // Waits until the page has asked the service a few more times.
    function waitForPolls(count) {
        var before = notifyServer.requests.length
        tryVerify(function() { return notifyServer.requests.length >= before + count }, 120000)
    }

    function typeVoucher(hub, code) {
        var digits = code.split("-").pop()
        for (var i = 0; i < digits.length; ++i)
            mouseClick(findChild(hub, "key_" + digits.charAt(i)))
    }

    function sum(rows, field) {
        var total = 0
        for (var i = 0; i < rows.length; ++i)
            total += rows[i][field]
        return total
    }

    function test_leaveTheCashTabAndComeBack() {
        var stackedBefore = validator.stackedBills()
        var hub = openPayment()
        compare(hub.activeTab, 1)
        tryVerify(function() { return validator.enabled() })
        stack(hub, note20k, 20000)
        // The guest looks at the transfer: the validator stops, the note stays.
        tab(hub, 2)
        tryVerify(function() { return !validator.enabled() })
        compare(hub.received, 20000)
        compare(findChild(hub, "transferAmount").text, "10.000,00 ₫")
        shoot(hub, "cash-held-transfer-rest")
        verify(String(hub.qrUrl).indexOf("amount=10000&") > 0, hub.qrUrl)
        // Back to cash: only the rest is asked for.
        tab(hub, 1)
        tryVerify(function() { return validator.enabled() })
        compare(findChild(findChild(hub, "receivedCard"), "amount").text, "20.000,00 ₫")
        shoot(hub, "cash-held-back-on-cash")
        stack(hub, note10k, 30000)
        tryCompare(session.stack, "busy", false)
        tryVerify(function() { return topPage().pageName === "CaptureScreen" }, 120000)
        compare(validator.stackedBills() - stackedBefore, 2)
        var rows = revenue()
        compare(rows.length, 1)
        compare(rows[0].payment_method, "cash")
        compare(rows[0].print_count, 1)
        compare(rows[0].amount_required, 30000)
        compare(rows[0].cash_received, 30000)
        compare(rows[0].change_amount, 0)
        compare(rows[0].received_amount, 30000)
    }

    function test_partCashThenTransfer() {
        // The rest is what the transfer books; the cash has a row of its own.
        var hub = openPayment()
        tryVerify(function() { return validator.enabled() })
        stack(hub, note20k, 20000)
        tab(hub, 2)
        hub._markPaid()
        tryVerify(function() { return topPage().pageName === "CaptureScreen" }, 120000)
        var rows = revenue()
        compare(rows.length, 2)
        var byMethod = {}
        for (var i = 0; i < rows.length; ++i)
            byMethod[rows[i].payment_method] = rows[i]
        compare(byMethod.transfer.transfer_amount, 10000)
        compare(byMethod.transfer.amount_required, 10000)
        compare(byMethod.transfer.print_count, 1)
        compare(byMethod.cash.cash_received, 20000)
        compare(byMethod.cash.amount_required, 20000)
        compare(byMethod.cash.print_count, 0)
        compare(byMethod.cash.received_amount + byMethod.transfer.received_amount, 30000)
    }

    function test_idleReturnWithCash() {
        var hub = openPayment()
        var timer = findChild(session, "idleReturnTimer")
        session._idleTimeoutMs = 400
        tryVerify(function() { return validator.enabled() })
        stack(hub, note20k, 20000)
        // A guest paying cash is never sent away.
        wait(900)
        compare(topPage(), hub)
        verify(timer.running)
        // The guest leaves the cash tab and walks away.
        tab(hub, 2)
        ignoreWarning(new RegExp("^\\[BoothSession\\] visit ended \\(idle return\\) with cash "
                                 + "received: 20000 VND"))
        tryCompare(session.stack, "depth", 1, 120000)
        verify(!validator.enabled())
        var rows = revenue()
        compare(rows.length, 1)
        compare(rows[0].payment_method, "cash")
        compare(rows[0].print_count, 0)
        compare(rows[0].cash_received, 20000)
        // Nothing was sold: the notes are owed back to the guest.
        compare(rows[0].change_amount, 20000)
        compare(rows[0].received_amount, 0)
        verify(rows[0].note.indexOf("20000") >= 0, rows[0].note)
        compare(billAcceptor.receivedAmount, 0)
    }

    // Part of the price in cash, then a voucher: the notes are booked, owed
    // back when the voucher pays everything, counted when it leaves a rest.
    function test_cashThenVoucher_data() {
        return [
            { tag: "cash voucher", type: "cash", value: 30000,
              rows: ["voucher/1/30000/0/0", "cash/0/0/20000/20000"] },
            { tag: "discount leaving what the cash covers", type: "discount", value: 10000,
              rows: ["cash/1/20000/20000/0"] },
            { tag: "discount larger than the price", type: "discount", value: 50000,
              rows: ["cash/0/0/20000/20000"] }
        ]
    }

    function test_cashThenVoucher(data) {
        var code = eventManager.generateVouchers(data.value, 1, "", "", "", data.type)[0]
        verify(code !== undefined)
        launch(true)
        var hub = openPayment()
        compare(hub.activeTab, 0)
        tab(hub, 1)
        tryVerify(function() { return validator.enabled() })
        stack(hub, note20k, 20000)
        tab(hub, 0)
        tryVerify(function() { return !validator.enabled() })
        var digits = code.split("-").pop()
        for (var i = 0; i < digits.length; ++i)
            mouseClick(findChild(hub, "key_" + digits.charAt(i)))
        compare(hub.matchedCode, code)
        mouseClick(findChild(hub, "applyButton"))
        tryVerify(function() { return topPage().pageName === "CaptureScreen" }, 120000)
        var rows = revenue().map(function(r) {
            return [r.payment_method, r.print_count, r.amount_required, r.cash_received,
                    r.change_amount].join("/")
        })
        rows.sort()
        var expected = data.rows.slice()
        expected.sort()
        compare(rows, expected)
        compare(billAcceptor.receivedAmount, 0)
    }

    // The booth closes the guest flow while the payment page holds cash.
    function test_closedWithCash() {
        var hub = openPayment()
        tryVerify(function() { return validator.enabled() })
        stack(hub, note20k, 20000)
        ignoreWarning(new RegExp("^\\[BoothSession\\] visit ended \\(session closed\\) "
                                 + "with cash received: 20000 VND"))
        session.destroy()
        session = null
        tryVerify(function() { return revenue().length === 1 })
        compare(revenue()[0].cash_received, 20000)
        compare(revenue()[0].print_count, 0)
        tryVerify(function() { return !validator.enabled() })
    }

    function test_goBackWithCash_data() {
        return [
            { tag: "then pay the rest", pay: true },
            { tag: "then leave", pay: false }
        ]
    }

    function test_goBackWithCash(data) {
        var hub = openPayment()
        tryVerify(function() { return validator.enabled() })
        stack(hub, note20k, 20000)
        mouseClick(findChild(hub, "backButton"))
        tryCompare(session.stack, "busy", false)
        compare(topPage().pageName, "LayoutSelection")
        tryVerify(function() { return !validator.enabled() })
        compare(revenue().length, 0)
        if (data.pay) {
            topPage().layoutSelected("", 3, "", 0)
            tryCompare(session.stack, "busy", false)
            hub = topPage()
            compare(hub.received, 20000)
            tryVerify(function() { return validator.enabled() })
            stack(hub, note10k, 30000)
            tryVerify(function() { return topPage().pageName === "CaptureScreen" }, 120000)
            compare(revenue().length, 1)
            compare(revenue()[0].cash_received, 30000)
            compare(revenue()[0].print_count, 1)
        } else {
            ignoreWarning(new RegExp("^\\[BoothSession\\] visit ended \\(back to the start\\)"))
            topPage().closeClicked()
            tryCompare(session.stack, "depth", 1)
            compare(revenue().length, 1)
            compare(revenue()[0].cash_received, 20000)
            compare(revenue()[0].print_count, 0)
        }
    }

    // A note the validator stacks while no payment page is open (the guest
    // pressed back as it went in, or it came late after the page had left)
    // is owed back on a row of its own: the notes fed equal the cash booked
    // plus the change.
    function test_noteOutsideSession_data() {
        return [
            { tag: "as the guest goes back, then the rest paid", late: false },
            { tag: "after the page left, then the next guest pays", late: true }
        ]
    }

    function test_noteOutsideSession(data) {
        var hub = openPayment()
        tryVerify(function() { return validator.enabled() })
        var fed = 0
        if (data.late) {
            stack(hub, note20k, 20000)
            stack(hub, note10k, 30000)
            fed += 30000
            tryVerify(function() { return topPage().pageName === "CaptureScreen" }, 120000)
            ignoreWarning(new RegExp("^\\[BoothSession\\] note stacked outside a payment"))
            validator.insertNote(note20k)
            // Booked at once on a row of its own, owed back.
            tryVerify(function() { return revenue().length === 2 }, 120000)
            fed += 20000
            session._popToRoot()
            tryCompare(session.stack, "depth", 1)
            hub = openPayment()
            tryVerify(function() { return validator.enabled() })
            stack(hub, note20k, 20000)
            stack(hub, note10k, 30000)
            fed += 30000
        } else {
            stack(hub, note10k, 10000)
            mouseClick(findChild(hub, "backButton"))
            tryCompare(session.stack, "busy", false)
            tryVerify(function() { return !validator.enabled() })
            ignoreWarning(new RegExp("^\\[BoothSession\\] note stacked outside a payment"))
            validator.insertNote(note20k)
            tryVerify(function() { return revenue().length === 1 }, 120000)
            topPage().layoutSelected("", 3, "", 0)
            tryCompare(session.stack, "busy", false)
            hub = topPage()
            compare(hub.received, 10000)
            tryVerify(function() { return validator.enabled() })
            stack(hub, note20k, 30000)
            fed = 50000
        }
        tryVerify(function() { return topPage().pageName === "CaptureScreen" }, 120000)
        var rows = revenue()
        var booked = 0
        var change = 0
        for (var i = 0; i < rows.length; ++i) {
            booked += rows[i].cash_received
            change += rows[i].change_amount
        }
        compare(booked, fed)
        compare(change, 20000)
        compare(billAcceptor.overpaidAmount, 0)
    }

    // The default quantity's price is stored as text that is no price: the
    // visit is not free, the quantity page warns the operator instead.
    function test_defaultQuantityUnreadablePrice() {
        var table = '[{"qty":1,"price":30000},{"qty":2,"price":50000}]'
        verify(testSettings.plant("print_options_nocut", '[{"qty":1,"price":"30.000"}]'))
        launch(false)
        ignoreWarning(/stored price table unreadable/)
        ignoreWarning(/stored price table unreadable/)
        topPage().tapped()
        tryCompare(session.stack, "busy", false)
        topPage().layoutSelected("", 3, "", 0)
        tryCompare(session.stack, "busy", false)
        compare(topPage().pageName, "PrintQuantityScreen")
        verify(findChild(topPage(), "priceWarning").visible)
        waitForRendering(topPage())
        mouseClick(findChild(topPage(), "continueButton"))
        compare(topPage().pageName, "PrintQuantityScreen")
        compare(revenue().length, 0)
        verify(!validator.enabled())
        eventManager.setAppSetting("print_options_nocut", table)
    }

    // A visit abandoned with notes from the session and one stacked outside
    // it: all of them are owed back, none counts as revenue.
    function test_abandonedWithNoteOutsideSession() {
        var hub = openPayment()
        tryVerify(function() { return validator.enabled() })
        stack(hub, note20k, 20000)
        tab(hub, 2)
        tryVerify(function() { return !validator.enabled() })
        validator.insertNote(note10k)
        tryCompare(billAcceptor, "overpaidAmount", 10000, 120000)
        mouseClick(findChild(hub, "backButton"))
        tryCompare(session.stack, "busy", false)
        ignoreWarning(new RegExp("^\\[BoothSession\\] visit ended \\(back to the start\\)"))
        topPage().closeClicked()
        tryCompare(session.stack, "depth", 1)
        var rows = revenue()
        compare(rows.length, 1)
        compare(rows[0].print_count, 0)
        compare(rows[0].cash_received, 30000)
        compare(rows[0].change_amount, 30000)
        compare(rows[0].received_amount, 0)
    }

    // A discount voucher used up elsewhere after the guest typed it: applying
    // it fails with the reason and the price stays.
    function test_voucherUsedElsewhere() {
        var code = eventManager.generateVouchers(10000, 1, "", "", "", "discount")[0]
        launch(true)
        var hub = openPayment()
        compare(hub.activeTab, 0)
        var digits = code.split("-").pop()
        for (var i = 0; i < digits.length; ++i)
            mouseClick(findChild(hub, "key_" + digits.charAt(i)))
        compare(hub.matchedCode, code)
        verify(eventManager.redeemVoucher(code, "another-booth-session", 0, eventId))
        ignoreWarning(new RegExp("^\\[BoothSession\\] voucher " + code + " not redeemed"))
        mouseClick(findChild(hub, "applyButton"))
        compare(findChild(hub, "voucherStatus").text, "✕  Voucher này đã được sử dụng")
        compare(hub.totalPrice, 30000)
        compare(topPage(), hub)
        compare(revenue().length, 0)
    }

    // A transfer that paid one visit, or that an unpaid guest sent after
    // leaving, never pays the next guest's order: each order has its own
    // reference, and a transaction pays once.
    function test_oneTransferPaysOneOrder_data() {
        return [
            { tag: "paid visit closed on the capture page", paid: true },
            { tag: "unpaid guest's transfer lands after leaving", paid: false }
        ]
    }

    function test_oneTransferPaysOneOrder(data) {
        var hub = openPayment()
        tab(hub, 2)
        var firstRef = hub.paymentRef
        verify(firstRef !== "")
        var first = transfer(data.paid ? 9001 : 9002, firstRef, 30000)
        var visitOne = session.sessionId
        if (data.paid) {
            transactions([first])
            tryVerify(function() { return topPage().pageName === "CaptureScreen" }, 120000)
            topPage().closeClicked()
        } else {
            mouseClick(findChild(hub, "backButton"))
            tryCompare(session.stack, "busy", false)
            topPage().closeClicked()
            transactions([first])
        }
        tryCompare(session.stack, "depth", 1)
        // The next guest is a visit of their own, and their order does not
        // take the old reference with it.
        verify(session.sessionId !== "")
        verify(session.sessionId !== visitOne, session.sessionId)
        hub = openPayment()
        tab(hub, 2)
        waitForPolls(5)
        verify(!hub.paid)
        compare(topPage(), hub)
        verify(hub.paymentRef !== firstRef, hub.paymentRef)
        // The next guest's own transfer pays the next order.
        transactions([first, transfer(data.paid ? 9003 : 9004, hub.paymentRef, 30000)])
        tryVerify(function() { return topPage().pageName === "CaptureScreen" }, 120000)
        var rows = revenue().filter(function(r) { return r.payment_method === "transfer" })
        compare(rows.length, data.paid ? 2 : 1)
        compare(sum(rows, "transfer_amount"), data.paid ? 60000 : 30000)
    }

    // The result page's late print opens a payment page per order: one
    // transfer pays the first order only.
    function test_latePrintOrderedTwice() {
        var component = Qt.createComponent(
                    Qt.resolvedUrl("../../../qml/pages/session/PaymentScreen.qml"))
        verify(component.status === Component.Ready, component.errorString())
        var props = { width: 1920, height: 1080, eventId: eventId,
                      sessionId: session.sessionId, printCopies: 2, directCutMode: 0,
                      amount: 30000 }
        var first = component.createObject(host.contentItem, props)
        var firstHub = findChild(first, "paymentHub")
        firstHub._pollInterval = 40
        var paid = signalSpy.createObject(testCase, { target: first,
                                                      signalName: "paymentSuccess" })
        transactions([transfer(9101, firstHub.paymentRef, 30000)])
        tryCompare(paid, "count", 1, 120000)
        compare(paid.signalArguments[0][0], 30000)
        first.destroy()
        var second = component.createObject(host.contentItem, props)
        var secondHub = findChild(second, "paymentHub")
        secondHub._pollInterval = 40
        waitForPolls(5)
        verify(!secondHub.paid)
        verify(secondHub.paymentRef !== firstHub.paymentRef)
        second.destroy()
    }

    Component {
        id: signalSpy
        SignalSpy {}
    }

    // Cash fed on a visit is settled when that visit ends, whatever way:
    // a 0-priced choice after going back owes it back, the next guest's
    // page starts from nothing, and a note stacked after a visit finished on
    // the result page gets a row of its own.
    function test_cashStaysWithItsVisit() {
        eventManager.setAppSetting("default_print_qty_enabled", "false")
        eventManager.setAppSetting("print_options_nocut",
                                   '[{"qty":1,"price":30000},{"qty":2,"price":0}]')
        launch(false)
        var visitOne = session.sessionId
        topPage().tapped()
        tryCompare(session.stack, "busy", false)
        topPage().layoutSelected("", 3, "", 0)
        tryCompare(session.stack, "busy", false)
        compare(topPage().pageName, "PrintQuantityScreen")
        waitForRendering(topPage())
        mouseClick(findChild(topPage(), "continueButton"))
        tryCompare(session.stack, "busy", false)
        var hub = topPage()
        compare(hub.pageName, "PaymentHubScreen")
        tryVerify(function() { return validator.enabled() })
        stack(hub, note20k, 20000)
        mouseClick(findChild(hub, "backButton"))
        tryCompare(session.stack, "busy", false)
        compare(topPage().pageName, "PrintQuantityScreen")
        waitForRendering(topPage())
        mouseClick(findChild(topPage(), "option_1"))
        mouseClick(findChild(topPage(), "continueButton"))
        tryVerify(function() { return topPage().pageName === "CaptureScreen" }, 120000)
        var rows = revenue()
        compare(rows.length, 1)
        compare(rows[0].session_id, visitOne)
        compare(rows[0].cash_received, 20000)
        compare(rows[0].change_amount, 20000)
        // The visit ends on the result page; a note comes in after it.
        topPage().sessionFinished([], "", [])
        tryCompare(session.stack, "busy", false)
        compare(topPage().pageName, "ResultScreen")
        topPage().finished()
        tryCompare(session.stack, "depth", 1, 120000)
        ignoreWarning(new RegExp("^\\[BoothSession\\] note stacked outside a payment: 10000"))
        validator.insertNote(note10k)
        tryVerify(function() { return revenue().length === 2 }, 120000)
        rows = revenue().filter(function(r) { return r.cash_received === 10000 })
        compare(rows.length, 1)
        compare(rows[0].session_id, visitOne)
        compare(rows[0].change_amount, 10000)
        compare(billAcceptor.overpaidAmount, 0)
        // The next guest pays the whole price.
        topPage().tapped()
        tryCompare(session.stack, "busy", false)
        topPage().layoutSelected("", 3, "", 0)
        tryCompare(session.stack, "busy", false)
        waitForRendering(topPage())
        mouseClick(findChild(topPage(), "option_0"))
        mouseClick(findChild(topPage(), "continueButton"))
        tryCompare(session.stack, "busy", false)
        hub = topPage()
        compare(hub.received, 0)
        tryVerify(function() { return validator.enabled() })
        stack(hub, note20k, 20000)
        stack(hub, note10k, 30000)
        tryVerify(function() { return topPage().pageName === "CaptureScreen" }, 120000)
        rows = revenue()
        compare(rows.length, 3)
        compare(sum(rows, "cash_received"), 60000)
        compare(sum(rows, "change_amount"), 30000)
        compare(sum(rows, "received_amount"), 30000)
        eventManager.setAppSetting("default_print_qty_enabled", "true")
        eventManager.setAppSetting("print_options_nocut",
                                   '[{"qty":1,"price":30000},{"qty":2,"price":50000}]')
    }

    // Once the transfer paid, the page takes no more money while its success
    // shows: no tab change, no cash session, no voucher. A note fed anyway is
    // owed back, and the transfer is booked at what it brought in.
    function test_noMoneyAfterTransferPaid_data() {
        return [
            { tag: "cash tab", vouchers: false },
            { tag: "voucher tab", vouchers: true }
        ]
    }

    function test_noMoneyAfterTransferPaid(data) {
        var code = eventManager.generateVouchers(10000, 1, "", "", "", "discount")[0]
        launch(data.vouchers)
        var hub = openPayment()
        tab(hub, 2)
        tryVerify(function() { return !validator.enabled() })
        hub._paidHoldDuration = 4000
        transactions([transfer(9201 + (data.vouchers ? 1 : 0), hub.paymentRef, 30000)])
        tryCompare(hub, "paid", true, 120000)
        tab(hub, data.vouchers ? 0 : 1)
        compare(hub.activeTab, 2)
        typeVoucher(hub, code)
        mouseClick(findChild(hub, "applyButton"))
        verify(!validator.enabled())
        validator.insertNote(note10k)
        tryCompare(billAcceptor, "overpaidAmount", 10000, 120000)
        tryVerify(function() { return topPage().pageName === "CaptureScreen" }, 120000)
        var rows = revenue()
        var byMethod = {}
        for (var i = 0; i < rows.length; ++i)
            byMethod[rows[i].payment_method] = rows[i]
        compare(rows.length, 2)
        compare(byMethod.transfer.transfer_amount, 30000)
        compare(byMethod.transfer.amount_required, 30000)
        compare(byMethod.cash.cash_received, 10000)
        compare(byMethod.cash.change_amount, 10000)
        compare(byMethod.cash.received_amount, 0)
        verify(eventManager.validateVoucher(code).valid)
    }

    // A voucher applied is held for the visit: nobody else can use it, the
    // visit that ends unpaid lets it go, and only a paid order spends it.
    function test_voucherHeldUntilPaid_data() {
        return [
            { tag: "closed on the layout page", idle: false },
            { tag: "idle return", idle: true }
        ]
    }

    function test_voucherHeldUntilPaid(data) {
        var code = eventManager.generateVouchers(10000, 1, "", "", "", "discount")[0]
        launch(true)
        var hub = openPayment()
        compare(hub.activeTab, 0)
        typeVoucher(hub, code)
        mouseClick(findChild(hub, "applyButton"))
        compare(hub.totalPrice, 20000)
        compare(eventManager.validateVoucher(code).valid, false)
        verify(!eventManager.reserveVoucher(code, "another-visit"))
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
        verify(eventManager.validateVoucher(code).valid)
        compare(revenue().length, 0)
        // The next guest applies it and pays the rest: now it is spent.
        hub = openPayment()
        typeVoucher(hub, code)
        mouseClick(findChild(hub, "applyButton"))
        compare(hub.totalPrice, 20000)
        tab(hub, 1)
        tryVerify(function() { return validator.enabled() })
        stack(hub, note20k, 20000)
        tryVerify(function() { return topPage().pageName === "CaptureScreen" }, 120000)
        compare(eventManager.validateVoucher(code).valid, false)
        compare(revenue().length, 1)
        compare(revenue()[0].cash_received, 20000)
    }
}
