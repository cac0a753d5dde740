pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import "../../components/payments/PaymentLogic.js" as PaymentLogic
import "../../theme"
import "../../js/FileUrl.js" as FileUrl

// Settings tab "Doanh Thu": the revenue log filtered by day (and by employee
// for the admin), sorted by time, cash or transfer, with the totals of the
// shown rows, the CSV export of the whole log and the end-of-day clear.
Pane {
    id: tab

    property var eventData: null
    property var settingsPage: null

    padding: 0
    background: null
    font.pixelSize: 17

    readonly property bool _hasEventManager: typeof eventManager !== "undefined"
                                             && eventManager !== null
    readonly property bool isAdmin: _hasEventManager && eventManager.isAdmin

    property string sortBy: "time"
    property string filterMode: "today"
    property string filterDate: PaymentLogic.dateText(new Date())
    property int empFilterId: -1
    property var employeeList: []
    property var rows: []
    property var summary: ({ total_revenue: 0, total_received: 0, total_cash: 0,
                             total_transfer: 0, total_voucher: 0, total_change: 0,
                             record_count: 0 })
    readonly property bool showCash: sortBy !== "transfer"
    readonly property bool showTransfer: sortBy !== "cash"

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

    function reload() {
        if (!_hasEventManager) {
            console.warn("RevenueTab: no eventManager")
            return
        }
        employeeList = eventManager.getEmployees()
        var records = eventManager.getRevenueRecords(sortBy, isAdmin ? empFilterId : -2)
        var day = filterMode === "today" ? PaymentLogic.dateText(new Date())
                : (filterMode === "custom" ? filterDate : "")
        var view = PaymentLogic.revenueView(records, day, employeeList)
        rows = view.rows
        summary = view.totals
    }

    function setMode(mode) {
        filterMode = mode
        if (mode !== "custom")
            reload()
    }

    function setSort(value) {
        sortBy = value
        reload()
    }

    function setEmployee(index) {
        empFilterId = index <= 0 ? -1 : employeeList[index - 1].id
        reload()
    }

    function applyDate(text) {
        var date = PaymentLogic.revenueDate(text)
        if (date === "")
            return false
        filterDate = date
        reload()
        return true
    }

    function clearAll() {
        if (_hasEventManager)
            eventManager.clearRevenueRecords()
        reload()
        _notify("Đã xóa toàn bộ dữ liệu doanh thu")
    }

    function exportTo(fileUrl) {
        var path = FileUrl.toLocalPath(fileUrl)
        if (_hasEventManager && eventManager.exportRevenueToCSV(path)) {
            _notify("Đã xuất doanh thu: " + path)
            return true
        }
        _notifyError("Xuất thất bại — kiểm tra quyền ghi file")
        return false
    }

    // Amount cells: "-" for 0 or less.
    function amount(value) {
        return value > 0 ? PaymentLogic.grouped(value) : "-"
    }

    function methodBadge(method) {
        if (method === "cash")
            return "💵 Tiền Mặt"
        if (method === "transfer")
            return "🏦 Chuyển KH"
        if (method === "voucher")
            return "🎫 Voucher"
        return "🆓 Miễn Phí"
    }

    readonly property var columns: [
        { key: "time", title: "Thời Gian", width: 180, shown: true },
        { key: "employee", title: "Nhân Viên", width: 130, shown: true },
        { key: "shift", title: "Ca", width: 80, shown: true },
        { key: "source", title: "Loại", width: 130, shown: true },
        { key: "count", title: "Số Ảnh", width: 70, shown: true },
        { key: "required", title: "Cần TT (₫)", width: 120, shown: true },
        { key: "cash", title: "Tiền Mặt (₫)", width: 120, shown: showCash },
        { key: "transfer", title: "Chuyển KH (₫)", width: 130, shown: showTransfer },
        { key: "voucher", title: "Voucher (₫)", width: 110, shown: true },
        { key: "received", title: "Thực Nhận (₫)", width: 130, shown: true },
        { key: "change", title: "Tiền Thừa (₫)", width: 120, shown: true },
        { key: "method", title: "Phương Thức", width: 140, shown: true },
        { key: "note", title: "Ghi Chú", width: 160, shown: true }
    ]

    function cellText(row, key) {
        switch (key) {
        case "time": return row.recorded_at
        case "employee": return row.employee_name
        case "shift": return row.shift !== "" ? row.shift : "—"
        case "source": return row.source === "reprint" ? "🔁 In lại" : "🆕 Phiên mới"
        case "count": return String(row.print_count)
        case "required": return PaymentLogic.grouped(row.amount_required)
        case "cash": return amount(row.cash_received)
        case "transfer": return amount(row.transfer_amount)
        case "voucher": return amount(row.payment_method === "voucher" ? row.received_amount : 0)
        case "received": return amount(row.received_amount)
        case "change": return amount(row.change_amount)
        case "method": return methodBadge(row.payment_method)
        case "note": return row.note !== "" ? row.note : "—"
        }
        return ""
    }

    function footerText(key) {
        switch (key) {
        case "time": return "TỔNG (" + rows.length + " GD)"
        case "required": return PaymentLogic.grouped(summary.total_revenue)
        case "cash": return PaymentLogic.grouped(summary.total_cash)
        case "transfer": return PaymentLogic.grouped(summary.total_transfer)
        case "voucher": return PaymentLogic.grouped(summary.total_voucher)
        case "received": return PaymentLogic.grouped(summary.total_received)
        case "change": return PaymentLogic.grouped(summary.total_change)
        }
        return ""
    }

    Component.onCompleted: reload()

    FileDialog {
        id: exportDialog
        title: "Lưu file doanh thu"
        nameFilters: ["CSV Files (*.csv)"]
        fileMode: FileDialog.SaveFile
        defaultSuffix: "csv"
        onAccepted: tab.exportTo(selectedFile)
    }

    Popup {
        id: clearDialog
        objectName: "clearDialog"
        parent: Overlay.overlay
        modal: true
        width: 520
        padding: 26
        x: Math.round(((parent ? parent.width : width) - width) / 2)
        y: Math.round(((parent ? parent.height : height) - height) / 2)
        background: Rectangle { radius: 16; color: Theme.dialogBackground; border.color: Theme.cardBorder }
        contentItem: Column {
            spacing: 16
            Text {
                text: "Xác nhận xóa dữ liệu doanh thu?"
                color: Theme.textPrimary
                font.pixelSize: 22
                font.bold: true
            }
            Text {
                text: "Tất cả bản ghi sẽ bị xóa vĩnh viễn."
                color: Theme.errorSoftText
                font.pixelSize: 17
            }
            Row {
                spacing: 14
                Button { height: 46; width: 160; text: "Hủy"; onClicked: clearDialog.close() }
                Button {
                    objectName: "confirmClear"
                    height: 46
                    width: 160
                    text: "Xóa hết"
                    onClicked: {
                        clearDialog.close()
                        tab.clearAll()
                    }
                }
            }
        }
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: body.height + 300
        contentWidth: Math.max(width, body.width + 80)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: body
            x: 40
            y: 30
            width: Math.max(flick.width - 80, tableWidth)
            spacing: 20
            readonly property int tableWidth: {
                var w = 0
                for (var i = 0; i < tab.columns.length; ++i)
                    if (tab.columns[i].shown)
                        w += tab.columns[i].width
                return w
            }

            Flow {
                width: flick.width - 80
                spacing: 16
                Repeater {
                    model: [
                        { icon: "💰", title: "Tổng Doanh Thu", key: "total_revenue" },
                        { icon: "✅", title: "Thực Nhận", key: "total_received" },
                        { icon: "💵", title: "Tiền Mặt", key: "total_cash" },
                        { icon: "🏦", title: "Chuyển Khoản", key: "total_transfer" },
                        { icon: "🎫", title: "Voucher", key: "total_voucher" },
                        { icon: "↩️", title: "Tiền Thừa", key: "total_change" },
                        { icon: "📋", title: "Số Giao Dịch", key: "record_count" }
                    ]
                    delegate: Rectangle {
                        id: summaryCard
                        required property var modelData
                        objectName: "card_" + modelData.key
                        readonly property string valueText: modelData.key === "record_count"
                                ? String(tab.summary.record_count)
                                : PaymentLogic.grouped(tab.summary[modelData.key]) + " ₫"
                        width: 214
                        height: 110
                        radius: 14
                        color: Theme.cardBackground
                        border.color: Theme.payCardBorder
                        Column {
                            anchors.centerIn: parent
                            spacing: 6
                            Text {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: summaryCard.modelData.icon + " " + summaryCard.modelData.title
                                color: Theme.textSecondary
                                font.pixelSize: 16
                            }
                            Text {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: summaryCard.valueText
                                color: Theme.textPrimary
                                font.pixelSize: 24
                                font.bold: true
                            }
                        }
                    }
                }
            }

            Flow {
                width: flick.width - 80
                spacing: 12
                Text {
                    height: 44
                    verticalAlignment: Text.AlignVCenter
                    text: "📅 Xem:"
                    color: Theme.textPrimary
                    font.pixelSize: 18
                }
                Repeater {
                    model: [{ label: "Hôm Nay", mode: "today" }, { label: "Tất Cả", mode: "all" },
                            { label: "Ngày Khác", mode: "custom" }]
                    delegate: Button {
                        required property var modelData
                        objectName: "mode_" + modelData.mode
                        height: 44
                        text: modelData.label
                        highlighted: tab.filterMode === modelData.mode
                        onClicked: tab.setMode(modelData.mode)
                    }
                }
                Text {
                    visible: tab.filterMode === "today"
                    height: 44
                    verticalAlignment: Text.AlignVCenter
                    text: Qt.formatDate(new Date(), "dd/MM/yyyy")
                    color: Theme.textLabel
                    font.pixelSize: 18
                }
                TextField {
                    id: dateField
                    objectName: "dateField"
                    visible: tab.filterMode === "custom"
                    width: 170
                    height: 44
                    placeholderText: "DD/MM/YYYY"
                    inputMethodHints: Qt.ImhPreferNumbers
                    onEditingFinished: tab.applyDate(text)
                }
                Button {
                    objectName: "goButton"
                    visible: tab.filterMode === "custom"
                    height: 44
                    text: "Go"
                    onClicked: tab.applyDate(dateField.text)
                }
                Text {
                    visible: tab.isAdmin
                    height: 44
                    verticalAlignment: Text.AlignVCenter
                    text: "👤 NV:"
                    color: Theme.textPrimary
                    font.pixelSize: 18
                }
                ComboBox {
                    objectName: "employeeBox"
                    visible: tab.isAdmin
                    width: 240
                    height: 44
                    model: ["Tất cả nhân viên", ...tab.employeeList.map(function(e) {
                        return e.full_name
                    })]
                    onActivated: (index) => tab.setEmployee(index)
                }
                Button {
                    objectName: "refreshButton"
                    height: 44
                    text: "🔄"
                    ToolTip.visible: hovered
                    ToolTip.text: "Làm mới"
                    onClicked: tab.reload()
                }
                Button {
                    objectName: "exportButton"
                    height: 44
                    text: "📊 Xuất Excel (CSV)"
                    onClicked: exportDialog.open()
                }
                Button {
                    objectName: "clearButton"
                    height: 44
                    text: "🗑 Xóa Cuối Ngày"
                    onClicked: clearDialog.open()
                }
            }

            Row {
                spacing: 12
                Text {
                    height: 40
                    verticalAlignment: Text.AlignVCenter
                    text: "Sắp xếp:"
                    color: Theme.textPrimary
                    font.pixelSize: 18
                }
                Repeater {
                    model: [{ label: "⏱ Thời Gian", key: "time" },
                            { label: "💵 Tiền Mặt", key: "cash" },
                            { label: "🏦 Chuyển Khoản", key: "transfer" }]
                    delegate: Button {
                        required property var modelData
                        objectName: "sort_" + modelData.key
                        height: 40
                        text: modelData.label
                        highlighted: tab.sortBy === modelData.key
                        onClicked: tab.setSort(modelData.key)
                    }
                }
                Text {
                    objectName: "sortHint"
                    height: 40
                    verticalAlignment: Text.AlignVCenter
                    visible: tab.sortBy !== "time"
                    text: tab.sortBy === "cash" ? "· Chỉ hiển thị cột Tiền Mặt"
                                                : "· Chỉ hiển thị cột Chuyển Khoản"
                    color: Theme.textSecondary
                    font.pixelSize: 16
                }
                Text {
                    objectName: "rowCount"
                    height: 40
                    verticalAlignment: Text.AlignVCenter
                    text: tab.rows.length + " giao dịch"
                    color: Theme.textLabel
                    font.pixelSize: 16
                }
            }

            Rectangle {
                objectName: "revenueTable"
                width: body.tableWidth
                height: tableColumn.implicitHeight
                radius: 10
                color: Theme.cardBackground
                clip: true
                Column {
                    id: tableColumn
                    width: parent.width
                    Row {
                        objectName: "headerRow"
                        height: 44
                        Repeater {
                            model: tab.columns
                            delegate: Text {
                                required property var modelData
                                visible: modelData.shown
                                width: modelData.width
                                height: 44
                                leftPadding: 8
                                verticalAlignment: Text.AlignVCenter
                                text: modelData.title
                                color: Theme.textSecondary
                                font.pixelSize: 15
                                font.bold: true
                                elide: Text.ElideRight
                            }
                        }
                    }
                    Text {
                        objectName: "emptyText"
                        visible: tab.rows.length === 0
                        width: parent.width
                        height: 70
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        text: tab.filterMode === "today" ? "Hôm nay chưa có giao dịch nào"
                                                         : "Chưa có dữ liệu doanh thu"
                        color: Theme.textMuted
                        font.pixelSize: 18
                    }
                    Repeater {
                        objectName: "tableRows"
                        model: tab.rows
                        delegate: Rectangle {
                            id: tableRow
                            required property var modelData
                            required property int index
                            width: tableColumn.width
                            height: 40
                            color: index % 2 === 0 ? Theme.settingsCardBackground : Theme.cardBackground
                            Row {
                                Repeater {
                                    model: tab.columns
                                    delegate: Text {
                                        required property var modelData
                                        visible: modelData.shown
                                        width: modelData.width
                                        height: 40
                                        leftPadding: 8
                                        verticalAlignment: Text.AlignVCenter
                                        text: tab.cellText(tableRow.modelData, modelData.key)
                                        color: Theme.textPrimary
                                        font.pixelSize: 15
                                        elide: Text.ElideRight
                                    }
                                }
                            }
                        }
                    }
                    Row {
                        objectName: "footerRow"
                        visible: tab.rows.length > 0
                        height: 44
                        Repeater {
                            model: tab.columns
                            delegate: Text {
                                required property var modelData
                                objectName: "footer_" + modelData.key
                                visible: modelData.shown
                                width: modelData.width
                                height: 44
                                leftPadding: 8
                                verticalAlignment: Text.AlignVCenter
                                text: tab.footerText(modelData.key)
                                color: Theme.textHighlight
                                font.pixelSize: 15
                                font.bold: true
                                elide: Text.ElideRight
                            }
                        }
                    }
                }
            }
        }
    }
}
