import QtQuick
import QtQuick.Controls
import "CameraUi.js" as CameraUi

// Exposure of the camera in three tabs: brightness steppers and focus mode,
// white balance (colour temperature and the shift grid), picture style.
Rectangle {
    id: card

    property int currentTab: 0

    readonly property bool _hasCamera: typeof cameraController !== "undefined"
                                       && cameraController !== null
    readonly property bool _hasEvents: typeof eventManager !== "undefined"
                                       && eventManager !== null
    readonly property bool connected: _hasCamera && cameraController.isConnected
    readonly property bool isCanon: _hasCamera && cameraController.cameraType === "Canon"
    readonly property int ba: _hasCamera ? cameraController.wbShiftBa : 0
    readonly property int mg: _hasCamera ? cameraController.wbShiftMg : 0

    // Writes the controller property (its setter talks to the camera) and
    // keeps the operator's choice.
    function chooseExposure(property, settingKey, value) {
        if (!_hasCamera)
            return
        cameraController[property] = value
        if (settingKey !== "" && _hasEvents)
            eventManager.setAppSetting(settingKey, value)
    }

    function setShift(newBa, newMg) {
        if (_hasCamera)
            cameraController.setWBShift(CameraUi.clampShift(newBa), CameraUi.clampShift(newMg))
    }

    onIsCanonChanged: if (!isCanon && currentTab === 2) currentTab = 0

    radius: 14
    color: "#232733"
    border.width: 1
    border.color: "#343a48"

    Row {
        id: tabs
        x: 16
        y: 16
        spacing: 8
        Repeater {
            model: ["Độ Sáng", "Cân bằng trắng", "Picture Style"]
            delegate: TileButton {
                required property string modelData
                required property int index
                objectName: "exposureTab_" + index
                readonly property bool supported: index !== 2 || card.isCanon
                height: 48
                fontSize: 16
                text: modelData
                highlighted: card.currentTab === index
                opacity: supported ? 1 : 0.5
                onClicked: if (supported) card.currentTab = index
                ToolTip.visible: !supported && hover.hovered
                ToolTip.text: "Không hỗ trợ trên máy này"
                HoverHandler { id: hover }
            }
        }
    }

    Flickable {
        anchors.top: tabs.bottom
        anchors.topMargin: 16
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        x: 20
        width: parent.width - 40
        contentHeight: pages.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Item {
            id: pages
            width: parent.width
            height: [brightness, whiteBalance, style][card.currentTab].height

            Column {
                id: brightness
                objectName: "brightnessPage"
                visible: card.currentTab === 0
                width: parent.width
                spacing: 14
                Grid {
                    columns: 2
                    columnSpacing: 24
                    rowSpacing: 14
                    CamStepper {
                        objectName: "isoStepper"
                        label: "Cài đặt ISO"
                        model: card._hasCamera ? cameraController.isoList : []
                        currentValue: card._hasCamera ? cameraController.iso : ""
                        onValueSelected: function(v) { card.chooseExposure("iso", "camera_iso", v) }
                    }
                    CamStepper {
                        objectName: "apertureStepper"
                        label: "Cài đặt khẩu độ F"
                        model: card._hasCamera ? cameraController.apertureList : []
                        currentValue: card._hasCamera ? cameraController.aperture : ""
                        onValueSelected: function(v) {
                            card.chooseExposure("aperture", "camera_aperture", v)
                        }
                    }
                    CamStepper {
                        objectName: "shutterStepper"
                        label: "Cài đặt tốc độ chụp"
                        model: card._hasCamera ? cameraController.shutterSpeedList : []
                        currentValue: card._hasCamera ? cameraController.shutterSpeed : ""
                        onValueSelected: function(v) {
                            card.chooseExposure("shutterSpeed", "camera_shutter", v)
                        }
                    }
                    CamStepper {
                        objectName: "wbStepper"
                        label: "Chế độ WB"
                        model: card._hasCamera ? cameraController.whiteBalanceList : []
                        currentValue: card._hasCamera ? cameraController.whiteBalance : ""
                        onValueSelected: function(v) {
                            card.chooseExposure("whiteBalance", "camera_wb", v)
                        }
                    }
                }
                Text {
                    text: "Nâng Cao"
                    color: "#ffffff"
                    font.pixelSize: 18
                    font.bold: true
                }
                Row {
                    spacing: 16
                    Column {
                        Text {
                            text: "Chế độ lấy nét"
                            color: "#c8cdd8"
                            font.pixelSize: 16
                        }
                        Text {
                            text: (card._hasCamera && cameraController.afEnabled)
                                  ? "Tự động (AF)" : "Thủ công (MF)"
                            color: "#ffffff"
                            font.pixelSize: 17
                        }
                    }
                    Item {
                        width: afToggle.width
                        height: afToggle.height
                        anchors.verticalCenter: parent.verticalCenter
                        ToggleSwitch {
                            id: afToggle
                            objectName: "afSwitch"
                            checked: card._hasCamera && cameraController.afEnabled
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: if (card._hasCamera)
                                           cameraController.afEnabled = !cameraController.afEnabled
                        }
                    }
                }
            }

            Column {
                id: whiteBalance
                objectName: "whiteBalancePage"
                visible: card.currentTab === 1
                width: parent.width
                spacing: 14
                CamStepper {
                    objectName: "kelvinStepper"
                    visible: card._hasCamera && cameraController.colorTemperatureList.length > 0
                    label: "Nhiệt độ màu (K)"
                    model: card._hasCamera ? cameraController.colorTemperatureList : []
                    currentValue: card._hasCamera ? cameraController.colorTemperature : ""
                    onValueSelected: function(v) { card.chooseExposure("colorTemperature", "", v) }
                }
                Row {
                    visible: card.isCanon
                    spacing: 20
                    Rectangle {
                        id: field
                        objectName: "shiftGrid"
                        width: 220
                        height: 220
                        color: "#15171d"
                        border.width: 3
                        border.color: "#4a5060"
                        Repeater {
                            model: 5
                            Rectangle {
                                required property int index
                                x: (index + 1) * field.width / 6
                                width: 1
                                height: field.height
                                color: "#2c3240"
                            }
                        }
                        Repeater {
                            model: 5
                            Rectangle {
                                required property int index
                                y: (index + 1) * field.height / 6
                                height: 1
                                width: field.width
                                color: "#2c3240"
                            }
                        }
                        Rectangle { anchors.centerIn: parent; width: 2; height: 24; color: "#6c7487" }
                        Rectangle { anchors.centerIn: parent; width: 24; height: 2; color: "#6c7487" }
                        Text { text: "G"; color: "#7ee08f"; font.pixelSize: 16; font.bold: true
                               anchors.horizontalCenter: parent.horizontalCenter; y: 4 }
                        Text { text: "M"; color: "#ff80c0"; font.pixelSize: 16; font.bold: true
                               anchors.horizontalCenter: parent.horizontalCenter
                               anchors.bottom: parent.bottom; anchors.bottomMargin: 4 }
                        Text { text: "B"; color: "#6fa6ff"; font.pixelSize: 16; font.bold: true
                               anchors.verticalCenter: parent.verticalCenter; x: 6 }
                        Text { text: "A"; color: "#ffb300"; font.pixelSize: 16; font.bold: true
                               anchors.verticalCenter: parent.verticalCenter
                               anchors.right: parent.right; anchors.rightMargin: 6 }
                        Rectangle {
                            objectName: "shiftDot"
                            width: 10
                            height: 10
                            radius: 5
                            color: "#ffffff"
                            x: (field.width - width) / 2 + card.ba * (field.width - 20) / 18
                            y: (field.height - height) / 2 - card.mg * (field.height - 20) / 18
                            Behavior on x { NumberAnimation { duration: 120 } }
                            Behavior on y { NumberAnimation { duration: 120 } }
                        }
                        MouseArea {
                            objectName: "shiftArea"
                            anchors.fill: parent
                            anchors.margins: 3
                            onClicked: function(mouse) {
                                var s = CameraUi.shiftAt(mouse.x, mouse.y, width, height)
                                card.setShift(s.ba, s.mg)
                            }
                        }
                    }
                    Column {
                        spacing: 12
                        Rectangle {
                            width: 90
                            height: 64
                            radius: 8
                            color: "#15171d"
                            Text {
                                objectName: "shiftBadge"
                                anchors.centerIn: parent
                                horizontalAlignment: Text.AlignHCenter
                                text: CameraUi.shiftBadge(card.ba, card.mg)
                                color: "#ffffff"
                                font.pixelSize: 18
                                font.bold: true
                            }
                        }
                        Grid {
                            columns: 3
                            spacing: 4
                            Item { width: 44; height: 44 }
                            TileButton { objectName: "padUp"; width: 44; height: 44; text: "▲"
                                         onClicked: card.setShift(card.ba, card.mg + 1) }
                            Item { width: 44; height: 44 }
                            TileButton { objectName: "padLeft"; width: 44; height: 44; text: "◄"
                                         onClicked: card.setShift(card.ba - 1, card.mg) }
                            Item { width: 44; height: 44 }
                            TileButton { objectName: "padRight"; width: 44; height: 44; text: "►"
                                         onClicked: card.setShift(card.ba + 1, card.mg) }
                            Item { width: 44; height: 44 }
                            TileButton { objectName: "padDown"; width: 44; height: 44; text: "▼"
                                         onClicked: card.setShift(card.ba, card.mg - 1) }
                            Item { width: 44; height: 44 }
                        }
                        TileButton {
                            objectName: "padReset"
                            width: 140
                            height: 44
                            text: "Reset"
                            onClicked: card.setShift(0, 0)
                        }
                    }
                }
            }

            Column {
                id: style
                objectName: "stylePage"
                visible: card.currentTab === 2
                width: parent.width
                spacing: 14
                Text {
                    visible: !card.isCanon
                    text: "Picture Style không hỗ trợ trên máy ảnh này."
                    color: "#9aa3b5"
                    font.pixelSize: 16
                }
                Text {
                    visible: card.isCanon
                    text: "Phong cách ảnh:"
                    color: "#ffffff"
                    font.pixelSize: 17
                }
                ComboBox {
                    id: styleCombo
                    objectName: "styleCombo"
                    visible: card.isCanon
                    width: Math.min(parent.width, 320)
                    height: 50
                    font.pixelSize: 16
                    enabled: card.connected
                    model: CameraUi.pictureStyles.map(function(s) { return s.label })
                    currentIndex: CameraUi.pictureStyleIndex(
                                      card._hasCamera ? cameraController.pictureStyle : -1)
                    onActivated: function(index) {
                        if (card._hasCamera)
                            cameraController.setPictureStyle(CameraUi.pictureStyles[index].code)
                    }
                    Connections {
                        target: card._hasCamera ? cameraController : null
                        ignoreUnknownSignals: true
                        function onPictureStyleChanged() {
                            styleCombo.currentIndex = CameraUi.pictureStyleIndex(
                                        cameraController.pictureStyle)
                        }
                    }
                }
                Text {
                    visible: card.isCanon
                    width: parent.width
                    wrapMode: Text.WordWrap
                    text: "Áp dụng ngay cho live view và ảnh chụp. Mono/Fine Detail chỉ có trên một số model."
                    color: "#9aa3b5"
                    font.pixelSize: 15
                }
            }
        }
    }
}
