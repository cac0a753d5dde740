import QtQuick
import "OverlayLogic.js" as Overlay
import "../../theme"

// The QR and date-time boxes over the result image. The item has exactly the
// painted size of the shown image; box positions are in its pixels and are
// handed on as fractions of one strip.
Item {
    id: layer
    objectName: "overlayLayer"

    // ---- inputs ----
    property var classes: Overlay.layoutClasses(1.0, false, false, false)
    property var frameMeta: ({})
    property string qrSource: ""
    property bool qrOn: false
    property bool dateTimeOn: false
    property bool imageReady: false
    property string imagePath: ""       // local path of the shown image, for sampling
    property real designPx: 1
    // Rows at the top and bottom of the strip that a cut sheet does not show
    // on every piece (layer pixels); the boxes stay between them.
    property real bandTop: 0
    property real bandBottom: 0

    // ---- box state ----
    property real qrX: 0
    property real qrY: 0
    property real qrSize: 0              // 0 until placed
    property real dtX: 0
    property real dtY: 0
    property real dtFont: Overlay.DT_DEFAULT_FONT
    property string dtColor: "#ffffff"
    property string dtSeparator: "/"
    property string dtTime: ""
    property string dtDay: ""
    property string dtMonth: ""
    property string dtYear: ""
    // What the guest set by hand, kept as fractions of the strip (what the
    // print is given), so that it outlives a new picture size: the uncut
    // strip replaces the sheet shown first, often after the guest placed the
    // boxes and even after the print was pressed. null until set by hand.
    property var _qrByHand: null         // {x, y, size}
    property var _dtByHand: null         // {cx, cy}
    property bool _dtFontByHand: false
    property bool _dtColorByHand: false
    property bool _colorFromPlacement: false

    readonly property real stripWidth: classes.qw4105x15 ? width / 2 : width
    readonly property real stripHeight: height
    readonly property bool qrVisible: qrOn && qrSource !== ""
    readonly property bool dateTimeVisible: dateTimeOn && imageReady && width > 0
    readonly property string dateTimeText: dtTime + " - " + dtDay + dtSeparator + dtMonth
                                           + dtSeparator + dtYear
    // The box's ends hold its ✕ and resize handle (each half inside the box),
    // clear of the text, so that neither covers the end of the date.
    readonly property real _dtEndRoom: Math.max(15, 14 * designPx) + 4 * designPx
    readonly property real dtBoxWidth: dtText.implicitWidth + 2 * _dtEndRoom
    readonly property real dtBoxHeight: dtText.implicitHeight + 10 * designPx

    // Asked by the result page: run a pending automatic print once the QR box
    // has its place.
    signal qrPlaced()
    // The guest closed a box with its ✕.
    signal qrCloseClicked()
    signal dateTimeCloseClicked()

    Component.onCompleted: _renewTexts()

    function _renewTexts() {
        var t = Overlay.dateTimeTexts(new Date())
        dtTime = t.time
        dtDay = t.day
        dtMonth = t.month
        dtYear = t.year
    }

    // ---- QR placement ----
    function _intoBand(y, h) {
        if (!(bandTop > 0) && !(bandBottom > 0))
            return y
        return Math.max(bandTop, Math.min(y, stripHeight - bandBottom - h))
    }

    // The QR box's place: where the guest put it, else the default.
    function calculateInitialPosition() {
        var place = _qrByHand ? Overlay.qrFromValues(_qrByHand, stripWidth, stripHeight)
                              : Overlay.qrPlacement(stripWidth, stripHeight, frameMeta, classes)
        if (!place)
            return
        qrSize = Math.min(place.size, Math.max(1, stripHeight - bandTop - bandBottom))
        qrX = place.x
        qrY = _intoBand(place.y, qrSize)
        qrPlaced()
    }
    onBandTopChanged: _scheduleQrPlacement()
    // A new picture size (the uncut strip replacing the cut sheet shown
    // first) places both boxes afresh: the date box kept from the sheet may
    // lie outside the strip, and would print nowhere on it.
    function _scheduleQrPlacement() { Qt.callLater(_placeBoxes) }
    function _placeBoxes() {
        calculateInitialPosition()
        if (dateTimeVisible)
            placeDateTime()
    }

    onWidthChanged: _scheduleQrPlacement()
    onHeightChanged: _scheduleQrPlacement()
    onClassesChanged: _scheduleQrPlacement()
    onImageReadyChanged: if (imageReady) _scheduleQrPlacement()
    onQrOnChanged: {
        if (!qrOn)
            return
        _scheduleQrPlacement()
        if (dateTimeVisible)
            Qt.callLater(placeDateTime)
    }

    function qrValues() {
        return Overlay.qrValues({ x: qrX, y: qrY, size: qrSize }, stripWidth, stripHeight,
                                qrVisible && qrSize > 0)
    }

    function _keepQrByHand() {
        _qrByHand = Overlay.qrValues({ x: qrX, y: qrY, size: qrSize }, stripWidth, stripHeight,
                                     qrSize > 0)
    }
    function qrDragTo(x, y) {
        var p = Overlay.qrDrag(x, y, qrSize, stripWidth, stripHeight)
        qrX = p.x
        qrY = _intoBand(p.y, qrSize)
        _keepQrByHand()
    }
    function qrResize(startSize, dx, dy) {
        var s = Overlay.qrResize(startSize, dx, dy, qrX, qrY, stripWidth, stripHeight)
        if (bandBottom > 0)
            s = Math.min(s, stripHeight - bandBottom - qrY)
        if (s > 0)
            qrSize = s
        _keepQrByHand()
    }

    // ---- date-time placement ----
    onDateTimeVisibleChanged: if (dateTimeVisible) Qt.callLater(placeDateTime)

    onDtColorChanged: if (!_colorFromPlacement) _dtColorByHand = true

    // The date box's place, size and colour: what the guest set by hand, the
    // rest by default.
    function placeDateTime() {
        if (!dateTimeVisible)
            return
        _renewTexts()
        if (!_dtFontByHand)
            dtFont = Overlay.dateTimeFont(frameMeta, classes, dtFont)
        if (_dtByHand) {
            var held = Overlay.dateTimeDrag(_dtByHand.cx * stripWidth - dtBoxWidth / 2,
                                            _dtByHand.cy * stripHeight - dtBoxHeight / 2,
                                            dtBoxWidth, dtBoxHeight, stripWidth, stripHeight)
            dtX = held.x
            dtY = _intoBand(held.y, dtBoxHeight)
            if (!_dtColorByHand)
                _sampleDateColor()
            return
        }
        var p = Overlay.dateTimePresetPlacement(stripWidth, stripHeight, dtBoxWidth,
                                                dtBoxHeight, frameMeta)
        if (p) {
            dtX = p.x
            dtY = _intoBand(p.y, dtBoxHeight)
        } else if (typeof eventManager !== "undefined" && eventManager) {
            var qr = qrVisible && qrSize > 0 ? { x: qrX, y: qrY, size: qrSize } : ({})
            // Above or below the QR box, its ✕ and the date's resize handle
            // (each half outside its box) stay apart.
            p = eventManager.defaultDateTimePlace(
                    stripWidth, stripHeight, dtBoxWidth, dtBoxHeight, qr,
                    Overlay.dateTimeGap(frameMeta, stripHeight, designPx),
                    16 + 14 * designPx, bandTop, bandBottom)
            dtX = p.x
            dtY = p.y
        }
        if (_dtColorByHand)
            return
        if (Overlay.hasDateTimePreset(frameMeta) && frameMeta.dateTimeDefault.color)
            _setDateColor(String(frameMeta.dateTimeDefault.color))
        else
            _sampleDateColor()
    }

    function _setDateColor(color) {
        _colorFromPlacement = true
        dtColor = color
        _colorFromPlacement = false
    }
    // Black or white, whichever reads on the picture under the box.
    function _sampleDateColor() {
        if (imagePath === "" || !(width > 0) || !(height > 0)
                || typeof eventManager === "undefined" || !eventManager)
            return
        var r = Overlay.dateTimeSampleRegion(dtX, dtY, dtBoxWidth, dtBoxHeight, width, height)
        _setDateColor(Overlay.colorForLuminance(
            eventManager.sampleRegionBrightness(imagePath, r.cx, r.cy, r.w, r.h)))
    }

    function _keepDateTimeByHand() {
        var c = Overlay.dateTimeValues(dtX, dtY, dtBoxWidth, dtBoxHeight, stripWidth,
                                       stripHeight)
        _dtByHand = { cx: c.cx, cy: c.cy }
    }

    function dateTimeValues() {
        var c = Overlay.dateTimeValues(dtX, dtY, dtBoxWidth, dtBoxHeight, stripWidth,
                                       stripHeight)
        return { cx: c.cx, cy: c.cy, font: dtFont, color: dtColor, separator: dtSeparator,
                 time: dtTime, day: dtDay, month: dtMonth, year: dtYear }
    }

    function dateTimeDragTo(x, y) {
        var p = Overlay.dateTimeDrag(x, y, dtBoxWidth, dtBoxHeight, stripWidth, stripHeight)
        dtX = p.x
        dtY = _intoBand(p.y, dtBoxHeight)
        _keepDateTimeByHand()
    }
    function dateTimeResize(startFont, dx, dy) {
        dtFont = Overlay.dateTimeResize(startFont, dx, dy, stripHeight, dtFont, dtX, dtY,
                                        dtBoxWidth, dtBoxHeight, stripWidth)
        _dtFontByHand = true
        _keepDateTimeByHand()
    }

    // ---------------------------------------------------------------- view

    Text {
        objectName: "stripHint"
        visible: layer.qrVisible && layer.qrSize > 0 && layer.classes.stripCount > 1
        x: Math.max(0, Math.min(layer.qrX + layer.qrSize / 2 - width / 2,
                                layer.stripWidth - width))
        y: Math.max(0, layer.qrY - height - 6)
        text: layer.classes.qw410Cut ? "vị trí áp dụng cho cả 3 ảnh"
                                     : "vị trí áp dụng cho cả 2 ảnh"
        color: Theme.textPrimary
        style: Text.Outline
        styleColor: Theme.textOutline
        font.pixelSize: Math.max(12, 16 * layer.designPx)
        font.bold: true
    }

    // the mirror in the right strip
    Rectangle {
        objectName: "qrMirror"
        visible: layer.qrVisible && layer.qrSize > 0 && layer.classes.qw4105x15
        x: layer.qrX + layer.stripWidth
        y: layer.qrY
        width: layer.qrSize
        height: layer.qrSize
        opacity: 0.85
        radius: 6
        color: Theme.lightFill
        border.width: 2
        border.color: Theme.accent
        Image {
            anchors.fill: parent
            anchors.margins: 4
            source: parent.visible ? layer.qrSource : ""
            fillMode: Image.PreserveAspectFit
            smooth: false
        }
    }

    Rectangle {
        id: qrBox
        objectName: "qrBox"
        visible: layer.qrVisible && layer.qrSize > 0
        x: layer.qrX
        y: layer.qrY
        width: layer.qrSize
        height: layer.qrSize
        radius: 6
        color: Theme.lightFill
        border.width: 2
        border.color: Theme.accent
        Image {
            anchors.fill: parent
            anchors.margins: 4
            source: qrBox.visible ? layer.qrSource : ""
            fillMode: Image.PreserveAspectFit
            smooth: false
        }
        MouseArea {
            anchors.fill: parent
            property real grabX: 0
            property real grabY: 0
            onPressed: (m) => {
                var p = mapToItem(layer, m.x, m.y)
                grabX = p.x - layer.qrX
                grabY = p.y - layer.qrY
            }
            onPositionChanged: (m) => {
                var p = mapToItem(layer, m.x, m.y)
                layer.qrDragTo(p.x - grabX, p.y - grabY)
            }
        }
        CornerHandle {
            objectName: "qrResizeHandle"
            size: 28 * layer.designPx
            x: parent.width - width
            y: parent.height - height
            onStarted: startValue = layer.qrSize
            onMoved: (dx, dy) => layer.qrResize(startValue, dx, dy)
        }
        CloseDot {
            objectName: "qrCloseButton"
            x: parent.width - width / 2
            y: -height / 2
            onClicked: layer.qrCloseClicked()
        }
    }

    Rectangle {
        id: dtBox
        objectName: "dateTimeBox"
        visible: layer.dateTimeVisible
        x: layer.dtX
        y: layer.dtY
        width: layer.dtBoxWidth
        height: layer.dtBoxHeight
        color: "transparent"
        border.width: 1
        border.color: Theme.veil50
        radius: 4
        Text {
            id: dtText
            objectName: "dateTimeText"
            anchors.centerIn: parent
            text: layer.dateTimeText
            color: layer.dtColor
            font.family: "Arial"
            font.bold: false
            font.pixelSize: Overlay.dateTimePixelSize(layer.dtFont, layer.height)
        }
        MouseArea {
            anchors.fill: parent
            property real grabX: 0
            property real grabY: 0
            onPressed: (m) => {
                var p = mapToItem(layer, m.x, m.y)
                grabX = p.x - layer.dtX
                grabY = p.y - layer.dtY
            }
            onPositionChanged: (m) => {
                var p = mapToItem(layer, m.x, m.y)
                layer.dateTimeDragTo(p.x - grabX, p.y - grabY)
            }
            onReleased: layer.dateTimeDragTo(layer.dtX, layer.dtY)
        }
        CornerHandle {
            objectName: "dateTimeResizeHandle"
            size: 28 * layer.designPx
            x: parent.width - width / 2
            y: parent.height - height / 2
            onStarted: startValue = layer.dtFont
            onMoved: (dx, dy) => layer.dateTimeResize(startValue, dx, dy)
        }
        CloseDot {
            objectName: "dateTimeCloseButton"
            x: parent.width - width / 2
            y: -height / 2
            onClicked: layer.dateTimeCloseClicked()
        }
    }
}
