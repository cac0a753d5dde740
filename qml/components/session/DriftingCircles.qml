import QtQuick

// Faint circles drifting between random points of the parent, each leg
// taking minMs..maxMs. They move only while "running" is true.
Item {
    id: field

    property int count: 12
    property bool running: true
    property int minMs: 6000
    property int maxMs: 18000
    property color color: "#ffffff"
    property real maxOpacity: 0.05

    anchors.fill: parent

    Repeater {
        model: field.count
        Rectangle {
            id: circle
            required property int index
            readonly property real size: 80 + ((index * 97) % 260)
            width: size
            height: size
            radius: size / 2
            color: field.color
            opacity: field.maxOpacity * (0.45 + ((index * 37) % 55) / 100)
            x: Math.random() * Math.max(1, field.width - size)
            y: Math.random() * Math.max(1, field.height - size)

            function nextLeg() {
                drift.duration = field.minMs + Math.random() * (field.maxMs - field.minMs)
                driftX.to = Math.random() * Math.max(1, field.width - size)
                driftY.to = Math.random() * Math.max(1, field.height - size)
            }

            ParallelAnimation {
                id: drift
                property int duration: 10000
                running: field.running && field.visible
                loops: 1
                NumberAnimation {
                    id: driftX
                    target: circle; property: "x"; duration: drift.duration
                    easing.type: Easing.InOutSine
                }
                NumberAnimation {
                    id: driftY
                    target: circle; property: "y"; duration: drift.duration
                    easing.type: Easing.InOutSine
                }
                onFinished: {
                    circle.nextLeg()
                    if (field.running && field.visible)
                        drift.restart()
                }
            }
            Component.onCompleted: nextLeg()
        }
    }
}
