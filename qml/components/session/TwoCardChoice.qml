pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import "../../components"
import "../../theme"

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
    // The window's theme colour (the default one when none is given).
    property ShellState shell: null
    readonly property color _themeColor: shell ? shell.appBgColor : Theme.sessionBackground

    function confirm() {
        if (selectedId !== "")
            confirmed(selectedId)
    }

    SessionBackdrop {
        picture: page.backgroundPicture
        baseColor: page._themeColor
        animate: page._active
    }

    PageTitle {
        id: pageTitle
        objectName: "pageTitle"
        text: page.title
    }

    // Cards are 620 high and grow 6 % when chosen.
    readonly property real _cardsHeight: 620 * 1.06
    readonly property real _titleBottom: pageTitle.y + pageTitle.height

    Row {
        objectName: "cardRow"
        anchors.horizontalCenter: parent.horizontalCenter
        // Centred as designed where there is room; on a low (21:9) surface the
        // cards shrink to fit below the title instead of covering it.
        scale: Math.min(1, (page.height - page._titleBottom - 40) / page._cardsHeight)
        y: Math.max(page.height / 2 + 30,
                    page._titleBottom + 20 + page._cardsHeight * scale / 2) - height / 2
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
