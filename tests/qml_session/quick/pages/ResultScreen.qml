import QtQuick

// Test stand-in: the inputs and signals the session controller meets.
Item {
    objectName: "ResultScreen"
    property string pageName: "ResultScreen"
    property QtObject shell: null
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
    property string uploadedUrl: ""
    signal finished()
    signal backClicked()
    signal qrCodeClicked()
    function updateDisplayPath(p) { if (p) displayPath = p }
}
