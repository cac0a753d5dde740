import QtQuick

// Test stand-in: the result page's inputs and the signals the session
// controller meets (the guest finishes the visit here).
Item {
    objectName: "ResultScreen"
    property string pageName: "ResultScreen"
    property var photos: []
    property string collagePath: ""
    property string displayPath: ""
    property int eventId: -1
    property var eventData: null
    property string sessionId: ""
    property string hwid: ""
    property bool prePaymentDone: false
    property int prePaymentCopies: 0
    property bool prePaymentCutMode: false
    property QtObject shell: null
    property bool _printAtPrinter: false
    signal finished()
    signal backClicked()
    signal qrCodeClicked()
}
