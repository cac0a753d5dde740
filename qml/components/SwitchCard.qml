import QtQuick
import "../theme"

// A settings card with a title, a description and an on/off switch; a tap
// anywhere on the card flips it.
//
// With a `settingKey` the card keeps that "true"/"false" app setting itself:
// it reads the stored value once, when it is built, stores each flip and shows
// the settings page's short confirmation (toastOn / toastOff). Without one it
// only emits toggled(); the owner stores the value and sets `checked`.
//
// `look` keeps the drawing each group of settings sections has always had:
// "feature"  a large card under its own `heading`, switch on the right;
// "result"   the result page's options, green while on;
// "studio"   the studio-mode sections of the general tab, a slimmer card;
// "device"   the device sections, switch on the left, no hover shade;
// "payment"  the payment and print settings rows, without a border.
Column {
    id: card

    property string look: "studio"
    property string heading: ""
    property string title: ""
    property string description: ""
    property bool checked: false

    property string settingKey: ""
    property string toastOn: ""
    property string toastOff: ""
    property var settingsPage: null

    signal toggled()

    readonly property bool _hasEventManager: typeof eventManager !== "undefined" && !!eventManager

    Component.onCompleted: {
        if (settingKey !== "")
            checked = appSettings.value(settingKey) === "true"
    }

    function _flip() {
        if (settingKey === "") {
            toggled()
            return
        }
        var value = !checked
        if (_hasEventManager)
            appSettings.setValue(settingKey, value ? "true" : "false")
        else
            console.warn("[Settings] eventManager missing: cannot store", settingKey)
        checked = value
        if (settingsPage && settingsPage.show)
            settingsPage.show(value ? toastOn : toastOff)
    }

    readonly property var _looks: ({
        feature: { minHeight: 110, padding: 40, margin: 24, spacing: 8, titleSize: 22,
                   descriptionSize: 17, fill: Theme.featureCardBackground,
                   hoverFill: Theme.featureCardHover, borderOn: Theme.accent,
                   borderOff: Theme.cardBorder, borderWidth: 2, switchWidth: 84,
                   switchHeight: 44, switchOn: Theme.accent, switchOff: Theme.switchOff,
                   switchCompact: false, switchSlides: false, switchLeft: false, hover: true },
        result: { minHeight: 96, padding: 32, margin: 20, spacing: 6, titleSize: 20,
                  descriptionSize: 16, fill: Theme.resultCardBackground,
                  hoverFill: Theme.hoverFill, borderOn: Theme.success,
                  borderOff: Theme.veil19, borderWidth: 1, switchWidth: 72,
                  switchHeight: 38, switchOn: Theme.success, switchOff: Theme.resultSwitchOff,
                  switchCompact: false, switchSlides: true, switchLeft: false, hover: true },
        studio: { minHeight: 84, padding: 32, margin: 20, spacing: 6, titleSize: 18,
                  descriptionSize: 15, fill: Theme.studioCardBackground,
                  hoverFill: Theme.studioCardHover, borderOn: Theme.accent,
                  borderOff: Theme.settingsCardBorder, borderWidth: 1, switchWidth: 64,
                  switchHeight: 34, switchOn: Theme.accent, switchOff: Theme.cardBorder,
                  switchCompact: true, switchSlides: true, switchLeft: false, hover: true },
        device: { minHeight: 96, padding: 40, margin: 20, spacing: 6, titleSize: 20,
                  descriptionSize: 16, fill: Theme.settingsCardBackground,
                  hoverFill: Theme.settingsCardBackground, borderOn: Theme.deviceAccent,
                  borderOff: Theme.deviceCardBorder, borderWidth: 2, switchWidth: 64,
                  switchHeight: 34, switchOn: Theme.deviceAccent, switchOff: Theme.switchOff,
                  switchCompact: true, switchSlides: true, switchLeft: true, hover: false },
        payment: { minHeight: 84, padding: 28, margin: 20, textGap: 16, spacing: 6,
                   titleSize: 19, descriptionSize: 16, fill: Theme.settingsCardBackground,
                   hoverFill: Theme.hoverFill, borderOn: "transparent",
                   borderOff: "transparent", borderWidth: 0, switchWidth: 72,
                   switchHeight: 36, switchOn: Theme.accent, switchOff: Theme.payToggleOff,
                   switchCompact: false, switchSlides: true, switchLeft: false, hover: true }
    })
    readonly property var _style: _looks[look] || _looks.studio
    // Room between the text and a switch on the right.
    readonly property real _textGap: _style.textGap !== undefined ? _style.textGap : _style.margin

    width: parent ? parent.width : 600
    spacing: 14

    Text {
        visible: card.heading !== ""
        text: card.heading
        color: Theme.textPrimary
        font.pixelSize: 24
        font.bold: true
    }

    Rectangle {
        objectName: "switchCard"
        width: card.width
        height: Math.max(card._style.minHeight, textColumn.implicitHeight + card._style.padding)
        radius: 12
        color: area.containsMouse ? card._style.hoverFill : card._style.fill
        border.color: card.checked ? card._style.borderOn : card._style.borderOff
        border.width: card._style.borderWidth

        ToggleSwitch {
            id: toggleSwitch
            objectName: "settingSwitch"
            width: card._style.switchWidth
            height: card._style.switchHeight
            compact: card._style.switchCompact
            animated: card._style.switchSlides
            checkedColor: card._style.switchOn
            uncheckedColor: card._style.switchOff
            x: card._style.switchLeft ? card._style.margin
                                      : parent.width - width - card._style.margin
            anchors.verticalCenter: parent.verticalCenter
            checked: card.checked
        }

        Column {
            id: textColumn
            x: card._style.switchLeft ? toggleSwitch.x + toggleSwitch.width + card._style.margin
                                      : card._style.margin
            width: card._style.switchLeft ? parent.width - x - card._style.margin
                                          : toggleSwitch.x - card._textGap - x
            anchors.verticalCenter: parent.verticalCenter
            spacing: card._style.spacing
            Text {
                width: parent.width
                text: card.title
                color: Theme.textPrimary
                font.pixelSize: card._style.titleSize
                font.bold: true
                wrapMode: Text.WordWrap
            }
            Text {
                width: parent.width
                visible: text !== ""
                text: card.description
                color: Theme.textSecondary
                font.pixelSize: card._style.descriptionSize
                wrapMode: Text.WordWrap
            }
        }

        // Over the switch as well: the whole card is one control.
        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: card._style.hover
            cursorShape: card.look === "studio" ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: card._flip()
        }
    }
}
