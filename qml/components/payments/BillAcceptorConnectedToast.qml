import QtQuick
import QtQuick.Controls

// Non-modal notice at the top centre of the window that the banknote
// validator has connected; closes itself after five seconds (restarted by
// every new showing) with a bar that shrinks over that time.
Popup {
    id: toast

    property string portName: ""
    readonly property int displayMs: 5000
    property real remaining: 1.0

    function show(name) {
        portName = name === undefined || name === null ? "" : String(name)
        remaining = 1.0
        if (!opened)
            open()
        countdown.restart()
    }

    parent: Overlay.overlay
    modal: false
    focus: false
    closePolicy: Popup.NoAutoClose
    width: Math.round((parent ? parent.width : 1280) * 0.55)
    height: Math.round((parent ? parent.height : 720) * 0.10)
    x: Math.round(((parent ? parent.width : width) - width) / 2)
    y: 24
    padding: 0

    onClosed: countdown.stop()

    NumberAnimation {
        id: countdown
        target: toast
        property: "remaining"
        from: 1.0
        to: 0.0
        duration: toast.displayMs
        onFinished: toast.close()
    }

    background: Rectangle {
        radius: 16
        color: "#e61b5e20"
        border.color: "#66bb6a"
        border.width: 2
    }

    // The content goes into the popup's own content item, which fills the popup.
    Text {
        objectName: "toastText"
        anchors.left: parent.left
        anchors.leftMargin: 28
        anchors.right: closeButton.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: "Đã kết nối máy đọc tiền" + (toast.portName !== "" ? " — " + toast.portName : "")
        color: "#ffffff"
        font.pixelSize: Math.max(14, Math.min(30, toast.height * 0.32))
        font.bold: true
        elide: Text.ElideRight
    }
    Text {
        id: closeButton
        objectName: "toastCloseButton"
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        text: "✕"
        color: "#ffffff"
        font.pixelSize: Math.max(16, Math.min(30, toast.height * 0.32))
        font.bold: true
        MouseArea {
            anchors.fill: parent
            anchors.margins: -14
            onClicked: toast.close()
        }
    }
    Rectangle {
        objectName: "toastBar"
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.bottomMargin: 4
        anchors.leftMargin: 16
        height: 5
        radius: 2
        width: (parent.width - 32) * toast.remaining
        color: "#a5d6a7"
    }
}
