import QtQuick

// Test stand-in: the inputs and signals the session controller meets.
Item {
    objectName: "FilterScreen"
    property string pageName: "FilterScreen"
    property string collagePath: ""
    property string layoutPath: ""
    property int eventId: -1
    property var eventData: null
    property var photos: []
    property var transforms: []
    property string sessionId: ""
    property bool _previewLoading: false
    signal filterComplete(string finalPath, string filteredStrip)
    signal closeClicked()
}
