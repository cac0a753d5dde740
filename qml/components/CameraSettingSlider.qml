import QtQuick
import "../theme"

// A value stepper: "−", the current value and "+". It only proposes the neighbouring value;
// its user sets it.
Item {
    id: stepper

    property string label: ""
    property var model: []
    property string currentValue: ""

    signal valueSelected(string value)

    readonly property int count: model ? model.length : 0
    readonly property int position: {
        for (var i = 0; i < count; ++i) {
            if (String(model[i]) === currentValue)
                return i
        }
        return 0
    }
    readonly property bool canDecrease: count > 0 && position > 0
    readonly property bool canIncrease: count > 0 && position < count - 1

    function step(delta) {
        var next = position + delta
        if (count === 0 || next < 0 || next >= count)
            return
        valueSelected(String(model[next]))
    }

    implicitWidth: 360
    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: parent.width
        spacing: 8

        Text {
            text: stepper.label
            color: Theme.textCameraLabel
            font.pixelSize: 18
        }

        Row {
            width: parent.width
            height: 56
            spacing: 8

            Rectangle {
                objectName: "decreaseButton"
                width: 56
                height: 56
                radius: 12
                color: Theme.controlBackground
                border.width: 1
                border.color: Theme.controlBorder
                opacity: stepper.canDecrease ? 1 : 0.35
                Text {
                    anchors.centerIn: parent
                    text: "−"
                    color: Theme.textPrimary
                    font.pixelSize: 30
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: stepper.canDecrease
                    onClicked: stepper.step(-1)
                }
            }

            Rectangle {
                width: parent.width - 2 * 56 - 16
                height: 56
                radius: 12
                color: Theme.sliderTrack
                Text {
                    objectName: "valueText"
                    anchors.centerIn: parent
                    text: stepper.count > 0 ? String(stepper.model[stepper.position]) : "—"
                    color: Theme.textPrimary
                    font.pixelSize: 24
                    font.bold: true
                }
            }

            Rectangle {
                objectName: "increaseButton"
                width: 56
                height: 56
                radius: 12
                color: Theme.controlBackground
                border.width: 1
                border.color: Theme.controlBorder
                opacity: stepper.canIncrease ? 1 : 0.35
                Text {
                    anchors.centerIn: parent
                    text: "+"
                    color: Theme.textPrimary
                    font.pixelSize: 30
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: stepper.canIncrease
                    onClicked: stepper.step(1)
                }
            }
        }
    }
}
