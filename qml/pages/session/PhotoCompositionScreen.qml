pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import "../../components"
import "../../components/result"
import "../../components/result/ArrangementLogic.js" as Arrange
import "../../theme"
import "../../js/FileUrl.js" as FileUrl

// The guest places the session's photos into the slots of the layout, pans
// and zooms each one inside its slot, may switch to another layout of the same
// kind, and continues. The collage is composed in the background after each
// pause so that continuing usually finds it ready.
Item {
    id: page
    objectName: "photoCompositionScreen"

    // ---- inputs from the session controller ----
    property int eventId: -1
    property var eventData: ({})
    property string layoutPath: ""
    property var capturedPhotos: []
    property string sessionId: ""
    property int newPhotoIndex: -1
    property var preAssignedPhotos: []
    property string frameType: ""
    property string collectionId: ""

    signal sessionFinished(var photos, string collagePath, var transforms)
    signal closeClicked()
    signal backClicked()
    signal retakeRequested(int photoIndex)

    // ---- settings read once ----
    readonly property bool _hasEventManager: typeof eventManager !== "undefined" && !!eventManager
    readonly property bool _hasShotImages: typeof shotImages !== "undefined" && !!shotImages

    // A shot's picture source: through the program's shot images (shown from
    // the decode the print keeps of it) where it has them, else the file.
    function shotSource(path) {
        if (!path || String(path) === "")
            return ""
        return _hasShotImages ? shotImages.source(String(path)) : FileUrl.toFileUrl(path)
    }
    property bool paymentEnabled: false
    property bool flipButtonEnabled: false
    property string backgroundSetting: ""

    // ---- page state ----
    property int selectedSlot: -1
    property int editingSlot: -1
    property string previewPath: ""
    property int previewIndex: -1
    property bool flipped: false
    property string cachedCollage: ""
    property bool preRenderRunning: false
    property bool finishPending: false
    property bool processing: false
    property var snapshotPhotos: []
    property var snapshotTransforms: []
    property var switcherLayouts: []
    property int switcherIndex: 0
    property real layoutW: 0
    property real layoutH: 0
    readonly property bool layoutSizeKnown: layoutW > 0 && layoutH > 0
    property bool detailOpen: false

    // Results are matched to requests by keeping at most one composition of
    // this page outstanding: a later request waits for the earlier one, and a
    // result counts only when nothing was edited or requested after it.
    property int _editGeneration: 0
    property bool _inFlight: false
    property int _inFlightGeneration: -1
    property var _queuedRequest: null
    property int compositionRequests: 0   // how many compositions were started

    readonly property int slotCount: slotModel.count
    property int filledCount: 0
    readonly property bool allFilled: slotCount > 0 && filledCount === slotCount

    // ---- geometry (design pixels) ----
    readonly property real headerHeight: 64
    readonly property real panelWidth: 700
    readonly property real areaWidth: Math.max(0, width - panelWidth)
    readonly property real areaHeight: Math.max(0, height - headerHeight)
    readonly property real _effW: layoutSizeKnown ? layoutW : 1800
    readonly property real _effH: layoutSizeKnown ? layoutH : 1200
    // Bands of the area the frame keeps clear: the frame switcher (its
    // buttons and counter) above it, the "Tiếp Theo" button below it.
    readonly property real topBand: switcherLayouts.length > 1 ? 60 : 12
    readonly property real bottomBand: 124
    readonly property real frameAreaHeight: Math.max(0, areaHeight - topBand - bottomBand)
    readonly property real displayScale: Math.max(0, Math.min(areaWidth / _effW,
                                                               frameAreaHeight / _effH))

    // Covered by a later page: the images are released, the paths kept. A
    // page still sliding out keeps them, so the frame never goes black while
    // the next page comes in.
    readonly property bool covered: StackView.view
                                    ? StackView.status === StackView.Inactive
                                    : false

    ListModel { id: slotModel; objectName: "slotModel" }
    ListModel { id: stripModel; objectName: "stripModel" }

    // ---------------------------------------------------------------- logic

    function slotAt(i) { return slotModel.get(i) }

    property int assignmentVersion: 0
    function _refreshFilled() {
        assignmentVersion++
        var n = 0
        for (var i = 0; i < slotModel.count; ++i)
            if (slotModel.get(i).assignedPath !== "")
                ++n
        filledCount = n
    }

    function slotPhotos() {
        var out = []
        for (var i = 0; i < slotModel.count; ++i)
            out[i] = slotModel.get(i).assignedPath
        return out
    }

    function slotTransforms() {
        var out = []
        for (var i = 0; i < slotModel.count; ++i) {
            var s = slotModel.get(i)
            out[i] = { scale: s.imgScale, tx: s.imgTx, ty: s.imgTy }
        }
        return out
    }

    function loadMetadata() {
        slotModel.clear()
        filledCount = 0
        layoutW = 0
        layoutH = 0
        if (layoutPath === "")
            return
        var meta = _hasEventManager ? eventManager.loadLayoutMetadata(layoutPath) : ({})
        if (!meta || !meta.slots || meta.slots.length === undefined) {
            console.warn("CompositionScreen: Failed to load metadata or no slots found")
            return
        }
        if (Number(meta.width) > 0 && Number(meta.height) > 0) {
            layoutW = Number(meta.width)
            layoutH = Number(meta.height)
        } else if (layoutImage.status === Image.Ready) {
            layoutW = layoutImage.implicitWidth
            layoutH = layoutImage.implicitHeight
        }
        for (var i = 0; i < meta.slots.length; ++i) {
            var s = meta.slots[i]
            slotModel.append({
                slotId: Number(s.id), xPos: Number(s.x), yPos: Number(s.y),
                w: Number(s.width), h: Number(s.height), assignedPath: "",
                imgScale: 1.0, imgTx: 0.0, imgTy: 0.0, photoNatW: 0, photoNatH: 0
            })
        }
        if (slotModel.count === 0)
            console.warn("CompositionScreen: Failed to load metadata or no slots found")
    }

    function _placePreAssigned() {
        if (!preAssignedPhotos || preAssignedPhotos.length === 0)
            return
        var n = Math.min(preAssignedPhotos.length, slotModel.count)
        for (var j = 0; j < n; ++j) {
            var p = Arrange.cleanPath(preAssignedPhotos[j])
            if (p !== "")
                slotModel.setProperty(j, "assignedPath", p)
        }
        _refreshFilled()
    }

    function _fillStrip() {
        stripModel.clear()
        var list = capturedPhotos || []
        for (var i = 0; i < list.length; ++i)
            stripModel.append({ path: String(list[i]) })
    }

    function isPhotoUsed(path) {
        var p = Arrange.cleanPath(path)
        for (var i = 0; i < slotModel.count; ++i)
            if (slotModel.get(i).assignedPath === p)
                return true
        return false
    }

    // A tap on a strip photo: preview it and place it.
    function assignPhoto(index) {
        if (index < 0 || index >= stripModel.count)
            return
        var raw = stripModel.get(index).path
        previewPath = raw
        previewIndex = index
        var p = Arrange.cleanPath(raw)
        var target = selectedSlot
        if (target < 0) {
            for (var i = 0; i < slotModel.count; ++i) {
                if (slotModel.get(i).assignedPath === "") {
                    target = i
                    break
                }
            }
        }
        if (target < 0) {
            console.log("CompositionScreen: All slots are full, no assignment made")
            return
        }
        slotModel.setProperty(target, "assignedPath", p)
        selectedSlot = -1
        _refreshFilled()
        schedulePreRender()
    }

    function selectSlot(i) {
        if (i < 0 || i >= slotModel.count || slotModel.get(i).assignedPath !== "")
            return
        selectedSlot = i
    }

    function tapFilledSlot(i) {
        previewPath = FileUrl.toFileUrl(slotModel.get(i).assignedPath)
        previewIndex = -1
    }

    function clearSlot(i) {
        if (i < 0 || i >= slotModel.count)
            return
        slotModel.set(i, { assignedPath: "", imgScale: 1.0, imgTx: 0.0, imgTy: 0.0,
                           photoNatW: 0, photoNatH: 0 })
        selectedSlot = i
        if (editingSlot === i)
            editingSlot = -1
        cachedCollage = ""
        preRenderTimer.stop()
        _editGeneration++
        _refreshFilled()
    }

    function constrainSlot(i) {
        var s = slotModel.get(i)
        var c = Arrange.constrain(s.w, s.h, s.photoNatW, s.photoNatH, s.imgScale,
                                  s.imgTx, s.imgTy)
        slotModel.setProperty(i, "imgTx", c.tx)
        slotModel.setProperty(i, "imgTy", c.ty)
    }

    property real _dragStartTx: 0
    property real _dragStartTy: 0
    property real _pinchStartScale: 1

    function beginDrag(i) {
        var s = slotModel.get(i)
        _dragStartTx = s.imgTx
        _dragStartTy = s.imgTy
        editingSlot = i
        selectedSlot = -1
    }
    // dx, dy: the finger's travel in screen pixels. The shift is a fraction
    // of the slot as shown (layout pixels times the display scale), so the
    // photo follows the finger 1:1 at any layout resolution.
    function dragBy(i, dx, dy) {
        var s = slotModel.get(i)
        var shownW = s.w * displayScale
        var shownH = s.h * displayScale
        var c = Arrange.constrain(s.w, s.h, s.photoNatW, s.photoNatH, s.imgScale,
                                  _dragStartTx + (shownW > 0 ? dx / shownW : 0),
                                  _dragStartTy + (shownH > 0 ? dy / shownH : 0))
        slotModel.setProperty(i, "imgTx", c.tx)
        slotModel.setProperty(i, "imgTy", c.ty)
    }
    function endDrag(i) {
        constrainSlot(i)
        schedulePreRender()
        editingSlot = -1
    }

    function beginPinch(i) {
        var s = slotModel.get(i)
        _pinchStartScale = s.imgScale > 0 ? s.imgScale : 1.0
        editingSlot = i
    }
    function pinchTo(i, factor) {
        slotModel.setProperty(i, "imgScale", Arrange.clampScale(_pinchStartScale * factor))
        constrainSlot(i)
    }
    function endPinch(i) {
        constrainSlot(i)
        schedulePreRender()
        editingSlot = -1
    }

    function wheelZoom(i, angleDeltaY) {
        var s = slotModel.get(i)
        slotModel.setProperty(i, "imgScale", Arrange.wheelScale(s.imgScale, angleDeltaY))
        editingSlot = i
        selectedSlot = -1
        constrainSlot(i)
        schedulePreRender()
        wheelEndTimer.restart()
    }

    function schedulePreRender() {
        if (processing)
            return
        _editGeneration++
        cachedCollage = ""
        preRenderRunning = false
        preRenderTimer.restart()
    }

    function _startPreRender() {
        if (!allFilled)
            return
        snapshotPhotos = slotPhotos()
        snapshotTransforms = slotTransforms()
        preRenderRunning = true
        _requestCollage(snapshotPhotos, snapshotTransforms)
    }

    function _requestCollage(photos, transforms) {
        var request = { photos: photos, transforms: transforms, generation: _editGeneration }
        if (_inFlight) {
            _queuedRequest = request
            return
        }
        _startRequest(request)
    }

    function _startRequest(request) {
        if (!_hasEventManager) {
            console.warn("CompositionScreen: no event manager, cannot compose")
            return
        }
        _inFlight = true
        _inFlightGeneration = request.generation
        compositionRequests++
        eventManager.processCollageWithTransformsAsync(eventId, request.photos,
                                                       request.transforms, sessionId, false)
    }

    function _onCollageReady(path) {
        if (!_inFlight)
            return // not a request of this page
        _inFlight = false
        var queued = _queuedRequest
        _queuedRequest = null
        var counts = queued === null && _inFlightGeneration === _editGeneration
        if (queued !== null)
            _startRequest(queued)
        if (!counts)
            return
        cachedCollage = path
        preRenderRunning = false
        if (finishPending) {
            finishPending = false
            processing = false
            if (path === "") {
                // Never hand an empty collage on: a paid session would end
                // without its print. Name the shot and offer to retake it.
                _showCompositionFailure(snapshotPhotos)
                return
            }
            _finish(snapshotPhotos, path, snapshotTransforms)
        }
    }

    // The failed shot: its slot number (1-based) and its index in the strip
    // of captured photos (what a retake asks for); -1 when no photo is to
    // blame (then the guest can try again).
    property int failedSlot: -1
    property int failedShot: -1
    property bool failureOpen: false

    function _showCompositionFailure(photos) {
        var bad = _hasEventManager ? eventManager.unreadablePhotos(photos) : []
        failedSlot = -1
        failedShot = -1
        if (bad.length > 0) {
            var slotIndex = Number(bad[0])
            failedSlot = slotIndex + 1
            var path = Arrange.cleanPath(String(photos[slotIndex]))
            for (var i = 0; i < stripModel.count; ++i) {
                if (Arrange.cleanPath(String(stripModel.get(i).path)) === path) {
                    failedShot = i
                    break
                }
            }
            if (failedShot < 0)
                failedShot = slotIndex
        }
        console.warn("CompositionScreen: the collage failed; unreadable slot", failedSlot)
        failureOpen = true
    }

    function retakeFailedShot() {
        failureOpen = false
        if (failedShot >= 0)
            retakeRequested(failedShot)
    }

    function _finish(photos, collage, transforms) {
        if (_hasEventManager)
            eventManager.recordCollage(eventId, Arrange.cleanPath(collage), sessionId)
        sessionFinished(photos, collage, transforms)
    }

    function continueClicked() {
        if (!allFilled || processing)
            return
        preRenderTimer.stop()
        for (var i = 0; i < slotModel.count; ++i) {
            var s = slotModel.get(i)
            console.log("CompositionScreen: slot " + s.slotId + " -> " + s.assignedPath
                        + " scale=" + s.imgScale + " tx=" + s.imgTx + " ty=" + s.imgTy)
        }
        var photos = slotPhotos()
        var transforms = slotTransforms()
        if (cachedCollage !== "") {
            _finish(photos, cachedCollage, transforms)
            return
        }
        processing = true
        finishPending = true
        snapshotPhotos = photos
        snapshotTransforms = transforms
        if (!preRenderRunning)
            finishStartTimer.restart()
    }

    function requestRetake() {
        detailOpen = false
        var list = []
        for (var i = 0; i < stripModel.count; ++i)
            list[i] = stripModel.get(i).path
        var index = Arrange.retakeIndex(previewIndex, previewPath, list)
        if (index < 0) {
            console.warn("PhotoCompositionScreen: Could not resolve photo index for retake")
            return
        }
        retakeRequested(index)
    }

    // ---- frame switcher ----
    function _onLayoutsReady(eid, layouts) {
        if (eid !== eventId)
            return
        var list = Arrange.filterLayouts(layouts, frameType, collectionId)
        switcherLayouts = list
        var idx = Arrange.indexOfPath(list, layoutPath)
        if (idx >= 0)
            switcherIndex = idx
    }

    property int _pendingSwitchIndex: -1
    function switchLayout(step) {
        var n = switcherLayouts.length
        if (n <= 1 || layoutHolder.opacity < 0.9 || switchTimer.running)
            return
        _pendingSwitchIndex = ((switcherIndex + step) % n + n) % n
        fadeOut.restart()
        switchTimer.restart()
    }

    function _applySwitch() {
        if (_pendingSwitchIndex < 0)
            return
        switcherIndex = _pendingSwitchIndex
        _pendingSwitchIndex = -1
        layoutPath = FileUrl.toFileUrl(switcherLayouts[switcherIndex].path)
        if (_hasEventManager)
            eventManager.updateEventLayout(eventId, layoutPath)
        selectedSlot = -1
        editingSlot = -1
        cachedCollage = ""
        preRenderRunning = false
        preRenderTimer.stop()
        _editGeneration++
        loadMetadata()
        fadeIn.restart()
    }

    Component.onCompleted: {
        paymentEnabled = appSettings.value("payment_enabled") === "true"
        flipButtonEnabled = appSettings.value("flip_photo_enabled") === "true"
        backgroundSetting = appSettings.value("photo_composition_bg_image")
        flipped = false
        loadMetadata()
        _fillStrip()
        _placePreAssigned()
        if (eventId > 0 && _hasEventManager)
            eventManager.requestLayouts(eventId)
        if (newPhotoIndex >= 0)
            newPhotoTimer.restart()
    }

    Connections {
        target: page._hasEventManager ? eventManager : null
        ignoreUnknownSignals: true
        function onCollageReady(collagePath) { page._onCollageReady(collagePath) }
        function onLayoutsReady(eid, layouts) { page._onLayoutsReady(eid, layouts) }
    }

    Timer {
        id: preRenderTimer
        objectName: "preRenderTimer"
        interval: 1500
        onTriggered: page._startPreRender()
    }
    Timer {
        id: finishStartTimer
        interval: 80
        onTriggered: page._requestCollage(page.snapshotPhotos, page.snapshotTransforms)
    }
    Timer {
        id: wheelEndTimer
        interval: 400
        onTriggered: page.editingSlot = -1
    }
    Timer {
        id: switchTimer
        interval: 140
        onTriggered: page._applySwitch()
    }
    Timer {
        id: newPhotoTimer
        interval: 4000
        onTriggered: page.newPhotoIndex = -1
    }

    // ---------------------------------------------------------------- view

    Rectangle {
        anchors.fill: parent
        color: Theme.sessionBackground
    }
    Image {
        anchors.fill: parent
        visible: source != ""
        source: page.covered ? "" : FileUrl.toFileUrl(page.backgroundSetting)
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
    }
    Repeater {
        model: 6
        Rectangle {
            required property int index
            width: 110 + 28 * index
            height: width
            radius: width / 2
            color: Theme.veil6
            x: page.width > 0 ? (317 * index + 90) % page.width : 0
            y: page.height > 0 ? (211 * index + 70) % page.height : 0
        }
    }

    // ---- composition area ----
    Item {
        id: area
        objectName: "compositionArea"
        x: page.panelWidth
        y: page.headerHeight
        width: page.areaWidth
        height: page.areaHeight

        MouseArea {
            id: swipeArea
            anchors.fill: parent
            property real startX: 0
            onPressed: (mouse) => { startX = mouse.x }
            onReleased: (mouse) => {
                var dx = mouse.x - startX
                if (dx < -80)
                    page.switchLayout(1)
                else if (dx > 80)
                    page.switchLayout(-1)
            }
        }

        Item {
            id: layoutHolder
            objectName: "layoutHolder"
            width: page._effW * page.displayScale
            height: page._effH * page.displayScale
            x: (area.width - width) / 2
            y: page.topBand + (page.frameAreaHeight - height) / 2

            NumberAnimation { id: fadeOut; target: layoutHolder; property: "opacity"
                              to: 0; duration: 130 }
            NumberAnimation { id: fadeIn; target: layoutHolder; property: "opacity"
                              to: 1; duration: 130 }

            // photos, under the layout picture
            Repeater {
                model: slotModel
                delegate: Item {
                    id: slotPhoto
                    required property int index
                    required property string assignedPath
                    required property real xPos
                    required property real yPos
                    required property real w
                    required property real h
                    required property real imgScale
                    required property real imgTx
                    required property real imgTy
                    required property real photoNatW
                    required property real photoNatH
                    visible: page.layoutSizeKnown
                    x: xPos * page.displayScale
                    y: yPos * page.displayScale
                    width: w * page.displayScale
                    height: h * page.displayScale
                    clip: true

                    Rectangle {
                        anchors.fill: parent
                        color: Theme.photoBackdrop
                        visible: slotPhoto.assignedPath !== ""
                    }
                    Image {
                        id: photo
                        readonly property var cover: Arrange.coverRect(
                            slotPhoto.width, slotPhoto.height,
                            slotPhoto.photoNatW, slotPhoto.photoNatH)
                        visible: slotPhoto.assignedPath !== ""
                        x: cover.x + slotPhoto.imgTx * slotPhoto.width
                        y: cover.y + slotPhoto.imgTy * slotPhoto.height
                        width: cover.width
                        height: cover.height
                        scale: slotPhoto.imgScale
                        fillMode: Image.PreserveAspectCrop
                        source: page.covered || slotPhoto.assignedPath === ""
                                ? "" : page.shotSource(slotPhoto.assignedPath)
                        // Decoded to cover the window at the largest zoom the
                        // guest can give it, not at the camera's full size.
                        sourceSize.width: Math.max(1, Math.ceil(slotPhoto.width
                                                                * Arrange.MAX_SCALE))
                        sourceSize.height: Math.max(1, Math.ceil(slotPhoto.height
                                                                 * Arrange.MAX_SCALE))
                        asynchronous: true
                        cache: false
                        mirror: page.flipped
                        onStatusChanged: {
                            if (status === Image.Ready && implicitWidth > 0
                                    && implicitHeight > 0) {
                                slotModel.setProperty(slotPhoto.index, "photoNatW",
                                                      implicitWidth)
                                slotModel.setProperty(slotPhoto.index, "photoNatH",
                                                      implicitHeight)
                            }
                        }
                    }
                }
            }

            Image {
                id: layoutImage
                objectName: "layoutImage"
                anchors.fill: parent
                source: page.covered ? "" : FileUrl.toFileUrl(page.layoutPath)
                asynchronous: true
                fillMode: Image.Stretch
                onStatusChanged: {
                    if (status === Image.Ready && !page.layoutSizeKnown
                            && slotModel.count > 0) {
                        page.layoutW = implicitWidth
                        page.layoutH = implicitHeight
                    }
                }
            }

            // borders, labels and gestures, over the layout picture
            Repeater {
                model: slotModel
                delegate: SlotControl {
                    required property int index
                    required property int slotId
                    required property string assignedPath
                    required property real xPos
                    required property real yPos
                    required property real w
                    required property real h
                    objectName: "slot_" + index
                    visible: page.layoutSizeKnown
                    x: xPos * page.displayScale
                    y: yPos * page.displayScale
                    width: w * page.displayScale
                    height: h * page.displayScale
                    slotNumber: slotId
                    filled: assignedPath !== ""
                    selected: page.selectedSlot === index
                    editing: page.editingSlot === index
                    // readable at arm's length whatever the frame's resolution
                    labelSize: Math.max(28, Math.min(64, Math.min(width, height) * 0.3))
                    onTapped: filled ? page.tapFilledSlot(index) : page.selectSlot(index)
                    onClearClicked: page.clearSlot(index)
                    onDragStarted: page.beginDrag(index)
                    onDragMoved: (dx, dy) => page.dragBy(index, dx, dy)
                    onDragEnded: page.endDrag(index)
                    onPinchStarted: page.beginPinch(index)
                    onPinchChanged: (factor) => page.pinchTo(index, factor)
                    onPinchEnded: page.endPinch(index)
                    onWheelTurned: (delta) => page.wheelZoom(index, delta)
                    onSwiped: (dx) => page.switchLayout(dx < 0 ? 1 : -1)
                }
            }
        }

        // frame switcher
        Item {
            anchors.fill: parent
            visible: page.switcherLayouts.length > 1
            SwitchButton {
                objectName: "prevLayoutButton"
                x: 16
                y: (page.topBand - height) / 2
                lines: ["❮", "Khung", "Trước"]
                onClicked: page.switchLayout(-1)
            }
            SwitchButton {
                objectName: "nextLayoutButton"
                x: parent.width - width - 16
                y: (page.topBand - height) / 2
                lines: ["Khung", "Sau", "❯"]
                onClicked: page.switchLayout(1)
            }
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                y: (page.topBand - height) / 2
                width: indicatorText.implicitWidth + 32
                height: 36
                radius: 18
                color: Theme.scrim60
                Text {
                    id: indicatorText
                    objectName: "switcherIndicator"
                    anchors.centerIn: parent
                    text: (page.switcherIndex + 1) + " / " + page.switcherLayouts.length
                    color: Theme.textPrimary
                    font.pixelSize: 20
                    font.bold: true
                }
            }
        }
    }

    // ---- header ----
    Rectangle {
        width: parent.width
        height: page.headerHeight
        color: Theme.arrangeBarBackground
        Text {
            objectName: "headerTitle"
            anchors.verticalCenter: parent.verticalCenter
            x: 24
            text: page.selectedSlot >= 0
                  ? "Chọn ảnh để gán vào ô " + (page.selectedSlot + 1)
                  : "Chạm vào ảnh bên dưới để gán vào layout"
            color: page.selectedSlot >= 0 ? Theme.textArrangeLink : Theme.textPrimary
            font.pixelSize: 26
            font.bold: true
        }
        PillButton {
            objectName: "cancelSelectionButton"
            visible: page.selectedSlot >= 0
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            height: 48
            text: "Hủy chọn"
            fontSize: 20
            onClicked: page.selectedSlot = -1
        }
        NavigationButton {
            objectName: "closeButton"
            type: "close"
            size: 52
            visible: page.selectedSlot < 0 && !page.paymentEnabled
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            onClicked: page.closeClicked()
        }
    }

    // ---- left panel ----
    Rectangle {
        id: panel
        y: page.headerHeight
        width: page.panelWidth
        height: page.areaHeight
        color: Theme.arrangePanelGlass

        readonly property var cell: Arrange.thumbCell(width)

        Text {
            id: hint
            x: 8
            y: 10
            width: parent.width - 16
            text: page.selectedSlot >= 0
                  ? "👆 Chạm ảnh để gán vào ô " + (page.selectedSlot + 1)
                  : "👆 Chạm ảnh để gán vào ô trống tiếp theo"
            color: Theme.textPrimary
            font.pixelSize: 22
            elide: Text.ElideRight
        }

        Grid {
            id: grid
            objectName: "photoGrid"
            x: 8
            y: hint.y + hint.height + 10
            columns: 3
            spacing: 6
            Repeater {
                model: stripModel
                delegate: Item {
                    id: thumb
                    required property int index
                    required property string path
                    objectName: "thumb_" + index
                    readonly property bool used: {
                        page.assignmentVersion // re-evaluated on every assignment
                        return page.isPhotoUsed(path)
                    }
                    readonly property bool isNew: page.newPhotoIndex === index
                    width: panel.cell.width
                    height: panel.cell.height
                    Rectangle {
                        anchors.fill: parent
                        color: Theme.photoBackdrop
                        radius: 6
                    }
                    Image {
                        anchors.fill: parent
                        anchors.margins: 3
                        source: page.covered ? "" : page.shotSource(thumb.path)
                        sourceSize.width: panel.cell.width
                        sourceSize.height: panel.cell.height
                        fillMode: Image.PreserveAspectFit
                        asynchronous: true
                        cache: false
                        mirror: page.flipped
                    }
                    Rectangle {
                        anchors.fill: parent
                        color: "transparent"
                        radius: 6
                        border.width: thumb.isNew ? 5 : (thumb.used ? 4 : 1)
                        border.color: thumb.isNew ? Theme.arrangeSnapBorder : (thumb.used ? Theme.success
                                                                            : Theme.veil33)
                    }
                    Text {
                        visible: thumb.used
                        anchors.centerIn: parent
                        text: "✓"
                        color: Theme.textArrangeOk
                        font.pixelSize: parent.height * 0.5
                        font.bold: true
                        style: Text.Outline
                        styleColor: Theme.scrim50
                    }
                    Rectangle {
                        id: newBadge
                        visible: thumb.isNew && opacity > 0
                        anchors.top: parent.top
                        anchors.right: parent.right
                        anchors.margins: 6
                        width: badgeText.implicitWidth + 16
                        height: 30
                        radius: 15
                        color: Theme.successFill
                        Text {
                            id: badgeText
                            anchors.centerIn: parent
                            text: "✓ Mới"
                            color: Theme.textPrimary
                            font.pixelSize: 18
                            font.bold: true
                        }
                        SequentialAnimation on opacity {
                            running: thumb.isNew
                            PropertyAction { value: 1 }
                            PauseAnimation { duration: 3000 }
                            NumberAnimation { to: 0; duration: 800 }
                        }
                    }
                    Rectangle {
                        anchors.left: parent.left
                        anchors.bottom: parent.bottom
                        anchors.margins: 6
                        width: 30
                        height: 30
                        radius: 15
                        color: Theme.scrim70
                        Text {
                            anchors.centerIn: parent
                            text: thumb.index + 1
                            color: Theme.textPrimary
                            font.pixelSize: 16
                            font.bold: true
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: page.assignPhoto(thumb.index)
                    }
                }
            }
        }

        Item {
            id: previewBox
            x: 8
            y: grid.y + grid.height + 16
            width: parent.width - 16
            height: Math.max(0, statusLine.y - y - 12)

            Text {
                id: previewHint
                visible: page.previewPath !== ""
                text: "🔍 Bấm vào ảnh để xem lớn hơn"
                color: Theme.textSecondary
                font.pixelSize: 18
            }
            Image {
                objectName: "previewImage"
                visible: page.previewPath !== ""
                y: previewHint.height + 6
                width: parent.width
                height: Math.max(0, parent.height - y)
                source: page.covered || page.previewPath === ""
                        ? "" : page.shotSource(page.previewPath)
                sourceSize.width: width > 0 ? width : 1
                sourceSize.height: height > 0 ? height : 1
                fillMode: Image.PreserveAspectFit
                asynchronous: true
                cache: false
                mirror: page.flipped
                MouseArea {
                    anchors.fill: parent
                    onClicked: page.detailOpen = true
                }
            }
            Column {
                visible: page.previewPath === ""
                anchors.centerIn: parent
                spacing: 8
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "🖼️"
                    font.pixelSize: 64
                    color: Theme.textPrimary
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    horizontalAlignment: Text.AlignHCenter
                    text: "Chạm ảnh trong lưới\nhoặc slot để xem trước"
                    color: Theme.textSecondary
                    font.pixelSize: 20
                }
            }
        }

        Text {
            id: statusLine
            objectName: "statusLine"
            x: 8
            y: parent.height - height - 110
            width: parent.width - 16
            text: page.selectedSlot >= 0 ? "✅ Đã gán vào ô " + (page.selectedSlot + 1)
                                         : page.previewPath === "" ? "Chưa có ảnh được chọn"
                                                                   : "Đang xem trước ảnh"
            color: Theme.textDialogLabel
            font.pixelSize: 20
            elide: Text.ElideRight
        }
    }

    // ---- bottom buttons ----
    PillButton {
        id: flipButton
        objectName: "flipButton"
        visible: page.flipButtonEnabled && !page.processing
        x: 16
        y: page.height - height - 20
        width: 240
        height: 72
        baseColor: page.flipped ? Theme.secondaryAccentActive : Theme.controlBackground
        text: page.flipped ? "↔ Bỏ Lật" : "↔ Lật Ảnh"
        fontSize: 26
        onClicked: page.flipped = !page.flipped
    }

    Rectangle {
        id: continueButton
        objectName: "continueButton"
        readonly property bool enabled_: page.allFilled
        visible: !page.processing
        width: 300
        height: 90
        radius: 45
        x: page.width - width - 32
        y: page.height - height - 24
        color: enabled_ ? (continueArea.containsMouse ? Theme.accentHover : Theme.accent) : Theme.resultSwitchOff
        opacity: enabled_ ? 1 : 0.6
        Text {
            anchors.centerIn: parent
            text: "Tiếp Theo ▶"
            color: Theme.textPrimary
            font.pixelSize: 34
            font.bold: true
        }
        MouseArea {
            id: continueArea
            anchors.fill: parent
            hoverEnabled: true
            enabled: continueButton.enabled_
            onClicked: page.continueClicked()
        }
        SequentialAnimation on scale {
            running: continueButton.enabled_ && !continueArea.containsMouse
                     && continueButton.visible && !page.covered
            loops: Animation.Infinite
            NumberAnimation { from: 1.0; to: 1.04; duration: 900 }
            NumberAnimation { from: 1.04; to: 1.0; duration: 900 }
            onRunningChanged: if (!running) continueButton.scale = 1.0
        }
    }

    // ---- detail view ----
    Rectangle {
        id: detail
        objectName: "detailView"
        anchors.fill: parent
        visible: page.detailOpen
        color: Theme.scrim95
        MouseArea { anchors.fill: parent }
        Image {
            anchors.fill: parent
            anchors.margins: 120
            source: detail.visible && page.previewPath !== ""
                    ? page.shotSource(page.previewPath) : ""
            sourceSize.width: width > 0 ? width : 1
            sourceSize.height: height > 0 ? height : 1
            fillMode: Image.PreserveAspectFit
            asynchronous: true
            cache: false
            mirror: page.flipped
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 40
            text: page.previewIndex >= 0 ? "Ảnh #" + (page.previewIndex + 1) : "Ảnh từ slot"
            color: Theme.textPrimary
            font.pixelSize: 36
            font.bold: true
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 30
            spacing: 40
            PillButton {
                objectName: "detailBackButton"
                width: 260
                height: 76
                text: "←  Quay Lại"
                fontSize: 26
                onClicked: page.detailOpen = false
            }
            PillButton {
                objectName: "retakeButton"
                visible: !page.paymentEnabled
                width: 260
                height: 76
                baseColor: Theme.arrangeWarningFill
                text: "📷  Chụp Lại"
                fontSize: 26
                onClicked: page.requestRetake()
            }
        }
    }

    // ---- a shot that cannot be used ----
    Rectangle {
        objectName: "failurePanel"
        anchors.fill: parent
        z: 10 // over the fading processing overlay
        visible: page.failureOpen
        color: Theme.scrim90
        MouseArea { anchors.fill: parent; hoverEnabled: true; onWheel: (w) => {} }
        Rectangle {
            anchors.centerIn: parent
            width: 720
            height: failureColumn.implicitHeight + 70
            radius: 20
            color: Theme.dialogBackground
            border.color: Theme.arrangeWarningFill
            border.width: 2
            Column {
                id: failureColumn
                anchors.centerIn: parent
                width: parent.width - 70
                spacing: 22
                Text {
                    objectName: "failureTitle"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    // the number the photo grid shows for it
                    text: page.failedShot >= 0 ? "Ảnh số " + (page.failedShot + 1) + " bị lỗi"
                                               : "Không ghép được ảnh"
                    color: Theme.textPrimary
                    font.pixelSize: 36
                    font.bold: true
                }
                Text {
                    objectName: "failureText"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: page.failedSlot > 0
                          ? "Không đọc được ảnh ở ô " + page.failedSlot
                            + ". Vui lòng chụp lại ảnh này để in."
                          : "Vui lòng thử lại."
                    color: Theme.textDialogLabel
                    font.pixelSize: 24
                }
                PillButton {
                    objectName: "failureRetakeButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: page.failedShot >= 0
                    width: 360
                    height: 80
                    baseColor: Theme.arrangeWarningFill
                    fontSize: 28
                    text: "📷  Chụp lại ảnh " + (page.failedShot + 1)
                    onClicked: page.retakeFailedShot()
                }
                PillButton {
                    objectName: "failureRetryButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: page.failedShot < 0
                    width: 360
                    height: 80
                    fontSize: 28
                    text: "↻  Thử lại"
                    onClicked: {
                        page.failureOpen = false
                        page.continueClicked()
                    }
                }
            }
        }
    }

    // ---- processing state ----
    Rectangle {
        objectName: "processingOverlay"
        anchors.fill: parent
        color: Theme.scrim80
        opacity: page.processing ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
        MouseArea { anchors.fill: parent; hoverEnabled: true; onWheel: (w) => {} }
        Rectangle {
            anchors.centerIn: parent
            width: 420
            height: 220
            radius: 20
            color: Theme.lightFill
            Column {
                anchors.centerIn: parent
                spacing: 14
                Item {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 64
                    height: 64
                    Rectangle {
                        id: spinner
                        anchors.fill: parent
                        radius: 32
                        color: "transparent"
                        border.width: 6
                        border.color: Theme.arrangePreviewBorder
                        Rectangle {
                            width: 14
                            height: 14
                            radius: 7
                            color: Theme.accent
                            x: parent.width / 2 - 7
                            y: -4
                        }
                        RotationAnimation on rotation {
                            running: page.processing
                            loops: Animation.Infinite
                            from: 0
                            to: 360
                            duration: 850
                        }
                    }
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Đang ghép ảnh…"
                    color: Theme.panelBackground
                    font.pixelSize: 28
                    font.bold: true
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Vui lòng chờ, đừng tắt màn hình"
                    color: Theme.textArrangeMuted
                    font.pixelSize: 18
                }
            }
        }
    }
}
