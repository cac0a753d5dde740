pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import "../../components"
import "../../components/payments"
import "../../components/payments/PaymentLogic.js" as PaymentLogic
import "../../theme"

// Settings tab "Voucher" (paid mode): counts, batch generation of discount
// and print vouchers within a validity window and work shift, VIP vouchers,
// the shift list, and the two voucher lists with deletion and text exports.
Pane {
    id: tab

    property var eventData: null
    property var settingsPage: null

    padding: 0
    background: null
    font.pixelSize: 17

    readonly property bool _hasEventManager: typeof eventManager !== "undefined"
                                             && eventManager !== null
    readonly property bool paidMode: appSettings.value("payment_enabled") === "true"
    readonly property bool loggedIn: _hasEventManager && eventManager.isLoggedIn

    property var counts: ({ all: 0, unused: 0, used: 0 })
    property var shifts: []
    property int shiftIndex: -1
    property string fromText: ""
    property string untilText: ""
    property var discountCodes: []
    property var printCodes: []
    // The prepared text of the next voucher export.
    property string pendingExport: ""

    function _notify(message) {
        if (settingsPage && typeof settingsPage.show === "function")
            settingsPage.show(message)
    }
    function _notifyError(message) {
        if (settingsPage && typeof settingsPage.showError === "function")
            settingsPage.showError(message)
        else
            _notify(message)
    }

    function creatorText() {
        if (!_hasEventManager || !eventManager.isLoggedIn)
            return "Chưa đăng nhập"
        return eventManager.isAdmin ? "Admin" : "NV: " + eventManager.currentEmployeeName
    }

    function refreshCounts() {
        if (!_hasEventManager)
            return
        counts = { all: eventManager.getVoucherCount("all"),
                   unused: eventManager.getVoucherCount("unused"),
                   used: eventManager.getVoucherCount("used") }
    }

    function shiftLabel(s) {
        return s.name + "  (" + s.start + " – " + s.end + ")"
    }

    function chooseShift(index, today) {
        shiftIndex = index
        if (index < 0 || index >= shifts.length)
            return
        var w = PaymentLogic.shiftWindow(shifts[index], today === undefined ? new Date() : today)
        fromText = w.from
        untilText = w.until
    }

    function _shiftName() {
        return shiftIndex >= 0 && shiftIndex < shifts.length ? shifts[shiftIndex].name : ""
    }

    function _number(text) {
        var n = parseInt(String(text).trim(), 10)
        return isNaN(n) ? 0 : n
    }

    // kind: "discount" or "print"; returns the new codes.
    function generate(kind, valueText, countText) {
        var value = _number(valueText)
        var count = _number(countText)
        if (value <= 0 || count <= 0) {
            _notifyError("Giá trị không hợp lệ")
            return []
        }
        var codes = _hasEventManager
                ? eventManager.generateVouchers(value, count, PaymentLogic.windowToIso(fromText),
                                                PaymentLogic.windowToIso(untilText),
                                                _shiftName(), kind)
                : []
        var list = []
        for (var i = 0; i < codes.length; ++i)
            list.push(String(codes[i]))
        if (kind === "print")
            printCodes = list
        else
            discountCodes = list
        if (list.length > 0) {
            _notify("Đã tạo " + list.length + (kind === "print" ? " voucher thêm in"
                                                               : " voucher giảm tiền"))
            if (kind === "print")
                printList.reload()
            else
                discountList.reload()
            refreshCounts()
        }
        return list
    }

    function batchExportText(kind, valueText, now) {
        var codes = kind === "print" ? printCodes : discountCodes
        var value = _number(valueText)
        var lines = [
            kind === "print" ? "# PhotoBooth Vouchers - Thêm in" : "# PhotoBooth Vouchers - Giảm tiền",
            kind === "print" ? "# Type: print" : "# Type: discount",
            kind === "print" ? "# Value: +" + value + " tờ" : "# Value: " + value + "₫",
            "# Hiệu lực: " + (fromText !== "" ? fromText : "—") + " -> "
                + (untilText !== "" ? untilText : "không giới hạn"),
            "# Generated: " + PaymentLogic.dateTimeText(now === undefined ? new Date() : now),
            "# Count: " + codes.length,
            ""
        ]
        return lines.concat(codes).join("\n")
    }

    function createVip(code, type, valueText, usesText) {
        var uses = String(usesText).trim() === "" ? 0 : _number(usesText)
        var result = _hasEventManager
                ? eventManager.createVipVoucher(code, type, _number(valueText), uses,
                                                PaymentLogic.windowToIso(fromText),
                                                PaymentLogic.windowToIso(untilText),
                                                _shiftName())
                : ({})
        if (result && result.ok) {
            _notify("Đã tạo mã VIP: " + result.code)
            discountList.reload()
            printList.reload()
            refreshCounts()
            return true
        }
        _notifyError(result && result.error ? result.error : "Không tạo được mã VIP")
        return false
    }

    function _writeShifts() {
        appSettings.setValue("voucher_shifts", PaymentLogic.shiftsText(shifts))
    }

    // editing: change the selected shift, else add one.
    function saveShift(editing, name, start, end) {
        var list = shifts.slice()
        var trimmed = String(name).trim()
        var s = String(start).trim()
        var e = String(end).trim()
        var shift = { name: trimmed, start: s === "" ? "00:00" : s, end: e === "" ? "00:00" : e }
        if (editing) {
            if (shiftIndex < 0 || shiftIndex >= list.length)
                return
            if (trimmed === "")
                shift.name = list[shiftIndex].name
            list[shiftIndex] = shift
            shifts = list
            _writeShifts()
            _notify("Đã cập nhật ca: " + shift.name)
        } else {
            if (trimmed === "")
                shift.name = "Ca " + (list.length + 1)
            list.push(shift)
            shifts = list
            shiftIndex = list.length - 1
            _writeShifts()
            _notify("Đã thêm ca: " + shift.name)
        }
    }

    function deleteShift() {
        if (shifts.length <= 1 || shiftIndex < 0 || shiftIndex >= shifts.length)
            return
        var list = shifts.slice()
        list.splice(shiftIndex, 1)
        shifts = list
        shiftIndex = Math.min(shiftIndex, list.length - 1)
        _writeShifts()
        _notify("Đã xóa ca")
    }

    function requestSave(text) {
        pendingExport = text
        saveDialog.open()
    }

    function saveExport(fileUrl) {
        var ok = _hasEventManager && eventManager.writeTextFile(String(fileUrl), pendingExport)
        if (ok)
            _notify("Đã lưu file voucher")
        else
            _notifyError("Lưu file thất bại")
        return ok
    }

    Component.onCompleted: {
        if (!paidMode)
            return
        shifts = PaymentLogic.parseShifts(appSettings.value("voucher_shifts"))
        refreshCounts()
    }

    FileDialog {
        id: saveDialog
        title: "Lưu file voucher TXT"
        nameFilters: ["Text files (*.txt)"]
        fileMode: FileDialog.SaveFile
        defaultSuffix: "txt"
        onAccepted: tab.saveExport(selectedFile)
    }

    DateTimePicker {
        id: fromPicker
        title: "Hiệu lực từ"
        onAccepted: tab.fromText = displayText
    }
    DateTimePicker {
        id: untilPicker
        title: "Hiệu lực đến"
        onAccepted: tab.untilText = displayText
    }

    Text {
        anchors.centerIn: parent
        visible: !tab.paidMode
        text: "Tính năng Voucher chỉ áp dụng cho Devededede Zuvedo"
        color: Theme.textSecondary
        font.pixelSize: 24
    }

    Flickable {
        id: flick
        anchors.fill: parent
        visible: tab.paidMode
        contentHeight: body.height + 400
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: body
            x: 40
            y: 30
            width: flick.width - 80
            spacing: 28

            Row {
                spacing: 24
                Repeater {
                    model: [{ label: "Tổng", key: "all" }, { label: "Chưa dùng", key: "unused" },
                            { label: "Đã dùng", key: "used" }]
                    delegate: Rectangle {
                        id: countCard
                        required property var modelData
                        objectName: "count_" + modelData.key
                        property int value: tab.counts[modelData.key]
                        width: 260
                        height: 110
                        radius: 14
                        color: Theme.cardBackground
                        border.color: Theme.payCardBorder
                        Column {
                            anchors.centerIn: parent
                            spacing: 6
                            Text {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: countCard.modelData.label
                                color: Theme.textSecondary
                                font.pixelSize: 18
                            }
                            Text {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: countCard.value
                                color: Theme.textPrimary
                                font.pixelSize: 34
                                font.bold: true
                            }
                        }
                    }
                }
            }

            TitledCard {
                objectName: "generateCard"
                width: body.width
                title: "Tạo Voucher"
                badge: tab.creatorText()

                Text {
                    width: parent.width
                    wrapMode: Text.WordWrap
                    text: "Chọn ca + khung giờ hiệu lực dùng chung cho cả 2 loại. Bên trái: voucher "
                          + "giảm tiền (trừ thẳng X₫ vào tổng). Bên phải: voucher thêm bản in "
                          + "(tặng thêm N tờ)."
                    color: Theme.textLabel
                    font.pixelSize: 16
                }
                Row {
                    spacing: 12
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Ca làm việc"
                        color: Theme.textPrimary
                        font.pixelSize: 18
                    }
                    ComboBox {
                        id: shiftBox
                        objectName: "shiftBox"
                        width: 380
                        height: 46
                        model: tab.shifts.map(function(s) { return tab.shiftLabel(s) })
                        currentIndex: tab.shiftIndex
                        displayText: tab.shiftIndex < 0 || tab.shiftIndex >= tab.shifts.length
                                     ? "— Chọn ca —" : tab.shiftLabel(tab.shifts[tab.shiftIndex])
                        onActivated: (index) => tab.chooseShift(index)
                    }
                    Button {
                        objectName: "editShift"
                        width: 52
                        height: 46
                        text: "✎"
                        onClicked: shiftDialog.openFor(true)
                    }
                    Button {
                        objectName: "addShift"
                        width: 52
                        height: 46
                        text: "+"
                        onClicked: shiftDialog.openFor(false)
                    }
                }
                Text {
                    text: "Chọn ca sẽ tự điền khung giờ hiệu lực theo hôm nay (vẫn chỉnh lại được "
                          + "bên dưới)."
                    color: Theme.textSecondary
                    font.pixelSize: 15
                }
                Row {
                    spacing: 24
                    Column {
                        spacing: 6
                        Text { text: "Hiệu lực từ"; color: Theme.textLabel; font.pixelSize: 16 }
                        Rectangle {
                            objectName: "fromBox"
                            width: 360
                            height: 48
                            radius: 8
                            color: Theme.controlBackground
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                x: 14
                                text: tab.fromText !== "" ? tab.fromText : "Chọn ngày & giờ bắt đầu"
                                color: tab.fromText !== "" ? Theme.textPrimary : Theme.textMuted
                                font.pixelSize: 17
                            }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: fromPicker.openWith(tab.fromText)
                            }
                        }
                    }
                    Column {
                        spacing: 6
                        Text {
                            text: "Hiệu lực đến (để trống = không giới hạn)"
                            color: Theme.textLabel
                            font.pixelSize: 16
                        }
                        Rectangle {
                            objectName: "untilBox"
                            width: 360
                            height: 48
                            radius: 8
                            color: Theme.controlBackground
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                x: 14
                                text: tab.untilText !== "" ? tab.untilText
                                                           : "Chọn ngày & giờ kết thúc"
                                color: tab.untilText !== "" ? Theme.textPrimary : Theme.textMuted
                                font.pixelSize: 17
                            }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: untilPicker.openWith(tab.untilText)
                            }
                            Button {
                                objectName: "clearUntil"
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                width: 44
                                height: 40
                                flat: true
                                palette.windowText: Theme.textPrimary
                                palette.buttonText: Theme.textPrimary
                                text: "✕"
                                onClicked: tab.untilText = ""
                            }
                        }
                    }
                }
                Row {
                    width: parent.width
                    spacing: 24
                    Repeater {
                        model: ["discount", "print"]
                        delegate: Rectangle {
                            id: panel
                            required property string modelData
                            readonly property bool isPrint: modelData === "print"
                            readonly property var codes: isPrint ? tab.printCodes
                                                                 : tab.discountCodes
                            objectName: modelData + "Panel"
                            // Bound delegates are parented after their first bindings run.
                            width: parent ? (parent.width - 24) / 2 : 0
                            height: panelColumn.implicitHeight + 32
                            radius: 12
                            color: Theme.settingsCardBackground
                            Column {
                                id: panelColumn
                                x: 16
                                y: 16
                                width: parent.width - 32
                                spacing: 10
                                Text {
                                    text: panel.isPrint ? "🖨️ Voucher thêm bản in"
                                                      : "💸 Voucher giảm giá tiền"
                                    color: Theme.textPrimary
                                    font.pixelSize: 19
                                    font.bold: true
                                }
                                Row {
                                    spacing: 14
                                    PayTextField {
                                        id: valueField
                                        objectName: "valueField"
                                        width: 220
                                        label: panel.isPrint ? "Số tờ thêm" : "Số tiền giảm (₫)"
                                        text: panel.isPrint ? "1" : "50000"
                                        inputMethodHints: Qt.ImhDigitsOnly
                                    }
                                    PayTextField {
                                        id: countField
                                        objectName: "countField"
                                        width: 140
                                        label: "Số lượng"
                                        text: "1"
                                        inputMethodHints: Qt.ImhDigitsOnly
                                    }
                                }
                                Row {
                                    spacing: 12
                                    Button {
                                        objectName: "generateButton"
                                        height: 44
                                        text: "Tạo Voucher"
                                        highlighted: true
                                        enabled: tab.loggedIn
                                        onClicked: tab.generate(panel.modelData, valueField.text,
                                                                countField.text)
                                    }
                                    Button {
                                        objectName: "downloadButton"
                                        height: 44
                                        text: "Tải TXT ↓"
                                        enabled: panel.codes.length > 0
                                        onClicked: tab.requestSave(tab.batchExportText(
                                                                       panel.modelData,
                                                                       valueField.text))
                                    }
                                }
                                Rectangle {
                                    width: parent.width
                                    height: Math.min(200, Math.max(60, codesText.implicitHeight
                                                                            + 20))
                                    radius: 8
                                    color: Theme.voucherTableBackground
                                    clip: true
                                    Text {
                                        id: codesText
                                        objectName: "resultBox"
                                        x: 10
                                        y: 10
                                        text: panel.codes.join("\n")
                                        color: Theme.textInfo
                                        font.family: "monospace"
                                        font.pixelSize: 15
                                    }
                                }
                            }
                        }
                    }
                }
            }

            TitledCard {
                id: vipCard
                objectName: "vipCard"
                width: body.width
                title: "🌟 Tạo Voucher VIP (dùng nhiều lần)"
                subtitle: "Mã cố định tự đặt, dùng lại được nhiều lần tới khi hết lượt. Dùng chung "
                          + "khung giờ hiệu lực + ca ở trên."
                property string vipType: "discount"

                Row {
                    spacing: 16
                    PayTextField {
                        id: vipCode
                        objectName: "vipCode"
                        width: 280
                        label: "Mã Voucher"
                        placeholderText: "VD: VIP2026"
                    }
                    PayTextField {
                        id: vipUses
                        objectName: "vipUses"
                        width: 220
                        label: "Số lần dùng (trống = ∞)"
                        inputMethodHints: Qt.ImhDigitsOnly
                    }
                    PayTextField {
                        id: vipValue
                        objectName: "vipValue"
                        width: 220
                        label: vipCard.vipType === "print" ? "Số tờ thêm" : "Số tiền giảm (₫)"
                        inputMethodHints: Qt.ImhDigitsOnly
                    }
                }
                Row {
                    spacing: 10
                    Button {
                        objectName: "vipDiscount"
                        height: 42
                        text: "💸 Giảm tiền"
                        highlighted: vipCard.vipType === "discount"
                        onClicked: vipCard.vipType = "discount"
                    }
                    Button {
                        objectName: "vipPrint"
                        height: 42
                        text: "🖨️ Thêm in"
                        highlighted: vipCard.vipType === "print"
                        onClicked: vipCard.vipType = "print"
                    }
                    Button {
                        objectName: "vipCreate"
                        height: 42
                        text: "Tạo mã VIP"
                        enabled: tab.loggedIn
                        onClicked: {
                            if (tab.createVip(vipCode.text, vipCard.vipType, vipValue.text,
                                              vipUses.text)) {
                                vipCode.text = ""
                                vipUses.text = ""
                                vipValue.text = ""
                            }
                        }
                    }
                }
            }

            Rectangle {
                id: listCard
                objectName: "listCard"
                width: body.width
                height: listColumn.implicitHeight + 40
                radius: 14
                color: Theme.cardBackground
                border.color: Theme.payCardBorder
                property bool open: true
                Column {
                    id: listColumn
                    x: 24
                    y: 20
                    width: parent.width - 48
                    spacing: 16
                    Button {
                        objectName: "listToggle"
                        flat: true
                        text: "Danh Sách Voucher  " + (listCard.open ? "▼" : "▶")
                        font.pixelSize: 22
                        font.bold: true
                        // A flat button takes the style's dark window text,
                        // unreadable on the dark card.
                        palette.windowText: Theme.textPrimary
                        palette.buttonText: Theme.textPrimary
                        onClicked: listCard.open = !listCard.open
                    }
                    Row {
                        visible: listCard.open
                        width: parent.width
                        spacing: 24
                        VoucherListColumn {
                            id: discountList
                            objectName: "discountList"
                            kind: "discount"
                            width: (parent.width - 24) / 2
                            onExportRequested: (text) => tab.requestSave(text)
                            onNotice: (message) => {
                                tab._notify(message)
                                tab.refreshCounts()
                            }
                        }
                        VoucherListColumn {
                            id: printList
                            objectName: "printList"
                            kind: "print"
                            width: (parent.width - 24) / 2
                            onExportRequested: (text) => tab.requestSave(text)
                            onNotice: (message) => {
                                tab._notify(message)
                                tab.refreshCounts()
                            }
                        }
                    }
                }
            }
        }
    }

    Popup {
        id: shiftDialog
        objectName: "shiftDialog"
        property bool editing: false

        function openFor(edit) {
            if (edit && (tab.shiftIndex < 0 || tab.shiftIndex >= tab.shifts.length))
                return
            editing = edit
            var s = edit ? tab.shifts[tab.shiftIndex] : null
            shiftName.text = edit ? s.name : ""
            shiftStart.text = edit ? s.start : "00:00"
            shiftEnd.text = edit ? s.end : "00:00"
            open()
        }

        parent: Overlay.overlay
        modal: true
        width: 520
        padding: 24
        x: Math.round(((parent ? parent.width : width) - width) / 2)
        y: Math.round(((parent ? parent.height : height) - height) / 3)
        background: Rectangle { radius: 16; color: Theme.dialogBackground; border.color: Theme.cardBorder }

        Column {
            width: parent.width
            spacing: 14
            Text {
                text: shiftDialog.editing ? "Sửa ca làm việc" : "Thêm ca làm việc"
                color: Theme.textPrimary
                font.pixelSize: 22
                font.bold: true
            }
            PayTextField { id: shiftName; objectName: "shiftName"; label: "Tên ca"
                           placeholderText: "VD: Ca tối" }
            PayTextField { id: shiftStart; objectName: "shiftStart"
                           label: "Giờ bắt đầu (HH:mm)" }
            PayTextField { id: shiftEnd; objectName: "shiftEnd"; label: "Giờ kết thúc (HH:mm)" }
            Row {
                spacing: 12
                Button {
                    objectName: "shiftSave"
                    height: 46
                    text: "Lưu"
                    highlighted: true
                    onClicked: {
                        tab.saveShift(shiftDialog.editing, shiftName.text, shiftStart.text,
                                      shiftEnd.text)
                        shiftDialog.close()
                    }
                }
                Button {
                    height: 46
                    text: "Hủy"
                    onClicked: shiftDialog.close()
                }
                Button {
                    objectName: "shiftDelete"
                    height: 46
                    visible: shiftDialog.editing && tab.shifts.length > 1
                    text: "Xóa ca này"
                    onClicked: {
                        tab.deleteShift()
                        shiftDialog.close()
                    }
                }
            }
        }
    }
}
