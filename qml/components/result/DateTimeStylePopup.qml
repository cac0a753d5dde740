pragma ComponentBehavior: Bound
import QtQuick
import "OverlayLogic.js" as Overlay
import "../../theme"

// "🕐 Tùy chỉnh Ngày Giờ": the date format and the colour of the date-time
// stamp. Works on the overlay layer's values directly.
Rectangle {
    id: popup
    objectName: "dateTimeStylePopup"

    property var boxes: null
    function open() { visible = true }
    function close() { visible = false }

    visible: false
    color: Theme.scrim60

    MouseArea {
        anchors.fill: parent
        onClicked: popup.close()
    }

    Rectangle {
        id: card
        anchors.centerIn: parent
        width: 620
        height: column.implicitHeight + 56
        radius: 18
        color: Theme.dialogBackground
        border.width: 1
        border.color: Theme.veil25
        MouseArea { anchors.fill: parent } // taps on the card stay on it

        Column {
            id: column
            x: 28
            y: 28
            width: parent.width - 56
            spacing: 18

            Item {
                width: parent.width
                height: 40
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "🕐 Tùy chỉnh Ngày Giờ"
                    color: Theme.textPrimary
                    font.pixelSize: 28
                    font.bold: true
                }
                CloseDot {
                    objectName: "styleCloseButton"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    onClicked: popup.close()
                }
            }

            Rectangle {
                width: parent.width
                height: 80
                radius: 10
                color: popup.boxes && popup.boxes.dtColor === "#000000" ? Theme.swatchLightBackground : Theme.panelBackground
                Text {
                    objectName: "stylePreview"
                    anchors.centerIn: parent
                    text: popup.boxes ? popup.boxes.dateTimeText : ""
                    color: popup.boxes ? popup.boxes.dtColor : "#ffffff"
                    font.family: "Arial"
                    font.pixelSize: 34
                    font.bold: true
                }
            }

            Text {
                text: "Kiểu ngày tháng:"
                color: Theme.textDialogLabel
                font.pixelSize: 22
            }
            Row {
                spacing: 16
                Repeater {
                    model: [{ label: "30/01/2026", sep: "/" }, { label: "30.01.2026", sep: "." }]
                    Rectangle {
                        id: formatChip
                        required property var modelData
                        objectName: "separator_" + modelData.sep
                        readonly property bool chosen: popup.boxes
                                                       && popup.boxes.dtSeparator === formatChip.modelData.sep
                        width: 200
                        height: 60
                        radius: 10
                        color: chosen ? Theme.accent : Theme.controlBackground
                        border.width: chosen ? 2 : 1
                        border.color: chosen ? Theme.lightBorder : Theme.veil25
                        Text {
                            anchors.centerIn: parent
                            text: formatChip.modelData.label
                            color: Theme.textPrimary
                            font.pixelSize: 24
                            font.bold: true
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: if (popup.boxes) popup.boxes.dtSeparator = formatChip.modelData.sep
                        }
                    }
                }
            }

            Text {
                text: "Màu chữ:"
                color: Theme.textDialogLabel
                font.pixelSize: 22
            }
            Flow {
                width: parent.width
                spacing: 12
                Repeater {
                    model: Overlay.DT_PALETTE
                    Rectangle {
                        id: swatch
                        required property string modelData
                        objectName: "colour_" + modelData
                        readonly property bool chosen: popup.boxes
                                                       && popup.boxes.dtColor === swatch.modelData
                        width: 44
                        height: 44
                        radius: 22
                        color: modelData
                        border.width: chosen ? 4 : 1
                        border.color: chosen ? Theme.accent : Theme.veil50
                        MouseArea {
                            anchors.fill: parent
                            onClicked: if (popup.boxes) popup.boxes.dtColor = swatch.modelData
                        }
                    }
                }
            }

            PillButton {
                objectName: "styleDoneButton"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 220
                baseColor: Theme.successFill
                text: "✓ Xong"
                onClicked: popup.close()
            }
        }
    }
}
