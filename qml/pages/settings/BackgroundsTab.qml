pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import "../../components"
import "../../components/settings"
import "../../js/FileUrl.js" as FileUrl
import "../../theme"

// Settings tab "Hình nền": the pictures and videos of the booth's pages. A
// picture is stored as the path the operator picked (no copy is made).
Item {
    id: tab

    property var eventData: null
    property var settingsPage: null

    readonly property bool _hasEventManager: typeof eventManager !== "undefined"
                                             && eventManager !== null
    readonly property bool paymentEnabled: appSettings.value("payment_enabled") === "true"
    readonly property int _eventId: (eventData && eventData.id !== undefined)
                                    ? Number(eventData.id) : 0
    // The window, which shows the dashboard's picture (none in a page test).
    property ShellState shell: null
    property int _localRefresh: 0
    // Every preview, path line and clear button depends on this.
    readonly property int refreshCount: _localRefresh
                                        + (settingsPage ? settingsPage.backgroundsRefreshCount : 0)

    readonly property string imageFilter: "Image Files (*.png *.jpg *.jpeg)"
    readonly property string videoFilter: "Video Files (*.mp4 *.mov *.avi *.wmv)"
    readonly property var placeholderPage: ["No background set", "(Using default gradient)"]

    // Picture rows below the idle row; kind says where the value lives.
    readonly property var rows: [
        { title: "Hình nền màn hình bắt đầu", key: "landing_background", kind: "landing",
          picker: "Select Landing Page Background (PNG/JPG)", placeholder: placeholderPage,
          upload: "📁 Tải hình nền" },
        { title: "Hình nền màn hình danh sách sự kiện (Dashboard)", key: "dashboard_bg_image",
          kind: "dashboard", picker: "Select Dashboard Background (PNG/JPG)",
          placeholder: ["No background set", "(Using solid app theme color)"],
          upload: "📁 Tải hình nền" },
        { title: "Hình nền màn hình chọn chế độ", key: "modeSelectionBackground", kind: "mode",
          picker: "Select Mode Selection Background (PNG/JPG)", placeholder: placeholderPage,
          upload: "📁 Tải Hình Nền" },
        { title: "Số layout hiển thị đại diện", key: "layout_preview_count", kind: "count" },
        { title: "Hình nền trang chọn khung hình", key: "layout_selection_bg_image",
          kind: "app", picker: "Chọn hình nền trang chọn khung hình (PNG/JPG)",
          placeholder: placeholderPage, upload: "📁 Tải hình nền" },
        { title: "Hình nền trang ghép ảnh", key: "photo_composition_bg_image", kind: "app",
          picker: "Chọn hình nền trang ghép ảnh (PNG/JPG)", placeholder: placeholderPage,
          upload: "📁 Tải hình nền" },
        { title: "Hình nền trang kết quả", key: "result_bg_image", kind: "app",
          picker: "Chọn hình nền trang kết quả (PNG/JPG)", placeholder: placeholderPage,
          upload: "📁 Tải hình nền" },
        { title: "Hình nền trang chọn loại ảnh", key: "cutmode_bg_image", kind: "app",
          payment: true, picker: "Chọn hình nền trang chọn loại ảnh (PNG/JPG)",
          placeholder: placeholderPage, upload: "📁 Tải hình nền" },
        { title: "Thumbnail ảnh cắt", key: "cutmode_thumbnail_cut", kind: "app", payment: true,
          picker: "Chọn thumbnail ảnh cắt (PNG/JPG)", placeholder: ["Chưa có thumbnail"],
          upload: "📁 Tải thumbnail" },
        { title: "Thumbnail ảnh không cắt", key: "cutmode_thumbnail_nocut", kind: "app",
          payment: true, picker: "Chọn thumbnail ảnh không cắt (PNG/JPG)",
          placeholder: ["Chưa có thumbnail"], upload: "📁 Tải thumbnail" },
        { title: "Thumbnail Self Booth", key: "sessionmode_thumbnail_selfbooth", kind: "app",
          payment: true, picker: "Chọn thumbnail Self Booth (PNG/JPG)",
          placeholder: ["Chưa có thumbnail", "(Dùng emoji 🤳 mặc định)"],
          upload: "📁 Tải thumbnail" },
        { title: "Thumbnail Viroridizi", key: "sessionmode_thumbnail_photobooth", kind: "app",
          payment: true, picker: "Chọn thumbnail Viroridizi (PNG/JPG)",
          placeholder: ["Chưa có thumbnail", "(Dùng emoji 📸 mặc định)"],
          upload: "📁 Tải thumbnail" },
        { title: "Hình nền trang chọn số lượng ảnh", key: "print_quantity_bg_image",
          kind: "app", payment: true,
          picker: "Chọn hình nền trang chọn số lượng ảnh (PNG/JPG)",
          placeholder: placeholderPage, upload: "📁 Tải hình nền" },
        { title: "Hình nền trang voucher", key: "voucher_bg_image", kind: "app", payment: true,
          picker: "Chọn hình nền trang voucher (PNG/JPG)", placeholder: placeholderPage,
          upload: "📁 Tải hình nền" },
        { title: "Hình nền trang chọn phương thức thanh toán", key: "payment_method_bg_image",
          kind: "app", payment: true,
          picker: "Chọn hình nền trang chọn phương thức thanh toán (PNG/JPG)",
          placeholder: placeholderPage, upload: "📁 Tải hình nền" },
        { title: "Hình nền trang thanh toán (QR)", key: "payment_bg_image", kind: "app",
          payment: true, picker: "Chọn hình nền trang thanh toán QR (PNG/JPG)",
          placeholder: placeholderPage, upload: "📁 Tải hình nền" },
        { title: "Hình ảnh popup sau khi chụp xong", key: "capture_popup_image", kind: "app",
          picker: "Chọn hình ảnh popup sau khi chụp xong (PNG/JPG)",
          placeholder: ["Chưa cài hình ảnh popup", "(Popup sẽ không hiện nếu chưa cài)"],
          emptyLine: "Chưa cài hình ảnh popup", upload: "📁 Tải hình ảnh" }
    ]

    readonly property var previewChoices: [
        { label: "Tắt (mặc định)", value: "0" }, { label: "3 layout", value: "3" },
        { label: "5 layout", value: "5" }, { label: "7 layout", value: "7" },
        { label: "11 layout", value: "11" }, { label: "13 layout", value: "13" },
        { label: "15 layout", value: "15" }
    ]

    function rowFor(key) {
        for (var i = 0; i < rows.length; ++i)
            if (rows[i].key === key)
                return rows[i]
        if (key === "idle_screen_image")
            return { key: key, kind: "app", picker: "Chọn hình nền màn hình chờ (PNG/JPG)" }
        if (key === "idle_screen_video")
            return { key: key, kind: "app", video: true,
                     picker: "Chọn video nền màn hình chờ (MP4/MOV/AVI/WMV)" }
        return null
    }

    // The row's stored value ("" when none); re-read on every refresh.
    function valueOf(row) {
        refreshCount
        if (!row || !_hasEventManager)
            return ""
        if (row.kind === "landing")
            return eventManager.getGlobalLandingBackground()
        if (row.kind === "dashboard")
            return shell ? shell.dashboardBgImage : appSettings.value("dashboard_bg_image")
        if (row.kind === "mode")
            return (eventData && eventData.modeSelectionBackground)
                   ? String(eventData.modeSelectionBackground) : ""
        return appSettings.value(row.key)
    }

    function refresh() {
        if (settingsPage && settingsPage.refreshBackgrounds)
            settingsPage.refreshBackgrounds()
        else
            _localRefresh += 1
    }

    // Stores a value ("" clears) the way the row keeps it.
    function store(row, path) {
        if (!row || !_hasEventManager)
            return false
        if (row.kind === "landing") {
            if (!eventManager.setGlobalLandingBackground(path))
                return false
            refresh()
            return true
        }
        if (row.kind === "dashboard") {
            // Its preview follows the window's property directly.
            if (shell)
                shell.dashboardBackgroundChosen(path)
            else
                appSettings.setValue("dashboard_bg_image", path)
            _localRefresh += 1
            return true
        }
        if (row.kind === "mode") {
            if (_eventId <= 0)
                return false
            if (!eventManager.updateEventPath(_eventId, "modeSelectionBackground", path))
                return false
            refresh()
            return true
        }
        appSettings.setValue(row.key, path)
        refresh()
        return true
    }

    function applyPicked(key, url) {
        return store(rowFor(key), FileUrl.toLocalPath(url))
    }

    function clear(key) {
        return store(rowFor(key), "")
    }

    function openPicker(key) {
        var row = rowFor(key)
        if (!row)
            return
        if (row.kind === "mode" && _eventId <= 0)
            return
        fileDialog.targetKey = key
        fileDialog.title = row.picker
        fileDialog.nameFilters = [row.video ? videoFilter : imageFilter]
        fileDialog.open()
    }

    function choosePreviewCount(index) {
        if (index < 0 || index >= previewChoices.length || !_hasEventManager)
            return
        appSettings.setValue("layout_preview_count", previewChoices[index].value)
        if (settingsPage)
            settingsPage.show("Đã lưu số layout hiển thị")
    }

    function previewIndex() {
        var stored = appSettings.value("layout_preview_count")
        for (var i = 0; i < previewChoices.length; ++i)
            if (previewChoices[i].value === stored)
                return i
        return 0
    }

    FileDialog {
        id: fileDialog
        property string targetKey: ""
        fileMode: FileDialog.OpenFile
        onAccepted: tab.applyPicked(targetKey, selectedFile)
    }

    component Note: Text {
        color: Theme.textSecondary
        font.pixelSize: 15
        wrapMode: Text.WordWrap
    }

    component ClearButton: TileButton {
        look: "choice"
        property string key: ""
        objectName: "clear_" + key
        text: "🗑️ Xoá"
        enabled: tab.valueOf(tab.rowFor(key)) !== ""
        onClicked: if (enabled) tab.clear(key)
    }

    Flickable {
        id: flick
        objectName: "backgroundsScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height + 40
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        Column {
            id: column
            x: 40
            width: tab.width - 80
            spacing: 32

            Text {
                text: "Ảnh background"
                color: Theme.textPrimary
                font.pixelSize: 28
                font.bold: true
            }

            // The idle screen's picture and video, compact.
            Column {
                objectName: "idleRow"
                width: column.width
                spacing: 12
                SectionTitle { text: "Hình nền / Video nền màn hình chờ" }
                Note {
                    width: parent.width
                    text: "Chỉ hiển thị khi tắt nền live view (Cài Đặt Máy Ảnh). "
                          + "Nếu cả hình và video đều được chọn, video sẽ được ưu tiên hiển thị."
                }
                Repeater {
                    model: [
                        { label: "Hình nền:", key: "idle_screen_image", button: "📁 Chọn ảnh" },
                        { label: "Video nền:", key: "idle_screen_video", button: "📁 Chọn video" }
                    ]
                    delegate: Rectangle {
                        id: idleLine
                        required property var modelData
                        readonly property string value: tab.valueOf(tab.rowFor(modelData.key))
                        width: column.width
                        height: 84
                        radius: Theme.studioCardRadius
                        color: Theme.studioCardBackground
                        border.color: Theme.settingsCardBorder
                        Row {
                            anchors.fill: parent
                            anchors.margins: 12
                            spacing: 14
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 110
                                text: idleLine.modelData.label
                                color: Theme.textPrimary
                                font.pixelSize: 17
                                font.bold: true
                            }
                            Rectangle {
                                width: 96
                                height: 60
                                radius: 6
                                color: Theme.sidebarBackground
                                clip: true
                                Image {
                                    anchors.fill: parent
                                    visible: idleLine.modelData.key === "idle_screen_image"
                                    source: visible ? FileUrl.toFileUrl(idleLine.value) : ""
                                    fillMode: Image.PreserveAspectCrop
                                    asynchronous: true
                                    sourceSize.width: 200
                                }
                                Text {
                                    anchors.centerIn: parent
                                    visible: idleLine.modelData.key === "idle_screen_video"
                                    text: "🎬"
                                    font.pixelSize: 28
                                }
                            }
                            Text {
                                objectName: "path_" + idleLine.modelData.key
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - 110 - 96 - 2 * 160 - 4 * 14
                                text: idleLine.value !== ""
                                      ? FileUrl.displayPath(idleLine.value) : "Chưa chọn"
                                color: Theme.eventLabel
                                font.pixelSize: 15
                                elide: Text.ElideMiddle
                            }
                            TileButton {
                                look: "choice"
                                objectName: "upload_" + idleLine.modelData.key
                                anchors.verticalCenter: parent.verticalCenter
                                width: 160
                                text: idleLine.modelData.button
                                fontSize: 15
                                onClicked: tab.openPicker(idleLine.modelData.key)
                            }
                            ClearButton {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 160
                                fontSize: 15
                                key: idleLine.modelData.key
                            }
                        }
                    }
                }
            }

            // Each row is built only while it is offered (the payment group
            // only in paid mode). Repeaters rather than a Loader: the file's
            // components are bound to it, which a 6.4 Loader cannot instantiate.
            Repeater {
                model: tab.rows
                delegate: Column {
                    id: rowSlot
                    required property var modelData
                    readonly property bool shown: !modelData.payment || tab.paymentEnabled
                    width: column.width
                    visible: shown
                    Repeater {
                        model: rowSlot.shown && rowSlot.modelData.kind === "count" ? 1 : 0
                        delegate: CountRow {
                            width: rowSlot.width
                            row: rowSlot.modelData
                        }
                    }
                    Repeater {
                        model: rowSlot.shown && rowSlot.modelData.kind !== "count" ? 1 : 0
                        delegate: PictureRow {
                            width: rowSlot.width
                            row: rowSlot.modelData
                        }
                    }
                }
            }
        }
    }

    component CountRow: Column {
        property var row: null
        objectName: "previewCountRow"
        spacing: 12
        SectionTitle { text: "Số layout hiển thị đại diện" }
        Note { width: parent.width; text: "Số layout đại diện trên màn chọn khung" }
        Note {
            width: parent.width
            text: "Áp dụng cho màn chọn khung ở mọi mode. Khung đang chọn luôn ở giữa."
        }
        ComboBox {
            objectName: "previewCountBox"
            width: 260
            height: 48
            font.pixelSize: 17
            model: tab.previewChoices.map(function(c) { return c.label })
            currentIndex: tab.previewIndex()
            onActivated: (index) => tab.choosePreviewCount(index)
        }
    }

    component PictureRow: Column {
        id: rowItem
        property var row: null
        readonly property string value: row ? tab.valueOf(row) : ""
        objectName: row ? "row_" + row.key : ""
        spacing: 12
        SectionTitle { text: rowItem.row ? rowItem.row.title : "" }
        Rectangle {
            width: parent.width
            height: 200
            radius: Theme.studioCardRadius
            color: Theme.studioCardBackground
            border.color: Theme.settingsCardBorder
            Rectangle {
                id: previewBox
                x: 16
                y: 16
                width: 300
                height: parent.height - 32
                radius: 8
                color: Theme.sidebarBackground
                clip: true
                Image {
                    id: preview
                    objectName: "preview"
                    anchors.fill: parent
                    source: FileUrl.toFileUrl(rowItem.value)
                    fillMode: Image.PreserveAspectFit
                    asynchronous: true
                    cache: false
                    sourceSize.width: 600
                }
                Column {
                    anchors.centerIn: parent
                    visible: preview.status !== Image.Ready
                    spacing: 4
                    Repeater {
                        model: rowItem.row ? rowItem.row.placeholder : []
                        delegate: Text {
                            required property string modelData
                            // Bound delegates are parented after their first bindings run.
                            anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
                            text: modelData
                            color: Theme.textBackgroundHint
                            font.pixelSize: 15
                        }
                    }
                }
            }
            Column {
                anchors.left: previewBox.right
                anchors.leftMargin: 24
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 16
                Row {
                    spacing: 12
                    TileButton {
                        look: "choice"
                        objectName: "upload_" + (rowItem.row ? rowItem.row.key : "")
                        text: rowItem.row ? rowItem.row.upload : ""
                        highlighted: true
                        enabled: !(rowItem.row && rowItem.row.kind === "mode"
                                   && tab._eventId <= 0)
                        onClicked: tab.openPicker(rowItem.row.key)
                    }
                    ClearButton { key: rowItem.row ? rowItem.row.key : "" }
                }
                Text {
                    objectName: "pathLine"
                    width: parent.width
                    text: rowItem.value !== ""
                          ? "Current: " + FileUrl.displayPath(rowItem.value)
                          : ((rowItem.row && rowItem.row.emptyLine)
                             ? rowItem.row.emptyLine : "No custom background set")
                    color: Theme.eventLabel
                    font.pixelSize: 15
                    elide: Text.ElideMiddle
                }
            }
        }
    }
}
