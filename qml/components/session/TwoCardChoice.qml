import QtQuick
import QtQuick.Controls
import QtQuick.Window
import "../../components"

// A guest page choosing between two cards: a tap selects, continue confirms
// (dimmed and inert until a card is selected), back leaves at any time.
Item {
    id: page

    property string title: ""
    property string backgroundPicture: ""
    // Each card: { id, title, subtitle, emoji, thumbnail }.
    property var cards: []
    property string selectedId: ""

    signal confirmed(string cardId)
    signal backClicked()

    readonly property bool _active: StackView.view ? StackView.status === StackView.Active
                                                   : visible
    readonly property color _themeColor: (Window.window && Window.window.appBgColor !== undefined)
                                         ? Window.window.appBgColor : "#1a1d23"

    function confirm() {
        if (selectedId !== "")
            confirmed(selectedId)
    }

    SessionBackdrop {
        picture: page.backgroundPicture
        baseColor: page._themeColor
        animate: page._active
    }

    PageTitle { text: page.title }

    Row {
        anchors.centerIn: parent
        anchors.verticalCenterOffset: 30
        spacing: 110
        Repeater {
            model: page.cards
            ChoiceCard {
                required property var modelData
                objectName: "card_" + modelData.id
                title: modelData.title
                subtitle: modelData.subtitle
                emoji: modelData.emoji
                thumbnail: modelData.thumbnail
                selected: page.selectedId === modelData.id
                onClicked: page.selectedId = modelData.id
            }
        }
    }

    NavigationButton {
        objectName: "backButton"
        type: "back"
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.margins: 40
        onClicked: page.backClicked()
    }

    NavigationButton {
        objectName: "continueButton"
        type: "continue"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 40
        opacity: page.selectedId !== "" ? 1.0 : 0.35
        Behavior on opacity { NumberAnimation { duration: 200 } }
        onClicked: page.confirm()
    }
}
