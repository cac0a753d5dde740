import QtQuick
import ".."

// Dark settings card: a switch on the left, title and description beside it,
// a blue border while the switch is on. A tap anywhere on the card asks for a
// flip; the owner decides what is stored and sets `checked`.
Rectangle {
    id: card

    property string title: ""
    property string description: ""
    property bool checked: false

    signal toggleRequested()

    implicitHeight: Math.max(96, textColumn.implicitHeight + 40)
    height: implicitHeight
    radius: 12
    color: "#232733"
    border.width: 2
    border.color: checked ? "#2f7cf6" : "#343a48"

    ToggleSwitch {
        id: toggle
        objectName: "cardSwitch"
        compact: true
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        checked: card.checked
    }

    Column {
        id: textColumn
        anchors.left: toggle.right
        anchors.leftMargin: 20
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        Text {
            width: parent.width
            text: card.title
            color: "#ffffff"
            font.pixelSize: 20
            font.bold: true
            wrapMode: Text.WordWrap
        }
        Text {
            width: parent.width
            visible: text !== ""
            text: card.description
            color: "#9aa3b5"
            font.pixelSize: 16
            wrapMode: Text.WordWrap
        }
    }

    MouseArea {
        anchors.fill: parent
        onClicked: card.toggleRequested()
    }
}
