import QtQuick

// Live picture of the camera from the "live" image provider. Frame signals are
// coalesced: a burst within one turn of the event loop asks for one image.
Rectangle {
    id: panel

    property bool isActive: false
    property int fillMode: Image.PreserveAspectCrop

    property int _frame: 0
    property bool _updateQueued: false

    readonly property bool _hasCamera: typeof cameraController !== "undefined"
                                       && cameraController !== null

    color: "#000000"
    radius: 12
    clip: true

    function _scheduleFrame() {
        if (_updateQueued)
            return
        _updateQueued = true
        Qt.callLater(_showNextFrame)
    }

    function _showNextFrame() {
        _updateQueued = false
        if (!isActive)
            return
        _frame += 1
        frameImage.source = "image://live/frame_" + _frame
    }

    Connections {
        target: panel._hasCamera ? cameraController : null
        ignoreUnknownSignals: true
        function onFrameReady() { panel._scheduleFrame() }
    }

    Image {
        id: frameImage
        anchors.fill: parent
        visible: panel.isActive
        asynchronous: false
        cache: false
        fillMode: panel.fillMode
    }

    Column {
        anchors.centerIn: parent
        visible: !panel.isActive
        spacing: 8
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "📷"
            font.pixelSize: 48
            color: "#6c7487"
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Tắt live view"
            color: "#6c7487"
            font.pixelSize: 18
        }
    }
}
