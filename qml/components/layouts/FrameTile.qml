import QtQuick
import QtQuick.Controls
import "../../theme"
import "../../js/FileUrl.js" as FileUrl

// One frame of the layout pages: its picture, optionally its name and slot
// count, a check mark when it is the event's layout, and a selection ring.
Rectangle {
    id: tile

    property string path: ""
    property string fileName: ""
    property int slotCount: -1
    property bool active: false
    property bool selected: false
    property bool showCaption: true
    property bool showSmallButtons: false

    signal clicked()
    signal placementClicked()
    signal deleteClicked()

    radius: 10
    color: selected ? Theme.selectedTileFill : Theme.frameTileBackground
    border.width: active || selected ? 3 : 1
    border.color: active ? Theme.success : (selected ? Theme.accent : Theme.frameTileBorder)

    MouseArea {
        anchors.fill: parent
        onClicked: tile.clicked()
    }

    Image {
        id: picture
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: tile.showCaption ? caption.top : parent.bottom
        anchors.margins: 8
        anchors.bottomMargin: tile.showSmallButtons ? 40 : 8
        source: FileUrl.toFileUrl(tile.path)
        sourceSize.height: 320
        fillMode: Image.PreserveAspectFit
        asynchronous: true
        cache: false
    }

    Column {
        id: caption
        visible: tile.showCaption
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 8
        spacing: 2
        height: tile.showCaption ? 44 : 0
        Text {
            width: parent.width
            text: tile.fileName
            color: Theme.textPrimary
            font.pixelSize: 15
            elide: Text.ElideMiddle
            horizontalAlignment: Text.AlignHCenter
        }
        Text {
            width: parent.width
            text: tile.slotCount >= 0 ? tile.slotCount + " slots" : "..."
            color: Theme.textSecondary
            font.pixelSize: 13
            horizontalAlignment: Text.AlignHCenter
        }
    }

    Rectangle {
        visible: tile.active
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 6
        width: 30
        height: 30
        radius: 15
        color: Theme.successFill
        Text { anchors.centerIn: parent; text: "✓"; color: Theme.textPrimary; font.pixelSize: 18 }
    }

    Row {
        visible: tile.showSmallButtons
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottomMargin: 6
        spacing: 6
        Button {
            text: "Vị trí"
            font.pixelSize: 12
            width: Math.floor((tile.width - 18) / 2)
            height: 28
            padding: 2
            onClicked: tile.placementClicked()
        }
        Button {
            text: "Xóa"
            font.pixelSize: 12
            width: Math.floor((tile.width - 18) / 2)
            height: 28
            padding: 2
            onClicked: tile.deleteClicked()
        }
    }
}
