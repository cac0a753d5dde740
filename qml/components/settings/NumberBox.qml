import QtQuick
import QtQuick.Controls
import "../../theme"

// A number that can be typed or stepped, with its unit after it. `edited`
// fires only for the operator's changes, never for a value set from outside.
Row {
    id: box

    property alias from: spin.from
    property alias to: spin.to
    property alias stepSize: spin.stepSize
    property alias value: spin.value
    property string unit: ""
    property string zeroText: ""

    signal edited(int value)

    spacing: 12

    SpinBox {
        id: spin
        objectName: "spin"
        width: 200
        height: 48
        editable: true
        font.pixelSize: 18
        textFromValue: function(v, locale) {
            return (v === 0 && box.zeroText !== "") ? box.zeroText : String(v)
        }
        valueFromText: function(text, locale) {
            if (box.zeroText !== "" && text === box.zeroText)
                return 0
            var n = parseInt(text, 10)
            return isNaN(n) ? spin.value : Math.max(spin.from, Math.min(spin.to, n))
        }
        validator: RegularExpressionValidator {
            regularExpression: box.zeroText !== ""
                               ? new RegExp("\\d{0,4}|" + box.zeroText) : /\d{0,4}/
        }
        inputMethodHints: Qt.ImhDigitsOnly
        onValueModified: box.edited(value)
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        visible: box.unit !== ""
        text: box.unit
        color: Theme.textSecondary
        font.pixelSize: 16
    }
}
