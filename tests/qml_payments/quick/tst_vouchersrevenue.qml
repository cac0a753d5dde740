import QtQuick
import QtQuick.Controls
import QtTest
import "../../../qml/pages/settings"
import "../../../qml/components/payments"
import "../../../qml/components/payments/PaymentLogic.js" as PaymentLogic

Item {
    id: root
    width: 1920
    height: 1080

    Rectangle {
        anchors.fill: parent
        color: "#14161d"
    }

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
        id: voucherComponent
        VoucherTab { width: 1700; height: 1080; settingsPage: page }
    }
    Component {
        id: revenueComponent
        RevenueTab { width: 1700; height: 1080; settingsPage: page }
    }
    Component {
        id: pickerComponent
        DateTimePicker {}
    }

    TestCase {
        name: "VouchersAndRevenue"
        when: windowShown

        function shoot(item, name) {
            if (!screenshotDir)
                return
            wait(350)
            grabImage(item).save(screenshotDir + "/" + name + ".png")
        }

        function readFile(path) {
            var request = new XMLHttpRequest()
            request.open("GET", "file://" + path, false)
            request.send()
            return request.responseText
        }

        function adminPin() {
            return eventManager.getAppSetting("admin_pin", eventManager.defaultAdminPin())
        }

        function signIn(name) {
            if (name === "root") {
                compare(eventManager.employeeLogin("root", adminPin()), "")
                return
            }
            var names = eventManager.getEmployees().map(function(e) { return e.full_name })
            if (names.indexOf(name) < 0)
                compare(eventManager.createEmployee(name, "2580"), "")
            compare(eventManager.employeeLogin(name, "2580"), "")
        }

        function employeeId(name) {
            var list = eventManager.getEmployees()
            for (var i = 0; i < list.length; ++i)
                if (list[i].full_name === name)
                    return list[i].id
            return -1
        }

        function init() {
            page.notices = []
            page.errors = []
            lastRevenueTab = null
            eventManager.setAppSetting("payment_enabled", "true")
            eventManager.setAppSetting("voucher_shifts", "")
            signIn("root")
        }

        function voucherTab() {
            var tab = createTemporaryObject(voucherComponent, root)
            return tab
        }

        // ---- helpers of the voucher tab ----

        function test_shiftWindow_data() {
            return [
                { tag: "overnight", start: "22:00", end: "06:00",
                  from: "2026-12-15 22:00", until: "2026-12-16 06:00" },
                { tag: "day", start: "08:00", end: "17:00",
                  from: "2026-12-15 08:00", until: "2026-12-15 17:00" },
                { tag: "both midnight: the whole day", start: "00:00", end: "00:00",
                  from: "2026-12-15 00:00", until: "2026-12-16 00:00" },
                { tag: "same time", start: "09:00", end: "09:00",
                  from: "2026-12-15 09:00", until: "2026-12-16 09:00" },
                { tag: "malformed times count as midnight", start: "9:00", end: "18:00",
                  from: "2026-12-15 00:00", until: "2026-12-15 18:00" },
                { tag: "end of year", start: "20:00", end: "02:00", day: [2026, 11, 31],
                  from: "2026-12-31 20:00", until: "2027-01-01 02:00" }
            ]
        }

        function test_shiftWindow(data) {
            eventManager.setAppSetting("voucher_shifts", JSON.stringify(
                [{ name: "Ca A", start: data.start, end: data.end }]))
            var tab = voucherTab()
            var day = data.day ? new Date(data.day[0], data.day[1], data.day[2])
                               : new Date(2026, 11, 15)
            tab.chooseShift(0, day)
            compare(tab.fromText, data.from)
            compare(tab.untilText, data.until)
        }

        // A voucher made with one of the default shifts is good for today.
        function test_defaultShiftVoucherValidates() {
            eventManager.setAppSetting("voucher_shifts", "")
            var tab = voucherTab()
            tab.chooseShift(0)
            var codes = tab.generate("discount", "5000", "1")
            compare(codes.length, 1)
            var result = eventManager.validateVoucher(codes[0], 30000)
            verify(result.valid, JSON.stringify(result))
            compare(result.value, 5000)
        }

        function test_windowToIso_data() {
            return [
                { tag: "blank separator", text: " 2026-12-15 22:00 ", iso: "2026-12-15T22:00:00" },
                { tag: "iso form", text: "2026-01-02T03:04", iso: "2026-01-02T03:04:00" },
                { tag: "empty", text: "  ", iso: "" },
                { tag: "impossible day", text: "2026-02-30 10:00", iso: "" },
                { tag: "impossible hour", text: "2026-02-10 25:00", iso: "" },
                { tag: "date only", text: "2026-02-10", iso: "" }
            ]
        }

        function test_windowToIso(data) {
            compare(PaymentLogic.windowToIso(data.text), data.iso)
        }

        function test_shiftList() {
            var tab = voucherTab()
            compare(tab.shifts.map(function(s) { return s.name }), ["Ca 1", "Ca 2", "Ca 3"])
            compare(eventManager.getAppSetting("voucher_shifts", "<absent>"), "")
            tab.saveShift(false, "  ", "", "18:00")
            compare(tab.shiftIndex, 3)
            compare(JSON.parse(eventManager.getAppSetting("voucher_shifts", "")),
                    [{ name: "Ca 1", start: "00:00", end: "00:00" },
                     { name: "Ca 2", start: "00:00", end: "00:00" },
                     { name: "Ca 3", start: "00:00", end: "00:00" },
                     { name: "Ca 4", start: "00:00", end: "18:00" }])
            compare(page.last(), "Đã thêm ca: Ca 4")
            tab.chooseShift(1)
            tab.saveShift(true, "", " 06:00 ", "14:00")
            compare(tab.shifts[1], { name: "Ca 2", start: "06:00", end: "14:00" })
            compare(page.last(), "Đã cập nhật ca: Ca 2")
            tab.chooseShift(3)
            tab.deleteShift()
            compare(tab.shifts.length, 3)
            compare(tab.shiftIndex, 2)
            compare(page.last(), "Đã xóa ca")
            // A shift list that does not parse falls back to the defaults; names filled in.
            compare(PaymentLogic.parseShifts("{").length, 3)
            compare(PaymentLogic.parseShifts('[{"start":"08:00"}]'),
                    [{ name: "Ca 1", start: "08:00", end: "00:00" }])
        }

        function test_generateRejectsBadNumbers_data() {
            return [{ tag: "count 0", value: "50000", count: "0" },
                    { tag: "value text", value: "abc", count: "2" },
                    { tag: "negative", value: "-5", count: "2" }]
        }

        function test_generateRejectsBadNumbers(data) {
            var tab = voucherTab()
            var before = eventManager.getVoucherCount("all")
            compare(tab.generate("discount", data.value, data.count), [])
            compare(page.errors, ["Giá trị không hợp lệ"])
            compare(eventManager.getVoucherCount("all"), before)
        }

        function test_generateAndExport() {
            var tab = voucherTab()
            tab.fromText = "2026-12-15 08:00"
            tab.untilText = ""
            var panel = findChild(tab, "discountPanel")
            var value = findChild(findChild(panel, "valueField"), "input")
            var count = findChild(findChild(panel, "countField"), "input")
            value.text = "20000"
            count.text = "3"
            verify(!findChild(panel, "downloadButton").enabled)
            findChild(panel, "generateButton").clicked()
            compare(tab.discountCodes.length, 3)
            compare(page.last(), "Đã tạo 3 voucher giảm tiền")
            compare(findChild(panel, "resultBox").text.split("\n"), tab.discountCodes)
            verify(findChild(panel, "downloadButton").enabled)
            var listed = findChild(tab, "discountList").rows.map(function(v) { return v.code })
            for (var i = 0; i < 3; ++i)
                verify(listed.indexOf(tab.discountCodes[i]) >= 0)
            var stored = eventManager.getVoucherList("all").filter(function(v) {
                return v.code === tab.discountCodes[0] })[0]
            compare(stored.valid_from, "2026-12-15T08:00:00")
            compare(stored.valid_until, "")
            compare(stored.type, "discount")

            var text = tab.batchExportText("discount", value.text, new Date(2026, 11, 15, 9, 5))
            var lines = text.split("\n")
            compare(lines.slice(0, 7), ["# PhotoBooth Vouchers - Giảm tiền", "# Type: discount",
                                        "# Value: 20000₫",
                                        "# Hiệu lực: 2026-12-15 08:00 -> không giới hạn",
                                        "# Generated: 2026-12-15 09:05", "# Count: 3", ""])
            compare(lines.slice(-3), tab.discountCodes)
            tab.pendingExport = text
            var path = testDir + "/vouchers.txt"
            verify(tab.saveExport("file://" + path))
            compare(page.last(), "Đã lưu file voucher")
            compare(readFile(path), text)
            verify(!tab.saveExport("file://" + testDir + "/missing/dir/v.txt"))
            compare(page.errors, ["Lưu file thất bại"])
            shoot(tab, "settings-voucher-tab")
        }

        function test_listColumns() {
            var cash = eventManager.generateVouchers(15000, 1, "", "", "", "cash")[0]
            var print = eventManager.generateVouchers(2, 1, "", "", "", "print")[0]
            var tab = voucherTab()
            var left = findChild(tab, "discountList")
            var right = findChild(tab, "printList")
            var codes = function(col) { return col.rows.map(function(v) { return v.code }) }
            verify(codes(left).indexOf(cash) >= 0)
            verify(codes(right).indexOf(cash) < 0)
            verify(codes(right).indexOf(print) >= 0)
            verify(codes(left).indexOf(print) < 0)

            // A used single-use voucher cannot be selected; deletion of the rest.
            verify(eventManager.redeemVoucher(print, "sess_1", 0, -1))
            right.reload()
            right.toggleAll()
            verify(!right.selected[print])
            var fresh = eventManager.generateVouchers(3, 2, "", "", "", "print")
            right.reload()
            right.toggleAll()
            verify(right.selected[fresh[0]] && right.selected[fresh[1]])
            right.deleteSelected()
            compare(page.last().indexOf("Đã xóa "), 0)
            verify(Number(page.last().split(" ")[2]) >= 2)
            verify(codes(right).indexOf(fresh[0]) < 0)
            verify(codes(right).indexOf(print) >= 0)

            right.setFilter("used")
            compare(codes(right), [print])
            var exported = right.exportText(new Date(2026, 2, 5)).split("\n")
            compare(exported, ["# PhotoBooth Vouchers Export", "# Loại: print (thêm in)",
                               "# Filter: used", "# Date: 2026-03-05", "# Count: 1", "", print])
        }

        function test_vipVoucher() {
            var tab = voucherTab()
            var code = "VIP" + Math.floor(Math.random() * 1000000)
            verify(tab.createVip(code, "print", "2", "5"))
            compare(page.last(), "Đã tạo mã VIP: " + code.toUpperCase())
            var row = findChild(tab, "printList").rows.filter(function(v) {
                return v.code === code.toUpperCase() })[0]
            compare(PaymentLogic.voucherStatus(row, new Date()), "VIP · còn 5/5")
            // The same code again is refused with the back-end's reason.
            verify(!tab.createVip(code, "print", "2", "5"))
            compare(page.errors.length, 1)
            verify(page.errors[0] !== "")
        }

        function test_voucherStatus_data() {
            var past = "2020-01-01T00:00:00", future = "2099-01-01T00:00:00"
            return [
                { tag: "not yet", v: { valid_from: future }, label: "Chưa hiệu lực" },
                { tag: "expired", v: { valid_until: past }, label: "Hết hạn" },
                { tag: "vip used up", v: { is_reusable: true, max_uses: 3, uses_count: 3 },
                  label: "Hết lượt" },
                { tag: "vip left", v: { is_reusable: true, max_uses: 5, uses_count: 2 },
                  label: "VIP · còn 3/5" },
                { tag: "vip unlimited", v: { is_reusable: true, max_uses: 0, uses_count: 4 },
                  label: "VIP · đã dùng 4 · ♾" },
                { tag: "used", v: { used: true }, label: "Đã dùng" },
                { tag: "unused", v: { used: false, valid_from: past, valid_until: future },
                  label: "Chưa dùng" }
            ]
        }

        function test_voucherStatus(data) {
            compare(PaymentLogic.voucherStatus(data.v, new Date()), data.label)
        }

        function test_freeModeShowsNotice() {
            eventManager.setAppSetting("payment_enabled", "false")
            var tab = voucherTab()
            compare(tab.shifts, [])
        }

        function test_dateTimePicker() {
            var picker = createTemporaryObject(pickerComponent, root)
            picker.openWith("2026-01-31 23:59")
            tryCompare(picker, "opened", true)
            compare(picker.displayText, "2026-01-31 23:59")
            picker.moveMonth(1)
            compare(picker.displayText, "2026-02-28 23:59")
            picker.moveMonth(-1)
            picker.moveMonth(-1)
            compare(picker.isoText, "2025-12-28T23:59:00")
            shoot(root, "settings-datetime-picker")
            // A tapped day cell picks the day; the grid has no cell for a day outside the month.
            mouseClick(findChild(picker.contentItem, "day_5"))
            compare(picker.isoText, "2025-12-05T23:59:00")
            compare(findChild(picker.contentItem, "day_32"), null)
            var wheel = findChild(picker.contentItem, "minuteWheel")
            wheel.step(1)
            compare(picker.selMinute, 0)
            wheel.typed("75")
            compare(picker.selMinute, 59)
            wheel.typed("ab")
            compare(picker.selMinute, 59)
            picker.close()
            picker.openWith("not a date")
            var now = new Date()
            compare(picker.selYear, now.getFullYear())
        }

        // ---- revenue ----

        // One tab at a time: the tab has no background, so one left standing
        // shows through the next and its texts overlap in the screenshots.
        property var lastRevenueTab: null

        function revenueTab() {
            if (lastRevenueTab) {
                lastRevenueTab.visible = false
                lastRevenueTab.destroy()
            }
            lastRevenueTab = createTemporaryObject(revenueComponent, root)
            return lastRevenueTab
        }

        function test_revenueView_data() {
            var records = [
                { recorded_at: "2026-03-05T10:00:00", payment_method: "cash", amount_required: 40000,
                  cash_received: 50000, change_amount: 10000, received_amount: 40000,
                  employee_id: 0 },
                { recorded_at: "2026-03-05T11:30:00", payment_method: "voucher",
                  amount_required: 30000, received_amount: 30000, employee_id: 7 },
                { recorded_at: "2026-03-06T09:00:00", payment_method: "transfer",
                  amount_required: 20000, transfer_amount: 20000, received_amount: 20000,
                  employee_id: 99 }
            ]
            return [
                { tag: "one day", day: "2026-03-05", records: records, count: 2,
                  received: 70000, voucher: 30000, change: 10000, cash: 50000, transfer: 0,
                  names: ["—", "Lan"] },
                { tag: "every day", day: "", records: records, count: 3, received: 90000,
                  voucher: 30000, change: 10000, cash: 50000, transfer: 20000,
                  names: ["—", "Lan", "NV#99"] },
                { tag: "no sales", day: "2026-03-07", records: records, count: 0, received: 0,
                  voucher: 0, change: 0, cash: 0, transfer: 0, names: [] }
            ]
        }

        function test_revenueView(data) {
            var view = PaymentLogic.revenueView(data.records, data.day,
                                                [{ id: 7, full_name: "Lan" }])
            compare(view.totals.record_count, data.count)
            compare(view.totals.total_received, data.received)
            compare(view.totals.total_voucher, data.voucher)
            compare(view.totals.total_change, data.change)
            compare(view.totals.total_cash, data.cash)
            compare(view.totals.total_transfer, data.transfer)
            compare(view.rows.map(function(r) { return r.employee_name }), data.names)
            if (data.count > 0)
                compare(view.rows[0].recorded_at, "05/03/2026 10:00:00")
        }

        function test_revenueDate_data() {
            return [{ tag: "d/m/yyyy", text: "5/3/2026", date: "2026-03-05" },
                    { tag: "padded", text: "15/12/2026", date: "2026-12-15" },
                    { tag: "iso", text: "2026-03-05", date: "2026-03-05" },
                    { tag: "year first with slashes", text: "2026/03/05", date: "" },
                    { tag: "words", text: "hôm qua", date: "" }]
        }

        function test_revenueDate(data) {
            compare(PaymentLogic.revenueDate(data.text), data.date)
        }

        function logSale(method, required, cash, transfer, change) {
            verify(eventManager.logRevenue(1, "Tiệc", "sess_x", 2, required, cash, transfer,
                                           change, method, "", "session", ""))
        }

        function test_revenueTab() {
            eventManager.clearRevenueRecords()
            var tab = revenueTab()
            compare(findChild(tab, "emptyText").text, "Hôm nay chưa có giao dịch nào")
            verify(findChild(tab, "emptyText").visible)
            compare(findChild(tab, "card_total_revenue").valueText, "0 ₫")

            signIn("Mai")
            logSale("cash", 40000, 50000, 0, 10000)
            logSale("transfer", 25000, 0, 25000, 0)
            signIn("root")
            logSale("voucher", 30000, 0, 0, 0)
            var mai = employeeId("Mai")

            tab = revenueTab()
            compare(tab.rows.length, 3)
            compare(findChild(tab, "card_total_received").valueText, "95.000 ₫")
            compare(findChild(tab, "card_total_voucher").valueText, "30.000 ₫")
            compare(findChild(tab, "card_total_change").valueText, "10.000 ₫")
            compare(findChild(tab, "card_record_count").valueText, "3")
            verify(findChild(tab, "employeeBox").visible)
            compare(findChild(tab, "rowCount").text, "3 giao dịch")
            shoot(tab, "settings-revenue-tab")

            // The admin picks one employee: only that member's rows and totals.
            var index = tab.employeeList.map(function(e) { return e.id }).indexOf(mai) + 1
            tab.setEmployee(index)
            compare(tab.rows.length, 2)
            compare(tab.summary.total_received, 65000)
            tab.setEmployee(0)
            compare(tab.rows.length, 3)

            // Transfer order hides the cash column and its total.
            tab.setSort("transfer")
            verify(!findChild(tab, "footer_cash").visible)
            verify(findChild(tab, "footer_transfer").visible)
            compare(findChild(tab, "sortHint").text, "· Chỉ hiển thị cột Chuyển Khoản")
            compare(tab.rows[0].payment_method, "transfer")

            // Another day shows nothing; a date typed the wrong way round is ignored.
            tab.setMode("custom")
            compare(tab.rows.length, 3)
            verify(!tab.applyDate("2026/03/05"))
            verify(tab.applyDate("1/1/2001"))
            compare(tab.rows.length, 0)
            compare(findChild(tab, "emptyText").text, "Chưa có dữ liệu doanh thu")
            tab.setMode("all")
            compare(tab.rows.length, 3)

            // The export writes the whole log whatever the filters.
            tab.setMode("today")
            tab.setEmployee(index)
            var path = testDir + "/revenue.csv"
            verify(tab.exportTo("file://" + path))
            compare(page.last(), "Đã xuất doanh thu: " + path)
            var csv = readFile(path).trim().split("\n")
            compare(csv.length, 4)
            verify(!tab.exportTo("file://" + testDir + "/no/such/dir.csv"))
            compare(page.errors, ["Xuất thất bại — kiểm tra quyền ghi file"])

            // An employee sees only their rows and no employee choice.
            signIn("Mai")
            tab = revenueTab()
            verify(!findChild(tab, "employeeBox").visible)
            compare(tab.rows.length, 2)

            // A row whose member no longer exists names the id.
            signIn("root")
            verify(eventManager.deleteEmployee(mai))
            tab = revenueTab()
            verify(tab.rows.map(function(r) { return r.employee_name }).indexOf("NV#" + mai) >= 0)

            tab.clearAll()
            compare(tab.rows.length, 0)
            compare(page.last(), "Đã xóa toàn bộ dữ liệu doanh thu")
        }
    }
}
