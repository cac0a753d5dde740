import QtQuick

// The camera calls of the guest pages, recorded; setters refuse what is
// listed in "refused" (property names: "ev", "iso", "tv").
QtObject {
    property bool isConnected: true
    property bool isLiveViewActive: true
    property string iso: ""
    property var isoList: []
    property string shutterSpeed: ""
    property var shutterSpeedList: []
    property string aperture: ""
    property string exposureCompensation: ""
    property var exposureCompensationList: []
    property string colorTemperature: ""
    property string whiteBalance: ""
    property bool mirrorMode: false
    property var refused: []
    property var storagePaths: []
    property var sessionIds: []
    property var setterCalls: []
    property int viewers: 0

    signal frameReady(var frame)
    signal captureCompleted()

    function reset() {
        isConnected = true; isLiveViewActive = true
        iso = ""; isoList = []; shutterSpeed = ""; shutterSpeedList = []
        aperture = ""; exposureCompensation = ""; exposureCompensationList = []
        colorTemperature = ""; whiteBalance = ""; mirrorMode = false
        refused = []; storagePaths = []; sessionIds = []; setterCalls = []; viewers = 0
    }

    function _record(kind, value) {
        var c = setterCalls.slice()
        c.push(kind + "=" + value)
        setterCalls = c
        return refused.indexOf(kind) < 0
    }

    function setSessionStoragePath(path) {
        var c = storagePaths.slice(); c.push(path); storagePaths = c
    }
    function setCurrentSessionId(id) {
        var c = sessionIds.slice(); c.push(id); sessionIds = c
    }
    function addLiveViewViewer() { viewers += 1 }
    function removeLiveViewViewer() { viewers -= 1 }
    function setMirrorMode(on) { mirrorMode = on }
    function setExposureCompensation(v) {
        if (!_record("ev", v)) return false
        exposureCompensation = v; return true
    }
    function setIso(v) {
        if (!_record("iso", v)) return false
        iso = v; return true
    }
    function setShutterSpeed(v) {
        if (!_record("tv", v)) return false
        shutterSpeed = v; return true
    }
}
