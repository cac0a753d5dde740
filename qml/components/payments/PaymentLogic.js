.pragma library
.import "../../js/FileUrl.js" as FileUrl

// View helpers of the payment pages and the payment, voucher and revenue
// settings: reading the stored price tables, money texts, the transfer
// reference, voucher windows and revenue filtering.

var NO_PORT = "(Không tìm thấy cổng COM)"

// A decimal integer from a number or a text; 0 when unreadable.
function intOf(value) {
    if (typeof value === "number")
        return isFinite(value) ? Math.trunc(value) : 0
    var n = parseInt(String(value === undefined || value === null ? "" : value).trim(), 10)
    return isNaN(n) ? 0 : n
}

// 10000 -> "10.000,00 ₫"
function money(amount) {
    return Number(intOf(amount)).toLocaleString(Qt.locale("vi_VN"), 'f', 2) + " ₫"
}

// 10000 -> "10.000"
function grouped(amount) {
    return Number(intOf(amount)).toLocaleString(Qt.locale("vi_VN"), 'f', 0)
}

function _parseArray(text) {
    try {
        var value = JSON.parse(text)
        return Array.isArray(value) ? value : null
    } catch (e) {
        return null
    }
}

function _entry(item) {
    var obj = (item && typeof item === "object") ? item : {}
    return { qty: intOf(obj.qty), price: intOf(obj.price) }
}

// One cut print gives two photos: at least 2 and even.
function evenQty(qty) {
    if (qty < 2)
        return 2
    return qty % 2 === 1 ? qty + 1 : qty
}

function defaultTable(cut) {
    return cut ? [{ qty: 2, price: 0 }, { qty: 4, price: 0 }, { qty: 6, price: 0 }]
               : [{ qty: 1, price: 0 }, { qty: 2, price: 0 }, { qty: 3, price: 0 }]
}

// The settings editor's four entries: {entries, changed, unreadable},
// changed telling whether making the cut quantities even altered anything.
// priceOf (optional) reads a stored price, -1 when it is none: such a price
// shows as 0 and sets unreadable.
function settingsPriceTable(storedText, cut, priceOf) {
    var stored = _parseArray(storedText)
    var defaults = defaultTable(cut)
    if (!stored)
        stored = defaults
    var entries = []
    var changed = false
    var unreadable = false
    for (var i = 0; i < 4; ++i) {
        var source = i < stored.length ? stored[i]
                                       : (i < defaults.length ? defaults[i] : { qty: 1, price: 0 })
        var e = _entry(source)
        if (priceOf) {
            var price = priceOf(source && typeof source === "object" ? source.price : undefined)
            unreadable = unreadable || price < 0
            e.price = Math.max(0, price)
        }
        if (cut) {
            var even = evenQty(e.qty)
            if (even !== e.qty) {
                e.qty = even
                changed = true
            }
        }
        entries.push(e)
    }
    return { entries: entries, changed: changed, unreadable: unreadable }
}

function tableText(entries) {
    var parts = []
    for (var i = 0; i < entries.length; ++i)
        parts.push('{"qty":' + intOf(entries[i].qty) + ',"price":' + intOf(entries[i].price) + '}')
    return "[" + parts.join(",") + "]"
}

// "SEVQR" and the last six characters of the session id without "_", upper
// case; a random six-digit number (no leading 0) without a session id.
function paymentRef(sessionId, random) {
    var id = String(sessionId || "").replace(/_/g, "")
    var tail
    if (id.length > 0) {
        tail = id.slice(-6)
    } else {
        var r = (random === undefined) ? Math.random() : random
        tail = String(100000 + Math.floor(r * 900000))
    }
    return ("SEVQR" + tail).toUpperCase()
}

