pragma ComponentBehavior: Bound
import QtQuick
import "../../components"
import "../../components/payments"

// General-tab section "Thanh Toán": the payment methods offered to guests
// (paid mode only; the account tab holds the rest of the payment settings).
Item {
    id: section

    property var eventData: null
    property var settingsPage: null

    readonly property bool paidMode: typeof eventManager !== "undefined" && eventManager
                                     && appSettings.value("payment_enabled")
                                        === "true"

    visible: paidMode
    implicitHeight: paidMode ? frame.implicitHeight : 0

    ConfigSection {
        id: frame
        width: section.width
        title: "Thanh Toán"
        content: Component {
            PaymentMethodsCard {
                width: section.width
                settingsPage: section.settingsPage
            }
        }
    }
}
