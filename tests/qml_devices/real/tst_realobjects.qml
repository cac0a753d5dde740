import QtQuick
import QtQuick.Controls
import QtTest
import "../../../qml/pages/settings"
import "../../../qml/pages"
import "../../../qml/pages/tools"

// Each device document built, shown and used on the real controller objects
// without a QML warning: names, signal arguments and property writes all meet.
Rectangle {
    id: root
    color: "#1a1d23"
    width: 1920
    height: 1200

    QtObject {
        id: pageStub
        property var eventData: null
        function show(message) {}
        function showError(message) {}
        function eventDataUpdated(id) {}
    }

    Component { id: cameraTab; CameraSettingsTab { anchors.fill: parent } }
    Component { id: printerTab; PrinterSettingsTab { anchors.fill: parent } }
    Component { id: liveViewSection; LiveViewPerformanceSection { width: 1200 } }
    Component { id: manualSection; ManualShootingSection { width: 1200 } }
    Component { id: videoSection; VideoSection { width: 1200 } }
    Component { id: timelapseSection; TimelapseSection { width: 1200 } }
    Component { id: printPage; PrintPage { anchors.fill: parent } }
    Component { id: beautyPage; BeautyFilterTestScreen { anchors.fill: parent } }

    TestCase {
        name: "RealObjects"
        when: windowShown

        function initTestCase() {
            warningLog.install()
        }

        function init() {
            warningLog.take()
        }

        function findChild(item, name) {
            if (!item)
                return null
            if (item.objectName === name)
                return item
            var kids = item.children
            for (var i = 0; i < kids.length; ++i) {
                var found = findChild(kids[i], name)
                if (found)
                    return found
            }
            return null
        }

        function test_documentsLoadWithoutWarnings_data() {
            return [
                { tag: "camera tab", component: cameraTab },
                { tag: "printer tab", component: printerTab },
                { tag: "live view section", component: liveViewSection },
                { tag: "manual capture section", component: manualSection },
                { tag: "video section", component: videoSection },
                { tag: "timelapse section", component: timelapseSection },
                { tag: "print page", component: printPage, plain: true },
                { tag: "beauty page", component: beautyPage, plain: true }
            ]
        }
        function test_documentsLoadWithoutWarnings(data) {
            var item = data.plain ? createTemporaryObject(data.component, root)
                                  : createTemporaryObject(data.component, root,
                                                          { settingsPage: pageStub,
                                                            eventData: ({}) })
            verify(item)
            wait(50)
            compare(warningLog.take(), [])
        }

        // Controls driven against the real objects: the calls and property
        // writes must all resolve.
        function test_controlsReachRealObjects() {
            var tab = createTemporaryObject(cameraTab, root, { settingsPage: pageStub })
            var section = findChild(tab, "liveViewConfigSection")
            verify(section)
            mouseClick(findChild(tab, "connectButton"))
            tab.setMirror(true)
            tab.setMirror(false)
            tab.scanForCapture()
            tab.setWhiteBalanceShift(1, -1)
            var exposure = findChild(tab, "exposureCard")
            exposure.choose("iso", "camera_iso", "400")
            exposure.setShift(0, 0)
            tab.destroy()

            var printer = createTemporaryObject(printerTab, root, { settingsPage: pageStub })
            printer.stepCopies(1)
            printer.setCut(true)
            printer.setCut(false)
            printer.writePrintMode("Black & White - Grayscale")
            printer.writePrintMode("Color - Full RGB Output")
            printer.refreshPrinters()
            tryVerify(function() { return !printer._busy }, 10000)

            var beauty = createTemporaryObject(beautyPage, root)
            beauty.capture()
            beauty.retake()

            var live = createTemporaryObject(liveViewSection, root, { settingsPage: pageStub })
            live.chooseResolution(0)
            live.chooseFps(3)
            live.chooseResolution(1)
            live.chooseFps(0)
            wait(50)
            compare(warningLog.take(), [])
        }
    }
}
