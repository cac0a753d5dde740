import QtQuick
import QtQuick.VirtualKeyboard
import "../js/ShellLayout.js" as ShellLayout

// The on-screen keyboard, centred on the bottom edge of the area it fills
// (the window) and shown while the input method asks for it.
Item {
    id: area

    property real widthFactor: 0.42
    readonly property Item panel: inputPanel

    InputPanel {
        id: inputPanel
        objectName: "inputPanel"
        width: ShellLayout.keyboardWidth(area.width, area.widthFactor)
        x: Math.round((area.width - width) / 2)
        y: area.height - height
        visible: Qt.inputMethod.visible
    }
}
