import QtQuick

// Test stand-in: the inputs and signals the session controller meets.
Item {
    objectName: "PhotoCompositionScreen"
    property string pageName: "PhotoCompositionScreen"
    property int eventId: -1
    property var eventData: null
    property string layoutPath: ""
    property string frameType: ""
    property string collectionId: ""
    property var capturedPhotos: []
    property string sessionId: ""
    property int newPhotoIndex: -1
    property var preAssignedPhotos: []
    signal sessionFinished(var photos, string collagePath, var transforms)
    signal closeClicked()
    signal backClicked()
    signal retakeRequested(int photoIndex)
}
