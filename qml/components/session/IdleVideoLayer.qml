import QtQuick
import com.photobooth.camera 1.0

// The idle screen's background video, stretched to fill and looped from the
// moment it gets its source until the page goes away, decoding only while the
// page shows. It draws its frames itself, so it shows under the software scene
// graph too; `showing` is true once a frame is drawn and false again after an
// error, so that the page keeps the owner's picture in sight while the video
// cannot draw.
Item {
    id: layer

    property url source: ""
    // False while other pages cover the idle page: the video pauses.
    property bool playing: true
    readonly property bool showing: video.showing

    signal drawingChanged(bool drawing)
    onShowingChanged: drawingChanged(showing)

    LoopingVideo {
        id: video
        objectName: "idleVideo"
        anchors.fill: parent
        source: layer.source
        playing: layer.playing
        onErrorStringChanged: {
            if (errorString !== "")
                console.warn("[IdleScreen] background video:", errorString)
        }
    }
}
