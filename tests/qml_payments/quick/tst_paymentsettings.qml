import QtQuick
import QtQuick.Controls
import QtQuick.VirtualKeyboard
import QtTest
import "../../../qml/pages/settings"
import "../../../qml/components"
import "../../../qml/js/StaffLock.js" as StaffLock

Item {
    id: root
    width: 1920
    height: 1080

    Rectangle {
        anchors.fill: parent
        color: "#14161d"
    }

    // The on-screen keyboard lives in the window, as in the program.
    InputPanel {
        z: 99
        width: root.width
        y: root.height - height
        visible: Qt.inputMethod.visible
    }

    // What the settings page offers to its tabs: the notice popup.
    QtObject {
        id: page
        property var notices: []
        property var errors: []
        function show(message) { notices = notices.concat([message]) }
        function showError(message) { errors = errors.concat([message]) }
        function showWarning(message) { notices = notices.concat([message]) }
        function last() { return notices.length ? notices[notices.length - 1] : "" }
    }

    Component {
        id: accountsComponent
        AccountsTab { width: 1700; height: 1080; settingsPage: page }
    }
    Component {
        id: generalComponent
        Flickable {
            width: 1700
            height: 1080
            // Room below the last section, as the general tab makes above the
            // on-screen keyboard, so that any section can scroll to the top.
            contentHeight: sections.height + 600
            property alias qty: qty
            property alias security: security
            property alias payment: payment
            property alias voucher: voucher
            Column {
                id: sections
                width: 1620
                x: 40
                spacing: 32
                DefaultPrintQtySection { id: qty; width: 1620; settingsPage: page }
                SecuritySection { id: security; width: 1620; settingsPage: page }
                PaymentSection { id: payment; width: 1620; settingsPage: page }
                VoucherSection { id: voucher; width: 1620; settingsPage: page }
            }
        }
    }
    Component {
        id: adminDialogComponent
        AdminPinDialog {}
    }
    Component {
        id: staffRequestComponent
        StaffPinRequest {}
    }
    Component {
        id: spyComponent
        SignalSpy {}
    }

    TestCase {
        name: "PaymentSettings"
        when: windowShown

        function shoot(item, name) {
            if (!screenshotDir)
                return
            // Let section bodies finish fading in before the picture.
            wait(350)
            grabImage(item).save(screenshotDir + "/" + name + ".png")
        }

        function set(map) {
            for (var key in map)
                eventManager.setAppSetting(key, map[key])
        }

        function get(key) {
            return eventManager.getAppSetting(key, "<absent>")
        }

        // Presses a control whether or not it is scrolled into view.
        function press(item) {
            verify(item !== null)
            if (item.toggled !== undefined && item.title !== undefined)
                item.toggled()
            else if (item.toggled !== undefined && item.compact !== undefined)
                item.toggled(!item.checked)
            else if (item.checkable) {
                item.toggle()
                item.toggled()
            } else
                item.clicked()
        }

        function finish(field, text) {
            field.text = text
            field.editingFinished()
        }

        function asAdmin() {
            eventManager.employeeLogin("root", eventManager.getAppSetting(
                                           "admin_pin", eventManager.defaultAdminPin()))
            verify(eventManager.isAdmin)
        }

        function init() {
            page.notices = []
            page.errors = []
            billAcceptor.reset()
            asAdmin()
            set({ payment_enabled: "true", cash_payment_enabled: "false",
                  bank_transfer_enabled: "true", voucher_enabled: "false",
                  print_option4_cut_enabled: "false", print_option4_nocut_enabled: "false",
                  bill_acceptor_port: "", security_enabled: "false",
                  default_print_qty_enabled: "false", default_print_qty: "1",
                  print_options_nocut: "", voucher_expiry_date: "" })
        }

        function accounts() {
            var tab = createTemporaryObject(accountsComponent, root)
            return tab
        }

        // ---- price tables ----

        function test_priceTableLoad_data() {
            return [
                { tag: "no stored cut table", cut: "", nocut: "",
                  shownCut: [2, 4, 6, 2], storedCut: '[{"qty":2,"price":0},{"qty":4,"price":0},'
                      + '{"qty":6,"price":0},{"qty":2,"price":0}]',
                  shownNocut: [1, 2, 3, 1], storedNocut: "" },
                { tag: "odd cut quantities", cut: '[{"qty":1,"price":10},{"qty":3,"price":20},'
                      + '{"qty":5,"price":30},{"qty":7,"price":40}]', nocut: "[]",
                  shownCut: [2, 4, 6, 8], storedCut: '[{"qty":2,"price":10},{"qty":4,'
                      + '"price":20},{"qty":6,"price":30},{"qty":8,"price":40}]',
                  shownNocut: [1, 2, 3, 1], storedNocut: "[]" },
                { tag: "even table left alone", cut: '[{"qty":2,"price":5},{"qty":4,"price":6},'
                      + '{"qty":6,"price":7},{"qty":8,"price":8},{"qty":9,"price":9}]',
                  nocut: "garbage", shownCut: [2, 4, 6, 8], storedCut: null,
                  shownNocut: [1, 2, 3, 1], storedNocut: "garbage" },
                // A stored price that is no whole number of dong shows as 0 with
                // a warning, and nothing is written over it.
                { tag: "price that is no price", cut: '[{"qty":3,"price":"30.000"}]', nocut: "",
                  shownCut: [4, 4, 6, 2], storedCut: null, shownNocut: [1, 2, 3, 1],
                  storedNocut: "", warning: true, shownCutPrice: "0" }
            ]
        }

        function test_priceTableLoad(data) {
            // As an older booth may have stored them.
            verify(testSettings.plant("print_options_cut", data.cut))
            verify(testSettings.plant("print_options_nocut", data.nocut))
            var tab = accounts()
            var card = findChild(tab, "priceTablesCard")
            var cut = [], nocut = []
            for (var i = 0; i < 4; ++i) {
                cut.push(Number(findChild(card, "cutQty_" + i).text))
                nocut.push(Number(findChild(card, "nocutQty_" + i).text))
            }
            compare(cut, data.shownCut)
            compare(nocut, data.shownNocut)
            compare(findChild(card, "priceTableWarning").visible, !!data.warning)
            if (data.shownCutPrice !== undefined)
                compare(findChild(card, "cutPrice_0").text, data.shownCutPrice)
            compare(get("print_options_cut"), data.storedCut === null ? data.cut : data.storedCut)
            compare(get("print_options_nocut"), data.storedNocut)
        }

        function test_priceTableEdit_data() {
            return [
                { tag: "odd cut qty rounds up", table: "cut", field: "Qty_1", text: "3",
                  shown: "4", notice: "Dạng Cắt: số lượng ảnh in phải là số chẵn — đã làm tròn "
                      + "thành 4", stored: [2, 4, 6, 2] },
                { tag: "zero cut qty becomes 2", table: "cut", field: "Qty_0", text: "0",
                  shown: "2", notice: "Dạng Cắt: số lượng ảnh in phải là số chẵn — đã làm tròn "
                      + "thành 2", stored: [2, 4, 6, 2] },
                { tag: "even cut qty", table: "cut", field: "Qty_2", text: "10", shown: "10",
                  notice: "Đã lưu Lựa Chọn In", stored: [2, 4, 10, 2] },
                { tag: "odd uncut qty kept", table: "nocut", field: "Qty_2", text: "5",
                  shown: "5", notice: "Đã lưu Lựa Chọn In", stored: [1, 2, 5, 1] },
                { tag: "price", table: "nocut", field: "Price_0", text: "25000",
                  shown: "25000", notice: "Đã lưu Lựa Chọn In", stored: [1, 2, 3, 1] },
                // Text that is no whole number of dong is refused, never stored as 0 or 30.
                { tag: "thousands dot", table: "nocut", field: "Price_0", text: "30.000",
                  shown: "0", notice: "Giá tiền phải là số nguyên đồng, ví dụ 30000 — chưa lưu",
                  stored: null },
                { tag: "unreadable price", table: "nocut", field: "Price_0", text: "abc",
                  shown: "0", notice: "Giá tiền phải là số nguyên đồng, ví dụ 30000 — chưa lưu",
                  stored: null }
            ]
        }

        function test_priceTableEdit(data) {
            set({ print_options_cut: "", print_options_nocut: "" })
            var card = findChild(accounts(), "priceTablesCard")
            var field = findChild(card, data.table + data.field)
            finish(field, data.text)
            compare(field.text, data.shown)
            compare(page.last(), data.notice)
            if (data.stored === null) {
                compare(get("print_options_" + data.table), "")
                return
            }
            var stored = JSON.parse(get("print_options_" + data.table))
            compare(stored.length, 4)
            compare(stored.map(function(e) { return e.qty }), data.stored)
            // Numbers, with "qty" before "price".
            verify(/^\[\{"qty":\d+,"price":\d+\}/.test(get("print_options_" + data.table)))
        }

        function test_option4Switch() {
            var card = findChild(accounts(), "priceTablesCard")
            var qty4 = findChild(card, "nocutQty_3")
            verify(!qty4.enabled)
            press(findChild(card, "nocutOption4Switch"))
            compare(get("print_option4_nocut_enabled"), "true")
            compare(page.last(), "Đã bật lựa chọn 4")
            verify(qty4.enabled)
        }

        // ---- transfer account ----

        function test_accountFields() {
            set({ payment_sepay_key: "stored-secret", payment_bank_id: "970422" })
            var tab = accounts()
            var card = findChild(tab, "paymentAccountCard")
            compare(findChild(findChild(card, "bankIdField"), "input").text, "970422")
            var key = findChild(findChild(card, "sepayKeyField"), "input")
            compare(key.text, "")
            compare(key.echoMode, TextInput.Password)
            finish(key, "")
            compare(storedSettings.value("payment_sepay_key"), "stored-secret")
            // The key never reaches the pages.
            compare(get("payment_sepay_key"), "<absent>")
            compare(page.notices.length, 0)
            finish(key, "new-secret")
            compare(storedSettings.value("payment_sepay_key"), "new-secret")
            compare(page.last(), "Đã lưu API Key Seepay")
            tab.revealed = true
            compare(key.echoMode, TextInput.Normal)
            verify(!findChild(card, "vaAccountField").visible)
            press(findChild(card, "vaSwitch"))
            compare(get("payment_va_enabled"), "true")
            verify(findChild(card, "vaAccountField").visible)
            shoot(tab, "settings-accounts")
        }

        function test_freeModeHidesPaymentCards() {
            set({ payment_enabled: "false", print_options_cut: "" })
            var tab = accounts()
            compare(findChild(tab, "priceTablesCard"), null)
            compare(get("print_options_cut"), "")
            verify(findChild(tab, "cloudCredentialsSection") !== null)
        }

        // ---- payment methods ----

        function test_paymentMethods_data() {
            return [
                { tag: "cash off, transfer off, vouchers off: vouchers on",
                  cash: "true", transfer: "false", voucher: "false", press: "cashSwitch",
                  after: { cash_payment_enabled: "false", voucher_enabled: "true" },
                  notice: "Đã tắt thanh toán tiền mặt — tự bật Voucher (cần ít nhất 1 phương "
                          + "thức)" },
                { tag: "cash off with vouchers on", cash: "true", transfer: "false",
                  voucher: "true", press: "cashSwitch",
                  after: { cash_payment_enabled: "false", voucher_enabled: "true" },
                  notice: "Đã tắt thanh toán tiền mặt" },
                { tag: "transfer off, cash off", cash: "false", transfer: "true",
                  voucher: "false", press: "transferSwitch",
                  after: { bank_transfer_enabled: "false", voucher_enabled: "true" },
                  notice: "Đã tắt thanh toán chuyển khoản — tự bật Voucher (cần ít nhất 1 "
                          + "phương thức)" },
                { tag: "transfer off, cash on", cash: "true", transfer: "true",
                  voucher: "false", press: "transferSwitch",
                  after: { bank_transfer_enabled: "false", voucher_enabled: "false" },
                  notice: "Đã tắt thanh toán chuyển khoản" },
                { tag: "cash on", cash: "false", transfer: "true", voucher: "false",
                  press: "cashSwitch", after: { cash_payment_enabled: "true" },
                  notice: "Đã bật thanh toán tiền mặt" }
            ]
        }

        function test_paymentMethods(data) {
            set({ cash_payment_enabled: data.cash, bank_transfer_enabled: data.transfer,
                  voucher_enabled: data.voucher })
            var card = findChild(accounts(), "paymentMethodsCard")
            press(findChild(card, data.press))
            for (var key in data.after)
                compare(get(key), data.after[key], key)
            compare(page.last(), data.notice)
        }

        // ---- validator ----

        function test_validatorPorts() {
            billAcceptor.setOpenable(["/dev/ttyUSB1"])
            billAcceptor.setPorts([])
            var tab = accounts()
            var card = findChild(tab, "billAcceptorCard")
            compare(card.ports, ["(Không tìm thấy cổng COM)"])
            press(findChild(card, "connectButton"))
            compare(billAcceptor.calls, [])
            compare(findChild(card, "validatorStatus").text, "Máy đọc tiền chưa kết nối")

            set({ bill_acceptor_port: "/dev/ttyUSB1" })
            billAcceptor.setPorts(["/dev/ttyS0", "/dev/ttyUSB1"])
            press(findChild(card, "refreshPortsButton"))
            compare(card.selectedIndex, 1)
            set({ bill_acceptor_port: "" })
            press(findChild(card, "connectButton"))
            compare(billAcceptor.calls, ["openPort:/dev/ttyUSB1"])
            compare(get("bill_acceptor_port"), "/dev/ttyUSB1")
            compare(page.last(), "Đã kết nối máy đọc tiền: /dev/ttyUSB1")
            compare(findChild(card, "validatorStatus").text,
                    "Máy đọc tiền đang kết nối — /dev/ttyUSB1")
            var flick = findChild(tab, "tabFlick")
            flick.contentY = Math.max(0, card.mapToItem(flick.contentItem, 0, 0).y - 600)
            shoot(tab, "settings-validator")
            press(findChild(card, "connectButton"))
            compare(billAcceptor.calls[1], "closePort")
            compare(get("bill_acceptor_port"), "")
            compare(page.last(), "Đã ngắt kết nối máy đọc tiền")

            // A port that does not open leaves the stored one alone.
            set({ bill_acceptor_port: "/dev/ttyUSB1" })
            card.selectedIndex = 0
            press(findChild(card, "connectButton"))
            compare(get("bill_acceptor_port"), "/dev/ttyUSB1")
            compare(page.errors, ["Không thể kết nối cổng /dev/ttyS0"])
            billAcceptor.setScanning(true)
            compare(findChild(card, "validatorStatus").text, "Đang tự động dò cổng COM...")
        }

        // ---- general tab sections ----

        function general() {
            var tab = createTemporaryObject(generalComponent, root)
            return tab
        }

        function test_defaultQuantity_data() {
            return [{ tag: "number", text: "3", stored: "3" },
                    { tag: "zero", text: "0", stored: "1" },
                    { tag: "empty", text: "", stored: "1" }]
        }

        function test_defaultQuantity(data) {
            var tab = general()
            verify(!findChild(tab.qty, "defaultQtyField").visible)
            press(findChild(tab.qty, "defaultQtySwitch"))
            compare(get("default_print_qty_enabled"), "true")
            compare(page.last(), "Đã bật: Mặc Định Số Lượng Bản In")
            var field = findChild(tab.qty, "defaultQtyField")
            verify(field.visible)
            finish(field, data.text)
            compare(get("default_print_qty"), data.stored)
            compare(field.text, data.stored)
            compare(page.last(), "Đã lưu: Số bản in mặc định = " + data.stored)
        }

        function test_voucherSwitch_data() {
            return [
                { tag: "last method", cash: "false", transfer: "false",
                  notices: ["Đã tự bật Chuyển khoản — cần ít nhất 1 phương thức thanh toán",
                            "Đã tắt: Voucher"], transferAfter: "true" },
                { tag: "cash remains", cash: "true", transfer: "false",
                  notices: ["Đã tắt: Voucher"], transferAfter: "false" }
            ]
        }

        function test_voucherSwitch(data) {
            set({ voucher_enabled: "true", cash_payment_enabled: data.cash,
                  bank_transfer_enabled: data.transfer })
            var tab = general()
            press(findChild(tab.voucher, "voucherSwitch"))
            compare(get("voucher_enabled"), "false")
            compare(get("bank_transfer_enabled"), data.transferAfter)
            compare(page.notices, data.notices)
            // The payment methods of the same tab follow.
            compare(findChild(tab.payment, "transferSwitch").checked, data.transferAfter === "true")
        }

        function test_voucherExpiry() {
            var tab = general()
            var field = findChild(tab.voucher, "expiryField")
            finish(field, "  2099-12-31 ")
            compare(get("voucher_expiry_date"), "2099-12-31")
            compare(page.last(), "Đã lưu ngày hết hạn voucher")
            press(findChild(tab.voucher, "clearExpiryButton"))
            compare(get("voucher_expiry_date"), "")
            compare(field.text, "")
            compare(page.last(), "Đã xóa ngày hết hạn")
        }

        // Scrolls the general sections so that item is on screen, for real taps.
        function showInTab(tab, item) {
            waitForRendering(tab)
            var y = item.mapToItem(tab.contentItem, 0, 0).y
            tab.contentY = Math.max(0, Math.min(y - 120, tab.contentHeight - tab.height))
            waitForRendering(tab)
        }

        // Types into the field as a person does: a tap, all selected, the keys.
        function typeInto(field, text) {
            mouseClick(field)
            verify(field.activeFocus)
            keyClick(Qt.Key_A, Qt.ControlModifier)
            for (var i = 0; i < text.length; ++i)
                keyClick(text.charAt(i))
            compare(field.text, text)
        }

        function dayText(days) {
            var d = new Date()
            d.setDate(d.getDate() + days)
            return Qt.formatDate(d, "yyyy-MM-dd")
        }

        // Tapping a section's header while a field in it is being typed into
        // stores what the field shows before the section folds away.
        function test_collapseStoresTheTypedValue_data() {
            return [
                { tag: "default quantity", section: "qty", field: "defaultQtyField", typed: "2",
                  key: "default_print_qty", notice: "Đã lưu: Số bản in mặc định = 2" },
                { tag: "voucher expiry", section: "voucher", field: "expiryField",
                  typed: "2099-12-31", key: "voucher_expiry_date",
                  notice: "Đã lưu ngày hết hạn voucher" }
            ]
        }

        function test_collapseStoresTheTypedValue(data) {
            set({ default_print_qty_enabled: "true", default_print_qty: "1",
                  voucher_expiry_date: "" })
            var tab = general()
            var section = tab[data.section]
            var field = findChild(section, data.field)
            showInTab(tab, section)
            typeInto(field, data.typed)
            var header = findChild(section, "header")
            mouseClick(header)
            tryCompare(findChild(section, "arrow"), "text", "▶")
            compare(get(data.key), data.typed)
            compare(page.last(), data.notice)
            verify(findChild(section, data.field) === null)
            // Opened again, the field shows what was stored.
            mouseClick(header)
            tryVerify(function() { return findChild(section, data.field) !== null })
            compare(findChild(section, data.field).text, data.typed)
        }

        // The default number of prints must be one the event's price table
        // offers: another is refused with its reason under the field.
        function test_defaultQuantityNeedsAPrice_data() {
            var offered = "Chưa đặt giá cho %1 bản in — chọn 1 mốc đã đặt giá ở tab Tài Khoản: "
            return [
                { tag: "priced by the defaults", table: "", typed: "2", stored: "2", reason: "" },
                { tag: "beyond the defaults", table: "", typed: "21", stored: "1",
                  reason: offered.arg(21) + "1, 2, 3" },
                { tag: "priced by the owner", table: '[{"qty":2,"price":20000},'
                      + '{"qty":21,"price":90000},{"qty":4,"price":30000}]', typed: "21",
                  stored: "21", reason: "" },
                { tag: "the owner's fourth is off", table: '[{"qty":2,"price":20000},'
                      + '{"qty":3,"price":25000},{"qty":4,"price":30000},'
                      + '{"qty":8,"price":50000}]', typed: "8", stored: "1",
                  reason: offered.arg(8) + "2, 3, 4" },
                { tag: "unreadable table", table: '[{"qty":2,"price":"2x"}]', typed: "2",
                  stored: "1", reason: "Bảng giá chưa cài đúng — sửa giá ở tab Tài Khoản trước" }
            ]
        }

        function test_defaultQuantityNeedsAPrice(data) {
            set({ default_print_qty_enabled: "true", default_print_qty: "1" })
            // Stored past the page's check, as an older version could have.
            testSettings.plant("print_options_nocut", data.table)
            var tab = general()
            var field = findChild(tab.qty, "defaultQtyField")
            var reason = findChild(tab.qty, "defaultQtyReason")
            showInTab(tab, tab.qty)
            typeInto(field, data.typed)
            keyClick(Qt.Key_Return)
            compare(get("default_print_qty"), data.stored)
            compare(field.text, data.stored)
            compare(reason.visible, data.reason !== "")
            if (data.reason === "") {
                compare(page.last(), "Đã lưu: Số bản in mặc định = " + data.stored)
                compare(page.errors, [])
                return
            }
            compare(reason.text, "⚠ " + data.reason)
            compare(page.errors, ["Không lưu: " + data.reason])
            compare(page.notices, [])
            if (data.tag === "beyond the defaults")
                shoot(tab, "settings-default-quantity-refused")
        }

        // The booth-wide voucher expiry is a real day, today or later.
        function test_voucherExpiryMustBeADate_data() {
            var wrongForm = "Ngày hết hạn phải là ngày có thật, dạng YYYY-MM-DD (ví dụ: "
                    + dayText(0).replace(/^\d+/, function(y) { return String(Number(y) + 1) })
                    + ")"
            return [
                { tag: "letters", typed: "Wpwyqert", reason: wrongForm },
                { tag: "day first", typed: "31/12/2099", reason: wrongForm },
                { tag: "no such day", typed: "2099-02-30", reason: wrongForm },
                { tag: "yesterday", typed: dayText(-1),
                  reason: "Ngày hết hạn đã qua — chọn từ hôm nay (" + dayText(0) + ") trở đi" },
                { tag: "today", typed: dayText(0), reason: "" },
                { tag: "far ahead", typed: "2099-12-31", reason: "" }
            ]
        }

        function test_voucherExpiryMustBeADate(data) {
            set({ voucher_expiry_date: "2099-01-01" })
            var tab = general()
            var field = findChild(tab.voucher, "expiryField")
            var reason = findChild(tab.voucher, "expiryReason")
            showInTab(tab, field)
            verify(!reason.visible)
            typeInto(field, data.typed)
            keyClick(Qt.Key_Return)
            if (data.reason === "") {
                compare(get("voucher_expiry_date"), data.typed)
                compare(field.text, data.typed)
                compare(page.last(), "Đã lưu ngày hết hạn voucher")
                verify(!reason.visible)
                return
            }
            compare(get("voucher_expiry_date"), "2099-01-01")
            compare(field.text, "2099-01-01")
            verify(reason.visible)
            compare(reason.text, "⚠ " + data.reason)
            compare(page.errors, ["Không lưu: " + data.reason])
            if (data.tag === "letters")
                shoot(tab, "settings-voucher-expiry-refused")
            // A date that reads clears the reason.
            typeInto(field, "2099-06-30")
            keyClick(Qt.Key_Return)
            compare(get("voucher_expiry_date"), "2099-06-30")
            verify(!reason.visible)
        }

        // A stored expiry that is no date (kept from before) is named as such.
        function test_storedExpiryThatIsNoDate() {
            testSettings.plant("voucher_expiry_date", "Wpwyqert")
            var tab = general()
            var reason = findChild(tab.voucher, "expiryReason")
            verify(reason.visible)
            verify(reason.text.indexOf("Ngày hết hạn phải là ngày có thật") > 0)
        }

        function test_freeModeHidesSections() {
            set({ payment_enabled: "false" })
            var tab = general()
            verify(!tab.qty.visible)
            compare(tab.qty.implicitHeight, 0)
            verify(!tab.payment.visible)
            verify(!tab.voucher.visible)
            verify(tab.security.visible)
        }

        // ---- admin PIN ----

        function dialogAccepts(pin) {
            var dialog = createTemporaryObject(adminDialogComponent, root)
            var accepted = createTemporaryObject(spyComponent, root,
                                                 { target: dialog, signalName: "accepted" })
            dialog.open()
            tryCompare(dialog, "opened", true)
            findChild(dialog.contentItem, "pinField").text = pin
            dialog.submit()
            return accepted.count === 1
        }

        function test_adminPin() {
            eventManager.setAppSetting("admin_pin", eventManager.defaultAdminPin())
            set({ security_enabled: "false" })
            var tab = general()
            verify(!findChild(tab.security, "pinCard").visible)
            press(findChild(tab.security, "securitySwitch"))
            compare(get("security_enabled"), "true")
            compare(page.last(), "Đã bật: Bảo mật cài đặt")
            verify(findChild(tab.security, "pinCard").visible)
            compare(findChild(tab.security, "currentPinDots").text, "●●●●")

            var newField = findChild(tab.security, "newPinField")
            var confirmField = findChild(tab.security, "confirmPinField")
            var save = findChild(tab.security, "savePinButton")
            newField.text = "123"
            confirmField.text = "123"
            verify(!save.enabled)
            newField.text = "1234567"
            compare(newField.text, "123456")
            confirmField.text = "123455"
            verify(!save.enabled)
            verify(findChild(tab.security, "mismatchText").visible)
            confirmField.text = "123456"
            verify(save.enabled)
            shoot(tab, "settings-general")
            press(save)
            compare(get("admin_pin"), "123456")
            compare(newField.text, "")
            compare(confirmField.text, "")
            compare(page.last(), "Mật khẩu đã được cập nhật!")
            verify(dialogAccepts("123456"))
            verify(!dialogAccepts(eventManager.defaultAdminPin()))

            press(findChild(tab.security, "resetPinButton"))
            compare(get("admin_pin"), eventManager.defaultAdminPin())
            compare(page.last(), "Mật khẩu đã reset về " + eventManager.defaultAdminPin())
            compare(findChild(tab.security, "resetPinButton").text,
                    "Reset " + eventManager.defaultAdminPin())
            verify(dialogAccepts(eventManager.defaultAdminPin()))
        }

        function test_adminPinDialogWrongPin() {
            var dialog = createTemporaryObject(adminDialogComponent, root)
            var rejected = createTemporaryObject(spyComponent, root,
                                                 { target: dialog, signalName: "rejected" })
            dialog.open()
            tryCompare(dialog, "opened", true)
            var field = findChild(dialog.contentItem, "pinField")
            field.text = "000000"
            dialog.submit()
            verify(dialog.opened)
            compare(field.text, "")
            compare(findChild(dialog.contentItem, "subtitleText").text, "Mật khẩu không đúng!")
            // The wrong-PIN text outlasts the shake and goes with the next key.
            tryCompare(findChild(dialog, "shakeAnimation"), "running", false)
            compare(findChild(dialog.contentItem, "subtitleText").text, "Mật khẩu không đúng!")
            verify(field.activeFocus)
            keyClick(Qt.Key_1)
            compare(field.text, "1")
            compare(findChild(dialog.contentItem, "subtitleText").text,
                    "Yêu cầu xác thực để vào Cài đặt")
            press(findChild(dialog.contentItem, "cancelButton"))
            compare(rejected.count, 1)
        }

        // ---- staff locks ----

        function test_lockedTabs_data() {
            return [
                { tag: "numbers", text: "[9,10]", admin: false, locked: [9, 10], first: 0 },
                { tag: "admin opens all", text: "[9,10]", admin: true, locked: [], first: 0 },
                { tag: "text index locks nothing", text: '["3"]', admin: false, locked: [],
                  first: 0 },
                { tag: "unparsable", text: "[9,", admin: false, locked: [], first: 0 },
                { tag: "first tab locked", text: "[0, 1]", admin: false, locked: [0, 1],
                  first: 2 }
            ]
        }

        function test_lockedTabs(data) {
            set({ staff_locked_tabs: data.text })
            if (!data.admin)
                signInEmployee()
            var locked = []
            for (var i = 0; i < 11; ++i)
                if (StaffLock.isTabLocked(eventManager, i))
                    locked.push(i)
            compare(locked, data.locked)
            compare(StaffLock.firstUnlockedTab(eventManager, 11), data.first)
            eventManager.employeeLogout()
        }

        function signInEmployee() {
            var names = eventManager.getEmployees().map(function(e) { return e.full_name })
            if (names.indexOf("Lan") < 0)
                compare(eventManager.createEmployee("Lan", "2580"), "")
            compare(eventManager.employeeLogin("Lan", "2580"), "")
            verify(!eventManager.isAdmin)
        }

        function test_staffPinRequest() {
            set({ staff_locked_tabs: "[9]" })
            eventManager.setAppSetting("staff_lock_pin", "8642")
            signInEmployee()
            var request = createTemporaryObject(staffRequestComponent, root)
            var granted = createTemporaryObject(spyComponent, root,
                                                { target: request, signalName: "granted" })
            request.request(3)
            compare(granted.count, 1)
            compare(granted.signalArguments[0][0], 3)
            request.request(9)
            compare(granted.count, 1)
            var dialog = findChild(request, "staffPinDialog")
            tryCompare(dialog, "opened", true)
            var field = findChild(dialog.contentItem, "staffPinField")
            compare(findChild(dialog.contentItem, "staffPinSubtitle").text, "Voucher")
            field.text = "1111"
            press(findChild(dialog.contentItem, "staffPinUnlock"))
            compare(granted.count, 1)
            compare(field.text, "")
            compare(findChild(dialog.contentItem, "staffPinSubtitle").text,
                    "Mật khẩu không đúng!")
            field.text = "8642"
            press(findChild(dialog.contentItem, "staffPinUnlock"))
            compare(granted.count, 2)
            compare(granted.signalArguments[1][0], 9)
            tryCompare(dialog, "opened", false)
            // Not remembered: the next request asks again.
            request.request(9)
            tryCompare(dialog, "opened", true)
            press(findChild(dialog.contentItem, "staffPinCancel"))
            compare(granted.count, 2)
            eventManager.employeeLogout()
        }
    }
}
