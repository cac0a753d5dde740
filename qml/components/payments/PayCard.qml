import QtQuick
import "../../js/Theme.js" as Theme

// A titled card of the payment settings; children go into its column.
Rectangle {
    id: card

    property string title: ""
    property string subtitle: ""
    // A short text at the top right, beside the title.
    property string badge: ""
    default property alias content: body.data

    width: parent ? parent.width : 800
    implicitHeight: body.y + body.implicitHeight + 24
    height: implicitHeight
    radius: 14
    color: Theme.cardBackground
    border.color: Theme.payCardBorder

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
        anchors.topMargin: 8
        width: parent.width - 48
        visible: card.subtitle !== ""
        text: card.subtitle
        color: Theme.textSecondary
        font.pixelSize: 16
        wrapMode: Text.WordWrap
    }
    Column {
        id: body
        x: 24
        // A hidden subtitle takes no room (sizing the wrapped text itself loops).
        anchors.top: sub.visible ? sub.bottom : heading.bottom
        anchors.topMargin: 16
        width: parent.width - 48
        spacing: 14
    }
}
