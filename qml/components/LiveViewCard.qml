import QtQuick
import "../theme"

// The camera tab's live preview: holds a live-view viewer for its whole life.
Rectangle {
    id: card

    readonly property var _camera: (typeof cameraController !== "undefined" && cameraController)
                                   ? cameraController : null
    readonly property bool live: _camera ? _camera.isLiveViewActive === true : false
    property bool _viewerHeld: false

    implicitWidth: 800
    implicitHeight: 560
    radius: 20
    color: Theme.settingsCardBackground
    border.width: 1
    border.color: Theme.deviceCardBorder

    Component.onCompleted: {
        if (_camera) {
            _camera.addLiveViewViewer()
            _viewerHeld = true
        }
    }
    Component.onDestruction: {
        if (_camera && _viewerHeld) {
            _camera.removeLiveViewViewer()
            _viewerHeld = false
        }
    }

    Row {
        id: header
        x: 20
        y: 16
        spacing: 12
        Text {
            text: "LIVE PREVIEW"
            color: Theme.textPrimary
            font.pixelSize: 20
            font.bold: true
        }
        Rectangle {
            visible: card.live
            width: hdText.implicitWidth + 16
            height: 26
            radius: 6
            color: Theme.successFill
            Text {
                id: hdText
                anchors.centerIn: parent
                text: "HD Ready"
                color: Theme.textPrimary
                font.pixelSize: 14
            }
        }
    }

    LiveViewPanel {
        objectName: "previewPanel"
        anchors.top: header.bottom
        anchors.topMargin: 12
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: statusStrip.top
        anchors.margins: 16
        isActive: card.live
        border.width: card.live ? 3 : 0
        border.color: Theme.successMark
    }

    Row {
        id: statusStrip
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 14
        height: 44
        spacing: 12
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 14
            height: 14
            radius: 7
            color: card.live ? Theme.okMark : Theme.errorSoft
            SequentialAnimation on opacity {
                running: card.live && card.visible
                loops: Animation.Infinite
                NumberAnimation { to: 0.3; duration: 400 }
                NumberAnimation { to: 1; duration: 400 }
            }
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            Text {
                text: card.live ? "LIVE VIEW ACTIVE" : "Live View Offline"
                color: card.live ? Theme.textOk : Theme.textError
                font.pixelSize: 16
                font.bold: true
            }
            Text {
                text: card.live ? "Service running continuously" : "Waiting for connection..."
                color: Theme.textSecondary
                font.pixelSize: 13
            }
        }
    }
}
