import QtQuick
import "../../js/SessionFlow.js" as SessionFlow
import "../../theme"

// Backdrop of the guest choice pages: a picture covering the page when one
// is set, else a vertical gradient of the theme colour (lighter at the top,
// darker at the bottom), with faint drifting circles over either.
// Shared page backgrounds can take this item's place later.
Item {
    id: backdrop

    // Stored picture setting (path or URL); "" = the gradient.
    property string picture: ""
    property color baseColor: Theme.sessionBackground
    // The gradient's ends, taken from baseColor unless a page gives its own.
    property color topColor: Qt.lighter(baseColor, 1.08)
    property color bottomColor: Qt.darker(baseColor, 1.30)
    property int circleCount: 12
    property bool animate: true
    // A flat baseColor with dark bands at the top and bottom edges instead of
    // the gradient; the flat colour stays under the picture too.
    property bool vignette: false
    readonly property bool pictureShown: image.status === Image.Ready

    anchors.fill: parent

    Rectangle {
        objectName: "backdropFill"
        anchors.fill: parent
        visible: backdrop.vignette
        color: backdrop.baseColor
    }

    Rectangle {
        objectName: "backdropGradient"
        anchors.fill: parent
        visible: !backdrop.vignette && !backdrop.pictureShown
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

    Column {
        objectName: "backdropVignette"
        anchors.fill: parent
        visible: backdrop.vignette && !backdrop.pictureShown
        Rectangle {
            width: parent.width
            height: parent.height * 0.22
            gradient: Gradient {
                GradientStop { position: 0.0; color: Theme.scrim80 }
                GradientStop { position: 1.0; color: Theme.clear }
            }
        }
        Item { width: parent.width; height: parent.height * 0.56 }
        Rectangle {
            width: parent.width
            height: parent.height * 0.22
            gradient: Gradient {
                GradientStop { position: 0.0; color: Theme.clear }
                GradientStop { position: 1.0; color: Theme.scrim80 }
            }
        }
    }

    DriftingCircles {
        count: backdrop.circleCount
        running: backdrop.animate
    }
}
