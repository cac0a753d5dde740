import QtQuick

// Test stand-in: the inputs and signals the session controller meets.
Item {
    objectName: "CaptureScreen"
    property string pageName: "CaptureScreen"
    property int eventId: -1
    property var eventData: null
    property int totalPhotos: 0
    property string sessionPath: ""
    property string sessionId: ""
    property bool _paymentEnabled: false
    property int resets: 0
    property var retakes: []
    signal sessionFinished(var photos, string collagePath, var uploadPhotos)
    signal manualCaptureFinished(var photos, var uploadPhotos)
    signal closeClicked()
    function retakePhoto(index) { var r = retakes.slice(); r.push(index); retakes = r }
    function resetSessionCountdown() { resets = resets + 1 }
}
