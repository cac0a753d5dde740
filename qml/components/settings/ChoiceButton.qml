import QtQuick
import "../../js/Theme.js" as Theme

// A flat settings button; `active` paints it blue (the chosen option).
Rectangle {
    id: button

    property string text: ""
    property bool active: false
    property int fontSize: 17

    signal clicked()

    width: Math.max(56, label.implicitWidth + 36)
    height: 46
    radius: 8
    opacity: enabled ? 1 : 0.4
    color: active ? (area.pressed ? Theme.choiceSelectedFill : Theme.accentFill)
                  : (area.pressed ? Theme.choicePressed : (area.containsMouse ? Theme.choiceHover : Theme.hoverFill))
    border.color: active ? Theme.choiceSelectedBorder : Theme.cardBorder

    Text {
        id: label
        anchors.centerIn: parent
        text: button.text
        color: Theme.textPrimary
        font.pixelSize: button.fontSize
        font.bold: true
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
