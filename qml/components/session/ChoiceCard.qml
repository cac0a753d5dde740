import QtQuick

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
    color: "#2a2f3a"
    border.width: selected ? 6 : 2
    border.color: selected ? "#ffffff" : "#33ffffff"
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
            color: "#ffffff"
            font.pixelSize: 46
            font.bold: true
            elide: Text.ElideRight
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: card.subtitle
            color: "#b8bfcc"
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
        color: "#1e7eea"
        border.color: "#ffffff"
        border.width: 4
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: -16
        Text {
            anchors.centerIn: parent
            text: "✓"
            color: "#ffffff"
            font.pixelSize: 40
            font.bold: true
        }
    }

    MouseArea {
        anchors.fill: parent
        onClicked: card.clicked()
    }
}
