import QtQuick

// Test stand-in: the inputs and signals the session controller meets.
Item {
    objectName: "LayoutSelection"
    property string pageName: "LayoutSelection"
    property QtObject shell: null
    property int eventId: -1
    property string collectionId: ""
    property bool showBackButton: false
    property string frameType: "10x15"
    signal layoutSelected(string layoutPath, int slotCount, string printLabel, int printPrice)
    signal closeClicked()
    signal backClicked()
}
