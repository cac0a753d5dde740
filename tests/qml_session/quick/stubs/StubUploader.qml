import QtQuick

QtObject {
    property var collages: []
    property string rawPath: ""

    function reset() { collages = []; rawPath = "" }
    function setCurrentEventRawPath(path) { rawPath = path }
    function uploadCollage(filePath, hwid, eventId, sessionId) {
        var c = collages.slice()
        c.push({ path: filePath, hwid: hwid, eventId: eventId, sessionId: sessionId })
        collages = c
    }
}
