import QtQuick
import "../js/EditFocus.js" as EditFocus
import "../theme"

// Collapsible titled section. The body exists only while expanded: before
// collapsing takes its items away, the edit of a field in it is ended, so
// the field stores what it shows (or refuses it with its notice).
Item {
    id: section

    property string title: ""
    property Component content: null
    property bool expanded: true
    // Follows expanded once the edit inside the body has been ended (set, not
    // bound, so that the body cannot go before the edit is ended).
    property bool _bodyShown: true

    Component.onCompleted: _bodyShown = expanded
    onExpandedChanged: {
        if (!expanded)
            EditFocus.finishEditing(section.Window.activeFocusItem, body)
        _bodyShown = expanded
    }

    readonly property real headerHeight: 50

    width: parent ? parent.width : 600
    implicitHeight: headerHeight + (expanded && body.item ? (body.item as Item).height + 24 : 0)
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

    // The body is built by a Repeater with a 0/1 model rather than a Loader:
    // a Qt 6.4 Loader refuses components bound to their document.
    Item {
        id: body
        objectName: "body"
        readonly property Item item: bodyRepeater.count > 0 ? bodyRepeater.itemAt(0) : null
        x: 16
        y: section.headerHeight + 12
        width: section.width - 32
        height: item ? item.height : 0
        visible: section.expanded
        opacity: 0
        Repeater {
            id: bodyRepeater
            model: section._bodyShown ? 1 : 0
            delegate: section.content
            onItemAdded: function(index, item) {
                item.width = Qt.binding(function() { return body.width })
                fadeIn.restart()
            }
        }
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
