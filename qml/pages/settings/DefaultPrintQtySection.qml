pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import "../../components"
import "../../components/payments"
import "../../components/payments/PaymentLogic.js" as PaymentLogic
import "../../theme"

// General-tab section "Mặc Định Số Lượng Bản In": skip the guest's choice of
// the number of prints and print a fixed number (paid mode only).
Item {
    id: section

    property var eventData: null
    property var settingsPage: null

    readonly property bool _hasEventManager: typeof eventManager !== "undefined"
                                             && eventManager !== null
    readonly property bool paidMode: appSettings.value("payment_enabled") === "true"
    property bool enabledSetting: appSettings.value("default_print_qty_enabled") === "true"
    property string quantity: appSettings.value("default_print_qty")

    function _notify(message) {
        if (settingsPage && typeof settingsPage.show === "function")
            settingsPage.show(message)
    }

    function toggle() {
        enabledSetting = !enabledSetting
        appSettings.setValue("default_print_qty_enabled", enabledSetting ? "true" : "false")
        _notify(enabledSetting ? "Đã bật: Mặc Định Số Lượng Bản In"
                               : "Đã tắt: Mặc Định Số Lượng Bản In")
    }

    function commitQuantity(text) {
        var n = Math.min(99, Math.max(1, PaymentLogic.intOf(text)))
        quantity = String(n)
        appSettings.setValue("default_print_qty", quantity)
        _notify("Đã lưu: Số bản in mặc định = " + n)
        return quantity
    }

    visible: paidMode
    implicitHeight: paidMode ? frame.implicitHeight : 0

    ConfigSection {
        id: frame
        width: section.width
        title: "Mặc Định Số Lượng Bản In"
        content: Component {
            Column {
                width: section.width
                spacing: 12
                SwitchCard {
                    look: "payment"
                    objectName: "defaultQtySwitch"
                    width: parent.width
                    title: "Bật Mặc Định Số Lượng Bản In"
                    description: "Khi bật, bỏ qua bước chọn số lượng ảnh in — tự động in theo số bản "
                                 + "đã cấu hình bên dưới. Số bản phải khớp với 1 mốc số lượng đã đặt "
                                 + "giá ở tab Tài Khoản."
                    checked: section.enabledSetting
                    onToggled: section.toggle()
                }
                Row {
                    visible: section.enabledSetting
                    spacing: 14
                    leftPadding: 20
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Số bản in mặc định:"
                        color: Theme.textPrimary
                        font.pixelSize: 18
                    }
                    TextField {
                        id: qtyField
                        objectName: "defaultQtyField"
                        width: 110
                        height: 48
                        font.pixelSize: 18
                        horizontalAlignment: Text.AlignHCenter
                        text: section.quantity
                        inputMethodHints: Qt.ImhDigitsOnly
                        maximumLength: 2
                        validator: RegularExpressionValidator { regularExpression: /[0-9]{0,2}/ }
                        onEditingFinished: text = section.commitQuantity(text)
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "bản"
                        color: Theme.textPrimary
                        font.pixelSize: 18
                    }
                }
            }
        }
    }
}
