import QtQuick
import "../../js/Theme.js" as Theme

// Titled card of the device settings pages: a title, a hint under it and the
// caller's content below.
Rectangle {
    id: card

    property string title: ""
    property string hint: ""
    default property alias content: body.data

    implicitHeight: header.implicitHeight + body.implicitHeight + 56
    height: implicitHeight
    radius: 14
    color: Theme.settingsCardBackground
    border.width: 1
    border.color: Theme.deviceCardBorder

    Column {
        id: header
        x: 24
        y: 20
        width: parent.width - 48
        spacing: 4
        Text {
            text: card.title
            color: Theme.textPrimary
            font.pixelSize: 22
            font.bold: true
        }
        Text {
            visible: text !== ""
            text: card.hint
            color: Theme.textSecondary
            font.pixelSize: 15
        }
    }

    Column {
        id: body
        x: 24
        anchors.top: header.bottom
        anchors.topMargin: 16
        width: parent.width - 48
        spacing: 12
    }
}
