pragma ComponentBehavior: Bound
import QtQuick
import ".."
import QtQuick.Controls
import "PaymentLogic.js" as PaymentLogic
import "../../theme"

// "Cài Đặt Lựa Chọn In": the four price entries of the cut and the uncut
// print tables, each qty with the whole price of that choice. Cut
// quantities are even (one cut print gives two photos).
TitledCard {
    id: card

    property var settingsPage: null

    readonly property bool _hasEventManager: typeof eventManager !== "undefined"
                                             && eventManager !== null
    property var cutEntries: []
    property var nocutEntries: []
    property bool cutOption4: false
    property bool nocutOption4: false
    // A stored price that is no whole number of dong (shown as 0 until fixed).
    property bool priceUnreadable: false

    function _priceOf(value) {
        return paymentCalculator.priceOf(value === undefined ? "" : value)
    }

    function _notify(message) {
        if (settingsPage && typeof settingsPage.show === "function")
            settingsPage.show(message)
    }

    function _key(cut) {
        return cut ? "print_options_cut" : "print_options_nocut"
    }

    // field: "qty" or "price"; returns the value stored.
    function commit(cut, row, field, text) {
        var entries = (cut ? cutEntries : nocutEntries).slice()
        var entry = { qty: entries[row].qty, price: entries[row].price }
        var value = PaymentLogic.intOf(text)
        if (field === "price") {
            // The same reader as the guest pages: "30.000" is refused, not 30.
            value = paymentCalculator.priceOf(String(text))
            if (value < 0) {
                _notify("Giá tiền phải là số nguyên đồng, ví dụ 30000 — chưa lưu")
                return entry.price
            }
        }
        var rounded = false
        if (field === "qty" && cut) {
            var even = PaymentLogic.evenQty(value)
            rounded = even !== value
            value = even
        }
        entry[field] = value
        entries[row] = entry
        if (cut)
            cutEntries = entries
        else
            nocutEntries = entries
        appSettings.setValue(_key(cut), PaymentLogic.tableText(entries))
        _notify(rounded ? "Dạng Cắt: số lượng ảnh in phải là số chẵn — đã làm tròn thành " + value
                        : "Đã lưu Lựa Chọn In")
        return value
    }

    function toggleOption4(cut) {
        var on = cut ? !cutOption4 : !nocutOption4
        if (cut)
            cutOption4 = on
        else
            nocutOption4 = on
        appSettings.setValue(cut ? "print_option4_cut_enabled" : "print_option4_nocut_enabled",
               on ? "true" : "false")
        _notify(on ? "Đã bật lựa chọn 4" : "Đã tắt lựa chọn 4")
    }

    Component.onCompleted: {
        var cut = PaymentLogic.settingsPriceTable(appSettings.value("print_options_cut"), true,
                                                  _priceOf)
        cutEntries = cut.entries
        if (cut.changed && !cut.unreadable)
            appSettings.setValue("print_options_cut", PaymentLogic.tableText(cut.entries))
        var nocut = PaymentLogic.settingsPriceTable(appSettings.value("print_options_nocut"),
                                                    false, _priceOf)
        nocutEntries = nocut.entries
        priceUnreadable = cut.unreadable || nocut.unreadable
        cutOption4 = appSettings.value("print_option4_cut_enabled") === "true"
        nocutOption4 = appSettings.value("print_option4_nocut_enabled") === "true"
    }

    title: "Cài Đặt Lựa Chọn In"
    Text {
        objectName: "priceTableWarning"
        visible: card.priceUnreadable
        width: parent.width
        text: "⚠ Có giá đã lưu không phải số nguyên đồng — đang hiện 0; hãy nhập lại giá."
        color: Theme.textError
        font.pixelSize: 18
        wrapMode: Text.WordWrap
    }

    subtitle: "Cài sẵn số lượng & giá tiền cho từng lựa chọn in. Trang chọn số lượng sẽ hiển "
              + "thị đúng giá đã cài."

    Row {
        width: parent.width
        spacing: 24
        Repeater {
            model: [true, false]
            delegate: Rectangle {
                id: group
                required property bool modelData
                readonly property bool cut: modelData
                objectName: cut ? "cutGroup" : "nocutGroup"
                width: (parent.width - 24) / 2
                height: groupColumn.implicitHeight + 32
                radius: 12
                color: Theme.settingsCardBackground
                Column {
                    id: groupColumn
                    x: 16
                    y: 16
                    width: parent.width - 32
                    spacing: 10
                    Text {
                        text: group.cut ? "✂ Dạng Cắt" : "🖼 Dạng Không Cắt"
                        color: Theme.textPrimary
                        font.pixelSize: 20
                        font.bold: true
                    }
                    Text {
                        visible: group.cut
                        width: parent.width
                        text: "1 lần in ra 2 ảnh cắt đôi — số lượng ảnh in phải luôn là số chẵn "
                              + "(tự làm tròn nếu nhập số lẻ)."
                        color: Theme.textSecondary
                        font.pixelSize: 15
                        wrapMode: Text.WordWrap
                    }
                    Repeater {
                        model: 4
                        delegate: Row {
                            id: entryRow
                            required property int index
                            readonly property var entries: group.cut ? card.cutEntries
                                                                     : card.nocutEntries
                            readonly property bool active: index < 3
                                    || (group.cut ? card.cutOption4 : card.nocutOption4)
                            spacing: 12
                            Text {
                                anchors.bottom: parent.bottom
                                anchors.bottomMargin: 12
                                width: 24
                                text: (entryRow.index + 1) + "."
                                color: Theme.textPrimary
                                font.pixelSize: 18
                            }
                            Column {
                                spacing: 4
                                opacity: entryRow.active ? 1 : 0.4
                                Text {
                                    text: "Số lượng (ảnh in)"
                                    color: Theme.textLabel
                                    font.pixelSize: 14
                                }
                                TextField {
                                    objectName: (group.cut ? "cut" : "nocut") + "Qty_"
                                                + entryRow.index
                                    width: 150
                                    height: 44
                                    font.pixelSize: 17
                                    enabled: entryRow.active
                                    inputMethodHints: Qt.ImhDigitsOnly
                                    text: entryRow.entries.length > entryRow.index
                                          ? entryRow.entries[entryRow.index].qty : ""
                                    onEditingFinished: text = card.commit(group.cut,
                                                                          entryRow.index,
                                                                          "qty", text)
                                }
                            }
                            Column {
                                spacing: 4
                                opacity: entryRow.active ? 1 : 0.4
                                Text {
                                    text: "Giá tiền (₫)"
                                    color: Theme.textLabel
                                    font.pixelSize: 14
                                }
                                TextField {
                                    objectName: (group.cut ? "cut" : "nocut") + "Price_"
                                                + entryRow.index
                                    width: 190
                                    height: 44
                                    font.pixelSize: 17
                                    enabled: entryRow.active
                                    inputMethodHints: Qt.ImhDigitsOnly
                                    text: entryRow.entries.length > entryRow.index
                                          ? entryRow.entries[entryRow.index].price : ""
                                    onEditingFinished: text = card.commit(group.cut,
                                                                          entryRow.index,
                                                                          "price", text)
                                }
                            }
                            ToggleSwitch {
                                objectName: (group.cut ? "cut" : "nocut") + "Option4Switch"
                                width: 72
                                height: 36
                                anchors.bottom: parent.bottom
                                anchors.bottomMargin: 2
                                checkedColor: Theme.accent
                                uncheckedColor: Theme.payToggleOff
                                animated: true
                                visible: entryRow.index === 3
                                checked: group.cut ? card.cutOption4 : card.nocutOption4
                                onToggled: card.toggleOption4(group.cut)
                            }
                        }
                    }
                }
            }
        }
    }
}
