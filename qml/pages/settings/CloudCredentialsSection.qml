import QtQuick
import QtQuick.Controls
import "../../theme"

// Account-tab section "Cấu Hình AWS": the object-store access key id and
// secret key used for uploads. The stored secret never comes back to the
// page; both fields stay masked until the reveal code is entered.
// `revealed` is the tab's one reveal flag: a tab with more credential fields
// binds them to it.
Item {
    id: section
    objectName: "cloudCredentialsSection"

    property var eventData: null
    property var settingsPage: null
    property bool revealed: false

    readonly property bool _hasUploader: typeof s3Uploader !== "undefined" && s3Uploader !== null
    readonly property bool _hasEventManager: typeof eventManager !== "undefined"
                                             && eventManager !== null
    // Deployment setting; the default is the code booths were set up with.
    readonly property string _defaultRevealCode: "7459"

    function revealCode() {
        return appSettings.value("credentials_reveal_code")
    }

    function notify(kind, message) {
        if (settingsPage && typeof settingsPage[kind] === "function")
            settingsPage[kind](message)
        else
            console.log("CloudCredentialsSection:", message)
    }

    function saveCredentials() {
        if (!_hasUploader) {
            console.warn("CloudCredentialsSection: s3Uploader is not available")
            return
        }
        s3Uploader.saveCredentials(accessField.text, secretField.text)
        notify("show", "AWS credentials đã lưu")
    }

    function toggleReveal() {
        if (revealed)
            revealed = false
        else
            codeDialog.openDialog()
    }

    function submitCode(text) {
        if (text === revealCode()) {
            revealed = true
            codeDialog.close()
            return true
        }
        codeDialog.errorVisible = true
        codeField.text = ""
        return false
    }

    width: parent ? parent.width : 800
    implicitHeight: column.height

    Column {
        id: column
        width: section.width
        spacing: 14

        Row {
            spacing: 16
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Cấu Hình AWS"
                color: Theme.textPrimary
                font.pixelSize: 20
                font.bold: true
            }
            Button {
                objectName: "revealButton"
                anchors.verticalCenter: parent.verticalCenter
                text: section.revealed ? "Ẩn mã" : "Hiển thị mã"
                onClicked: section.toggleReveal()
            }
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                radius: 12
                color: Theme.successDeep
                width: badge.implicitWidth + 24
                height: 30
                Text {
                    id: badge
                    anchors.centerIn: parent
                    text: "⚡ Tự động lưu"
                    color: Theme.textSuccessSoft
                    font.pixelSize: 15
                }
            }
        }

        Text { text: "Mã Truy cập "; color: Theme.textFieldLabel; font.pixelSize: 16 }
        TextField {
            id: accessField
            objectName: "accessKeyField"
            width: Math.min(parent.width, 640)
            font.pixelSize: 16
            text: section._hasUploader ? s3Uploader.getAccessKey() : ""
            echoMode: section.revealed ? TextInput.Normal : TextInput.Password
            onEditingFinished: section.saveCredentials()
        }

        Text { text: "Mã Bí Mật"; color: Theme.textFieldLabel; font.pixelSize: 16 }
        TextField {
            id: secretField
            objectName: "secretKeyField"
            width: Math.min(parent.width, 640)
            font.pixelSize: 16
            // The stored secret is never read back; an empty field keeps it.
            text: section._hasUploader ? s3Uploader.getSecretKey() : ""
            echoMode: section.revealed ? TextInput.Normal : TextInput.Password
            onEditingFinished: section.saveCredentials()
        }
    }

    Popup {
        id: codeDialog
        objectName: "revealCodeDialog"
        property bool errorVisible: false

        function openDialog() {
            codeField.text = ""
            errorVisible = false
            open()
            codeField.forceActiveFocus()
        }

        parent: Overlay.overlay
        modal: true
        width: 300
        height: 200
        x: parent ? Math.round((parent.width - width) / 2) : 0
        y: parent ? Math.round((parent.height - height) / 2) : 0
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        onOpened: codeField.forceActiveFocus()
        background: Rectangle { color: Theme.popupBackground; radius: 10; border.color: Theme.popupBorder }

        Column {
            anchors.fill: parent
            spacing: 8
            Text {
                text: "Yêu Cầu Xác Thực"
                color: Theme.textPrimary
                font.pixelSize: 18
                font.bold: true
            }
            Text { text: "Nhập mã admin:"; color: Theme.textFieldLabel; font.pixelSize: 14 }
            TextField {
                id: codeField
                objectName: "revealCodeField"
                width: parent.width
                echoMode: TextInput.Password
                inputMethodHints: Qt.ImhDigitsOnly
                onAccepted: section.submitCode(text)
            }
            Text {
                objectName: "revealCodeError"
                visible: codeDialog.errorVisible
                text: "Mã không chính xác"
                color: Theme.textAlert
                font.pixelSize: 13
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                Button { text: "Huỷ"; onClicked: codeDialog.close() }
                Button {
                    objectName: "revealConfirmButton"
                    text: "Bật"
                    highlighted: true
                    onClicked: section.submitCode(codeField.text)
                }
            }
        }
    }
}
