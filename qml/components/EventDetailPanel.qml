pragma ComponentBehavior: Bound

import QtQuick
import "../theme"

// The selected event's details and statistics beside the dashboard grid.
// The statistics are read afresh while the panel is shown.
Rectangle {
    id: panel

    property int eventId: -1
    property var eventData: ({})

    property int photoCount: 0
    property int printCount: 0
    property int pendingCount: 0

    readonly property bool _hasEventManager: typeof eventManager !== "undefined"
                                             && eventManager !== null

    signal settingsClicked(int eventId)
    signal renameRequested(int eventId)
    signal deleteRequested(int eventId)
    signal closeRequested()
    // Declared for callers; no control of the panel emits it.
    signal launchClicked(int eventId)

    function refreshStats() {
        if (eventId <= 0 || !_hasEventManager) {
            photoCount = 0
            printCount = 0
            pendingCount = 0
            return
        }
        var d = eventManager.getEventDetails(eventId)
        photoCount = Number(d.totalPhotos || 0)
        printCount = Number(d.printCount || 0)
        pendingCount = Number(d.pendingFiles || 0)
    }

    function formattedDate(value) {
        if (value === undefined || value === null || value === "")
            return ""
        try {
            var date = value instanceof Date ? value : new Date(value)
            if (isNaN(date.getTime()))
                return String(value)
            return date.toLocaleDateString(Qt.locale("vi_VN"), Locale.ShortFormat)
        } catch (e) {
            return String(value)
        }
    }

    readonly property var _modeInfo: {
        var mode = eventData ? eventData.captureMode : ""
        if (mode === "video")
            return { icon: "🎥", text: "Quay video" }
        if (mode === "boomerang")
            return { icon: "🔄", text: "Boomerang" }
        return { icon: "📷", text: "Chụp ảnh" }
    }

    onEventIdChanged: refreshStats()
    onVisibleChanged: if (visible) refreshStats()
    Component.onCompleted: refreshStats()

    Timer {
        interval: 5000
        repeat: true
        running: panel.visible && panel.eventId > 0
        onTriggered: panel.refreshStats()
    }

    Connections {
        target: panel._hasEventManager ? eventManager : null
        ignoreUnknownSignals: true
        function onPrintCountChanged(changedId) {
            if (changedId === panel.eventId)
                panel.refreshStats()
        }
    }

    visible: eventId !== -1
    opacity: visible ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 200 } }
    color: Theme.eventFormBackground
    border.color: Theme.selectedRowFill

    component StatTile: Rectangle {
        id: tile
        property string value: ""
        property string caption: ""
        width: (statsGrid.width - 16) / 2
        height: 110
        radius: 14
        color: Theme.eventFieldBackground
        Column {
            anchors.centerIn: parent
            spacing: 6
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: tile.value
                color: Theme.textPrimary
                font.pixelSize: 34
                font.bold: true
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: tile.caption
                color: Theme.textSecondary
                font.pixelSize: 16
            }
        }
    }

    component PanelButton: Rectangle {
        id: pb
        property string label: ""
        property color tint: Theme.hoverFill
        signal clicked()
        width: parent.width
        height: 60
        radius: 12
        color: pbArea.pressed ? Qt.darker(tint, 1.25)
                              : (pbArea.containsMouse ? Qt.lighter(tint, 1.15) : tint)
        Text {
            anchors.centerIn: parent
            text: pb.label
            color: Theme.textPrimary
            font.pixelSize: 20
            font.bold: true
        }
        MouseArea {
            id: pbArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: pb.clicked()
        }
    }

    Column {
        x: 32
        // Tighter on a low (21:9) surface, so "Xoá sự kiện" stays in sight.
        y: panel.height < 760 ? 20 : 32
        width: parent.width - 64
        spacing: panel.height < 760 ? 14 : 24

        Item {
            width: parent.width
            height: 64
            Rectangle {
                id: camIcon
                width: 64
                height: 64
                radius: 16
                color: Theme.accent
                Text { anchors.centerIn: parent; text: "📷"; font.pixelSize: 30 }
            }
            Column {
                anchors.left: camIcon.right
                anchors.leftMargin: 16
                anchors.right: closeButton.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                Text {
                    objectName: "detailName"
                    width: parent.width
                    text: (panel.eventData && panel.eventData.name) ? panel.eventData.name
                                                                    : "Sự kiện"
                    color: Theme.textPrimary
                    font.pixelSize: 26
                    font.bold: true
                    elide: Text.ElideRight
                }
                Text {
                    text: "Sẵn sàng khởi chạy"
                    color: Theme.textEventActive
                    font.pixelSize: 16
                }
            }
            Rectangle {
                id: closeButton
                objectName: "detailCloseButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 48
                height: 48
                radius: 24
                color: closeArea.containsMouse ? Theme.destructiveFill : Theme.selectedRowFill
                Text { anchors.centerIn: parent; text: "✕"; color: Theme.textPrimary; font.pixelSize: 22 }
                MouseArea {
                    id: closeArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: panel.closeRequested()
                }
            }
        }

        Column {
            width: parent.width
            spacing: 8
            Text {
                visible: !!(panel.eventData && panel.eventData.location)
                text: "📍 " + (panel.eventData ? panel.eventData.location : "")
                color: Theme.eventLabel
                font.pixelSize: 18
            }
            Text {
                objectName: "detailDate"
                visible: text !== ""
                text: {
                    var d = panel.formattedDate(panel.eventData ? panel.eventData.eventDate : "")
                    return d === "" ? "" : "📅 " + d
                }
                color: Theme.eventLabel
                font.pixelSize: 18
            }
        }

        Text {
            text: "THỐNG KÊ"
            color: Theme.textEventMeta
            font.pixelSize: 16
            font.bold: true
            font.letterSpacing: 2
        }

        Flow {
            id: statsGrid
            width: parent.width
            spacing: 16
            StatTile {
                objectName: "photoTile"
                value: String(panel.photoCount)
                caption: "📸 Ảnh đã chụp"
            }
            StatTile {
                objectName: "printTile"
                value: String(panel.printCount)
                caption: "🖨️ Ảnh đã in"
            }
            StatTile {
                objectName: "modeTile"
                value: panel._modeInfo.icon
                caption: panel._modeInfo.text
            }
            StatTile {
                objectName: "pendingTile"
                value: String(panel.pendingCount)
                caption: "☁️ Chờ upload"
            }
        }

        Column {
            width: parent.width
            spacing: 12
            PanelButton {
                objectName: "detailSettingsButton"
                label: "⚙  Cài đặt"
                tint: Theme.accent
                onClicked: panel.settingsClicked(panel.eventId)
            }
            PanelButton {
                objectName: "detailRenameButton"
                label: "✏  Đổi tên"
                onClicked: panel.renameRequested(panel.eventId)
            }
            PanelButton {
                objectName: "detailDeleteButton"
                label: "🗑  Xoá sự kiện"
                tint: Theme.dangerTint
                onClicked: panel.deleteRequested(panel.eventId)
            }
        }
    }
}
