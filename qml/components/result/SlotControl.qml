import QtQuick
import "../../theme"

// The touch surface of one layout slot on the arrangement page: its border,
// the empty-slot tint and number, the clear button, and the gestures (drag,
// two-finger pinch, wheel, tap) reported to the page as signals.
Item {
    id: control

    property int slotNumber: 0
    property bool filled: false
    property bool selected: false
    property bool editing: false
    property real labelSize: 24

    signal tapped()
    signal clearClicked()
    signal dragStarted()
    signal dragMoved(real dx, real dy)
    signal dragEnded()
    signal pinchStarted()
    signal pinchChanged(real factor)
    signal pinchEnded()
    signal wheelTurned(real angleDeltaY)
    // a horizontal swipe over an empty slot, for the frame switcher
    signal swiped(real dx)

    // tint and number of an empty slot
    Rectangle {
        id: tint
        anchors.fill: parent
        visible: !control.filled
        color: control.selected ? Theme.infoAccentFill : Theme.slotHighlightFill
        SequentialAnimation on opacity {
            running: control.selected && !control.filled
            loops: Animation.Infinite
            NumberAnimation { from: 1.0; to: 0.4; duration: 800 }
            NumberAnimation { from: 0.4; to: 1.0; duration: 800 }
            onRunningChanged: if (!running) tint.opacity = 1
        }
        Text {
            objectName: "slotNumber"
            anchors.centerIn: parent
            text: control.slotNumber
            color: Theme.textPrimary
            style: Text.Outline
            styleColor: Theme.textOutline
            font.pixelSize: Math.max(1, control.labelSize)
            font.bold: true
        }
    }

    PinchArea {
        anchors.fill: parent
        enabled: control.filled
        onPinchStarted: control.pinchStarted()
        onPinchUpdated: (pinch) => control.pinchChanged(pinch.scale)
        onPinchFinished: control.pinchEnded()

        MouseArea {
            id: mouse
            anchors.fill: parent
            preventStealing: dragging
            property real startX: 0
            property real startY: 0
            property bool dragging: false
            onPressed: (m) => {
                startX = m.x
                startY = m.y
                dragging = false
            }
            onPositionChanged: (m) => {
                if (!control.filled)
                    return
                var dx = m.x - startX
                var dy = m.y - startY
                if (!dragging && Math.abs(dx) + Math.abs(dy) > 3) {
                    dragging = true
                    control.dragStarted()
                }
                if (dragging)
                    control.dragMoved(dx, dy)
            }
            onReleased: (m) => {
                if (dragging) {
                    dragging = false
                    control.dragEnded()
                } else if (!control.filled && Math.abs(m.x - startX) > 80) {
                    control.swiped(m.x - startX)
                } else {
                    control.tapped()
                }
            }
            onCanceled: {
                if (dragging) {
                    dragging = false
                    control.dragEnded()
                }
            }
            onWheel: (wheel) => {
                if (control.filled && wheel.angleDelta.y !== 0)
                    control.wheelTurned(wheel.angleDelta.y)
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.width: control.editing || control.selected ? 4 : (control.filled ? 0 : 2)
        border.color: control.editing ? Theme.attentionBorder : control.selected ? Theme.infoAccent : Theme.slotHighlight
    }

    Rectangle {
        visible: control.editing
        x: 6
        y: 6
        width: editLabel.implicitWidth + 16
        height: editLabel.implicitHeight + 8
        radius: 6
        color: Theme.scrim80
        Text {
            id: editLabel
            anchors.centerIn: parent
            text: "✋ Kéo · 🔍 Cuộn/2 ngón để zoom"
            color: Theme.textPrimary
            font.pixelSize: 14
        }
    }

    Rectangle {
        objectName: "clearButton"
        visible: control.filled
        width: 50
        height: 50
        radius: 25
        x: parent.width - width / 2 - 4
        y: -height / 2 + 4
        z: 2
        color: clearArea.pressed ? Theme.errorDeep : Theme.error
        border.width: 2
        border.color: Theme.lightBorder
        Text {
            anchors.centerIn: parent
            text: "✕"
            color: Theme.textPrimary
            font.pixelSize: 24
            font.bold: true
        }
        MouseArea {
            id: clearArea
            anchors.fill: parent
            onClicked: control.clearClicked()
        }
    }
}
