import QtQuick

// "−  value  +" over a list of value texts. It changes nothing itself: a
// press asks for the neighbouring entry through valueSelected.
Column {
    id: stepper

    property string label: ""
    property var model: []
    property string currentValue: ""

    signal valueSelected(string value)

    readonly property int position: {
        var list = model || []
        var i = list.indexOf(currentValue)
        return i < 0 ? 0 : i
    }
    readonly property int count: model ? model.length : 0

    spacing: 8

    Text {
        text: stepper.label
        color: "#c8cdd8"
        font.pixelSize: 16
    }
    Row {
        spacing: 12
        TileButton {
            objectName: "stepDown"
            width: 56
            height: 48
            text: "−"
            fontSize: 24
            enabled: stepper.count > 0 && stepper.position > 0
            onClicked: stepper.valueSelected(stepper.model[stepper.position - 1])
        }
        Text {
            objectName: "stepValue"
            anchors.verticalCenter: parent.verticalCenter
            width: 140
            horizontalAlignment: Text.AlignHCenter
            text: stepper.count > 0 ? stepper.model[stepper.position] : "—"
            color: "#ffffff"
            font.pixelSize: 20
            font.bold: true
            elide: Text.ElideRight
        }
        TileButton {
            objectName: "stepUp"
            width: 56
            height: 48
            text: "+"
            fontSize: 24
            enabled: stepper.count > 0 && stepper.position < stepper.count - 1
            onClicked: stepper.valueSelected(stepper.model[stepper.position + 1])
        }
    }
}
