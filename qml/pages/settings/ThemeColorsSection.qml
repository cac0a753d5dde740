pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import "../../components"
import "../../js/ShellLayout.js" as ShellLayout
import "../../theme"

// Settings section "Tùy Chỉnh Giao Diện": theme background and text colours,
// applied automatically 600 ms after the last change.
ConfigSection {
    id: section

    readonly property color defaultBg: "#1a1d23"
    readonly property color defaultText: "#ffffff"
    // The section's own defaults while nothing is stored (the window starts
    // from darker ones): the pickers open on readable colours, and the first
    // change stores from them.
    property color pendingBg: _stored("app_bg_color", defaultBg)
    property color pendingText: _stored("app_text_color", defaultText)
    property bool _initialised: false
    // The window that takes the colours (none in a page test).
    property ShellState shell: null

    signal colorsApplied()

    function _stored(key, fallback) {
        return appSettings.isStored(key) ? ShellLayout.colorText(appSettings.value(key), fallback)
                                         : fallback
    }

    function _changed() {
        if (_initialised)
            applyTimer.restart()
    }
    onPendingBgChanged: _changed()
    onPendingTextChanged: _changed()
    Component.onCompleted: _initialised = true

    Timer {
        id: applyTimer
        interval: 600
        onTriggered: {
            if (section.shell)
                section.shell.themeColorsChosen(section.pendingBg, section.pendingText)
            toast.show()
            section.colorsApplied()
        }
    }

    title: "🎨  Tùy Chỉnh Giao Diện"
    content: Component {
        Column {
            spacing: 16

            Row {
                spacing: 16
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Chọn màu nền và màu chữ cho giao diện."
                    color: Theme.textSecondary
                    font.pixelSize: 18
                }
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    radius: 12
                    color: Theme.successDeep
                    width: badge.implicitWidth + 24
                    height: 30
                    Text {
                        id: badge
                        anchors.centerIn: parent
                        text: "Tự động áp dụng"
                        color: Theme.textSuccessSoft
                        font.pixelSize: 15
                    }
                }
            }

            Row {
                spacing: 40
                Column {
                    spacing: 8
                    Text { text: "Màu Nền"; color: Theme.textPrimary; font.pixelSize: 20; font.bold: true }
                    ColorPicker {
                        id: bgPicker
                        objectName: "bgPicker"
                        width: 320
                        onPickedColorChanged: section.pendingBg = pickedColor
                        Binding on pickedColor { value: section.pendingBg }
                    }
                }
                Column {
                    spacing: 8
                    Text { text: "Màu Chữ"; color: Theme.textPrimary; font.pixelSize: 20; font.bold: true }
                    ColorPicker {
                        objectName: "textPicker"
                        width: 320
                        onPickedColorChanged: section.pendingText = pickedColor
                        Binding on pickedColor { value: section.pendingText }
                    }
                }
                Rectangle {
                    objectName: "themePreview"
                    width: 420
                    height: 300
                    radius: 12
                    color: section.pendingBg
                    border.color: Theme.veil25
                    Column {
                        anchors.fill: parent
                        anchors.margins: 20
                        spacing: 16
                        Text {
                            text: "Tiêu đề mẫu"
                            color: section.pendingText
                            font.pixelSize: 28
                            font.bold: true
                        }
                        Rectangle {
                            width: parent.width
                            height: 150
                            radius: 10
                            color: Qt.lighter(section.pendingBg, 1.4)
                            Text {
                                anchors.centerIn: parent
                                text: "Thẻ nội dung"
                                color: section.pendingText
                                font.pixelSize: 22
                            }
                        }
                    }
                }
            }

            Button {
                objectName: "themeDefaultButton"
                text: "🔄  Mặc định"
                font.pixelSize: 18
                onClicked: {
                    section.pendingBg = section.defaultBg
                    section.pendingText = section.defaultText
                }
            }
        }
    }

    Rectangle {
        id: toast
        objectName: "themeToast"
        function show() { opacity = 1; hideTimer.restart() }
        anchors.horizontalCenter: parent.horizontalCenter
        y: -height - 8
        z: 10
        width: toastText.implicitWidth + 40
        height: 48
        radius: 24
        color: Theme.successFill
        opacity: 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
        Text {
            id: toastText
            anchors.centerIn: parent
            text: "Màu giao diện đã được cập nhật"
            color: Theme.textPrimary
            font.pixelSize: 18
        }
        Timer { id: hideTimer; interval: 2000; onTriggered: toast.opacity = 0 }
    }
}
