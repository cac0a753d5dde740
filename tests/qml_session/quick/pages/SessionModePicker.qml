import QtQuick

// Test stand-in: the inputs and signals the session controller meets.
Item {
    objectName: "SessionModePicker"
    property string pageName: "SessionModePicker"
    property QtObject shell: null
    signal selfBoothChosen()
    signal photoboothChosen()
    signal backClicked()
}
