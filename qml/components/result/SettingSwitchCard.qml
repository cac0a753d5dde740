import QtQuick

// One switch of the general settings tab: a card with a title, a description
// and a switch. A tap flips it, stores "true" or "false" and shows the
// settings page's toast. The stored value is read once, when the card is built.
Rectangle {
    id: card

    property string title: ""
    property string description: ""
    property string settingKey: ""
    property string onToast: ""
    property string offToast: ""
    property var settingsPage: null
    property bool checked: false

    readonly property bool _hasEventManager: typeof eventManager !== "undefined" && !!eventManager

    Component.onCompleted: checked = appSettings.value(settingKey) === "true"

    function toggle() {
        checked = !checked
        if (_hasEventManager)
            appSettings.setValue(settingKey, checked ? "true" : "false")
        else
            console.warn("SettingSwitchCard: no event manager, " + settingKey + " not stored")
        if (settingsPage && settingsPage.show)
            settingsPage.show(checked ? onToast : offToast)
    }

    width: parent ? parent.width : 600
    implicitHeight: Math.max(96, textColumn.implicitHeight + 32)
    height: implicitHeight
    radius: 12
    color: area.containsMouse ? "#2a2f3a" : "#20242d"
    border.width: 1
    border.color: checked ? "#4caf50" : "#30ffffff"

    Column {
        id: textColumn
        x: 20
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width - 40 - knob.width - 20
        spacing: 6
        Text {
            width: parent.width
            text: card.title
            color: "#ffffff"
            font.pixelSize: 20
            font.bold: true
            wrapMode: Text.Wrap
        }
        Text {
            width: parent.width
            text: card.description
            color: "#9aa3b5"
            font.pixelSize: 16
            wrapMode: Text.Wrap
        }
    }

    Rectangle {
        id: knob
        objectName: "switchTrack"
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        width: 72
        height: 38
        radius: 19
        color: card.checked ? "#4caf50" : "#555a66"
        Rectangle {
            width: 30
            height: 30
            radius: 15
            y: 4
            x: card.checked ? parent.width - width - 4 : 4
            color: "#ffffff"
            Behavior on x { NumberAnimation { duration: 120 } }
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: card.toggle()
    }
}
