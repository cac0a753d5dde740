import QtQuick
import QtQuick.Controls
import "../../theme"

// Asks for a frame's new name (without ".png").
Popup {
    id: dialog

    property string path: ""
    readonly property string trimmedName: nameField.text.trim()

    signal renameRequested(string path, string newName)

    function openFor(currentName, framePath) {
        path = framePath
        nameField.text = currentName
        open()
        nameField.forceActiveFocus()
    }

    function confirm() {
        if (trimmedName === "")
            return
        renameRequested(path, trimmedName)
        close()
    }

    parent: Overlay.overlay
    modal: true
    width: 520
    height: 240
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 3) : 0
    background: Rectangle { color: Theme.popupBackground; radius: Theme.popupRadius; border.color: Theme.popupBorder }
    onOpened: nameField.forceActiveFocus()
    onClosed: Qt.inputMethod.hide()

    Column {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 18
        Text {
            text: "Đổi tên khung hình"
            color: Theme.textPrimary
            font.pixelSize: 22
            font.bold: true
        }
        TextField {
            id: nameField
            objectName: "renameField"
            width: parent.width
            placeholderText: "Tên mới (không cần .png)..."
            font.pixelSize: 18
            onAccepted: dialog.confirm()
        }
        Row {
            anchors.right: parent.right
            spacing: 12
            Button {
                text: "Hủy"
                onClicked: dialog.close()
            }
            Button {
                objectName: "renameConfirmButton"
                text: "Đổi tên"
                enabled: dialog.trimmedName !== ""
                highlighted: true
                onClicked: dialog.confirm()
            }
        }
    }
}
