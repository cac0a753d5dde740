import QtQuick
import "../js/EditFocus.js" as EditFocus
import "../js/ShellLayout.js" as ShellLayout
import "../theme"

// Round "✕" that sits on the on-screen keyboard's top right corner and hides
// the keyboard. It ends the edit it was typed into, so that the field stores
// what it shows (hiding alone leaves the focus, and the edit, open).
Rectangle {
    id: button

    required property Item keyboardPanel

    parent: keyboardPanel ? keyboardPanel.parent : null
    z: keyboardPanel ? keyboardPanel.z + 1 : 1
    visible: keyboardPanel ? keyboardPanel.visible : false

    width: ShellLayout.keyboardCloseSize(keyboardPanel ? keyboardPanel.width : 0,
                                         parent ? parent.height : undefined)
    height: width
    radius: width / 2
    x: keyboardPanel ? keyboardPanel.x + keyboardPanel.width - width : 0
    y: keyboardPanel ? keyboardPanel.y - 1.15 * height : 0
    color: closeArea.pressed ? Theme.keyboardCloseFill : Theme.controlBackground
    border.color: Theme.veil50
    border.width: 1

    Text {
        anchors.centerIn: parent
        text: "✕"
        color: Theme.textPrimary
        font.pixelSize: Math.max(1, button.height * 0.45)
    }

    MouseArea {
        id: closeArea
        anchors.fill: parent
        onClicked: {
            EditFocus.finishEditing(button.Window.activeFocusItem, null)
            Qt.inputMethod.hide()
        }
    }
}
