import QtQuick

// Test stand-in: the inputs and signals the session controller meets.
Item {
    objectName: "FrameTypePicker"
    property string pageName: "FrameTypePicker"
    property QtObject shell: null
    signal frameTypeChosen(string frameType)
    signal backClicked()
}
