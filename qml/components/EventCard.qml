import QtQuick
import "../js/FileUrl.js" as FileUrl
import "../theme"

// One event in the dashboard grid: its layout picture, name and age.
Rectangle {
    id: card

    property string eventName: "Untitled Event"
    property string updatedTime: "Just now"
    property string thumbnailPath: ""
    property string selectedLayout: ""
    property bool selected: false

    signal clicked()

    width: 284
    height: 284
    radius: 18
    color: Theme.fieldBackground
    border.width: selected ? 3 : 1
    border.color: selected ? Theme.accent : (area.containsMouse ? Theme.eventCardBorderHover : Theme.eventCardBorder)

    Rectangle {
        id: pictureArea
        x: 10
        y: 10
        width: parent.width - 20
        height: 190
        radius: 12
        color: Theme.sidebarBackground
        clip: true

        Image {
            id: picture
            anchors.fill: parent
            anchors.margins: 6
            source: FileUrl.toFileUrl(card.selectedLayout)
            fillMode: Image.PreserveAspectFit
            asynchronous: true
            cache: true
            sourceSize.width: 400
        }
        Text {
            anchors.centerIn: parent
            visible: picture.status !== Image.Ready
            text: "📷"
            font.pixelSize: 64
            opacity: 0.25
        }
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Theme.photoBackdrop
            opacity: area.containsMouse ? 0.45 : 0
            Behavior on opacity { NumberAnimation { duration: 150 } }
        }
        Rectangle {
            objectName: "configureButton"
            anchors.centerIn: parent
            visible: area.containsMouse
            width: 150
            height: 44
            radius: 22
            color: Theme.accentFill
            Text {
                anchors.centerIn: parent
                text: "⚙ Cấu Hình"
                color: Theme.textPrimary
                font.pixelSize: 18
                font.bold: true
            }
        }
    }

    Text {
        x: 16
        anchors.top: pictureArea.bottom
        anchors.topMargin: 14
        width: parent.width - 32
        text: card.eventName
        color: Theme.textPrimary
        font.pixelSize: 22
        font.bold: true
        elide: Text.ElideRight
    }
    Text {
        x: 16
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        text: card.updatedTime
        color: Theme.textEventMeta
        font.pixelSize: 16
    }

    Rectangle {
        objectName: "selectedBadge"
        visible: card.selected
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        width: 34
        height: 34
        radius: 17
        color: Theme.accentFill
        border.color: Theme.lightBorder
        border.width: 2
        Text {
            anchors.centerIn: parent
            text: "✓"
            color: Theme.textPrimary
            font.pixelSize: 18
            font.bold: true
        }
    }

    // A click anywhere on the card, the configure button included.
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: card.clicked()
    }
}
