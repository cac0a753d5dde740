import QtQuick
import QtQuick.Controls
import "../../theme"

// Confirms deleting one or several frames.
Popup {
    id: dialog

    property var paths: []

    signal deleteConfirmed(var paths)

    function openFor(list) {
        paths = list.slice()
        open()
    }

    function confirm() {
        var list = paths
        close()
        deleteConfirmed(list)
    }

    parent: Overlay.overlay
    modal: true
    width: 480
    height: 220
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 3) : 0
    background: Rectangle { color: Theme.popupBackground; radius: Theme.popupRadius; border.color: Theme.popupBorder }

    Column {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 14
        Text {
            objectName: "deleteQuestion"
            text: dialog.paths.length > 1 ? "Xóa " + dialog.paths.length + " khung hình?"
                                          : "Xóa khung hình này?"
            color: Theme.textPrimary
            font.pixelSize: 22
            font.bold: true
        }
        Text {
            text: "Hành động này không thể hoàn tác."
            color: Theme.errorSoftText
            font.pixelSize: 16
        }
        Item { width: 1; height: 8 }
        Row {
            anchors.right: parent.right
            spacing: 12
            Button {
                text: "Hủy"
                onClicked: dialog.close()
            }
            Button {
                objectName: "deleteConfirmButton"
                text: "Xóa"
                onClicked: dialog.confirm()
                palette.button: Theme.errorStrong
                palette.buttonText: Theme.textPrimary
            }
        }
    }
}
