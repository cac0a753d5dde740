import QtQuick
import "../../theme"

// A text placed on the filter page's preview, centred on its point and
// rotated; its size is a fraction of the image frame's height.
Item {
    id: placed

    property var entry: ({})
    property bool selected: false
    property real frameWidth: parent ? parent.width : 0
    property real frameHeight: parent ? parent.height : 0
    property real viewScale: 1

    signal selectRequested()
    signal moved(real xN, real yN)
    signal resized(real fontSize)
    signal rotated(real rot)
    signal removeRequested()

    function clamp(v, lo, hi) { return Math.max(lo, Math.min(hi, v)) }

    width: Math.max(label.implicitWidth, 10) + 16
    height: Math.max(label.implicitHeight, 10) + 8
    x: (entry.xN || 0) * frameWidth - width / 2
    y: (entry.yN || 0) * frameHeight - height / 2
    rotation: entry.rot || 0
    z: selected ? 20 : 5

    Text {
        id: label
        anchors.centerIn: parent
        text: String(placed.entry.text || "")
        color: placed.entry.colorHex || "#ffffff"
        font.family: placed.entry.fontFamily || "Arial"
        font.pixelSize: Math.max(8, Math.round((placed.entry.fontSize || 0.06)
                                               * placed.frameHeight))
        font.bold: placed.entry.bold === true
        font.italic: placed.entry.italic === true
        style: Text.Outline
        styleColor: Theme.scrim25
    }

    Rectangle {
        anchors.fill: parent
        visible: placed.selected
        color: "transparent"
        border.color: Theme.selectionAccent
        border.width: 3 / placed.viewScale
        radius: 4
    }

    PinchArea {
        anchors.fill: parent
        property real startSize: 0.06
        property real startRot: 0
        onPinchStarted: {
            startSize = placed.entry.fontSize || 0.06
            startRot = placed.entry.rot || 0
            placed.selectRequested()
        }
        onPinchUpdated: (pinch) => {
            placed.resized(placed.clamp(startSize * pinch.scale, 0.02, 0.25))
            placed.rotated(startRot + pinch.rotation)
        }
        MouseArea {
            anchors.fill: parent
            property point pressFrame
            property real startX: 0
            property real startY: 0
            onPressed: (mouse) => {
                placed.selectRequested()
                pressFrame = mapToItem(placed.parent, mouse.x, mouse.y)
                startX = placed.entry.xN || 0
                startY = placed.entry.yN || 0
            }
            onPositionChanged: (mouse) => {
                if (placed.frameWidth <= 0 || placed.frameHeight <= 0)
                    return
                var p = mapToItem(placed.parent, mouse.x, mouse.y)
                placed.moved(placed.clamp(startX + (p.x - pressFrame.x) / placed.frameWidth, 0, 1),
                             placed.clamp(startY + (p.y - pressFrame.y) / placed.frameHeight,
                                          0, 1))
            }
        }
    }

    Rectangle {
        visible: placed.selected
        width: 40 / placed.viewScale
        height: width
        radius: width / 2
        x: -width / 2
        y: -height / 2
        color: Theme.error
        Text {
            anchors.centerIn: parent
            text: "✕"
            color: Theme.textPrimary
            font.pixelSize: Math.max(1, parent.width * 0.5)
            font.bold: true
        }
        MouseArea {
            anchors.fill: parent
            onClicked: placed.removeRequested()
        }
    }

    Rectangle {
        visible: placed.selected
        width: 40 / placed.viewScale
        height: width
        radius: width / 2
        x: placed.width - width / 2
        y: placed.height - height / 2
        color: Theme.selectionAccent
        Text {
            anchors.centerIn: parent
            text: "⤡"
            color: Theme.textPrimary
            font.pixelSize: Math.max(1, parent.width * 0.55)
            font.bold: true
        }
        MouseArea {
            anchors.fill: parent
            property real startDistance: 1
            property real startSize: 0.06
            function distance(mouse) {
                var p = mapToItem(placed.parent, mouse.x, mouse.y)
                var cx = (placed.entry.xN || 0) * placed.frameWidth
                var cy = (placed.entry.yN || 0) * placed.frameHeight
                return Math.sqrt((p.x - cx) * (p.x - cx) + (p.y - cy) * (p.y - cy))
            }
            onPressed: (mouse) => {
                startDistance = Math.max(1, distance(mouse))
                startSize = placed.entry.fontSize || 0.06
            }
            onPositionChanged: (mouse) => {
                placed.resized(placed.clamp(startSize * distance(mouse) / startDistance,
                                            0.02, 0.25))
            }
        }
    }
}
