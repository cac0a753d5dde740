import QtQuick

// Test stand-in: the inputs and signals the session controller meets.
Item {
    objectName: "CollectionPicker"
    property string pageName: "CollectionPicker"
    signal collectionChosen(string collectionId)
    signal closeClicked()
    signal backClicked()
}
