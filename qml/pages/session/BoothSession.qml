import QtQuick
import "../../components"

// Placeholder of the guest session: shows the event's name and leaves again.
Item {
    id: session

    property int eventId: -1
    property var eventData: ({})

    signal exitSession()

    PagePlaceholder {
        anchors.fill: parent
        title: (session.eventData && session.eventData.name) ? session.eventData.name
                                                             : "Phiên chụp"
    }

    NavigationButton {
        objectName: "exitButton"
        x: 40
        y: 40
        type: "close"
        onClicked: session.exitSession()
    }
}
