import QtQuick
import QtQuick.Controls
import QtTest
import "../../../qml/js/cloud/FrameCategories.js" as Categories
import "../../../qml/js/cloud/Placement.js" as Placement

// The frames tab and its shared layout pieces on a real event with real
// layout files (small generated PNGs with side files).
TestCase {
    id: testCase
    name: "FramesTab"
    when: windowShown
    width: 1600
    height: 1000

    property int eventId: 0
    property string rawPath: ""
    property var tab: null

    ApplicationWindow {
        id: window
        width: 1600
        height: 1000
        visible: true
        color: "#1a1d23"

    // A stand-in for the settings page: the notice functions and eventData.
    Item {
        id: fakePage
        anchors.fill: parent
        property var eventData: null
        property var notices: []
        signal eventDataUpdated(int eventId)
        function show(msg) { notices.push("ok:" + msg) }
        function showError(msg) { notices.push("error:" + msg) }
        function showWarning(msg) { notices.push("warning:" + msg) }
    }
    }

    function initTestCase() {
        verify(eventManager.createEvent("Khung frame test", "Huế", "2026-12-21"))
        eventId = eventManager.eventModel.getEventId(0)
        verify(eventId > 0)
        rawPath = eventManager.getEventDetails(eventId).rawPath
        verify(rawPath !== "")
    }

    function init() {
        testFiles.clearLayouts(rawPath)
        eventManager.setAppSetting("frame_categories", "")
        eventManager.setAppSetting("frame_category_enabled", "false")
        fakePage.notices = []
        fakePage.eventData = eventManager.getEventDetails(eventId)
    }

    function cleanup() {
        // A failed step may leave the editor's session open.
        eventManager.cancelHolePunchSession()
        if (tab) {
            tab.destroy()
            tab = null
        }
        var lib = library()
        if (lib)
            lib.destroy()
        wait(0)
    }

    function library() {
        for (var i = 0; i < fakePage.children.length; ++i) {
            if (fakePage.children[i].objectName === "layoutLibrary")
                return fakePage.children[i]
        }
        return null
    }

    function createTab(categoryMode) {
        eventManager.setAppSetting("frame_category_enabled", categoryMode ? "true" : "false")
        var component = Qt.createComponent("../../../qml/pages/settings/FramesTab.qml")
        verify(component.status === Component.Ready, component.errorString())
        var item = component.createObject(fakePage, { settingsPage: fakePage,
                                                      width: 1500, height: 900 })
        verify(item !== null)
        tab = item
        verify(library() !== null)
        return item
    }

    function listedNames() {
        var lib = library()
        var names = []
        for (var i = 0; i < lib.entries.length; ++i)
            names.push(lib.entries[i].fileName)
        return names.sort()
    }

    function waitForNames(expected) {
        var lib = library()
        tryVerify(function() {
            return JSON.stringify(listedNames()) === JSON.stringify(expected.slice().sort())
        }, 120000, "listed " + JSON.stringify(listedNames()))
    }

    function shoot(item, name) {
        if (!screenshotDir)
            return
        // Frame pictures load asynchronously; give them a moment before the grab.
        wait(300)
        var image = grabImage(window.contentItem.parent ? window.contentItem.parent : item)
        image.save(screenshotDir + "/" + name + ".png")
    }

    // ---- naming rules ----

    function test_categoryNames_data() {
        return [
            { tag: "prefixed", file: "Tiệc__hoa.png", category: "Tiệc", own: "hoa" },
            { tag: "prefix at position 0", file: "__hoa.png", category: "Khác", own: "__hoa" },
            { tag: "no prefix", file: "hoa.png", category: "Khác", own: "hoa" },
            { tag: "upper-case extension", file: "Cưới__a__b.PNG", category: "Cưới", own: "a__b" },
            { tag: "no extension", file: "Nhóm__x", category: "Nhóm", own: "x" }
        ]
    }

    function test_categoryNames(data) {
        compare(Categories.categoryOf(data.file), data.category)
        compare(Categories.ownNameOf(data.file), data.own)
    }

    function test_nextCategoryName_data() {
        return [
            { tag: "none", list: [], next: "Category 1" },
            { tag: "1 and 3 gives 4", list: ["Category 1", "Category 3"], next: "Category 4" },
            { tag: "gap kept", list: ["Category 2"], next: "Category 3" },
            { tag: "own names", list: ["Tiệc", "Cưới"], next: "Category 3" }
        ]
    }

    function test_nextCategoryName(data) {
        compare(Categories.nextCategoryName(data.list), data.next)
    }

    function test_uniqueAndParsing_data() {
        return [
            { tag: "free", cat: "Tiệc", base: "hoa", listed: ["a.png"], name: "Tiệc__hoa" },
            { tag: "taken, any case", cat: "Tiệc", base: "hoa", listed: ["tiệc__HOA.png"],
              name: "Tiệc__hoa_1" },
            { tag: "two taken", cat: "Tiệc", base: "hoa",
              listed: ["Tiệc__hoa.png", "Tiệc__hoa_1.png"], name: "Tiệc__hoa_2" },
            { tag: "other group has no prefix", cat: "Khác", base: "hoa", listed: ["hoa.png"],
              name: "hoa_1" }
        ]
    }

    function test_uniqueAndParsing(data) {
        compare(Categories.uniqueFrameName(data.cat, data.base, data.listed), data.name)
    }

    function test_parseAndThumbnail() {
        compare(Categories.parseCategories(" a | |b|| c "), ["a", "b", "c"])
        compare(Categories.parseCategories(""), [])
        compare(Categories.thumbnailSource(""), "")
        compare(Categories.thumbnailSource("file:///x/y.png"), "file:///x/y.png")
        compare(Categories.thumbnailSource("http://h/y.png"), "http://h/y.png")
        compare(Categories.thumbnailSource("/home/a/t.png"), "file:///home/a/t.png")
        compare(Categories.thumbnailSource("C:\\pics\\t.png"), "file:///C:/pics/t.png")
    }

    // ---- the tab on a real event ----

    function test_listSelectAndDelete() {
        var a = testFiles.makeLayout(rawPath, "alpha.png", 300, 450, 2)
        var b = testFiles.makeLayout(rawPath, "beta.png", 300, 450, 4)
        verify(a !== "" && b !== "")
        var item = createTab(false)
        waitForNames(["alpha.png", "beta.png"])
        var grid = findChild(item, "allFramesGrid")
        tryCompare(grid, "count", 2)
        shoot(fakePage, "frames_tab")

        // A tile click makes it the event's layout and opens its action bar.
        var lib = library()
        var entry = lib.entries[0].fileName === "beta.png" ? lib.entries[0] : lib.entries[1]
        item.tileClicked(entry.path, entry.fileName)
        compare(eventManager.getEventDetails(eventId).selectedLayout, entry.path)
        compare(fakePage.eventData.selectedLayout, entry.path)
        verify(item.isActive(entry.path))
        compare(lib._frameActionSelected.fileName, "beta.png")
        verify(findChild(item, "frameActionBar").visible)
        shoot(fakePage, "frames_action_bar")
        // The same tile again closes the bar.
        item.tileClicked(entry.path, entry.fileName)
        compare(lib._frameActionSelected, null)

        // Select mode: select all, delete through the confirmation.
        item.setSelectMode(true)
        item.selectAll()
        compare(item.selectedCount, 2)
        compare(findChild(item, "toolLabel").text, "2 đã chọn")
        var dialog = findChild(item, "layoutDeleteDialog")
        dialog.openFor(Object.keys(item.selectedPaths))
        compare(findChild(dialog.contentItem, "deleteQuestion").text, "Xóa 2 khung hình?")
        dialog.confirm()
        verify(!item.selectMode)
        compare(item.selectedCount, 0)
        verify(!testFiles.exists(a))
        verify(!testFiles.exists(b))
        waitForNames([])
    }

    function test_renameFromDialog() {
        testFiles.makeLayout(rawPath, "old.png", 300, 450)
        var item = createTab(false)
        waitForNames(["old.png"])
        var lib = library()
        var path = lib.entries[0].path
        item.tileClicked(path, "old.png")
        var dialog = findChild(item, "layoutRenameDialog")
        dialog.openFor("old", path)
        var field = findChild(dialog.contentItem, "renameField")
        field.text = "   "
        verify(!findChild(dialog.contentItem, "renameConfirmButton").enabled)
        field.text = "  mới  "
        dialog.confirm()
        waitForNames(["mới.png"])
        compare(lib._frameActionSelected, null)
    }

    function test_categoryLifecycle() {
        eventManager.setAppSetting("frame_categories", "Tiệc|Category 1")
        testFiles.makeLayout(rawPath, "Tiệc__a.png", 300, 450)
        testFiles.makeLayout(rawPath, "Tiệc__b.png", 300, 450)
        testFiles.makeLayout(rawPath, "Tiệc__c.png", 300, 450)
        testFiles.makeLayout(rawPath, "lẻ.png", 300, 450)
        eventManager.setAppSetting("cate_thumb_Tiệc", "/tmp/thumb.png")
        eventManager.setAppSetting("cate_template_Tiệc", "true")
        var item = createTab(true)
        var lib = library()
        waitForNames(["Tiệc__a.png", "Tiệc__b.png", "Tiệc__c.png", "lẻ.png"])
        compare(lib.framesOfCategory("Tiệc").length, 3)
        shoot(fakePage, "frames_tab_categories")

        // A name already in the list is refused with a notice.
        verify(!lib.renameCategory("Tiệc", " Category 1 "))
        compare(fakePage.notices[fakePage.notices.length - 1], "error:Tên nhóm đã tồn tại")

        verify(lib.renameCategory("Tiệc", "  Cưới "))
        compare(eventManager.getAppSetting("frame_categories", ""), "Cưới|Category 1")
        compare(eventManager.getAppSetting("cate_thumb_Cưới", ""), "/tmp/thumb.png")
        compare(eventManager.getAppSetting("cate_thumb_Tiệc", "x"), "")
        verify(!lib.categoryByTemplate("Cưới"))
        waitForNames(["Cưới__a.png", "Cưới__b.png", "Cưới__c.png", "lẻ.png"])

        // Adding after "Category 1" with two groups gives "Category 3".
        lib.addCategory()
        compare(item.categoryList, ["Cưới", "Category 1", "Category 3"])

        lib.toggleCategoryTemplate("Category 3")
        compare(eventManager.getAppSetting("cate_template_Category 3", ""), "true")
        compare(fakePage.notices[fakePage.notices.length - 1],
                "ok:Nhóm \"Category 3\": chụp theo mẫu")
        lib.toggleCategoryTemplate("Category 3")
        compare(fakePage.notices[fakePage.notices.length - 1],
                "ok:Nhóm \"Category 3\": chụp manual (theo Số ảnh chụp)")

        // Deleting a group keeps its frames' names and clears its thumbnail.
        lib.deleteCategory("Cưới")
        compare(item.categoryList, ["Category 1", "Category 3"])
        compare(eventManager.getAppSetting("cate_thumb_Cưới", "x"), "")
        verify(testFiles.exists(testFiles.tempDir()) && listedNames().indexOf("Cưới__a.png") >= 0)
    }

    // A name that cannot be stored or used in a file name is refused with a
    // notice before anything changes: the list, the thumbnail, the frames.
    function test_categoryNameRefused_data() {
        return [ { tag: "slash", name: "Cưới/Tiệc" }, { tag: "backslash", name: "Cưới\\Tiệc" },
                 { tag: "bar", name: "Cưới|Tiệc" },
                 // The part before "__" would be taken for the frames' category.
                 { tag: "double underscore", name: "Tiệc__mới" } ]
    }

    function test_categoryNameRefused(data) {
        eventManager.setAppSetting("frame_categories", "Tiệc|Category 1")
        eventManager.setAppSetting("cate_thumb_Tiệc", "/tmp/thumb.png")
        testFiles.makeLayout(rawPath, "Tiệc__a.png", 300, 450)
        createTab(true)
        var lib = library()
        waitForNames(["Tiệc__a.png"])
        verify(!lib.renameCategory("Tiệc", data.name))
        compare(fakePage.notices[fakePage.notices.length - 1],
                "error:Tên nhóm không được chứa /, \\, | hoặc __")
        compare(eventManager.getAppSetting("frame_categories", ""), "Tiệc|Category 1")
        compare(eventManager.getAppSetting("cate_thumb_Tiệc", ""), "/tmp/thumb.png")
        wait(300)
        compare(listedNames(), ["Tiệc__a.png"])
        compare(lib.framesOfCategory("Tiệc").length, 1)
    }

    function test_categorySwitchStored() {
        var item = createTab(false)
        item.toggleCategoryMode()
        compare(eventManager.getAppSetting("frame_category_enabled", ""), "true")
        compare(fakePage.notices[fakePage.notices.length - 1], "ok:Đã bật: Chọn theo nhóm")
        item.toggleCategoryMode()
        compare(eventManager.getAppSetting("frame_category_enabled", ""), "false")
        compare(fakePage.notices[fakePage.notices.length - 1], "ok:Đã tắt: Chọn theo nhóm")
    }

    function test_pendingCategoryUploadGetsUniqueName() {
        eventManager.setAppSetting("frame_categories", "Tiệc")
        testFiles.makeLayout(rawPath, "Tiệc__hoa.png", 300, 450)
        var item = createTab(true)
        var lib = library()
        waitForNames(["Tiệc__hoa.png"])
        // The upload picker records the frame's base name, then the frame is listed.
        var pending = {}
        pending["hoa"] = "Tiệc"
        lib._pendingCategoryUploads = pending
        testFiles.makeLayout(rawPath, "Hoa.png", 300, 450)
        lib.refreshLayouts()
        waitForNames(["Tiệc__hoa.png", "Tiệc__Hoa_1.png"])
        compare(Object.keys(lib._pendingCategoryUploads).length, 0)

        // The picker's URLs are percent-encoded; the pending key is the decoded,
        // lower-case base name. A frame that never gets listed stays pending.
        lib.uploadCategoryFiles(["file:///nowhere/Hoa%20%C4%90%E1%BB%8F.PNG"], "Tiệc")
        compare(lib._pendingCategoryUploads["hoa đỏ"], "Tiệc")
        // Without an event nothing is uploaded or recorded.
        fakePage.eventData = null
        lib.uploadCategoryFiles(["file:///nowhere/khac.png"], "Tiệc")
        verify(lib._pendingCategoryUploads["khac"] === undefined)
    }

    function test_holePunchQueue() {
        var p1 = testFiles.makeLayout(rawPath, "o1.png", 200, 300)
        var p2 = testFiles.makeLayout(rawPath, "o2.png", 200, 300)
        var p3 = testFiles.makeLayout(rawPath, "o3.png", 200, 300)
        var item = createTab(false)
        var lib = library()
        var editor = findChild(lib, "holePunchEditor")
        eventManager.layoutNeedsHolePunch(eventId, p1, "")
        eventManager.layoutNeedsHolePunch(eventId, p2, "")
        eventManager.layoutNeedsHolePunch(eventId, p3, "")
        eventManager.layoutNeedsHolePunch(eventId, p2, "")       // already queued
        eventManager.layoutNeedsHolePunch(eventId + 999, p3, "") // another event
        compare(lib._holePunchQueue.length, 3)
        tryCompare(editor, "visible", true)
        compare(editor.pngPath, p1)
        var strip = findChild(lib, "holePunchTaskStrip")
        verify(strip.visible)
        compare(findChild(lib, "holePunchTaskLabel").text, "Frame chờ đục lỗ (3):")
        shoot(fakePage, "frames_holepunch_queue")

        // A failed commit keeps the queue; a successful one moves to the next frame.
        eventManager.holePunchCommitFinished(false, p1, "boom")
        wait(0)
        compare(lib._holePunchQueue.length, 3)
        eventManager.holePunchCommitFinished(true, p1, "")
        tryVerify(function() { return lib._holePunchQueue.length === 2 })
        tryCompare(editor, "pngPath", p2)
        verify(editor.visible)
        editor.cancel()
    }

    function test_reprocessDialog() {
        var item = createTab(false)
        var lib = library()
        var dialog = findChild(lib, "reprocessDialog")
        eventManager.layoutReprocessStarted(4)
        tryCompare(dialog, "visible", true)
        eventManager.layoutReprocessProgress(1, 4, "a.png")
        compare(findChild(dialog.contentItem, "reprocessCount").text, "1 / 4 layouts")
        eventManager.layoutReprocessFinished(4)
        tryCompare(dialog, "visible", false)
    }

    // ---- default placement ----

    function test_placementDefaults_data() {
        return [
            { tag: "2362x3543 at 600 dpi", printer: "DS-RX1", w: 2362, h: 3543,
              qr: 213 / 2362, font: 1.5 / (3543 / 600 * 25.4) },
            { tag: "1181x1772 keeps the family's dpi", printer: "", w: 1181, h: 1772,
              qr: 213 / 1181, font: 1.5 / (1772 / 600 * 25.4) },
            { tag: "QW410 family at 300 dpi", printer: "Printer QW410", w: 1200, h: 1800,
              qr: 106 / 1200, font: 1.5 / (1800 / 300 * 25.4) },
            { tag: "QW-410 spelling", printer: "QW-410 #2", w: 1200, h: 1800,
              qr: 106 / 1200, font: 1.5 / (1800 / 300 * 25.4) },
            { tag: "lower case is the same family", printer: "qw410", w: 1200, h: 1800,
              qr: 106 / 1200, font: 1.5 / (1800 / 300 * 25.4) },
            { tag: "landscape uses the shorter side", printer: "", w: 1772, h: 1181,
              qr: 213 / 1181, font: 1.5 / (1181 / 600 * 25.4) }
        ]
    }

    function test_placementDefaults(data) {
        var dpi = Placement.dpiForFamily(printerConfig.isQw410Printer(data.printer))
        fuzzyCompare(Placement.defaultQrSize(data.w, data.h, dpi), data.qr, 1e-9)
        fuzzyCompare(Placement.defaultFontSize(data.h, dpi), data.font, 1e-9)
    }

    function test_placementSliderRanges() {
        var qr = Placement.qrSliderRange(100, 500, 800)
        compare(qr.from, 40)
        compare(qr.to, 160)
        qr = Placement.qrSliderRange(300, 500, 800)   // capped at 80 % of the shorter side
        compare(qr.from, 120)
        compare(qr.to, 400)
        var font = Placement.fontSliderRange(0.01)
        compare(font.from, 0.01)
        compare(font.to, 0.03)
        font = Placement.fontSliderRange(0.1)
        fuzzyCompare(font.from, 0.04, 1e-12)
        compare(font.to, 0.14)
    }

    function openPlacement(item, path) {
        var dialog = findChild(item, "placementDialog")
        dialog.openFor(path)
        tryCompare(dialog, "placed", true)
        return dialog
    }

    function test_placementDialogStoresAndRestores() {
        var path = testFiles.makeLayout(rawPath, "place.png", 1181, 1772)
        var item = createTab(false)
        var dialog = openPlacement(item, path)
        compare(dialog.frameW, 1181)
        fuzzyCompare(dialog.defaultQrSize, 213 / 1181, 1e-9)
        var s = Math.min(dialog.areaW, dialog.areaH)
        compare(dialog.qrSide, Math.max(40, Math.floor(213 / 1181 * s + 0.5)))
        var qrBox = findChild(dialog.contentItem, "qrBox")
        var dtBox = findChild(dialog.contentItem, "dateTimeBox")
        // Defaults: QR bottom right inside A, the date-time box left of it, bottoms aligned.
        verify(qrBox.x + qrBox.width <= dialog.areaW && qrBox.y + qrBox.height <= dialog.areaH)
        verify(dtBox.x + dtBox.width <= qrBox.x)
        compare(dtBox.y + dtBox.height, qrBox.y + qrBox.height)
        shoot(dialog.contentItem, "placement_dialog")

        // Move the boxes, pick a colour, save.
        qrBox.x = 20
        qrBox.y = 30
        dtBox.x = 50
        dtBox.y = 200
        dialog.textColor = "#ffff00"
        var aw = dialog.areaW
        var ah = dialog.areaH
        var side = dialog.qrSide
        var dtW = dtBox.width
        verify(dialog.save())
        verify(!dialog.visible)
        compare(fakePage.notices[fakePage.notices.length - 1],
                "ok:Đã lưu vị trí mặc định cho khung này")
        var meta = eventManager.loadLayoutMetadata(path)
        fuzzyCompare(meta.qrDefault.x, 20 / aw, 1e-9)
        fuzzyCompare(meta.qrDefault.y, 30 / ah, 1e-9)
        fuzzyCompare(meta.qrDefault.size, side / s, 1e-9)
        fuzzyCompare(meta.dateTimeDefault.x, (50 + dtW / 2) / aw, 1e-9)
        fuzzyCompare(meta.dateTimeDefault.fontSize, dialog.defaultFontSize, 1e-9)
        compare(meta.dateTimeDefault.color, "#ffff00")

        // Opening again places the boxes where they were saved.
        dialog = openPlacement(item, path)
        compare(qrBox.x, 20)
        compare(qrBox.y, 30)
        compare(dtBox.x, 50)
        compare(dtBox.y, 200)
        compare(dialog.textColor, "#ffff00")

        // Without the QR box the stored QR placement goes; the date-time one stays.
        dialog.qrEnabled = false
        verify(dialog.save())
        meta = eventManager.loadLayoutMetadata(path)
        verify(meta.qrDefault === undefined || !(Number(meta.qrDefault.size) > 0))
        verify(meta.dateTimeDefault.fontSize > 0)
    }

    function test_placementWithoutSideFileAndFailedSave() {
        var picture = testFiles.makePicture("loose.png", 200, 300)
        var item = createTab(false)
        var dialog = openPlacement(item, picture)
        compare(dialog.frameW, 1000)
        compare(dialog.frameH, 1500)
        fuzzyCompare(dialog.defaultQrSize, Placement.defaultQrSize(1000, 1500, 600), 1e-12)
        // A picture whose side file cannot be written: the dialog stays open.
        dialog.layoutPath = testFiles.tempDir() + "/missing/none.png"
        verify(!dialog.save())
        verify(dialog.visible)
        compare(fakePage.notices[fakePage.notices.length - 1],
                "error:Lưu vị trí mặc định thất bại")
        dialog.close()
    }
}
