pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Window
import "components"
import "pages"
import "js/EditFocus.js" as EditFocus
import "js/ShellLayout.js" as ShellLayout
import "theme"

// Root window: every page is drawn on a design surface 1920 pixels wide,
// scaled uniformly into the window; the bars around it take the theme colour.
ApplicationWindow {
    id: root

    // The fallback of "admin_pin"; start-up sets it.
    property string defaultAdminPin: ""

    property color appBgColor: "#0D0D14"
    property color appTextColor: "#333333"
    property string dashboardBgImage: ""
    property string screenAspectRatio: "16:9"

    readonly property var _designSize: ShellLayout.ratioDesignSize(screenAspectRatio,
                                                                   width, height)
    readonly property int _designW: _designSize.width
    readonly property int _designH: _designSize.height
    readonly property real _contentScale: ShellLayout.contentScale(width, height,
                                                                   _designW, _designH)
    property real _kvbWidthFactor: 0.42

    property int selectedEventId: -1
    property var selectedEventData: ({})

    property bool _cameraWasConnected: false
    property bool _networkWarningSuppressed: false

    readonly property bool _hasEventManager: typeof eventManager !== "undefined"
                                             && eventManager !== null

    width: 1600
    height: 900
    minimumWidth: 1024
    minimumHeight: 640
    visible: true
    title: "Quorlenta"
    color: appBgColor
    // The text fields are white: their placeholders take a grey that reads on white.
    palette.placeholderText: Theme.placeholderOnLight

    // ---- what the pages read of the window and ask of it ----

    ShellState {
        id: shellState
        appBgColor: root.appBgColor
        dashboardBgImage: root.dashboardBgImage
        defaultAdminPin: root.defaultAdminPin
        contentScale: root._contentScale
        designWidth: root._designW
        designHeight: root._designH
        onSettingsRequested: (eventId, initialTab) => root._openSettings(eventId, initialTab)
        onThemeColorsChosen: (background, text) => root.applyThemeColors(background, text)
        onAspectRatioChosen: (ratio) => root.applyAspectRatio(ratio)
        onDashboardBackgroundChosen: (path) => root.setDashboardBackground(path)
    }

    function applyThemeColors(bg, text) {
        appBgColor = bg
        appTextColor = text
        appSettings.setValue("app_bg_color", String(appBgColor))
        appSettings.setValue("app_text_color", String(appTextColor))
        console.log("Main: theme colours", String(appBgColor), String(appTextColor))
    }

    function setDashboardBackground(imagePath) {
        dashboardBgImage = imagePath ? imagePath : ""
        appSettings.setValue("dashboard_bg_image", dashboardBgImage)
    }

    function ratioDesignSize(ratio) {
        return ShellLayout.ratioDesignSize(ratio, width, height)
    }

    function detectScreenRatio() {
        var key = ShellLayout.detectRatio(Screen.width, Screen.height)
        console.log("Main: screen", Screen.width + "x" + Screen.height, "ratio",
                    (Screen.width / Math.max(1, Screen.height)).toFixed(4), "->", key)
        return key
    }

    function _centreOnScreen() {
        x = Math.max(0, Math.round((Screen.width - width) / 2))
        y = Math.max(0, Math.round((Screen.height - height) / 2))
    }

    function applyAspectRatio(ratio) {
        screenAspectRatio = ratio
        if (visibility !== Window.FullScreen) {
            var size = ShellLayout.windowSizeForRatio(ratio, _designW, _designH,
                                                      Screen.desktopAvailableWidth,
                                                      Screen.desktopAvailableHeight)
            if (size) {
                width = size.width
                height = size.height
            }
            _centreOnScreen()
        }
        console.log("Main: aspect ratio", ratio, "design", _designW + "x" + _designH,
                    "scale", _contentScale.toFixed(4))
    }

    function _signInOperator() {
        // The staff operations join EventManager with the payments subsystem.
        if (_hasEventManager && typeof eventManager.employeeLogin === "function")
            eventManager.employeeLogin("root", appSettings.value("admin_pin"))
    }

    // ---- navigation ----

    function _onEventSelected(eventId) {
        selectedEventId = eventId
        selectedEventData = _hasEventManager ? eventManager.getEventDetails(eventId) : ({})
    }

    function _onSettingsClicked(eventId) {
        _onEventSelected(eventId)
        if (appSettings.value("security_enabled") === "true") {
            adminPinDialog.pendingEventId = eventId
            adminPinDialog.open()
        } else {
            _openSettings(eventId)
        }
    }

    function _openSettings(eventId, initialTab) {
        var details = _hasEventManager ? eventManager.getEventDetails(eventId) : ({})
        var page = pageStack.push(Qt.resolvedUrl("pages/SettingsPage.qml"), {
            eventData: details,
            currentTab: initialTab === undefined ? 0 : initialTab,
            shell: shellState
        })
        if (!page) {
            console.error("Failed to load SettingsPage.qml")
            return
        }
        page.backClicked.connect(function() { pageStack.pop() })
        page.eventDataUpdated.connect(function(id) {
            if (id === selectedEventId)
                selectedEventData = _hasEventManager ? eventManager.getEventDetails(id) : ({})
        })
        page.changeModeRequested.connect(function() { pageStack.pop(null) })
        page.launchClicked.connect(function() {
            pageStack.pop()
            // Opened from inside a running session: go back to it instead of
            // starting a second session on top of it.
            if (pageStack.currentItem && pageStack.currentItem.exitSession !== undefined)
                return
            _pushSession(selectedEventId)
        })
    }

    function _pushSession(eventId) {
        var page = pageStack.push(Qt.resolvedUrl("pages/session/BoothSession.qml"), {
            eventId: eventId,
            eventData: selectedEventData,
            shell: shellState
        })
        if (!page) {
            console.error("Main: Failed to load BoothSession.qml")
            return
        }
        if (page.exitSession === undefined) {
            console.warn("Main: BoothSession loaded but exitSession signal missing")
            return
        }
        page.exitSession.connect(function() { pageStack.pop() })
    }

    function _onLaunchEventClicked(eventId) {
        // A session is already pushed.
        if (pageStack.depth > 2)
            return
        _onEventSelected(eventId)
        _pushSession(eventId)
    }

    // ---- start-up restore ----

    Component.onCompleted: {
        appBgColor = ShellLayout.colorText(appSettings.value("app_bg_color"),
                                           appSettings.defaultValue("app_bg_color"))
        appTextColor = ShellLayout.colorText(appSettings.value("app_text_color"),
                                             appSettings.defaultValue("app_text_color"))
        dashboardBgImage = appSettings.value("dashboard_bg_image")

        var ratio = appSettings.value("screen_aspect_ratio")
        if (ratio === "" || ratio === "auto") {
            ratio = detectScreenRatio()
            appSettings.setValue("screen_aspect_ratio", ratio)
        }
        applyAspectRatio(ratio)
        _centreOnScreen()

        if (appSettings.value("fullscreen_on_startup") === "true")
            showFullScreen()

        if (typeof cameraController !== "undefined" && cameraController) {
            cameraController.setMaxLiveViewWidth(
                        ShellLayout.intSetting(appSettings.value("live_view_max_width"),
                                               appSettings.defaultValue("live_view_max_width")))
            cameraController.setTargetLiveViewFps(
                        ShellLayout.intSetting(appSettings.value("live_view_target_fps"),
                                               appSettings.defaultValue("live_view_target_fps")))
            cameraController.setMirrorMode(appSettings.value("mirror_mode") === "true")
        }

        _signInOperator()
        keyboardBuild.restart()
    }

    Connections {
        target: root._hasEventManager ? eventManager : null
        ignoreUnknownSignals: true
        function onEventCreated(eventId) { console.log("Event created:", eventId) }
        // Success texts travel on the same signal; they are no error.
        function onError(message) {
            if (ShellLayout.isSuccessNotice(message))
                console.info("Error:", message)
            else
                console.error("Error:", message)
        }
    }

    // ---- full screen ----
    // Without a window manager (a bare kiosk session) nobody acts on the full
    // screen request: the window reports full screen but keeps its size. The
    // shell then covers the screen itself, and gives the window its old place
    // back when it leaves full screen. `isFullScreen` is what the operator
    // sees: full screen requested and the whole screen covered.
    readonly property bool isFullScreen: visibility === Window.FullScreen
                                         && x <= Screen.virtualX && y <= Screen.virtualY
                                         && x + width >= Screen.virtualX + Screen.width
                                         && y + height >= Screen.virtualY + Screen.height
    property rect _windowedGeometry: Qt.rect(0, 0, 0, 0)
    property bool _coveredScreenItself: false

    function _checkFullScreen() {
        if (visibility === Window.FullScreen && !isFullScreen)
            fullScreenCheck.restart()
    }

    // X reports a move or resize after the fact, so a windowed geometry may
    // arrive while the full-screen request is still unanswered.
    function _rememberWindowedGeometry() {
        if (visibility === Window.Windowed
                || (visibility === Window.FullScreen && !isFullScreen && !_coveredScreenItself))
            _windowedGeometry = Qt.rect(x, y, width, height)
    }

    onXChanged: _rememberWindowedGeometry()
    onYChanged: _rememberWindowedGeometry()
    onWidthChanged: {
        _rememberWindowedGeometry()
        _buildKeyboardLater()
    }
    onHeightChanged: {
        _rememberWindowedGeometry()
        _buildKeyboardLater()
    }
    onIsFullScreenChanged: _checkFullScreen()
    onVisibilityChanged: {
        if (root.visibility === Window.FullScreen) {
            _checkFullScreen()
        } else if (root.visibility === Window.Windowed && _coveredScreenItself) {
            _coveredScreenItself = false
            fullScreenCheck.stop()
            x = _windowedGeometry.x
            y = _windowedGeometry.y
            width = _windowedGeometry.width
            height = _windowedGeometry.height
        }
    }

    // A window manager answers within a moment; after that the shell takes over.
    Timer {
        id: fullScreenCheck
        objectName: "fullScreenCheck"
        interval: 250
        onTriggered: {
            if (root.visibility !== Window.FullScreen || root.isFullScreen)
                return
            console.log("Main: full screen not applied by a window manager, covering",
                        Screen.width + "x" + Screen.height)
            root._coveredScreenItself = true
            root.x = Screen.virtualX
            root.y = Screen.virtualY
            root.width = Screen.width
            root.height = Screen.height
        }
    }

    // F11 switches between full screen and a window; the choice is not stored.
    Shortcut {
        sequence: "F11"
        context: Qt.ApplicationShortcut
        onActivated: {
            if (root.visibility === Window.FullScreen)
                root.showNormal()
            else
                root.showFullScreen()
        }
    }

    // The bars around the design surface.
    Rectangle {
        anchors.fill: parent
        color: root.appBgColor
    }

    Item {
        id: content
        objectName: "designSurface"
        width: root._designW
        height: root._designH
        transformOrigin: Item.TopLeft
        scale: root._contentScale
        x: ShellLayout.contentOffset(root.width, root.height, width, height, scale).x
        // Moved up while a field outside any scroll area or dialog would
        // stay under the on-screen keyboard.
        y: ShellLayout.contentOffset(root.width, root.height, width, height, scale).y
           - keyboardScroller.surfaceLift
        clip: true

        StackView {
            id: pageStack
            objectName: "pageStack"
            anchors.fill: parent
            initialItem: modePickerComponent
        }
    }

    Component {
        id: modePickerComponent
        ModePicker {
            objectName: "modePicker"
            onPhotoboothSelected: {
                appSettings.setValue("payment_enabled", "false")
                pageStack.push(dashboardComponent)
            }
            onStudioSelected: {
                appSettings.setValue("payment_enabled", "true")
                pageStack.push(dashboardComponent)
            }
        }
    }

    Component {
        id: dashboardComponent
        Rectangle {
            id: dashboardPage
            objectName: "dashboardPage"
            color: root.appBgColor
            EventListPanel {
                objectName: "eventListPanel"
                anchors.fill: parent
                backgroundImagePath: root.dashboardBgImage
                fallbackBgColor: root.appBgColor
                pageActive: dashboardPage.StackView.status === StackView.Active
                onEventSelected: (eventId) => root._onEventSelected(eventId)
                onSettingsClicked: (eventId) => root._onSettingsClicked(eventId)
                onLaunchEventClicked: (eventId) => root._onLaunchEventClicked(eventId)
                onLogoutRequested: root._signInOperator()
            }
        }
    }

    // ---- global overlays (window layer, not scaled) ----

    AdminPinDialog {
        id: adminPinDialog
        objectName: "adminPinDialog"
        property int pendingEventId: -1
        defaultPin: root.defaultAdminPin
        onAccepted: root._openSettings(pendingEventId)
        onRejected: pendingEventId = -1
    }

    // ---- camera banners ----
    // A disconnection shows the banner only after 450 ms, and only once the camera had been
    // connected; a reconnection after that shows the toast. The camera's own values are read
    // 3500 ms after each connection, once its start-up window is over.
    readonly property var _camera: (typeof cameraController !== "undefined" && cameraController)
                                   ? cameraController : null

    CameraDisconnectBanner {
        id: disconnectBanner
        objectName: "disconnectBanner"
    }

    ConnectedToast {
        id: reconnectToast
        objectName: "reconnectToast"
        look: "camera"
        message: "Camera đã kết nối lại"
    }

    CameraVideoModeBanner {
        id: videoModeBanner
        objectName: "videoModeBanner"
    }

    Timer {
        id: disconnectBannerDelay
        objectName: "disconnectBannerDelay"
        interval: 450
        onTriggered: {
            if (root._camera && !root._camera.isConnected && !root._camera.cameraInVideoMode)
                disconnectBanner.showBanner()
        }
    }

    Timer {
        id: cameraSettingsRefresh
        objectName: "cameraSettingsRefresh"
        interval: 3500
        onTriggered: {
            if (root._camera && root._camera.isConnected)
                root._camera.fetchCameraPropertyLists()
        }
    }

    Connections {
        target: root._camera
        ignoreUnknownSignals: true
        function onIsConnectedChanged() {
            var camera = root._camera
            if (!camera.isConnected) {
                cameraSettingsRefresh.stop()
                if (root._cameraWasConnected && !camera.cameraInVideoMode)
                    disconnectBannerDelay.restart()
                return
            }
            disconnectBannerDelay.stop()
            if (root._cameraWasConnected && !camera.cameraInVideoMode)
                reconnectToast.show()
            root._cameraWasConnected = true
            cameraSettingsRefresh.restart()
        }
    }
    // ---- end of camera banners ----


    // ---- bill acceptor toast ----
    // Every new validator connection is announced, and its port stored so
    // that start-up opens it directly next time.
    ConnectedToast {
        id: billAcceptorToast
        objectName: "billAcceptorToast"
        message: "Đã kết nối máy đọc tiền"
    }

    Connections {
        target: (typeof billAcceptor !== "undefined" && billAcceptor) ? billAcceptor : null
        ignoreUnknownSignals: true
        function onConnectedChanged() {
            if (!billAcceptor.connected)
                return
            billAcceptorToast.show(billAcceptor.portName)
            if (billAcceptor.portName !== "")
                appSettings.setValue("bill_acceptor_port", billAcceptor.portName)
        }
    }
    // ---- end of bill acceptor toast ----


    // ---- network warning ----
    NetworkWarningToast {
        id: networkWarningToast
        objectName: "networkWarningToast"
        onSuppressRequested: root._networkWarningSuppressed = true
    }

    Connections {
        target: (typeof s3Uploader !== "undefined" && s3Uploader) ? s3Uploader : null
        ignoreUnknownSignals: true
        function onNetworkOffline() {
            if (!root._networkWarningSuppressed)
                networkWarningToast.showOffline()
        }
        // Closes an offline warning even while warnings are suppressed.
        function onNetworkOnline() { networkWarningToast.hideOffline() }
        function onUploadError(message) {
            // Offline failures are covered by the offline warning; one error
            // warning at a time.
            if (root._networkWarningSuppressed || !s3Uploader.isOnline()
                    || networkWarningToast.visible)
                return
            networkWarningToast.showError()
        }
    }
    // ---- end of network warning ----

    // The keyboard lives in a popup of its own, stacked above every dialog:
    // as a plain item of the overlay layer a modal dialog swallowed the clicks
    // meant for its close button, and the dialog's own buttons stopped
    // answering while the keyboard was up. The popup never takes focus, so the
    // field being edited keeps it.
    Popup {
        id: keyboardLayer
        objectName: "keyboardLayer"
        parent: Overlay.overlay
        z: 9999
        x: 0
        y: 0
        width: parent ? parent.width : root.width
        height: parent ? parent.height : root.height
        padding: 0
        modal: false
        dim: false
        focus: false
        closePolicy: Popup.NoAutoClose
        background: null
        visible: Qt.inputMethod.visible

        // Clicks outside the keyboard and its button reach what lies below: the
        // layer spans the window, so its item, its content item and the item
        // holding the keyboard all take this mask (the layer's coordinates are
        // the window's). The keyboard is the popup's own child, not a content
        // item given to it, so that it is built with the popup like the rest.
        QtObject {
            id: keyboardArea
            function contains(point: point): bool {
                var inputPanel = root._inputPanel
                return inputPanel !== null && inputPanel.visible
                        && (keyboardCloseButton.contains(
                                keyboardCloseButton.mapFromItem(inputPanel.parent, point))
                            || inputPanel.contains(inputPanel.mapFromItem(inputPanel.parent,
                                                                          point)))
            }
        }
        Component.onCompleted: {
            contentItem.containmentMask = keyboardArea
            contentItem.parent.containmentMask = keyboardArea
        }

        Item {
            anchors.fill: parent
            containmentMask: keyboardArea

            // The keyboard lays its keys out for the window it first shows
            // in only when it was built at that size: built in the window of
            // before a full-screen start and first shown full screen, its
            // bottom keys (Shift, "&123", ",", Enter) got no width. So it is
            // built once the window's size has settled after start-up.
            Loader {
                id: inputPanelLoader
                objectName: "inputPanelLoader"
                active: root._keyboardBuilt
                anchors.fill: parent
                source: "components/OnScreenKeyboard.qml"
                onLoaded: item.widthFactor = Qt.binding(function() { return root._kvbWidthFactor })
            }

            KeyboardCloseButton {
                id: keyboardCloseButton
                objectName: "keyboardCloseButton"
                keyboardPanel: root._inputPanel
            }
        }
    }

    readonly property Item _inputPanel: inputPanelLoader.status === Loader.Ready
                                        ? (inputPanelLoader.item as OnScreenKeyboard).panel
                                        : null
    property bool _keyboardBuilt: false
    // Each change of size before the keyboard is built puts building it off
    // to the next turn of the event loop; a full-screen request that no
    // window manager answers is followed by the shell's own cover.
    function _buildKeyboardLater() {
        if (!_keyboardBuilt)
            keyboardBuild.restart()
    }
    Timer {
        id: keyboardBuild
        interval: 20
        onTriggered: {
            if (root.visibility === Window.FullScreen && !root.isFullScreen)
                restart()
            else
                root._keyboardBuilt = true
        }
    }

    // A request to quit (the window's close, or a termination signal that
    // closes it) ends the edit in progress, so that the field stores what it
    // shows.
    onClosing: EditFocus.finishEditing(activeFocusItem, null)

    KeyboardScroller {
        id: keyboardScroller
        objectName: "keyboardScroller"
        window: root
        keyboardPanel: root._inputPanel
        closeButton: keyboardCloseButton
        surface: content
        overlay: Overlay.overlay
    }
}
