import QtQuick
import "../theme"

// The program's mark: a rounded tile with a lens and the initial.
Item {
    id: logo
    implicitWidth: 120
    implicitHeight: 70

    Rectangle {
        id: tile
        anchors.centerIn: parent
        width: Math.min(logo.width, logo.height)
        height: width
        radius: width * 0.24
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.logoGradientStart }
            GradientStop { position: 1; color: Theme.logoGradientEnd }
        }
        Rectangle {
            anchors.centerIn: parent
            width: parent.width * 0.56
            height: width
            radius: width / 2
            color: "transparent"
            border.color: Theme.lightBorder
            border.width: Math.max(2, parent.width * 0.07)
            Text {
                anchors.centerIn: parent
                text: "Q"
                color: Theme.textPrimary
                font.pixelSize: parent.width * 0.55
                font.bold: true
            }
        }
        Rectangle {
            x: parent.width * 0.7
            y: parent.height * 0.14
            width: parent.width * 0.12
            height: width
            radius: width / 2
            color: Theme.lightFill
        }
    }
}
