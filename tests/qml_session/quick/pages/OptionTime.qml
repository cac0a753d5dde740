import QtQuick

// Test stand-in: the inputs and signals the session controller meets.
Item {
    objectName: "OptionTime"
    property string pageName: "OptionTime"
    signal timeSelected(int minutes)
    signal backClicked()
}
