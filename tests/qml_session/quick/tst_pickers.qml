import QtQuick
import QtQuick.Window
import QtTest
import "../../../qml/components"

TestCase {
    id: testCase
    name: "Pickers"
    when: windowShown

    // Writes only what changes: every stored setting is a database write.
    function setSetting(key, value) {
        if (eventManager.getAppSetting(key, "\u0001") !== value)
            eventManager.setAppSetting(key, value)
    }

    property var host: null
    property var page: null

    Component {
        id: hostComponent
        Window {
            width: 1920
            height: 1080
            visible: true
            // The theme colour the program's window hands its pages.
            readonly property ShellState shell: ShellState { appBgColor: "#23304a" }
        }
    }

    SignalSpy { id: spyA }
    SignalSpy { id: spyB }
    SignalSpy { id: backSpy; signalName: "backClicked" }

    function create(file, settings) {
        for (var key in settings)
            setSetting(key, settings[key])
        host = hostComponent.createObject(null)
        var component = Qt.createComponent(
                    Qt.resolvedUrl("../../../qml/pages/session/" + file + ".qml"))
        verify(component.status === Component.Ready, component.errorString())
        page = component.createObject(host.contentItem,
                                      { width: 1920, height: 1080, shell: host.shell })
        verify(page !== null)
        backSpy.target = page
        backSpy.clear()
        waitForRendering(page)
    }

    function cleanup() {
        if (page) { page.destroy(); page = null }
        if (host) { host.destroy(); host = null }
        wait(0)
    }

    function shoot(name) {
        if (!screenshotDir)
            return
        wait(150)
        grabImage(page).save(screenshotDir + "/" + name + ".png")
    }

    // A real picture on disk for the background and thumbnail rows.
    function writePicture(name) {
        var path = tempDir + "/" + name + ".png"
        var probe = Qt.createQmlObject('import QtQuick; Rectangle { width: 64; height: 96; '
                                       + 'color: "#e0457b" }', host.contentItem)
        waitForRendering(probe)
        grabImage(probe).save(path)
        probe.destroy()
        return path
    }

    function test_twoCards_data() {
        return [
            { tag: "self booth", file: "SessionModePicker", card: "selfbooth",
              other: "photobooth", signal: "selfBoothChosen", otherSignal: "photoboothChosen",
              property: "selectedMode" },
            { tag: "photobooth", file: "SessionModePicker", card: "photobooth",
              other: "selfbooth", signal: "photoboothChosen", otherSignal: "selfBoothChosen",
              property: "selectedMode" },
            { tag: "strip", file: "FrameTypePicker", card: "5x15", other: "10x15",
              signal: "frameTypeChosen", otherSignal: "", property: "selectedFrameType",
              arg: "5x15" },
            { tag: "standard", file: "FrameTypePicker", card: "10x15", other: "5x15",
              signal: "frameTypeChosen", otherSignal: "", property: "selectedFrameType",
              arg: "10x15" }
        ]
    }

    function test_twoCards(data) {
        create(data.file, { frametype_bg_image: "", sessionmode_thumbnail_selfbooth: "",
                            sessionmode_thumbnail_photobooth: "",
                            frametype_thumbnail_5x15: "", frametype_thumbnail_10x15: "" })
        spyA.target = page
        spyA.signalName = data.signal
        spyA.clear()
        if (data.otherSignal) {
            spyB.target = page
            spyB.signalName = data.otherSignal
            spyB.clear()
        }
        var cont = findChild(page, "continueButton")
        compare(page[data.property], "")
        // Continue before a choice does nothing.
        mouseClick(cont)
        compare(spyA.count, 0)
        tryCompare(cont, "opacity", 0.35)
        // The first tap on the other card, then the wanted one: only selection.
        mouseClick(findChild(page, "card_" + data.other))
        mouseClick(findChild(page, "card_" + data.card))
        compare(page[data.property], data.card)
        compare(spyA.count, 0)
        verify(findChild(page, "card_" + data.card).selected)
        verify(!findChild(page, "card_" + data.other).selected)
        tryCompare(cont, "opacity", 1.0)
        mouseClick(cont)
        compare(spyA.count, 1)
        if (data.arg)
            compare(spyA.signalArguments[0][0], data.arg)
        if (data.otherSignal)
            compare(spyB.count, 0)
        mouseClick(findChild(page, "backButton"))
        compare(backSpy.count, 1)
    }

    function test_pictures_data() {
        return [
            { tag: "no pictures", picture: false, missing: false },
            { tag: "pictures that load", picture: true, missing: false },
            { tag: "pictures that do not load", picture: false, missing: true }
        ]
    }

    function test_pictures(data) {
        host = hostComponent.createObject(null)
        var path = data.picture ? writePicture("thumb") : (data.missing ? "/nowhere/x.png" : "")
        host.destroy()
        host = null
        create("FrameTypePicker", { frametype_bg_image: path,
                                    frametype_thumbnail_5x15: path,
                                    frametype_thumbnail_10x15: "" })
        var card = findChild(page, "card_5x15")
        tryCompare(card, "thumbnailShown", data.picture)
        compare(findChild(card, "cardEmoji").visible, !data.picture)
        compare(findChild(page, "backdropGradient").visible, !data.picture)
        compare(findChild(findChild(page, "card_10x15"), "cardEmoji").visible, true)
    }

    function test_collections_data() {
        return [
            { tag: "blanks and a trailing separator", value: " Cưới | |Sinh nhật|",
              list: ["Cưới", "Sinh nhật"], columns: 2 },
            { tag: "four: three columns", value: "A|B|C|D", list: ["A", "B", "C", "D"],
              columns: 3, rows: 2 },
            { tag: "only separators", value: " | |", list: [], columns: 0 },
            { tag: "one", value: "Tết", list: ["Tết"], columns: 1 }
        ]
    }

    function test_collections(data) {
        create("CollectionPicker", { frame_categories: data.value, collection_bg_image: "" })
        compare(page.collectionList, data.list)
        compare(page.columns, data.columns)
        compare(findChild(page, "emptyMessage").visible, data.list.length === 0)
        compare(findChild(page, "collectionGrid").visible, data.list.length > 0)
        if (data.rows) {
            var grid = findChild(page, "collectionGrid")
            compare(grid.contentHeight, data.rows * page.cellHeight)
        }
        if (data.list.length > 0) {
            spyA.target = page
            spyA.signalName = "collectionChosen"
            spyA.clear()
            // The cell named last is in view only in a single-row grid.
            var last = data.list[data.rows ? 0 : data.list.length - 1]
            mouseClick(findChild(page, "collection_" + last))
            compare(spyA.count, 1)
            compare(spyA.signalArguments[0][0], last)
        }
        spyB.target = page
        spyB.signalName = "closeClicked"
        spyB.clear()
        mouseClick(findChild(page, "closeButton"))
        compare(spyB.count, 1)
    }

    function test_screenshots() {
        if (!screenshotDir)
            skip("no screenshot folder")
        create("SessionModePicker", {})
        mouseClick(findChild(page, "card_photobooth"))
        shoot("session_mode_picker")
        cleanup()
        create("FrameTypePicker", { frametype_bg_image: "", frametype_thumbnail_5x15: "" })
        shoot("frame_type_picker")
        cleanup()
        create("CollectionPicker",
               { frame_categories: "Cưới|Sinh nhật|Kỷ yếu|Giáng sinh rực rỡ ánh đèn" })
        shoot("collection_picker")
        cleanup()
        create("CollectionPicker", { frame_categories: "" })
        shoot("collection_picker_empty")
    }
}
