pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import "../../js/cloud/Placement.js" as Placement
import "../../js/FileUrl.js" as FileUrl
import "../../theme"

// Full-screen dialog where the operator places a frame's default QR code and
// date-time stamp. Nothing is stored until "Lưu" succeeds.
Popup {
    id: dialog

    property var settingsPage: null
    // Fixed address encoded in the sample QR code.
    readonly property string sampleAddress: "https://quorlenta.vn"
    readonly property var colorChoices: ["#000000", "#ffffff", "#ffff00", "#ffa500", "#ff4444",
                                         "#44ff88", "#44ddff", "#ff44cc", "#aaaaaa", "#ff88cc"]

    property string layoutPath: ""
    property int frameW: Placement.FALLBACK_W
    property int frameH: Placement.FALLBACK_H
    property int dpi: 600
    property bool qrEnabled: true
    property bool dtEnabled: true
    property string textColor: "#ffffff"
    property var qrPreset: null   // {x, y} or null
    property var dtPreset: null   // {x, y} or null
    property real pendingQrSize: 0
    property real pendingFontSize: 0
    property real fontSize: 0.045
    property real qrCentre: 40
    property real fontCentre: 0.045
    property bool placed: false

    readonly property real defaultQrSize: Placement.defaultQrSize(frameW, frameH, dpi)
    readonly property real defaultFontSize: Placement.defaultFontSize(frameH, dpi)
    readonly property real areaW: area.width
    readonly property real areaH: area.height
    readonly property real qrSide: qrBox.width

    signal saved()

    function _printerName() {
        return (typeof printerConfig !== "undefined" && printerConfig && printerConfig.selectedPrinter)
               ? String(printerConfig.selectedPrinter) : ""
    }

    function _qw410Family() {
        return typeof printerConfig !== "undefined" && printerConfig
               && typeof printerConfig.isQw410Printer === "function"
               ? printerConfig.isQw410Printer(_printerName()) : false
    }

    function openFor(path) {
        layoutPath = String(path)
        var meta = {}
        if (typeof eventManager !== "undefined" && eventManager)
            meta = eventManager.loadLayoutMetadata(layoutPath) || {}
        var size = Placement.frameSize(meta)
        frameW = size.width
        frameH = size.height
        dpi = Placement.dpiForFamily(_qw410Family())
        qrEnabled = true
        dtEnabled = true
        var qr = meta.qrDefault
        var dt = meta.dateTimeDefault
        qrPreset = (qr && Number(qr.size) > 0) ? { x: Number(qr.x) || 0, y: Number(qr.y) || 0 }
                                               : null
        dtPreset = (dt && Number(dt.fontSize) > 0) ? { x: Number(dt.x) || 0, y: Number(dt.y) || 0 }
                                                   : null
        textColor = (dt && /^#[0-9a-fA-F]{6}$/.test(String(dt.color))) ? String(dt.color)
                                                                         : "#ffffff"
        pendingQrSize = qrPreset ? Number(qr.size) : defaultQrSize
        pendingFontSize = dtPreset ? Number(dt.fontSize) : defaultFontSize
        placed = false
        open()
        _placeWhenReady()
    }

    function _placeWhenReady() {
        if (picture.status === Image.Ready && area.width > 0 && area.height > 0)
            _place()
    }

    // Sizes now, places one layout pass later (the date-time box follows its text).
    function _place() {
        var aw = area.width
        var ah = area.height
        qrBox.width = Placement.qrSide(pendingQrSize, aw, ah)
        fontSize = pendingFontSize
        qrCentre = qrBox.width
        fontCentre = fontSize
        Qt.callLater(_positionBoxes, true)
    }

    function _positionBoxes(usePresets) {
        var aw = area.width
        var ah = area.height
        var side = qrBox.width
        var qrDefault = Placement.defaultQrPlace(aw, ah, side)
        if (usePresets && qrPreset) {
            qrBox.x = Placement.roundHalfUp(qrPreset.x * aw)
            qrBox.y = Placement.roundHalfUp(qrPreset.y * ah)
        } else {
            qrBox.x = qrDefault.x
            qrBox.y = qrDefault.y
        }
        if (usePresets && dtPreset) {
            dtBox.x = Placement.roundHalfUp(dtPreset.x * aw - dtBox.width / 2)
            dtBox.y = Placement.roundHalfUp(dtPreset.y * ah - dtBox.height / 2)
        } else {
            var dtPlace = Placement.defaultDateTimePlace(frameW, aw, qrBox.x, qrBox.y, side,
                                                         dtBox.width, dtBox.height)
            dtBox.x = dtPlace.x
            dtBox.y = dtPlace.y
        }
        _clampBox(qrBox)
        _clampBox(dtBox)
        placed = true
    }

    function _clampBox(box) {
        var p = Placement.clampInside(box.x, box.y, box.width, box.height, area.width,
                                      area.height)
        box.x = p.x
        box.y = p.y
    }

    function setQrSide(value) {
        qrBox.width = Math.max(1, Math.min(value, area.width - qrBox.x, area.height - qrBox.y))
    }

    function setFontSize(value) {
        fontSize = value
        Qt.callLater(_clampBox, dtBox)
    }

    function resetToDefault() {
        qrBox.width = Placement.qrSide(defaultQrSize, area.width, area.height)
        fontSize = defaultFontSize
        qrCentre = qrBox.width
        fontCentre = fontSize
        Qt.callLater(_positionBoxes, false)
    }

    function save() {
        var values = Placement.savedValues(area.width, area.height,
                                           { x: qrBox.x, y: qrBox.y, side: qrBox.width },
                                           { x: dtBox.x, y: dtBox.y, width: dtBox.width,
                                             height: dtBox.height })
        var ok = false
        if (typeof eventManager !== "undefined" && eventManager) {
            ok = eventManager.saveLayoutDefaultPositions(layoutPath, qrEnabled, values.qrX,
                                                         values.qrY, values.qrSize, dtEnabled,
                                                         values.dtX, values.dtY, fontSize,
                                                         textColor)
        }
        if (ok) {
            _notify("show", "Đã lưu vị trí mặc định cho khung này")
            saved()
            close()
        } else {
            _notify("showError", "Lưu vị trí mặc định thất bại")
        }
        return ok
    }

    function _notify(kind, message) {
        if (settingsPage && typeof settingsPage[kind] === "function")
            settingsPage[kind](message)
        else
            console.log("DefaultPlacementDialog:", message)
    }

    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 1920
    height: parent ? parent.height : 1080
    modal: true
    closePolicy: Popup.NoAutoClose
    padding: 0
    background: Rectangle { color: Theme.canvasBackground }

    // ---- left column ----

    Rectangle {
        id: sideBar
        width: Math.round(dialog.width / 5)
        height: parent.height
        color: Theme.placementDialogBackground

        Flickable {
            anchors.fill: parent
            anchors.margins: 20
            contentHeight: controls.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: controls
                width: parent.width
                spacing: 14

                Text {
                    width: parent.width
                    text: "Đặt vị trí mặc định"
                    color: Theme.textPrimary
                    font.pixelSize: 24
                    font.bold: true
                    wrapMode: Text.WordWrap
                }
                Text {
                    width: parent.width
                    text: "Kéo để di chuyển · Dùng thanh trượt để đổi kích thước"
                    color: Theme.textSecondary
                    font.pixelSize: 15
                    wrapMode: Text.WordWrap
                }

                CheckBox {
                    objectName: "qrEnabledBox"
                    text: "Bật vị trí QR mặc định"
                    checked: dialog.qrEnabled
                    onToggled: dialog.qrEnabled = checked
                    palette.windowText: Theme.textPrimary
                }
                Text {
                    visible: dialog.qrEnabled
                    text: "Kích thước QR"
                    color: Theme.textFieldLabel
                    font.pixelSize: 16
                }
                Slider {
                    id: qrSlider
                    objectName: "qrSizeSlider"
                    visible: dialog.qrEnabled
                    width: parent.width
                    readonly property var range: Placement.qrSliderRange(dialog.qrCentre,
                                                                         dialog.areaW,
                                                                         dialog.areaH)
                    from: range.from
                    to: range.to
                    value: dialog.qrSide
                    onMoved: dialog.setQrSide(value)
                }

                CheckBox {
                    objectName: "dtEnabledBox"
                    text: "Bật vị trí ngày giờ mặc định"
                    checked: dialog.dtEnabled
                    onToggled: dialog.dtEnabled = checked
                    palette.windowText: Theme.textPrimary
                }
                Text {
                    visible: dialog.dtEnabled
                    text: "Cỡ chữ"
                    color: Theme.textFieldLabel
                    font.pixelSize: 16
                }
                Slider {
                    objectName: "fontSizeSlider"
                    visible: dialog.dtEnabled
                    width: parent.width
                    readonly property var range: Placement.fontSliderRange(dialog.fontCentre)
                    from: range.from
                    to: range.to
                    value: dialog.fontSize
                    onMoved: dialog.setFontSize(value)
                }
                Text {
                    visible: dialog.dtEnabled
                    text: "Màu chữ"
                    color: Theme.textFieldLabel
                    font.pixelSize: 16
                }
                Flow {
                    visible: dialog.dtEnabled
                    width: parent.width
                    spacing: 8
                    Repeater {
                        model: dialog.colorChoices
                        delegate: Rectangle {
                            required property string modelData
                            width: 30
                            height: 30
                            radius: 15
                            color: modelData
                            border.width: dialog.textColor === modelData ? 3 : 1
                            border.color: dialog.textColor === modelData ? Theme.accent : Theme.placementFieldBorder
                            MouseArea {
                                anchors.fill: parent
                                onClicked: dialog.textColor = parent.modelData
                            }
                        }
                    }
                }

                Item { width: 1; height: 10 }
                Button {
                    width: parent.width
                    text: "Về vị trí mặc định"
                    onClicked: dialog.resetToDefault()
                }
                Row {
                    width: parent.width
                    spacing: 10
                    Button {
                        width: (parent.width - 10) / 2
                        text: "Hủy"
                        onClicked: dialog.close()
                    }
                    Button {
                        objectName: "placementSaveButton"
                        width: (parent.width - 10) / 2
                        text: "Lưu"
                        highlighted: true
                        onClicked: dialog.save()
                    }
                }
            }
        }
    }

    // ---- frame with the two boxes ----

    Item {
        id: stage
        anchors.left: sideBar.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.margins: 40

        Image {
            id: picture
            anchors.fill: parent
            source: dialog.visible ? FileUrl.toFileUrl(dialog.layoutPath) : ""
            fillMode: Image.PreserveAspectFit
            asynchronous: true
            cache: false
            onStatusChanged: {
                if (status === Image.Ready)
                    Qt.callLater(dialog._placeWhenReady)
            }
        }

        // The shown picture area A.
        Item {
            id: area
            objectName: "placementArea"
            width: picture.status === Image.Ready ? picture.paintedWidth : 0
            height: picture.status === Image.Ready ? picture.paintedHeight : 0
            x: Math.round((picture.width - width) / 2)
            y: Math.round((picture.height - height) / 2)

            Rectangle {
                id: qrBox
                objectName: "qrBox"
                visible: dialog.qrEnabled && dialog.placed
                height: width
                width: 40
                color: Theme.lightFill
                border.color: Theme.accent
                border.width: 3
                Image {
                    anchors.fill: parent
                    anchors.margins: 6
                    source: "image://qrgen/" + encodeURIComponent(dialog.sampleAddress)
                    sourceSize.width: 256
                    sourceSize.height: 256
                    smooth: false
                }
                MouseArea {
                    anchors.fill: parent
                    drag.target: qrBox
                    drag.minimumX: 0
                    drag.minimumY: 0
                    drag.maximumX: Math.max(0, area.width - qrBox.width)
                    drag.maximumY: Math.max(0, area.height - qrBox.height)
                }
            }

            Rectangle {
                id: dtBox
                objectName: "dateTimeBox"
                visible: dialog.dtEnabled && dialog.placed
                width: sampleText.implicitWidth + 16
                height: sampleText.implicitHeight + 8
                color: Theme.scrim40
                border.color: Theme.attentionBorder
                border.width: 2
                Text {
                    id: sampleText
                    anchors.centerIn: parent
                    text: "12h34 - 05/07/2026"
                    font.family: "Arial"
                    font.pixelSize: Placement.textPixelSize(dialog.fontSize, area.height)
                    color: dialog.textColor
                }
                MouseArea {
                    anchors.fill: parent
                    drag.target: dtBox
                    drag.minimumX: 0
                    drag.minimumY: 0
                    drag.maximumX: Math.max(0, area.width - dtBox.width)
                    drag.maximumY: Math.max(0, area.height - dtBox.height)
                }
            }
        }
    }

    Button {
        objectName: "placementCloseButton"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 16
        text: "✕"
        font.pixelSize: 22
        onClicked: dialog.close()
    }
}
