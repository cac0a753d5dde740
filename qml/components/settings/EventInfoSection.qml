import QtQuick
import "../../theme"

// General tab section "Cấu hình cho sự kiện hiện tại": which event is open.
Column {
    id: section

    property var eventData: null
    property var settingsPage: null

    spacing: 12

    SectionTitle { text: "Cấu hình cho sự kiện hiện tại" }

    Rectangle {
        width: section.width
        height: 100
        radius: Theme.studioCardRadius
        color: Theme.studioCardBackground
        border.color: Theme.settingsCardBorder

        Text {
            id: icon
            x: 24
            anchors.verticalCenter: parent.verticalCenter
            text: "📅"
            font.pixelSize: 40
        }
        Column {
            anchors.left: icon.right
            anchors.leftMargin: 20
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            Text {
                objectName: "eventNameText"
                width: parent.width
                text: !section.eventData ? "No Event Selected"
                                         : (section.eventData.name ? section.eventData.name
                                                                   : "Untitled Event")
                color: Theme.textPrimary
                font.pixelSize: 22
                font.bold: true
                elide: Text.ElideRight
            }
            Text {
                text: "Created: " + ((section.eventData && section.eventData.created)
                                     ? section.eventData.created : "Just now")
                color: Theme.textSecondary
                font.pixelSize: 15
            }
            Text {
                text: "Location: Local Storage"
                color: Theme.textSecondary
                font.pixelSize: 15
            }
        }
    }
}
