import QtQuick
import "../theme"

// The large touch button of the guest pages: "back" (dark pill, ◀ first),
// "close" (round ✕) or "continue" (blue pill, ▶ last; also any other type).
Item {
    id: nav

    property string type: "back"
    property real size: 90
    property string label: type === "back" ? "Quay lại" : "Tiếp tục"

    signal clicked()

    readonly property bool _round: type === "close"
    readonly property bool _back: type === "back"

    implicitWidth: _round ? size : pillRow.implicitWidth + 90
    implicitHeight: _round ? size : 135
    width: implicitWidth
    height: implicitHeight

    Rectangle {
        id: face
        objectName: "face"
        anchors.fill: parent
        radius: height / 2
        color: nav._round ? (area.containsMouse ? Theme.error : Theme.scrim40)
                          : nav._back ? (area.containsMouse ? Theme.accent : Theme.controlBackground)
                                      : (area.containsMouse ? Theme.accentHover : Theme.accent)
        border.width: nav._back ? 2 : (nav._round ? 2 : 0)
        border.color: Theme.veil50
    }

    Text {
        visible: nav._round
        anchors.centerIn: parent
        text: "✕"
        color: Theme.textPrimary
        font.pixelSize: Math.max(1, nav.size * 0.42)
        font.bold: true
    }

    Row {
        id: pillRow
        visible: !nav._round
        anchors.centerIn: parent
        spacing: 16
        Text {
            visible: nav._back
            text: "◀"
            color: Theme.textPrimary
            font.pixelSize: 40
            font.bold: true
        }
        Text {
            objectName: "labelText"
            text: nav.label
            color: Theme.textPrimary
            font.pixelSize: 40
            font.bold: true
        }
        Text {
            visible: !nav._back
            text: "▶"
            color: Theme.textPrimary
            font.pixelSize: 40
            font.bold: true
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: nav.clicked()
    }
}
