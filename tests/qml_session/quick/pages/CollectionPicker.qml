import QtQuick

// Test stand-in: the inputs and signals the session controller meets.
Item {
    objectName: "CollectionPicker"
    property string pageName: "CollectionPicker"
    property QtObject shell: null
    signal collectionChosen(string collectionId)
    signal closeClicked()
    signal backClicked()
}
