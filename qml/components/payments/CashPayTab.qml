pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import "PaymentLogic.js" as PaymentLogic
import "../../theme"

// Cash tab of the payment page: what is due, received and left (or the
// change once done), a progress bar, the guidance and the validator notices.
Item {
    id: tab

    property var hub: null

    readonly property int _due: hub ? hub.totalPrice : 0
    readonly property int _received: hub ? hub.received : 0
    readonly property bool _done: hub ? hub.isDone : false

    function flash() {
        flashAnimation.restart()
    }

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        y: 10
        spacing: 30
        width: Math.min(parent.width, 1500)

        Text {
            objectName: "cashHeading"
            anchors.horizontalCenter: parent.horizontalCenter
            text: tab._done ? "✅  Thanh Toán Thành Công!" : "💵  Đưa tiền vào máy đọc"
            color: Theme.textPrimary
            font.pixelSize: 48
            font.bold: true
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 40
            Repeater {
                model: 3
                delegate: Rectangle {
                    id: card
                    required property int index
                    objectName: ["dueCard", "receivedCard", "remainingCard"][index]
                    readonly property int change: paymentCalculator.changeFor(tab._due,
                                                                              tab._received)
                    width: 440
                    height: 200
                    radius: 22
                    color: Theme.payTabBackground
                    border.width: 3
                    border.color: index === 1 ? receivedBorder.color : Theme.cardBorder
                    Column {
                        anchors.centerIn: parent
                        spacing: 14
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: card.index === 0 ? "Cần thanh toán"
                                  : card.index === 1 ? "Đã nhận"
                                  : (tab._done ? "Tiền thừa" : "Còn lại")
                            color: Theme.textSecondary
                            font.pixelSize: 30
                        }
                        Text {
                            objectName: "amount"
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: card.index === 0 ? PaymentLogic.money(tab._due)
                                  : card.index === 1 ? PaymentLogic.money(tab._received)
                                  : tab._done ? (card.change > 0 ? "+ " : "")
                                                + PaymentLogic.money(card.change)
                                              : PaymentLogic.money(tab.hub ? tab.hub.remaining : 0)
                            color: card.index === 1 ? Theme.textOk
                                   : (card.index === 2 && tab._done ? Theme.textHighlight : Theme.textPrimary)
                            font.pixelSize: 44
                            font.bold: true
                        }
                    }
                }
            }
        }

        QtObject {
            id: receivedBorder
            property color color: Theme.divider
        }
        SequentialAnimation {
            id: flashAnimation
            ColorAnimation { target: receivedBorder; property: "color"; to: Theme.okMark; duration: 150 }
            ColorAnimation { target: receivedBorder; property: "color"; to: Theme.divider; duration: 650 }
        }

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 1400
            height: 28
            radius: 14
            color: Theme.controlBackground
            Rectangle {
                objectName: "progressFill"
                height: parent.height
                radius: 14
                color: Theme.successMark
                width: parent.width * (tab._due > 0 ? Math.min(1, tab._received / tab._due) : 0)
                Behavior on width { NumberAnimation { duration: 250 } }
            }
        }

        Text {
            objectName: "cashError"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: tab.hub !== null && tab.hub.cashError !== ""
            text: tab.hub ? tab.hub.cashError : ""
            color: Theme.textDanger
            font.pixelSize: 30
            font.bold: true
        }

        Rectangle {
            objectName: "reconnectBanner"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: tab.hub !== null && tab.hub.reconnectBanner
            width: 1400
            height: 90
            radius: 16
            color: Theme.cashNoteFill
            Text {
                anchors.centerIn: parent
                text: "Mất kết nối máy đọc tiền — đang kết nối lại, vui lòng chờ..."
                color: Theme.textCashNote
                font.pixelSize: 30
                font.bold: true
            }
        }

        Column {
            objectName: "cashHints"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: !tab._done && !(tab.hub && tab.hub.reconnectBanner)
            spacing: 12
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "💡  Hướng dẫn"
                color: Theme.textPrimary
                font.pixelSize: 32
                font.bold: true
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Đưa tiền vào máy đọc. Máy sẽ tự động nhận và đếm số tiền."
                color: Theme.textLabel
                font.pixelSize: 28
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Hỗ trợ: 10.000 ₫ · 20.000 ₫ · 50.000 ₫ · 100.000 ₫ · 200.000 ₫ · 500.000 ₫"
                color: Theme.textSecondary
                font.pixelSize: 26
            }
        }

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: tab._done
            width: 900
            height: 90
            radius: 45
            color: Theme.successFill
            Text {
                anchors.centerIn: parent
                text: "✅  Đang xử lý, vui lòng chờ..."
                color: Theme.textPrimary
                font.pixelSize: 32
                font.bold: true
            }
        }
    }
}
