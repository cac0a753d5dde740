import QtQuick
import QtTest
import "../../../qml/pages/session"

Item {
    id: root
    width: 1920
    height: 1080

    Rectangle {
        anchors.fill: parent
        color: "#14161d"
    }

    Component {
        id: quantityComponent
        PrintQuantityScreen { width: 1920; height: 1080 }
    }
    Component {
        id: hubComponent
        PaymentHubScreen {
            width: 1920
            height: 1080
            _pollInterval: 40
            _watchdogInterval: 300
            _cashResultDelay: 120
            _paidFadeDuration: 30
            _paidHoldDuration: 120
        }
    }
    Component {
        id: spyComponent
        SignalSpy {}
    }

    TestCase {
        name: "PaymentPages"
        when: windowShown

        readonly property string layoutFile: testDir + "/layout.png"

        function shoot(item, name) {
            if (!screenshotDir)
                return
            // Let section bodies finish fading in before the picture.
            wait(350)
            var image = grabImage(item)
            image.save(screenshotDir + "/" + name + ".png")
        }

        function makeHub(props) {
            var page = createTemporaryObject(hubComponent, root, props)
            waitForRendering(page)
            return page
        }

        function spy(target, signalName) {
            return createTemporaryObject(spyComponent, root,
                                         { target: target, signalName: signalName })
        }

        function args(signalSpy, index) {
            return Array.prototype.slice.call(signalSpy.signalArguments[index])
        }

        function setSettings(map) {
            for (var key in map)
                eventManager.setAppSetting(key, map[key])
        }

        function init() {
            billAcceptor.reset()
            notifyServer.reset()
            eventManager.employeeLogin("root", eventManager.getAppSetting(
                                           "admin_pin", eventManager.defaultAdminPin()))
            setSettings({
                print_options_cut: "", print_options_nocut: "",
                print_option4_cut_enabled: "false", print_option4_nocut_enabled: "false",
                payment_enabled: "true", payment_bank_id: "", payment_account_no: "",
                payment_account_name: "", payment_sepay_key: "", payment_va_enabled: "false",
                payment_va_account_no: "", voucher_expiry_date: ""
            })
        }

        // ---- print quantity ----

        function test_priceTable_data() {
            var five = JSON.stringify([{ qty: 1, price: 10000 }, { qty: 2, price: "18000" },
                                       { qty: 3, price: 25000 }, { qty: 4, price: 30000 },
                                       { qty: 5, price: 35000 }])
            return [
                { tag: "five entries, option 4 on", cut: false, stored: five, opt4: "true",
                  qty: [1, 2, 3, 4], price: [10000, 18000, 25000, 30000] },
                { tag: "five entries, option 4 off", cut: false, stored: five, opt4: "false",
                  qty: [1, 2, 3], price: [10000, 18000, 25000] },
                { tag: "cut table is read for a cut event", cut: true,
                  stored: '[{"qty":2,"price":20000},{"qty":4,"price":"40000"}]', opt4: "true",
                  qty: [2, 4], price: [20000, 40000] },
                // Text that is no price warns the operator; the guest cannot go on.
                { tag: "a price that is no price", cut: true,
                  stored: '[{"qty":2,"price":20000},{"qty":4,"price":"x"}]', opt4: "true",
                  qty: [2, 4], price: [20000, 0], warning: true },
                { tag: "thousands dot", cut: false, stored: '[{"qty":1,"price":"30.000"}]',
                  opt4: "false", qty: [1], price: [0], warning: true,
                  shot: "quantity-price-warning" },
                { tag: "currency letter", cut: false, stored: '[{"qty":1,"price":"30000d"}]',
                  opt4: "false", qty: [1], price: [0], warning: true },
                { tag: "not JSON", cut: false, stored: "{oops", opt4: "false",
                  qty: [1, 2, 3], price: [0, 0, 0], warning: true },
                { tag: "not an array", cut: false, stored: '{"qty":2}', opt4: "false",
                  qty: [1, 2, 3], price: [0, 0, 0], warning: true },
                { tag: "empty array", cut: true, stored: "[]", opt4: "true",
                  qty: [1, 2, 3], price: [0, 0, 0] },
                { tag: "option 4 on but only three stored", cut: false,
                  stored: '[{"qty":1,"price":5},{"qty":2,"price":6},{"qty":3,"price":7}]',
                  opt4: "true", qty: [1, 2, 3], price: [5, 6, 7] }
            ]
        }

        function test_priceTable(data) {
            var other = data.cut ? "print_options_nocut" : "print_options_cut"
            setSettings({ print_options_cut: "", print_options_nocut: "" })
            // As an older booth may have stored it.
            verify(testSettings.plant(data.cut ? "print_options_cut" : "print_options_nocut",
                                        data.stored))
            eventManager.setAppSetting(other, '[{"qty":9,"price":99}]')
            eventManager.setAppSetting(data.cut ? "print_option4_cut_enabled"
                                                : "print_option4_nocut_enabled", data.opt4)
            var page = createTemporaryObject(quantityComponent, root, { eventAutoCut: data.cut })
            var qty = [], price = []
            for (var i = 0; i < page.printOptions.length; ++i) {
                qty.push(page.printOptions[i].qty)
                price.push(page.printOptions[i].price)
            }
            compare(qty, data.qty)
            compare(price, data.price)
            var continued = spy(page, "continueClicked")
            compare(findChild(page, "priceWarning").visible, !!data.warning)
            if (data.warning) {
                waitForRendering(page)
                mouseClick(findChild(page, "continueButton"))
                compare(continued.count, 0)
                if (data.shot)
                    shoot(page, data.shot)
                return
            }
            page.submit()
            compare(continued.count, 1)
            compare(continued.signalArguments[0][0], data.qty[0])
            compare(continued.signalArguments[0][1], data.price[0])
            compare(continued.signalArguments[0][2], data.cut)
        }

        function test_choosingOptions() {
            eventManager.setAppSetting("print_options_nocut", JSON.stringify(
                [{ qty: 2, price: 15000 }, { qty: 4, price: 26000 }, { qty: 2, price: 17000 }]))
            var page = createTemporaryObject(quantityComponent, root, {
                layoutPath: layoutFile })
            waitForRendering(page)
            compare(page.selectedPhotos, 2)
            compare(page.selectedPrice, 15000)
            compare(findChild(page, "totalText").text, "15.000,00 ₫")
            mouseClick(findChild(page, "option_1"))
            compare(page.selectedPhotos, 4)
            compare(findChild(page, "totalText").text, "26.000,00 ₫")
            // Two options of the same quantity: the price of the one touched last.
            mouseClick(findChild(page, "option_2"))
            compare(page.selectedPhotos, 2)
            compare(page.selectedPrice, 17000)
            shoot(page, "print-quantity")
            var continued = spy(page, "continueClicked")
            mouseClick(findChild(page, "continueButton"))
            compare(args(continued, 0), [2, 17000, false])
        }

        function test_closeButton_data() {
            return [{ tag: "paid mode", mode: "true", shown: false },
                    { tag: "free mode", mode: "false", shown: true }]
        }

        function test_closeButton(data) {
            eventManager.setAppSetting("payment_enabled", data.mode)
            var page = createTemporaryObject(quantityComponent, root)
            compare(findChild(page, "closeButton").visible, data.shown)
        }

        // ---- hub: tabs ----

        function test_tabs_data() {
            return [
                { tag: "all", v: true, c: true, q: true, tabs: [0, 1, 2], first: 0 },
                { tag: "cash and qr", v: false, c: true, q: true, tabs: [1, 2], first: 1 },
                { tag: "qr only", v: false, c: false, q: true, tabs: [2], first: 2 },
                { tag: "nothing offered", v: false, c: false, q: false, tabs: [2], first: 2 }
            ]
        }

        function test_tabs(data) {
            var page = makeHub({
                totalPrice: 30000, voucherEnabled: data.v, cashEnabled: data.c,
                qrEnabled: data.q })
            compare(page._tabs(), data.tabs)
            compare(page.activeTab, data.first)
            compare(findChild(page, "titleText").text, "Thanh Toán — 30.000,00 ₫")
        }

        // ---- hub: vouchers ----

        function typeCode(page, code) {
            var digits = code.split("-")[1]
            for (var i = 0; i < digits.length; ++i)
                mouseClick(findChild(page, "key_" + digits.charAt(i)))
        }

        function test_voucher_data() {
            var yesterday = new Date()
            yesterday.setDate(yesterday.getDate() - 1)
            return [
                // A voucher that exists but may not pay: the guest reads why.
                { tag: "expired by the booth-wide date", type: "discount", value: 10000,
                  total: 30000, expiry: Qt.formatDate(yesterday, "yyyy-MM-dd"),
                  status: "✕  Voucher đã hết hạn sử dụng", noMatch: true },
                { tag: "booth-wide date that is no date", type: "discount", value: 10000,
                  total: 30000, expiry: "Wpwyqert", status: "✕  Voucher không dùng được: hạn "
                      + "sử dụng lưu sai — vui lòng báo nhân viên", noMatch: true },
                { tag: "cash voucher pays", type: "cash", value: 30000, total: 30000,
                  status: "✓  Voucher hợp lệ — Thanh toán đủ 30.000 ₫",
                  paid: 1, discount: 0, free: 0, finalTotal: 30000 },
                { tag: "cash voucher of another amount", type: "cash", value: 40000,
                  total: 30000, status: "Đang nhập mã...", noMatch: true },
                { tag: "discount leaves a remainder", type: "discount", value: 10000,
                  total: 30000, status: "✓  Giảm 10.000 ₫ — Còn lại: 20.000 ₫",
                  paid: 0, discount: 1, free: 0, finalTotal: 20000 },
                { tag: "discount covers all", type: "discount", value: 50000, total: 30000,
                  status: "✓  Miễn phí! Giảm 50.000 ₫ — Còn lại: 0 ₫",
                  paid: 0, discount: 1, free: 1, finalTotal: 0 },
                { tag: "print voucher adds copies", type: "print", value: 2, total: 30000,
                  status: "✓  Tặng thêm +2 tờ — Tổng in: 3 tờ",
                  paid: 0, discount: 1, free: 0, finalTotal: 30000 }
            ]
        }

        function test_voucher(data) {
            var codes = eventManager.generateVouchers(data.value, 1, "", "", "", data.type)
            compare(codes.length, 1)
            if (data.expiry !== undefined)
                verify(eventManager.setAppSetting("voucher_expiry_date", data.expiry))
            var page = makeHub({
                totalPrice: data.total, printCopies: 1, voucherEnabled: true,
                cashEnabled: true })
            // The host lowers the bound total inside its discount handler.
            page.voucherDiscountApplied.connect(function(code, type, value) {
                if (type === "discount")
                    page.totalPrice = Math.max(0, page.totalPrice - value)
                else if (type === "print")
                    page.printCopies += value
            })
            var paid = spy(page, "voucherPaidComplete")
            var discount = spy(page, "voucherDiscountApplied")
            var free = spy(page, "voucherFreeComplete")
            var apply = findChild(page, "applyButton")
            compare(findChild(page, "voucherStatus").text, "Nhập mã voucher rồi bấm Áp dụng")
            verify(!apply.enabled)
            typeCode(page, codes[0])
            compare(findChild(page, "voucherStatus").text, data.status)
            if (data.noMatch) {
                if (data.tag === "booth-wide date that is no date")
                    shoot(page, "payment-voucher-refused")
                compare(page.matchedCode, "")
                verify(!apply.enabled)
                page.applyVoucher()
                compare(paid.count + discount.count + free.count, 0)
                return
            }
            compare(page.matchedCode, codes[0])
            if (data.tag === "discount leaves a remainder")
                shoot(page, "payment-voucher")
            mouseClick(apply)
            compare(paid.count, data.paid)
            compare(discount.count, data.discount)
            compare(free.count, data.free)
            if (data.paid)
                compare(args(paid, 0), [codes[0], data.value])
            if (data.discount)
                compare(args(discount, 0), [codes[0], data.type, data.value])
            compare(page.totalPrice, data.finalTotal)
            compare(findChild(page, "voucherStatus").text, "✓  Đã áp dụng thành công")
            // Locked for the life of the page: no second apply, no more typing.
            verify(!apply.enabled)
            page.applyVoucher()
            compare(paid.count + discount.count, 1)
            mouseClick(findChild(page, "key_5"))
            compare(page.digits, codes[0].split("-")[1])
            if (data.tag === "discount leaves a remainder") {
                compare(findChild(page, "titleText").text, "Thanh Toán — 20.000,00 ₫")
                mouseClick(findChild(page, "tabButton_1"))
                // cash is offered for the remainder, but the validator is off here
                verify(findChild(page, "cashError").visible)
            }
            // The page redeems nothing itself.
            verify(eventManager.validateVoucher(codes[0], -1).valid)
        }

        function test_voucherKeypad() {
            var page = makeHub({
                totalPrice: 30000, voucherEnabled: true })
            var keys = "1234567890123"
            for (var i = 0; i < keys.length; ++i)
                mouseClick(findChild(page, "key_" + keys.charAt(i)))
            compare(page.digits, "123456789012")
            mouseClick(findChild(page, "key_back"))
            compare(page.digits, "12345678901")
            compare(findChild(page, "voucherStatus").text, "Đang nhập mã...")
            verify(!findChild(page, "applyButton").enabled)
            mouseClick(findChild(page, "key_clear"))
            compare(page.digits, "")
        }

        // ---- hub: cash ----

        function cashPage(total, extra) {
            var props = { totalPrice: total, cashEnabled: true, qrEnabled: true }
            for (var k in extra)
                props[k] = extra[k]
            return makeHub(props)
        }

        function test_cash_data() {
            return [
                { tag: "exact", total: 30000, bills: [10000, 20000], received: 30000,
                  last: "0,00 ₫" },
                { tag: "overpaid", total: 30000, bills: [10000, 50000], received: 60000,
                  last: "+ 30.000,00 ₫" }
            ]
        }

        function test_cash(data) {
            billAcceptor.setDeviceConnected(true, "/dev/ttyS9")
            billAcceptor.setRunning(true)
            var page = cashPage(data.total, {})
            compare(billAcceptor.calls, ["startSession:" + data.total])
            var done = spy(page, "cashPaymentComplete")
            var remaining = findChild(page, "remainingCard")
            for (var i = 0; i < data.bills.length; ++i) {
                verify(!page.isDone)
                compare(findChild(remaining, "amount").text.indexOf("+"), -1)
                billAcceptor.credit(data.bills[i])
            }
            verify(page.isDone)
            compare(done.count, 0)
            compare(findChild(page, "cashHeading").text, "✅  Thanh Toán Thành Công!")
            compare(findChild(remaining, "amount").text, data.last)
            verify(!findChild(page, "cashHints").visible)
            if (data.tag === "overpaid")
                shoot(page, "payment-cash-done")
            tryCompare(done, "count", 1)
            compare(done.signalArguments[0][0], data.received)
            // Emitted once only.
            billAcceptor.credit(10000)
            wait(0)
            compare(done.count, 1)
        }

        function test_cashNotConnected() {
            var page = cashPage(30000, {})
            compare(billAcceptor.calls, [])
            var error = findChild(page, "cashError")
            verify(error.visible)
            compare(error.text, "Máy đọc tiền chưa kết nối. Vào Cài Đặt để kết nối COM port.")
            shoot(page, "payment-cash-not-connected")
            // Connecting clears the text but starts nothing until the tab is shown again.
            billAcceptor.setDeviceConnected(true, "/dev/ttyS9")
            verify(!error.visible)
            compare(billAcceptor.calls, [])
            billAcceptor.credit(10000)
            verify(!page.isDone)
            page.showTab(2)
            page.showTab(1)
            compare(billAcceptor.calls, ["startSession:30000"])
        }

        function test_cashTabSwitching() {
            billAcceptor.setDeviceConnected(true, "/dev/ttyS9")
            var page = cashPage(30000, { voucherEnabled: true })
            compare(page.activeTab, 0)
            compare(billAcceptor.calls, [])
            mouseClick(findChild(page, "tabButton_1"))
            mouseClick(findChild(page, "tabButton_0"))
            page.totalPrice = 20000
            mouseClick(findChild(page, "tabButton_1"))
            compare(billAcceptor.calls, ["startSession:30000", "stopSession",
                                         "startSession:20000"])
            page.destroy()
            tryCompare(billAcceptor, "calls", ["startSession:30000", "stopSession",
                                               "startSession:20000", "stopSession"])
        }

        function test_cashValidatorEvents() {
            billAcceptor.setDeviceConnected(true, "/dev/ttyS9")
            var page = cashPage(50000, {})
            billAcceptor.credit(20000)
            billAcceptor.fail("Kẹt tiền")
            compare(findChild(page, "cashError").text, "Kẹt tiền")
            billAcceptor.setDeviceConnected(false)
            verify(!findChild(page, "cashError").visible)
            verify(findChild(page, "reconnectBanner").visible)
            verify(!findChild(page, "cashHints").visible)
            billAcceptor.setReconnecting(true)
            billAcceptor.fail("Timeout")
            verify(!findChild(page, "cashError").visible)
            compare(findChild(findChild(page, "receivedCard"), "amount").text, "20.000,00 ₫")
            shoot(page, "payment-cash-reconnect")
            billAcceptor.setReconnecting(false)
            billAcceptor.setDeviceConnected(true, "/dev/ttyS9")
            verify(!findChild(page, "reconnectBanner").visible)
            billAcceptor.credit(50000)
            verify(page.isDone)
        }

        // ---- hub: transfer ----

        function polls() {
            return notifyServer.requests.filter(function(r) {
                return r.indexOf("/userapi/") === 0
            })
        }

        function configureTransfer() {
            setSettings({ payment_bank_id: "970422", payment_account_no: "0123456789",
                          payment_account_name: "NGUYEN VAN A",
                          payment_sepay_key: "sk_test_42" })
        }

        // Each payment page issues its own reference: never one made from the
        // session id (a visit that ends keeps it), never the same twice.
        function test_transferReference() {
            configureTransfer()
            var page = makeHub({
                sessionId: "session_20251109_083517_9F3C", totalPrice: 45000 })
            var ref = page.paymentRef
            verify(/^SEVQR[1-9][0-9]{5}$/.test(ref), ref)
            verify(ref !== "SEVQR179F3C")
            compare(findChild(page, "referenceText").text, ref)
            var url = String(page.qrUrl)
            verify(url.indexOf("/image/970422-0123456789-qr_only.png?amount=45000&addInfo="
                               + ref + "&accountName=NGUYEN%20VAN%20A") > 0, url)
            var again = makeHub({
                sessionId: "session_20251109_083517_9F3C", totalPrice: 45000 })
            verify(again.paymentRef !== ref, again.paymentRef)
        }

        function test_serviceAddresses() {
            var base = "http://127.0.0.1:"
            // The settings-store entries (set with a trailing "/") win over the defaults.
            verify(eventManager.paymentServiceAddress("notification").indexOf(base) === 0)
            verify(!/\/$/.test(eventManager.paymentServiceAddress("qr_image")))
            compare(eventManager.paymentServiceAddress("anything else"), "")
        }

        function test_transferWithoutSession() {
            var page = makeHub({ totalPrice: 1000 })
            verify(/^SEVQR[1-9][0-9]{5}$/.test(page.paymentRef), page.paymentRef)
            verify(findChild(page, "notConfigured").visible)
            verify(!findChild(page, "qrBox").visible)
            // Nothing is asked of the notification service without an account.
            verify(!findChild(page, "pollTimer").running)
        }

        function test_transferVirtualAccount() {
            configureTransfer()
            setSettings({ payment_va_enabled: "true", payment_va_account_no: "VA998877" })
            var page = makeHub({
                sessionId: "s_1", totalPrice: 1000 })
            verify(String(page.qrUrl).indexOf("/image/970422-VA998877-qr_only.png") > 0)
        }

        // The service's time of a transaction, minutes from now.
        function arrived(minutes) {
            return Qt.formatDateTime(new Date(Date.now() + minutes * 60000),
                                     "yyyy-MM-dd HH:mm:ss")
        }

        function test_transferConfirmation_data() {
            var ref = "SEVQR179F3C"
            var now = arrived(0)
            return [
                { tag: "less than due", status: 200, paid: false, body: { transactions: [
                    { transaction_content: "CK " + ref, amount_in: "44999.00",
                      transaction_date: now }] } },
                { tag: "more than due, lower case", status: 200, paid: true, body: {
                    transactions: [{ transaction_content: "other", amount_in: 99000,
                                     transaction_date: now },
                                   { transaction_content: "ck sevqr179f3c", amount_in: "46000",
                                     transaction_date: now }]
                  } },
                { tag: "data and content members", status: 200, paid: true, body: { data: [
                    { content: ref, amount: 45000, transaction_date: now }] } },
                { tag: "wrong reference", status: 200, paid: false, body: { transactions: [
                    { transaction_content: "SEVQR179F3D", amount_in: 45000,
                      transaction_date: now }] } },
                { tag: "arrived before the reference was issued", status: 200, paid: false,
                  body: { transactions: [
                    { transaction_content: ref, amount_in: 45000,
                      transaction_date: arrived(-30) }] } },
                { tag: "no time of arrival", status: 200, paid: false, body: { transactions: [
                    { transaction_content: ref, amount_in: 45000 }] } },
                { tag: "server error", status: 500, paid: false, body: { transactions: [
                    { transaction_content: ref, amount_in: 45000, transaction_date: now }] } },
                { tag: "not JSON", status: 200, paid: false, body: null }
            ]
        }

        function test_transferConfirmation(data) {
            configureTransfer()
            notifyServer.setReply(data.status, data.body === null ? "<html>"
                                                                  : JSON.stringify(data.body))
            var page = makeHub({ paymentRef: "SEVQR179F3C",
                sessionId: "session_20251109_083517_9F3C", totalPrice: 45000 })
            var done = spy(page, "qrPaymentComplete")
            tryVerify(function() { return polls().length >= 1 })
            compare(polls()[polls().length - 1],
                    "/userapi/transactions/list?limit=20|Bearer sk_test_42")
            if (data.paid) {
                tryCompare(page, "paid", true)
                compare(findChild(page, "transferStatus").text, "Thanh toán thành công!")
                tryCompare(done, "count", 1, 120000)
                var count = polls().length
                wait(200)
                compare(polls().length, count)
            } else {
                tryVerify(function() { return polls().length >= 4 })
                verify(!page.paid)
                compare(done.count, 0)
            }
        }

        function test_transferHangingRequest() {
            configureTransfer()
            notifyServer.setHang(true)
            var page = makeHub({ paymentRef: "SEVQRABCDEF",
                sessionId: "session_1_ABCDEF", totalPrice: 45000 })
            // The watchdog frees the page for the next tick, which asks again.
            tryVerify(function() { return polls().length >= 2 }, 120000)
            notifyServer.setHang(false)
            notifyServer.setReply(200, JSON.stringify({ transactions: [
                { transaction_content: "SEVQRABCDEF", amount_in: 45000,
                  transaction_date: arrived(0) }] }))
            tryCompare(page, "paid", true, 120000)
        }

        function test_transferPollsOnlyOnItsTab() {
            configureTransfer()
            billAcceptor.setDeviceConnected(true, "/dev/ttyS9")
            var page = makeHub({
                sessionId: "s_1", totalPrice: 45000, cashEnabled: true })
            wait(100)
            var before = polls().length
            wait(200)
            compare(polls().length, before)
            mouseClick(findChild(page, "tabButton_2"))
            tryVerify(function() { return polls().length > before })
            shoot(page, "payment-transfer")
            mouseClick(findChild(page, "tabButton_1"))
            var count = polls().length
            wait(200)
            verify(polls().length <= count + 1)
        }
    }
}