function qrImageUrl(base, bankId, accountNo, amount, reference, accountName) {
    var url = String(base).replace(/\/+$/, "") + "/image/" + bankId + "-" + accountNo
            + "-qr_only.png?amount=" + intOf(amount)
            + "&addInfo=" + encodeURIComponent(reference)
    if (accountName && accountName.length > 0)
        url += "&accountName=" + encodeURIComponent(accountName)
    return url
}

function _pad(n) {
    return n < 10 ? "0" + n : String(n)
}

function dateText(d) {
    return d.getFullYear() + "-" + _pad(d.getMonth() + 1) + "-" + _pad(d.getDate())
}

function dateTimeText(d) {
    return dateText(d) + " " + _pad(d.getHours()) + ":" + _pad(d.getMinutes())
}

// A local date-time from "yyyy-MM-dd HH:mm", "yyyy-MM-ddTHH:mm[:ss]"; null
// when the text is no real date and time.
function parseLocalDateTime(text) {
    var t = String(text || "").trim().replace(" ", "T")
    var m = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::(\d{2})(?:\.\d{1,3})?)?$/.exec(t)
    if (!m)
        return null
    var y = +m[1], mo = +m[2] - 1, d = +m[3], h = +m[4], mi = +m[5]
    var s = m[6] === undefined ? 0 : +m[6]
    if (h > 23 || mi > 59 || s > 59)
        return null
    var date = new Date(y, mo, d, h, mi, s)
    if (date.getFullYear() !== y || date.getMonth() !== mo || date.getDate() !== d)
        return null
    return date
}

// Validity-window text of the voucher tab to its stored form.
function windowToIso(text) {
    var d = parseLocalDateTime(text)
    if (!d)
        return ""
    return dateText(d) + "T" + _pad(d.getHours()) + ":" + _pad(d.getMinutes()) + ":"
            + _pad(d.getSeconds())
}

// Window filled by choosing a shift: today from its start until its end,
// the next day when the end is not after the start. The default shifts
// (00:00 to 00:00) so give the whole day, ending at the next midnight.
function shiftWindow(shift, today) {
    var start = (shift && String(shift.start).length === 5) ? String(shift.start) : "00:00"
    var end = (shift && String(shift.end).length === 5) ? String(shift.end) : "00:00"
    var day = dateText(today)
    var endDay = day
    if (end <= start) {
        var next = new Date(today.getFullYear(), today.getMonth(), today.getDate() + 1)
        endDay = dateText(next)
    }
    return { from: day + " " + start, until: endDay + " " + end }
}

// The stored shift list, or the three default shifts.
function parseShifts(text) {
    var list = _parseArray(text)
    if (!list || list.length === 0)
        return [{ name: "Ca 1", start: "00:00", end: "00:00" },
                { name: "Ca 2", start: "00:00", end: "00:00" },
                { name: "Ca 3", start: "00:00", end: "00:00" }]
    var shifts = []
    for (var i = 0; i < list.length; ++i) {
        var s = (list[i] && typeof list[i] === "object") ? list[i] : {}
        shifts.push({
            name: (s.name !== undefined && s.name !== null) ? String(s.name) : "Ca " + (i + 1),
            start: (s.start !== undefined && s.start !== null) ? String(s.start) : "00:00",
            end: (s.end !== undefined && s.end !== null) ? String(s.end) : "00:00"
        })
    }
    return shifts
}

function shiftsText(shifts) {
    var out = []
    for (var i = 0; i < shifts.length; ++i)
        out.push({ name: shifts[i].name, start: shifts[i].start, end: shifts[i].end })
    return JSON.stringify(out)
}

function _truthy(v) {
    return v === true || v === 1 || v === "1" || v === "true"
}

