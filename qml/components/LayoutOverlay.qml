import QtQuick

// A layout picture fitted over its parent at a given opacity, with a pulsing
// hint that asks the guest to pose within the frame.
Item {
    id: overlay

    property string layoutSource: ""
    property real layoutOpacity: 0.5

    anchors.fill: parent

    Image {
        anchors.fill: parent
        source: overlay.layoutSource
        fillMode: Image.PreserveAspectFit
        opacity: overlay.layoutOpacity
        asynchronous: true
    }

    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        text: "📷 Pose within the frame"
        color: "white"
        font.pixelSize: 24
        style: Text.Outline
        styleColor: "black"

        SequentialAnimation on opacity {
            loops: Animation.Infinite
            running: overlay.visible
            NumberAnimation { from: 1.0; to: 0.3; duration: 900 }
            NumberAnimation { from: 0.3; to: 1.0; duration: 900 }
        }
    }
}
