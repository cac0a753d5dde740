import QtQuick
import QtQuick.Controls
import "PaymentLogic.js" as PaymentLogic
import "../../theme"

// Bank-transfer tab of the payment page: the QR code of the transfer, the
// account, the reference to type and the confirmation status.
Item {
    id: tab

    property var hub: null

    readonly property string _ref: hub ? hub.paymentRef : ""
    // On a low (21:9) screen the steps stand in a third column beside the
    // account details instead of below them, so every step stays in sight.
    readonly property bool _guideBeside: details.implicitHeight + 14 + guide.implicitHeight + 20
                                         > height

    Grid {
        anchors.horizontalCenter: parent.horizontalCenter
        y: 20
        flow: Grid.TopToBottom
        rows: tab._guideBeside ? 1 : 2
        columnSpacing: tab._guideBeside ? 50 : 80
        rowSpacing: 14

        Column {
            spacing: 20
            Rectangle {
                objectName: "qrBox"
                width: 260
                height: 260
                radius: 12
                color: Theme.lightFill
                visible: tab.hub !== null && tab.hub.transferConfigured
                Image {
                    id: qrImage
                    objectName: "qrImage"
                    anchors.centerIn: parent
                    width: 240
                    height: 240
                    source: tab.hub && tab.hub.transferConfigured ? tab.hub.qrUrl : ""
                    sourceSize.width: 300
                    sourceSize.height: 300
                    asynchronous: true
                    cache: true
                    fillMode: Image.PreserveAspectFit
                }
                BusyIndicator {
                    anchors.centerIn: parent
                    running: qrImage.status === Image.Loading
                    visible: running
                }
            }
            Rectangle {
                objectName: "notConfigured"
                width: 420
                height: 260
                radius: 24
                color: Theme.payTabBackground
                visible: !(tab.hub !== null && tab.hub.transferConfigured)
                Text {
                    anchors.fill: parent
                    anchors.margins: 30
                    text: "Chưa cấu hình chuyển khoản. Vào Cài Đặt → Thanh Toán để thiết lập."
                    color: Theme.textWarningSoft
                    font.pixelSize: 28
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
            Row {
                spacing: 14
                topPadding: 10
                BusyIndicator {
                    width: 44
                    height: 44
                    running: tab.visible && tab.hub !== null && !tab.hub.paid
                    visible: running
                }
                Text {
                    objectName: "transferStatus"
                    anchors.verticalCenter: parent.verticalCenter
                    text: tab.hub && tab.hub.paid ? "Thanh toán thành công!"
                                                  : "Đang chờ xác nhận thanh toán..."
                    color: tab.hub && tab.hub.paid ? Theme.textOk : Theme.textPrimary
                    font.pixelSize: 30
                }
            }
        }

        // Below the QR code while the steps stand under the details.
        Item {
            width: 1
            height: 1
            visible: !tab._guideBeside
        }

        Column {
            id: details
            spacing: 14
            width: tab._guideBeside ? 640 : 900

            Text {
                text: "Quét mã QR để thanh toán"
                color: Theme.textPrimary
                font.pixelSize: 40
                font.bold: true
            }
            Row {
                spacing: 16
                Text { text: "Số tiền"; color: Theme.textSecondary; font.pixelSize: 30 }
                Text {
                    objectName: "transferAmount"
                    text: PaymentLogic.money(tab.hub ? tab.hub.remaining : 0)
                    color: Theme.textHighlight
                    font.pixelSize: 34
                    font.bold: true
                }
            }
            Text {
                text: "Ngân hàng: " + (tab.hub ? tab.hub._bankId : "")
                color: Theme.textPrimary
                font.pixelSize: 28
            }
            Text {
                text: "Số TK: " + (tab.hub ? tab.hub._accountNo : "")
                color: Theme.textPrimary
                font.pixelSize: 28
            }
            Text {
                text: "Chủ TK: " + (tab.hub ? tab.hub._accountName : "")
                color: Theme.textPrimary
                font.pixelSize: 28
            }
            Text {
                text: "Nội dung chuyển khoản"
                color: Theme.textSecondary
                font.pixelSize: 28
                topPadding: 10
            }
            Text {
                text: "Nhập chính xác nội dung sau:"
                color: Theme.textLabel
                font.pixelSize: 26
            }
            Rectangle {
                width: refText.implicitWidth + 40
                height: 70
                radius: 12
                color: Theme.transferFill
                Text {
                    id: refText
                    objectName: "referenceText"
                    anchors.centerIn: parent
                    text: tab._ref
                    color: Theme.textInfo
                    font.pixelSize: 40
                    font.family: "monospace"
                    font.bold: true
                }
            }
        }

        Column {
            id: guide
            objectName: "transferGuide"
            spacing: 14

            Text {
                text: "Hướng dẫn"
                color: Theme.textPrimary
                font.pixelSize: 28
                font.bold: true
                topPadding: tab._guideBeside ? 0 : 10
            }
            Repeater {
                model: ["1. Mở app ngân hàng và chọn Chuyển khoản",
                        "2. Quét mã QR hoặc nhập số tài khoản",
                        "3. Nhập số tiền chính xác",
                        "4. Nhập nội dung: " + tab._ref,
                        "5. Xác nhận chuyển khoản"]
                delegate: Text {
                    required property string modelData
                    required property int index
                    objectName: "guideStep_" + index
                    text: modelData
                    color: Theme.textLabel
                    font.pixelSize: 24
                }
            }
        }
    }
}
