import QtQuick

// Session ids as the real manager makes them: none for an empty identifier.
QtObject {
    property var calls: []
    property bool failing: false
    property int _next: 0

    function reset() { calls = []; failing = false; _next = 0 }

    function createSession(eventId, hwid) {
        var c = calls.slice()
        c.push({ eventId: eventId, hwid: hwid })
        calls = c
        if (failing || !hwid)
            return ""
        _next += 1
        return "S" + eventId + "-" + _next
    }
}
