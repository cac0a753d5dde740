pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import "../../components"
import "../../js/CaptureLogic.js" as Logic
import "../../js/FileUrl.js" as FileUrl
import "../../theme"

// Self Booth shooting: for the bought minutes every touch or key press starts a short
// countdown and a photo; each photo is uploaded as it arrives. A lost camera pauses the clock
// while the page tries to reconnect.
Item {
    id: page
    objectName: "lCaptureSelf"

    property int selectedMinutes: 5

    property string sessionId: ""
    property string sessionPath: ""
    property int photoCount: 0
    property int remainingSeconds: 0
    property bool isSaving: false
    property int captureCountdownSecs: 10
    property int shotCountdown: 0
    // A press waits while the camera still brings in the previous photo, so that the shutter
    // fires at the count's end; true while it waits.
    property bool awaitingCamera: false
    property bool _pendingFinish: false
    property bool _reconnecting: false
    property int _reconnectAttempts: 0
    readonly property int _maxReconnectAttempts: 5
    property string captureBg: ""

    // Intervals of the closing and reconnect phases.
    property int reconnectIntervalMs: 3000
    property int finishFallbackMs: 6000
    property int savingMs: 3000

    property int _frameCounter: 0
    property bool _frameScheduled: false
    property bool _viewerHeld: false

    signal sessionDone(string sessionId)
    signal cameraFailed()

    readonly property var _camera: (typeof cameraController !== "undefined" && cameraController)
                                   ? cameraController : null
    readonly property var _events: (typeof eventManager !== "undefined" && eventManager)
                                   ? eventManager : null
    readonly property var _uploader: (typeof s3Uploader !== "undefined" && s3Uploader)
                                     ? s3Uploader : null
    readonly property var _identity: (typeof machineIdentity !== "undefined" && machineIdentity)
                                     ? machineIdentity : null
    // Uploads each photo of this visit beneath the page: one landing during the saving popup
    // or after the page ended still goes up with its session.
    readonly property var _handover: (typeof captureHandover !== "undefined" && captureHandover)
                                     ? captureHandover : null
    readonly property bool cameraConnected: _camera ? _camera.isConnected === true : false
    readonly property bool liveViewActive: _camera ? _camera.isLiveViewActive === true : false
    readonly property bool _cameraReady: _camera ? _camera.captureReady !== false : true
    readonly property real s: Math.max(0.1, Math.min(width, height) / 1080)

    Component.onCompleted: {
        sessionId = "selfbooth_" + Qt.formatDateTime(new Date(), "yyyyMMdd_HHmmss")
        var base = _events ? _events.getSelfBoothBaseDir() : ""
        sessionPath = base !== "" ? base + "/" + sessionId : ""
        captureCountdownSecs = Logic.intInRange(
            appSettings.value("selfbooth_countdown_seconds"), 3, 15,
            appSettings.defaultValue("selfbooth_countdown_seconds"))
        captureBg = appSettings.value("selfbooth_bg_capture")
        if (_camera) {
            if (sessionPath !== "")
                _camera.setSessionStoragePath(sessionPath)
            else
                console.warn("[LCaptureSelf] No Self Booth folder; photos stay where they were")
            _camera.setCurrentSessionId(sessionId)
            _camera.addLiveViewViewer()
            if (_handover)
                _handover.routeSelfBooth(sessionId)
            _viewerHeld = true
        } else {
            console.warn("[LCaptureSelf] No camera controller")
        }
        remainingSeconds = Math.max(1, selectedMinutes) * 60
        sessionClock.start()
        forceActiveFocus()
        console.log("[LCaptureSelf] Session", sessionId, "for", selectedMinutes, "min in",
                    sessionPath)
        if (!cameraConnected) {
            sessionClock.stop()
            _startReconnect()
        }
    }

    Component.onDestruction: {
        sessionClock.stop()
        reconnectTimer.stop()
        shotTimer.stop()
        shotFireTimer.stop()
        finishFallbackTimer.stop()
        savingTimer.stop()
        if (_camera && _viewerHeld) {
            _camera.removeLiveViewViewer()
            _viewerHeld = false
        }
    }

    // ---- session clock ----

    Timer {
        id: sessionClock
        objectName: "sessionClock"
        interval: 1000
        repeat: true
        onTriggered: page._clockTick()
    }

    function _clockTick() {
        if (isSaving)
            return
        remainingSeconds = Math.max(0, remainingSeconds - 1)
        if (remainingSeconds > 0)
            return
        sessionClock.stop()
        if (shotTimer.running || shotFireTimer.running) {
            _pendingFinish = true
            finishFallbackTimer.restart()
        } else {
            beginSaving()
        }
    }

    Timer {
        id: finishFallbackTimer
        interval: page.finishFallbackMs
        onTriggered: {
            page._pendingFinish = false
            page.beginSaving()
        }
    }

    // ---- shots ----

    function startShotCountdown() {
        if (isSaving || _pendingFinish || shotTimer.running || shotFireTimer.running
                || awaitingCamera || !cameraConnected)
            return
        _countWhenReady()
    }

    function _countWhenReady() {
        if (!_cameraReady) {
            awaitingCamera = true
            return
        }
        awaitingCamera = false
        shotCountdown = captureCountdownSecs
        shotTimer.start()
    }

    on_CameraReadyChanged: {
        if (_cameraReady && awaitingCamera && !isSaving && cameraConnected)
            _countWhenReady()
    }

    Timer {
        id: shotTimer
        interval: 1000
        repeat: true
        onTriggered: {
            page.shotCountdown = Math.max(1, page.shotCountdown - 1)
            if (page.shotCountdown <= 1) {
                stop()
                shotFireTimer.start()
            }
        }
    }

    // "1" stays on screen until the shutter.
    Timer {
        id: shotFireTimer
        interval: 400
        onTriggered: {
            page.shotCountdown = 0
            if (!page.cameraConnected)
                return
            // Busy again since the count began (a capture from outside the visit): the guest
            // gets a fresh count once the camera is free.
            if (!page._cameraReady) {
                page._countWhenReady()
                return
            }
            // The capture is this visit's from now on, wherever its file lands.
            page._camera.takePicture(page.sessionId)
        }
    }

    // A photo of this visit (another visit's, or one asked from outside any, is not counted).
    function _onVisitPhotoCaptured(photoSession, path) {
        if (photoSession !== sessionId || sessionId === "")
            return
        photoCount += 1
        if (isSaving)
            return // uploaded all the same, beneath the page
        flashAnimation.restart()
        var cleanPath = FileUrl.toLocalPath(path)
        var name = Logic.fileName(cleanPath)
        var hwid = _identity && _identity.hwid ? String(_identity.hwid) : ""
        if (!_handover && hwid !== "" && name !== "") {
            if (_uploader)
                _uploader.uploadSelfBoothPhoto(cleanPath, hwid, sessionId)
            else
                console.warn("[LCaptureSelf] No uploader; photo kept locally:", cleanPath)
        }
        if (_pendingFinish) {
            _pendingFinish = false
            finishFallbackTimer.stop()
            beginSaving()
        }
    }

    function beginSaving() {
        if (isSaving)
            return
        isSaving = true
        shotTimer.stop()
        shotFireTimer.stop()
        shotCountdown = 0
        awaitingCamera = false
        savingPopup.open()
        savingTimer.restart()
    }

    Timer {
        id: savingTimer
        interval: page.savingMs
        onTriggered: {
            savingPopup.close()
            page.sessionDone(page.sessionId)
        }
    }

    // ---- camera loss ----

    function _startReconnect() {
        _reconnecting = true
        _reconnectAttempts = 0
        reconnectTimer.restart()
    }

    function _onConnectionChanged() {
        if (cameraConnected) {
            reconnectTimer.stop()
            _reconnecting = false
            _reconnectAttempts = 0
            if (!isSaving)
                sessionClock.start()
            if (failureDialog.opened || failureDialog.visible)
                failureDialog.close()
            return
        }
        if (isSaving || _reconnecting)
            return
        shotTimer.stop()
        shotFireTimer.stop()
        shotCountdown = 0
        awaitingCamera = false
        sessionClock.stop()
        _startReconnect()
    }

    Timer {
        id: reconnectTimer
        objectName: "reconnectTimer"
        interval: page.reconnectIntervalMs
        onTriggered: {
            if (!page._reconnecting)
                return
            page._reconnectAttempts += 1
            console.log("[LCaptureSelf] Reconnect attempt", page._reconnectAttempts + "/"
                        + page._maxReconnectAttempts)
            if (page._camera)
                page._camera.connectAsync()
            if (page._reconnectAttempts < page._maxReconnectAttempts) {
                restart()
            } else {
                page._reconnecting = false
                failureDialog.open()
            }
        }
    }

    Connections {
        target: page._camera
        ignoreUnknownSignals: true
        function onVisitPhotoCaptured(photoSession, captureId, path) {
            page._onVisitPhotoCaptured(photoSession, path)
        }
        function onIsConnectedChanged() { page._onConnectionChanged() }
        function onFrameReady() { page._onFrameReady() }
    }

    Connections {
        target: page._events
        ignoreUnknownSignals: true
        function onAppSettingChanged(key, value) {
            if (key === "selfbooth_bg_capture")
                page.captureBg = value
        }
    }

    // ---- live view ----

    function _onFrameReady() {
        if (_frameScheduled)
            return
        _frameScheduled = true
        Qt.callLater(_applyFrame)
    }

    function _applyFrame() {
        _frameScheduled = false
        if (liveViewActive)
            _frameCounter += 1
    }

    Keys.onPressed: (event) => {
        if (!event.isAutoRepeat)
            page.startShotCountdown()
        event.accepted = true
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.photoBackdrop
    }

    Image {
        objectName: "liveImage"
        anchors.fill: parent
        asynchronous: false
        cache: false
        fillMode: Image.PreserveAspectCrop
        visible: page.liveViewActive
        source: page.liveViewActive && page._frameCounter > 0
                ? "image://live/frame_" + page._frameCounter : ""
    }

    Item {
        objectName: "liveViewInactive"
        anchors.fill: parent
        visible: !page.liveViewActive
        Image {
            anchors.fill: parent
            fillMode: Image.PreserveAspectCrop
            source: page.captureBg !== "" ? Logic.pictureUrl(page.captureBg) : ""
            asynchronous: true
        }
        Rectangle {
            anchors.fill: parent
            color: Theme.scrim70
        }
        Column {
            anchors.centerIn: parent
            spacing: 16 * page.s
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "📷"
                color: Theme.textPrimary
                font.pixelSize: 110 * page.s
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Live view chưa hoạt động"
                color: Theme.textBannerBody
                font.pixelSize: 40 * page.s
            }
        }
    }

    MouseArea {
        objectName: "tapArea"
        anchors.fill: parent
        onPressed: {
            page.forceActiveFocus()
            page.startShotCountdown()
        }
    }

    Rectangle {
        id: flash
        anchors.fill: parent
        color: Theme.lightFill
        opacity: 0
        SequentialAnimation {
            id: flashAnimation
            NumberAnimation { target: flash; property: "opacity"; to: 0.6; duration: 60 }
            NumberAnimation { target: flash; property: "opacity"; to: 0; duration: 220 }
        }
    }

    // Remaining time, top left.
    Rectangle {
        objectName: "timeBox"
        x: 36 * page.s
        y: 36 * page.s
        width: timeColumn.implicitWidth + 56 * page.s
        height: timeColumn.implicitHeight + 32 * page.s
        radius: 24 * page.s
        color: Theme.scrim60
        Column {
            id: timeColumn
            anchors.centerIn: parent
            spacing: 4 * page.s
            Text {
                text: "Thời gian còn lại"
                color: Theme.textCameraLabel
                font.pixelSize: 26 * page.s
            }
            Text {
                id: timeText
                objectName: "timeText"
                text: Logic.clock(page.remainingSeconds)
                color: page.remainingSeconds <= 60 ? Theme.textDanger
                       : page.remainingSeconds <= 180 ? Theme.warningAccent : Theme.textPrimary
                font.pixelSize: 64 * page.s
                font.bold: true
                SequentialAnimation on opacity {
                    running: page.remainingSeconds <= 10 && !page.isSaving
                    loops: Animation.Infinite
                    alwaysRunToEnd: true
                    NumberAnimation { to: 0.35; duration: 450 }
                    NumberAnimation { to: 1; duration: 450 }
                }
            }
        }
    }

    // Photo count, top right.
    Rectangle {
        objectName: "countBox"
        anchors.right: parent.right
        anchors.rightMargin: 36 * page.s
        y: 36 * page.s
        width: countRow.implicitWidth + 56 * page.s
        height: 100 * page.s
        radius: 24 * page.s
        color: Theme.scrim60
        Row {
            id: countRow
            anchors.centerIn: parent
            spacing: 14 * page.s
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "📷"
                color: Theme.textPrimary
                font.pixelSize: 44 * page.s
            }
            Text {
                objectName: "countText"
                anchors.verticalCenter: parent.verticalCenter
                text: page.photoCount
                color: Theme.textPrimary
                font.pixelSize: 56 * page.s
                font.bold: true
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "ảnh"
                color: Theme.textCameraLabel
                font.pixelSize: 32 * page.s
            }
        }
    }

    Text {
        id: countdownNumber
        objectName: "shotCountdownText"
        anchors.centerIn: parent
        visible: page.shotCountdown > 0
        text: page.shotCountdown
        color: Theme.textPrimary
        style: Text.Outline
        styleColor: Theme.scrim50
        font.pixelSize: Math.max(1, page.height * 0.28)
        font.bold: true
        onTextChanged: if (visible) popAnimation.restart()
        NumberAnimation {
            id: popAnimation
            target: countdownNumber
            property: "scale"
            from: 1.3
            to: 1.0
            duration: 250
        }
    }

    Rectangle {
        objectName: "hintBar"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 48 * page.s
        width: hint.implicitWidth + 80 * page.s
        height: hint.implicitHeight + 36 * page.s
        radius: height / 2
        color: Theme.scrim60
        Text {
            id: hint
            objectName: "hintText"
            anchors.centerIn: parent
            text: page.shotCountdown > 0 || page.awaitingCamera ? "Chuẩn bị tạo dáng nhé!"
                                         : "👆 Chạm màn hình hoặc nhấn phím bất kỳ để chụp ảnh"
            color: Theme.textPrimary
            font.pixelSize: 36 * page.s
            font.bold: true
        }
    }

    // Camera lost.
    Rectangle {
        objectName: "reconnectOverlay"
        anchors.fill: parent
        color: Theme.selfBarBackground
        visible: !page.cameraConnected && !page.isSaving
        MouseArea { anchors.fill: parent }
        Column {
            anchors.centerIn: parent
            spacing: 26 * page.s
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Máy ảnh ngắt kết nối"
                color: Theme.textDanger
                font.pixelSize: 60 * page.s
                font.bold: true
            }
            Text {
                objectName: "reconnectText"
                anchors.horizontalCenter: parent.horizontalCenter
                text: page._reconnectAttempts > 0
                      ? "Đang thử kết nối lại... (" + page._reconnectAttempts + "/"
                        + page._maxReconnectAttempts + ")"
                      : "Đang chờ kết nối lại..."
                color: Theme.textPrimary
                font.pixelSize: 36 * page.s
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 18 * page.s
                Repeater {
                    model: page._maxReconnectAttempts
                    Rectangle {
                        id: attemptDot
                        required property int index
                        width: 22 * page.s
                        height: width
                        radius: width / 2
                        color: index < page._reconnectAttempts - 1 ? Theme.danger
                               : attemptDot.index === page._reconnectAttempts - 1 && page._reconnecting
                                 ? Theme.highlightMark
                                 : attemptDot.index < page._reconnectAttempts ? Theme.danger : Theme.veil27
                    }
                }
            }
            CircularLoadingIndicator {
                anchors.horizontalCenter: parent.horizontalCenter
                status: page._reconnecting ? 1 : 0
                size: 70 * page.s
            }
        }
    }

    Popup {
        id: savingPopup
        objectName: "savingPopup"
        parent: page
        anchors.centerIn: parent
        width: 900 * page.s
        modal: true
        closePolicy: Popup.NoAutoClose
        padding: 48 * page.s
        background: Rectangle { radius: 28 * page.s; color: Theme.dialogBackground }
        contentItem: Column {
            spacing: 26 * page.s
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Đang lưu ảnh..."
                color: Theme.textPrimary
                font.pixelSize: 50 * page.s
                font.bold: true
            }
            CircularLoadingIndicator {
                anchors.horizontalCenter: parent.horizontalCenter
                status: 1
                size: 90 * page.s
            }
            Text {
                objectName: "savingText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: "Vui lòng chờ trong giây lát\nĐang lưu " + page.photoCount
                      + " ảnh vào thư mục phiên"
                color: Theme.textCameraLabel
                font.pixelSize: 32 * page.s
            }
        }
    }

    Popup {
        id: failureDialog
        objectName: "failureDialog"
        parent: page
        anchors.centerIn: parent
        width: 1100 * page.s
        modal: true
        closePolicy: Popup.NoAutoClose
        padding: 48 * page.s
        background: Rectangle {
            radius: 28 * page.s
            color: Theme.disconnectBackground
            border.color: Theme.error
            border.width: 3
        }
        contentItem: Column {
            spacing: 30 * page.s
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "⚠  Không thể kết nối máy ảnh"
                color: Theme.textDanger
                font.pixelSize: 52 * page.s
                font.bold: true
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: "Đã thử kết nối " + page._maxReconnectAttempts
                      + " lần nhưng không thành công.\n"
                      + "Vui lòng liên hệ nhân viên kiểm tra lại máy ảnh."
                color: Theme.textBannerBody
                font.pixelSize: 34 * page.s
            }
            Button {
                objectName: "failureHomeButton"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 520 * page.s
                height: 110 * page.s
                font.pixelSize: 36 * page.s
                text: "Về trang chào mừng"
                onClicked: {
                    failureDialog.close()
                    page.cameraFailed()
                }
            }
        }
    }
}
