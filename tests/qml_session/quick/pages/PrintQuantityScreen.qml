import QtQuick

// Test stand-in: the inputs and signals the session controller meets.
Item {
    objectName: "PrintQuantityScreen"
    property string pageName: "PrintQuantityScreen"
    property QtObject shell: null
    property string layoutPath: ""
    property int slotCount: 0
    property bool eventAutoCut: false
    signal continueClicked(int copies, int totalPrice, bool isCut)
    signal closeClicked()
    signal backClicked()
}