// Status badge of a listed voucher.
function voucherStatus(v, now) {
    var from = parseLocalDateTime(v.valid_from)
    var until = parseLocalDateTime(v.valid_until)
    if (from && now < from)
        return "Chưa hiệu lực"
    if (until && now > until)
        return "Hết hạn"
    var reusable = _truthy(v.is_reusable) || _truthy(v.reusable)
    var maxUses = intOf(v.max_uses)
    var uses = intOf(v.uses_count)
    if (reusable && maxUses > 0 && uses >= maxUses)
        return "Hết lượt"
    if (reusable && maxUses > 0)
        return "VIP · còn " + (maxUses - uses) + "/" + maxUses
    if (reusable)
        return "VIP · đã dùng " + uses + " · ♾"
    if (_truthy(v.used) || _truthy(v.is_used))
        return "Đã dùng"
    return "Chưa dùng"
}

function voucherValueText(v) {
    if (v.type === "print")
        return "+" + intOf(v.value) + " tờ"
    return grouped(v.value) + "₫"
}

// Revenue tab date entry: D/M/YYYY or YYYY-MM-DD to YYYY-MM-DD, else "".
function revenueDate(text) {
    var t = String(text || "").trim()
    var parts = t.split("/")
    if (parts.length === 3 && parts[2].length === 4) {
        var d = parts[0], m = parts[1]
        if (!/^\d{1,2}$/.test(d) || !/^\d{1,2}$/.test(m) || !/^\d{4}$/.test(parts[2]))
            return ""
        return parts[2] + "-" + (m.length < 2 ? "0" + m : m) + "-" + (d.length < 2 ? "0" + d : d)
    }
    if (/^\d{4}-\d{2}-\d{2}$/.test(t))
        return t
    return ""
}

function _displayTime(stored) {
    var d = parseLocalDateTime(stored)
    if (!d)
        return stored
    return _pad(d.getDate()) + "/" + _pad(d.getMonth() + 1) + "/" + d.getFullYear() + " "
            + _pad(d.getHours()) + ":" + _pad(d.getMinutes()) + ":" + _pad(d.getSeconds())
}

// Shown rows and their totals; targetDay "" keeps every row.
function revenueView(records, targetDay, employees) {
    var names = {}
    for (var e = 0; e < (employees || []).length; ++e)
        names[intOf(employees[e].id)] = employees[e].full_name !== undefined
                ? employees[e].full_name : employees[e].name
    var rows = []
    var totals = { total_revenue: 0, total_received: 0, total_cash: 0, total_transfer: 0,
                   total_voucher: 0, total_change: 0, record_count: 0 }
    for (var i = 0; i < (records || []).length; ++i) {
        var r = records[i] || {}
        var recorded = r.recorded_at !== undefined && r.recorded_at !== null
                ? String(r.recorded_at) : ""
        if (targetDay !== "" && recorded.indexOf(targetDay) !== 0)
            continue
        var empId = intOf(r.employee_id)
        var row = {
            id: intOf(r.id),
            recorded_at: _displayTime(recorded),
            event_name: r.event_name ? String(r.event_name) : "",
            session_id: r.session_id ? String(r.session_id) : "",
            print_count: intOf(r.print_count),
            amount_required: intOf(r.amount_required),
            received_amount: intOf(r.received_amount),
            cash_received: intOf(r.cash_received),
            transfer_amount: intOf(r.transfer_amount),
            change_amount: intOf(r.change_amount),
            payment_method: r.payment_method ? String(r.payment_method) : "",
            shift: r.shift ? String(r.shift) : "",
            source: r.source ? String(r.source) : "session",
            note: r.note ? String(r.note) : "",
            employee_id: empId,
            employee_name: empId === 0 ? "—"
                         : (names[empId] !== undefined ? String(names[empId]) : "NV#" + empId)
        }
        rows.push(row)
        totals.total_revenue += row.amount_required
        totals.total_received += row.received_amount
        totals.total_cash += row.cash_received
        totals.total_transfer += row.transfer_amount
        if (row.payment_method === "voucher")
            totals.total_voucher += row.received_amount
        totals.total_change += row.change_amount
        totals.record_count += 1
    }
    return { rows: rows, totals: totals }
}

