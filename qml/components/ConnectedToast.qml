import QtQuick
import QtQuick.Controls
import "../theme"

// Non-modal notice at the top centre of the window that a device is connected
// (again): the `message`, and after a dash the detail given to show(). It
// closes itself after five seconds (restarted by every new showing) with a
// bar that shrinks over that time; the "✕" closes it at once.
//
// `look` keeps the drawing each notice has always had:
// "camera"     a "✓" badge before the text, 2 % of the window's height from the top;
// "validator"  the text alone, cut short when too long, 24 pixels from the top.
Popup {
    id: toast

    property string look: "validator"
    property string message: ""
    property string detail: ""
    readonly property int displayMs: 5000
    property real remaining: 1.0

    function show(name) {
        detail = name === undefined || name === null ? "" : String(name)
        remaining = 1.0
        if (!opened)
            open()
        countdown.restart()
    }

    readonly property bool _camera: look === "camera"
    readonly property real _parentWidth: parent ? parent.width : (_camera ? 1920 : 1280)
    readonly property real _parentHeight: parent ? parent.height : (_camera ? 1080 : 720)

    parent: Overlay.overlay
    modal: false
    focus: false
    closePolicy: Popup.NoAutoClose
    width: _camera ? _parentWidth * 0.55 : Math.round(_parentWidth * 0.55)
    height: _camera ? _parentHeight * 0.10 : Math.round(_parentHeight * 0.10)
    x: Math.round((_parentWidth - width) / 2)
    y: _camera ? Math.round(_parentHeight * 0.02) : 24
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
        radius: toast._camera ? 18 : 16
        color: toast._camera ? Theme.reconnectToastBackground : Theme.successToastBackground
        border.color: toast._camera ? Theme.successMark : Theme.okMark
        border.width: 2
    }

    Item {
        anchors.fill: parent
        clip: toast._camera
        Row {
            anchors.verticalCenter: parent.verticalCenter
            x: 28
            spacing: 20
            Rectangle {
                visible: toast._camera
                width: toast.height * 0.56
                height: width
                radius: width / 2
                color: Theme.successMark
                Text {
                    anchors.centerIn: parent
                    text: "✓"
                    color: Theme.textPrimary
                    font.pixelSize: parent.height * 0.6
                    font.bold: true
                }
            }
            Text {
                objectName: "toastText"
                anchors.verticalCenter: parent.verticalCenter
                width: toast._camera ? implicitWidth : closeButton.x - 12 - 28
                text: toast.message + (toast.detail !== "" ? " — " + toast.detail : "")
                color: Theme.textPrimary
                font.pixelSize: toast._camera ? Math.max(14, toast.height * 0.32)
                                              : Math.max(14, Math.min(30, toast.height * 0.32))
                font.bold: true
                elide: toast._camera ? Text.ElideNone : Text.ElideRight
            }
        }
        Text {
            id: closeButton
            objectName: "toastCloseButton"
            anchors.right: parent.right
            anchors.rightMargin: toast._camera ? 24 : 20
            anchors.verticalCenter: parent.verticalCenter
            text: "✕"
            color: Theme.textPrimary
            font.pixelSize: toast._camera ? Math.max(14, toast.height * 0.3)
                                          : Math.max(16, Math.min(30, toast.height * 0.32))
            font.bold: !toast._camera
            MouseArea {
                anchors.fill: parent
                anchors.margins: toast._camera ? -16 : -14
                onClicked: toast.close()
            }
        }
        Rectangle {
            objectName: "toastBar"
            readonly property real inset: toast._camera ? 18 : 16
            x: inset
            anchors.bottom: parent.bottom
            anchors.bottomMargin: toast._camera ? 3 : 4
            height: 5
            radius: 2
            width: (parent.width - 2 * inset) * toast.remaining
            color: toast._camera ? Theme.okMark : Theme.successSoft
        }
    }
}
