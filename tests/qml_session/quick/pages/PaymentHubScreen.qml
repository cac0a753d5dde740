import QtQuick

// Test stand-in: the inputs and signals the session controller meets.
Item {
    objectName: "PaymentHubScreen"
    property string pageName: "PaymentHubScreen"
    property int eventId: -1
    property var eventData: null
    property string sessionId: ""
    property int totalPrice: 0
    property int printCopies: 0
    property bool voucherEnabled: false
    property bool cashEnabled: false
    property bool qrEnabled: false
    signal backClicked()
    signal voucherDiscountApplied(string code, string voucherType, int voucherValue)
    signal voucherFreeComplete(string code)
    signal voucherPaidComplete(string code, int amount)
    signal cashPaymentComplete(int received)
    signal qrPaymentComplete()
}
