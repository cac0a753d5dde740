import QtQuick
import QtQuick.Controls
import "LooksPaths.js" as LooksPaths
import "../../theme"
import "../../js/FileUrl.js" as FileUrl

// One filter of the library in the settings tab: thumbnail, name, table file
// and the actions on it.
Rectangle {
    id: card

    property var entry: ({})

    signal favoriteClicked()
    signal renameClicked()
    signal thumbnailClicked()
    signal replaceClicked()
    signal deleteClicked()

    height: 170
    radius: 14
    color: Theme.featureCardBackground
    border.color: Theme.cardBorder

    Rectangle {
        id: thumbBox
        x: 16
        y: 16
        width: 138
        height: 138
        radius: 10
        color: Theme.sessionBackground
        clip: true
        Image {
            id: thumb
            anchors.fill: parent
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            cache: false
            sourceSize.width: 276
            sourceSize.height: 276
            visible: String(card.entry.thumbnailPath || "") !== ""
            // The time tail keeps a replaced thumbnail from coming out of the cache.
            source: visible ? FileUrl.toFileUrl(card.entry.thumbnailPath) + "?t="
                              + Date.now() : ""
        }
        Text {
            anchors.centerIn: parent
            visible: !thumb.visible
            text: "🎨"
            font.pixelSize: 56
        }
    }

    Column {
        anchors.left: thumbBox.right
        anchors.leftMargin: 18
        anchors.right: favButton.left
        anchors.rightMargin: 8
        y: 20
        spacing: 6
        Text {
            objectName: "filterName"
            width: parent.width
            text: String(card.entry.name || "")
            color: Theme.textPrimary
            font.pixelSize: 22
            font.bold: true
            elide: Text.ElideRight
        }
        Text {
            width: parent.width
            text: LooksPaths.fileName(card.entry.cubePath)
            color: Theme.faint
            font.pixelSize: 15
            elide: Text.ElideMiddle
        }
    }

    Button {
        id: favButton
        objectName: "favoriteButton"
        anchors.right: parent.right
        anchors.rightMargin: 14
        y: 14
        width: 56
        height: 50
        flat: true
        // A flat button's default text is dark; the plain star sits on the dark card.
        palette.windowText: Theme.textPrimary
        palette.buttonText: Theme.textPrimary
        text: card.entry.favorite === true ? "⭐" : "☆"
        font.pixelSize: 26
        onClicked: card.favoriteClicked()
    }

    Flow {
        anchors.left: thumbBox.right
        anchors.leftMargin: 18
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        spacing: 8
        Button {
            objectName: "renameFilter"
            height: 44
            text: "✏️ Đổi tên"
            font.pixelSize: 15
            onClicked: card.renameClicked()
        }
        Button {
            objectName: "thumbnailFilter"
            height: 44
            text: "🖼️ Chọn ảnh"
            font.pixelSize: 15
            onClicked: card.thumbnailClicked()
        }
        Button {
            objectName: "replaceFilter"
            height: 44
            text: "🔄 Thay cube"
            font.pixelSize: 15
            onClicked: card.replaceClicked()
        }
        Button {
            objectName: "deleteFilter"
            height: 44
            text: "🗑️ Xoá"
            font.pixelSize: 15
            onClicked: card.deleteClicked()
        }
    }
}
