pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Window
import "../../components"
import "../../js/ShellLayout.js" as ShellLayout
import "../../theme"

// Settings section "Tỷ Lệ Màn Hình": the design ratio of the window.
ConfigSection {
    id: section

    readonly property var presets: [
        { label: "Auto", key: "auto" }, { label: "16:9", key: "16:9" },
        { label: "16:10", key: "16:10" }, { label: "4:3", key: "4:3" },
        { label: "3:2", key: "3:2" }, { label: "21:9", key: "21:9" }
    ]
    property string currentKey: appSettings.value("screen_aspect_ratio")
    readonly property bool isCustom: {
        for (var i = 0; i < presets.length; ++i)
            if (presets[i].key === currentKey)
                return false
        return true
    }
    property bool customRowShown: false
    // The window that takes the ratio and shows the scale (none in a page test).
    property ShellState shell: null

    function applyKey(key) {
        if (typeof eventManager !== "undefined" && eventManager)
            appSettings.setValue("screen_aspect_ratio", key)
        currentKey = key
        if (shell)
            shell.aspectRatioChosen(key)
    }

    title: "Tỷ Lệ Màn Hình"
    content: Component {
        Column {
            spacing: 16

            Text {
                text: "Áp dụng khi chạy cửa sổ. Fullscreen tự động dùng tỷ lệ màn hình thực tế."
                color: Theme.textSecondary
                font.pixelSize: 18
                wrapMode: Text.WordWrap
                width: parent.width
            }

            Flow {
                width: parent.width
                spacing: 12
                Repeater {
                    model: section.presets
                    delegate: Button {
                        required property var modelData
                        objectName: "ratioTile_" + modelData.key
                        width: 130
                        height: 60
                        text: modelData.label
                        font.pixelSize: 20
                        highlighted: section.currentKey === modelData.key
                        onClicked: {
                            section.customRowShown = false
                            section.applyKey(modelData.key)
                        }
                    }
                }
                Button {
                    objectName: "ratioTile_custom"
                    width: 200
                    height: 60
                    font.pixelSize: 20
                    text: section.isCustom ? "Tùy Chỉnh (" + section.currentKey + ")" : "Tùy Chỉnh"
                    highlighted: section.isCustom
                    onClicked: section.customRowShown = !section.customRowShown
                }
            }

            Row {
                id: customRow
                objectName: "customRatioRow"
                visible: section.customRowShown
                spacing: 12
                readonly property var _parsed: section.isCustom
                                               ? ShellLayout.parseRatio(section.currentKey) : null
                readonly property bool _valid: ShellLayout.customRatioValid(widthField.text,
                                                                             heightField.text)
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Tỉ lệ tùy chỉnh:"
                    color: Theme.textPrimary
                    font.pixelSize: 20
                }
                TextField {
                    id: widthField
                    objectName: "customWidthField"
                    width: 110
                    font.pixelSize: 20
                    inputMethodHints: Qt.ImhDigitsOnly
                    validator: IntValidator { bottom: 1; top: 9999 }
                    text: customRow._parsed ? String(Math.round(customRow._parsed.w)) : ""
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: ":"
                    color: Theme.textPrimary
                    font.pixelSize: 22
                }
                TextField {
                    id: heightField
                    objectName: "customHeightField"
                    width: 110
                    font.pixelSize: 20
                    inputMethodHints: Qt.ImhDigitsOnly
                    validator: IntValidator { bottom: 1; top: 9999 }
                    text: customRow._parsed ? String(Math.round(customRow._parsed.h)) : ""
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    color: Theme.textSecondary
                    font.pixelSize: 18
                    text: (widthField.text === "" || heightField.text === "")
                          ? "nhập chiều rộng : chiều cao"
                          : (customRow._valid
                             ? "→ thiết kế 1920 × "
                               + Math.round(1920 * parseInt(heightField.text)
                                            / parseInt(widthField.text)) + " px"
                             : "")
                }
                Button {
                    objectName: "customApplyButton"
                    text: "Áp dụng"
                    font.pixelSize: 18
                    enabled: customRow._valid
                    onClicked: {
                        section.applyKey(parseInt(widthField.text) + ":"
                                         + parseInt(heightField.text))
                        section.customRowShown = false
                    }
                }
                Button {
                    text: "Hủy"
                    font.pixelSize: 18
                    onClicked: section.customRowShown = false
                }
            }

            Text {
                objectName: "ratioReadout"
                color: Theme.textSettingLabel
                font.pixelSize: 18
                text: {
                    var shell = section.shell
                    if (!shell)
                        return ""
                    var scale = shell.contentScale
                    return "Màn hình: " + Screen.width + "×" + Screen.height
                           + "  |  Thiết kế: " + shell.designWidth + "×" + shell.designHeight
                           + "  |  Tỉ lệ hiển thị: " + Math.round(scale * 100) + "%"
                           + (scale < 0.999 ? "  (có letterbox)" : "  (khít màn hình)")
                }
            }
        }
    }
}
