import QtQuick
import "../js/Theme.js" as Theme

// Collapsible titled section. The body exists only while expanded:
// collapsing discards its items and any unsaved input in them.
Item {
    id: section

    property string title: ""
    property Component content: null
    property bool expanded: true

    readonly property real headerHeight: 50

    width: parent ? parent.width : 600
    implicitHeight: headerHeight + (expanded && body.item ? body.item.height + 24 : 0)
    height: implicitHeight

    Rectangle {
        id: header
        objectName: "header"
        width: parent.width
        height: section.headerHeight
        radius: 8
        color: headerArea.containsMouse ? Theme.hoverFill : Theme.settingsCardBackground

        Text {
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.right: arrow.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: section.title
            color: Theme.textPrimary
            font.pixelSize: 20
            font.bold: true
            elide: Text.ElideRight
        }
        Text {
            id: arrow
            objectName: "arrow"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: section.expanded ? "▼" : "▶"
            color: Theme.textSectionArrow
            font.pixelSize: 18
        }
        MouseArea {
            id: headerArea
            anchors.fill: parent
            hoverEnabled: true
            onClicked: section.expanded = !section.expanded
        }
    }

    Loader {
        id: body
        objectName: "body"
        x: 16
        y: section.headerHeight + 12
        width: section.width - 32
        active: section.expanded
        visible: section.expanded
        sourceComponent: section.content
        opacity: 0
        onLoaded: fadeIn.restart()
        NumberAnimation {
            id: fadeIn
            target: body
            property: "opacity"
            from: 0
            to: 1
            duration: 200
        }
    }
}
