import QtQuick
import QtMultimedia

// The idle screen's background video, scaled to fill and looped from the
// moment it gets its source until the page goes away.
Item {
    id: layer

    property url source: ""

    MediaPlayer {
        id: player
        objectName: "idleVideoPlayer"
        source: layer.source
        loops: MediaPlayer.Infinite
        videoOutput: output
        onErrorOccurred: (error, errorString) =>
            console.warn("[IdleScreen] background video:", errorString)
    }

    VideoOutput {
        id: output
        anchors.fill: parent
        fillMode: VideoOutput.Stretch
    }

    onSourceChanged: {
        if (source != "")
            player.play()
    }
    Component.onDestruction: {
        if (player.playbackState === MediaPlayer.PlayingState)
            player.stop()
    }
}
