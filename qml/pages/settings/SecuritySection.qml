pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import "../../components"
import "../../components/payments"
import "../../theme"

// General-tab section "Bảo Mật": the admin PIN gate of the Settings page and
// the admin PIN itself (changed here or reset to the deployment default).
Item {
    id: section

    property var eventData: null
    property var settingsPage: null

    readonly property bool _hasEventManager: typeof eventManager !== "undefined"
                                             && eventManager !== null
    readonly property string defaultPin: _hasEventManager ? eventManager.defaultAdminPin() : ""
    property bool securityEnabled: appSettings.value("security_enabled") === "true"
    // Only the length of the stored PIN is kept on the page.
    property int storedPinLength: appSettings.value("admin_pin").length
    property string newPin: ""
    property string confirmPin: ""
    readonly property bool mismatch: newPin !== "" && confirmPin !== "" && newPin !== confirmPin
    readonly property bool canSave: newPin.length >= 4 && newPin === confirmPin

    signal fieldsCleared()

    function _notify(message) {
        if (settingsPage && typeof settingsPage.show === "function")
            settingsPage.show(message)
    }

    function toggle() {
        securityEnabled = !securityEnabled
        appSettings.setValue("security_enabled", securityEnabled ? "true" : "false")
        _notify(securityEnabled ? "Đã bật: Bảo mật cài đặt" : "Đã tắt: Bảo mật cài đặt")
    }

    function _clearFields() {
        newPin = ""
        confirmPin = ""
        fieldsCleared()
    }

    function savePin() {
        if (!canSave)
            return
        appSettings.setValue("admin_pin", newPin)
        storedPinLength = newPin.length
        _clearFields()
        _notify("Mật khẩu đã được cập nhật!")
    }

    function resetPin() {
        appSettings.setValue("admin_pin", defaultPin)
        storedPinLength = defaultPin.length
        _clearFields()
        _notify("Mật khẩu đã reset về " + defaultPin)
    }

    implicitHeight: frame.implicitHeight

    ConfigSection {
        id: frame
        width: section.width
        title: "Bảo Mật"
        content: Component {
            Column {
                width: section.width
                spacing: 12
                SwitchCard {
                    look: "payment"
                    objectName: "securitySwitch"
                    width: parent.width
                    title: "Bật Bảo Mật Cài Đặt"
                    description: "Yêu cầu nhập mật khẩu Admin để truy cập trang Cài đặt."
                    checked: section.securityEnabled
                    onToggled: section.toggle()
                }
                TitledCard {
                    objectName: "pinCard"
                    visible: section.securityEnabled
                    width: parent.width
                    title: "🔑 Quản lý mật khẩu"

                    Row {
                        spacing: 12
                        Text {
                            text: "Mật khẩu hiện tại:"
                            color: Theme.textLabel
                            font.pixelSize: 18
                        }
                        Text {
                            objectName: "currentPinDots"
                            text: "●".repeat(section.storedPinLength)
                            color: Theme.textPrimary
                            font.pixelSize: 18
                        }
                    }
                    Text {
                        text: "Đặt mật khẩu mới (4–6 chữ số):"
                        color: Theme.textLabel
                        font.pixelSize: 18
                    }
                    Row {
                        spacing: 14
                        TextField {
                            id: newField
                            objectName: "newPinField"
                            width: 260
                            height: 48
                            font.pixelSize: 18
                            echoMode: TextInput.Password
                            inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhSensitiveData
                                              | Qt.ImhNoPredictiveText
                            maximumLength: 6
                            placeholderText: "Nhập mật khẩu mới..."
                            onTextChanged: section.newPin = text
                        }
                        TextField {
                            id: confirmField
                            objectName: "confirmPinField"
                            width: 260
                            height: 48
                            font.pixelSize: 18
                            echoMode: TextInput.Password
                            inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhSensitiveData
                                              | Qt.ImhNoPredictiveText
                            maximumLength: 6
                            placeholderText: "Xác nhận mật khẩu..."
                            onTextChanged: section.confirmPin = text
                            background: Rectangle {
                                radius: 6
                                color: Theme.lightFill
                                border.width: 2
                                border.color: section.mismatch ? Theme.danger : Theme.pinKeyBorder
                            }
                        }
                        Button {
                            objectName: "savePinButton"
                            width: 120
                            height: 48
                            font.pixelSize: 18
                            text: "Lưu"
                            enabled: section.canSave
                            highlighted: true
                            onClicked: section.savePin()
                        }
                    }
                    Text {
                        objectName: "mismatchText"
                        visible: section.mismatch
                        text: "⚠ Mật khẩu xác nhận không khớp"
                        color: Theme.textDanger
                        font.pixelSize: 16
                    }
                    Button {
                        objectName: "resetPinButton"
                        width: 200
                        height: 48
                        font.pixelSize: 18
                        text: "Reset " + section.defaultPin
                        onClicked: section.resetPin()
                    }
                    Connections {
                        target: section
                        function onFieldsCleared() {
                            newField.text = ""
                            confirmField.text = ""
                        }
                    }
                }
            }
        }
    }
}
