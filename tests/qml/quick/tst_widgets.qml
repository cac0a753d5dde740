import QtQuick
import QtQuick.Controls
import QtTest
import "../../../qml/components"

Item {
    id: root
    width: 1280
    height: 1080

    Component {
        id: pickerComponent
        ColorPicker { width: 320 }
    }
    Component {
        id: sectionComponent
        ConfigSection {
            width: 600
            title: "Mục"
            content: Component {
                Column {
                    width: 500
                    height: 200
                    TextField { objectName: "field"; width: 300; height: 40 }
                }
            }
        }
    }
    Component {
        id: navComponent
        NavigationButton {}
    }
    Component {
        id: spinnerComponent
        CircularLoadingIndicator {}
    }
    Component {
        id: keyboardComponent
        Item {
            id: layer
            width: 1920
            height: 1080
            property alias panel: panel
            property alias button: closeButton
            Rectangle { id: panel; x: 557; y: 700; width: 806; height: 380; visible: false }
            KeyboardCloseButton { id: closeButton; keyboardPanel: panel }
        }
    }
    Component {
        id: spyComponent
        SignalSpy {}
    }

    TestCase {
        name: "SharedWidgets"
        when: windowShown

        function hexOf(picker) {
            return findChild(picker, "hexText").text
        }

        function test_colorPicker_roundTrip_data() {
            return [
                { tag: "blue", color: "#1e7eea" },
                { tag: "red", color: "#ff0000" },
                { tag: "dark theme", color: "#1a1d23" },
                { tag: "white", color: "#ffffff" },
                { tag: "black", color: "#000000" }
            ]
        }

        function test_colorPicker_roundTrip(data) {
            var picker = createTemporaryObject(pickerComponent, root)
            picker.pickedColor = data.color
            compare(hexOf(picker), data.color.toUpperCase())
            // The picker's own state reproduces the colour it was given.
            compare(picker._hexOf(Qt.hsva(picker._hue, picker._saturation, picker._value, 1)),
                    data.color.toUpperCase())
            compare(picker.pickedColor.a, 1)
        }

        function test_colorPicker_greyAndHueEnd() {
            var picker = createTemporaryObject(pickerComponent, root)
            picker.pickedColor = "#808080"
            compare(picker._hue, 0)
            compare(picker._saturation, 0)
            var strip = findChild(picker, "hueStrip")
            mousePress(strip, strip.width - 1, 5)
            mouseMove(strip, strip.width + 50, 5)
            mouseRelease(strip, strip.width + 50, 5)
            compare(picker._hue, 0.9999)
            // Transparent input still comes out opaque.
            picker.pickedColor = Qt.rgba(0, 0.5, 1, 0.3)
            compare(picker.pickedColor.a, 1)
        }

        function test_colorPicker_panelPick() {
            var picker = createTemporaryObject(pickerComponent, root)
            var panel = findChild(picker, "svPanel")
            picker.pickedColor = "#ff0000"
            // Top right corner: full saturation, full value.
            mouseClick(panel, panel.width - 0.5, 0)
            compare(picker.pickedColor.r, 1)
            verify(picker.pickedColor.g < 0.01 && picker.pickedColor.b < 0.01)
            // Bottom edge: black whatever the hue.
            mouseClick(panel, panel.width / 2, panel.height - 1)
            verify(picker._value < 0.01)
            verify(picker.pickedColor.r < 0.01 && picker.pickedColor.g < 0.01)
            // Left edge, top: white.
            mouseClick(panel, 0, 0)
            compare(hexOf(picker), "#FFFFFF")
            verify(panel.height >= 180)
        }

        function test_configSection_heights() {
            var section = createTemporaryObject(sectionComponent, root)
            var body = findChild(section, "body")
            tryVerify(function() { return body.item !== null })
            compare(section.implicitHeight, 50 + 200 + 24)
            compare(findChild(section, "arrow").text, "▼")
            mouseClick(findChild(section, "header"))
            compare(section.expanded, false)
            compare(section.implicitHeight, 50)
            compare(findChild(section, "arrow").text, "▶")
        }

        function test_configSection_collapseResetsInput() {
            var section = createTemporaryObject(sectionComponent, root)
            var body = findChild(section, "body")
            tryVerify(function() { return body.item !== null })
            findChild(body.item, "field").text = "chưa lưu"
            section.expanded = false
            compare(body.item, null)
            section.expanded = true
            tryVerify(function() { return body.item !== null })
            compare(findChild(body.item, "field").text, "")
        }

        function test_navigationButton_data() {
            return [
                { tag: "back", type: "back", round: false, label: "Quay lại" },
                { tag: "continue", type: "continue", round: false, label: "Tiếp tục" },
                { tag: "close", type: "close", round: true, label: "Tiếp tục" },
                { tag: "unknown draws continue", type: "other", round: false,
                  label: "Tiếp tục" }
            ]
        }

        function test_navigationButton(data) {
            var nav = createTemporaryObject(navComponent, root, { type: data.type })
            var spy = createTemporaryObject(spyComponent, root,
                                            { target: nav, signalName: "clicked" })
            compare(nav.label, data.label)
            if (data.round) {
                compare(nav.width, 90)
                compare(nav.height, 90)
            } else {
                compare(nav.height, 135)
                var labelText = findChild(nav, "labelText")
                verify(nav.width > labelText.implicitWidth + 90)
            }
            var face = findChild(nav, "face")
            if (data.type !== "back" && data.type !== "close")
                verify(Qt.colorEqual(face.color, "#1e7eea"), String(face.color))
            mouseClick(nav, 5, nav.height / 2)
            mouseClick(nav, nav.width - 5, nav.height / 2)
            compare(spy.count, 2)
        }

        function test_navigationButton_widthFollowsLabel() {
            var a = createTemporaryObject(navComponent, root, { type: "back", label: "A" })
            var b = createTemporaryObject(navComponent, root,
                                          { type: "back", label: "Một nhãn dài hơn" })
            verify(b.width > a.width)
        }

        function test_spinner_data() {
            return [
                { tag: "idle", status: 0, visible: false },
                { tag: "loading", status: 1, visible: true },
                { tag: "success", status: 2, visible: true },
                { tag: "unknown", status: 3, visible: false }
            ]
        }

        function test_spinner(data) {
            var s = createTemporaryObject(spinnerComponent, root, { status: data.status })
            compare(s.visible, data.visible)
        }

        function test_spinner_transitions() {
            var s = createTemporaryObject(spinnerComponent, root, { status: 1 })
            var text = findChild(s, "successText")
            var arcs = findChild(s, "arcContainer")
            compare(text.visible, false)
            s.status = 2
            tryCompare(text, "opacity", 1, 120000)
            tryCompare(text, "scale", 1, 120000)
            compare(arcs.visible, false)
            compare(text.text, "THÀNH CÔNG")
            s.status = 1
            tryCompare(arcs, "opacity", 1, 120000)
            tryCompare(text, "visible", false, 120000)
        }

        function test_keyboardCloseButton() {
            var layer = createTemporaryObject(keyboardComponent, root)
            var button = layer.button
            compare(button.parent, layer)
            compare(button.visible, false)
            layer.panel.visible = true
            compare(button.visible, true)
            fuzzyCompare(button.width, 59.4, 1e-6)
            fuzzyCompare(button.x + button.width, layer.panel.x + layer.panel.width, 1e-6)
            fuzzyCompare(button.y, layer.panel.y - 1.15 * button.height, 1e-6)
            verify(button.z > layer.panel.z)
        }
    }
}
