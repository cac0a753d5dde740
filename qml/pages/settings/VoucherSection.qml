pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import "../../components"
import "../../components/payments"
import "../../theme"

// General-tab section "Voucher": voucher entry on the payment page and the
// global voucher expiry date (paid mode only).
Item {
    id: section

    property var eventData: null
    property var settingsPage: null

    readonly property bool _hasEventManager: typeof eventManager !== "undefined"
                                             && eventManager !== null
    readonly property bool paidMode: appSettings.value("payment_enabled") === "true"
    property bool voucherEnabled: appSettings.value("voucher_enabled") === "true"
    property string expiryDate: appSettings.value("voucher_expiry_date")

    // Why the last typed date was not stored ("" once one is stored), else
    // why the stored one is no date the vouchers can be checked against.
    property string refusal: ""
    readonly property string reason: refusal !== "" ? refusal : _dateProblem(expiryDate)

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

    function _dateProblem(text) {
        return typeof paymentCalculator !== "undefined" && paymentCalculator
                ? paymentCalculator.voucherExpiryRefusal(text) : ""
    }

    // The payment methods card writes "voucher_enabled" too.
    Connections {
        target: section._hasEventManager ? eventManager : null
        ignoreUnknownSignals: true
        function onAppSettingChanged(key, value) {
            if (key === "voucher_enabled")
                section.voucherEnabled = value === "true"
        }
    }

    function toggle() {
        voucherEnabled = appSettings.value("voucher_enabled") === "true"
        var on = !voucherEnabled
        // At least one payment method always remains.
        if (!on && appSettings.value("cash_payment_enabled") !== "true"
                && appSettings.value("bank_transfer_enabled") !== "true") {
            appSettings.setValue("bank_transfer_enabled", "true")
            _notify("Đã tự bật Chuyển khoản — cần ít nhất 1 phương thức thanh toán")
        }
        voucherEnabled = on
        appSettings.setValue("voucher_enabled", on ? "true" : "false")
        _notify(on ? "Đã bật: Voucher" : "Đã tắt: Voucher")
    }

    // Returns the text the field shows: what is stored, the refused text
    // stays out of it (the reason under the field says why).
    function saveExpiry(text) {
        var typed = String(text).trim()
        var problem = _dateProblem(typed)
        if (problem !== "") {
            refusal = problem
            _notifyError("Không lưu: " + problem)
            return expiryDate
        }
        refusal = ""
        expiryDate = typed
        appSettings.setValue("voucher_expiry_date", expiryDate)
        _notify("Đã lưu ngày hết hạn voucher")
        return expiryDate
    }

    function clearExpiry() {
        refusal = ""
        expiryDate = ""
        appSettings.setValue("voucher_expiry_date", "")
        _notify("Đã xóa ngày hết hạn")
    }

    visible: paidMode
    implicitHeight: paidMode ? frame.implicitHeight : 0

    ConfigSection {
        id: frame
        width: section.width
        title: "Voucher"
        content: Component {
            Column {
                width: section.width
                spacing: 12
                SwitchCard {
                    look: "payment"
                    objectName: "voucherSwitch"
                    width: parent.width
                    title: "Bật Voucher"
                    description: "Hiện màn hình nhập mã giảm giá / thêm lượt in trước khi thanh toán"
                    checked: section.voucherEnabled
                    onToggled: section.toggle()
                }
                TitledCard {
                    width: parent.width
                    title: "Ngày hết hạn voucher (để trống = không hết hạn)"
                    subtitle: "Áp dụng cho tất cả voucher. Định dạng: YYYY-MM-DD (ví dụ: 2026-12-31)"
                    Row {
                        spacing: 14
                        TextField {
                            id: expiryField
                            objectName: "expiryField"
                            width: 300
                            height: 48
                            font.pixelSize: 18
                            placeholderText: "YYYY-MM-DD"
                            text: section.expiryDate
                            inputMethodHints: Qt.ImhPreferNumbers
                            onEditingFinished: text = section.saveExpiry(text)
                        }
                        Button {
                            objectName: "clearExpiryButton"
                            width: 110
                            height: 48
                            font.pixelSize: 18
                            text: "Xóa"
                            onClicked: {
                                section.clearExpiry()
                                expiryField.text = ""
                            }
                        }
                    }
                    Text {
                        objectName: "expiryReason"
                        visible: section.reason !== ""
                        width: parent.width
                        text: "⚠ " + section.reason
                        color: Theme.errorSoftText
                        font.pixelSize: 17
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }
}
