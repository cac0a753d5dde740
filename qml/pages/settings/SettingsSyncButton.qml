import QtQuick

// Stand-in until the settings sync button is built.
Item {
    property var settingsPage: null
    implicitWidth: 0
    implicitHeight: 0
}
