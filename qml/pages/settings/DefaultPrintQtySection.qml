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

    // Why the last typed number was not stored ("" once one is stored).
    property string refusal: ""
    // Why the stored number cannot be the default (the price tables changed
    // since), while the default is on.
    readonly property string storedProblem: enabledSetting ? _priceProblem(quantity) : ""
    readonly property string reason: refusal !== "" ? refusal : storedProblem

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

    // The visit prices the default number by the event's guest price table:
    // the same rule decides here whether that table offers it.
    function _priceProblem(text) {
        if (typeof paymentCalculator === "undefined" || !paymentCalculator)
            return ""
        var suffix = eventData && eventData.autoCut === true ? "cut" : "nocut"
        return paymentCalculator.defaultCopiesRefusal(
                    appSettings.value("print_options_" + suffix),
                    appSettings.value("print_option4_" + suffix + "_enabled") === "true",
                    PaymentLogic.intOf(text))
    }

    function toggle() {
        enabledSetting = !enabledSetting
        appSettings.setValue("default_print_qty_enabled", enabledSetting ? "true" : "false")
        _notify(enabledSetting ? "Đã bật: Mặc Định Số Lượng Bản In"
                               : "Đã tắt: Mặc Định Số Lượng Bản In")
    }

    function commitQuantity(text) {
        var n = Math.min(99, Math.max(1, PaymentLogic.intOf(text)))
        // A number with no price would make every visit free: it is refused
        // and the stored one stays.
        var problem = _priceProblem(String(n))
        if (problem !== "") {
            refusal = problem
            _notifyError("Không lưu: " + problem)
            return quantity
        }
        refusal = ""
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
                Text {
                    objectName: "defaultQtyReason"
                    visible: section.enabledSetting && section.reason !== ""
                    width: parent.width - 40
                    x: 20
                    text: "⚠ " + section.reason
                    color: Theme.errorSoftText
                    font.pixelSize: 17
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
