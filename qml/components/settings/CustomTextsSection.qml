pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import ".."
import "SettingsRules.js" as Rules
import "../../theme"

// General tab section "Tuỳ Chỉnh Văn Bản": the waiting screen's and the
// capture screen's prompts, each saved with its own button.
Column {
    id: section

    property var eventData: null
    property var settingsPage: null

    readonly property bool _hasEventManager: typeof eventManager !== "undefined"
                                             && eventManager !== null
    readonly property var cards: [
        { title: "Văn bản màn hình chờ (Landing Page)",
          explanation: "Dòng chữ hiển thị khi chờ khách chạm màn hình để bắt đầu.",
          key: "landing_touch_text",
          notice: "Đã lưu văn bản Landing Page" },
        { title: "Văn bản màn hình chụp (Mode Selection)",
          explanation: "Dòng chữ lớn hiển thị giữa màn hình khi khách chuẩn bị chụp.",
          key: "mode_touch_text",
          notice: "Đã lưu văn bản Mode Selection" }
    ]

    function save(card, text) {
        var value = Rules.textOrDefault(text, appSettings.defaultValue(card.key))
        if (_hasEventManager)
            appSettings.setValue(card.key, value)
        if (settingsPage)
            settingsPage.show(card.notice)
        return value
    }

    spacing: 12

    SectionTitle { text: "Tuỳ Chỉnh Văn Bản" }

    Repeater {
        model: section.cards
        delegate: SettingsCardFrame {
            id: cardFrame
            required property var modelData
            objectName: "textCard_" + modelData.key
            width: section.width
            Text {
                text: cardFrame.modelData.title
                color: Theme.textPrimary
                font.pixelSize: 18
                font.bold: true
            }
            Text {
                width: parent.width
                text: cardFrame.modelData.explanation
                color: Theme.textSecondary
                font.pixelSize: 15
                wrapMode: Text.WordWrap
            }
            Row {
                width: parent.width
                spacing: 12
                TextField {
                    id: field
                    objectName: "textField"
                    width: parent.width - saveButton.width - 12
                    height: 48
                    font.pixelSize: 17
                    text: appSettings.value(cardFrame.modelData.key)
                    placeholderText: appSettings.defaultValue(cardFrame.modelData.key)
                }
                TileButton {
                    look: "choice"
                    id: saveButton
                    objectName: "saveButton"
                    width: 110
                    height: 48
                    text: "Lưu"
                    highlighted: true
                    onClicked: field.text = section.save(cardFrame.modelData, field.text)
                }
            }
        }
    }
}
