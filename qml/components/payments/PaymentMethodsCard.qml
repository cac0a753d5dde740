import QtQuick
import ".."

// "Phương Thức Thanh Toán": cash and bank transfer for the guests. Turning
// the last of the three methods off switches vouchers on.
TitledCard {
    id: card

    property var settingsPage: null

    readonly property bool _hasEventManager: typeof eventManager !== "undefined"
                                             && eventManager !== null
    property bool cashEnabled: appSettings.value("cash_payment_enabled") === "true"
    property bool transferEnabled: appSettings.value("bank_transfer_enabled") === "true"

    function _notify(message) {
        if (settingsPage && typeof settingsPage.show === "function")
            settingsPage.show(message)
    }

    // Other sections of the page write these settings too.
    Connections {
        target: card._hasEventManager ? eventManager : null
        ignoreUnknownSignals: true
        function onAppSettingChanged(key, value) {
            if (key === "cash_payment_enabled")
                card.cashEnabled = value === "true"
            else if (key === "bank_transfer_enabled")
                card.transferEnabled = value === "true"
        }
    }

    // which: "cash" or "transfer"
    function toggle(which) {
        cashEnabled = appSettings.value("cash_payment_enabled") === "true"
        transferEnabled = appSettings.value("bank_transfer_enabled") === "true"
        var cash = which === "cash"
        var on = cash ? !cashEnabled : !transferEnabled
        if (cash)
            cashEnabled = on
        else
            transferEnabled = on
        appSettings.setValue(cash ? "cash_payment_enabled" : "bank_transfer_enabled",
                             on ? "true" : "false")
        var otherOn = cash ? transferEnabled : cashEnabled
        if (!on && !otherOn && appSettings.value("voucher_enabled") !== "true") {
            appSettings.setValue("voucher_enabled", "true")
            _notify(cash ? "Đã tắt thanh toán tiền mặt — tự bật Voucher (cần ít nhất 1 phương thức)"
                         : "Đã tắt thanh toán chuyển khoản — tự bật Voucher (cần ít nhất 1 "
                           + "phương thức)")
            return
        }
        if (cash)
            _notify(on ? "Đã bật thanh toán tiền mặt" : "Đã tắt thanh toán tiền mặt")
        else
            _notify(on ? "Đã bật thanh toán chuyển khoản" : "Đã tắt thanh toán chuyển khoản")
    }

    title: "Phương Thức Thanh Toán"

    SwitchCard {
        look: "payment"
        objectName: "cashSwitch"
        width: parent.width
        title: "Cho phép thanh toán tiền mặt"
        description: card.cashEnabled ? "Người dùng có thể chọn tiền mặt hoặc QR"
                                      : "Chỉ thanh toán qua QR (mặc định)"
        checked: card.cashEnabled
        onToggled: card.toggle("cash")
    }
    SwitchCard {
        look: "payment"
        objectName: "transferSwitch"
        width: parent.width
        title: "Cho phép thanh toán chuyển khoản"
        description: card.transferEnabled ? "Người dùng có thể quét QR ngân hàng để thanh toán"
                                          : "Tắt QR ngân hàng — chỉ nhận tiền mặt"
        checked: card.transferEnabled
        onToggled: card.toggle("transfer")
    }
}
