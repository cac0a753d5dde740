import QtQuick
import QtQuick.Controls
import "EventNameRule.js" as EventNameRule
import "../theme"

// The dashboard's create panel: one name field, kept open for the next event.
Rectangle {
    id: panel

    signal createRequested(string name, string location, string eventDate)
    signal closeRequested()

    function isValidName(text) { return EventNameRule.isValidEventName(text) }

    readonly property bool _valid: isValidName(nameField.text)

    function create() {
        if (!_valid)
            return
        createRequested(nameField.text, "", new Date().toISOString())
        nameField.text = ""
        nameField.forceActiveFocus()
    }

    function dismiss() {
        nameField.text = ""
        closeRequested()
    }

    onVisibleChanged: if (visible) Qt.callLater(nameField.forceActiveFocus)

    color: Theme.eventFormBackground
    border.color: Theme.selectedRowFill

    Column {
        x: 32
        y: 32
        width: parent.width - 64
        spacing: 18

        Item {
            width: parent.width
            height: 56
            Column {
                spacing: 4
                Text {
                    text: "Tạo Sự Kiện Mới"
                    color: Theme.textPrimary
                    font.pixelSize: 28
                    font.bold: true
                }
                Text {
                    text: "Điền tên sự kiện bên dưới"
                    color: Theme.textSecondary
                    font.pixelSize: 16
                }
            }
            Rectangle {
                objectName: "newCloseButton"
                anchors.right: parent.right
                width: 48
                height: 48
                radius: 24
                color: xArea.containsMouse ? Theme.destructiveFill : Theme.selectedRowFill
                Text { anchors.centerIn: parent; text: "✕"; color: Theme.textPrimary; font.pixelSize: 22 }
                MouseArea {
                    id: xArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: panel.dismiss()
                }
            }
        }

        Text {
            text: "Tên Sự Kiện *"
            color: Theme.textPrimary
            font.pixelSize: 18
            font.bold: true
        }
        TextField {
            id: nameField
            objectName: "newNameField"
            width: parent.width
            height: 56
            font.pixelSize: 20
            placeholderText: "VD: YEP-2026, TiecCuoi (không dấu)"
            placeholderTextColor: Theme.placeholderOnLight
            inputMethodHints: Qt.ImhNoPredictiveText
            background: Rectangle {
                radius: 10
                color: Theme.lightFill
                border.width: 2
                border.color: (nameField.text !== "" && !panel._valid) ? Theme.destructiveBorder
                                                                       : (nameField.activeFocus
                                                                          ? Theme.accent : Theme.eventLabel)
            }
            onAccepted: panel.create()
        }
        Text {
            objectName: "newNameHint"
            width: parent.width
            visible: nameField.text !== "" && !panel._valid
            text: "Chỉ dùng a-z, A-Z, 0-9, khoảng trắng, - và _  (không dấu)"
            color: Theme.textEventError
            font.pixelSize: 15
            wrapMode: Text.WordWrap
        }

        Row {
            width: parent.width
            spacing: 12
            Rectangle {
                objectName: "newCancelButton"
                width: (parent.width - 12) / 3
                height: 60
                radius: 12
                color: cancelArea.containsMouse ? Theme.choiceHover : Theme.hoverFill
                Text {
                    anchors.centerIn: parent
                    text: "Huỷ"
                    color: Theme.textPrimary
                    font.pixelSize: 20
                    font.bold: true
                }
                MouseArea {
                    id: cancelArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: panel.dismiss()
                }
            }
            Rectangle {
                objectName: "createButton"
                width: (parent.width - 12) * 2 / 3
                height: 60
                radius: 12
                color: Theme.accent
                opacity: panel._valid ? 1 : 0.30
                Text {
                    anchors.centerIn: parent
                    text: "✨ Tạo Sự Kiện"
                    color: Theme.textPrimary
                    font.pixelSize: 20
                    font.bold: true
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: panel._valid
                    onClicked: panel.create()
                }
            }
        }
    }
}
