import QtQuick

// Stand-in until this part of the settings page is built.
Item {
    property var eventData: null
    property var settingsPage: null

    implicitHeight: 60

    Text {
        text: "Doanh Thu"
        color: "#ffffff"
        font.pixelSize: 20
        font.bold: true
    }
}
