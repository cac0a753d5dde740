import QtQuick
import "../../js/SessionFlow.js" as SessionFlow

// Backdrop of the guest choice pages: a picture covering the page when one
// is set, else a vertical gradient of the theme colour (lighter at the top,
// darker at the bottom), with faint drifting circles over either.
// Shared page backgrounds can take this item's place later.
Item {
    id: backdrop

    // Stored picture setting (path or URL); "" = the gradient.
    property string picture: ""
    property color baseColor: "#1a1d23"
    // The gradient's ends, taken from baseColor unless a page gives its own.
    property color topColor: Qt.lighter(baseColor, 1.08)
    property color bottomColor: Qt.darker(baseColor, 1.30)
    property int circleCount: 12
    property bool animate: true
    readonly property bool pictureShown: image.status === Image.Ready

    anchors.fill: parent

    Rectangle {
        objectName: "backdropGradient"
        anchors.fill: parent
        visible: !backdrop.pictureShown
        gradient: Gradient {
            GradientStop { position: 0.0; color: backdrop.topColor }
            GradientStop { position: 1.0; color: backdrop.bottomColor }
        }
    }

    Image {
        id: image
        objectName: "backdropImage"
        anchors.fill: parent
        source: SessionFlow.imageSource(backdrop.picture)
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        visible: status === Image.Ready
        onStatusChanged: {
            if (status === Image.Error)
                console.warn("[SessionBackdrop] cannot load background", source)
        }
    }

    DriftingCircles {
        count: backdrop.circleCount
        running: backdrop.animate
    }
}
