import QtQuick

// A large on/off switch for touch screens: blue track with the knob on the
// right when on, grey with the knob on the left when off. A tap emits
// toggled(newState); the owner decides and sets `checked`.
Item {
    id: toggle

    property bool checked: false

    signal toggled(bool on)

    implicitWidth: 84
    implicitHeight: 44

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: toggle.checked ? "#1e7eea" : "#4a5060"
    }
    Rectangle {
        width: toggle.height - 8
        height: width
        radius: width / 2
        y: 4
        x: toggle.checked ? toggle.width - width - 4 : 4
        color: "#ffffff"
    }
    MouseArea {
        anchors.fill: parent
        onClicked: toggle.toggled(!toggle.checked)
    }
}
