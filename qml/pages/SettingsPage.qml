import QtQuick
import QtQuick.Controls
import "../components"
import "settings"

// Placeholder of the settings page: a header with the way back and the two
// sections that belong to the window shell (screen ratio, theme colours).
Rectangle {
    id: page

    property var eventData: ({})
    property int currentTab: 0

    signal backClicked()
    signal eventDataUpdated(int eventId)
    signal changeModeRequested()
    signal launchClicked()

    color: "#1a1d23"

    Row {
        id: header
        x: 40
        y: 30
        spacing: 30
        NavigationButton {
            objectName: "settingsBackButton"
            type: "back"
            onClicked: page.backClicked()
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Cài đặt" + ((page.eventData && page.eventData.name)
                               ? " — " + page.eventData.name : "")
            color: "#ffffff"
            font.pixelSize: 48
            font.bold: true
        }
    }

    Flickable {
        id: flick
        anchors.top: header.bottom
        anchors.topMargin: 30
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 40
        anchors.rightMargin: 40
        contentHeight: sections.height + 400
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: sections
            width: flick.width
            spacing: 24
            ScreenRatioSection { objectName: "screenRatioSection"; width: sections.width }
            ThemeColorsSection { objectName: "themeColorsSection"; width: sections.width }
        }
    }
}
