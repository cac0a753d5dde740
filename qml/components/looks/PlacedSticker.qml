import QtQuick
import "../../js/FileUrl.js" as FileUrl
import "../../theme"

// A sticker placed on the filter page's preview. Its centre, width and angle
// are fractions of the image frame it sits in (the parent); the frame owner
// keeps the list and applies the changes this item reports.
Item {
    id: sticker

    property var entry: ({})
    property bool selected: false
    property real frameWidth: parent ? parent.width : 0
    property real frameHeight: parent ? parent.height : 0
    // Scale of the zoomed view, so the handles keep their size on screen.
    property real viewScale: 1

    signal selectRequested()
    signal moved(real xN, real yN)
    signal resized(real wN)
    signal rotated(real rot)
    signal removeRequested()

    readonly property real _aspect: image.implicitWidth > 0
                                    ? image.implicitHeight / image.implicitWidth : 1

    function clamp(v, lo, hi) { return Math.max(lo, Math.min(hi, v)) }

    width: Math.max(1, (entry.wN || 0.25) * frameWidth)
    height: width * _aspect
    x: (entry.xN || 0) * frameWidth - width / 2
    y: (entry.yN || 0) * frameHeight - height / 2
    rotation: entry.rot || 0
    z: selected ? 10 : 1

    Image {
        id: image
        anchors.fill: parent
        source: FileUrl.toFileUrl(sticker.entry.path)
        fillMode: Image.Stretch
        smooth: true
        asynchronous: true
    }

    Rectangle {
        anchors.fill: parent
        anchors.margins: -4
        visible: sticker.selected
        color: "transparent"
        border.color: Theme.selectionAccent
        border.width: 3 / sticker.viewScale
        radius: 4
    }

    PinchArea {
        anchors.fill: parent
        property real startW: 0.25
        property real startRot: 0
        onPinchStarted: {
            startW = sticker.entry.wN || 0.25
            startRot = sticker.entry.rot || 0
            sticker.selectRequested()
        }
        onPinchUpdated: (pinch) => {
            sticker.resized(sticker.clamp(startW * pinch.scale, 0.05, 1.5))
            sticker.rotated(startRot + pinch.rotation)
        }

        MouseArea {
            anchors.fill: parent
            property point pressFrame
            property real startX: 0
            property real startY: 0
            onPressed: (mouse) => {
                sticker.selectRequested()
                pressFrame = mapToItem(sticker.parent, mouse.x, mouse.y)
                startX = sticker.entry.xN || 0
                startY = sticker.entry.yN || 0
            }
            onPositionChanged: (mouse) => {
                if (sticker.frameWidth <= 0 || sticker.frameHeight <= 0)
                    return
                var p = mapToItem(sticker.parent, mouse.x, mouse.y)
                sticker.moved(sticker.clamp(startX + (p.x - pressFrame.x) / sticker.frameWidth,
                                            0, 1),
                              sticker.clamp(startY + (p.y - pressFrame.y) / sticker.frameHeight,
                                            0, 1))
            }
        }
    }

    // Corner "✕": removes the sticker.
    Rectangle {
        objectName: "removeHandle"
        visible: sticker.selected
        width: 44 / sticker.viewScale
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
            onClicked: sticker.removeRequested()
        }
    }

    // Corner "⤡": scales by the finger's distance from the centre.
    Rectangle {
        objectName: "scaleHandle"
        visible: sticker.selected
        width: 44 / sticker.viewScale
        height: width
        radius: width / 2
        x: sticker.width - width / 2
        y: sticker.height - height / 2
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
            property real startW: 0.25
            function distance(mouse) {
                var p = mapToItem(sticker.parent, mouse.x, mouse.y)
                var cx = (sticker.entry.xN || 0) * sticker.frameWidth
                var cy = (sticker.entry.yN || 0) * sticker.frameHeight
                return Math.sqrt((p.x - cx) * (p.x - cx) + (p.y - cy) * (p.y - cy))
            }
            onPressed: (mouse) => {
                startDistance = Math.max(1, distance(mouse))
                startW = sticker.entry.wN || 0.25
            }
            onPositionChanged: (mouse) => {
                sticker.resized(sticker.clamp(startW * distance(mouse) / startDistance,
                                              0.05, 1.5))
            }
        }
    }
}
