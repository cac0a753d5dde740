import QtQuick
import QtQuick.Controls
import "../components"

// Placeholder of the event dashboard: lists the events by name and offers
// the settings, launch and sign-out requests the window shell handles.
Item {
    id: panel

    property string backgroundImagePath: ""
    property int selectedEventId: -1

    signal eventSelected(int eventId)
    signal settingsClicked(int eventId)
    signal launchEventClicked(int eventId)
    signal logoutRequested()

    Image {
        anchors.fill: parent
        visible: panel.backgroundImagePath !== ""
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        source: {
            var p = panel.backgroundImagePath
            if (p === "")
                return ""
            if (p.startsWith("http") || p.startsWith("file:") || p.startsWith("qrc:"))
                return p
            return "file:///" + p.replace(/\\/g, "/").replace(/^\/+/, "")
        }
    }

    Text {
        x: 80
        y: 60
        text: "Danh sách sự kiện"
        color: "#ffffff"
        font.pixelSize: 56
        font.bold: true
    }
    Text {
        x: 80
        y: 140
        text: "Trang này đang được xây dựng."
        color: "#9aa3b5"
        font.pixelSize: 26
    }

    ListView {
        id: list
        x: 80
        y: 210
        width: parent.width - 160
        height: parent.height - 420
        clip: true
        spacing: 12
        model: (typeof eventManager !== "undefined" && eventManager) ? eventManager.eventModel
                                                                     : null
        delegate: Rectangle {
            required property int eventId
            required property string name
            width: ListView.view.width
            height: 84
            radius: 12
            color: eventId === panel.selectedEventId ? "#1e7eea" : "#232733"
            Text {
                anchors.verticalCenter: parent.verticalCenter
                x: 24
                text: parent.name
                color: "#ffffff"
                font.pixelSize: 30
            }
            MouseArea {
                anchors.fill: parent
                onClicked: {
                    panel.selectedEventId = parent.eventId
                    panel.eventSelected(parent.eventId)
                }
            }
        }
    }

    Row {
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 60
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 40
        NavigationButton {
            objectName: "settingsButton"
            type: "back"
            label: "Cài đặt"
            onClicked: panel.settingsClicked(panel.selectedEventId)
        }
        NavigationButton {
            objectName: "launchButton"
            type: "continue"
            label: "Bắt đầu"
            onClicked: {
                if (panel.selectedEventId > 0)
                    panel.launchEventClicked(panel.selectedEventId)
            }
        }
    }
}
