pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import ".."
import "../../js/FileUrl.js" as FileUrl
import "../../theme"

// General tab section "Thư Mục Lưu ": where the open event's raw and processed
// photos are written.
Column {
    id: section

    property var eventData: null
    property var settingsPage: null

    readonly property bool _hasEventManager: typeof eventManager !== "undefined"
                                             && eventManager !== null
    readonly property int _eventId: (eventData && eventData.id !== undefined)
                                    ? Number(eventData.id) : 0
    readonly property var rows: [
        { label: "Ảnh Raw", key: "rawPath", dialogTitle: "Chọn Thư Mục Ảnh Raw" },
        { label: "Ảnh Đã Xử Lý", key: "finalPath", dialogTitle: "Select Final Photos Folder" }
    ]

    function shownPath(key) {
        return (eventData && eventData[key]) ? String(eventData[key]) : ""
    }

    // Stores a folder the picker returned; the page's copy follows on success.
    function applyFolder(pathType, folderUrl) {
        if (!_hasEventManager || _eventId <= 0)
            return false
        var path = FileUrl.toLocalPath(folderUrl)
        if (!eventManager.updateEventPath(_eventId, pathType, path))
            return false
        if (settingsPage && settingsPage.eventData
                && settingsPage.eventData[pathType] !== path) {
            var copy = Object.assign({}, settingsPage.eventData)
            copy[pathType] = path
            settingsPage.eventData = copy
        }
        return true
    }

    function openPicker(row) {
        folderDialog.pathType = row.key
        folderDialog.title = row.dialogTitle
        folderDialog.currentFolder = FileUrl.toFileUrl(shownPath(row.key))
        folderDialog.open()
    }

    spacing: 12

    SectionTitle { text: "Thư Mục Lưu " }

    SettingsCardFrame {
        width: section.width
        Repeater {
            model: section.rows
            delegate: Row {
                id: folderRow
                required property var modelData
                // Bound delegates are parented after their first bindings run.
                width: parent ? parent.width : 0
                spacing: 12
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 150
                    text: folderRow.modelData.label
                    color: Theme.textPrimary
                    font.pixelSize: 17
                    font.bold: true
                }
                TextField {
                    objectName: "folderField_" + folderRow.modelData.key
                    width: parent.width - 150 - browse.width - 24
                    height: 46
                    readOnly: true
                    font.pixelSize: 15
                    text: section.shownPath(folderRow.modelData.key)
                }
                TileButton {
                    look: "choice"
                    id: browse
                    width: 150
                    text: "Truy Cập..."
                    onClicked: section.openPicker(folderRow.modelData)
                }
            }
        }
    }

    FolderDialog {
        id: folderDialog
        property string pathType: ""
        onAccepted: section.applyFolder(pathType, selectedFolder)
    }
}
