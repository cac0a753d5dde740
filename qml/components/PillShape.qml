import QtQuick

// A pill: a rectangle whose short ends are half circles, in one opaque colour,
// with an optional opaque border of borderWidth (even, so that the inner
// pill's ends stay even too).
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
    property color borderColor: "transparent"
    property int borderWidth: 0

    // Even, so that the circle is one piece and not four corners and a cross.
    readonly property real diameter: 2 * Math.floor(Math.min(width, height) / 2)
    readonly property bool lying: width >= height

    component Pieces: Item {
        id: pieces
        property color fill
        readonly property real diameter: 2 * Math.floor(Math.min(width, height) / 2)
        readonly property bool lying: width >= height
        Rectangle {
            objectName: "pillStart"
            x: pieces.lying ? 0 : (pieces.width - width) / 2
            y: pieces.lying ? (pieces.height - height) / 2 : 0
            width: pieces.diameter
            height: pieces.diameter
            radius: pieces.diameter / 2
            color: pieces.fill
        }
        Rectangle {
            objectName: "pillEnd"
            x: pieces.lying ? pieces.width - width : (pieces.width - width) / 2
            y: pieces.lying ? (pieces.height - height) / 2 : pieces.height - height
            width: pieces.diameter
            height: pieces.diameter
            radius: pieces.diameter / 2
            color: pieces.fill
        }
        Rectangle {
            objectName: "pillMiddle"
            x: pieces.lying ? pieces.diameter / 2 : (pieces.width - width) / 2
            y: pieces.lying ? (pieces.height - height) / 2 : pieces.diameter / 2
            width: pieces.lying ? Math.max(0, pieces.width - pieces.diameter) : pieces.diameter
            height: pieces.lying ? pieces.diameter : Math.max(0, pieces.height - pieces.diameter)
            color: pieces.fill
        }
    }

    // The border is the whole pill in its colour, the inside drawn over it.
    Pieces {
        anchors.fill: parent
        fill: pill.borderWidth > 0 ? pill.borderColor : pill.color
    }
    Pieces {
        visible: pill.borderWidth > 0
        x: pill.lying ? pill.borderWidth : (pill.width - pill.diameter) / 2 + pill.borderWidth
        y: pill.lying ? (pill.height - pill.diameter) / 2 + pill.borderWidth : pill.borderWidth
        width: pill.lying ? pill.width - 2 * pill.borderWidth : pill.diameter - 2 * pill.borderWidth
        height: pill.lying ? pill.diameter - 2 * pill.borderWidth
                           : pill.height - 2 * pill.borderWidth
        fill: pill.color
    }
}
