import QtQuick
import QtQuick.Controls
import "../../components"

// Settings tab "Cài Đặt Chụp": the capture settings card in a scroll area,
// as wide as the tab but at most 800.
Item {
    id: tab

    property var eventData: null
    property var settingsPage: null

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: card.height + 40
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        CaptureSettingsCard {
            id: card
            objectName: "captureSettingsCard"
            width: Math.min(800, flick.width)
            height: Math.max(400, implicitHeight)
            eventData: tab.eventData
        }
    }
}
