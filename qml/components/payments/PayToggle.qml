import QtQuick
import QtQuick.Controls

// The on/off switch of the payment settings, drawn large enough to touch.
Switch {
    id: control

    implicitWidth: 76
    implicitHeight: 40
    padding: 0

    indicator: Rectangle {
        x: 0
        y: (control.height - height) / 2
        width: 72
        height: 36
        radius: 18
        color: control.checked ? "#1e7eea" : "#4a4f5c"
        opacity: control.enabled ? 1 : 0.5
        Rectangle {
            x: control.checked ? parent.width - width - 4 : 4
            y: 4
            width: 28
            height: 28
            radius: 14
            color: "#ffffff"
            Behavior on x { NumberAnimation { duration: 120 } }
        }
    }
    contentItem: Item {}
}
