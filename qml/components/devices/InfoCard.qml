import QtQuick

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
    color: "#232733"
    border.width: 1
    border.color: "#343a48"

    Column {
        id: header
        x: 24
        y: 20
        width: parent.width - 48
        spacing: 4
        Text {
            text: card.title
            color: "#ffffff"
            font.pixelSize: 22
            font.bold: true
        }
        Text {
            visible: text !== ""
            text: card.hint
            color: "#9aa3b5"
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
