import QtQuick
import QtQuick.Window
import QtTest
import "../../../qml/components"
import "../../../qml/js/SessionFlow.js" as SessionFlow

TestCase {
    id: testCase
    name: "LayoutSelection"
    when: windowShown

    // Writes only what changes: every stored setting is a database write.
    function setSetting(key, value) {
        if (eventManager.getAppSetting(key, "\u0001") !== value)
            eventManager.setAppSetting(key, value)
    }

    property var host: null
    property var page: null
    property int eventId: 0
    property string layoutsDir: ""

    Component {
        id: hostComponent
        Window {
            width: 1920
            height: 1080
            visible: true
            // What the program's window hands its pages: no dashboard picture.
            readonly property ShellState shell: ShellState { dashboardBgImage: "" }
        }
    }

    Component {
        id: framePicture
        Rectangle {
            property alias label: text.text
            border.color: "white"
            border.width: 6
            Text {
                id: text
                anchors.centerIn: parent
                color: "white"
                font.pixelSize: 40
                font.bold: true
            }
        }
    }

    SignalSpy { id: selectedSpy; signalName: "layoutSelected" }

    function entry(name, w, h, slots) {
        var meta = {}
        if (w !== undefined) { meta.width = w; meta.height = h }
        if (slots !== undefined) meta.slot_count = slots
        return { fileName: name, path: "file:///l/" + name, metadata: meta }
    }

    function names(rows) { return rows.map(function(r) { return r.fileName }) }

    // ---- pure rules ----

    function test_rows_data() {
        var all = [entry("Cuoi__strip.png", 600, 1800, 4), entry("Cuoi__std.png", 1200, 1800, 2),
                   entry("plain.png"), entry("__odd.PNG", 1800, 1200, 0),
                   entry("Tiec__edge.png", 380, 1000, 3)]
        return [
            { tag: "strips only", entries: all, type: "5x15", coll: "",
              names: ["Cuoi__strip.png", "Tiec__edge.png"] },
            { tag: "standard only (no size counts as standard)", entries: all, type: "10x15",
              coll: "", names: ["Cuoi__std.png", "plain.png", "__odd.PNG"] },
            { tag: "no format keeps all", entries: all, type: "", coll: "",
              names: ["Cuoi__strip.png", "Cuoi__std.png", "plain.png", "__odd.PNG",
                      "Tiec__edge.png"] },
            { tag: "one collection", entries: all, type: "", coll: "Cuoi",
              names: ["Cuoi__strip.png", "Cuoi__std.png"] },
            { tag: "collection and format", entries: all, type: "5x15", coll: "Cuoi",
              names: ["Cuoi__strip.png"] },
            { tag: "unprefixed files are Khác", entries: all, type: "", coll: "Khác",
              names: ["plain.png", "__odd.PNG"] },
            { tag: "nothing", entries: [], type: "", coll: "", names: [] }
        ]
    }

    function test_rows(data) {
        var rows = SessionFlow.layoutRows(data.entries, data.type, data.coll)
        compare(names(rows), data.names)
        for (var i = 0; i < rows.length; ++i) {
            var r = rows[i]
            verify(r.slotCount >= 1)
            if (r.fileName === "plain.png" || r.fileName === "__odd.PNG")
                compare(r.slotCount, 3)
            if (r.fileName === "Cuoi__strip.png") {
                compare(r.slotCount, 4)
                compare(r.layoutWidth, 600)
                compare(r.layoutHeight, 1800)
            }
        }
    }

    function test_categoryOf_data() {
        return [
            { tag: "prefix", name: "Cuoi__hoa.png", cat: "Cuoi" },
            { tag: "upper-case extension", name: "Tết__mai.PNG", cat: "Tết" },
            { tag: "first separator wins", name: "A__B__c.png", cat: "A" },
            { tag: "leading separator", name: "__x.png", cat: "Khác" },
            { tag: "no separator", name: "x.png", cat: "Khác" },
            { tag: "separator at the end", name: "x__.png", cat: "x" }
        ]
    }

    function test_categoryOf(data) {
        compare(SessionFlow.categoryOf(data.name), data.cat)
    }

    function test_carouselMetrics_data() {
        return [
            { tag: "classic", n: 0, spacing: 0.047, slot: Math.round(Math.min(700 * 0.62,
                                                                         1920 * 0.34)),
              scale: 2.4 },
            { tag: "3", n: 3, spacing: 0.047, scale: 1.5 },
            { tag: "5", n: 5, spacing: 0.047, scale: 2.0 },
            { tag: "7", n: 7, spacing: 0.047, scale: 2.4 },
            { tag: "11", n: 11, spacing: 0.025, scale: 3.2 },
            { tag: "13", n: 13, spacing: 0.015, scale: 3.8 },
            { tag: "15", n: 15, spacing: 0.015, scale: 4.4 }
        ]
    }

    function test_carouselMetrics(data) {
        var spacing = SessionFlow.carouselSpacingFraction(data.n)
        fuzzyCompare(spacing, data.spacing, 1e-9)
        var px = 1920 * spacing
        var slot = SessionFlow.carouselSlotWidth(data.n, 1920, 700, px)
        if (data.slot !== undefined)
            compare(slot, data.slot)
        else
            compare(slot, Math.round(Math.min((1920 - px * (data.n - 1)) / data.n, 700 * 0.62)))
        compare(SessionFlow.currentItemScale(data.n), data.scale)
        // n slots with their spacing always fit across.
        if (data.n > 0)
            verify(data.n * slot + (data.n - 1) * px <= 1920 + data.n)
    }

    function test_previewCountParsing_data() {
        return [
            { tag: "15", text: "15", n: 15 }, { tag: "empty", text: "", n: 0 },
            { tag: "text", text: "many", n: 0 }, { tag: "negative", text: "-3", n: 0 },
            { tag: "outside the list", text: "9", n: 9 }
        ]
    }

    function test_previewCountParsing(data) {
        compare(SessionFlow.previewCount(data.text), data.n)
    }

    // ---- the page with the real layout listing ----

    function writeLayout(name, w, h, slots, color) {
        var picture = framePicture.createObject(host.contentItem, {
            width: w / 6, height: h / 6, color: color, label: name.split("__").pop()
        })
        waitForRendering(picture)
        grabImage(picture).save(layoutsDir + "/" + name)
        picture.destroy()
        var side = layoutsDir + "/" + name.replace(/\.png$/i, ".json")
        var slotList = []
        for (var i = 0; i < slots; ++i)
            slotList.push({ x: 10, y: 10 + i * 100, width: 80, height: 80 })
        verify(eventManager.writeTextFile(side, JSON.stringify({
            width: w, height: h, slot_count: slots, slots: slotList })))
    }

    function initTestCase() {
        verify(eventManager.createEvent("Khung hình", "Đà Nẵng", "2026-12-30"))
        eventId = eventManager.eventModel.getEventId(0)
        var raw = eventManager.getEventDetails(eventId).rawPath
        var parts = raw.split("/")
        if (parts[parts.length - 1] === "Originals")
            parts.pop()
        layoutsDir = parts.join("/") + "/Layouts"
        host = hostComponent.createObject(null)
        writeLayout("Cuoi__hong.png", 1200, 1800, 4, "#c2185b")
        writeLayout("Cuoi__xanh.png", 1200, 1800, 2, "#1565c0")
        writeLayout("Cuoi__strip.png", 600, 1800, 3, "#2e7d32")
        writeLayout("Sinhnhat__vang.png", 1200, 1800, 1, "#f9a825")
        host.destroy()
        host = null
    }

    function create(props, settings) {
        var s = settings || {}
        setSetting("layout_preview_count", s.count || "0")
        setSetting("layout_selection_bg_image", "")
        setSetting("layout_title_bg_image", "")
        host = hostComponent.createObject(null)
        var component = Qt.createComponent(
                    Qt.resolvedUrl("../../../qml/pages/session/LayoutSelection.qml"))
        verify(component.status === Component.Ready, component.errorString())
        props.width = 1920
        props.height = 1080
        props.shell = host.shell
        page = component.createObject(host.contentItem, props)
        verify(page !== null)
        selectedSpy.target = page
        selectedSpy.clear()
    }

    function cleanup() {
        if (page) { page.destroy(); page = null }
        if (host) { host.destroy(); host = null }
        wait(0)
    }

    function modelNames() {
        var out = []
        for (var i = 0; i < page.layoutModel.count; ++i)
            out.push(page.layoutModel.get(i).fileName)
        return out.sort()
    }

    function test_listing_data() {
        return [
            { tag: "standard prints of one collection", type: "10x15", coll: "Cuoi",
              names: ["Cuoi__hong.png", "Cuoi__xanh.png"] },
            { tag: "strips", type: "5x15", coll: "", names: ["Cuoi__strip.png"] },
            { tag: "everything", type: "", coll: "",
              names: ["Cuoi__hong.png", "Cuoi__strip.png", "Cuoi__xanh.png",
                      "Sinhnhat__vang.png"] },
            { tag: "a collection without layouts", type: "", coll: "Tet", names: [] }
        ]
    }

    function test_listing(data) {
        create({ eventId: eventId, frameType: data.type, collectionId: data.coll })
        tryCompare(page, "_layoutsLoading", false)
        compare(modelNames(), data.names)
        compare(findChild(page, "emptyState").visible, data.names.length === 0)
        compare(findChild(page, "continueButton").visible, data.names.length > 0)
        compare(findChild(page, "positionText").visible, data.names.length > 1)
        compare(findChild(page, "dots").visible, data.names.length > 1)
        if (data.names.length === 0) {
            mouseClick(findChild(page, "continueButton"))
            compare(selectedSpy.count, 0)
            return
        }
        // The first layout is selected at once.
        var first = page.layoutModel.get(0)
        compare(page.selectedLayoutPath, first.path)
        compare(page.selectedSlotCount, first.slotCount)
        verify(first.path.indexOf("file:///") === 0)
        if (page.layoutModel.count > 1) {
            mouseClick(findChild(page, "nextButton"))
            compare(page.carousel.currentIndex, 1)
            compare(page.selectedLayoutPath, page.layoutModel.get(1).path)
            compare(findChild(page, "positionText").text, "2 / " + page.layoutModel.count)
        }
        mouseClick(findChild(page, "continueButton"))
        compare(selectedSpy.count, 1)
        compare(selectedSpy.signalArguments[0][0], page.selectedLayoutPath)
        compare(selectedSpy.signalArguments[0][1], page.selectedSlotCount)
        compare(selectedSpy.signalArguments[0][2], "")
        compare(selectedSpy.signalArguments[0][3], 0)
    }

    function test_noEventShowsEmptyAtOnce() {
        create({ eventId: -1, frameType: "" })
        compare(page._layoutsLoading, false)
        verify(findChild(page, "emptyState").visible)
        verify(!findChild(page, "loadingState").visible)
    }

    function test_repliesAndCounts_data() {
        return [
            { tag: "one layout: no counter, no dots", count: 1, counter: false, dots: false },
            { tag: "twenty", count: 20, counter: true, dots: true },
            { tag: "twenty-one: counter, no dots", count: 21, counter: true, dots: false }
        ]
    }

    function test_repliesAndCounts(data) {
        create({ eventId: 999999, frameType: "" })
        // An unknown event answers at once with nothing; a reply for another
        // event is ignored.
        tryCompare(page, "_layoutsLoading", false)
        page._layoutsLoading = true
        var list = []
        for (var i = 0; i < data.count; ++i)
            list.push(entry("L" + i + ".png", 1200, 1800, 2))
        eventManager.layoutsReady(eventId, list)
        compare(page.layoutModel.count, 0)
        compare(page._layoutsLoading, true)
        eventManager.layoutsReady(999999, list)
        compare(page._layoutsLoading, false)
        compare(page.layoutModel.count, data.count)
        compare(findChild(page, "positionText").visible, data.counter)
        compare(findChild(page, "dots").visible, data.dots)
        compare(findChild(page, "continueButton").opacity, 1.0)
        compare(findChild(page, "previousButton").opacity, 0.20)
        // A second reply appends and keeps the guest's choice.
        if (data.count > 1)
            page.selectLayout(1)
        var chosen = page.selectedLayoutPath
        eventManager.layoutsReady(999999, [entry("late.png", 1200, 1800, 2)])
        compare(page.layoutModel.count, data.count + 1)
        compare(page.selectedLayoutPath, chosen)
    }

    function test_tapSelects() {
        create({ eventId: eventId, frameType: "" })
        tryCompare(page, "_layoutsLoading", false)
        tryCompare(page.carousel, "moving", false)
        waitForRendering(page)
        var cell = findChild(page.carousel, "layoutCell_1")
        verify(cell !== null)
        mouseClick(cell)
        tryCompare(page.carousel, "currentIndex", 1)
        compare(page.selectedLayoutPath, page.layoutModel.get(1).path)
    }

    function test_screenshots() {
        if (!screenshotDir)
            skip("no screenshot folder")
        create({ eventId: eventId, frameType: "" }, { count: "0" })
        tryCompare(page, "_layoutsLoading", false)
        wait(300)
        grabImage(page).save(screenshotDir + "/layout_selection.png")
        cleanup()
        create({ eventId: eventId, frameType: "", showBackButton: true }, { count: "5" })
        tryCompare(page, "_layoutsLoading", false)
        page.selectLayout(2)
        wait(300)
        grabImage(page).save(screenshotDir + "/layout_selection_five.png")
        cleanup()
        create({ eventId: -1, frameType: "" })
        wait(100)
        grabImage(page).save(screenshotDir + "/layout_selection_empty.png")
    }
}
