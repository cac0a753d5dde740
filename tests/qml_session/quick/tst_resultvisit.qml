import QtQuick
import QtQuick.Window
import QtTest
import "../../../qml/components"

// The real session controller with the real guest pages, from the end of
// shooting on: how a visit ends around its print, and that every print is
// counted once, on a recording printer manager whose answers the test plays.
TestCase {
    id: testCase
    name: "ResultVisit"
    when: windowShown

    property var host: null
    property var session: null
    property int eventId: 0
    property string collage: ""

    readonly property var defaults: ({
        payment_enabled: "false", print_immediately_enabled: "false",
        result_screen_countdown: "30", qr_code_enabled: "false",
        datetime_overlay_enabled: "false", selfbooth_enabled: "false",
        merge_frametype_enabled: "false", default_print_qty_enabled: "false",
        filter_enabled: "false", video_enabled: "false", timelapse_enabled: "false",
        idle_timeout_seconds: "180", security_enabled: "false"
    })

    Component {
        id: hostComponent
        Window {
            width: 1920
            height: 1080
            visible: true
            readonly property ShellState shell: ShellState { defaultAdminPin: "2468" }
        }
    }

    // The composed result the visit prints.
    Rectangle {
        id: picture
        width: 600
        height: 400
        color: "#37474f"
        Text {
            anchors.centerIn: parent
            text: "KQ"
            color: "white"
            font.pixelSize: 120
        }
    }

    function setSetting(key, value) {
        if (eventManager.getAppSetting(key, "\u0001") !== value)
            eventManager.setAppSetting(key, value)
    }

    function initTestCase() {
        verify(eventManager.createEvent("Lượt in", "Huế", "2026-12-26"))
        var rows = eventManager.eventModel
        for (var i = 0; i < rows.rowCount(); ++i) {
            var id = rows.getEventId(i)
            if (eventManager.getEventDetails(id).name === "Lượt in")
                eventId = id
        }
        verify(eventId > 0)
        var path = tempDir + "/visit-collage.png"
        var saved = false
        waitForRendering(picture)
        picture.grabToImage(function(result) { saved = result.saveToFile(path) })
        tryVerify(function() { return saved }, 5000, "collage picture written")
        collage = path
    }

    function cleanupTestCase() {
        for (var key in defaults)
            setSetting(key, defaults[key])
    }

    function launch(settings) {
        for (var key in defaults)
            setSetting(key, settings[key] !== undefined ? settings[key] : defaults[key])
        printerManager.reset()
        sessionManager.reset()
        machineIdentity.hwid = "HW-1"
        printerConfig.selectedPrinter = "DS-RX1"
        printerConfig.cutMode = false
        printerConfig.resolution = "600dpi"
        host = hostComponent.createObject(null)
        var component = Qt.createComponent(
                    Qt.resolvedUrl("../../../qml/pages/session/BoothSession.qml"))
        verify(component.status === Component.Ready, component.errorString())
        session = component.createObject(host.contentItem, {
            width: 1920, height: 1080, eventId: eventId,
            eventData: eventManager.getEventDetails(eventId),
            pagesFolder: Qt.resolvedUrl("../../../qml/pages/session/"),
            shell: host.shell
        })
        verify(session !== null)
        tryCompare(session.stack, "busy", false)
        compare(topPage().objectName, "idleScreen")
    }

    function cleanup() {
        if (session) {
            session.destroy()
            session = null
        }
        if (host) {
            host.destroy()
            host = null
        }
        wait(0)
    }

    function topPage() { return session.stack.currentItem }
    function prints() { return printerManager.callsOf("printImageWithSettings") }
    function printCount() { return eventManager.getEventPrintCount(eventId) }

    function click(page, objectName) {
        var item = findChild(page, objectName)
        verify(item !== null, objectName)
        tryVerify(function() { return item.visible && item.enabled }, 5000,
                  objectName + " usable")
        mouseClick(item)
    }

    // Shooting is over: the arrangement page hands the collage on.
    function finishShooting() {
        session.handleSessionCompletion([collage], collage, [])
    }

    function resultPage() {
        tryVerify(function() {
            return topPage().objectName === "resultScreen" && !session.stack.busy
        }, 10000, "the result page")
        var page = topPage()
        tryCompare(findChild(page, "resultImage"), "status", Image.Ready, 5000)
        return page
    }

    function backOnIdle() {
        tryVerify(function() {
            return topPage().objectName === "idleScreen" && session.stack.depth === 1
                    && !session.stack.busy
        }, 10000, "the visit ended on the idle page")
    }

    // With printing immediately on, the result page prints as it opens and the
    // visit ends at once, without waiting for the printer.
    function test_printImmediatelyEndsTheVisit() {
        launch({ payment_enabled: "true", print_immediately_enabled: "true" })
        var visit = session.sessionId
        finishShooting()
        backOnIdle()
        compare(prints().length, 1)
        compare(prints()[0][0], collage)
        compare(prints()[0][1], 2)
        verify(session.sessionId !== "" && session.sessionId !== visit, "a new session id")
    }

    // Every way a print leaves the result page, automatic or by hand: the
    // event's counter grows by the printed photos once, also when the printer
    // answers after the page has gone.
    function test_printsCountedOnce_data() {
        return [
            { tag: "print immediately", settings: { payment_enabled: "true",
                                                   print_immediately_enabled: "true" },
              action: "none", photos: 2 },
            { tag: "studio countdown runs out", settings: { payment_enabled: "true",
                                                           result_screen_countdown: "1" },
              action: "none", photos: 2 },
            { tag: "guest leaves before printing", settings: { payment_enabled: "true" },
              action: "leave", photos: 2 },
            { tag: "the printer fails after the visit: the search prints",
              settings: { payment_enabled: "true" }, action: "leave", fail: true, photos: 2 },
            { tag: "the printer answers while the page is up",
              settings: { payment_enabled: "true" }, action: "printThenLeave", photos: 2 },
            { tag: "event mode print from the dialog", settings: {}, action: "dialog",
              photos: 1 }
        ]
    }

    function test_printsCountedOnce(data) {
        launch(data.settings)
        var before = printCount()
        finishShooting()
        if (data.action !== "none") {
            var page = resultPage()
            if (data.action === "leave") {
                click(page, "newSessionButton")
            } else if (data.action === "printThenLeave") {
                click(page, "paidPrintButton")
                compare(prints().length, 1)
                printerManager.finishPrint(true, "Printed 2 copies")
                compare(printCount(), before + 2)
                click(page, "newSessionButton")
                click(page, "scannedButton")
            } else if (data.action === "dialog") {
                click(page, "printButton")
                click(page, "dialogPrintButton")
                compare(prints().length, 1)
                printerManager.finishPrint(true, "Printed 1 copies")
                compare(printCount(), before + 1)
                click(page, "newSessionButton")
            }
        }
        backOnIdle()
        compare(prints().length, 1)
        if (data.action === "none" || data.action === "leave") {
            compare(printCount(), before)   // the printer has not answered yet
            if (data.fail) {
                printerManager.finishPrint(false, "Print failed: offline")
                var search = printerManager.callsOf("autoFindAndPrint")
                compare(search.length, 1)
                compare(search[0][0], collage)
                compare(search[0][1], 2)
                compare(printCount(), before)
            }
            printerManager.finishPrint(true, "Printed 2 copies")
        }
        compare(printCount(), before + data.photos)
        // A later answer belongs to some other print.
        printerManager.finishPrint(true, "Printed 2 copies")
        compare(printCount(), before + data.photos)
        compare(printerManager.callsOf("autoFindAndPrint").length, data.fail ? 1 : 0)
    }
}
