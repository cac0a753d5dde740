import QtQuick

// Test stand-in: the inputs and signals the session controller meets.
Item {
    objectName: "LCaptureSelf"
    property string pageName: "LCaptureSelf"
    property int selectedMinutes: 5
    signal sessionDone(string sessionId)
    signal cameraFailed()
}
