import QtQuick

// Bank-transfer payment for a print ordered after the session (result page,
// gallery reprint). The amount is the per-photo price of the cut mode times
// the number of photos; with payment switched off or nothing to pay the page
// reports that it was skipped. The transfer itself is the payment hub's.
Item {
    id: page

    property int eventId: -1
    property var eventData: ({})
    property string sessionId: ""
    property int printCopies: 1
    // 1 cut, 0 no cut, -1 from the event's own cut setting
    property int directCutMode: -1
    // A guest visit's reference for this order (the host's), else the
    // payment page makes its own.
    property string paymentRef: ""

    readonly property bool _hasEventManager: typeof eventManager !== "undefined"
                                             && eventManager !== null
    readonly property bool cutMode: directCutMode === 1
                                    || (directCutMode < 0 && !!(eventData && eventData.autoCut))
    // What the guest is charged. The caller gives the amount it books; left
    // alone, the stored per-photo price times the photos.
    property int amount: paymentCalculator.perPhotoPrice(
                                      appSettings.value(cutMode ? "price_cut" : "price_nocut"),
                                      printCopies)

    signal closeClicked()
    // transferAmount: what the confirming transfer brought in.
    signal paymentSuccess(int transferAmount)
    signal paymentSkipped()

    Component.onCompleted: {
        if (appSettings.value("payment_enabled") !== "true" || amount <= 0) {
            console.log("PaymentScreen: nothing to pay, skipped")
            Qt.callLater(page.paymentSkipped)
        }
    }

    // Every order made here is its own payment attempt with its own reference:
    // one transfer never confirms two late prints.
    PaymentHubScreen {
        id: hub
        objectName: "paymentHub"
        anchors.fill: parent
        visible: page.amount > 0
        eventId: page.eventId
        eventData: page.eventData
        sessionId: page.sessionId
        totalPrice: page.amount
        printCopies: page.printCopies
        isCut: page.cutMode
        voucherEnabled: false
        cashEnabled: false
        qrEnabled: true
        paymentRef: page.paymentRef !== "" ? page.paymentRef
                                           : (page._hasEventManager
                                              ? eventManager.newPaymentReference() : "")
        referenceFromVisit: page.paymentRef !== ""
        onBackClicked: page.closeClicked()
        onQrPaymentComplete: page.paymentSuccess(hub.transferAmount)
    }
}
