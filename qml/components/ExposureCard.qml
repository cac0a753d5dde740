pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import "../js/CameraControls.js" as Controls
import "../theme"

// The camera's exposure, white balance and picture style, with the values the camera
// actually holds. Choices write the controller; the camera reports back what it took.
Rectangle {
    id: card

    readonly property var _camera: (typeof cameraController !== "undefined" && cameraController)
                                   ? cameraController : null
    readonly property var _events: (typeof eventManager !== "undefined" && eventManager)
                                   ? eventManager : null
    readonly property bool connected: _camera ? _camera.isConnected === true : false
    readonly property bool isCanon: _camera ? _camera.cameraType === "Canon" : false
    readonly property int wbBa: _camera ? _camera.wbShiftBa : 0
    readonly property int wbMg: _camera ? _camera.wbShiftMg : 0
    property int currentTab: 0

    function _list(name) {
        return _camera && _camera[name] ? _camera[name] : []
    }
    function _text(name) {
        return _camera && _camera[name] ? String(_camera[name]) : ""
    }

    // Writes the controller property and keeps the operator's choice as an app setting.
    function choose(property, settingKey, value) {
        if (!_camera)
            return
        _camera[property] = value
        if (settingKey !== "" && _events)
            appSettings.setValue(settingKey, value)
    }

    function setShift(ba, mg) {
        if (_camera)
            _camera.setWBShift(Controls.clampShift(ba), Controls.clampShift(mg))
    }

    // A dark square button of the shift pad.
    component PadButton: Rectangle {
        id: padButton
        property string text: ""
        property int fontSize: 20
        signal clicked()
        width: 50
        height: 50
        radius: 10
        color: padArea.pressed ? Theme.tileFill : Theme.controlBackground
        border.width: 1
        border.color: Theme.controlBorder
        Text {
            anchors.centerIn: parent
            text: padButton.text
            color: Theme.textPrimary
            font.pixelSize: padButton.fontSize
        }
        MouseArea {
            id: padArea
            anchors.fill: parent
            onClicked: padButton.clicked()
        }
    }

    implicitWidth: 560
    implicitHeight: 720
    radius: 20
    color: Theme.settingsCardBackground
    border.width: 1
    border.color: Theme.deviceCardBorder

    Connections {
        target: card._camera
        ignoreUnknownSignals: true
        function onCameraTypeChanged() {
            if (!card.isCanon && card.currentTab === 2)
                card.currentTab = 0
        }
        function onPictureStyleChanged() {
            styleBox.currentIndex = Controls.pictureStyleIndex(card._camera.pictureStyle)
        }
    }

    Row {
        id: tabs
        x: 16
        y: 16
        width: parent.width - 32
        height: 56
        spacing: 8
        Repeater {
            model: ["Độ Sáng", "Cân bằng trắng", "Picture Style"]
            Rectangle {
                id: tab
                required property int index
                required property string modelData
                objectName: "tab_" + index
                readonly property bool supported: index !== 2 || card.isCanon
                width: (tabs.width - 16) / 3
                height: 56
                radius: 12
                color: card.currentTab === index ? Theme.accentFill : Theme.controlBackground
                opacity: supported ? 1 : 0.5
                Text {
                    anchors.centerIn: parent
                    text: tab.modelData
                    color: Theme.textPrimary
                    font.pixelSize: 17
                    font.bold: card.currentTab === tab.index
                }
                MouseArea {
                    id: tabArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: if (tab.supported) card.currentTab = tab.index
                }
                ToolTip.visible: !supported && tabArea.containsMouse
                ToolTip.text: "Không hỗ trợ trên máy này"
            }
        }
    }

    Flickable {
        anchors.top: tabs.bottom
        anchors.topMargin: 16
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        contentHeight: pages.height
        clip: true

        Item {
            id: pages
            width: parent.width
            height: Math.max(brightness.implicitHeight, whiteBalance.implicitHeight,
                             styleTab.implicitHeight)

            Column {
                id: brightness
                objectName: "brightnessTab"
                width: parent.width
                spacing: 18
                visible: card.currentTab === 0
                // Two columns where the card is wide enough, so the focus row stays in view.
                Grid {
                    id: exposureGrid
                    readonly property real cellWidth: (width - (columns - 1) * columnSpacing)
                                                      / columns
                    width: parent.width
                    columns: width >= 520 ? 2 : 1
                    columnSpacing: 20
                    rowSpacing: 18
                    CameraSettingSlider {
                        width: exposureGrid.cellWidth
                        objectName: "isoStepper"
                        label: "Cài đặt ISO"
                        model: card._list("isoList")
                        currentValue: card._text("iso")
                        onValueSelected: (value) => card.choose("iso", "camera_iso", value)
                    }
                    CameraSettingSlider {
                        width: exposureGrid.cellWidth
                        objectName: "apertureStepper"
                        label: "Cài đặt khẩu độ F"
                        model: card._list("apertureList")
                        currentValue: card._text("aperture")
                        onValueSelected: (value) => card.choose("aperture", "camera_aperture",
                                                                value)
                    }
                    CameraSettingSlider {
                        width: exposureGrid.cellWidth
                        objectName: "shutterStepper"
                        label: "Cài đặt tốc độ chụp"
                        model: card._list("shutterSpeedList")
                        currentValue: card._text("shutterSpeed")
                        onValueSelected: (value) => card.choose("shutterSpeed", "camera_shutter",
                                                                value)
                    }
                    CameraSettingSlider {
                        width: exposureGrid.cellWidth
                        objectName: "wbStepper"
                        label: "Chế độ WB"
                        model: card._list("whiteBalanceList")
                        currentValue: card._text("whiteBalance")
                        onValueSelected: (value) => card.choose("whiteBalance", "camera_wb", value)
                    }
                }
                Text {
                    text: "Nâng Cao"
                    color: Theme.textPrimary
                    font.pixelSize: 20
                    font.bold: true
                }
                Row {
                    spacing: 16
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        Text {
                            text: "Chế độ lấy nét"
                            color: Theme.textCameraLabel
                            font.pixelSize: 17
                        }
                        Text {
                            objectName: "afModeText"
                            text: card._camera && card._camera.afEnabled ? "Tự động (AF)"
                                                                         : "Thủ công (MF)"
                            color: Theme.textPrimary
                            font.pixelSize: 19
                        }
                    }
                    // Shows what the camera holds, also when it refuses a change.
                    Rectangle {
                        id: afSwitch
                        objectName: "afSwitch"
                        readonly property bool checked: card._camera
                                                        ? card._camera.afEnabled === true : false
                        anchors.verticalCenter: parent.verticalCenter
                        width: 64
                        height: 34
                        radius: 17
                        color: checked ? Theme.deviceAccent : Theme.switchOff
                        Rectangle {
                            width: 28
                            height: 28
                            radius: 14
                            y: 3
                            x: afSwitch.checked ? afSwitch.width - width - 3 : 3
                            color: Theme.lightFill
                            Behavior on x { NumberAnimation { duration: 120 } }
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: if (card._camera)
                                           card._camera.afEnabled = !afSwitch.checked
                        }
                    }
                }
            }

            Column {
                id: whiteBalance
                objectName: "whiteBalanceTab"
                width: parent.width
                spacing: 18
                visible: card.currentTab === 1
                CameraSettingSlider {
                    width: parent.width
                    visible: card._list("colorTemperatureList").length > 0
                    objectName: "kelvinStepper"
                    label: "Nhiệt độ màu (K)"
                    model: card._list("colorTemperatureList")
                    currentValue: card._text("colorTemperature")
                    onValueSelected: (value) => card.choose("colorTemperature", "", value)
                }
                Row {
                    visible: card.isCanon
                    spacing: 20
                    Rectangle {
                        id: field
                        objectName: "shiftField"
                        width: 260
                        height: 260
                        radius: 8
                        color: Theme.exposureWellBackground
                        border.width: 3
                        border.color: Theme.veil31
                        Grid {
                            anchors.fill: parent
                            rows: 6
                            columns: 6
                            Repeater {
                                model: 36
                                Rectangle {
                                    width: field.width / 6
                                    height: field.height / 6
                                    color: "transparent"
                                    border.color: Theme.veil10
                                }
                            }
                        }
                        Rectangle { anchors.centerIn: parent; width: 1; height: parent.height
                                    color: Theme.veil31 }
                        Rectangle { anchors.centerIn: parent; height: 1; width: parent.width
                                    color: Theme.veil31 }
                        Text { anchors.horizontalCenter: parent.horizontalCenter; y: 4
                               text: "G"; color: Theme.textOk; font.bold: true
                               font.pixelSize: 16 }
                        Text { anchors.horizontalCenter: parent.horizontalCenter
                               anchors.bottom: parent.bottom; anchors.bottomMargin: 4
                               text: "M"; color: Theme.exposureManualText; font.bold: true
                               font.pixelSize: 16 }
                        Text { anchors.verticalCenter: parent.verticalCenter; x: 6
                               text: "B"; color: Theme.exposureAutoText; font.bold: true
                               font.pixelSize: 16 }
                        Text { anchors.verticalCenter: parent.verticalCenter
                               anchors.right: parent.right; anchors.rightMargin: 6
                               text: "A"; color: Theme.warningAccent; font.bold: true
                               font.pixelSize: 16 }
                        Rectangle {
                            objectName: "shiftDot"
                            readonly property var p: Controls.dotPosition(field.width,
                                                                          field.height, 10,
                                                                          card.wbBa, card.wbMg)
                            width: 10
                            height: 10
                            radius: 5
                            color: Theme.lightFill
                            x: p.x
                            y: p.y
                            Behavior on x { NumberAnimation { duration: 120 } }
                            Behavior on y { NumberAnimation { duration: 120 } }
                        }
                        MouseArea {
                            objectName: "shiftArea"
                            anchors.fill: parent
                            anchors.margins: 3
                            onClicked: (mouse) => {
                                var s = Controls.shiftAt(mouse.x, mouse.y, width, height)
                                card.setShift(s.ba, s.mg)
                            }
                        }
                    }
                    Column {
                        spacing: 10
                        Rectangle {
                            width: 120
                            height: 70
                            radius: 10
                            color: Theme.controlBackground
                            Column {
                                anchors.centerIn: parent
                                Repeater {
                                    model: Controls.shiftBadge(card.wbBa, card.wbMg)
                                    Text {
                                        required property int index
                                        required property string modelData
                                        objectName: "badgeLine_" + index
                                        anchors.horizontalCenter: parent.horizontalCenter
                                        text: modelData
                                        color: Theme.textPrimary
                                        font.pixelSize: 20
                                        font.bold: true
                                    }
                                }
                            }
                        }
                        Grid {
                            columns: 3
                            spacing: 6
                            Item { width: 50; height: 50 }
                            PadButton { objectName: "padUp"; text: "▲"
                                     onClicked: card.setShift(card.wbBa, card.wbMg + 1) }
                            Item { width: 50; height: 50 }
                            PadButton { objectName: "padLeft"; text: "◄"
                                     onClicked: card.setShift(card.wbBa - 1, card.wbMg) }
                            Item { width: 50; height: 50 }
                            PadButton { objectName: "padRight"; text: "►"
                                     onClicked: card.setShift(card.wbBa + 1, card.wbMg) }
                            Item { width: 50; height: 50 }
                            PadButton { objectName: "padDown"; text: "▼"
                                     onClicked: card.setShift(card.wbBa, card.wbMg - 1) }
                            Item { width: 50; height: 50 }
                        }
                        PadButton {
                            objectName: "padReset"
                            width: 162
                            height: 44
                            fontSize: 17
                            text: "Reset"
                            onClicked: card.setShift(0, 0)
                        }
                    }
                }
            }

            Column {
                id: styleTab
                objectName: "pictureStyleTab"
                width: parent.width
                spacing: 16
                visible: card.currentTab === 2
                Text {
                    visible: card.isCanon
                    text: "Phong cách ảnh:"
                    color: Theme.textCameraLabel
                    font.pixelSize: 18
                }
                ComboBox {
                    id: styleBox
                    objectName: "pictureStyleBox"
                    visible: card.isCanon
                    width: parent.width
                    enabled: card.connected
                    model: Controls.pictureStyles.map(function(s) { return s.label })
                    currentIndex: Controls.pictureStyleIndex(card._camera
                                                             ? card._camera.pictureStyle : -1)
                    onActivated: (index) => {
                        if (card._camera)
                            card._camera.setPictureStyle(Controls.pictureStyles[index].code)
                    }
                }
                Text {
                    visible: card.isCanon
                    width: parent.width
                    wrapMode: Text.WordWrap
                    text: "Áp dụng ngay cho live view và ảnh chụp. Mono/Fine Detail chỉ có "
                          + "trên một số model."
                    color: Theme.textSecondary
                    font.pixelSize: 15
                }
                Text {
                    visible: !card.isCanon
                    text: "Picture Style không hỗ trợ trên máy ảnh này."
                    color: Theme.textSecondary
                    font.pixelSize: 17
                }
            }
        }
    }
}
