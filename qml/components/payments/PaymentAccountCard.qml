import QtQuick
import ".."
import QtQuick.Controls

// "Cấu Hình Thanh Toán Seepay": the bank account shown to guests for a
// transfer, the notification service key and the optional virtual account.
// The stored key never comes back: its field starts empty and an empty edit
// keeps it.
TitledCard {
    id: card

    property var settingsPage: null
    // The account tab's reveal flag unmasks what is typed into the key field.
    property bool revealed: false

    readonly property bool _hasEventManager: typeof eventManager !== "undefined"
                                             && eventManager !== null
    property bool vaEnabled: appSettings.value("payment_va_enabled") === "true"

    function _notify(message) {
        if (settingsPage && typeof settingsPage.show === "function")
            settingsPage.show(message)
    }

    function saveField(key, text, notice) {
        appSettings.setValue(key, text)
        _notify(notice)
    }

    function saveKey(text) {
        if (text === "")
            return
        appSettings.setValue("payment_sepay_key", text)
        _notify("Đã lưu API Key Seepay")
    }

    function toggleVa() {
        vaEnabled = !vaEnabled
        appSettings.setValue("payment_va_enabled", vaEnabled ? "true" : "false")
        _notify(vaEnabled ? "Đã bật tài khoản ảo (VA)" : "Đã tắt tài khoản ảo (VA)")
    }

    title: "Cấu Hình Thanh Toán Seepay"

    Grid {
        columns: 2
        columnSpacing: 24
        rowSpacing: 14
        width: parent.width
        PayTextField {
            objectName: "bankIdField"
            width: (parent.width - 24) / 2
            label: "Mã Ngân Hàng (Bank ID / BIN)"
            text: appSettings.value("payment_bank_id")
            onCommitted: (text) => card.saveField("payment_bank_id", text, "Đã lưu Mã Ngân Hàng")
        }
        PayTextField {
            objectName: "accountNoField"
            width: (parent.width - 24) / 2
            label: "Số Tài Khoản"
            text: appSettings.value("payment_account_no")
            onCommitted: (text) => card.saveField("payment_account_no", text,
                                                  "Đã lưu Số Tài Khoản")
        }
        PayTextField {
            objectName: "accountNameField"
            width: (parent.width - 24) / 2
            label: "Chủ Tài Khoản"
            text: appSettings.value("payment_account_name")
            onCommitted: (text) => card.saveField("payment_account_name", text,
                                                  "Đã lưu Chủ Tài Khoản")
        }
        PayTextField {
            objectName: "sepayKeyField"
            width: (parent.width - 24) / 2
            label: "API Key Seepay"
            text: ""
            echoMode: card.revealed ? TextInput.Normal : TextInput.Password
            inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                              | Qt.ImhNoAutoUppercase
            onCommitted: (text) => card.saveKey(text)
        }
    }
    SwitchCard {
        look: "payment"
        objectName: "vaSwitch"
        width: parent.width
        title: "Dùng tài khoản ảo (VA)"
        description: card.vaEnabled ? "QR & chuyển khoản dùng số VA do SePay cấp"
                                    : "Dùng số tài khoản chính (mặc định)"
        checked: card.vaEnabled
        onToggled: card.toggleVa()
    }
    PayTextField {
        objectName: "vaAccountField"
        visible: card.vaEnabled
        width: (parent.width - 24) / 2
        label: "Số Tài Khoản Ảo (VA)"
        text: appSettings.value("payment_va_account_no")
        onCommitted: (text) => card.saveField("payment_va_account_no", text,
                                              "Đã lưu Số Tài Khoản Ảo (VA)")
    }
}
