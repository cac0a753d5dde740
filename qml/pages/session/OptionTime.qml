pragma ComponentBehavior: Bound
import QtQuick
import "../../js/CaptureLogic.js" as Logic
import "../../theme"

// Self Booth: the guest chooses how many minutes to shoot.
Item {
    id: page
    objectName: "optionTime"

    signal timeSelected(int minutes)
    signal backClicked()

    readonly property var _events: (typeof eventManager !== "undefined" && eventManager)
                                   ? eventManager : null
    readonly property real s: Math.max(0.1, Math.min(width, height) / 1080)
    readonly property bool portrait: height > width

    // Read once when the page is made.
    property var minuteChoices: [5, 10, 15]
    property string backgroundPath: ""

    Component.onCompleted: {
        minuteChoices = [Logic.positiveInt(appSettings.value("selfbooth_time1"),
                                           appSettings.defaultValue("selfbooth_time1")),
                         Logic.positiveInt(appSettings.value("selfbooth_time2"),
                                           appSettings.defaultValue("selfbooth_time2")),
                         Logic.positiveInt(appSettings.value("selfbooth_time3"),
                                           appSettings.defaultValue("selfbooth_time3"))]
        backgroundPath = appSettings.value("selfbooth_bg_option")
    }

    readonly property var cardColors: [[Theme.optionAccent, Theme.accentStrong], [Theme.secondaryAccent, Theme.secondaryAccentStrong],
                                       [Theme.successMark, Theme.successFill]]

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.optionBackdropTop }
            GradientStop { position: 1; color: Theme.guestBackdropBottom }
        }
    }

    Image {
        objectName: "background"
        anchors.fill: parent
        fillMode: Image.PreserveAspectCrop
        visible: page.backgroundPath !== ""
        source: page.backgroundPath !== "" ? Logic.pictureUrl(page.backgroundPath) : ""
        asynchronous: true
    }

    // Faint circles drifting behind the content.
    Repeater {
        model: 10
        Rectangle {
            id: circle
            required property int index
            readonly property real base: (index * 197) % Math.max(1, page.width)
            width: (120 + (index * 53) % 200) * page.s
            height: width
            radius: width / 2
            color: Theme.lightFill
            opacity: 0.05
            y: (index * 137) % Math.max(1, page.height)
            x: base
            SequentialAnimation on x {
                running: page.visible
                loops: Animation.Infinite
                NumberAnimation {
                    from: circle.base - 60 * page.s
                    to: circle.base + 60 * page.s
                    duration: 7000 + circle.index * 900
                    easing.type: Easing.InOutSine
                }
                NumberAnimation {
                    from: circle.base + 60 * page.s
                    to: circle.base - 60 * page.s
                    duration: 7000 + circle.index * 900
                    easing.type: Easing.InOutSine
                }
            }
        }
    }

    Rectangle {
        objectName: "backButton"
        x: 40 * page.s
        y: 40 * page.s
        width: backText.implicitWidth + 60 * page.s
        height: 90 * page.s
        radius: height / 2
        color: backArea.pressed ? Theme.veil25 : Theme.veil15
        border.color: Theme.veil38
        Text {
            id: backText
            anchors.centerIn: parent
            text: "← Quay lại"
            color: Theme.textPrimary
            font.pixelSize: 34 * page.s
        }
        MouseArea {
            id: backArea
            anchors.fill: parent
            onClicked: page.backClicked()
        }
    }

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        y: page.portrait ? page.height * 0.14 : page.height * 0.12
        spacing: 20 * page.s
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Chọn Thời Gian Chụp"
            color: Theme.textPrimary
            font.pixelSize: 84 * page.s
            font.bold: true
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Bạn muốn chụp trong bao lâu?"
            color: Theme.textGuestCaption
            font.pixelSize: 40 * page.s
        }
    }

    Grid {
        objectName: "cards"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: (page.portrait ? 140 : 90) * page.s
        columns: page.portrait ? 1 : 3
        spacing: 48 * page.s

        Repeater {
            model: 3
            Rectangle {
                id: card
                required property int index
                objectName: "card_" + index
                readonly property int minutes: page.minuteChoices[index]
                width: (page.portrait ? 620 : 440) * page.s
                height: (page.portrait ? 400 : 480) * page.s
                radius: 36 * page.s
                scale: cardArea.pressed ? 0.96 : 1.0
                gradient: Gradient {
                    GradientStop { position: 0; color: page.cardColors[card.index][0] }
                    GradientStop { position: 1; color: page.cardColors[card.index][1] }
                }
                Behavior on scale { NumberAnimation { duration: 90 } }
                Column {
                    anchors.centerIn: parent
                    spacing: 10 * page.s
                    Text {
                        objectName: "minutesText"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: card.minutes
                        color: Theme.textPrimary
                        font.pixelSize: (page.portrait ? 120 : 170) * page.s
                        font.bold: true
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "phút"
                        color: Theme.textOptionTitle
                        font.pixelSize: 44 * page.s
                    }
                    Rectangle {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 200 * page.s
                        height: 70 * page.s
                        radius: height / 2
                        color: Theme.lightFill
                        Text {
                            anchors.centerIn: parent
                            text: "Chọn"
                            color: page.cardColors[card.index][1]
                            font.pixelSize: 34 * page.s
                            font.bold: true
                        }
                    }
                }
                MouseArea {
                    id: cardArea
                    anchors.fill: parent
                    onClicked: page.timeSelected(parent.minutes)
                }
            }
        }
    }
}
