pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Window
import "../components"
import "../components/settings"
import "settings"
import "../js/EditFocus.js" as EditFocus
import "../js/StaffLock.js" as StaffLock
import "../theme"
import "../js/FileUrl.js" as FileUrl

// Settings page of the open event: a sidebar of eleven tabs and the tab area.
// Each tab is created when shown and destroyed when another is shown, so every
// control reads its stored value afresh. Tabs and sections get `eventData` and
// `settingsPage` (this page) and report through show/showError/showWarning.
Rectangle {
    id: page
    objectName: "settingsPage"

    property var eventData: null
    property int currentTab: 0
    // The tab whose Loader is active. It follows currentTab only after the
    // field being edited on the old tab has stored its text.
    property int _shownTab: 0
    // The window's shared state (main.qml); the tabs that need it get it.
    property ShellState shell: null

    readonly property var _window: Window.window
    property color themeBgColor: (_window && _window.appBgColor !== undefined)
                                 ? _window.appBgColor : Theme.sessionBackground
    property color themeTextColor: (_window && _window.appTextColor !== undefined)
                                   ? _window.appTextColor : Theme.textPrimary

    // Counters and flags that tabs bump or read.
    property int backgroundsRefreshCount: 0
    property int categoryRefreshCount: 0
    property int frameRefreshCount: 0
    property var serialPorts: []
    property string voucherExportText: ""
    property bool settingsSyncRunning: false

    readonly property bool _hasEventManager: typeof eventManager !== "undefined"
                                             && eventManager !== null
    // The window's real state: full screen only once the screen is covered.
    readonly property bool isFullScreen: _window ? (_window.isFullScreen !== undefined
                                                    ? _window.isFullScreen
                                                    : _window.visibility === Window.FullScreen)
                                                 : false

    readonly property var tabs: [
        { icon: "⚙️", name: "Cài Đặt Chung", file: "settings/GeneralTab.qml" },
        { icon: "📷", name: "Cài Đặt Máy Ảnh", file: "settings/CameraSettingsTab.qml" },
        { icon: "📸", name: "Cài Đặt Chụp", file: "settings/CaptureTab.qml" },
        { icon: "🖨️", name: "Cài Đặt Máy In", file: "settings/PrinterSettingsTab.qml" },
        { icon: "📤", name: "Chia sẻ", file: "settings/SharingSettingsTab.qml" },
        { icon: "📋", name: "Khung frame", file: "settings/FramesTab.qml" },
        { icon: "👤", name: "Tài Khoản", file: "settings/AccountsTab.qml" },
        { icon: "🖼️", name: "Hình nền", file: "settings/BackgroundsTab.qml" },
        { icon: "🎨", name: "Bộ Lọc Màu", file: "settings/FiltersTab.qml" },
        { icon: "🎫", name: "Voucher", file: "settings/VoucherTab.qml" },
        { icon: "💰", name: "Doanh Thu", file: "settings/RevenueTab.qml" }
    ]

    // Bumped when the signed-in staff member changes, so lock marks re-read.
    property int _lockRevision: 0

    signal backClicked()
    signal eventDataUpdated(int eventId)
    signal launchClicked()
    signal changeModeRequested()

    // ---- notices ----

    function show(msg) { notice.present(String(msg), "ok") }
    function showError(msg) { notice.present(String(msg), "error") }
    function showWarning(msg) { notice.present(String(msg), "warning") }

    // ---- tabs and the staff lock ----

    function isTabLocked(index) {
        return _hasEventManager ? StaffLock.isTabLocked(eventManager, index) === true : false
    }

    function selectTab(index) {
        if (index < 0 || index >= tabs.length)
            return
        if (isTabLocked(index)) {
            staffPinRequest.request(index)
            return
        }
        currentTab = index
    }

    // Stores what the field being edited on this page shows, before its tab
    // or the page goes away.
    function finishEditing() {
        EditFocus.finishEditing(Window.activeFocusItem, page)
    }

    onCurrentTabChanged: {
        finishEditing()
        _shownTab = currentTab
    }
    StackView.onDeactivating: finishEditing()

    function currentTabItem() {
        var loader = tabRepeater.itemAt(currentTab) as Loader
        return loader ? loader.item : null
    }

    // ---- event reload ----

    function _eventId() {
        return (eventData && eventData.id !== undefined) ? Number(eventData.id) : 0
    }

    function reloadEvent() {
        var id = _eventId()
        if (!_hasEventManager || id <= 0)
            return
        eventData = eventManager.getEventDetails(id)
        eventDataUpdated(id)
    }

    function refreshBackgrounds() {
        backgroundsRefreshCount += 1
        reloadEvent()
    }

    // ---- full screen ----

    function toggleFullScreen() {
        if (!_window) {
            console.warn("SettingsPage: no window to switch to full screen")
            return
        }
        var goFull = !isFullScreen
        if (goFull)
            _window.showFullScreen()
        else
            _window.showNormal()
        if (_hasEventManager)
            appSettings.setValue("fullscreen_on_startup", goFull ? "true" : "false")
    }

    // ---- category thumbnail picker of the frames tab ----

    function openCategoryThumbnailPicker(category) {
        categoryThumbDialog.targetCategory = category ? String(category) : ""
        categoryThumbDialog.open()
    }

    // A signed-in employee never starts on a tab locked for them: the page
    // moves to the first open one, or shows no tab when every one is locked.
    Component.onCompleted: {
        _shownTab = currentTab
        if (!isTabLocked(currentTab))
            return
        var first = _hasEventManager ? StaffLock.firstUnlockedTab(eventManager, tabs.length) : -1
        console.log("SettingsPage: tab", currentTab, "is locked, opening", first)
        currentTab = first
    }

    Connections {
        target: page._hasEventManager ? eventManager : null
        ignoreUnknownSignals: true
        function onEventUpdated(eventId) {
            if (page.eventData && page._eventId() === eventId)
                page.reloadEvent()
        }
        function onCurrentEmployeeChanged() { page._lockRevision += 1 }
    }

    gradient: Gradient {
        GradientStop { position: 0.0; color: Qt.lighter(page.themeBgColor, 1.12) }
        GradientStop { position: 1.0; color: Qt.darker(page.themeBgColor, 1.25) }
    }

    // ---- sidebar ----

    Rectangle {
        id: sidebar
        objectName: "settingsSidebar"
        width: 250
        height: parent.height
        color: Theme.sidebarBackground

        Item {
            id: sidebarHeader
            width: parent.width
            height: 70

            SidebarButton {
                objectName: "homeButtonTop"
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                width: 120
                height: 36
                icon: "⌂"
                label: "Trang chủ"
                fontSize: 15
                onClicked: page.changeModeRequested()
            }
            Text {
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                text: "Cài Đặt"
                color: Theme.textPrimary
                font.pixelSize: 24
                font.bold: true
            }
        }

        Flickable {
            id: tabList
            anchors.top: sidebarHeader.bottom
            anchors.bottom: sidebarFooter.top
            width: parent.width
            contentHeight: tabColumn.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: tabColumn
                width: parent.width
                Repeater {
                    model: page.tabs
                    delegate: Rectangle {
                        id: tabRow
                        required property int index
                        required property var modelData
                        readonly property bool current: page.currentTab === index
                        readonly property bool locked: {
                            page._lockRevision
                            return page.isTabLocked(index)
                        }
                        objectName: "tabButton_" + index
                        width: tabColumn.width
                        // Rows give up some height on a low (21:9) surface, so
                        // every tab stays in sight without scrolling.
                        height: Math.max(36, Math.min(50, Math.floor(tabList.height
                                                                     / page.tabs.length)))
                        color: current ? Theme.accentFill
                                       : (rowArea.containsMouse ? Theme.studioCardBackground : "transparent")
                        Rectangle {
                            visible: tabRow.current
                            width: 4
                            height: parent.height
                            color: Theme.lightFill
                        }
                        Text {
                            id: tabIcon
                            objectName: "tabIcon"
                            x: 20
                            anchors.verticalCenter: parent.verticalCenter
                            text: tabRow.modelData.icon
                            // Icons drawn from a plain (not colour) font take
                            // the text colour; the default black vanished on
                            // the dark sidebar.
                            color: Theme.textPrimary
                            font.pixelSize: 20
                        }
                        Text {
                            anchors.left: tabIcon.right
                            anchors.leftMargin: 12
                            anchors.right: lockMark.left
                            anchors.verticalCenter: parent.verticalCenter
                            text: tabRow.modelData.name
                            color: Theme.textPrimary
                            font.pixelSize: 17
                            font.bold: tabRow.current
                            elide: Text.ElideRight
                        }
                        Text {
                            id: lockMark
                            objectName: "lockMark"
                            anchors.right: parent.right
                            anchors.rightMargin: 14
                            anchors.verticalCenter: parent.verticalCenter
                            visible: tabRow.locked
                            text: "🔒"
                            font.pixelSize: 16
                        }
                        MouseArea {
                            id: rowArea
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: page.selectTab(tabRow.index)
                        }
                    }
                }
            }
        }

        Column {
            id: sidebarFooter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 16
            x: 16
            width: parent.width - 32
            spacing: 8

            SidebarButton {
                objectName: "changeModeButton"
                width: parent.width
                icon: "↩"
                label: "Đổi Chế Độ"
                onClicked: page.changeModeRequested()
            }
            SidebarButton {
                objectName: "launchButton"
                width: parent.width
                icon: "▶"
                label: "Khởi Chạy"
                accent: Theme.accentFill
                onClicked: page.launchClicked()
            }
            SidebarButton {
                objectName: "homeButton"
                width: parent.width
                icon: "⌂"
                label: "Trang chủ"
                onClicked: page.changeModeRequested()
            }
            Item { width: 1; height: 16 }
            SidebarButton {
                objectName: "fullScreenButton"
                width: parent.width
                icon: page.isFullScreen ? "⊡" : "⛶"
                label: page.isFullScreen ? "Cửa Sổ" : "Toàn Màn Hình"
                onClicked: page.toggleFullScreen()
            }
            Rectangle {
                width: parent.width
                height: 58
                radius: 8
                color: Theme.noticeOkBackground
                border.color: Theme.noticeOkBorder
                Column {
                    anchors.centerIn: parent
                    spacing: 2
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "⚡ Tự động lưu"
                        color: Theme.textNoticeOk
                        font.pixelSize: 15
                        font.bold: true
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "Mọi thay đổi được lưu ngay"
                        color: Theme.textSecondary
                        font.pixelSize: 12
                    }
                }
            }
        }
    }

    // ---- tab area ----

    Item {
        id: tabArea
        objectName: "tabArea"
        anchors.left: sidebar.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.margins: 40

        Repeater {
            id: tabRepeater
            model: page.tabs
            delegate: Loader {
                required property int index
                required property var modelData
                objectName: "tabLoader_" + index
                anchors.fill: parent
                active: page._shownTab === index
                visible: active
                source: Qt.resolvedUrl(modelData.file)
                onLoaded: {
                    if ("settingsPage" in item)
                        item.settingsPage = page
                    if ("eventData" in item)
                        item.eventData = Qt.binding(function() { return page.eventData })
                    if ("shell" in item)
                        item.shell = Qt.binding(function() { return page.shell })
                }
                onStatusChanged: {
                    if (status === Loader.Error)
                        console.error("SettingsPage: cannot load", modelData.file)
                }
            }
        }
    }

    SettingsSyncButton {
        id: syncButton
        objectName: "settingsSyncButton"
        settingsPage: page
        anchors.right: tabArea.right
        anchors.bottom: tabArea.top
        anchors.bottomMargin: 3
        // Inside the page's 40-pixel top margin, not past the window's edge.
        height: 34
    }

    StaffPinRequest {
        id: staffPinRequest
        objectName: "staffPinRequest"
        onGranted: (tabIndex) => {
            if (tabIndex >= 0 && tabIndex < page.tabs.length)
                page.currentTab = tabIndex
        }
    }

    FileDialog {
        id: categoryThumbDialog
        property string targetCategory: ""
        title: "Chọn thumbnail cho nhóm khung hình (PNG/JPG)"
        nameFilters: ["Image Files (*.png *.jpg *.jpeg)"]
        fileMode: FileDialog.OpenFile
        onAccepted: {
            var path = FileUrl.toLocalPath(selectedFile)
            if (targetCategory === "" || !page._hasEventManager)
                return
            appSettings.setValue("cate_thumb_" + targetCategory, path)
            page.categoryRefreshCount += 1
        }
    }

    // ---- notice popup ----

    Popup {
        id: notice
        objectName: "noticePopup"
        property string message: ""
        property string kind: "ok"

        function present(msg, k) {
            message = msg
            kind = k
            width = k === "ok" ? 280 : 360
            open()
            closeTimer.restart()
        }

        modal: false
        focus: false
        closePolicy: Popup.NoAutoClose
        width: 280
        // In the strip above the tab area, beside the sync button: no field
        // lies there, and the on-screen keyboard never covers it.
        height: 34
        x: Math.round(tabArea.x + (tabArea.width - syncButton.width - 24 - width) / 2)
        y: Math.round((tabArea.y - height) / 2)
        padding: 0
        enter: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 200 }
        }
        exit: Transition {
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 300 }
        }

        background: Rectangle {
            radius: 17
            color: notice.kind === "error" ? Theme.destructiveFill
                                           : (notice.kind === "warning" ? Theme.noticeWarning : Theme.noticeOk)
        }
        contentItem: Text {
            objectName: "noticeText"
            text: (notice.kind === "error" ? "✕ " : (notice.kind === "warning" ? "⚠ " : "✓ "))
                  + notice.message
            color: Theme.textPrimary
            font.pixelSize: 16
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            leftPadding: 12
            rightPadding: 12
        }

        Timer {
            id: closeTimer
            interval: 3000
            onTriggered: {
                notice.close()
                notice.width = 280
            }
        }
    }
}
