import QtQuick

// Asks for a PIN before a locked settings tab opens. Stand-in: grants at once.
Item {
    signal granted(int tabIndex)

    function request(tabIndex) {
        granted(tabIndex)
    }
}
