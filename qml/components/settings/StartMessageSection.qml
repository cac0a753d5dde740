import QtQuick
import QtQuick.Controls
import "../../theme"

// General tab section "Interface Customization": the open event's message for
// the waiting booth.
Column {
    id: section

    property var eventData: null
    property var settingsPage: null

    readonly property bool _hasEventManager: typeof eventManager !== "undefined"
                                             && eventManager !== null
    readonly property int _eventId: (eventData && eventData.id !== undefined)
                                    ? Number(eventData.id) : 0

    function save(text) {
        if (!_hasEventManager || _eventId <= 0)
            return
        eventManager.updateEventPath(_eventId, "startScreenMessage", text)
        if (settingsPage)
            settingsPage.show("Đã lưu tin nhắn màn hình")
    }

    spacing: 12

    SectionTitle { text: "Interface Customization" }

    SettingsCardFrame {
        width: section.width
        Text {
            text: "Start Screen Message"
            color: Theme.textPrimary
            font.pixelSize: 18
            font.bold: true
        }
        TextField {
            objectName: "startMessageField"
            width: parent.width
            height: 48
            font.pixelSize: 17
            text: (section.eventData && section.eventData.startScreenMessage)
                  ? section.eventData.startScreenMessage : "Tap screen to start"
            placeholderText: "Enter prompt message..."
            onEditingFinished: section.save(text)
        }
        Text {
            width: parent.width
            text: "This message appears when the booth is waiting for a guest."
            color: Theme.textSecondary
            font.pixelSize: 15
            wrapMode: Text.WordWrap
        }
    }
}
