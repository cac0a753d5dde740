pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import "../../components/payments"

// Settings tab "Tài Khoản": in paid mode the transfer account, the print
// price tables, the payment methods and the banknote validator; then the
// object-store credentials. One reveal flag serves every credential field of
// the tab: the credentials section owns its button and code dialog and
// shares the flag through a "revealed" property.
Pane {
    id: tab

    property var eventData: null
    property var settingsPage: null

    padding: 0
    background: null
    font.pixelSize: 17

    readonly property bool paidMode: typeof eventManager !== "undefined" && eventManager
                                     && appSettings.value("payment_enabled")
                                        === "true"
    property bool revealed: false

    Component.onCompleted: {
        if (cloudSection.revealed !== undefined)
            cloudSection.revealed = false
    }

    Connections {
        target: cloudSection
        ignoreUnknownSignals: true
        function onRevealedChanged() {
            tab.revealed = cloudSection.revealed
        }
    }

    Flickable {
        id: flick
        objectName: "tabFlick"
        anchors.fill: parent
        contentHeight: column.height + 400
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            x: 40
            y: 30
            width: flick.width - 80
            spacing: 32

            // Built only in paid mode (a Repeater rather than a Loader: the file's
            // components are bound to it, which a 6.4 Loader cannot instantiate).
            Repeater {
                model: tab.paidMode ? 1 : 0
                delegate: Column {
                    objectName: "paymentCards"
                    width: column.width
                    spacing: 32
                    PaymentAccountCard {
                        objectName: "paymentAccountCard"
                        width: parent.width
                        settingsPage: tab.settingsPage
                        revealed: tab.revealed
                    }
                    PriceTablesCard {
                        objectName: "priceTablesCard"
                        width: parent.width
                        settingsPage: tab.settingsPage
                    }
                    PaymentMethodsCard {
                        objectName: "paymentMethodsCard"
                        width: parent.width
                        settingsPage: tab.settingsPage
                    }
                    BillAcceptorCard {
                        objectName: "billAcceptorCard"
                        width: parent.width
                        settingsPage: tab.settingsPage
                    }
                }
            }

            CloudCredentialsSection {
                id: cloudSection
                objectName: "cloudCredentialsSection"
                width: parent.width
                height: implicitHeight
                eventData: tab.eventData
                settingsPage: tab.settingsPage
            }
        }
    }
}
