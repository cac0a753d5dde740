import QtQuick

// A card with a title, an explanation and an on/off switch; a click anywhere
// on the card asks for the other state.
Rectangle {
    id: card

    property string title: ""
    property string explanation: ""
    property bool checked: false

    signal toggled()

    height: Math.max(84, textColumn.implicitHeight + 32)
    radius: 12
    color: area.containsMouse ? "#262b36" : "#1f232d"
    border.color: checked ? "#1e7eea" : "#2f3542"

    Column {
        id: textColumn
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.right: knob.left
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        Text {
            width: parent.width
            text: card.title
            color: "#ffffff"
            font.pixelSize: 18
            font.bold: true
            wrapMode: Text.WordWrap
        }
        Text {
            width: parent.width
            visible: text !== ""
            text: card.explanation
            color: "#9aa3b5"
            font.pixelSize: 15
            wrapMode: Text.WordWrap
        }
    }

    Rectangle {
        id: knob
        objectName: "switchTrack"
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        width: 64
        height: 34
        radius: 17
        color: card.checked ? "#1e7eea" : "#3a4050"
        Rectangle {
            width: 28
            height: 28
            radius: 14
            y: 3
            x: card.checked ? parent.width - width - 3 : 3
            color: "#ffffff"
            Behavior on x { NumberAnimation { duration: 120 } }
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: card.toggled()
    }
}
