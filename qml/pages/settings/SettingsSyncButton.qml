import QtQuick
import "../../theme"

// The settings page's "Đồng bộ" button: pulls the open event's configuration
// from the booth web service. It keeps its own waiting flag, so it can sit on
// any page that offers eventData and the notice functions.
Rectangle {
    id: button
    objectName: "settingsSyncButton"

    property var settingsPage: null
    property var eventData: settingsPage && settingsPage.eventData !== undefined
                            ? settingsPage.eventData : null
    property bool _syncingSettings: false
    // The page keeps the flag too, for tabs that must not write while a sync runs.
    on_SyncingSettingsChanged: {
        if (settingsPage && settingsPage.settingsSyncRunning !== undefined)
            settingsPage.settingsSyncRunning = _syncingSettings
    }

    readonly property bool _hasEventManager: typeof eventManager !== "undefined"
                                             && eventManager !== null
    readonly property int _eventId: eventData && eventData.id !== undefined
                                    ? Number(eventData.id) : -1

    function notify(kind, message) {
        if (settingsPage && typeof settingsPage[kind] === "function")
            settingsPage[kind](message)
        else
            console.log("SettingsSyncButton:", message)
    }

    function press() {
        if (_syncingSettings)
            return
        if (_eventId <= 0) {
            notify("showWarning", "Chưa chọn sự kiện để đồng bộ")
            return
        }
        if (!_hasEventManager) {
            console.warn("SettingsSyncButton: eventManager is not available")
            return
        }
        _syncingSettings = true
        eventManager.syncEventSettings(_eventId)
    }

    function handleSynced(eventId, success, message) {
        _syncingSettings = false
        if (_eventId <= 0 || _eventId !== eventId)
            return
        if (!success) {
            notify("showError", message)
            return
        }
        notify("show", "✓ " + message)
        var page = settingsPage
        if (!page)
            return
        if (page.backgroundsRefreshCount !== undefined)
            page.backgroundsRefreshCount += 1
        if (_hasEventManager && page.eventData !== undefined) {
            page.eventData = eventManager.getEventDetails(eventId)
            if (typeof page.eventDataUpdated === "function")
                page.eventDataUpdated(eventId)
        }
    }

    Connections {
        target: button._hasEventManager ? eventManager : null
        ignoreUnknownSignals: true
        function onEventSettingsSynced(eventId, success, message) {
            button.handleSynced(eventId, success, message)
        }
    }

    implicitWidth: row.implicitWidth + 32
    implicitHeight: 40
    width: implicitWidth
    height: implicitHeight
    radius: 8
    color: area.pressed ? Theme.accentStrong : Theme.accentFill
    opacity: _syncingSettings ? 0.5 : 1.0
    enabled: !_syncingSettings

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8
        Text {
            text: button._syncingSettings ? "⏳" : "🔄"
            // Drawn from a symbol font in the text colour, black by default.
            color: Theme.textPrimary
            font.pixelSize: 18
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            objectName: "syncLabel"
            text: button._syncingSettings ? "Đang đồng bộ..." : "Đồng bộ"
            color: Theme.textPrimary
            font.pixelSize: 17
            font.bold: true
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: button.press()
    }
}
