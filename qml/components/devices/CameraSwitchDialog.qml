import QtQuick
import QtQuick.Controls
import "../../theme"

// Shown while the camera source is switched; the operator cannot close it.
// It closes on the controller's next connectFinished, or silently after 15 s.
Popup {
    id: dialog

    property string key: ""

    // The switch did not connect; the message names the source that failed.
    signal failed(string message)

    readonly property bool _hasCamera: typeof cameraController !== "undefined"
                                       && cameraController !== null

    function switchTo(newKey) {
        key = newKey
        open()
    }

    modal: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: Overlay.overlay
    width: 520
    height: 240
    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 200 } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 250 } }
    background: Rectangle { radius: 16; color: Theme.settingsCardBackground; border.color: Theme.deviceAccent }

    onOpened: {
        giveUp.restart()
        bar.width = 0
        fill.restart()
    }
    onClosed: {
        giveUp.stop()
        fill.stop()
    }

    Connections {
        target: dialog.visible && dialog._hasCamera ? cameraController : null
        ignoreUnknownSignals: true
        function onConnectFinished(success) {
            var failedKey = dialog.key
            dialog.close()
            if (!success)
                dialog.failed("Không tìm thấy " + failedKey + ". Kiểm tra kết nối USB.")
        }
    }

    Timer {
        id: giveUp
        interval: 15000
        onTriggered: dialog.close()
    }

    Column {
        anchors.centerIn: parent
        width: parent.width - 60
        spacing: 14
        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            running: dialog.visible
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Đang chuyển kết nối camera"
            color: Theme.textPrimary
            font.pixelSize: 22
            font.bold: true
        }
        Text {
            objectName: "switchTarget"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Đang kết nối sang " + dialog.key + "..."
            color: Theme.textSettingLabel
            font.pixelSize: 17
        }
        Rectangle {
            width: parent.width
            height: 4
            radius: 2
            color: Theme.deviceCardBorder
            Rectangle {
                id: bar
                height: parent.height
                radius: 2
                color: Theme.deviceAccent
                NumberAnimation on width {
                    id: fill
                    running: false
                    from: 0
                    to: bar.parent.width
                    duration: 3200
                    easing.type: Easing.InOutQuad
                }
            }
        }
    }
}
