pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import "../theme"

// Modal admin PIN popup. Emits accepted() when the typed PIN equals the app
// setting "admin_pin" (or, while that is not stored, the default admin PIN),
// rejected() on "Hủy". A wrong PIN clears the field and shakes the dialog;
// the wrong-PIN text stays until the next key. The dialog's buttons never
// take the focus, so the PIN field keeps it and the on-screen keyboard stays.
Popup {
    id: dialog

    property string subtitle: "Yêu cầu xác thực để vào Cài đặt"
    // Fallback of "admin_pin" while the operator has set none; the window
    // passes the program's default, other callers get it from eventManager.
    property string defaultPin: ""
    // Set for an action that checks the PIN itself: the typed PIN goes out in
    // pinSubmitted, and the action answers with grant() or refuse().
    property bool checkedByCaller: false

    property bool _wrong: false
    property real _shakeOffset: 0
    readonly property real _keyboardHeight: Qt.inputMethod.visible
                                            ? Qt.inputMethod.keyboardRectangle.height : 0

    signal accepted()
    signal rejected()
    signal pinSubmitted(string pin)

    parent: Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    width: 540
    padding: 28
    x: Math.round(((parent ? parent.width : width) - width) / 2) + _shakeOffset
    y: Math.max(16, ((parent ? parent.height : height) - _keyboardHeight - height) / 2)
    Behavior on y { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }

    function expectedPin() {
        // A stored empty PIN is a valid (empty) password; an absent one falls
        // back to the default. Without any known PIN nothing is accepted.
        // Settings that cannot be read are not "no PIN stored": accept nothing.
        if (typeof eventManager !== "undefined" && eventManager
                && typeof eventManager.appSettingsReadable === "function"
                && !eventManager.appSettingsReadable())
            return null
        if (appSettings.isStored("admin_pin"))
            return appSettings.value("admin_pin")
        var fallback = defaultPin
        if (fallback.length === 0 && typeof eventManager !== "undefined" && eventManager
                && typeof eventManager.defaultAdminPin === "function")
            fallback = eventManager.defaultAdminPin()
        return fallback.length > 0 ? fallback : null
    }

    function submit() {
        if (checkedByCaller) {
            pinSubmitted(pinField.text)
            return
        }
        var expected = expectedPin()
        if (expected !== null && pinField.text === expected)
            grant()
        else
            refuse()
    }

    function grant() {
        close()
        accepted()
    }

    function refuse() {
        _wrong = true
        pinField.text = ""
        pinField.forceActiveFocus()
        shake.restart()
    }

    function cancel() {
        close()
        rejected()
    }

    onOpened: {
        _wrong = false
        pinField.text = ""
        pinField.forceActiveFocus()
    }
    onAboutToShow: {
        _wrong = false
        pinField.text = ""
    }
    onClosed: Qt.inputMethod.hide()

    SequentialAnimation {
        id: shake
        objectName: "shakeAnimation"
        NumberAnimation { target: dialog; property: "_shakeOffset"; to: -14; duration: 50 }
        NumberAnimation { target: dialog; property: "_shakeOffset"; to: 14; duration: 50 }
        NumberAnimation { target: dialog; property: "_shakeOffset"; to: -10; duration: 50 }
        NumberAnimation { target: dialog; property: "_shakeOffset"; to: 10; duration: 50 }
        NumberAnimation { target: dialog; property: "_shakeOffset"; to: 0; duration: 50 }
    }

    background: Rectangle {
        radius: 20
        color: Theme.dialogBackground
        border.color: Theme.cardBorder
        border.width: 1
    }

    Column {
        width: parent.width
        spacing: 18

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "🔐"
            font.pixelSize: 44
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Nhập mật khẩu Admin"
            color: Theme.textPrimary
            font.pixelSize: 26
            font.bold: true
        }
        Text {
            objectName: "subtitleText"
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: dialog._wrong ? "Mật khẩu không đúng!" : dialog.subtitle
            color: dialog._wrong ? Theme.textDanger : Theme.textPinHint
            font.pixelSize: 18
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 14
            Repeater {
                model: 6
                Rectangle {
                    id: dot
                    required property int index
                    readonly property bool filled: index < pinField.text.length
                    width: 18
                    height: 18
                    radius: 9
                    color: filled ? (dialog._wrong ? Theme.danger : Theme.accent) : "transparent"
                    border.color: dialog._wrong ? Theme.danger : Theme.pinFieldBorder
                    border.width: 2
                    onFilledChanged: {
                        if (filled && index === pinField.text.length - 1)
                            pop.restart()
                    }
                    SequentialAnimation {
                        id: pop
                        NumberAnimation { target: dot; property: "scale"; to: 1.4; duration: 70 }
                        NumberAnimation { target: dot; property: "scale"; to: 1.0; duration: 70 }
                    }
                }
            }
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 10
            TextField {
                id: pinField
                objectName: "pinField"
                width: 380
                height: 56
                font.pixelSize: 22
                echoMode: TextInput.Password
                inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                maximumLength: 6
                placeholderText: "Nhập mật khẩu..."
                onTextEdited: dialog._wrong = false
                onAccepted: dialog.submit()
            }
            Button {
                objectName: "backspaceButton"
                width: 64
                height: 56
                text: "⌫"
                font.pixelSize: 22
                focusPolicy: Qt.NoFocus
                onClicked: {
                    dialog._wrong = false
                    pinField.text = pinField.text.slice(0, -1)
                }
            }
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 16
            Button {
                objectName: "cancelButton"
                focusPolicy: Qt.NoFocus
                width: 200
                height: 56
                text: "Hủy"
                font.pixelSize: 20
                onClicked: dialog.cancel()
            }
            Button {
                objectName: "confirmButton"
                focusPolicy: Qt.NoFocus
                width: 200
                height: 56
                text: "Xác nhận"
                font.pixelSize: 20
                highlighted: true
                onClicked: dialog.submit()
            }
        }
    }
}
