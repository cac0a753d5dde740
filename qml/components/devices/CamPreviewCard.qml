import QtQuick

// Live preview of the camera. The card is a live-view viewer for its whole
// life, so frames are decoded while it is shown.
Rectangle {
    id: card

    readonly property bool _hasCamera: typeof cameraController !== "undefined"
                                       && cameraController !== null
    readonly property bool live: _hasCamera && cameraController.isLiveViewActive

    radius: 14
    color: "#232733"
    border.width: 2
    border.color: live ? "#4caf50" : "#343a48"

    Component.onCompleted: if (_hasCamera) cameraController.addLiveViewViewer()
    Component.onDestruction: if (_hasCamera) cameraController.removeLiveViewViewer()

    Row {
        id: titleRow
        x: 20
        y: 16
        spacing: 12
        Text {
            text: "LIVE PREVIEW"
            color: "#ffffff"
            font.pixelSize: 20
            font.bold: true
        }
        Rectangle {
            visible: card.live
            anchors.verticalCenter: parent.verticalCenter
            width: tag.implicitWidth + 16
            height: 26
            radius: 6
            color: "#1f4d2b"
            Text {
                id: tag
                anchors.centerIn: parent
                text: "HD Ready"
                color: "#7ee08f"
                font.pixelSize: 14
                font.bold: true
            }
        }
    }

    CamLiveView {
        objectName: "previewPanel"
        anchors.top: titleRow.bottom
        anchors.topMargin: 12
        anchors.bottom: strip.top
        anchors.bottomMargin: 12
        x: 20
        width: parent.width - 40
        isActive: card.live
        fillMode: Image.PreserveAspectFit
    }

    Row {
        id: strip
        x: 20
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        spacing: 12
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 14
            height: 14
            radius: 7
            color: card.live ? "#4caf50" : "#ff6b6b"
            SequentialAnimation on opacity {
                running: card.live
                loops: Animation.Infinite
                NumberAnimation { to: 0.3; duration: 400 }
                NumberAnimation { to: 1; duration: 400 }
            }
        }
        Text {
            text: card.live ? "LIVE VIEW ACTIVE" : "Live View Offline"
            color: "#ffffff"
            font.pixelSize: 16
            font.bold: true
        }
        Text {
            text: card.live ? "Service running continuously" : "Waiting for connection..."
            color: "#9aa3b5"
            font.pixelSize: 15
        }
    }
}
