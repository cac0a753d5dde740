import QtQuick
import "../../theme"

// The "⤡" resize handle at a box's corner: reports the pointer's travel
// since the press, in the coordinates of the overlay area.
Rectangle {
    id: handle

    property real size: 28
    property real startValue: 0
    // travel is measured in this item's coordinates (the overlay area)
    property Item frame: parent ? parent.parent : null
    signal started()
    signal moved(real dx, real dy)

    width: size
    height: size
    radius: 4
    color: Theme.accent
    border.width: 1
    border.color: Theme.lightBorder

    Text {
        anchors.centerIn: parent
        text: "⤡"
        color: Theme.textPrimary
        font.pixelSize: Math.max(8, handle.size * 0.7)
        font.bold: true
    }
    MouseArea {
        anchors.fill: parent
        anchors.margins: -6
        preventStealing: true
        property point origin
        onPressed: (m) => {
            origin = mapToItem(handle.frame, m.x, m.y)
            handle.started()
        }
        onPositionChanged: (m) => {
            var p = mapToItem(handle.frame, m.x, m.y)
            handle.moved(p.x - origin.x, p.y - origin.y)
        }
    }
}
