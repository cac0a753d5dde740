import QtQuick

// What the root window shares with the pages it opens: the operator's theme
// colour and dashboard picture, how the design surface is scaled into the
// window, the deployment's admin PIN, and what a page asks the window to do.
// main.qml keeps one, bound to its own properties, and hands it to the pages
// it pushes, which hand it on; a page given none (a page test) keeps its
// default look.
QtObject {
    property color appBgColor
    property string dashboardBgImage: ""
    property string defaultAdminPin: ""
    property real contentScale: 1
    property int designWidth: 0
    property int designHeight: 0

    // Opens the settings page of an event on the window's stack.
    signal settingsRequested(int eventId, int initialTab)
    // Applies and stores the app's background and text colours.
    signal themeColorsChosen(color background, color text)
    // Applies the screen ratio (a preset key or "W:H").
    signal aspectRatioChosen(string ratio)
    // Shows and stores the dashboard's picture ("" clears it).
    signal dashboardBackgroundChosen(string path)
}
