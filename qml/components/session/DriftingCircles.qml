pragma ComponentBehavior: Bound
import QtQuick
import "../../theme"

// Faint circles drifting between random points of the parent, each leg
// taking minMs..maxMs (eased in and out). They move only while "running" is
// true. The positions advance in steps of stepMs rather than every frame:
// the circles are faint and slow (tens of pixels a second), and every step
// repaints the screen under them, which on an idle booth is most of its work.
Item {
    id: field

    property int count: 12
    property bool running: true
    property int minMs: 6000
    property int maxMs: 18000
    property color color: Theme.lightFill
    property real maxOpacity: 0.05
    property int stepMs: 150

    readonly property bool moving: running && visible

    anchors.fill: parent

    function _eachCircle(fn) {
        for (var i = 0; i < circles.count; ++i) {
            var circle = circles.itemAt(i)
            if (circle)
                fn(circle)
        }
    }

    // A stopped drift starts again from where the circles stand, with a
    // whole leg to its target.
    onMovingChanged: {
        if (moving) {
            var now = Date.now()
            _eachCircle(function(circle) { circle.resume(now) })
        }
    }

    Timer {
        objectName: "driftStep"
        interval: field.stepMs
        repeat: true
        running: field.moving
        onTriggered: {
            var now = Date.now()
            field._eachCircle(function(circle) { circle.step(now) })
        }
    }

    Repeater {
        id: circles
        model: field.count
        Rectangle {
            id: circle
            required property int index
            // An even whole number: Qt Quick's software adaptation blits a
            // circle of even diameter as one picture, while an odd one is
            // painted as four corners with a 1-px cross of fills between them
            // that rounds apart from the corners and shows as seams.
            readonly property int size: 80 + 2 * Math.round(((index * 97) % 260) / 2)
            property real fromX: 0
            property real fromY: 0
            property real toX: 0
            property real toY: 0
            property double legStart: 0
            property int legMs: 10000
            width: size
            height: size
            radius: size / 2
            color: field.color
            opacity: field.maxOpacity * (0.45 + ((index * 37) % 55) / 100)
            x: Math.random() * Math.max(1, field.width - size)
            y: Math.random() * Math.max(1, field.height - size)

            function nextLeg(now) {
                fromX = x
                fromY = y
                toX = Math.random() * Math.max(1, field.width - size)
                toY = Math.random() * Math.max(1, field.height - size)
                legMs = field.minMs + Math.random() * (field.maxMs - field.minMs)
                legStart = now
            }

            function resume(now) {
                if (legStart === 0)
                    return // no leg yet: the first step starts one
                fromX = x
                fromY = y
                legStart = now
            }

            function step(now) {
                // The first leg starts at the first step, once the field has its size (the
                // starting point follows the size until then).
                if (legStart === 0) {
                    nextLeg(now)
                    return
                }
                var t = (now - legStart) / Math.max(1, legMs)
                if (t >= 1) {
                    x = toX
                    y = toY
                    nextLeg(now)
                    return
                }
                var k = (1 - Math.cos(Math.PI * Math.max(0, t))) / 2 // in-out sine
                x = fromX + (toX - fromX) * k
                y = fromY + (toY - fromY) * k
            }
        }
    }
}
