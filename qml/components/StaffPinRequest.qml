import QtQuick
import QtQuick.Controls
import "../js/StaffLock.js" as StaffLock
import "../theme"

// Asks for the staff-lock PIN before a locked settings tab opens; an open
// tab is granted at once. Unlocking is not remembered.
Item {
    id: staffPin

    property int pendingTab: -1
    property bool _wrong: false

    signal granted(int tabIndex)

    function request(tabIndex) {
        if (!StaffLock.isTabLocked(typeof eventManager !== "undefined" ? eventManager : null,
                                   tabIndex)) {
            granted(tabIndex)
            return
        }
        pendingTab = tabIndex
        dialog.open()
    }

    function submit() {
        var expected = StaffLock.staffPin(typeof eventManager !== "undefined" ? eventManager
                                                                              : null)
        if (expected !== null && pinField.text === expected) {
            var tab = pendingTab
            dialog.close()
            granted(tab)
            return
        }
        _wrong = true
        pinField.text = ""
    }

    Popup {
        id: dialog
        objectName: "staffPinDialog"
        parent: Overlay.overlay
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        width: 420
        padding: 24
        x: Math.round(((parent ? parent.width : width) - width) / 2)
        y: Math.round(((parent ? parent.height : height) - height) / 2)

        onOpened: {
            staffPin._wrong = false
            pinField.text = ""
            pinField.forceActiveFocus()
        }
        onClosed: Qt.inputMethod.hide()

        background: Rectangle {
            radius: 18
            color: Theme.dialogBackground
            border.color: Theme.cardBorder
        }

        Column {
            width: parent.width
            spacing: 14
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "🔒"
                font.pixelSize: 40
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Mục này cần mật khẩu"
                color: Theme.textPrimary
                font.pixelSize: 24
                font.bold: true
            }
            Text {
                objectName: "staffPinSubtitle"
                anchors.horizontalCenter: parent.horizontalCenter
                text: staffPin._wrong ? "Mật khẩu không đúng!" : StaffLock.tabName(staffPin.pendingTab)
                color: staffPin._wrong ? Theme.textDanger : Theme.textPinHint
                font.pixelSize: 18
            }
            TextField {
                id: pinField
                objectName: "staffPinField"
                width: parent.width
                height: 52
                font.pixelSize: 22
                horizontalAlignment: Text.AlignHCenter
                echoMode: TextInput.Password
                inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhSensitiveData
                                  | Qt.ImhNoPredictiveText
                placeholderText: "Nhập mật khẩu..."
                onTextEdited: staffPin._wrong = false
                onAccepted: staffPin.submit()
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 14
                Button {
                    objectName: "staffPinCancel"
                    focusPolicy: Qt.NoFocus
                    width: 170
                    height: 52
                    text: "Hủy"
                    onClicked: dialog.close()
                }
                Button {
                    objectName: "staffPinUnlock"
                    focusPolicy: Qt.NoFocus
                    width: 170
                    height: 52
                    text: "Mở khóa"
                    highlighted: true
                    onClicked: staffPin.submit()
                }
            }
        }
    }
}
