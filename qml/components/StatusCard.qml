import QtQuick
import "../theme"

// The camera's connection at a glance, with a reconnect button while it is lost.
Rectangle {
    id: card

    readonly property var _camera: (typeof cameraController !== "undefined" && cameraController)
                                   ? cameraController : null
    readonly property bool connected: _camera ? _camera.isConnected === true : false
    readonly property string model: _camera && _camera.cameraModel ? _camera.cameraModel : ""
    // A background connect is running: the button waits for it instead of starting another.
    readonly property bool busy: _camera ? _camera.isConnecting === true : false

    implicitWidth: 520
    implicitHeight: 150
    radius: 20
    color: Theme.settingsCardBackground
    border.color: connected ? Theme.successFill : Theme.errorStrong

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 24
        anchors.verticalCenter: parent.verticalCenter
        spacing: 24

        Rectangle {
            width: 84
            height: 84
            radius: 42
            color: "transparent"
            border.width: 4
            border.color: card.connected ? Theme.successMark : Theme.error
            Rectangle {
                id: statusLight
                objectName: "statusLight"
                anchors.centerIn: parent
                width: 44
                height: 44
                radius: 22
                color: card.connected ? Theme.okMark : Theme.errorSoft
                SequentialAnimation on opacity {
                    running: card.connected && card.visible
                    loops: Animation.Infinite
                    onRunningChanged: if (!running) statusLight.opacity = 1
                    NumberAnimation { to: 0.35; duration: 800 }
                    NumberAnimation { to: 1; duration: 800 }
                }
            }
        }

        Column {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Text {
                objectName: "statusText"
                text: card.connected ? "SẴN SÀNG" : "MẤT KẾT NỐI"
                color: card.connected ? Theme.textOk : Theme.errorSoft
                font.pixelSize: 26
                font.bold: true
            }
            Text {
                text: "📷 Máy Ảnh"
                color: Theme.textCameraLabel
                font.pixelSize: 18
            }
            Text {
                objectName: "modelText"
                text: card.model !== "" ? card.model : "No camera"
                color: Theme.textPrimary
                font.pixelSize: 20
            }
        }
    }

    Rectangle {
        objectName: "reconnectButton"
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.verticalCenter: parent.verticalCenter
        visible: !card.connected
        width: reconnectRow.implicitWidth + 40
        height: 56
        radius: 28
        color: card.busy ? Theme.busyFill : reconnectArea.pressed ? Theme.accentStrong : Theme.accentFill
        Row {
            id: reconnectRow
            anchors.centerIn: parent
            spacing: 10
            CircularLoadingIndicator {
                objectName: "reconnectBusy"
                anchors.verticalCenter: parent.verticalCenter
                status: card.busy ? 1 : 0
                size: 26
                strokeWidth: 3
            }
            Text {
                id: reconnectText
                anchors.verticalCenter: parent.verticalCenter
                text: "KẾT NỐI LẠI CLOUD"
                color: card.busy ? Theme.textBusy : Theme.textPrimary
                font.pixelSize: 18
                font.bold: true
            }
        }
        MouseArea {
            id: reconnectArea
            anchors.fill: parent
            enabled: !card.busy
            // Connects in the background: the screen keeps running while the camera answers.
            onClicked: if (card._camera) card._camera.connectAsync()
        }
    }

    Text {
        anchors.right: parent.right
        anchors.rightMargin: 28
        anchors.verticalCenter: parent.verticalCenter
        visible: card.connected
        objectName: "okText"
        text: "OK"
        color: Theme.textOk
        font.pixelSize: 28
        font.bold: true
    }
}
