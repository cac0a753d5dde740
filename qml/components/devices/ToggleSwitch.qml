import QtQuick

// A pill toggle that only shows `checked`; its owner handles the click.
Rectangle {
    id: toggle

    property bool checked: false

    implicitWidth: 64
    implicitHeight: 34
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    color: checked ? "#2f7cf6" : "#4a5060"

    Rectangle {
        width: parent.height - 6
        height: width
        radius: width / 2
        y: 3
        x: toggle.checked ? toggle.width - width - 3 : 3
        color: "#ffffff"
        Behavior on x { NumberAnimation { duration: 120 } }
    }
}
