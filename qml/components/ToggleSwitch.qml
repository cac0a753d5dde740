import QtQuick
import "../theme"

// An on/off switch for touch screens: coloured track with the knob on the
// right when on, grey with the knob on the left when off. A tap emits
// toggled(newState); the owner decides and sets `checked`. Owners that lay
// their own MouseArea over the switch (a whole card or row) take the tap
// themselves.
Item {
    id: toggle

    property bool checked: false
    // The smaller pill of the device settings: less tall, a lighter blue and
    // a knob that slides, to sit in a card or beside a label.
    property bool compact: false
    // Cards that keep their own shade of the track set these.
    property color checkedColor: compact ? Theme.deviceAccent : Theme.accent
    property color uncheckedColor: Theme.switchOff
    // Whether the knob slides or snaps to its new side.
    property bool animated: compact

    signal toggled(bool on)

    readonly property int _inset: compact ? 3 : 4

    implicitWidth: compact ? 64 : 84
    implicitHeight: compact ? 34 : 44

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: toggle.checked ? toggle.checkedColor : toggle.uncheckedColor
    }
    Rectangle {
        width: toggle.height - 2 * toggle._inset
        height: width
        radius: width / 2
        y: toggle._inset
        x: toggle.checked ? toggle.width - width - toggle._inset : toggle._inset
        color: Theme.lightFill
        Behavior on x {
            enabled: toggle.animated
            NumberAnimation { duration: 120 }
        }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: toggle.toggled(!toggle.checked)
    }
}
