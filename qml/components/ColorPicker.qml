import QtQuick
import "../theme"

// HSV colour picker: a saturation-value panel, a hue strip and a read-only
// hexadecimal read-out. Always produces opaque colours.
Item {
    id: picker

    property color pickedColor: "#1e7eea"

    // Internal state, 0..1.
    property real _hue: 0.58
    property real _saturation: 0.87
    property real _value: 0.92
    property bool _updating: false

    implicitWidth: 320
    implicitHeight: svPanel.height + 8 + hueStrip.height + 8 + readout.height

    function _clamp(v, lo, hi) { return Math.max(lo, Math.min(hi, v)) }

    function _emitColor() {
        _updating = true
        pickedColor = Qt.hsva(_hue, _saturation, _value, 1.0)
        _updating = false
    }

    // Sets saturation and value from a point of the panel.
    function _pickSv(x, y) {
        _saturation = _clamp(x / Math.max(1, svPanel.width), 0, 1)
        _value = 1 - _clamp(y / Math.max(1, svPanel.height), 0, 1)
        _emitColor()
    }

    function _pickHue(x) {
        _hue = _clamp(x / Math.max(1, hueStrip.width), 0, 0.9999)
        _emitColor()
    }

    function _hexOf(c) {
        function h2(v) {
            var s = Math.round(v * 255).toString(16).toUpperCase()
            return s.length < 2 ? "0" + s : s
        }
        return "#" + h2(c.r) + h2(c.g) + h2(c.b)
    }

    // Takes hue, saturation and value from pickedColor (hue 0 for a grey).
    function _syncFromColor() {
        var c = pickedColor
        _hue = c.hsvHue < 0 ? 0 : c.hsvHue
        _saturation = c.hsvSaturation
        _value = c.hsvValue
        if (c.a < 1) {
            _updating = true
            pickedColor = Qt.hsva(_hue, _saturation, _value, 1.0)
            _updating = false
        }
    }

    onPickedColorChanged: {
        if (!_updating)
            _syncFromColor()
    }
    // The cursors start on the colour shown, also when it is the default one.
    Component.onCompleted: _syncFromColor()

    Rectangle {
        id: svPanel
        objectName: "svPanel"
        width: parent.width
        height: Math.max(180, parent.width * 0.58)
        radius: 6
        color: Qt.hsva(picker._hue, 1, 1, 1)
        clip: true

        Rectangle {
            anchors.fill: parent
            radius: 6
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0.0; color: "#ffffffff" }
                GradientStop { position: 1.0; color: "#00ffffff" }
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 6
            gradient: Gradient {
                GradientStop { position: 0.0; color: "#00000000" }
                GradientStop { position: 1.0; color: "#ff000000" }
            }
        }
        Rectangle {
            objectName: "svRing"
            width: 18
            height: 18
            radius: 9
            color: "transparent"
            border.width: 2
            border.color: picker._value > 0.5 ? "#000000" : "#ffffff"
            x: picker._saturation * svPanel.width - width / 2
            y: (1 - picker._value) * svPanel.height - height / 2
        }
        MouseArea {
            anchors.fill: parent
            preventStealing: true
            onPressed: (mouse) => picker._pickSv(mouse.x, mouse.y)
            onPositionChanged: (mouse) => { if (pressed) picker._pickSv(mouse.x, mouse.y) }
        }
    }

    Rectangle {
        id: hueStrip
        objectName: "hueStrip"
        anchors.top: svPanel.bottom
        anchors.topMargin: 8
        width: parent.width
        height: 28
        radius: 4
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0.0; color: "#ff0000" }
            GradientStop { position: 1 / 6; color: "#ffff00" }
            GradientStop { position: 1 / 3; color: "#00ff00" }
            GradientStop { position: 0.5; color: "#00ffff" }
            GradientStop { position: 2 / 3; color: "#0000ff" }
            GradientStop { position: 5 / 6; color: "#ff00ff" }
            GradientStop { position: 1.0; color: "#ff0000" }
        }
        Rectangle {
            objectName: "hueCursor"
            width: 8
            height: parent.height + 6
            y: -3
            radius: 3
            color: "transparent"
            border.width: 2
            border.color: Theme.lightBorder
            x: picker._hue * hueStrip.width - width / 2
        }
        MouseArea {
            anchors.fill: parent
            preventStealing: true
            onPressed: (mouse) => picker._pickHue(mouse.x)
            onPositionChanged: (mouse) => { if (pressed) picker._pickHue(mouse.x) }
        }
    }

    Row {
        id: readout
        anchors.top: hueStrip.bottom
        anchors.topMargin: 8
        height: 36
        spacing: 10
        Rectangle {
            width: 36
            height: 36
            radius: 6
            color: picker.pickedColor
            border.color: Theme.veil50
            border.width: 1
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "HEX"
            color: Theme.textPickerLabel
            font.pixelSize: 16
            font.bold: true
        }
        Text {
            objectName: "hexText"
            anchors.verticalCenter: parent.verticalCenter
            text: picker._hexOf(picker.pickedColor)
            color: Theme.textPrimary
            font.pixelSize: 18
            font.family: "monospace"
        }
    }
}
