import QtQuick
import ".."

// A settings card that flips one "true"/"false" app setting: the heading above,
// then a card with the switch's title, a description line and the switch.
// The stored value is read once when the card is built; each click stores the
// flipped value and shows the settings page's short confirmation.
Column {
    id: card

    property string heading: ""
    property string cardTitle: ""
    property string description: ""
    property string settingKey: ""
    property string toastOn: ""
    property string toastOff: ""
    property var settingsPage: null

    readonly property bool _hasEventManager: typeof eventManager !== "undefined" && eventManager
    property bool checked: appSettings.value(settingKey) === "true"

    function toggle() {
        var value = !checked
        if (_hasEventManager)
            appSettings.setValue(settingKey, value ? "true" : "false")
        else
            console.warn("[Settings] eventManager missing: cannot store", settingKey)
        checked = value
        if (settingsPage && settingsPage.show)
            settingsPage.show(value ? toastOn : toastOff)
    }

    spacing: 14

    Text {
        text: card.heading
        color: "#ffffff"
        font.pixelSize: 24
        font.bold: true
    }

    Rectangle {
        objectName: "switchCard"
        width: card.width
        height: Math.max(110, textColumn.implicitHeight + 40)
        radius: 12
        color: area.containsMouse ? "#2c3140" : "#252a36"
        border.color: card.checked ? "#1e7eea" : "#3a4050"
        border.width: 2

        Column {
            id: textColumn
            anchors.left: parent.left
            anchors.leftMargin: 24
            anchors.right: toggleSwitch.left
            anchors.rightMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Text {
                text: card.cardTitle
                color: "#ffffff"
                font.pixelSize: 22
                font.bold: true
                width: parent.width
                wrapMode: Text.WordWrap
            }
            Text {
                text: card.description
                color: "#9aa3b5"
                font.pixelSize: 17
                width: parent.width
                wrapMode: Text.WordWrap
            }
        }

        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            onClicked: card.toggle()
        }

        ToggleSwitch {
            id: toggleSwitch
            objectName: "settingSwitch"
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            checked: card.checked
            onToggled: card.toggle()
        }
    }
}
