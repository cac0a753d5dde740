import QtQuick
import "../theme"

// A titled card of the settings pages: a title, a subtitle under it, an
// optional short badge at the top right, and the caller's content in a column
// below.
//
// `look` keeps the drawing each group of settings has always had:
// "payment"  the payment, voucher and security cards;
// "device"   the printer tab's cards: a lighter card, the subtitle closer to
//            the title and the content a little tighter.
Rectangle {
    id: card

    property string look: "payment"
    property string title: ""
    property string subtitle: ""
    // A short text at the top right, beside the title.
    property string badge: ""
    default property alias content: body.data

    readonly property bool _device: look === "device"

    width: parent ? parent.width : 800
    implicitHeight: body.y + body.implicitHeight + (_device ? 20 : 24)
    height: implicitHeight
    radius: 14
    color: _device ? Theme.settingsCardBackground : Theme.cardBackground
    border.width: 1
    border.color: _device ? Theme.deviceCardBorder : Theme.payCardBorder

    Text {
        id: heading
        x: 24
        y: 20
        width: parent.width - 48
        text: card.title
        color: Theme.textPrimary
        font.pixelSize: 22
        font.bold: true
        wrapMode: Text.WordWrap
    }
    Text {
        objectName: "badgeText"
        anchors.right: parent.right
        anchors.rightMargin: 24
        y: 22
        visible: card.badge !== ""
        text: card.badge
        color: Theme.textHighlight
        font.pixelSize: 18
        font.bold: true
    }
    Text {
        id: sub
        x: 24
        anchors.top: heading.bottom
        anchors.topMargin: card._device ? 4 : 8
        width: parent.width - 48
        visible: card.subtitle !== ""
        text: card.subtitle
        color: Theme.textSecondary
        font.pixelSize: card._device ? 15 : 16
        wrapMode: Text.WordWrap
    }
    Column {
        id: body
        x: 24
        // A hidden subtitle takes no room (sizing the wrapped text itself loops).
        anchors.top: sub.visible ? sub.bottom : heading.bottom
        anchors.topMargin: 16
        width: parent.width - 48
        spacing: card._device ? 12 : 14
    }
}
