import QtQuick
import "../components"

// Placeholder of the start page's mode choice: event mode or studio mode.
Item {
    id: page

    signal photoboothSelected()
    signal studioSelected()

    PagePlaceholder {
        anchors.fill: parent
        title: "Chọn chế độ"
        note: ""
    }

    Row {
        anchors.centerIn: parent
        anchors.verticalCenterOffset: 160
        spacing: 60
        NavigationButton {
            objectName: "photoboothButton"
            type: "continue"
            label: "Chế độ Sự kiện"
            onClicked: page.photoboothSelected()
        }
        NavigationButton {
            objectName: "studioButton"
            type: "continue"
            label: "Chế độ Studio"
            onClicked: page.studioSelected()
        }
    }
}
