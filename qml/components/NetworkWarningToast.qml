import QtQuick
import QtQuick.Controls
import "../theme"

// Warning at the top of the window: the network is gone ("offline", stays
// until the network returns) or an upload failed ("error", closes itself).
Popup {
    id: toast

    property string mode: "offline"
    readonly property int errorDuration: 10000
    readonly property bool isOffline: mode === "offline"

    signal suppressRequested()

    function showOffline() {
        mode = "offline"
        closeTimer.stop()
        countdown.stop()
        countdownBar.width = countdownTrack.width
        open()
    }

    function showError() {
        if (visible && mode === "offline")
            return
        mode = "error"
        open()
        closeTimer.restart()
        countdown.restart()
    }

    function hideOffline() {
        if (mode === "offline")
            close()
    }

    parent: Overlay.overlay
    modal: false
    closePolicy: Popup.NoAutoClose
    readonly property real areaW: parent ? parent.width : 1920
    readonly property real areaH: parent ? parent.height : 1080
    width: Math.round(areaW * 0.55)
    height: Math.round(areaH * 0.155)
    x: Math.round((areaW - width) / 2)
    y: Math.round(areaH * 0.02)
    padding: 0
    onClosed: {
        closeTimer.stop()
        countdown.stop()
    }

    background: Rectangle {
        radius: 14
        color: Theme.networkToastBackground
        border.width: 2
        border.color: toast.isOffline ? Theme.error : Theme.networkWarning
    }

    Timer {
        id: closeTimer
        interval: toast.errorDuration
        onTriggered: toast.close()
    }

    Item {
        anchors.fill: parent
        anchors.margins: Math.round(toast.height * 0.12)

        Text {
            id: icon
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: toast.isOffline ? "●" : "▲"
            color: toast.isOffline ? Theme.textError : Theme.networkWarning
            font.pixelSize: Math.round(toast.height * 0.32)
        }
        Column {
            anchors.left: icon.right
            anchors.leftMargin: Math.round(toast.height * 0.15)
            anchors.right: buttons.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            Text {
                objectName: "toastTitle"
                width: parent.width
                text: toast.isOffline ? "Mất kết nối mạng" : "Upload ảnh thất bại"
                color: Theme.textPrimary
                font.pixelSize: Math.round(toast.height * 0.2)
                font.bold: true
                elide: Text.ElideRight
            }
            Text {
                objectName: "toastSubtitle"
                width: parent.width
                text: toast.isOffline ? "Ảnh đã chụp sẽ tự động upload khi có mạng"
                                      : "Sẽ tự thử lại — kiểm tra kết nối mạng"
                color: Theme.textToastBody
                font.pixelSize: Math.round(toast.height * 0.13)
                elide: Text.ElideRight
            }
        }
        Row {
            id: buttons
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            Button {
                objectName: "suppressButton"
                text: "Không nhắc lại"
                font.pixelSize: Math.round(toast.height * 0.12)
                onClicked: {
                    toast.suppressRequested()
                    toast.close()
                }
            }
            Button {
                objectName: "toastCloseButton"
                text: "✕"
                font.pixelSize: Math.round(toast.height * 0.14)
                onClicked: toast.close()
            }
        }
    }

    Item {
        id: countdownTrack
        visible: !toast.isOffline
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 6
        height: 4
        Rectangle {
            id: countdownBar
            objectName: "countdownBar"
            height: parent.height
            radius: 2
            color: Theme.networkWarning
            width: parent.width
        }
        NumberAnimation {
            id: countdown
            target: countdownBar
            property: "width"
            from: countdownTrack.width
            to: 0
            duration: toast.errorDuration
        }
    }
}
