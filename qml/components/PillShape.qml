import QtQuick

// A pill: a rectangle whose short ends are half circles, in one opaque colour.
// Qt Quick's software adaptation paints a rounded Rectangle as four corner
// pieces and the straight fills between them, each rounded to pixels on its
// own; under the design surface's fractional scale their edges round apart
// and a 1-px seam of the background runs through the ends. Here each end is
// one whole circle (an even diameter, so the adaptation blits it as a single
// picture) and the straight middle reaches into both, so no edge meets
// another. The overlap would show through a translucent colour.
Item {
    id: pill

    property color color: "#ffffff"

    // Even, so that the circle is one piece and not four corners and a cross.
    readonly property real diameter: 2 * Math.floor(Math.min(width, height) / 2)
    readonly property bool lying: width >= height

    Rectangle {
        objectName: "pillStart"
        x: pill.lying ? 0 : (pill.width - width) / 2
        y: pill.lying ? (pill.height - height) / 2 : 0
        width: pill.diameter
        height: pill.diameter
        radius: pill.diameter / 2
        color: pill.color
    }
    Rectangle {
        objectName: "pillEnd"
        x: pill.lying ? pill.width - width : (pill.width - width) / 2
        y: pill.lying ? (pill.height - height) / 2 : pill.height - height
        width: pill.diameter
        height: pill.diameter
        radius: pill.diameter / 2
        color: pill.color
    }
    Rectangle {
        objectName: "pillMiddle"
        x: pill.lying ? pill.diameter / 2 : (pill.width - width) / 2
        y: pill.lying ? (pill.height - height) / 2 : pill.diameter / 2
        width: pill.lying ? Math.max(0, pill.width - pill.diameter) : pill.diameter
        height: pill.lying ? pill.diameter : Math.max(0, pill.height - pill.diameter)
        color: pill.color
    }
}
