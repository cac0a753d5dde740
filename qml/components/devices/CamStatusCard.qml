import QtQuick

// The camera's connection at a glance, with the way to reconnect.
Rectangle {
    id: card

    readonly property bool _hasCamera: typeof cameraController !== "undefined"
                                       && cameraController !== null
    readonly property bool connected: _hasCamera && cameraController.isConnected
    readonly property string model: _hasCamera ? cameraController.cameraModel : ""

    implicitHeight: 120
    height: implicitHeight
    radius: 14
    color: "#232733"
    border.width: 1
    border.color: "#343a48"

    Rectangle {
        id: ring
        x: 24
        anchors.verticalCenter: parent.verticalCenter
        width: 64
        height: 64
        radius: 32
        color: "transparent"
        border.width: 3
        border.color: card.connected ? "#4caf50" : "#ff6b6b"
        Rectangle {
            objectName: "statusLight"
            anchors.centerIn: parent
            width: 30
            height: 30
            radius: 15
            color: card.connected ? "#4caf50" : "#ff6b6b"
            SequentialAnimation on opacity {
                running: card.connected
                loops: Animation.Infinite
                onRunningChanged: if (!running) parent.opacity = 1
                NumberAnimation { to: 0.35; duration: 800 }
                NumberAnimation { to: 1; duration: 800 }
            }
        }
    }

    Column {
        anchors.left: ring.right
        anchors.leftMargin: 24
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        Text {
            objectName: "statusWord"
            text: card.connected ? "SẴN SÀNG" : "MẤT KẾT NỐI"
            color: card.connected ? "#4caf50" : "#ff6b6b"
            font.pixelSize: 24
            font.bold: true
        }
        Text {
            text: "📷 Máy Ảnh"
            color: "#c8cdd8"
            font.pixelSize: 17
        }
        Text {
            objectName: "statusModel"
            text: card.model !== "" ? card.model : "No camera"
            color: "#ffffff"
            font.pixelSize: 17
        }
    }

    TileButton {
        objectName: "cloudReconnectButton"
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.verticalCenter: parent.verticalCenter
        visible: !card.connected
        text: "KẾT NỐI LẠI CLOUD"
        onClicked: if (card._hasCamera) cameraController.connectToServer()
    }
    Text {
        anchors.right: parent.right
        anchors.rightMargin: 32
        anchors.verticalCenter: parent.verticalCenter
        visible: card.connected
        text: "OK"
        color: "#4caf50"
        opacity: 0.5
        font.pixelSize: 20
        font.bold: true
    }
}
