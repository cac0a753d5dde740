pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import "../../components"
import "../../js/CaptureLogic.js" as Logic
import com.photobooth.camera 1.0
import "../../js/FileUrl.js" as FileUrl
import "../../theme"

// The guest's shooting page: a countdown per photo slot, the shutter, each photo as its file
// arrives, retakes, the slot and timelapse recordings and the session time limit; at the end
// the photos go on to the collage (automatic mode) or to the arrangement page.
Item {
    id: page
    objectName: "captureScreen"

    // ---- inputs ----
    property int eventId: -1
    property var eventData: ({})
    property alias totalPhotos: session.totalPhotos
    property string sessionPath: ""
    property string sessionId: ""
    property bool _paymentEnabled: false

    signal sessionFinished(var photos, string collagePath, var uploadPhotos)
    signal manualCaptureFinished(var photos, var uploadPhotos)
    signal closeClicked()

    // ---- state ----
    // One entry per slot: path, captured, realPath, prevPath, prevRealPath.
    // Slots, shutters and files, retakes and failures are kept by the session object; the
    // page runs the timers and the camera and shows the state.
    CaptureSession {
        id: session
        paymentEnabled: page._paymentEnabled
        shootingMode: page.shootingMode
    }

    property alias sessionPhotos: session.sessionPhotos
    property alias currentPhotoIndex: session.currentPhotoIndex
    property alias capturingIndex: session.capturingIndex
    property alias capturedCount: session.capturedCount
    property bool isCountingDown: false
    property int countdownValue: 0
    property bool isProcessing: false
    property string processingText: "Tạo Khoảnh Khắc Của Bạn"
    property alias _downloadQueue: session.downloadQueue
    property alias isRetaking: session.isRetaking
    property alias retakeIndex: session.retakeIndex
    property alias resumeIndex: session.resumeIndex
    property int lastRetakenIndex: -1
    property alias _retakenPhotoPaths: session.retakenPhotoPaths
    property alias _retakeImmediateCount: session.retakeImmediateCount
    property bool _pendingCompletion: false
    property alias _consecutiveFailCount: session.consecutiveFailCount
    readonly property int _maxRetries: session.maxRetries
    property bool _manualCaptureMode: false
    property bool _awaitingManualTrigger: false
    property int _displayMode: 1
    property int sessionRemainingTime: 120
    property bool showPostCaptureOverlay: false
    property bool _pendingNextShot: false
    property bool _pendingNextShotIsAdvance: false
    property string _recordDir: ""
    property string _timelapseDir: ""
    property bool _timelapseStarted: false
    property bool _pendingAutoCollage: false
    property var _autoResultPhotos: []
    property var _autoUploadPhotos: []

    // Toasts: the temporary one hides by itself, the persistent one waits for a button.
    property string toastText: ""
    property bool toastPersistent: false
    property bool toastVisible: false
    property bool toastOffersSkip: true

    property int previewIndex: -1
    property string popupImage: ""
    property var _layoutMeta: ({})

    // Saving-overlay frame flow: consecutive frames each within 60 ms of the previous one.
    property int _flowFrames: 0
    property double _lastFrameMs: 0
    property bool _overlayMinElapsed: false

    property bool _viewerHeld: false
    // A slot's countdown waits for the live picture (stopped while no page
    // showed it, it takes a moment to run again); true while it waits.
    property bool awaitingLiveView: false
    // A slot's countdown waits while the camera still brings in an earlier photo, so that the
    // shutter fires at the count's end; true while it waits.
    property bool awaitingCamera: false
    readonly property bool _cameraReady: _camera ? _camera.captureReady !== false : true
    // Longest wait for files still on their way when the guest has finished.
    property int pendingCompletionTimeoutMs: 8000

    readonly property int shootingMode: Logic.number(eventData ? eventData.shootingMode : 0, 0)
    readonly property bool templateMode: shootingMode === 2
    readonly property bool hasCompositionScreen: shootingMode === 1 || shootingMode === 2
    readonly property int effectiveDisplayMode: _paymentEnabled ? 1 : _displayMode
    readonly property bool manualCaptureEnabled: appSettings.value("manual_capture_enabled")
                                                 === "true"
    readonly property int sessionWarningSeconds: Logic.positiveInt(
        appSettings.value("capture_session_warning_seconds"),
        appSettings.defaultValue("capture_session_warning_seconds"))
    property alias allCaptured: session.allCaptured

    readonly property var _camera: (typeof cameraController !== "undefined" && cameraController)
                                   ? cameraController : null
    readonly property var _events: (typeof eventManager !== "undefined" && eventManager)
                                   ? eventManager : null
    // Uploads each photo of this visit beneath the page, so one landing after the page ended
    // still goes up with its session.
    readonly property var _handover: (typeof captureHandover !== "undefined" && captureHandover)
                                     ? captureHandover : null
    readonly property bool _liveViewActive: _camera ? _camera.isLiveViewActive === true : false

    // Holds a live-view viewer while this page is the active (or activating) page.
    readonly property bool _viewerWanted: StackView.view
                                          ? (StackView.status === StackView.Active
                                             || StackView.status === StackView.Activating)
                                          : true

    function _syncViewer() {
        if (!_camera)
            return
        if (_viewerWanted && !_viewerHeld) {
            _camera.addLiveViewViewer()
            _viewerHeld = true
        } else if (!_viewerWanted && _viewerHeld) {
            _camera.removeLiveViewViewer()
            _viewerHeld = false
        }
    }
    on_ViewerWantedChanged: _syncViewer()

    // ---- page start ----

    Component.onCompleted: {
        _syncViewer()
        if (_camera && sessionPath !== "")
            _camera.setSessionStoragePath(sessionPath)
        if (_handover && sessionId !== "" && eventId > 0)
            _handover.routeGuided(sessionId, eventId)
        if (_events && sessionId !== "") {
            _recordDir = _events.getSessionRecordingDir(sessionId)
            if (appSettings.value("timelapse_enabled") === "true")
                _timelapseDir = _events.getSessionTimelapseRecordingDir(sessionId)
        }
        var count = Logic.photoCountFor(eventData, totalPhotos)
        if (!_paymentEnabled && eventData) {
            var defaultMode = Logic.number(eventData.defaultDisplayMode, 1)
            if (defaultMode > 1 && defaultMode <= 3) {
                _displayMode = defaultMode
                var slots = Logic.number(eventData.layoutSlotCount, 0)
                if (slots > 0)
                    count = slots
            }
        }
        session.start(Math.max(1, count))
        console.log("CaptureScreen: start", "event", eventId, "session", sessionId,
                    "photos", totalPhotos, "mode", shootingMode, "paid", _paymentEnabled)
        startCountdownSequence()
        _loadLayoutGeometry()
        resetSessionCountdown()
    }

    Component.onDestruction: {
        countdownTimer.stop()
        liveViewWaitTimer.stop()
        captureDelayTimer.stop()
        nextShotTimer.stop()
        retakeResumeTimer.stop()
        sessionTimer.stop()
        pendingCompletionTimer.stop()
        modeResumeTimer.stop()
        if (_camera) {
            _camera.stopSlotRecording()
            if (_timelapseStarted)
                _camera.stopTimelapseRecording()
            if (_viewerHeld) {
                _camera.removeLiveViewViewer()
                _viewerHeld = false
            }
        }
    }

    function _loadLayoutGeometry() {
        var layout = eventData && eventData.selectedLayout ? String(eventData.selectedLayout) : ""
        if (!_events || layout === "") {
            _layoutMeta = ({})
            return
        }
        var meta = _events.loadLayoutMetadata(layout)
        _layoutMeta = meta ? meta : ({})
    }

    // ---- countdown and shutter ----

    function startCountdownSequence() {
        if (!session.prepareCountdown())
            return
        if (!_liveViewActive && _camera && _camera.isConnected && !liveViewWaitTimer.gaveUp) {
            // The guest sees the picture before the count starts.
            if (!awaitingLiveView) {
                awaitingLiveView = true
                liveViewWaitTimer.restart()
            }
            return
        }
        awaitingLiveView = false
        liveViewWaitTimer.stop()
        liveViewWaitTimer.gaveUp = false
        if (!_liveViewActive)
            console.warn("CaptureScreen: live view is not running at the start of slot",
                         currentPhotoIndex)
        if (!_cameraReady) {
            awaitingCamera = true
            return
        }
        awaitingCamera = false
        isCountingDown = true
        if (_camera && _recordDir !== "")
            _camera.startSlotRecording(currentPhotoIndex, _recordDir)
        if (_camera && !_timelapseStarted && _timelapseDir !== "") {
            _camera.startTimelapseRecording(_timelapseDir)
            _timelapseStarted = true
        }
        if (_manualCaptureMode) {
            capturingIndex = currentPhotoIndex
            _awaitingManualTrigger = true
            return
        }
        countdownValue = Logic.countdownFor(eventData, currentPhotoIndex)
        countdownTimer.restart()
    }

    function _stopCounting() {
        countdownTimer.stop()
        captureDelayTimer.stop()
        liveViewWaitTimer.stop()
        awaitingLiveView = false
        awaitingCamera = false
        isCountingDown = false
    }

    on_LiveViewActiveChanged: {
        if (_liveViewActive && awaitingLiveView)
            startCountdownSequence()
    }

    on_CameraReadyChanged: {
        if (_cameraReady && awaitingCamera)
            startCountdownSequence()
    }

    // A camera whose live view does not come back still takes its photos:
    // after this long the count starts without the picture.
    Timer {
        id: liveViewWaitTimer
        objectName: "liveViewWaitTimer"
        property bool gaveUp: false
        interval: 8000
        onTriggered: {
            if (!page.awaitingLiveView)
                return
            gaveUp = true
            page.startCountdownSequence()
        }
    }

    function triggerCapture() {
        if (currentPhotoIndex < 0 || currentPhotoIndex >= totalPhotos) {
            _stopCounting()
            return
        }
        if (_paymentEnabled && !(_camera && _camera.isConnected)) {
            _stopCounting()
            _awaitingManualTrigger = false
            capturingIndex = currentPhotoIndex
            _showToast("Máy ảnh mất kết nối. Vui lòng kiểm tra máy ảnh rồi bấm \"Thử lại\".",
                       true, false)
            return
        }
        _stopCounting()
        _awaitingManualTrigger = false
        capturingIndex = currentPhotoIndex
        if (!_camera) {
            console.warn("CaptureScreen: no camera controller, capture refused")
            session.bindCapture(capturingIndex, -1)
            _onCaptureFailed(-1, "Camera not available")
            return
        }
        _camera.stopSlotRecording()
        flashAnimation.restart()
        // The capture is this visit's from now on: named, counted and uploaded with its
        // session wherever its file lands.
        _camera.takePicture(sessionId)
        // Every event of this capture carries its number: its file goes to this slot only.
        var captureId = _camera.lastCaptureId()
        session.bindCapture(capturingIndex, captureId)
        if (_handover)
            _handover.setUploadIndex(captureId, session.slotUploadIndex(capturingIndex))
    }

    Timer {
        id: countdownTimer
        interval: 1000
        repeat: true
        onTriggered: {
            page.countdownValue = Math.max(1, page.countdownValue - 1)
            if (page.countdownValue <= 1) {
                stop()
                captureDelayTimer.restart()
            }
        }
    }

    // "1" stays on screen until the shutter.
    Timer {
        id: captureDelayTimer
        interval: 500
        onTriggered: page.triggerCapture()
    }

    Timer {
        id: nextShotTimer
        interval: Logic.shotIntervalMs(page.eventData)
        onTriggered: {
            page._pendingNextShot = true
            page._pendingNextShotIsAdvance = true
            page._maybeStartPendingShot()
        }
    }

    Timer {
        id: retakeResumeTimer
        interval: Logic.shotIntervalMs(page.eventData)
        onTriggered: {
            page._pendingNextShot = true
            page._pendingNextShotIsAdvance = false
            page._maybeStartPendingShot()
        }
    }

    function _maybeStartPendingShot() {
        if (!_pendingNextShot || showPostCaptureOverlay)
            return
        _pendingNextShot = false
        if (_pendingNextShotIsAdvance)
            currentPhotoIndex += 1
        startCountdownSequence()
    }

    function _cancelPendingShot() {
        nextShotTimer.stop()
        retakeResumeTimer.stop()
        _pendingNextShot = false
    }

    // ---- camera signals ----

    Connections {
        target: page._camera
        ignoreUnknownSignals: true
        function onCaptureShutterFired(captureId) { page._onCaptureShutterFired(captureId) }
        function onPhotoCaptured(captureId, path) { page._onPhotoCaptured(captureId, path) }
        function onCaptureFailed(captureId, message) { page._onCaptureFailed(captureId, message) }
        function onFrameReady() { page._onFrameForOverlay() }
    }

    // What the page does once the session took a shutter in.
    function _afterShutter(outcome) {
        if (outcome === CaptureSession.ShutterIgnored || outcome === CaptureSession.ShutterNoted)
            return
        _showOverlay()
        if (outcome === CaptureSession.NextShotDue) {
            nextShotTimer.restart()
        } else if (outcome === CaptureSession.LastShotTaken && _paymentEnabled) {
            var popup = appSettings.value("capture_popup_image")
            if (popup !== "")
                popupImage = Logic.pictureUrl(popup)
        }
    }

    function _markShutter(index) {
        _afterShutter(session.markShutter(index))
    }

    function _onCaptureShutterFired(captureId) {
        var outcome = session.confirmCaptureShutter(captureId)
        if (outcome !== CaptureSession.ShutterIgnored && outcome !== CaptureSession.ShutterNoted)
            _awaitingManualTrigger = false
        _afterShutter(outcome)
    }

    function _onPhotoCaptured(captureId, path) {
        if (captureId === 0 && _downloadQueue.length === 0 && _awaitingManualTrigger) {
            // Released by the camera's own button or a remote while the slot was armed.
            var armed = capturingIndex >= 0 ? capturingIndex : currentPhotoIndex
            _awaitingManualTrigger = false
            isCountingDown = false
            if (_camera)
                _camera.stopSlotRecording()
            flashAnimation.restart()
            capturingIndex = armed
            if (armed >= 0 && armed < totalPhotos)
                _markShutter(armed)
        }
        if (captureId === 0 && _downloadQueue.length === 0) {
            console.warn("CaptureScreen: onImageCaptured fired but download queue is empty")
            return
        }
        var url = FileUrl.toFileUrl(path)
        var delivered = session.deliverFile(captureId, url)
        var index = delivered.index
        if (delivered.kept) {
            // The photo of a capture that no longer holds a slot: it stays with the session's
            // photos and is uploaded beside them.
            console.warn("CaptureScreen: photo of an earlier capture kept without a slot", path)
            if (!_handover && _events && sessionId !== "" && eventId > 0)
                _events.uploadPhotoImmediate(sessionId, eventId, url,
                                             session.takeRetakeUploadIndex())
            return
        }
        if (index < 0) {
            console.warn("CaptureScreen: file for a removed slot ignored", path)
            return
        }
        var replaced = delivered.replaced
        // The first sheet after a start costs what later ones do when its layout and buffers
        // are ready before the tap: prepared while the guest still shoots, at idle priority.
        if (_events && eventId > 0 && typeof _events.prepareCutSheetAsync === "function")
            _events.prepareCutSheetAsync(eventId, [path])
        if (_events && sessionId !== "" && eventId > 0) {
            // A capture of ours went up beneath the page already; a file of the camera's own
            // button that filled the armed slot is uploaded here.
            if (captureId === 0 || !_handover)
                _events.uploadPhotoImmediate(sessionId, eventId, url,
                                             session.slotUploadIndex(index))
            if (replaced !== "")
                _events.uploadPhotoImmediate(sessionId, eventId, replaced,
                                             session.takeRetakeUploadIndex())
        }
        if (_pendingCompletion && session.allCapturedHaveFiles()) {
            pendingCompletionTimer.stop()
            _pendingCompletion = false
            isProcessing = false
            handleCaptureSessionCompletion()
            return
        }
        var retake = session.finishRetakeWith(index)
        if (retake.finished) {
            lastRetakenIndex = index
            retakeHighlightTimer.restart()
            if (retake.resume)
                retakeResumeTimer.restart()
        }
    }

    function _onCaptureFailed(captureId, message) {
        console.warn("CaptureScreen: camera error:", message)
        // The session counts the failure, shoots the capture's slot again and words the toast.
        var failure = session.cameraError(captureId, String(message))
        if (failure.ignored)
            return
        if (failure.reshoot)
            _cancelPendingShot()
        if (failure.exhausted) {
            _stopCounting()
            _awaitingManualTrigger = false
            _showToast(failure.text, true, true)
            return
        }
        _showToast(failure.text, false, false)
        _retrySlot()
    }

    function _retrySlot() {
        session.retrySlot()
        _stopCounting()
        startCountdownSequence()
    }

    function _showToast(text, persistent, offersSkip) {
        toastText = text
        toastPersistent = persistent
        toastOffersSkip = offersSkip
        toastVisible = true
        if (persistent) {
            toastTimer.stop()
        } else {
            toastTimer.restart()
            toastBarAnimation.restart()
        }
    }

    function toastRetry() {
        toastVisible = false
        session.resetFailures()
        _retrySlot()
    }

    function toastSkip() {
        toastVisible = false
        var skip = session.skipSlot()
        if (skip === CaptureSession.SkipIgnored)
            return
        _stopCounting()
        if (_camera)
            _camera.stopSlotRecording()
        if (skip === CaptureSession.SkipToNextShot) {
            nextShotTimer.restart()
            return
        }
        if (session.skipCompletes(isProcessing))
            handleCaptureSessionCompletion()
    }

    Timer {
        id: toastTimer
        interval: 4000
        onTriggered: page.toastVisible = false
    }

    // ---- saving overlay ----

    function _showOverlay() {
        showPostCaptureOverlay = true
        _overlayMinElapsed = false
        _flowFrames = 0
        _lastFrameMs = 0
        overlayMinTimer.restart()
        overlayMaxTimer.restart()
    }

    function _hideOverlay() {
        overlayMinTimer.stop()
        overlayMaxTimer.stop()
        if (!showPostCaptureOverlay)
            return
        showPostCaptureOverlay = false
        _maybeStartPendingShot()
    }

    function _onFrameForOverlay() {
        if (!showPostCaptureOverlay)
            return
        var now = Date.now()
        _flowFrames = (_lastFrameMs > 0 && now - _lastFrameMs <= 60) ? _flowFrames + 1 : 1
        _lastFrameMs = now
        if (_overlayMinElapsed && _flowFrames >= 6)
            _hideOverlay()
    }

    Timer {
        id: overlayMinTimer
        interval: 600
        onTriggered: {
            page._overlayMinElapsed = true
            if (page._flowFrames >= 6 && Date.now() - page._lastFrameMs <= 60)
                page._hideOverlay()
        }
    }

    Timer {
        id: overlayMaxTimer
        interval: 5000
        onTriggered: {
            console.warn("CaptureScreen: live view did not resume within 5000 ms after a shot")
            page._hideOverlay()
        }
    }

    // ---- retake ----

    function retakePhoto(index) {
        if (index < 0 || index >= totalPhotos) {
            console.warn("CaptureScreen: retake of a slot that does not exist:", index)
            return
        }
        if (isCountingDown || countdownTimer.running || captureDelayTimer.running) {
            _stopCounting()
            if (_camera)
                _camera.stopSlotRecording()
        }
        _awaitingManualTrigger = false
        _cancelPendingShot()
        modeResumeTimer.stop()
        overlayMinTimer.stop()
        overlayMaxTimer.stop()
        showPostCaptureOverlay = false
        previewIndex = -1
        session.beginRetake(index)
        _pendingCompletion = false
        pendingCompletionTimer.stop()
        startCountdownSequence()
    }

    Timer {
        id: retakeHighlightTimer
        interval: 4000
        onTriggered: page.lastRetakenIndex = -1
    }

    // ---- session time limit ----

    function resetSessionCountdown() {
        sessionRemainingTime = Logic.positiveInt(
                    appSettings.value("capture_session_countdown"),
                    appSettings.defaultValue("capture_session_countdown"))
        sessionTimer.restart()
    }

    Timer {
        id: sessionTimer
        interval: 1000
        repeat: true
        onTriggered: {
            if (page.sessionRemainingTime > 0)
                page.sessionRemainingTime -= 1
            if (page.sessionRemainingTime <= 0) {
                stop()
                if (session.timeUpCompletes(page.isProcessing))
                    page.handleCaptureSessionCompletion()
            }
        }
    }

    // ---- completion ----

    function _restorePreviousTakes() {
        var restored = session.restorePreviousTakes()
        for (var i = 0; i < restored.length; ++i)
            console.log("CaptureScreen: Fallback ảnh index", restored[i])
    }

    function handleCaptureSessionCompletion() {
        if (isProcessing)
            return
        sessionTimer.stop()
        if (_camera) {
            _camera.stopSlotRecording()
            if (_timelapseStarted)
                _camera.stopTimelapseRecording()
        }
        _stopCounting()
        _awaitingManualTrigger = false
        _cancelPendingShot()
        modeResumeTimer.stop()
        overlayMinTimer.stop()
        overlayMaxTimer.stop()
        showPostCaptureOverlay = false
        if (isRetaking) {
            _restorePreviousTakes()
            session.endRetake()
        }
        if (!session.allCapturedHaveFiles()) {
            _pendingCompletion = true
            processingText = "Vui lòng chờ, đang lưu ảnh..."
            isProcessing = true
            pendingCompletionTimer.restart()
            return
        }
        processingText = "Tạo Khoảnh Khắc Của Bạn"
        isProcessing = true
        Qt.callLater(_finishCompletion)
    }

    function _finishCompletion() {
        var photos = session.finalPhotos()
        var uploads = session.uploadList(photos)
        if (photos.length === 0) {
            isProcessing = false
            return
        }
        if (hasCompositionScreen) {
            isProcessing = false
            manualCaptureFinished(photos, uploads)
            return
        }
        _autoResultPhotos = photos
        _autoUploadPhotos = uploads
        _pendingAutoCollage = true
        if (!_events) {
            console.warn("CaptureScreen: no event manager, the session goes on without a collage")
            _onCollageReady("")
            return
        }
        _events.processCollageWithTransformsAsync(eventId, photos, [], sessionId, true)
    }

    function _onCollageReady(collagePath) {
        if (!_pendingAutoCollage)
            return
        _pendingAutoCollage = false
        isProcessing = false
        if (!collagePath && _events && _showShotFailure(_autoResultPhotos))
            return
        sessionFinished(_autoResultPhotos, collagePath, _autoUploadPhotos)
    }

    // A collage that failed on an unreadable shot: the guest sees which one
    // and takes it again instead of leaving without a collage (and, in a
    // paid session, without the print).
    property int failedShotIndex: -1

    function _showShotFailure(photos) {
        var bad = _events.unreadablePhotos(photos)
        if (bad.length === 0)
            return false
        var broken = String(photos[Number(bad[0])])
        failedShotIndex = -1
        for (var i = 0; i < sessionPhotos.length; ++i) {
            var slot = sessionPhotos[i]
            if (slot.realPath === broken || slot.path === broken) {
                failedShotIndex = i
                break
            }
        }
        if (failedShotIndex < 0)
            return false
        console.warn("CaptureScreen: the collage failed on the unreadable photo",
                     failedShotIndex + 1)
        return true
    }

    function retakeFailedShot() {
        var index = failedShotIndex
        failedShotIndex = -1
        if (index >= 0)
            retakePhoto(index)
    }

    Connections {
        target: page._events
        ignoreUnknownSignals: true
        function onCollageReady(collagePath) { page._onCollageReady(collagePath) }
    }

    Timer {
        id: pendingCompletionTimer
        interval: page.pendingCompletionTimeoutMs
        onTriggered: {
            if (!page._pendingCompletion)
                return
            console.warn("CaptureScreen: some photos never arrived, finishing without them")
            page._restorePreviousTakes()
            session.dropMissingFiles()
            page._pendingCompletion = false
            page.isProcessing = false
            page.handleCaptureSessionCompletion()
        }
    }

    // Continue buttons of the paid and template flows ask first when photos are missing.
    function requestContinue() {
        if (isProcessing)
            return
        if (session.needsContinueConfirmation()) {
            confirmDialog.open()
            return
        }
        handleCaptureSessionCompletion()
    }

    // ---- free-mode tools ----

    function changeTotalPhotos(count) {
        var change = session.changeTotalPhotos(count, isCountingDown)
        if (!change.changed)
            return
        if (change.startNew)
            Qt.callLater(startCountdownSequence)
        if (change.countingRemoved) {
            _stopCounting()
            _awaitingManualTrigger = false
            if (_camera)
                _camera.stopSlotRecording()
        }
        if (_events && eventId > 0) {
            var mode = shootingMode > 0 ? shootingMode : 1
            if (_events.updateShootingMode(eventId, mode, totalPhotos)) {
                var copy = Object.assign({}, eventData)
                copy.shootingMode = mode
                copy.manualPhotoCount = totalPhotos
                eventData = copy
            }
        }
    }

    function cycleDisplayMode() {
        var next = _displayMode % 3 + 1
        _stopCounting()
        _awaitingManualTrigger = false
        if (_camera)
            _camera.stopSlotRecording()
        _cancelPendingShot()
        modeResumeTimer.stop()
        overlayMinTimer.stop()
        overlayMaxTimer.stop()
        showPostCaptureOverlay = false
        var slots = Logic.number(eventData ? eventData.layoutSlotCount : 0, 0)
        if (_displayMode === 1 && next !== 1 && slots > 0 && totalPhotos !== slots) {
            // The earlier photos are still uploaded with the session.
            session.restartWithSlots(slots)
        } else if (next === 1) {
            var manual = Logic.number(eventData ? eventData.manualPhotoCount : 0, 0)
            var count = manual > 0 ? manual : slots
            if (count > 0)
                session.resizeKeepingCaptured(count)
        }
        _displayMode = next
        if (_events && eventId > 0 && _events.updateDefaultDisplayMode(eventId, next)) {
            var copy = Object.assign({}, eventData)
            copy.defaultDisplayMode = next
            eventData = copy
        }
        modeResumeTimer.restart()
    }

    Timer {
        id: modeResumeTimer
        interval: 1500
        onTriggered: {
            if (session.photosRemain() && !page.isCountingDown
                    && !page.isProcessing) {
                if (page.currentPhotoIndex >= page.totalPhotos)
                    page.currentPhotoIndex = Math.max(0, session.firstUncapturedFrom(0))
                page.startCountdownSequence()
            }
        }
    }

    function setManualCaptureMode(on) {
        if (on === _manualCaptureMode)
            return
        _manualCaptureMode = on
        if (on) {
            _stopCounting()
            _cancelPendingShot()
            modeResumeTimer.stop()
            overlayMinTimer.stop()
            overlayMaxTimer.stop()
            showPostCaptureOverlay = false
            if (_camera)
                _camera.stopSlotRecording()
            startCountdownSequence()
        } else {
            _awaitingManualTrigger = false
            isCountingDown = false
            if (session.photosRemain()) {
                if (currentPhotoIndex >= totalPhotos)
                    currentPhotoIndex = Math.max(0, session.firstUncapturedFrom(0))
                startCountdownSequence()
            }
        }
    }

    // ---- geometry of the layout views ----

    readonly property var _slots: _layoutMeta && _layoutMeta.slots ? _layoutMeta.slots : []
    readonly property real _layoutW: _layoutMeta && _layoutMeta.width > 0 ? _layoutMeta.width : 0
    readonly property real _layoutH: _layoutMeta && _layoutMeta.height > 0
                                     ? _layoutMeta.height : 0
    readonly property bool _hasLayoutGeometry: _slots.length > 0 && _layoutW > 0 && _layoutH > 0
    readonly property bool _layoutView: (templateMode || effectiveDisplayMode > 1)
                                        && _hasLayoutGeometry
    readonly property string _layoutSource: eventData && eventData.selectedLayout
                                            ? Logic.pictureUrl(eventData.selectedLayout) : ""

    function slotRect(index) {
        if (_slots.length === 0)
            return null
        var s = _slots[Math.max(0, Math.min(index, _slots.length - 1))]
        return { x: Number(s.x), y: Number(s.y), width: Number(s.width),
                 height: Number(s.height) }
    }

    readonly property int bottomBarHeight: 200
    // Zoom display: thumbnails in a sidebar on the left, the layout over the full height.
    readonly property bool _sidebarMode: _layoutView && effectiveDisplayMode === 3 && !templateMode
    readonly property real _sidebarWidth: width * 0.11
    readonly property real _areaW: width
    readonly property real _areaH: height - bottomBarHeight

    // Layout placement inside the shooting area: fitted (display 2, template) or zoomed on the
    // current slot (display 3, right of an 11%-wide sidebar).
    readonly property var _layoutPlacement: {
        if (!_hasLayoutGeometry)
            return { x: 0, y: 0, scale: 1 }
        if (_sidebarMode) {
            var areaW = width - _sidebarWidth
            var r = slotRect(Math.min(currentPhotoIndex, totalPhotos - 1))
            var s = Math.min(areaW * 0.88 / r.width, height * 0.88 / r.height)
            return { x: _sidebarWidth + areaW / 2 - (r.x + r.width / 2) * s,
                     y: height / 2 - (r.y + r.height / 2) * s, scale: s }
        }
        var fit = Math.min(_areaW / _layoutW, _areaH / _layoutH)
        return { x: (_areaW - _layoutW * fit) / 2, y: (_areaH - _layoutH * fit) / 2, scale: fit }
    }

    function _slotOnScreen(index) {
        var r = slotRect(index)
        var p = _layoutPlacement
        if (!r)
            return { x: 0, y: 0, width: 0, height: 0 }
        return { x: p.x + r.x * p.scale, y: p.y + r.y * p.scale, width: r.width * p.scale,
                 height: r.height * p.scale }
    }

    // Pose guide: the current slot's shape fitted centred into the shooting area.
    readonly property var _poseRect: {
        var r = slotRect(Math.min(currentPhotoIndex, Math.max(0, totalPhotos - 1)))
        if (!r || r.width <= 0 || r.height <= 0)
            return null
        var s = Math.min(_areaW / r.width, _areaH / r.height)
        var w = r.width * s
        var h = r.height * s
        return { x: (_areaW - w) / 2, y: (_areaH - h) / 2, width: w, height: h }
    }
    readonly property bool _poseGuideOn: !_layoutView && eventData
                                         && eventData.poseGuide === true && _poseRect !== null

    // ---- display ----

    // A dark rounded touch button of the page's tools.
    component Pill: Rectangle {
        id: pill
        property string text: ""
        property color fill: Theme.capturePillBackground
        property int textSize: 28
        property color textColor: Theme.textPrimary
        signal clicked()
        height: 76
        width: pillText.implicitWidth + 56
        radius: height / 2
        color: pillArea.pressed ? Qt.lighter(fill, 1.4) : fill
        border.color: Theme.veil31
        border.width: 1
        opacity: enabled ? 1 : 0.4
        Text {
            id: pillText
            anchors.centerIn: parent
            text: pill.text
            color: pill.textColor
            font.pixelSize: pill.textSize
            font.bold: true
        }
        MouseArea {
            id: pillArea
            anchors.fill: parent
            onClicked: pill.clicked()
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.photoBackdrop
    }

    // Display 1: live view over the whole page.
    LiveViewPanel {
        id: fullLiveView
        objectName: "liveViewPanel"
        anchors.fill: parent
        radius: 0
        visible: !page._layoutView
        isActive: true
        pauseFrameUpdates: page.showPostCaptureOverlay || page._layoutView
    }

    Item {
        objectName: "poseGuide"
        anchors.fill: parent
        visible: page._poseGuideOn
        readonly property var r: page._poseRect ? page._poseRect : { x: 0, y: 0, width: 0,
                                                                     height: 0 }
        Rectangle { x: 0; y: 0; width: parent.width; height: parent.r.y; color: Theme.scrim65 }
        Rectangle {
            x: 0; y: parent.r.y + parent.r.height; width: parent.width
            height: page._areaH - y; color: Theme.scrim65
        }
        Rectangle {
            x: 0; y: parent.r.y; width: parent.r.x; height: parent.r.height; color: Theme.scrim65
        }
        Rectangle {
            x: parent.r.x + parent.r.width; y: parent.r.y; width: parent.width - x
            height: parent.r.height; color: Theme.scrim65
        }
    }

    // Display 2/3 and template mode: the layout with the live view in the current window.
    Item {
        id: layoutClip
        x: page._sidebarMode ? page._sidebarWidth : 0
        width: parent.width - x
        height: page._sidebarMode ? parent.height : page._areaH
        visible: page._layoutView
        clip: true

        Item {
            id: layoutView
            objectName: "layoutView"
            x: -layoutClip.x
            width: page.width
            height: page.height
            visible: page._layoutView

            Repeater {
                model: page._layoutView ? page.totalPhotos : 0
                Item {
                    id: slotView
                    required property int index
                    readonly property var r: page._slotOnScreen(index)
                    readonly property var slot: page.sessionPhotos[index]
                    x: r.x; y: r.y; width: r.width; height: r.height
                    visible: index < page._slots.length || index === page.currentPhotoIndex
                    Rectangle { anchors.fill: parent; color: Theme.captureSideBackground }
                    // Shots are camera-sized (24 MP): decoded at the size shown, they
                    // cost the image thread a fraction and hold no 96 MB picture each.
                    Image {
                        anchors.fill: parent
                        fillMode: Image.PreserveAspectCrop
                        asynchronous: true
                        sourceSize.width: Math.max(1, Math.ceil(parent.width))
                        sourceSize.height: Math.max(1, Math.ceil(parent.height))
                        source: parent.slot && parent.slot.path ? parent.slot.path : ""
                        visible: slotView.index !== page.currentPhotoIndex || page.allCaptured
                    }
                }
            }

            LiveViewPanel {
                objectName: "slotLiveView"
                readonly property var r: page._slotOnScreen(Math.min(page.currentPhotoIndex,
                                                                     page.totalPhotos - 1))
                x: r.x; y: r.y; width: r.width; height: r.height
                radius: 0
                visible: page._layoutView && page.currentPhotoIndex < page.totalPhotos
                isActive: true
                pauseFrameUpdates: page.showPostCaptureOverlay || !page._layoutView
            }

            Image {
                x: page._layoutPlacement.x
                y: page._layoutPlacement.y
                width: page._layoutW * page._layoutPlacement.scale
                height: page._layoutH * page._layoutPlacement.scale
                source: page._layoutView ? page._layoutSource : ""
                asynchronous: true
            }

            Rectangle {
                readonly property var r: page._slotOnScreen(Math.min(page.currentPhotoIndex,
                                                                     page.totalPhotos - 1))
                x: r.x - 4; y: r.y - 4; width: r.width + 8; height: r.height + 8
                color: "transparent"
                border.color: Theme.currentShotMark
                border.width: 6
                visible: page.currentPhotoIndex < page.totalPhotos
                Rectangle {
                    anchors.left: parent.left
                    anchors.top: parent.top
                    anchors.margins: 10
                    width: slotLabel.implicitWidth + 24
                    height: slotLabel.implicitHeight + 10
                    radius: height / 2
                    color: Theme.currentShotMark
                    Text {
                        id: slotLabel
                        anchors.centerIn: parent
                        text: (page.currentPhotoIndex + 1) + " / " + page.totalPhotos
                        color: Theme.textOnShotMark
                        font.pixelSize: 26
                        font.bold: true
                    }
                }
            }
        }
    }

    // White flash over the live picture at the shutter.
    Rectangle {
        id: flash
        objectName: "flash"
        anchors.fill: parent
        color: Theme.lightFill
        opacity: 0
        SequentialAnimation {
            id: flashAnimation
            NumberAnimation { target: flash; property: "opacity"; to: 1; duration: 60 }
            NumberAnimation { target: flash; property: "opacity"; to: 0; duration: 380 }
        }
    }

    // Exposure line of the camera.
    Rectangle {
        objectName: "exposureLine"
        x: page._sidebarMode ? page._sidebarWidth + 24 : 24
        y: page._paymentEnabled ? 96 : 24
        visible: page._liveViewActive
        width: exposureText.implicitWidth + 32
        height: exposureText.implicitHeight + 14
        radius: height / 2
        color: Theme.scrim40
        Text {
            id: exposureText
            anchors.centerIn: parent
            readonly property var c: page._camera
            function show(v) { return v ? v : "—" }
            text: (c ? show(c.shutterSpeed) : "—") + "   " + (c ? show(c.aperture) : "—")
                  + "   ISO " + (c ? show(c.iso) : "—") + "   "
                  + (c && c.afEnabled ? "AF" : "MF")
            color: Theme.textPrimary
            font.pixelSize: 22
        }
    }

    // Countdown number.
    Text {
        objectName: "countdownText"
        anchors.centerIn: parent
        anchors.verticalCenterOffset: -page.bottomBarHeight / 2
        visible: page.isCountingDown && !page._awaitingManualTrigger && page.countdownValue > 0
        text: page.countdownValue
        color: Theme.textPrimary
        style: Text.Outline
        styleColor: Theme.scrim50
        font.pixelSize: 320
        font.bold: true
    }

    // Paid mode: time warning bar and session badge.
    Rectangle {
        objectName: "timeWarningBar"
        anchors.top: parent.top
        width: parent.width
        height: 70
        color: Theme.deleteFill
        visible: page._paymentEnabled && page.sessionRemainingTime > 0
                 && page.sessionRemainingTime <= page.sessionWarningSeconds
        Text {
            anchors.centerIn: parent
            text: "Thời gian chụp của bạn còn: " + page.sessionRemainingTime + " s"
            color: Theme.textPrimary
            font.pixelSize: 32
            font.bold: true
        }
    }

    Rectangle {
        objectName: "sessionBadge"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.rightMargin: 30
        anchors.topMargin: 90
        visible: page._paymentEnabled
        width: badgeText.implicitWidth + 40
        height: 64
        radius: 32
        color: page.sessionRemainingTime <= 15 ? Theme.deleteFill : Theme.scrim60
        Text {
            id: badgeText
            anchors.centerIn: parent
            text: "⏱ " + page.sessionRemainingTime + "s"
            color: Theme.textPrimary
            font.pixelSize: 30
            font.bold: true
        }
    }

    // Free mode: tools at the top.
    Row {
        objectName: "freeTools"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 24
        spacing: 16
        visible: !page._paymentEnabled

        Pill {
            objectName: "photoCountButton"
            text: page.capturedCount + " / " + page.totalPhotos
            onClicked: countPicker.open()
        }
        Pill {
            objectName: "displayModeButton"
            text: "Chế Độ: " + (page._displayMode === 1 ? "Full"
                                : page._displayMode === 2 ? "Frame" : "Zoom")
            onClicked: page.cycleDisplayMode()
        }
        Rectangle {
            visible: page.manualCaptureEnabled
            height: 76
            width: manualRow.implicitWidth + 40
            radius: height / 2
            color: Theme.capturePillBackground
            border.color: Theme.veil31
            Row {
                id: manualRow
                anchors.centerIn: parent
                spacing: 10
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Chụp"
                    color: Theme.textPrimary
                    font.pixelSize: 26
                    font.bold: true
                }
                Rectangle {
                    objectName: "manualSwitch"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 84
                    height: 44
                    radius: 22
                    color: page._manualCaptureMode ? Theme.attentionBorder : Theme.success
                    Rectangle {
                        width: 36
                        height: 36
                        radius: 18
                        y: 4
                        x: page._manualCaptureMode ? parent.width - width - 4 : 4
                        color: Theme.lightFill
                        Behavior on x { NumberAnimation { duration: 120 } }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: page.setManualCaptureMode(!page._manualCaptureMode)
                    }
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: page._manualCaptureMode ? "Thủ Công" : "Tự Động"
                    color: Theme.textPrimary
                    font.pixelSize: 26
                }
            }
        }
        NavigationButton {
            objectName: "closeButton"
            type: "close"
            size: 72
            onClicked: {
                if (page._camera) {
                    page._camera.stopSlotRecording()
                    if (page._timelapseStarted)
                        page._camera.stopTimelapseRecording()
                }
                page.closeClicked()
            }
        }
    }

    Pill {
        objectName: "manualShutterButton"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: page.bottomBarHeight + 40
        visible: page._awaitingManualTrigger && !page.isProcessing
        height: 120
        textSize: 44
        fill: Theme.error
        text: "Chụp Ảnh"
        onClicked: page.triggerCapture()
    }

    // One slot thumbnail: the photo, or its number ("Ready" while it is counted).
    Component {
        id: thumbDelegate
        Rectangle {
            id: thumb
            required property int index
            required property var modelData
            readonly property ListView view: thumb.ListView.view as ListView
            readonly property real thumbSize: thumb.view ? (thumb.view.orientation
                                                            === ListView.Horizontal
                                                            ? thumb.view.height
                                                            : thumb.view.width / 1.5)
                                                         : 120
            objectName: "thumb_" + index
            width: thumbSize * 1.5
            height: thumbSize
            radius: 10
            color: Theme.controlBackground
            border.width: index === page.lastRetakenIndex ? 5
                          : thumb.index === page.currentPhotoIndex ? 4 : 1
            border.color: index === page.lastRetakenIndex ? Theme.captureReadyBorder
                          : thumb.index === page.currentPhotoIndex ? Theme.currentShotMark : Theme.veil31
            clip: true
            Image {
                anchors.fill: parent
                anchors.margins: parent.border.width
                fillMode: Image.PreserveAspectCrop
                asynchronous: true
                sourceSize.width: Math.max(1, Math.ceil(width))
                sourceSize.height: Math.max(1, Math.ceil(height))
                source: thumb.modelData.path ? thumb.modelData.path : ""
            }
            Text {
                anchors.centerIn: parent
                visible: !thumb.modelData.path
                text: thumb.index === page.currentPhotoIndex && page.isCountingDown ? "Ready"
                                                                                   : (thumb.index + 1)
                color: Theme.textPrimary
                font.pixelSize: thumb.index === page.currentPhotoIndex && page.isCountingDown
                                ? 30 : 44
                font.bold: true
            }
            Rectangle {
                id: newBadge
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: 8
                width: newText.implicitWidth + 18
                height: newText.implicitHeight + 8
                radius: height / 2
                color: Theme.successFill
                visible: thumb.index === page.lastRetakenIndex && opacity > 0
                Text {
                    id: newText
                    anchors.centerIn: parent
                    text: "✓ Mới"
                    color: Theme.textPrimary
                    font.pixelSize: 20
                    font.bold: true
                }
                SequentialAnimation on opacity {
                    running: newBadge.visible
                    PropertyAction { value: 1 }
                    PauseAnimation { duration: 3000 }
                    NumberAnimation { to: 0; duration: 800 }
                }
            }
            MouseArea {
                anchors.fill: parent
                enabled: thumb.modelData.path !== ""
                onClicked: page.previewIndex = thumb.index
            }
        }
    }

    // Zoom display: the thumbnails in a sidebar.
    Rectangle {
        objectName: "thumbSidebar"
        width: page._sidebarWidth
        height: parent.height
        visible: page._sidebarMode
        color: Theme.captureBarBackground
        ListView {
            anchors.fill: parent
            anchors.margins: 14
            orientation: ListView.Vertical
            spacing: 14
            clip: true
            model: page.sessionPhotos
            delegate: thumbDelegate
        }
    }

    // Bottom strip of slot thumbnails with the continue button.
    Rectangle {
        id: bottomBar
        objectName: "bottomBar"
        anchors.bottom: parent.bottom
        width: parent.width
        height: page.bottomBarHeight
        color: page._sidebarMode ? "transparent" : Theme.captureBarBackground

        ListView {
            id: thumbs
            objectName: "thumbnails"
            anchors.left: parent.left
            anchors.leftMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 24 - continueArea.width - 48
            height: parent.height - 40
            orientation: ListView.Horizontal
            spacing: 16
            clip: true
            visible: !page._sidebarMode
            model: page.sessionPhotos
            delegate: thumbDelegate
        }

        Item {
            id: continueArea
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(paidContinue.visible ? paidContinue.width : 0,
                            freeContinue.visible ? freeContinue.width : 0)
            height: parent.height - 40

            Pill {
                id: paidContinue
                objectName: "paidContinueButton"
                anchors.centerIn: parent
                height: 120
                textSize: 44
                fill: Theme.accent
                text: "Tiếp Tục ›"
                visible: page._paymentEnabled && !page.templateMode && !page.isProcessing
                         && session.continueOffered
                onClicked: page.requestContinue()
            }
            NavigationButton {
                id: freeContinue
                objectName: "freeContinueButton"
                anchors.centerIn: parent
                type: "continue"
                visible: !page._paymentEnabled && !page.templateMode && !page.isProcessing
                onClicked: page.handleCaptureSessionCompletion()
            }
        }
    }

    Pill {
        objectName: "templateContinueButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 40
        anchors.bottomMargin: page.bottomBarHeight + 30
        height: 120
        textSize: 44
        fill: Theme.accent
        text: "Tiếp Tục ›"
        visible: page.templateMode && !page.isProcessing && session.continueOffered
        onClicked: page.requestContinue()
    }

    // Saving overlay after each shutter.
    Rectangle {
        objectName: "postCaptureOverlay"
        anchors.fill: parent
        color: Theme.scrim70
        visible: page.showPostCaptureOverlay && !page.isProcessing
        MouseArea { anchors.fill: parent }
        Column {
            anchors.centerIn: parent
            spacing: 24
            CircularLoadingIndicator {
                anchors.horizontalCenter: parent.horizontalCenter
                status: 1
                size: 90
            }
            Text {
                text: "Đang lưu ảnh..."
                color: Theme.textPrimary
                font.pixelSize: 40
                font.bold: true
            }
        }
    }

    // Toasts of camera failures.
    Rectangle {
        id: toast
        objectName: "errorToast"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 140
        visible: page.toastVisible
        width: Math.min(parent.width * 0.8, Math.max(toastColumn.implicitWidth + 64, 700))
        height: toastColumn.implicitHeight + 48
        radius: 22
        color: Theme.errorBannerBackground
        border.color: Theme.errorSoftText
        border.width: 2
        clip: true
        Column {
            id: toastColumn
            anchors.centerIn: parent
            spacing: 20
            Text {
                objectName: "toastText"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, page.width * 0.8 - 64)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: page.toastText
                color: Theme.textPrimary
                font.pixelSize: 32
                font.bold: true
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 24
                visible: page.toastPersistent
                Pill {
                    objectName: "toastRetryButton"
                    width: 240
                    fill: Theme.lightFill
                    text: "Thử lại"
                    textColor: Theme.errorDeep
                    onClicked: page.toastRetry()
                }
                Pill {
                    objectName: "toastSkipButton"
                    visible: page.toastOffersSkip
                    width: 240
                    text: "Bỏ qua"
                    onClicked: page.toastSkip()
                }
            }
        }
        Rectangle {
            id: toastBar
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            height: 6
            color: Theme.lightFill
            visible: !page.toastPersistent
            NumberAnimation on width {
                id: toastBarAnimation
                running: false
                from: toast.width
                to: 0
                duration: 4000
            }
        }
    }

    // A captured photo full screen.
    Rectangle {
        objectName: "photoPreview"
        anchors.fill: parent
        color: Theme.scrim94
        visible: page.previewIndex >= 0 && page.previewIndex < page.sessionPhotos.length
        MouseArea { anchors.fill: parent }
        Image {
            anchors.fill: parent
            anchors.margins: 120
            fillMode: Image.PreserveAspectFit
            asynchronous: true
            sourceSize.width: Math.max(1, Math.ceil(width))
            sourceSize.height: Math.max(1, Math.ceil(height))
            source: parent.visible ? page.sessionPhotos[page.previewIndex].path : ""
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 30
            text: "Ảnh " + (page.previewIndex + 1)
            color: Theme.textPrimary
            font.pixelSize: 44
            font.bold: true
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 20
            spacing: 40
            NavigationButton {
                objectName: "previewBackButton"
                type: "back"
                label: "Quay Lại"
                onClicked: page.previewIndex = -1
            }
            NavigationButton {
                objectName: "previewRetakeButton"
                type: "continue"
                label: "Chụp Lại"
                onClicked: page.retakePhoto(page.previewIndex)
            }
        }
    }

    // Studio mode: a picture after the last shot, closed by the guest.
    Rectangle {
        objectName: "capturePopup"
        anchors.fill: parent
        color: Theme.photoBackdrop
        visible: page.popupImage !== ""
        MouseArea { anchors.fill: parent }
        Image {
            anchors.fill: parent
            fillMode: Image.PreserveAspectFit
            source: page.popupImage
            asynchronous: true
        }
        NavigationButton {
            objectName: "popupCloseButton"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 30
            type: "close"
            onClicked: page.popupImage = ""
        }
    }

    // A shot the collage could not use.
    Rectangle {
        objectName: "shotFailurePanel"
        anchors.fill: parent
        color: Theme.scrim90
        visible: page.failedShotIndex >= 0
        MouseArea { anchors.fill: parent }
        Column {
            anchors.centerIn: parent
            width: Math.min(parent.width - 80, 760)
            spacing: 26
            Text {
                objectName: "shotFailureTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "Ảnh số " + (page.failedShotIndex + 1) + " bị lỗi"
                color: Theme.textPrimary
                font.pixelSize: 44
                font.bold: true
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "Không đọc được ảnh này. Vui lòng chụp lại để in."
                color: Theme.textDialogLabel
                font.pixelSize: 26
            }
            NavigationButton {
                objectName: "shotFailureRetakeButton"
                anchors.horizontalCenter: parent.horizontalCenter
                type: "continue"
                label: "Chụp Lại"
                onClicked: page.retakeFailedShot()
            }
        }
    }

    // Busy overlay of the final hand-off.
    Rectangle {
        objectName: "processingOverlay"
        anchors.fill: parent
        color: Theme.scrim85
        visible: page.isProcessing
        MouseArea { anchors.fill: parent }
        Column {
            anchors.centerIn: parent
            spacing: 30
            CircularLoadingIndicator {
                anchors.horizontalCenter: parent.horizontalCenter
                status: 1
                size: 110
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: page.processingText
                color: Theme.textPrimary
                font.pixelSize: 48
                font.bold: true
            }
        }
    }

    Popup {
        id: confirmDialog
        objectName: "confirmDialog"
        parent: page
        anchors.centerIn: parent
        width: 900
        modal: true
        closePolicy: Popup.NoAutoClose
        padding: 40
        background: Rectangle { radius: 24; color: Theme.dialogBackground; border.color: Theme.accentHover }
        contentItem: Column {
            spacing: 28
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Chưa chụp đủ ảnh"
                color: Theme.textPrimary
                font.pixelSize: 44
                font.bold: true
            }
            Text {
                objectName: "confirmText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: "Bạn mới chụp " + page.capturedCount + "/" + page.totalPhotos
                      + " ảnh.\nBạn có chắc chắn muốn tiếp tục không?"
                color: Theme.textBannerBody
                font.pixelSize: 32
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 30
                Pill {
                    objectName: "confirmKeepShootingButton"
                    width: 300
                    height: 90
                    text: "Chụp tiếp"
                    onClicked: confirmDialog.close()
                }
                Pill {
                    objectName: "confirmContinueButton"
                    width: 300
                    height: 90
                    fill: Theme.accent
                    text: "Tiếp tục"
                    onClicked: {
                        confirmDialog.close()
                        page.handleCaptureSessionCompletion()
                    }
                }
            }
        }
    }

    // One photo count of the count picker, outside the picker's content item: Controls
    // defer building a content item only while no id is declared inside it.
    Component {
        id: countChoiceDelegate
        Rectangle {
            id: countChoice
            required property int index
            objectName: "count_" + (index + 1)
            readonly property bool allowed: index + 1 >= page.capturedCount
            width: 190
            height: 120
            radius: 18
            color: index + 1 === page.totalPhotos ? Theme.accentFill : Theme.controlBackground
            opacity: allowed ? 1 : 0.35
            Column {
                anchors.centerIn: parent
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: countChoice.index + 1
                    color: Theme.textPrimary
                    font.pixelSize: 44
                    font.bold: true
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "ảnh"
                    color: Theme.textPrimary
                    font.pixelSize: 22
                }
            }
            MouseArea {
                anchors.fill: parent
                enabled: parent.allowed
                onClicked: {
                    countPicker.close()
                    page.changeTotalPhotos(countChoice.index + 1)
                }
            }
        }
    }

    Popup {
        id: countPicker
        objectName: "countPicker"
        parent: page
        anchors.centerIn: parent
        width: 1100
        modal: true
        padding: 36
        background: Rectangle { radius: 24; color: Theme.dialogBackground }
        contentItem: Column {
            spacing: 24
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Số ảnh trong phiên"
                color: Theme.textPrimary
                font.pixelSize: 40
                font.bold: true
            }
            Flow {
                width: parent.width
                spacing: 16
                Repeater {
                    model: Math.max(10, page.totalPhotos)
                    delegate: countChoiceDelegate
                }
            }
            Text {
                visible: page.capturedCount > 0
                text: "Đã chụp " + page.capturedCount + " ảnh — không thể chọn ít hơn"
                color: Theme.textWarning
                font.pixelSize: 24
            }
        }
    }
}
