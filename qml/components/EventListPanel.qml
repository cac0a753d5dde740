pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import "../js/FileUrl.js" as FileUrl
import "EventNameRule.js" as EventNameRule
import "../theme"

// The event dashboard: a searchable grid of event cards, the selected event's
// details or the create panel at the side, and the rename and delete dialogs.
// Settings and launch requests go to the window shell.
Item {
    id: panel

    property int selectedEventId: -1
    property var selectedEventData: ({})
    property string sidePanelMode: "none"
    readonly property bool newEventPanelActive: sidePanelMode === "new"
    property string backgroundImagePath: ""
    property color fallbackBgColor: Theme.pageBackground
    // Endless animations run only while the dashboard is the shown page.
    property bool pageActive: true

    readonly property bool _hasEventManager: typeof eventManager !== "undefined"
                                             && eventManager !== null
    property int _pendingDeleteId: -1

    signal eventSelected(int eventId)
    signal settingsClicked(int eventId)
    signal launchEventClicked(int eventId)
    // Declared for callers; no control of the dashboard emits them.
    signal requestNewEvent()
    signal logoutRequested()

    function isValidName(text) { return EventNameRule.isValidEventName(text) }

    function _details(eventId) {
        return (_hasEventManager && eventId > 0) ? eventManager.getEventDetails(eventId) : ({})
    }

    function selectEvent(eventId) {
        selectedEventId = eventId
        selectedEventData = _details(eventId)
        eventSelected(eventId)
        sidePanelMode = "detail"
    }

    function clearSelection() {
        selectedEventId = -1
        selectedEventData = ({})
    }

    function toggleNewPanel() {
        clearSelection()
        sidePanelMode = sidePanelMode === "new" ? "none" : "new"
    }

    function createEvent(name, location, eventDate) {
        if (!_hasEventManager) {
            console.warn("EventListPanel: no eventManager; event not created")
            return
        }
        eventManager.createEvent(name, location, eventDate)
    }

    function openRename(eventId) {
        if (eventId > 0 && eventId !== selectedEventId)
            selectEvent(eventId)
        if (selectedEventId <= 0)
            return
        renameDialog.open()
    }

    function openDelete(eventId) {
        if (eventId > 0 && eventId !== selectedEventId)
            selectEvent(eventId)
        if (selectedEventId <= 0)
            return
        deleteDialog.open()
    }

    function confirmDelete() {
        deleteDialog.close()
        var id = selectedEventId
        if (id <= 0)
            return
        var secured = appSettings.value("security_enabled") === "true"
        if (secured) {
            _pendingDeleteId = id
            deletePinDialog.open()
        } else {
            deleteNow(id)
        }
    }

    function deleteNow(eventId) {
        if (_hasEventManager)
            eventManager.deleteEvent(eventId)
        clearSelection()
        sidePanelMode = "none"
    }

    function saveRename() {
        var text = renameField.text
        if (!isValidName(text) || selectedEventId <= 0)
            return
        if (_hasEventManager)
            eventManager.updateEventName(selectedEventId, text.trim())
        renameDialog.close()
    }

    // A rename (or any other change) of the selected event shows at once in
    // the side panel.
    Connections {
        target: panel._hasEventManager ? eventManager : null
        ignoreUnknownSignals: true
        function onEventUpdated(eventId) {
            if (eventId === panel.selectedEventId)
                panel.selectedEventData = panel._details(eventId)
        }
    }

    // ---- background ----

    Rectangle {
        anchors.fill: parent
        color: panel.fallbackBgColor
    }
    Image {
        objectName: "dashboardBackground"
        anchors.fill: parent
        visible: source !== ""
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        source: FileUrl.toFileUrl(panel.backgroundImagePath)
    }

    TopBar {
        id: topBar
        objectName: "topBar"
        width: parent.width
        hasSelection: panel.selectedEventId > 0
        animationsActive: panel.pageActive
        onDeleteClicked: panel.openDelete(panel.selectedEventId)
        onSettingsClicked: panel.settingsClicked(panel.selectedEventId)
        onLaunchClicked: {
            if (panel.selectedEventId > 0)
                panel.launchEventClicked(panel.selectedEventId)
        }
        onNewEventClicked: panel.toggleNewPanel()
    }

    // ---- filter bar ----

    Item {
        id: filterBar
        anchors.top: topBar.bottom
        anchors.left: parent.left
        anchors.right: sidePanel.left
        height: 56

        TextField {
            id: searchField
            objectName: "searchField"
            x: 20
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(560, parent.width - 480)
            height: 46
            font.pixelSize: 18
            placeholderText: "Tìm sự kiện của bạn"
            leftPadding: 44
            background: Rectangle {
                radius: 23
                color: Theme.fieldBackground
                border.color: searchField.activeFocus ? Theme.accent : Theme.settingsCardBorder
                Text {
                    x: 14
                    anchors.verticalCenter: parent.verticalCenter
                    text: "🔍"
                    font.pixelSize: 18
                }
            }
            color: Theme.textPrimary
            placeholderTextColor: Theme.textMuted
            onTextChanged: {
                if (panel._hasEventManager)
                    eventManager.eventModel.searchEvents(text)
            }
        }
        // Shown for the operator's orientation; neither sorts nor filters.
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12
            Rectangle {
                width: 170
                height: 46
                radius: 23
                color: Theme.fieldBackground
                border.color: Theme.settingsCardBorder
                Text {
                    anchors.centerIn: parent
                    text: "⬍ Tìm Theo Tên"
                    color: Theme.eventLabel
                    font.pixelSize: 16
                }
            }
            ComboBox {
                id: periodBox
                width: 170
                height: 46
                font.pixelSize: 16
                model: ["Tất cả", "Hôm nay", "Tuần này", "Tháng này"]
                background: Rectangle {
                    radius: 23
                    color: Theme.fieldBackground
                    border.color: Theme.settingsCardBorder
                }
                contentItem: Text {
                    leftPadding: 18
                    text: periodBox.displayText
                    color: Theme.eventLabel
                    font.pixelSize: 16
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }

    // ---- grid ----

    GridView {
        id: grid
        objectName: "eventGrid"
        anchors.top: filterBar.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: sidePanel.left
        anchors.margins: 20
        cellWidth: 304
        cellHeight: 304
        clip: true
        model: panel._hasEventManager ? eventManager.eventModel : null
        boundsBehavior: Flickable.StopAtBounds
        delegate: Item {
            required property int eventId
            required property string name
            required property string thumbnailPath
            required property string selectedLayout
            width: 304
            height: 304
            EventCard {
                objectName: "eventCard_" + parent.eventId
                anchors.centerIn: parent
                eventName: parent.name
                thumbnailPath: parent.thumbnailPath
                selectedLayout: parent.selectedLayout
                updatedTime: "7 ngày trước"
                selected: parent.eventId === panel.selectedEventId
                onClicked: panel.selectEvent(parent.eventId)
            }
        }
    }

    // ---- side panel ----

    Item {
        id: sidePanel
        objectName: "sidePanel"
        anchors.top: topBar.bottom
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        width: panel.sidePanelMode !== "none" ? 540 : 0
        clip: true
        Behavior on width { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }

        EventDetailPanel {
            id: detailPanel
            objectName: "eventDetailPanel"
            width: 540
            height: parent.height
            visible: panel.sidePanelMode === "detail" && eventId !== -1
            eventId: panel.sidePanelMode === "detail" ? panel.selectedEventId : -1
            eventData: panel.selectedEventData
            onCloseRequested: {
                panel.sidePanelMode = "none"
                panel.clearSelection()
            }
            onSettingsClicked: (eventId) => panel.settingsClicked(eventId)
            onRenameRequested: (eventId) => panel.openRename(eventId)
            onDeleteRequested: (eventId) => panel.openDelete(eventId)
        }
        NewEventPanel {
            id: newPanel
            objectName: "newEventPanel"
            width: 540
            height: parent.height
            visible: panel.sidePanelMode === "new"
            onCreateRequested: (name, location, eventDate) =>
                               panel.createEvent(name, location, eventDate)
            onCloseRequested: panel.sidePanelMode = "none"
        }
    }

    component DialogButton: Rectangle {
        id: dialogButton
        property string text: ""
        property color tint: Theme.hoverFill
        signal clicked()
        width: 120
        height: 48
        radius: 10
        opacity: enabled ? 1 : 0.35
        color: dbArea.pressed ? Qt.darker(tint, 1.25)
                              : (dbArea.containsMouse ? Qt.lighter(tint, 1.15) : tint)
        Text {
            anchors.centerIn: parent
            text: dialogButton.text
            color: Theme.textPrimary
            font.pixelSize: 18
            font.bold: true
        }
        MouseArea {
            id: dbArea
            anchors.fill: parent
            hoverEnabled: true
            onClicked: dialogButton.clicked()
        }
    }

    // ---- dialogs ----

    Popup {
        id: renameDialog
        objectName: "renameDialog"
        Overlay.modal: Rectangle { color: Theme.scrim60 }
        modal: true
        focus: true
        width: 420
        height: 200
        x: Math.round((panel.width - width) / 2)
        y: Math.round((panel.height - height) / 2)
        padding: 20
        closePolicy: Popup.CloseOnEscape
        background: Rectangle { radius: 16; color: Theme.eventFieldBackground; border.color: Theme.settingsCardBorder }
        onOpened: {
            var details = panel._details(panel.selectedEventId)
            renameField.text = details.name ? details.name : ""
            renameField.selectAll()
            renameField.forceActiveFocus()
        }
        // The field goes with the dialog: so does the on-screen keyboard.
        onClosed: Qt.inputMethod.hide()
        readonly property bool valid: panel.isValidName(renameField.text)

        Column {
            anchors.fill: parent
            spacing: 10
            Text {
                text: "Tên Sự Kiện"
                color: Theme.textPrimary
                font.pixelSize: 20
                font.bold: true
            }
            TextField {
                id: renameField
                objectName: "renameField"
                width: parent.width
                height: 46
                font.pixelSize: 18
                placeholderText: "Nhập Tên Sự Kiện..."
                placeholderTextColor: Theme.placeholderOnLight
                background: Rectangle {
                    radius: 8
                    color: Theme.lightFill
                    border.width: 2
                    border.color: (renameField.text !== "" && !renameDialog.valid) ? Theme.destructiveBorder
                                                                                   : Theme.eventLabel
                }
                onAccepted: panel.saveRename()
            }
            Text {
                visible: renameField.text !== "" && !renameDialog.valid
                text: "Chỉ dùng a-z, A-Z, 0-9, khoảng trắng, - và _  (không dấu)"
                color: Theme.textEventError
                font.pixelSize: 13
            }
            Row {
                anchors.right: parent.right
                spacing: 10
                DialogButton {
                    objectName: "renameCancel"
                    text: "Huỷ"
                    onClicked: renameDialog.close()
                }
                DialogButton {
                    objectName: "renameSave"
                    text: "Lưu"
                    tint: Theme.accentFill
                    enabled: renameDialog.valid
                    onClicked: panel.saveRename()
                }
            }
        }
    }

    Popup {
        id: deleteDialog
        objectName: "deleteDialog"
        Overlay.modal: Rectangle { color: Theme.scrim60 }
        modal: true
        width: 440
        height: 190
        x: Math.round((panel.width - width) / 2)
        y: Math.round((panel.height - height) / 2)
        padding: 20
        closePolicy: Popup.CloseOnEscape
        background: Rectangle { radius: 16; color: Theme.eventFieldBackground; border.color: Theme.settingsCardBorder }
        property string title: ""
        onAboutToShow: {
            var details = panel._details(panel.selectedEventId)
            var name = details.name ? details.name : "Sự kiện này"
            title = "Xoá \"" + name + "\"?"
        }
        Column {
            anchors.fill: parent
            spacing: 12
            Text {
                objectName: "deleteTitle"
                width: parent.width
                text: deleteDialog.title
                color: Theme.textPrimary
                font.pixelSize: 20
                font.bold: true
                elide: Text.ElideRight
            }
            Text {
                text: "Hành động này không thể hoàn tác."
                color: Theme.textSecondary
                font.pixelSize: 16
            }
            Row {
                anchors.right: parent.right
                spacing: 10
                DialogButton {
                    objectName: "deleteCancel"
                    text: "Huỷ"
                    onClicked: deleteDialog.close()
                }
                DialogButton {
                    objectName: "deleteConfirm"
                    text: "Xoá"
                    tint: Theme.destructiveFill
                    onClicked: panel.confirmDelete()
                }
            }
        }
    }

    AdminPinDialog {
        id: deletePinDialog
        objectName: "deletePinDialog"
        subtitle: "Yêu cầu xác thực để xoá sự kiện"
        defaultPin: (panel._hasEventManager && typeof eventManager.defaultAdminPin === "function")
                    ? eventManager.defaultAdminPin() : ""
        onAccepted: {
            var id = panel._pendingDeleteId
            panel._pendingDeleteId = -1
            if (id > 0)
                panel.deleteNow(id)
        }
        onRejected: panel._pendingDeleteId = -1
    }
}
