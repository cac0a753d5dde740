pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Qt.labs.folderlistmodel
import Qt.labs.platform as Platform
import "../js/FileUrl.js" as FileUrl
import "../theme"

// A file picker that takes several files at once, in the window's own layer:
// the folders and the matching files of one folder, each file with a check
// box, a tap on a folder opens it, "⬆" goes up. Qt 6.4's own Quick file
// dialog picks one file at a time on Linux (it ignores Ctrl and Shift), so
// the frame uploads use this one. It opens in the user's pictures folder;
// the choice stays across folders until "Tải lên" or "Hủy".
Popup {
    id: picker

    property string title: ""
    // File name patterns of the files shown, e.g. ["*.png"].
    property var nameFilters: []
    // The folder shown, a "file:" URL.
    property url folder: picker.startFolder
    readonly property url startFolder: Platform.StandardPaths.writableLocation(
                                           Platform.StandardPaths.PicturesLocation)
    // URL texts of the checked files, in the order they were checked.
    property var checkedFiles: []

    // The checked files, as "file:" URLs.
    signal filesChosen(var urls)

    function isChecked(url) { return checkedFiles.indexOf(String(url)) >= 0 }

    function toggle(url) {
        var list = checkedFiles.slice()
        var i = list.indexOf(String(url))
        if (i >= 0)
            list.splice(i, 1)
        else
            list.push(String(url))
        checkedFiles = list
    }

    function goUp() {
        var parentFolder = folderModel.parentFolder
        if (String(parentFolder) !== "")
            folder = parentFolder
    }

    function choose() {
        var urls = checkedFiles.slice()
        close()
        if (urls.length > 0)
            filesChosen(urls)
    }

    onAboutToShow: {
        checkedFiles = []
        folder = startFolder
    }

    parent: Overlay.overlay
    modal: true
    closePolicy: Popup.CloseOnEscape
    width: Math.min(960, (parent ? parent.width : 960) - 80)
    height: Math.min(760, (parent ? parent.height : 760) - 80)
    x: Math.round(((parent ? parent.width : width) - width) / 2)
    y: Math.round(((parent ? parent.height : height) - height) / 2)
    padding: 20
    background: Rectangle {
        radius: Theme.popupRadius
        color: Theme.popupBackground
        border.color: Theme.popupBorder
    }

    FolderListModel {
        id: folderModel
        folder: picker.folder
        nameFilters: picker.nameFilters
        showDirs: true
        showDirsFirst: true
        showDotAndDotDot: false
        showHidden: false
        sortField: FolderListModel.Name
    }

    Item {
        anchors.fill: parent

        Text {
            id: titleText
            width: parent.width
            text: picker.title
            color: Theme.textPrimary
            font.pixelSize: 22
            font.bold: true
            elide: Text.ElideRight
        }

        Row {
            id: pathRow
            anchors.top: titleText.bottom
            anchors.topMargin: 12
            width: parent.width
            spacing: 12
            Button {
                id: upButton
                objectName: "pickerUpButton"
                width: 64
                height: 44
                text: "⬆"
                font.pixelSize: 20
                enabled: String(folderModel.parentFolder) !== ""
                onClicked: picker.goUp()
            }
            Text {
                objectName: "pickerFolderText"
                width: parent.width - upButton.width - parent.spacing
                anchors.verticalCenter: parent.verticalCenter
                text: FileUrl.toLocalPath(picker.folder)
                color: Theme.textSecondary
                font.pixelSize: 16
                elide: Text.ElideMiddle
            }
        }

        Rectangle {
            anchors.top: pathRow.bottom
            anchors.topMargin: 12
            anchors.bottom: buttonRow.top
            anchors.bottomMargin: 12
            width: parent.width
            radius: 8
            color: Theme.panelBackground
            border.color: Theme.popupBorder

            ListView {
                id: entries
                objectName: "pickerEntries"
                anchors.fill: parent
                anchors.margins: 6
                clip: true
                model: folderModel
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                delegate: Rectangle {
                    id: entry
                    required property int index
                    required property string fileName
                    required property url fileUrl
                    required property bool fileIsDir
                    readonly property bool checked: !fileIsDir && picker.isChecked(fileUrl)
                    objectName: (fileIsDir ? "pickerFolder_" : "pickerFile_") + fileName
                    width: entries.width
                    height: 56
                    radius: 6
                    color: checked ? Theme.selectedTileFill
                                   : (entryArea.pressed ? Theme.hoverFill : "transparent")
                    Rectangle {
                        id: box
                        x: 14
                        anchors.verticalCenter: parent.verticalCenter
                        width: 28
                        height: 28
                        radius: 5
                        visible: !entry.fileIsDir
                        color: entry.checked ? Theme.accentFill : "transparent"
                        border.color: entry.checked ? Theme.accentFill : Theme.textMuted
                        border.width: 2
                        Text {
                            anchors.centerIn: parent
                            visible: entry.checked
                            text: "✓"
                            color: Theme.textPrimary
                            font.pixelSize: 18
                            font.bold: true
                        }
                    }
                    Text {
                        x: 14
                        anchors.verticalCenter: parent.verticalCenter
                        visible: entry.fileIsDir
                        text: "📁"
                        font.pixelSize: 24
                    }
                    Text {
                        x: 58
                        width: parent.width - x - 14
                        anchors.verticalCenter: parent.verticalCenter
                        text: entry.fileName
                        color: Theme.textPrimary
                        font.pixelSize: 18
                        elide: Text.ElideMiddle
                    }
                    MouseArea {
                        id: entryArea
                        anchors.fill: parent
                        onClicked: {
                            if (entry.fileIsDir)
                                picker.folder = entry.fileUrl
                            else
                                picker.toggle(entry.fileUrl)
                        }
                    }
                }
                Text {
                    anchors.centerIn: parent
                    visible: entries.count === 0
                    text: "Không có tệp phù hợp trong thư mục này"
                    color: Theme.textMuted
                    font.pixelSize: 18
                }
            }
        }

        Row {
            id: buttonRow
            anchors.bottom: parent.bottom
            anchors.right: parent.right
            spacing: 12
            Button {
                objectName: "pickerCancelButton"
                height: 48
                text: "Hủy"
                font.pixelSize: 18
                onClicked: picker.close()
            }
            Button {
                objectName: "pickerChooseButton"
                height: 48
                text: "Tải lên (" + picker.checkedFiles.length + ")"
                font.pixelSize: 18
                highlighted: true
                enabled: picker.checkedFiles.length > 0
                onClicked: picker.choose()
            }
        }
    }
}
