import QtQuick

// Test stand-in: the inputs and signals the session controller meets.
Item {
    objectName: "GalleryScreen"
    property string pageName: "GalleryScreen"
    property int eventId: -1
    property var eventData: null
    property string hwid: ""
    signal backClicked()
}
