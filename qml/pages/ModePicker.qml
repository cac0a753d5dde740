pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import "../theme"

// Start page: the operator chooses the free event booth or the paid studio
// booth. The window stores the choice and opens the dashboard.
Item {
    id: page

    signal photoboothSelected()
    signal studioSelected()

    // Drifting circles move only while this is the shown page.
    readonly property bool _animate: StackView.view ? StackView.status === StackView.Active
                                                    : visible

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.0; color: Theme.modeBackdropTop }
            GradientStop { position: 1.0; color: Theme.modeBackdropBottom }
        }
    }

    // The circles bob in steps of 150 ms rather than every frame: they are
    // faint and slow, and every step repaints the screen under them, which on
    // an idle booth is most of its work.
    property double _driftStart: Date.now()
    Timer {
        objectName: "modeDriftStep"
        interval: 150
        repeat: true
        running: page._animate
        onTriggered: {
            var elapsed = Date.now() - page._driftStart
            for (var i = 0; i < circles.count; ++i) {
                var circle = circles.itemAt(i) as ModeCircle
                if (circle)
                    circle.bob(elapsed)
            }
        }
    }

    Repeater {
        id: circles
        model: 12
        delegate: ModeCircle {}
    }

    component ModeCircle: Rectangle {
        id: circle
        required property int index
        // An even whole number: Qt Quick's software adaptation blits a circle
        // of even diameter as one picture, while an odd one is painted as four
        // corners with a 1-px cross of fills between them that rounds apart
        // from the corners (the bob moves it by fractions) and shows as seams.
        readonly property int size: 80 + 2 * Math.round(((index * 37) % 220) / 2)
        width: size
        height: size
        radius: size / 2
        color: Theme.lightFill
        opacity: 0.035 + (index % 3) * 0.01
        x: ((index * 317 + 90) % Math.max(1, page.width)) - size / 2
        y: ((index * 211 + 70) % Math.max(1, page.height)) - size / 2
        transform: Translate { id: drift }

        // Up and down by the circle's own amplitude, one way in legMs, eased
        // at the turns.
        function bob(elapsed) {
            var amplitude = 40 + (circle.index % 4) * 15
            var legMs = 6000 + circle.index * 700
            drift.y = amplitude * Math.sin(Math.PI * elapsed / legMs)
        }
    }

    component ModeTile: Rectangle {
        id: tile
        property string icon: ""
        property string line1: ""
        property string line2: ""
        property string note: ""
        property color tint: Theme.accent
        signal clicked()
        width: page.width * 0.20
        height: page.height * 0.26
        radius: 28
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.lighter(tile.tint, area.containsMouse ? 1.25
                                                                                        : 1.1) }
            GradientStop { position: 1; color: Qt.darker(tile.tint, 1.35) }
        }
        border.color: Qt.lighter(tint, 1.5)
        border.width: area.containsMouse ? 3 : 1
        scale: area.pressed ? 0.97 : 1
        Behavior on scale { NumberAnimation { duration: 100 } }
        Column {
            anchors.centerIn: parent
            spacing: tile.height * 0.03
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: tile.icon
                font.pixelSize: tile.height * 0.22
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: tile.line1
                color: Theme.textPrimary
                font.pixelSize: tile.height * 0.085
                font.bold: true
                font.letterSpacing: 2
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: tile.line2
                color: Theme.textPrimary
                font.pixelSize: tile.height * 0.14
                font.bold: true
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: tile.note
                color: Theme.textPrimary
                font.pixelSize: tile.height * 0.065
            }
        }
        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: tile.clicked()
        }
    }

    Column {
        anchors.centerIn: parent
        spacing: page.height * 0.025

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Quorlenta"
            color: Theme.textPrimary
            font.pixelSize: page.height * 0.07
            font.bold: true
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Khoảnh khắc đẹp, in ngay tại chỗ"
            color: Theme.textModeCaption
            font.pixelSize: page.height * 0.024
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Chọn chế độ sử dụng"
            color: Theme.textPrimary
            font.pixelSize: page.height * 0.03
            font.bold: true
            bottomPadding: page.height * 0.02
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: page.width * 0.04
            ModeTile {
                objectName: "photoboothTile"
                icon: "📸"
                line1: "PHOTOBOOTH"
                line2: "SỰ KIỆN"
                note: "Chụp ảnh — không thu phí"
                tint: Theme.studioModeTint
                onClicked: page.photoboothSelected()
            }
            ModeTile {
                objectName: "studioTile"
                icon: "💰"
                line1: "PHOTOBOOTH"
                line2: "STUDIO"
                note: "Chụp ảnh — có tính phí"
                tint: Theme.selfModeTint
                onClicked: page.studioSelected()
            }
        }
    }

    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: page.height * 0.04
        text: "Powered by Quorlenta"
        color: Theme.textMuted
        font.pixelSize: page.height * 0.018
    }
}
