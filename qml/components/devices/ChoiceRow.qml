import QtQuick
import QtQuick.Controls
import "../../theme"

// Label and hint on the left, a drop-down of `choices` ({ label, value }) on
// the right. `activated(index)` fires only on the operator's own choice.
Item {
    id: row

    property string label: ""
    property string hint: ""
    property var choices: []
    property alias currentIndex: combo.currentIndex
    property alias combo: combo

    signal activated(int index)

    implicitHeight: Math.max(combo.height, texts.implicitHeight) + 8
    height: implicitHeight

    Column {
        id: texts
        anchors.left: parent.left
        anchors.right: combo.left
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        Text {
            width: parent.width
            text: row.label
            color: Theme.textPrimary
            font.pixelSize: 18
            font.bold: true
            wrapMode: Text.WordWrap
        }
        Text {
            width: parent.width
            visible: text !== ""
            text: row.hint
            color: Theme.textSecondary
            font.pixelSize: 15
            wrapMode: Text.WordWrap
        }
    }

    ComboBox {
        id: combo
        objectName: "choiceCombo"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 360
        height: 50
        font.pixelSize: 17
        model: row.choices.map(function(c) { return c.label })
        onActivated: function(index) { row.activated(index) }
    }
}
