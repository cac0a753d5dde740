pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import "../../components/layouts"
import "../../js/cloud/FrameCategories.js" as Categories
import "../../theme"

// Settings tab "Khung frame": the event's frames, their groups, selection,
// renaming, deletion, default placement and hole punching.
Item {
    id: tab
    objectName: "framesTab"

    property var eventData: null
    property var settingsPage: null

    property bool selectMode: false
    property var selectedPaths: ({})
    property int selectedCount: 0
    property bool categoryEnabled: false

    property var library: null
    readonly property bool _hasEventManager: typeof eventManager !== "undefined"
                                             && eventManager !== null
    readonly property var _eventData: settingsPage && settingsPage.eventData !== undefined
                                      ? settingsPage.eventData : eventData
    readonly property string selectedLayout: _eventData && _eventData.selectedLayout
                                             ? String(_eventData.selectedLayout) : ""
    readonly property var actionFrame: library ? library._frameActionSelected : null
    readonly property int catRefresh: (library ? library._catRefreshCount : 0)
                                      + (settingsPage && settingsPage.categoryRefreshCount
                                         ? settingsPage.categoryRefreshCount : 0)
    readonly property int framesRefresh: (library ? library._framesRefreshCount : 0)
                                         + (settingsPage && settingsPage.frameRefreshCount
                                            ? settingsPage.frameRefreshCount : 0)
    readonly property var categoryList: { catRefresh; return library ? library.categories() : [] }

    // The shared layout pieces live on the settings page (or on this tab when
    // it is shown alone), created by the first frames tab.
    function _attachLibrary() {
        var host = settingsPage ? settingsPage : tab
        var kids = host.children || []
        for (var i = 0; i < kids.length; ++i) {
            if (kids[i] && kids[i].objectName === "layoutLibrary")
                return kids[i]
        }
        var component = Qt.createComponent("../../components/layouts/LayoutLibrary.qml")
        if (component.status !== Component.Ready) {
            console.error("FramesTab: cannot load the layout library:", component.errorString())
            return null
        }
        var created = component.createObject(host, { settingsPage: settingsPage })
        if (created)
            created.eventData = Qt.binding(function() { return tab._eventData })
        return created
    }

    Component.onCompleted: {
        library = _attachLibrary()
        categoryEnabled = library ? appSettings.value("frame_category_enabled") === "true"
                                  : false
        if (library)
            library.refreshLayouts()
    }

    function isActive(path) { return path !== "" && path === selectedLayout }

    function toggleCategoryMode() {
        categoryEnabled = !categoryEnabled
        if (library)
            appSettings.setValue("frame_category_enabled", categoryEnabled ? "true" : "false")
        if (library)
            library.notify("show", categoryEnabled ? "Đã bật: Chọn theo nhóm"
                                                   : "Đã tắt: Chọn theo nhóm")
    }

    function setSelectMode(on) {
        selectMode = on
        if (!on) {
            selectedPaths = ({})
            selectedCount = 0
        }
    }

    function toggleSelected(path) {
        var map = selectedPaths
        if (map[path])
            delete map[path]
        else
            map[path] = true
        selectedPaths = map
        selectedCount = Object.keys(map).length
    }

    function selectAll() {
        var map = {}
        var list = library ? library.entries : []
        for (var i = 0; i < list.length; ++i)
            map[list[i].path] = true
        selectedPaths = map
        selectedCount = list.length
    }

    function tileClicked(path, fileName) {
        if (selectMode) {
            toggleSelected(path)
            return
        }
        if (library)
            library.frameClicked(path, fileName)
    }

    function confirmDelete(paths) {
        if (library)
            library.deleteFrames(paths)
        setSelectMode(false)
    }

    function openPlacement(path) {
        placementDialog.openFor(path)
    }

    readonly property real contentBottom: actionBar.visible ? actionBar.y - 10 : height

    Column {
        id: head
        width: parent.width
        spacing: 16

        Text {
            text: "Lựa chọn mẫu"
            color: Theme.textPrimary
            font.pixelSize: 32
            font.bold: true
        }

        Rectangle {
            objectName: "categorySwitchCard"
            width: parent.width
            height: 96
            radius: 12
            color: Theme.settingsCardBackground
            border.color: tab.categoryEnabled ? Theme.accent : Theme.tabCardBorder
            MouseArea {
                anchors.fill: parent
                onClicked: tab.toggleCategoryMode()
            }
            Column {
                anchors.left: parent.left
                anchors.right: categorySwitch.left
                anchors.margins: 20
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                Text {
                    text: "Chọn khung hình theo nhóm (category)"
                    color: Theme.textPrimary
                    font.pixelSize: 20
                    font.bold: true
                }
                Text {
                    width: parent.width
                    text: "Khi bật, trang chọn kiểu chụp sẽ hiển thị các nhóm khung hình (kèm "
                          + "thumbnail) thay vì Ảnh Cắt / Ảnh Không Cắt. Tắt → quay về chia theo "
                          + "cắt / không cắt như cũ."
                    color: Theme.textSecondary
                    font.pixelSize: 15
                    wrapMode: Text.WordWrap
                }
            }
            Switch {
                id: categorySwitch
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                checked: tab.categoryEnabled
                onToggled: {
                    tab.toggleCategoryMode()
                    checked = Qt.binding(function() { return tab.categoryEnabled })
                }
            }
        }

        // Tool row (all frames).
        Item {
            visible: !tab.categoryEnabled
            width: parent.width
            height: 48
            Text {
                objectName: "toolLabel"
                anchors.verticalCenter: parent.verticalCenter
                text: !tab.selectMode ? "Quản lý khung hình"
                                      : (tab.selectedCount > 0
                                         ? tab.selectedCount + " đã chọn" : "Chọn khung hình")
                color: Theme.textPrimary
                font.pixelSize: 22
                font.bold: true
            }
            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                Button {
                    visible: tab.selectMode
                    text: "Chọn tất cả"
                    onClicked: tab.selectAll()
                }
                Button {
                    objectName: "deleteSelectedButton"
                    visible: tab.selectMode && tab.selectedCount > 0
                    text: "Xóa (" + tab.selectedCount + ")"
                    onClicked: deleteDialog.openFor(Object.keys(tab.selectedPaths))
                }
                Button {
                    objectName: "selectModeButton"
                    text: tab.selectMode ? "Hủy" : "Chọn"
                    onClicked: tab.setSelectMode(!tab.selectMode)
                }
                Button {
                    objectName: "uploadButton"
                    visible: !tab.selectMode
                    text: "+ Tải khung hình"
                    highlighted: true
                    onClicked: if (tab.library) tab.library.openUploadPicker()
                }
            }
        }
    }

    // ---- all frames ----

    GridView {
        id: allGrid
        objectName: "allFramesGrid"
        visible: !tab.categoryEnabled
        anchors.top: head.bottom
        anchors.topMargin: 16
        anchors.left: parent.left
        anchors.right: parent.right
        height: tab.contentBottom - y
        clip: true
        readonly property int columns: Math.max(1, Math.floor(width / 220))
        cellWidth: Math.floor(width / columns)
        cellHeight: 300
        model: tab.library ? tab.library.layoutModel : null
        delegate: Item {
            required property string path
            required property string fileName
            required property int slotCount
            width: allGrid.cellWidth
            height: allGrid.cellHeight
            FrameTile {
                anchors.fill: parent
                anchors.margins: 8
                path: parent.path
                fileName: parent.fileName
                slotCount: parent.slotCount
                active: tab.isActive(parent.path)
                selected: tab.selectMode && tab.selectedPaths[parent.path] === true
                onClicked: tab.tileClicked(path, fileName)
            }
        }
        Text {
            visible: allGrid.count === 0
            anchors.centerIn: parent
            text: "Không có khung hình, vui lòng tải lên"
            color: Theme.textSecondary
            font.pixelSize: 20
        }
    }

    // ---- frames by category ----

    Flickable {
        id: categoryView
        visible: tab.categoryEnabled
        anchors.top: head.bottom
        anchors.topMargin: 16
        anchors.left: parent.left
        anchors.right: parent.right
        height: tab.contentBottom - y
        contentHeight: categoryBox.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Rectangle {
            id: categoryBox
            width: categoryView.width
            height: categoryColumn.height + 40
            radius: 12
            color: Theme.tabCardBackground
            border.color: Theme.tabCardBorder

            Column {
                id: categoryColumn
                x: 20
                y: 20
                width: parent.width - 40
                spacing: 16

                Item {
                    width: parent.width
                    height: 44
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Nhóm khung hình"
                        color: Theme.textPrimary
                        font.pixelSize: 22
                        font.bold: true
                    }
                    Button {
                        objectName: "addCategoryButton"
                        anchors.right: parent.right
                        text: "+ Thêm nhóm"
                        highlighted: true
                        onClicked: if (tab.library) tab.library.addCategory()
                    }
                }

                Text {
                    visible: tab.categoryList.length === 0
                    text: "Chưa có nhóm nào. Bấm \"+ Thêm nhóm\" để tạo."
                    color: Theme.textSecondary
                    font.pixelSize: 17
                }

                Repeater {
                    model: tab.categoryList
                    delegate: Column {
                        id: categoryRow
                        required property string modelData
                        readonly property string name: modelData
                        readonly property var frames: {
                            tab.framesRefresh
                            return tab.library ? tab.library.framesOfCategory(name) : []
                        }
                        width: categoryColumn.width
                        spacing: 10

                        Row {
                            spacing: 12
                            height: 64
                            Rectangle {
                                width: 64
                                height: 64
                                radius: 8
                                color: Theme.hoverFill
                                readonly property string source: {
                                    tab.catRefresh
                                    return tab.library
                                           ? tab.library.categoryThumbnail(categoryRow.name) : ""
                                }
                                Image {
                                    id: thumbImage
                                    anchors.fill: parent
                                    anchors.margins: 2
                                    visible: parent.source !== ""
                                    source: parent.source
                                    fillMode: Image.PreserveAspectCrop
                                    sourceSize.height: 128
                                    cache: false
                                }
                                Text {
                                    anchors.centerIn: parent
                                    // A missing picture shows the placeholder too.
                                    visible: parent.source === ""
                                             || thumbImage.status === Image.Error
                                    text: "🖼"
                                    // Drawn from a symbol font in the text colour, black by default.
                                    color: Theme.textPrimary
                                    font.pixelSize: 28
                                }
                            }
                            TextField {
                                objectName: "categoryName_" + categoryRow.name
                                width: 280
                                anchors.verticalCenter: parent.verticalCenter
                                text: categoryRow.name
                                font.pixelSize: 18
                                onEditingFinished: {
                                    if (text !== categoryRow.name && tab.library
                                            && !tab.library.renameCategory(categoryRow.name,
                                                                           text))
                                        text = categoryRow.name
                                }
                            }
                            Row {
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 4
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "Theo mẫu"
                                    color: Theme.textFieldLabel
                                    font.pixelSize: 16
                                }
                                Switch {
                                    checked: {
                                        tab.catRefresh
                                        return tab.library
                                               ? tab.library.categoryByTemplate(categoryRow.name)
                                               : false
                                    }
                                    onToggled: if (tab.library)
                                                   tab.library.toggleCategoryTemplate(
                                                               categoryRow.name)
                                }
                            }
                            Button {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "+ Frame"
                                onClicked: if (tab.library)
                                               tab.library.openCategoryUploadPicker(
                                                           categoryRow.name)
                            }
                            Button {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "Thumbnail"
                                onClicked: if (tab.library)
                                               tab.library.openThumbnailPicker(categoryRow.name)
                            }
                            Button {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "Xóa"
                                onClicked: if (tab.library)
                                               tab.library.deleteCategory(categoryRow.name)
                            }
                        }

                        Text {
                            visible: categoryRow.frames.length === 0
                            text: "Chưa có frame. Bấm \"+ Frame\" để thêm."
                            color: Theme.textFrameHint
                            font.pixelSize: 15
                        }

                        Grid {
                            id: frameGrid
                            visible: categoryRow.frames.length > 0
                            columns: Math.max(1, Math.floor(width / 130))
                            width: categoryRow.width
                            readonly property real cellW: Math.floor(width / columns)
                            Repeater {
                                model: categoryRow.frames
                                delegate: Item {
                                    required property var modelData
                                    width: frameGrid.cellW
                                    height: 160
                                    FrameTile {
                                        anchors.fill: parent
                                        anchors.margins: 5
                                        path: parent.modelData.path
                                        fileName: parent.modelData.fileName
                                        showCaption: false
                                        showSmallButtons: true
                                        active: tab.isActive(parent.modelData.path)
                                        // In groups a click only makes it the event's layout.
                                        onClicked: if (tab.library)
                                                       tab.library.makeEventLayout(path)
                                        onPlacementClicked: tab.openPlacement(path)
                                        onDeleteClicked: deleteDialog.openFor([path])
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // ---- action bar of the clicked frame ----

    Rectangle {
        id: actionBar
        objectName: "frameActionBar"
        visible: tab.actionFrame !== null && tab.actionFrame !== undefined
        readonly property real pageHeight: tab.settingsPage && tab.settingsPage.height
                                           ? tab.settingsPage.height : tab.height
        readonly property bool stripShown: tab.library && tab.library._holePunchQueue.length > 0
        z: 5
        anchors.left: parent.left
        anchors.right: parent.right
        height: Math.round(pageHeight * 0.10)
        y: tab.height - height - (stripShown ? Math.round(pageHeight * 0.07) : 0)
        radius: 12
        color: Theme.studioCardHover
        border.color: Theme.accent

        Text {
            anchors.left: parent.left
            anchors.leftMargin: 24
            anchors.right: actionButtons.left
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: tab.actionFrame ? tab.actionFrame.fileName : ""
            color: Theme.textPrimary
            font.pixelSize: 20
            font.bold: true
            elide: Text.ElideMiddle
        }
        Row {
            id: actionButtons
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            Button {
                text: "Đổi tên"
                onClicked: renameDialog.openFor(Categories.stripPng(tab.actionFrame.fileName),
                                                tab.actionFrame.path)
            }
            Button {
                text: "Vị trí"
                onClicked: tab.openPlacement(tab.actionFrame.path)
            }
            Button {
                text: "Xóa"
                onClicked: deleteDialog.openFor([tab.actionFrame.path])
            }
            Button {
                text: "Đục lỗ"
                onClicked: if (tab.library)
                               tab.library.openHolePunch(tab.library.eventId,
                                                         tab.actionFrame.path)
            }
            Button {
                objectName: "actionBarClose"
                text: "✕"
                onClicked: if (tab.library) tab.library._frameActionSelected = null
            }
        }
    }

    LayoutRenameDialog {
        id: renameDialog
        objectName: "layoutRenameDialog"
        onRenameRequested: (path, newName) => { if (tab.library) tab.library.renameFrame(path, newName) }
    }

    LayoutDeleteDialog {
        id: deleteDialog
        objectName: "layoutDeleteDialog"
        onDeleteConfirmed: (paths) => tab.confirmDelete(paths)
    }

    DefaultPlacementDialog {
        id: placementDialog
        objectName: "placementDialog"
        settingsPage: tab.settingsPage
    }
}
