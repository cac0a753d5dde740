pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import "PaymentLogic.js" as PaymentLogic
import "../../theme"

// One column of the voucher list: the discount and cash vouchers, or the
// print vouchers, with a filter, a selection for deletion and an export.
Rectangle {
    id: column

    // "discount" (every type but "print") or "print"
    property string kind: "discount"
    property string filter: "all"
    property var rows: []
    property var selected: ({})
    readonly property int selectedCount: Object.keys(selected).length

    signal exportRequested(string text)
    signal notice(string message)

    readonly property bool _hasEventManager: typeof eventManager !== "undefined"
                                             && eventManager !== null

    function reload() {
        var list = _hasEventManager ? eventManager.getVoucherList(filter) : []
        var out = []
        for (var i = 0; i < list.length; ++i) {
            var isPrint = list[i].type === "print"
            if ((kind === "print") === isPrint)
                out.push(list[i])
        }
        rows = out
        selected = ({})
    }

    function setFilter(value) {
        filter = value
        reload()
    }

    function isUsed(row) {
        return row.used === true
    }

    function toggle(code) {
        var next = Object.assign({}, selected)
        if (next[code])
            delete next[code]
        else
            next[code] = true
        selected = next
    }

    function toggleAll() {
        if (selectedCount > 0) {
            selected = ({})
            return
        }
        var next = {}
        for (var i = 0; i < rows.length; ++i)
            if (!isUsed(rows[i]))
                next[rows[i].code] = true
        selected = next
    }

    function deleteSelected() {
        var count = 0
        var codes = Object.keys(selected)
        for (var i = 0; i < codes.length; ++i)
            if (_hasEventManager && eventManager.deleteVoucher(codes[i]))
                count += 1
        reload()
        notice("Đã xóa " + count + " voucher")
    }

    function exportText(today) {
        var lines = ["# PhotoBooth Vouchers Export",
                     "# Loại: " + (kind === "print" ? "print (thêm in)" : "discount (giảm tiền)"),
                     "# Filter: " + filter,
                     "# Date: " + PaymentLogic.dateText(today === undefined ? new Date() : today),
                     "# Count: " + rows.length,
                     ""]
        for (var i = 0; i < rows.length; ++i)
            lines.push(rows[i].code)
        return lines.join("\n")
    }

    Component.onCompleted: reload()

    implicitHeight: content.implicitHeight + 32
    radius: 12
    color: Theme.settingsCardBackground

    Column {
        id: content
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 10

        Text {
            text: column.kind === "print" ? "🖨️ Voucher thêm in" : "💸 Voucher giảm tiền"
            color: Theme.textPrimary
            font.pixelSize: 20
            font.bold: true
        }
        Row {
            spacing: 8
            Repeater {
                model: [{ label: "Tất cả", value: "all" }, { label: "Chưa dùng", value: "unused" },
                        { label: "Đã dùng", value: "used" }]
                delegate: Button {
                    required property var modelData
                    objectName: "filter_" + modelData.value
                    height: 40
                    text: modelData.label
                    highlighted: column.filter === modelData.value
                    onClicked: column.setFilter(modelData.value)
                }
            }
        }
        Row {
            spacing: 10
            CheckBox {
                objectName: "selectAll"
                width: 44
                checked: column.selectedCount > 0
                onClicked: {
                    checked = Qt.binding(function() { return column.selectedCount > 0 })
                    column.toggleAll()
                }
            }
            Text { width: 220; text: "Code"; color: Theme.textSecondary; font.pixelSize: 16
                   anchors.verticalCenter: parent.verticalCenter }
            Text { width: 130; text: "Giá trị"; color: Theme.textSecondary; font.pixelSize: 16
                   anchors.verticalCenter: parent.verticalCenter }
            Text { text: "Trạng thái"; color: Theme.textSecondary; font.pixelSize: 16
                   anchors.verticalCenter: parent.verticalCenter }
        }
        Text {
            visible: column.rows.length === 0
            text: "Chưa có voucher nào"
            color: Theme.textMuted
            font.pixelSize: 16
        }
        ListView {
            id: list
            objectName: "voucherRows"
            width: parent.width
            height: Math.min(contentHeight, 420)
            clip: true
            model: column.rows
            delegate: Row {
                id: voucherRow
                required property var modelData
                spacing: 10
                height: 44
                CheckBox {
                    width: 44
                    enabled: !column.isUsed(voucherRow.modelData)
                    checked: column.selected[voucherRow.modelData.code] === true
                    onClicked: {
                        checked = Qt.binding(function() {
                            return column.selected[voucherRow.modelData.code] === true
                        })
                        column.toggle(voucherRow.modelData.code)
                    }
                }
                Text {
                    width: 220
                    anchors.verticalCenter: parent.verticalCenter
                    text: voucherRow.modelData.code
                    color: Theme.textPrimary
                    font.family: "monospace"
                    font.pixelSize: 16
                }
                Text {
                    width: 130
                    anchors.verticalCenter: parent.verticalCenter
                    text: PaymentLogic.voucherValueText(voucherRow.modelData)
                    color: Theme.textHighlight
                    font.pixelSize: 16
                }
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: statusText.implicitWidth + 20
                    height: 28
                    radius: 14
                    color: Theme.voucherSelectedFill
                    Text {
                        id: statusText
                        anchors.centerIn: parent
                        text: PaymentLogic.voucherStatus(voucherRow.modelData, new Date())
                        color: Theme.textPrimary
                        font.pixelSize: 14
                    }
                }
            }
        }
        Row {
            spacing: 12
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: column.selectedCount + " đã chọn"
                color: Theme.textLabel
                font.pixelSize: 16
            }
            Button {
                objectName: "deleteSelected"
                height: 40
                text: "Xóa đã chọn"
                enabled: column.selectedCount > 0
                onClicked: column.deleteSelected()
            }
            Button {
                objectName: "exportList"
                height: 40
                text: "Xuất TXT ↓"
                onClicked: column.exportRequested(column.exportText())
            }
        }
    }
}
