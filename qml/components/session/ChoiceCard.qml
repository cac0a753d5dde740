import QtQuick
import "../../theme"

// A large card of the guest choice pages: a thumbnail (fitted, once it has
// loaded) or an emoji, a title and a subtitle. A selected card gets a white
// border, a check mark and a slightly larger scale.
Rectangle {
    id: card

    property string thumbnail: ""
    property string emoji: ""
    property string title: ""
    property string subtitle: ""
    property bool selected: false
    readonly property bool thumbnailShown: thumb.status === Image.Ready

    signal clicked()

    width: 520
    height: 620
    radius: 36
    color: Theme.hoverFill
    border.width: selected ? 6 : 2
    border.color: selected ? Theme.lightBorder : Theme.veil20
    scale: selected ? 1.06 : 1.0
    Behavior on scale { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }

    Item {
        id: pictureBox
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 30
        height: parent.height * 0.62

        Image {
            id: thumb
            objectName: "cardThumbnail"
            anchors.fill: parent
            source: card.thumbnail
            fillMode: Image.PreserveAspectFit
            asynchronous: true
            visible: status === Image.Ready
        }
        Text {
            objectName: "cardEmoji"
            anchors.centerIn: parent
            visible: !card.thumbnailShown
            text: card.emoji
            // Some symbol fonts draw these emoji in black; prefer colour.
            font.family: "Noto Color Emoji"
            font.pixelSize: Math.max(1, pictureBox.height * 0.5)
        }
    }

    Column {
        anchors.top: pictureBox.bottom
        anchors.topMargin: 24
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        spacing: 12
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: card.title
            color: Theme.textPrimary
            font.pixelSize: 46
            font.bold: true
            elide: Text.ElideRight
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: card.subtitle
            color: Theme.textGuestSecondary
            font.pixelSize: 30
            elide: Text.ElideRight
        }
    }

    Rectangle {
        objectName: "checkMark"
        visible: card.selected
        width: 72
        height: 72
        radius: 36
        color: Theme.accent
        border.color: Theme.lightBorder
        border.width: 4
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: -16
        Text {
            anchors.centerIn: parent
            text: "✓"
            color: Theme.textPrimary
            font.pixelSize: 40
            font.bold: true
        }
    }

    MouseArea {
        anchors.fill: parent
        onClicked: card.clicked()
    }
}
