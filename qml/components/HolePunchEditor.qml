pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "../theme"

// Hole-punch editor: the operator taps coloured areas of a frame to select the
// photo windows, merges, removes or clears them and confirms. All work is done
// by eventManager's hole-punch operations; the preview comes from the
// "holepunch" image provider.
Popup {
    id: editor

    property int eventId: -1
    property string pngPath: ""
    property real toleranceValue: 15
    property real zoomLevel: 1.0

    property int _previewVer: 0
    property bool _busy: false
    property string _inlineError: ""
    property var _regions: []
    property var _mergeSelection: []

    readonly property var regionColors: ["#4fc3f7", "#ff8a65", "#aed581",
                                         "#ba68c8", "#ffd54f", "#4db6ac"]
    readonly property real minZoom: 1.0
    readonly property real maxZoom: 4.0

    parent: Overlay.overlay
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    width: (parent ? parent.width : 1280) * 0.9
    height: (parent ? parent.height : 800) * 0.85
    modal: true
    closePolicy: Popup.NoAutoClose
    padding: width * 0.02

    background: Rectangle {
        color: Theme.popupBackground
        border.color: Theme.popupBorder
        border.width: 1
        radius: Theme.popupRadius
    }

    // ---- logic the page's controls call ----

    // A "file:" URL as the local path the event manager reports
    // ("file:///home/x.png" -> "/home/x.png", "file:///C:/x.png" -> "C:/x.png").
    function localPathOf(path) {
        var text = String(path)
        if (text.indexOf("file://") !== 0)
            return text
        var rest = decodeURIComponent(text.substring(7))
        return /^\/[A-Za-z]:/.test(rest) ? rest.substring(1) : rest
    }

    function openForPng(id, path) {
        eventId = id
        pngPath = localPathOf(path)
        _inlineError = ""
        _busy = false
        _mergeSelection = []
        zoomLevel = 1.0
        eventManager.startHolePunchSession(path)
        _regions = eventManager.getHolePunchRegions()
        _previewVer += 1
        open()
    }

    function clampZoom(value) {
        return Math.max(minZoom, Math.min(maxZoom, value))
    }

    // The letterbox of a picture iw x ih fitted into a view vw x vh.
    function fitOf(vw, vh, iw, ih) {
        if (iw <= 0 || ih <= 0)
            return null
        var s = Math.min(vw / iw, vh / ih)
        var dw = iw * s
        var dh = ih * s
        return { scale: s, width: dw, height: dh, x: (vw - dw) / 2, y: (vh - dh) / 2 }
    }

    // A tap in view coordinates as a position within the picture (0..1), or
    // null when it falls on the letterbox.
    function mapTap(tx, ty, vw, vh, iw, ih) {
        var fit = fitOf(vw, vh, iw, ih)
        if (!fit)
            return null
        var lx = tx - fit.x
        var ly = ty - fit.y
        if (lx < 0 || ly < 0 || lx > fit.width || ly > fit.height)
            return null
        return { x: lx / fit.width, y: ly / fit.height }
    }

    function handleTap(tx, ty) {
        if (_busy)
            return
        var point = mapTap(tx, ty, preview.width, preview.height,
                           preview.sourceSize.width, preview.sourceSize.height)
        if (!point)
            return
        eventManager.addHolePunchSeed(point.x, point.y, Math.round(toleranceValue))
    }

    function isSelected(id) {
        return _mergeSelection.indexOf(id) >= 0
    }

    function toggleSelection(id, on) {
        var list = _mergeSelection.slice()
        var at = list.indexOf(id)
        if (on && at < 0)
            list.push(id)
        else if (!on && at >= 0)
            list.splice(at, 1)
        _mergeSelection = list
    }

    function mergeSelected() {
        eventManager.mergeHolePunchRegions(_mergeSelection)
        _mergeSelection = []
    }

    function confirm() {
        _busy = true
        _inlineError = ""
        eventManager.commitHolePunchSession(eventId)
    }

    function cancel() {
        eventManager.cancelHolePunchSession()
        close()
    }

    Connections {
        target: typeof eventManager !== "undefined" ? eventManager : null
        function onHolePunchPreviewUpdated() {
            editor._previewVer += 1
            editor._regions = eventManager.getHolePunchRegions()
            editor._mergeSelection = []
        }
        function onHolePunchCommitFinished(success, path, message) {
            if (path !== editor.pngPath)
                return
            editor._busy = false
            if (success)
                editor.close()
            else
                editor._inlineError = message
        }
    }

    // ---- layout ----

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        Text {
            text: "Đục lỗ frame — chạm vào vùng ảnh khách sẽ hiện ra"
            color: "white"
            font.pixelSize: 18
            font.bold: true
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: editor.width * 0.02

            Rectangle {
                id: previewArea
                Layout.preferredWidth: editor.availableWidth * 0.66
                Layout.fillHeight: true
                color: Theme.canvasBackground
                radius: 8
                clip: true

                Flickable {
                    id: view
                    anchors.fill: parent
                    contentWidth: width * editor.zoomLevel
                    contentHeight: height * editor.zoomLevel
                    interactive: editor.zoomLevel > 1.0
                    boundsBehavior: Flickable.StopAtBounds

                    Image {
                        id: preview
                        objectName: "holePunchPreview"
                        width: view.width
                        height: view.height
                        scale: editor.zoomLevel
                        transformOrigin: Item.TopLeft
                        fillMode: Image.PreserveAspectFit
                        asynchronous: false
                        cache: false
                        source: editor.visible || editor._previewVer > 0
                                ? "image://holepunch/preview_" + editor._previewVer : ""

                        readonly property var fit: editor.fitOf(width, height,
                                                                sourceSize.width,
                                                                sourceSize.height)

                        Repeater {
                            model: editor._regions
                            delegate: Rectangle {
                                id: regionBox
                                required property var modelData
                                required property int index
                                readonly property color regionColor:
                                    editor.regionColors[index % editor.regionColors.length]
                                visible: preview.fit !== null
                                x: preview.fit
                                   ? preview.fit.x + modelData.x * preview.fit.scale : 0
                                y: preview.fit
                                   ? preview.fit.y + modelData.y * preview.fit.scale : 0
                                width: preview.fit ? modelData.width * preview.fit.scale : 0
                                height: preview.fit ? modelData.height * preview.fit.scale : 0
                                color: Qt.rgba(regionColor.r, regionColor.g, regionColor.b, 0.28)
                                border.color: regionColor
                                border.width: editor.isSelected(modelData.id) ? 3 : 2

                                Rectangle {
                                    x: 4
                                    y: 4
                                    width: label.implicitWidth + 8
                                    height: label.implicitHeight + 4
                                    radius: 3
                                    color: Qt.rgba(parent.regionColor.r, parent.regionColor.g,
                                                   parent.regionColor.b, 0.9)
                                    Text {
                                        id: label
                                        anchors.centerIn: parent
                                        text: regionBox.index + 1
                                        color: "white"
                                        font.pixelSize: 16
                                        font.bold: true
                                        style: Text.Outline
                                        styleColor: "black"
                                    }
                                }
                            }
                        }

                        TapHandler {
                            onTapped: (eventPoint) => editor.handleTap(eventPoint.position.x,
                                                                      eventPoint.position.y)
                        }
                    }
                }

                PinchHandler {
                    id: pinch
                    target: null
                    property real startZoom: 1.0
                    onActiveChanged: if (active) startZoom = editor.zoomLevel
                    onScaleChanged: {
                        if (active)
                            editor.zoomLevel = editor.clampZoom(startZoom * scale)
                    }
                }

                WheelHandler {
                    target: null
                    onWheel: (event) => {
                        if (event.angleDelta.y > 0)
                            editor.zoomLevel = editor.clampZoom(editor.zoomLevel + 0.25)
                        else if (event.angleDelta.y < 0)
                            editor.zoomLevel = editor.clampZoom(editor.zoomLevel - 0.25)
                    }
                }

                Row {
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 8
                    spacing: 6
                    Button {
                        text: "−"
                        onClicked: editor.zoomLevel = editor.clampZoom(editor.zoomLevel - 0.5)
                    }
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        text: Math.round(editor.zoomLevel * 100) + "%"
                        color: "white"
                    }
                    Button {
                        text: "+"
                        onClicked: editor.zoomLevel = editor.clampZoom(editor.zoomLevel + 0.5)
                    }
                    Button {
                        text: "Reset"
                        visible: editor.zoomLevel > 1.0
                        onClicked: editor.zoomLevel = 1.0
                    }
                }
            }

            ColumnLayout {
                Layout.preferredWidth: editor.availableWidth * 0.30
                Layout.fillHeight: true
                spacing: 8

                Label {
                    text: "Độ nhạy màu: " + Math.round(editor.toleranceValue) + "%"
                    color: "white"
                }
                Slider {
                    Layout.fillWidth: true
                    from: 0
                    to: 100
                    value: editor.toleranceValue
                    onMoved: editor.toleranceValue = value
                }
                Label {
                    objectName: "regionsHeader"
                    text: "Vùng đã đục (" + editor._regions.length + ")"
                    color: "white"
                }

                ListView {
                    id: regionList
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    spacing: 4
                    model: editor._regions
                    delegate: RowLayout {
                        id: regionRow
                        required property var modelData
                        required property int index
                        width: regionList.width
                        spacing: 6
                        CheckBox {
                            enabled: !editor._busy
                            checked: editor.isSelected(regionRow.modelData.id)
                            onToggled: editor.toggleSelection(regionRow.modelData.id, checked)
                        }
                        Rectangle {
                            width: 14
                            height: 14
                            radius: 3
                            color: editor.regionColors[regionRow.index % editor.regionColors.length]
                        }
                        Label {
                            Layout.fillWidth: true
                            color: "white"
                            elide: Text.ElideRight
                            text: "Slot " + (regionRow.index + 1) + "  (#" + regionRow.modelData.id
                                  + ", " + regionRow.modelData.width + "×"
                                  + regionRow.modelData.height + " px)"
                        }
                        Button {
                            text: "Xóa"
                            enabled: !editor._busy
                            onClicked: eventManager.removeHolePunchRegion(regionRow.modelData.id)
                        }
                    }
                }

                Button {
                    objectName: "mergeButton"
                    Layout.fillWidth: true
                    visible: editor._mergeSelection.length >= 2
                    enabled: !editor._busy
                    text: "Gộp " + editor._mergeSelection.length + " vùng đã chọn"
                    onClicked: editor.mergeSelected()
                }

                Text {
                    objectName: "inlineError"
                    Layout.fillWidth: true
                    visible: editor._inlineError.length > 0
                    text: editor._inlineError
                    color: Theme.textAlert
                    wrapMode: Text.Wrap
                }

                RowLayout {
                    Layout.fillWidth: true
                    Button {
                        objectName: "clearButton"
                        text: "Xóa hết"
                        enabled: !editor._busy && editor._regions.length > 0
                        onClicked: eventManager.resetHolePunchSession()
                    }
                    Button {
                        objectName: "cancelButton"
                        text: "Huỷ"
                        enabled: !editor._busy
                        onClicked: editor.cancel()
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    Button {
                        objectName: "confirmButton"
                        Layout.fillWidth: true
                        text: editor._busy ? "Đang xử lý..." : "Xác nhận"
                        enabled: !editor._busy && editor._regions.length > 0
                        onClicked: editor.confirm()
                    }
                    BusyIndicator {
                        visible: editor._busy
                        running: editor._busy
                        implicitWidth: 32
                        implicitHeight: 32
                    }
                }
            }
        }
    }
}
