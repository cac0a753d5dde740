pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import "../../components/looks"
import "../../components/looks/LooksPaths.js" as LooksPaths
import "../../js/FileUrl.js" as FileUrl
import "../../theme"

// Settings tab "Bộ Lọc Màu": the colour-filter library, the sticker library
// and the way into the beauty test page.
Item {
    id: tab

    property var eventData: null
    property var settingsPage: null

    readonly property bool _hasFilters: typeof filterManager !== "undefined" && filterManager
    readonly property bool _hasStickers: typeof stickerManager !== "undefined" && stickerManager

    property var filters: []
    property var stickers: []
    // Rename box of a filter.
    property string renameFilterId: ""
    property string renameFilterName: ""
    // The filter targeted by the thumbnail and replacement dialogs.
    property string dialogFilterId: ""
    property string renameStickerId: ""

    function reloadFilters() {
        filters = _hasFilters ? filterManager.getFilters() : []
    }
    function reloadStickers() {
        stickers = _hasStickers ? stickerManager.getStickers() : []
    }

    // Dialog results as local paths.
    function localPaths(urls) {
        var paths = []
        for (var i = 0; i < urls.length; ++i) {
            var path = LooksPaths.toLocalPath(String(urls[i]))
            if (path !== "")
                paths.push(path)
        }
        return paths
    }

    function importFilterUrls(urls) {
        var paths = localPaths(urls)
        if (paths.length > 0 && _hasFilters)
            filterManager.importFilters(paths)
    }
    function setThumbnailUrl(url) {
        var path = LooksPaths.toLocalPath(String(url))
        if (dialogFilterId !== "" && path !== "" && _hasFilters)
            filterManager.setFilterThumbnail(dialogFilterId, path)
    }
    function replaceCubeUrl(url) {
        var path = LooksPaths.toLocalPath(String(url))
        if (dialogFilterId !== "" && path !== "" && _hasFilters)
            filterManager.replaceFilterFile(dialogFilterId, path)
    }
    function importStickerUrls(urls) {
        var paths = localPaths(urls)
        if (paths.length > 0 && _hasStickers)
            stickerManager.importStickers(paths)
    }
    function openFilterRename(filterId, name) {
        renameFilterId = filterId
        renameFilterName = name
        filterRenameDialog.open()
    }
    function saveFilterRename(text) {
        if (_hasFilters && renameFilterId !== "")
            filterManager.renameFilter(renameFilterId, text)
        filterRenameDialog.close()
    }
    function openStickerRename(stickerId, name) {
        renameStickerId = stickerId
        stickerNameField.text = name
        stickerRenameDialog.open()
    }
    function saveStickerRename(text) {
        if (_hasStickers && renameStickerId !== "")
            stickerManager.renameSticker(renameStickerId, text)
        stickerRenameDialog.close()
    }

    function openBeautyTest() {
        var page = settingsPage
        var stack = page && page.StackView ? page.StackView.view : null
        if (!stack) {
            console.warn("[FiltersTab] no page stack: cannot open the beauty test page")
            return
        }
        var component = Qt.createComponent(Qt.resolvedUrl("../tools/BeautyFilterTestScreen.qml"))
        if (component.status !== Component.Ready) {
            console.warn("[FiltersTab] beauty test page unavailable:", component.errorString())
            return
        }
        stack.push(component, { eventData: eventData ? eventData : ({}) })
    }

    Component.onCompleted: {
        if (!_hasFilters)
            console.warn("[FiltersTab] filterManager missing: filter library not shown")
        if (!_hasStickers)
            console.warn("[FiltersTab] stickerManager missing: sticker library not shown")
        reloadFilters()
        reloadStickers()
    }

    Connections {
        target: tab._hasFilters ? filterManager : null
        function onFiltersChanged() { tab.reloadFilters() }
    }
    Connections {
        target: tab._hasStickers ? stickerManager : null
        function onStickersChanged() { tab.reloadStickers() }
    }

    Flickable {
        id: flick
        anchors.fill: parent
        anchors.margins: 40
        contentHeight: content.height + 40
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: content
            width: flick.width
            spacing: 24

            // ---- filter library ----
            Item {
                width: parent.width
                height: 90
                Column {
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    Text {
                        text: "Bộ Lọc Màu"
                        color: Theme.textPrimary
                        font.pixelSize: 30
                        font.bold: true
                    }
                    Text {
                        text: "Quản lý các bộ lọc màu .cube để áp dụng lên ảnh."
                        color: Theme.textSecondary
                        font.pixelSize: 18
                    }
                }
                Button {
                    objectName: "addFilterButton"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    height: 60
                    text: "＋ Thêm bộ lọc"
                    font.pixelSize: 20
                    highlighted: true
                    onClicked: cubeDialog.open()
                }
            }

            Rectangle {
                objectName: "emptyFilters"
                visible: tab.filters.length === 0
                width: parent.width
                height: 220
                radius: 14
                color: Theme.filterTabField
                border.color: Theme.filterCardBorder
                Column {
                    anchors.centerIn: parent
                    spacing: 10
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "🎨"
                        font.pixelSize: 56
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "Chưa có bộ lọc nào"
                        color: Theme.textPrimary
                        font.pixelSize: 22
                        font.bold: true
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "Bấm \"Thêm bộ lọc\" để tải file .cube lên"
                        color: Theme.textSecondary
                        font.pixelSize: 18
                    }
                }
            }

            Flow {
                objectName: "filterCards"
                width: parent.width
                spacing: 16
                Repeater {
                    model: tab.filters
                    delegate: FilterLibraryCard {
                        required property var modelData
                        objectName: "filterCard_" + modelData.id
                        width: Math.floor((content.width - 16) / 2)
                        entry: modelData
                        onFavoriteClicked: if (tab._hasFilters)
                                               filterManager.toggleFilterFavorite(modelData.id)
                        onRenameClicked: tab.openFilterRename(modelData.id,
                                                              String(modelData.name || ""))
                        onThumbnailClicked: {
                            tab.dialogFilterId = modelData.id
                            thumbnailDialog.open()
                        }
                        onReplaceClicked: {
                            tab.dialogFilterId = modelData.id
                            replaceDialog.open()
                        }
                        onDeleteClicked: if (tab._hasFilters)
                                             filterManager.deleteFilter(modelData.id)
                    }
                }
            }

            // ---- beauty test entry ----
            Rectangle {
                objectName: "beautyTestCard"
                width: parent.width
                height: 110
                radius: 14
                color: beautyArea.containsMouse ? Theme.featureCardHover : Theme.featureCardBackground
                border.color: Theme.cardBorder
                Row {
                    anchors.left: parent.left
                    anchors.leftMargin: 24
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 18
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "✨"
                        font.pixelSize: 40
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        Text {
                            text: "Làm Mịn Da"
                            color: Theme.textPrimary
                            font.pixelSize: 22
                            font.bold: true
                        }
                        Text {
                            text: "Chụp ảnh test, chọn bộ lọc màu và căn chỉnh làm mịn da"
                            color: Theme.textSecondary
                            font.pixelSize: 17
                        }
                    }
                }
                Text {
                    anchors.right: parent.right
                    anchors.rightMargin: 28
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Mở  ›"
                    color: Theme.textLink
                    font.pixelSize: 20
                    font.bold: true
                }
                MouseArea {
                    id: beautyArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: tab.openBeautyTest()
                }
            }

            // ---- sticker library ----
            Item {
                width: parent.width
                height: 90
                Column {
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    Text {
                        text: "Sticker"
                        color: Theme.textPrimary
                        font.pixelSize: 30
                        font.bold: true
                    }
                    Text {
                        text: "Thư viện sticker (PNG trong suốt) để dán lên ảnh "
                              + "ở trang chọn bộ lọc."
                        color: Theme.textSecondary
                        font.pixelSize: 18
                    }
                }
                Button {
                    objectName: "addStickerButton"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    height: 60
                    text: "＋ Tải sticker"
                    font.pixelSize: 20
                    highlighted: true
                    onClicked: stickerDialog.open()
                }
            }

            Text {
                objectName: "emptyStickers"
                visible: tab.stickers.length === 0
                text: "Chưa có sticker. Bấm \"Tải sticker\" để thêm PNG."
                color: Theme.textSecondary
                font.pixelSize: 18
            }

            Flow {
                objectName: "stickerTiles"
                width: parent.width
                spacing: 14
                Repeater {
                    model: tab.stickers
                    delegate: Rectangle {
                        id: stickerTile
                        required property var modelData
                        objectName: "stickerTile_" + modelData.id
                        width: 180
                        height: 230
                        radius: 12
                        color: Theme.featureCardBackground
                        border.color: Theme.cardBorder
                        Image {
                            x: 15
                            y: 12
                            width: 150
                            height: 130
                            fillMode: Image.PreserveAspectFit
                            asynchronous: true
                            sourceSize.width: 200
                            sourceSize.height: 200
                            source: FileUrl.toFileUrl(stickerTile.modelData.path)
                        }
                        Text {
                            x: 8
                            y: 150
                            width: parent.width - 16
                            horizontalAlignment: Text.AlignHCenter
                            text: String(stickerTile.modelData.name || "")
                            elide: Text.ElideMiddle
                            color: Theme.textPrimary
                            font.pixelSize: 16
                        }
                        Row {
                            anchors.horizontalCenter: parent.horizontalCenter
                            y: 180
                            spacing: 10
                            Button {
                                objectName: "renameSticker"
                                width: 75
                                height: 38
                                text: "Sửa"
                                font.pixelSize: 15
                                onClicked: tab.openStickerRename(stickerTile.modelData.id,
                                                                 String(stickerTile.modelData.name || ""))
                            }
                            Button {
                                objectName: "deleteSticker"
                                width: 75
                                height: 38
                                text: "Xóa"
                                font.pixelSize: 15
                                onClicked: if (tab._hasStickers)
                                               stickerManager.deleteSticker(stickerTile.modelData.id)
                            }
                        }
                    }
                }
            }
        }
    }

    FileDialog {
        id: cubeDialog
        title: "Chọn file bộ lọc màu (.cube)"
        nameFilters: ["Cube LUT Files (*.cube *.CUBE)"]
        fileMode: FileDialog.OpenFiles
        onAccepted: tab.importFilterUrls(selectedFiles)
    }
    FileDialog {
        id: thumbnailDialog
        title: "Chọn ảnh thumbnail"
        nameFilters: ["Image Files (*.jpg *.jpeg *.png *.bmp *.webp)"]
        fileMode: FileDialog.OpenFile
        onAccepted: tab.setThumbnailUrl(selectedFile)
    }
    FileDialog {
        id: replaceDialog
        title: "Thay thế file .cube"
        nameFilters: ["Cube LUT Files (*.cube *.CUBE)"]
        fileMode: FileDialog.OpenFile
        onAccepted: tab.replaceCubeUrl(selectedFile)
    }
    FileDialog {
        id: stickerDialog
        title: "Chọn file sticker (PNG trong suốt)"
        nameFilters: ["PNG Images (*.png)"]
        fileMode: FileDialog.OpenFiles
        onAccepted: tab.importStickerUrls(selectedFiles)
    }

    Popup {
        id: filterRenameDialog
        objectName: "filterRenameDialog"
        modal: true
        anchors.centerIn: parent
        width: 560
        padding: 28
        closePolicy: Popup.CloseOnEscape
        onOpened: {
            filterNameField.text = tab.renameFilterName
            filterNameField.forceActiveFocus()
        }
        background: Rectangle { radius: 14; color: Theme.featureCardBackground; border.color: Theme.cardBorder }
        Column {
            width: parent.width
            spacing: 18
            Text {
                text: "Đổi tên bộ lọc"
                color: Theme.textPrimary
                font.pixelSize: 24
                font.bold: true
            }
            TextField {
                id: filterNameField
                objectName: "filterNameField"
                width: parent.width
                font.pixelSize: 20
            }
            Row {
                anchors.right: parent.right
                spacing: 12
                Button {
                    text: "Huỷ"
                    font.pixelSize: 18
                    onClicked: filterRenameDialog.close()
                }
                Button {
                    objectName: "saveFilterName"
                    text: "Lưu"
                    font.pixelSize: 18
                    highlighted: true
                    onClicked: tab.saveFilterRename(filterNameField.text)
                }
            }
        }
    }

    Popup {
        id: stickerRenameDialog
        objectName: "stickerRenameDialog"
        modal: true
        anchors.centerIn: parent
        width: 560
        padding: 28
        closePolicy: Popup.CloseOnEscape
        onOpened: stickerNameField.forceActiveFocus()
        background: Rectangle { radius: 14; color: Theme.featureCardBackground; border.color: Theme.cardBorder }
        Column {
            width: parent.width
            spacing: 18
            Text {
                text: "Đổi tên sticker"
                color: Theme.textPrimary
                font.pixelSize: 24
                font.bold: true
            }
            TextField {
                id: stickerNameField
                objectName: "stickerNameField"
                width: parent.width
                font.pixelSize: 20
            }
            Row {
                anchors.right: parent.right
                spacing: 12
                Button {
                    text: "Huỷ"
                    font.pixelSize: 18
                    onClicked: stickerRenameDialog.close()
                }
                Button {
                    objectName: "saveStickerName"
                    text: "Lưu"
                    font.pixelSize: 18
                    highlighted: true
                    onClicked: tab.saveStickerRename(stickerNameField.text)
                }
            }
        }
    }
}
