import QtQuick
import QtQuick.Controls
import "../theme"

// The dashboard's top bar: logo, delete, title, settings, launch and new.
// Delete, settings and launch are dimmed and ignore clicks with no selection.
Rectangle {
    id: bar

    property bool hasSelection: false
    // Endless animations run only while the dashboard is the shown page.
    property bool animationsActive: true

    signal deleteClicked()
    signal settingsClicked()
    signal launchClicked()
    signal newEventClicked()
    // Declared for callers; no control of the bar emits them.
    signal renameClicked()
    signal duplicateClicked()
    signal searchTextChanged(string text)
    signal logoutClicked()

    readonly property bool _studio: typeof eventManager !== "undefined" && eventManager
                                    && appSettings.value("payment_enabled") === "true"

    height: 150
    color: Theme.topBarBackground

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.selectedRowFill
    }

    component BarButton: Rectangle {
        id: barButton
        property string icon: ""
        property string label: ""
        property color tint: Theme.hoverFill
        property real dimmedOpacity: 0.3
        property bool usable: true
        property alias hovered: area.containsMouse
        signal clicked()
        width: row.implicitWidth + 48
        height: 72
        radius: 14
        color: area.pressed && usable ? Qt.darker(tint, 1.25)
                                      : (area.containsMouse && usable ? Qt.lighter(tint, 1.15)
                                                                      : tint)
        opacity: usable ? 1 : dimmedOpacity
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 10
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: barButton.icon
                color: Theme.textPrimary
                font.pixelSize: 28
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                visible: text !== ""
                text: barButton.label
                color: Theme.textPrimary
                font.pixelSize: 24
                font.bold: true
            }
        }
        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: barButton.usable ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: if (barButton.usable) barButton.clicked()
        }
    }

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 32
        anchors.verticalCenter: parent.verticalCenter
        spacing: 28

        BoothLogo {
            anchors.verticalCenter: parent.verticalCenter
            width: 120
            height: 70
        }
        BarButton {
            objectName: "deleteButton"
            anchors.verticalCenter: parent.verticalCenter
            icon: "🗑"
            label: "Xóa"
            tint: Theme.dangerTint
            usable: bar.hasSelection
            dimmedOpacity: 0.30
            onClicked: bar.deleteClicked()
        }
        Text {
            objectName: "titleText"
            anchors.verticalCenter: parent.verticalCenter
            text: bar._studio ? "Quorlenta Studio" : "Quorlenta Sự Kiện"
            color: Theme.textPrimary
            font.pixelSize: 40
            font.bold: true
        }
    }

    Row {
        anchors.right: parent.right
        anchors.rightMargin: 32
        anchors.verticalCenter: parent.verticalCenter
        spacing: 20

        BarButton {
            objectName: "settingsButton"
            icon: "⚙"
            label: "Cài Đặt"
            usable: bar.hasSelection
            dimmedOpacity: 0.28
            onClicked: bar.settingsClicked()
        }
        BarButton {
            id: launchButton
            objectName: "launchButton"
            icon: "🚀"
            label: "Khởi Chạy"
            tint: Theme.accent
            usable: bar.hasSelection
            dimmedOpacity: 0.28
            onClicked: bar.launchClicked()
            SequentialAnimation on scale {
                running: bar.hasSelection && !launchButton.hovered && bar.animationsActive
                loops: Animation.Infinite
                onRunningChanged: if (!running) launchButton.scale = 1.0
                NumberAnimation {
                    from: 1.0; to: 1.04; duration: 900; easing.type: Easing.InOutSine
                }
                NumberAnimation {
                    from: 1.04; to: 1.0; duration: 900; easing.type: Easing.InOutSine
                }
            }
        }
        BarButton {
            objectName: "newButton"
            icon: "+"
            label: "Mới"
            tint: Theme.syncTint
            onClicked: bar.newEventClicked()
        }
    }
}
