pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import "../../components"
import "../../components/session"
import "../../js/SessionFlow.js" as SessionFlow
import "../../theme"

// Studio mode with frame categories: the guest taps a collection, which is
// reported at once. The controller stores it and navigates.
Item {
    id: page
    objectName: "collectionPicker"

    property var collectionList: []
    property var _thumbnails: ({})
    property string _background: ""

    signal collectionChosen(string collectionId)
    signal closeClicked()
    signal backClicked()

    readonly property bool _active: StackView.view ? StackView.status === StackView.Active
                                                   : visible
    // The window's theme colour (the default one when none is given).
    property ShellState shell: null
    readonly property color _themeColor: shell ? shell.appBgColor : Theme.sessionBackground
    readonly property int columns: Math.min(collectionList.length, 3)
    readonly property real cellWidth: width * 0.28
    readonly property real cellHeight: height * 0.43

    Component.onCompleted: {
        _background = appSettings.value("collection_bg_image")
        var names = SessionFlow.splitCategories(appSettings.value("frame_categories"))
        var thumbs = {}
        for (var i = 0; i < names.length; ++i)
            thumbs[names[i]] = SessionFlow.imageSource(appSettings.value("cate_thumb_" + names[i]))
        _thumbnails = thumbs
        collectionList = names
    }

    SessionBackdrop {
        picture: page._background
        baseColor: page._themeColor
        animate: page._active
    }

    PageTitle {
        id: title
        text: "Chọn Bộ Sưu Tập"
    }

    Flickable {
        id: scroller
        objectName: "collectionGrid"
        readonly property real room: backButton.y - 30 - y
        anchors.horizontalCenter: parent.horizontalCenter
        y: title.y + title.height + 50
        width: page.columns * page.cellWidth
        height: Math.max(0, Math.min(grid.height, room))
        contentWidth: grid.width
        contentHeight: grid.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        interactive: grid.height > height
        visible: page.collectionList.length > 0

        Grid {
            id: grid
            columns: Math.max(1, page.columns)
            Repeater {
                model: page.collectionList
                Item {
                    id: collection
                    required property string modelData
                    width: page.cellWidth
                    height: page.cellHeight
                    Rectangle {
                        objectName: "collection_" + collection.modelData
                        anchors.fill: parent
                        anchors.margins: 18
                        radius: 30
                        color: Theme.hoverFill
                        border.color: Theme.veil20
                        border.width: 2
                        Image {
                            id: thumb
                            anchors.top: parent.top
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.bottom: label.top
                            anchors.margins: 20
                            source: page._thumbnails[collection.modelData] || ""
                            fillMode: Image.PreserveAspectFit
                            asynchronous: true
                            visible: status === Image.Ready
                        }
                        Text {
                            anchors.centerIn: thumb
                            visible: thumb.status !== Image.Ready
                            text: "🗂️"
                            font.family: "Noto Color Emoji"
                            font.pixelSize: Math.max(1, thumb.height * 0.5)
                        }
                        Text {
                            id: label
                            anchors.bottom: parent.bottom
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.margins: 20
                            horizontalAlignment: Text.AlignHCenter
                            text: collection.modelData
                            color: Theme.textPrimary
                            font.pixelSize: 40
                            font.bold: true
                            elide: Text.ElideRight
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: page.collectionChosen(collection.modelData)
                        }
                    }
                }
            }
        }
    }

    Column {
        objectName: "emptyMessage"
        anchors.centerIn: parent
        spacing: 16
        visible: page.collectionList.length === 0
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Chưa có bộ sưu tập nào."
            color: Theme.textPrimary
            font.pixelSize: 44
            font.bold: true
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Vui lòng thêm trong Cài đặt → Khung frame."
            color: Theme.textGuestSecondary
            font.pixelSize: 32
        }
    }

    NavigationButton {
        id: backButton
        objectName: "backButton"
        type: "back"
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.margins: 40
        onClicked: page.backClicked()
    }

    NavigationButton {
        objectName: "closeButton"
        type: "close"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 40
        onClicked: page.closeClicked()
    }
}
