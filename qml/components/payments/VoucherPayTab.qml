pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import ".."
import "PaymentLogic.js" as PaymentLogic
import "../../theme"

// Voucher tab of the payment page: a keypad for the code's digits, the
// check result and the apply button. The state lives on the page (hub).
Item {
    id: tab

    property var hub: null

    readonly property var _keys: ["1", "2", "3", "4", "5", "6", "7", "8", "9", "clear", "0", "back"]
    // Room kept above the code field and below the keypad.
    readonly property int _edgeMargin: 16
    // The code field and the four key rows fit the tab's height: keys give up
    // height on a low (21:9) screen.
    readonly property int _keyHeight: Math.max(56, Math.min(104, Math.floor(
                                                    (height - 2 * _edgeMargin - 110 - 18 - 3 * 16)
                                                    / 4)))

    Row {
        anchors.centerIn: parent
        spacing: 100

        Column {
            spacing: 18
            anchors.verticalCenter: parent.verticalCenter

            Rectangle {
                objectName: "codeField"
                width: 640
                height: 110
                radius: 18
                color: Theme.payTabBackground
                border.color: Theme.voucherFocusBorder
                border.width: 3
                Row {
                    anchors.centerIn: parent
                    spacing: 4
                    Text {
                        objectName: "codeText"
                        text: tab.hub && tab.hub.digits !== "" ? tab.hub.digits : "Nhập mã voucher"
                        color: tab.hub && tab.hub.digits !== "" ? Theme.textPrimary : Theme.textVoucherHint
                        font.pixelSize: tab.hub && tab.hub.digits !== "" ? 52 : 34
                        font.family: "monospace"
                        font.letterSpacing: 4
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Rectangle {
                        id: cursor
                        width: 4
                        height: 56
                        color: Theme.lightFill
                        anchors.verticalCenter: parent.verticalCenter
                        visible: tab.hub && tab.hub.digits !== "" && !tab.hub._voucherLocked
                        Timer {
                            interval: 520
                            repeat: true
                            running: cursor.visible && tab.visible
                            onTriggered: cursor.opacity = cursor.opacity > 0 ? 0 : 1
                        }
                    }
                }
            }

            Grid {
                columns: 3
                spacing: 16
                Repeater {
                    model: tab._keys
                    delegate: Rectangle {
                        required property string modelData
                        objectName: "key_" + modelData
                        width: 200
                        height: tab._keyHeight
                        radius: 16
                        color: keyArea.pressed ? Theme.accentHover : Theme.controlBackground
                        border.color: Theme.veil31
                        Text {
                            anchors.centerIn: parent
                            text: parent.modelData === "clear" ? "Xóa"
                                  : parent.modelData === "back" ? "⌫" : parent.modelData
                            color: Theme.textPrimary
                            font.pixelSize: parent.modelData.length > 1 ? 32 : 44
                            font.bold: true
                        }
                        MouseArea {
                            id: keyArea
                            anchors.fill: parent
                            onClicked: if (tab.hub) tab.hub.pressKey(parent.modelData)
                        }
                    }
                }
            }
        }

        Column {
            spacing: 40
            width: 760
            anchors.verticalCenter: parent.verticalCenter

            Text {
                objectName: "voucherStatus"
                width: parent.width
                wrapMode: Text.WordWrap
                text: tab.hub ? tab.hub.voucherStatus : ""
                color: text.indexOf("✓") === 0 ? Theme.textOk : Theme.textLabel
                font.pixelSize: 36
                font.bold: text.indexOf("✓") === 0
            }

            Button {
                id: applyButton
                objectName: "applyButton"
                width: 560
                height: 110
                enabled: tab.hub !== null && tab.hub.matchedCode !== "" && !tab.hub._voucherLocked
                text: tab.hub && tab.hub._voucherLocked ? "✓  Đã áp dụng" : "Áp dụng Voucher  →"
                font.pixelSize: 36
                font.bold: true
                onClicked: tab.hub.applyVoucher()
                // Whole circles at the ends: a rounded Rectangle shows seams
                // there under the software adaptation's fractional scale.
                background: PillShape {
                    color: applyButton.enabled ? Theme.accentFill
                                               : (tab.hub && tab.hub._voucherLocked ? Theme.successFill
                                                                                    : Theme.voucherIdle)
                }
                contentItem: Text {
                    text: applyButton.text
                    font: applyButton.font
                    color: Theme.textPrimary
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }
}
