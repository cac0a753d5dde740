pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import "../../theme"

// One wrapping wheel of the date-time picker: ▲ and ▼ step by one, the
// scroller shows three values with the middle one chosen, and a tap on the
// middle value turns it into a field for typing.
Column {
    id: wheel

    property string label: ""
    property int count: 24
    property int value: 0

    signal valueChosen(int value)

    function step(delta) {
        valueChosen(((value + delta) % count + count) % count)
    }

    function typed(text) {
        var n = parseInt(String(text).trim(), 10)
        if (!isNaN(n) && /^\d+$/.test(String(text).trim()))
            valueChosen(Math.max(0, Math.min(count - 1, n)))
        editor.visible = false
    }

    function _two(n) {
        return n < 10 ? "0" + n : String(n)
    }

    spacing: 4

    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        text: wheel.label
        color: Theme.textSecondary
        font.pixelSize: 16
    }
    Button {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 90
        height: 36
        text: "▲"
        onClicked: wheel.step(-1)
    }
    Item {
        width: 90
        height: 120
        clip: true
        Column {
            anchors.centerIn: parent
            Repeater {
                model: [-1, 0, 1]
                delegate: Text {
                    required property int modelData
                    width: 90
                    height: 40
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    text: wheel._two(((wheel.value + modelData) % wheel.count + wheel.count)
                                     % wheel.count)
                    color: modelData === 0 ? Theme.textPrimary : Theme.textMuted
                    font.pixelSize: modelData === 0 ? 28 : 20
                    font.bold: modelData === 0
                    visible: !(modelData === 0 && editor.visible)
                }
            }
        }
        MouseArea {
            anchors.fill: parent
            onWheel: (event) => wheel.step(event.angleDelta.y > 0 ? -1 : 1)
            onClicked: (mouse) => {
                if (mouse.y < 40)
                    wheel.step(-1)
                else if (mouse.y > 80)
                    wheel.step(1)
                else {
                    editor.text = wheel._two(wheel.value)
                    editor.visible = true
                    editor.forceActiveFocus()
                    editor.selectAll()
                }
            }
        }
        TextField {
            id: editor
            objectName: "wheelEditor"
            visible: false
            anchors.centerIn: parent
            width: 80
            height: 40
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 22
            inputMethodHints: Qt.ImhDigitsOnly
            maximumLength: 2
            onAccepted: wheel.typed(text)
            onActiveFocusChanged: if (!activeFocus && visible) wheel.typed(text)
        }
    }
    Button {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 90
        height: 36
        text: "▼"
        onClicked: wheel.step(1)
    }
}
