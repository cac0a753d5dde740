pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Window
import "../../components/session"
import "../../js/SessionFlow.js" as SessionFlow
import "../../theme"

// Waiting screen of a launched event: a background (live view, a looping
// video, a picture or the animated default), a touch anywhere starts the
// guest flow, and the operator's corner buttons. Where a button leads is the
// session controller's business; the page only emits.
Item {
    id: idle
    objectName: "idleScreen"

    property bool paymentEnabled: false
    property var eventData: null

    signal tapped()
    signal homeClicked()
    signal settingsClicked()
    signal galleryClicked()
    signal cameraSettingsClicked()

    // Read once at creation.
    property string _idleImage: ""
    property string _idleVideo: ""
    property var _icons: ({})
    property bool _mirrorActive: false
    property bool _liveViewBackground: false

    property bool _btnHidden: false
    property bool _viewerRegistered: false
    property bool _refreshScheduled: false
    property int _frameCounter: 0

    readonly property bool _hasEventManager: typeof eventManager !== "undefined"
                                             && eventManager !== null
    readonly property bool _hasCamera: typeof cameraController !== "undefined"
                                       && cameraController !== null
    readonly property bool _active: StackView.view ? StackView.status === StackView.Active
                                                   : visible
    // The video takes the background once it draws; until then, and for good
    // when it cannot be played, the picture (or the default) shows.
    property bool _videoDrawing: false
    readonly property bool _videoShown: !_liveViewBackground && _idleVideo !== ""
                                        && _videoDrawing
    readonly property bool _imageShown: !_liveViewBackground && !_videoShown
                                        && _idleImage !== ""
    readonly property string backgroundKind: _liveViewBackground ? "liveView"
                                            : _videoShown ? "video"
                                            : _imageShown ? "image" : "default"

    readonly property var _iconKeys: ["idle_btn_gallery_icon", "idle_btn_caminfo_icon",
        "idle_btn_brightup_icon", "idle_btn_brightdown_icon", "idle_btn_home_icon",
        "idle_btn_settings_icon", "idle_btn_mirror_icon"]

    function _icon(key) { return _icons[key] ? _icons[key] : "" }

    Component.onCompleted: {
        _idleImage = SessionFlow.idleImageSource(appSettings.value("idle_screen_image"))
        _idleVideo = SessionFlow.idleImageSource(appSettings.value("idle_screen_video"))
        var icons = {}
        for (var i = 0; i < _iconKeys.length; ++i)
            icons[_iconKeys[i]] = SessionFlow.idleImageSource(appSettings.value(_iconKeys[i]))
        _icons = icons
        _mirrorActive = SessionFlow.isOn(appSettings.value("mirror_mode"))
        _liveViewBackground = !!(eventData && eventData.liveViewBackground === true)
        _syncViewer()
        fadeTimer.interval = 60000
        fadeTimer.start()
        fullScreenTimer.start()
    }

    // The live-view background is watched only while this page shows: under
    // the visit's pages (arrangement, result) nothing decodes its frames.
    readonly property bool _viewerWanted: _liveViewBackground && _hasCamera
                                          && (StackView.view
                                              ? (StackView.status === StackView.Active
                                                 || StackView.status === StackView.Activating)
                                              : true)
    on_ViewerWantedChanged: _syncViewer()
    function _syncViewer() {
        if (_viewerWanted && !_viewerRegistered) {
            cameraController.addLiveViewViewer()
            _viewerRegistered = true
        } else if (!_viewerWanted && _viewerRegistered) {
            cameraController.removeLiveViewViewer()
            _viewerRegistered = false
        }
    }

    Component.onDestruction: {
        fullScreenTimer.stop()
        if (_viewerRegistered && _hasCamera)
            cameraController.removeLiveViewViewer()
        _viewerRegistered = false
    }

    // ---- full screen ----

    function _ensureFullScreen(noticeMs) {
        var w = Window.window
        if (!w || w.visibility === Window.FullScreen)
            return
        w.visibility = Window.FullScreen
        toast.show("Đã chuyển sang toàn màn hình", noticeMs > 0 ? noticeMs : 2500)
    }

    Timer {
        id: fullScreenTimer
        objectName: "fullScreenTimer"
        interval: 120000
        repeat: false
        onTriggered: idle._ensureFullScreen(3000)
    }

    // ---- fading operator buttons ----

    function _resetButtons() {
        _btnHidden = false
        fadeTimer.interval = 10000
        fadeTimer.restart()
        _ensureFullScreen(2500)
    }

    // A press on a faded button only brings the buttons back.
    function _operatorPress(action) {
        if (_btnHidden) {
            _resetButtons()
            return
        }
        _resetButtons()
        action()
    }

    // The buttons fade only while the page shows. Under a guest page or the
    // gallery the fade would run out unseen, and the first press after the
    // return would only bring back buttons the operator sees as there; on
    // the return they are shown with the wait of a first start.
    on_ActiveChanged: {
        if (_active) {
            _btnHidden = false
            fadeTimer.interval = 60000
            fadeTimer.restart()
        } else {
            fadeTimer.stop()
        }
    }

    Timer {
        id: fadeTimer
        objectName: "fadeTimer"
        repeat: false
        onTriggered: {
            idle._btnHidden = true
            toast.show("Đã ẩn phím tắt · Chạm vào vùng đó để hiện lại", 3500)
        }
    }

    // ---- live view ----

    function _refreshFrame() {
        _refreshScheduled = false
        if (!_hasCamera || !cameraController.isLiveViewActive)
            return
        _frameCounter += 1
        liveImage.source = "image://live/frame_" + _frameCounter
    }

    Connections {
        target: (idle._liveViewBackground && idle._hasCamera) ? cameraController : null
        ignoreUnknownSignals: true
        function onFrameReady() {
            // Bursts of frames cost one repaint of the newest one.
            if (idle._refreshScheduled)
                return
            idle._refreshScheduled = true
            Qt.callLater(idle._refreshFrame)
        }
    }

    // ---- brightness and mirror ----

    function _adjustBrightness(direction) {
        if (!_hasCamera || !cameraController.isConnected) {
            toast.show("Camera chưa kết nối", 2500)
            return
        }
        var label = direction > 0 ? "Tăng sáng" : "Giảm sáng"
        var steps = [
            { list: cameraController.exposureCompensationList,
              current: cameraController.exposureCompensation, prefix: "EV ",
              needsChoice: true,
              low: "EV: Đã ở mức tối nhất", high: "EV: Đã ở mức sáng nhất",
              set: function(v) { return cameraController.setExposureCompensation(v) } },
            { list: cameraController.isoList, current: cameraController.iso, prefix: "ISO ",
              low: "ISO: Đã ở mức thấp nhất", high: "ISO: Đã ở mức cao nhất",
              set: function(v) { return cameraController.setIso(v) } },
            { list: cameraController.shutterSpeedList, current: cameraController.shutterSpeed,
              prefix: "Tv ", low: "Tv: Đã ở mức tối nhất", high: "Tv: Đã ở mức sáng nhất",
              set: function(v) { return cameraController.setShutterSpeed(v) } }
        ]
        _tryBrightnessStep(steps, 0, direction, label)
    }

    // The camera answers a setter later (requestFinished): a refused step falls through to the
    // next property only then, and success is shown only once the camera took the value.
    property var _brightnessPending: null

    function _tryBrightnessStep(steps, from, direction, label) {
        _brightnessPending = null
        for (var i = from; i < steps.length; ++i) {
            var step = steps[i]
            var values = SessionFlow.toArray(step.list)
            // A property the camera offers no values for cannot be stepped.
            if (values.length === 0 || (step.needsChoice && values.length < 2))
                continue
            var move = SessionFlow.brightnessStep(values, String(step.current), direction)
            if (move.limit) {
                toast.show(direction > 0 ? step.high : step.low, 2500)
                return
            }
            var value = values[move.index]
            if (step.set(value) === true) {
                var request = cameraController.lastRequestId()
                if (request > 0) {
                    _brightnessPending = { id: request, steps: steps, index: i,
                                           direction: direction, label: label, value: value }
                    return
                }
                toast.show(label + "  " + step.prefix + value, 2500)
                return
            }
        }
        toast.show("Không thể điều chỉnh độ sáng", 2500)
    }

    Connections {
        target: idle._hasCamera ? cameraController : null
        ignoreUnknownSignals: true
        function onRequestFinished(requestId, ok) {
            var pending = idle._brightnessPending
            if (!pending || pending.id !== requestId)
                return
            idle._brightnessPending = null
            if (ok)
                toast.show(pending.label + "  " + pending.steps[pending.index].prefix
                           + pending.value, 2500)
            else
                idle._tryBrightnessStep(pending.steps, pending.index + 1, pending.direction,
                                        pending.label)
        }
    }

    function _toggleMirror() {
        _mirrorActive = !_mirrorActive
        if (_hasCamera)
            cameraController.setMirrorMode(_mirrorActive)
        if (_hasEventManager)
            appSettings.setValue("mirror_mode", _mirrorActive ? "true" : "false")
        toast.show(_mirrorActive ? "Lật ngang: BẬT" : "Lật ngang: TẮT", 2500)
    }

    // ---- background layers (exactly one shows) ----

    SessionBackdrop {
        objectName: "defaultBackground"
        visible: idle.backgroundKind === "default"
        topColor: Theme.idleBackdropTop
        bottomColor: Theme.idleBackdropBottom
        circleCount: 8
        animate: idle._active && visible
    }

    Image {
        id: backgroundImage
        objectName: "backgroundImage"
        anchors.fill: parent
        visible: idle.backgroundKind === "image"
        source: idle._imageShown ? idle._idleImage : ""
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        onStatusChanged: {
            if (status === Image.Error)
                console.warn("[IdleScreen] cannot load background image", source)
        }
    }

    // The video layer lives in its own file so that a missing multimedia
    // module costs only the video, never the page.
    Loader {
        id: videoLayer
        objectName: "videoLayer"
        anchors.fill: parent
        active: idle._idleVideo !== ""
        // Drawn over the picture, which it covers only once it has a frame.
        visible: !idle._liveViewBackground
        source: "../../components/session/IdleVideoLayer.qml"
        onLoaded: item.source = idle._idleVideo
        // Under the visit's pages the video does not decode; it goes on from
        // where it stopped when the page shows again.
        Binding {
            target: videoLayer.item
            property: "playing"
            value: idle.StackView.view ? (idle.StackView.status === StackView.Active
                                          || idle.StackView.status === StackView.Activating)
                                       : idle.visible
            when: videoLayer.status === Loader.Ready
        }
        Connections {
            target: videoLayer.item
            ignoreUnknownSignals: true
            function onDrawingChanged(drawing) { idle._videoDrawing = drawing }
        }
        onStatusChanged: {
            if (status === Loader.Error)
                console.warn("[IdleScreen] the video background cannot be shown")
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.photoBackdrop
        visible: idle.backgroundKind === "liveView"
        Image {
            id: liveImage
            objectName: "liveImage"
            anchors.fill: parent
            fillMode: Image.PreserveAspectCrop
            asynchronous: false
            cache: false
        }
    }

    // A touch anywhere on the background starts the guest flow.
    MouseArea {
        objectName: "backgroundArea"
        anchors.fill: parent
        onClicked: {
            idle._ensureFullScreen(2500)
            idle.tapped()
        }
    }

    // ---- operator buttons (above the touch area) ----

    component CornerButton: Rectangle {
        id: button
        property string glyph: ""
        property string caption: ""
        property string icon: ""
        property bool highlighted: false
        signal pressed()
        implicitWidth: caption !== "" ? Math.max(120, row.implicitWidth + 48) : 96
        implicitHeight: 96
        width: implicitWidth
        height: implicitHeight
        radius: 24
        color: highlighted ? Theme.idleAccentGlass : (mouse.pressed ? Theme.idleButtonGlass : Theme.scrim40)
        border.color: Theme.veil25
        border.width: 2
        Image {
            anchors.fill: parent
            anchors.margins: 10
            source: button.icon
            visible: button.icon !== ""
            fillMode: Image.PreserveAspectFit
            asynchronous: true
        }
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 12
            visible: button.icon === ""
            Text {
                visible: button.glyph !== ""
                text: button.glyph
                color: Theme.textPrimary
                font.pixelSize: button.caption !== "" ? 36 : 48
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                visible: button.caption !== ""
                text: button.caption
                color: Theme.textPrimary
                font.pixelSize: 28
                font.bold: true
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        MouseArea {
            id: mouse
            anchors.fill: parent
            onClicked: button.pressed()
        }
    }

    Item {
        id: fading
        objectName: "operatorButtons"
        anchors.fill: parent
        opacity: idle._btnHidden ? 0 : 1
        Behavior on opacity { NumberAnimation { duration: 500 } }

        Row {
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 40
            spacing: 20
            CornerButton {
                objectName: "homeButton"
                glyph: "⌂"
                icon: idle._icon("idle_btn_home_icon")
                onPressed: idle._operatorPress(function() { idle.homeClicked() })
            }
            CornerButton {
                objectName: "settingsButton"
                glyph: "⚙"
                icon: idle._icon("idle_btn_settings_icon")
                onPressed: idle._operatorPress(function() { idle.settingsClicked() })
            }
        }
    }

    Column {
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.margins: 40
        spacing: 20

        CornerButton {
            objectName: "galleryButton"
            glyph: "▤"
            caption: "Xem ảnh"
            icon: idle._icon("idle_btn_gallery_icon")
            width: 260
            onPressed: {
                idle._ensureFullScreen(2500)
                idle.galleryClicked()
            }
        }

        Rectangle {
            id: cameraInfo
            objectName: "cameraInfoTile"
            visible: !idle.paymentEnabled
            opacity: fading.opacity
            width: 260
            height: 150
            radius: 24
            color: Theme.scrim40
            border.color: Theme.veil25
            border.width: 2
            Image {
                anchors.fill: parent
                anchors.margins: 10
                source: idle._icon("idle_btn_caminfo_icon")
                visible: source != ""
                fillMode: Image.PreserveAspectFit
                asynchronous: true
            }
            Grid {
                anchors.centerIn: parent
                columns: 2
                columnSpacing: 24
                rowSpacing: 10
                visible: idle._icon("idle_btn_caminfo_icon") === ""
                Repeater {
                    model: [
                        { label: "ISO", key: "iso" },
                        { label: "Tv", key: "shutterSpeed" },
                        { label: "Av", key: "aperture" },
                        { label: "K", key: "colorTemperature" }
                    ]
                    Column {
                        id: cameraValue
                        required property var modelData
                        readonly property string value: {
                            if (!idle._hasCamera)
                                return ""
                            var v = cameraController[cameraValue.modelData.key]
                            if (cameraValue.modelData.key === "colorTemperature" && !v)
                                v = cameraController.whiteBalance
                            return v ? String(v) : ""
                        }
                        width: 100
                        Text {
                            text: cameraValue.modelData.label
                            color: Theme.textSecondary
                            font.pixelSize: 20
                        }
                        Text {
                            objectName: "camInfo_" + cameraValue.modelData.label
                            text: parent.value !== "" ? parent.value : "--"
                            color: Theme.textPrimary
                            font.pixelSize: 28
                            font.bold: true
                            elide: Text.ElideRight
                            width: 100
                        }
                    }
                }
            }
            MouseArea {
                anchors.fill: parent
                onClicked: idle._operatorPress(function() { idle.cameraSettingsClicked() })
            }
        }

        Row {
            visible: !idle.paymentEnabled
            opacity: fading.opacity
            spacing: 12
            CornerButton {
                objectName: "mirrorButton"
                glyph: "⇔"
                width: 78
                highlighted: idle._mirrorActive
                icon: idle._icon("idle_btn_mirror_icon")
                onPressed: idle._operatorPress(idle._toggleMirror)
            }
            CornerButton {
                objectName: "darkerButton"
                caption: "Giảm sáng"
                icon: idle._icon("idle_btn_brightdown_icon")
                onPressed: idle._operatorPress(function() { idle._adjustBrightness(-1) })
            }
            CornerButton {
                objectName: "brighterButton"
                caption: "Tăng sáng"
                icon: idle._icon("idle_btn_brightup_icon")
                onPressed: idle._operatorPress(function() { idle._adjustBrightness(1) })
            }
        }
    }

    SessionToast {
        id: toast
        objectName: "idleToast"
    }
}
