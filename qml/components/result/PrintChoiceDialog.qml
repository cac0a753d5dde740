import QtQuick
import "OverlayLogic.js" as Overlay
import "../../theme"

// "Lựa Chọn In": cut mode and number of photos of an event-mode print.
Rectangle {
    id: dialog
    objectName: "printDialog"

    property int perSheet: 2
    property bool cutMode: false
    property int photos: 1
    property string previewSource: ""
    readonly property int step: Overlay.dialogStep(cutMode, perSheet)
    readonly property int maximum: Overlay.dialogMax(cutMode, perSheet)
    readonly property int sheets: Overlay.sheetsFor(photos, cutMode, perSheet)

    signal accepted(bool cutMode, int photos)

    function open(eventAutoCut, photosPerSheet) {
        perSheet = photosPerSheet
        setCut(!!eventAutoCut)
        visible = true
    }
    function close() { visible = false }
    function setCut(cut) {
        cutMode = cut
        photos = cut ? perSheet : 1
    }
    function increase() { if (photos < maximum) photos += step }
    function decrease() { if (photos > step) photos -= step }

    visible: false
    color: Theme.scrim70
    MouseArea { anchors.fill: parent }

    Rectangle {
        anchors.centerIn: parent
        width: 760
        height: content.implicitHeight + 60
        radius: 20
        color: Theme.dialogBackground
        border.width: 1
        border.color: Theme.veil25

        Column {
            id: content
            x: 30
            y: 30
            width: parent.width - 60
            spacing: 18

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Lựa Chọn In"
                color: Theme.textPrimary
                font.pixelSize: 34
                font.bold: true
            }

            Rectangle {
                objectName: "cutSwitch"
                width: parent.width
                height: 84
                radius: 12
                color: dialog.cutMode ? Theme.successDeep : Theme.controlBackground
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    x: 20
                    spacing: 4
                    Text {
                        objectName: "cutSwitchText"
                        text: "🔪 Chế độ cắt: " + (dialog.cutMode ? "CẮT" : "KHÔNG CẮT")
                        color: Theme.textPrimary
                        font.pixelSize: 24
                        font.bold: true
                    }
                    Text {
                        objectName: "cutSwitchLine"
                        text: dialog.cutMode ? "Cắt thành " + dialog.perSheet + " ảnh / tờ"
                                             : "In nguyên tờ không cắt"
                        color: Theme.textDialogLabel
                        font.pixelSize: 18
                    }
                }
                Rectangle {
                    anchors.right: parent.right
                    anchors.rightMargin: 20
                    anchors.verticalCenter: parent.verticalCenter
                    width: 80
                    height: 42
                    radius: 21
                    color: dialog.cutMode ? Theme.success : Theme.resultSwitchOff
                    Rectangle {
                        width: 34
                        height: 34
                        radius: 17
                        y: 4
                        x: dialog.cutMode ? parent.width - width - 4 : 4
                        color: Theme.lightFill
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: dialog.setCut(!dialog.cutMode)
                }
            }

            Rectangle {
                width: parent.width
                height: 280
                radius: 12
                color: Theme.panelBackground
                Image {
                    id: preview
                    objectName: "printPreview"
                    anchors.fill: parent
                    anchors.margins: 8
                    source: dialog.visible ? dialog.previewSource : ""
                    fillMode: Image.PreserveAspectFit
                    asynchronous: true
                    cache: false
                    // Decoded fitted into the preview, from the picture's
                    // header where the event manager can read it.
                    readonly property size decodeSize: {
                        var boxWidth = width > 0 ? Math.ceil(width) : 760
                        var boxHeight = height > 0 ? Math.ceil(height) : 560
                        if (source !== "" && typeof eventManager !== "undefined" && eventManager
                                && typeof eventManager.fittedImageSize === "function") {
                            var fitted = eventManager.fittedImageSize(String(source), boxWidth,
                                                                      boxHeight)
                            if (fitted.width > 0 && fitted.height > 0)
                                return fitted
                        }
                        return Qt.size(boxWidth, boxHeight)
                    }
                    sourceSize.width: decodeSize.width
                    sourceSize.height: decodeSize.height
                }
                Text {
                    visible: preview.status !== Image.Ready
                    anchors.centerIn: parent
                    text: "Ảnh Xem Trước"
                    color: Theme.textSecondary
                    font.pixelSize: 22
                }
            }

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 22
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Số ảnh in"
                    color: Theme.textPrimary
                    font.pixelSize: 24
                }
                PillButton {
                    objectName: "minusButton"
                    width: 64
                    text: "-"
                    fontSize: 32
                    enabled: dialog.photos > dialog.step
                    onClicked: dialog.decrease()
                }
                Text {
                    objectName: "photoCountText"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 120
                    horizontalAlignment: Text.AlignHCenter
                    text: dialog.photos + " ảnh"
                    color: Theme.textPrimary
                    font.pixelSize: 30
                    font.bold: true
                }
                PillButton {
                    objectName: "plusButton"
                    width: 64
                    text: "+"
                    fontSize: 32
                    enabled: dialog.photos < dialog.maximum
                    onClicked: dialog.increase()
                }
            }
            Text {
                objectName: "sheetsText"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "→ Gửi máy in: " + dialog.sheets + " bản"
                color: Theme.infoAccent
                font.pixelSize: 22
            }

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 24
                PillButton {
                    objectName: "dialogCancelButton"
                    width: 240
                    height: 72
                    text: "Huỷ"
                    onClicked: dialog.close()
                }
                PillButton {
                    objectName: "dialogPrintButton"
                    width: 240
                    height: 72
                    baseColor: Theme.accent
                    text: "In Ảnh"
                    onClicked: dialog.accepted(dialog.cutMode, dialog.photos)
                }
            }
        }
    }
}
