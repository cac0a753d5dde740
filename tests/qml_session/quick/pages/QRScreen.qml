import QtQuick

// Test stand-in: the inputs and signals the session controller meets.
Item {
    objectName: "QRScreen"
    property string pageName: "QRScreen"
    property string sessionId: ""
    property int eventId: -1
    property string hwid: ""
    property string uploadedUrl: ""
    signal backClicked()
    signal nextSessionClicked()
}
