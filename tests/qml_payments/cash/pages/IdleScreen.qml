import QtQuick

// Test stand-in: the inputs and signals the session controller meets.
Item {
    objectName: "IdleScreen"
    property string pageName: "IdleScreen"
    property bool paymentEnabled: false
    property var eventData: null
    signal tapped()
    signal homeClicked()
    signal settingsClicked()
    signal galleryClicked()
    signal cameraSettingsClicked()
}
