import QtQuick

// Test stand-in: the inputs and signals the session controller meets.
Item {
    objectName: "QRCodeSelf"
    property string pageName: "QRCodeSelf"
    property string sessionId: ""
    signal nextSession()
    signal backClicked()
}
