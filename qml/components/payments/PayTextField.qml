import QtQuick
import QtQuick.Controls
import "../../theme"

// A labelled text field that reports a finished edit.
Column {
    id: field

    property string label: ""
    property alias text: input.text
    property alias placeholderText: input.placeholderText
    property alias echoMode: input.echoMode
    property alias inputMethodHints: input.inputMethodHints
    property alias validator: input.validator
    property alias maximumLength: input.maximumLength
    property alias input: input

    signal committed(string text)

    width: parent ? parent.width : 400
    spacing: 6

    Text {
        text: field.label
        color: Theme.textLabel
        font.pixelSize: 16
        visible: text !== ""
    }
    TextField {
        id: input
        objectName: "input"
        width: parent.width
        height: 48
        font.pixelSize: 18
        onEditingFinished: field.committed(text)
    }
}
