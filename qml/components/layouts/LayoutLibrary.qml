pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import ".."
import "../../js/cloud/FrameCategories.js" as Categories
import "../../theme"

// The settings page's shared layout pieces: the event's layout list, the two
// upload pickers, pending category prefixes, the hole-punch queue with its task
// strip, and the re-processing progress dialog. One instance lives on the
// settings page (FramesTab attaches it) so that it outlives tab switches.
Item {
    id: library
    objectName: "layoutLibrary"

    property var eventData: null
    property var settingsPage: null

    property ListModel layoutModel: ListModel {}
    // Last listed entries, [{fileName, path, slotCount}], in list order.
    property var entries: []
    property var _pendingCategoryUploads: ({})
    property var _holePunchQueue: []
    property var _frameActionSelected: null
    property int _catRefreshCount: 0
    property int _framesRefreshCount: 0

    property int reprocessCurrent: 0
    property int reprocessTotal: 0
    property string reprocessFileName: ""

    // Category upload picker's target.
    property string _uploadCategory: ""
    property string _thumbCategory: ""

    readonly property bool _hasEventManager: typeof eventManager !== "undefined"
                                             && eventManager !== null
    readonly property int eventId: eventData && eventData.id !== undefined
                                   ? Number(eventData.id) : -1
    readonly property bool holePunchOpen: holePunchEditor.visible

    anchors.fill: parent
    z: 50

    onEventIdChanged: refreshLayouts()

    // ---- notices ----

    function notify(kind, message) {
        var page = settingsPage
        if (page && typeof page[kind] === "function")
            page[kind](message)
        else
            console.log("LayoutLibrary:", message)
    }

    // ---- list ----

    function refreshLayouts() {
        if (!_hasEventManager || eventId <= 0)
            return
        layoutModel.clear()
        eventManager.requestLayouts(eventId)
    }

    function _fillFrom(list) {
        var fresh = []
        layoutModel.clear()
        for (var i = 0; i < list.length; ++i) {
            var item = list[i]
            var meta = item.metadata || {}
            var entry = {
                fileName: String(item.fileName || ""),
                path: String(item.path || ""),
                slotCount: meta.slot_count !== undefined ? Number(meta.slot_count) : -1
            }
            fresh.push(entry)
            layoutModel.append(entry)
        }
        entries = fresh
    }

    function onLayoutsAnswer(id, list) {
        if (id !== eventId)
            return
        _fillFrom(list || [])
        applyPendingCategoryPrefixes()
        _framesRefreshCount += 1
    }

    function applyPendingCategoryPrefixes() {
        if (Object.keys(_pendingCategoryUploads).length === 0)
            return
        var plan = Categories.planPendingRenames(entries, _pendingCategoryUploads)
        _pendingCategoryUploads = plan.pending
        // Each rename re-requests the list at once; work on the plan made before.
        for (var i = 0; i < plan.renames.length; ++i)
            eventManager.renameLayout(eventId, plan.renames[i].path, plan.renames[i].newName)
        if (plan.renames.length > 0)
            refreshLayouts()
    }

    function framesOfCategory(category) {
        var out = []
        for (var i = 0; i < entries.length; ++i) {
            if (Categories.categoryOf(entries[i].fileName) === category)
                out.push(entries[i])
        }
        return out
    }

    // ---- uploads ----

    function openUploadPicker() { uploadDialog.open() }

    function openCategoryUploadPicker(category) {
        _uploadCategory = category
        categoryUploadDialog.open()
    }

    function uploadFiles(urls) {
        if (!_hasEventManager || eventId <= 0) {
            console.warn("No active event selected for layout upload")
            return
        }
        for (var i = 0; i < urls.length; ++i)
            eventManager.uploadLayout(eventId, String(urls[i]))
        refreshLayouts()
    }

    function uploadCategoryFiles(urls, category) {
        if (!_hasEventManager || eventId <= 0) {
            console.warn("No active event selected for category layout upload")
            return
        }
        var pending = _pendingCategoryUploads
        for (var i = 0; i < urls.length; ++i) {
            var url = String(urls[i])
            var base = Categories.stripPng(url.substring(url.lastIndexOf("/") + 1))
            pending[decodeURIComponent(base).toLowerCase()] = category
        }
        _pendingCategoryUploads = pending
        for (var j = 0; j < urls.length; ++j)
            eventManager.uploadLayout(eventId, String(urls[j]))
        refreshLayouts()
    }

    // ---- selection and actions ----

    function reloadEventData() {
        if (!_hasEventManager || eventId <= 0)
            return
        var id = eventId
        var details = eventManager.getEventDetails(id)
        if (settingsPage && settingsPage.eventData !== undefined) {
            settingsPage.eventData = details
            if (typeof settingsPage.eventDataUpdated === "function")
                settingsPage.eventDataUpdated(id)
        } else {
            eventData = details
        }
    }

    function makeEventLayout(path) {
        if (!_hasEventManager || eventId <= 0)
            return false
        var ok = eventManager.updateEventLayout(eventId, path)
        if (ok)
            reloadEventData()
        return ok
    }

    // A tile click outside select mode: the tile may be destroyed by the
    // reload, so its values are taken first.
    function frameClicked(path, fileName) {
        var chosen = { path: String(path), fileName: String(fileName) }
        makeEventLayout(chosen.path)
        if (_frameActionSelected && _frameActionSelected.path === chosen.path)
            _frameActionSelected = null
        else
            _frameActionSelected = chosen
    }

    function renameFrame(path, newName) {
        var name = String(newName).trim()
        if (!_hasEventManager || eventId <= 0 || name === "")
            return
        eventManager.renameLayout(eventId, path, name)
        refreshLayouts()
        if (_frameActionSelected && _frameActionSelected.path === path)
            _frameActionSelected = null
    }

    function deleteFrames(paths) {
        if (!_hasEventManager || eventId <= 0)
            return
        var list = paths.slice()
        for (var i = 0; i < list.length; ++i)
            eventManager.deleteLayout(eventId, list[i])
        if (_frameActionSelected && list.indexOf(_frameActionSelected.path) >= 0)
            _frameActionSelected = null
    }

    // ---- categories ----

    function categories() {
        return Categories.parseCategories(appSettings.value("frame_categories"))
    }

    function saveCategories(list) {
        appSettings.setValue("frame_categories", Categories.joinCategories(list))
        _catRefreshCount += 1
    }

    function addCategory() {
        var list = categories()
        list.push(Categories.nextCategoryName(list))
        saveCategories(list)
    }

    function renameCategory(oldName, newText) {
        var name = String(newText).trim()
        if (name === "" || name === oldName)
            return false
        // Checked before anything is stored: the frame renames would be
        // refused while the list took the name.
        var problem = Categories.categoryNameProblem(name)
        if (problem !== "") {
            notify("showError", problem)
            return false
        }
        var list = categories()
        if (list.indexOf(name) >= 0) {
            notify("showError", "Tên nhóm đã tồn tại")
            return false
        }
        var at = list.indexOf(oldName)
        if (at < 0)
            return false
        list[at] = name
        var thumb = appSettings.value("cate_thumb_" + oldName)
        if (thumb !== "") {
            appSettings.setValue("cate_thumb_" + name, thumb)
            appSettings.setValue("cate_thumb_" + oldName, "")
        }
        var frames = framesOfCategory(oldName)
        for (var i = 0; i < frames.length; ++i) {
            eventManager.renameLayout(eventId, frames[i].path,
                                      name + "__" + Categories.ownNameOf(frames[i].fileName))
        }
        saveCategories(list)
        refreshLayouts()
        return true
    }

    function deleteCategory(name) {
        var list = categories()
        var at = list.indexOf(name)
        if (at < 0)
            return
        list.splice(at, 1)
        appSettings.setValue("cate_thumb_" + name, "")
        saveCategories(list)
    }

    function categoryByTemplate(name) {
        return appSettings.value("cate_template_" + name) === "true"
    }

    function toggleCategoryTemplate(name) {
        var on = !categoryByTemplate(name)
        appSettings.setValue("cate_template_" + name, on ? "true" : "false")
        _catRefreshCount += 1
        notify("show", on ? "Nhóm \"" + name + "\": chụp theo mẫu"
                          : "Nhóm \"" + name + "\": chụp manual (theo Số ảnh chụp)")
    }

    function categoryThumbnail(name) {
        return Categories.thumbnailSource(appSettings.value("cate_thumb_" + name))
    }

    function openThumbnailPicker(name) {
        if (settingsPage && typeof settingsPage.openCategoryThumbnailPicker === "function") {
            settingsPage.openCategoryThumbnailPicker(name)
            return
        }
        _thumbCategory = name
        thumbnailDialog.open()
    }

    function thumbnailChosen(url) {
        if (_thumbCategory === "")
            return
        var text = String(url)
        var path = text.indexOf("file:") === 0 ? decodeURIComponent(text.replace(/^file:\/\//, ""))
                                               : text
        if (/^\/[A-Za-z]:/.test(path))
            path = path.substring(1)
        appSettings.setValue("cate_thumb_" + _thumbCategory, path)
        _catRefreshCount += 1
    }

    // ---- hole punching ----

    function queueHolePunch(id, pngPath) {
        if (!(id > 0) || !pngPath)
            return
        for (var i = 0; i < _holePunchQueue.length; ++i) {
            if (_holePunchQueue[i].pngPath === pngPath)
                return
        }
        var queue = _holePunchQueue.slice()
        queue.push({ eventId: id, pngPath: pngPath, fileName: Categories.fileNameOf(pngPath) })
        _holePunchQueue = queue
        if (!holePunchEditor.visible)
            openHolePunch(id, pngPath)
    }

    function holePunchCommitted(success, pngPath) {
        if (!success)
            return
        var queue = []
        for (var i = 0; i < _holePunchQueue.length; ++i) {
            if (_holePunchQueue[i].pngPath !== pngPath)
                queue.push(_holePunchQueue[i])
        }
        _holePunchQueue = queue
        if (queue.length > 0 && !holePunchEditor.visible)
            openHolePunch(queue[0].eventId, queue[0].pngPath)
    }

    function openHolePunch(id, pngPath) {
        if (!_hasEventManager)
            return
        holePunchEditor.openForPng(id, pngPath)
    }

    Connections {
        target: library._hasEventManager ? eventManager : null
        ignoreUnknownSignals: true
        function onLayoutsReady(id, list) { library.onLayoutsAnswer(id, list) }
        function onLayoutUploaded(id) {
            if (id === library.eventId)
                library.refreshLayouts()
        }
        function onLayoutLowResolutionWarning(id, message) {
            if (id === library.eventId)
                library.notify("showWarning", message)
        }
        function onLayoutNeedsHolePunch(id, pngPath, jsonPath) {
            if (id === library.eventId)
                library.queueHolePunch(id, pngPath)
        }
        function onHolePunchCommitFinished(success, pngPath, message) {
            // The editor closes itself first (its handler runs before ours).
            Qt.callLater(library.holePunchCommitted, success, pngPath)
        }
        function onLayoutReprocessStarted(total) {
            library.reprocessTotal = total
            library.reprocessCurrent = 0
            library.reprocessFileName = ""
            reprocessDialog.open()
        }
        function onLayoutReprocessProgress(current, total, fileName) {
            library.reprocessCurrent = current
            library.reprocessTotal = total
            library.reprocessFileName = fileName
        }
        function onLayoutReprocessFinished(count) {
            reprocessDialog.close()
            library.refreshLayouts()
        }
    }

    // Several frames at once: Qt 6.4's Quick file dialog picks only one.
    MultiFilePicker {
        id: uploadDialog
        objectName: "uploadPicker"
        title: "Select Layout Templates (PNG)"
        nameFilters: ["*.png", "*.PNG"]
        onFilesChosen: (urls) => library.uploadFiles(urls)
    }

    MultiFilePicker {
        id: categoryUploadDialog
        objectName: "categoryUploadPicker"
        title: "Chọn khung hình cho nhóm (PNG)"
        nameFilters: ["*.png", "*.PNG"]
        onFilesChosen: (urls) => library.uploadCategoryFiles(urls, library._uploadCategory)
    }

    FileDialog {
        id: thumbnailDialog
        title: "Chọn thumbnail cho nhóm khung hình (PNG/JPG)"
        nameFilters: ["Image Files (*.png *.jpg *.jpeg)"]
        fileMode: FileDialog.OpenFile
        onAccepted: library.thumbnailChosen(selectedFile)
    }

    HolePunchEditor {
        id: holePunchEditor
        objectName: "holePunchEditor"
    }

    // ---- task strip of frames waiting for hole punching ----

    Rectangle {
        id: taskStrip
        objectName: "holePunchTaskStrip"
        visible: library._holePunchQueue.length > 0
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: Math.round(library.height * 0.07)
        z: 10
        color: Theme.libraryToolbarBackground
        border.color: Theme.attentionBorder

        Row {
            anchors.fill: parent
            anchors.leftMargin: 20
            anchors.rightMargin: 20
            spacing: 12
            Text {
                objectName: "holePunchTaskLabel"
                anchors.verticalCenter: parent.verticalCenter
                text: "Frame chờ đục lỗ (" + library._holePunchQueue.length + "):"
                color: Theme.textWarningSoft
                font.pixelSize: 18
                font.bold: true
            }
            Repeater {
                model: library._holePunchQueue
                delegate: Button {
                    required property var modelData
                    // Bound delegates are parented after their first bindings run.
                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    text: modelData.fileName
                    font.pixelSize: 15
                    onClicked: library.openHolePunch(modelData.eventId, modelData.pngPath)
                }
            }
        }
    }

    // ---- re-processing progress ----

    Popup {
        id: reprocessDialog
        objectName: "reprocessDialog"
        parent: Overlay.overlay
        modal: true
        closePolicy: Popup.NoAutoClose
        width: 560
        height: 240
        x: parent ? Math.round((parent.width - width) / 2) : 0
        y: parent ? Math.round((parent.height - height) / 2) : 0
        background: Rectangle { color: Theme.popupBackground; radius: Theme.popupRadius; border.color: Theme.popupBorder }

        Column {
            anchors.centerIn: parent
            width: parent.width - 60
            spacing: 16
            Text {
                text: "Đang chuẩn hóa layouts..."
                color: Theme.textPrimary
                font.pixelSize: 22
                font.bold: true
                anchors.horizontalCenter: parent.horizontalCenter
            }
            BusyIndicator {
                running: reprocessDialog.visible
                anchors.horizontalCenter: parent.horizontalCenter
                width: 48
                height: 48
            }
            Rectangle {
                id: reprocessBar
                width: parent.width
                height: 12
                radius: 6
                color: Theme.popupBorder
                Rectangle {
                    objectName: "reprocessFill"
                    height: parent.height
                    radius: 6
                    color: Theme.accent
                    width: library.reprocessTotal > 0
                           ? reprocessBar.width * Math.min(1, library.reprocessCurrent
                                                           / library.reprocessTotal)
                           : 0
                    Behavior on width { NumberAnimation { duration: 200 } }
                }
            }
            Text {
                objectName: "reprocessCount"
                text: library.reprocessCurrent + " / " + library.reprocessTotal + " layouts"
                color: Theme.textFieldLabel
                font.pixelSize: 16
                anchors.horizontalCenter: parent.horizontalCenter
            }
            Text {
                text: library.reprocessFileName
                color: Theme.textMuted
                font.pixelSize: 14
                width: parent.width
                elide: Text.ElideMiddle
                horizontalAlignment: Text.AlignHCenter
            }
        }
    }
}
