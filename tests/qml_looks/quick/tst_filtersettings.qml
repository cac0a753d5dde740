import QtQuick
import QtQuick.Controls
import QtTest
import "../../../qml/theme"

// The filter settings: the two general-tab switches and the filter tab's
// libraries, on the real filter and sticker managers.
Item {
    id: root
    width: 1840
    height: 1000

    TestCase {
        id: testCase
        name: "FilterSettings"
        when: windowShown

        QtObject {
            id: fakePage
            property var messages: []
            function show(msg) { messages = messages.concat([msg]) }
            function showError(msg) {}
            function showWarning(msg) {}
        }

        function load(file, props) {
            var component = Qt.createComponent(
                        Qt.resolvedUrl("../../../qml/pages/settings/" + file))
            verify(component.status === Component.Ready, component.errorString())
            var item = createTemporaryObject(component, root, props || {})
            verify(item !== null)
            waitForRendering(item)
            return item
        }

        function shoot(item, name) {
            if (!screenshotDir)
                return
            var done = false
            item.grabToImage(function(result) {
                result.saveToFile(screenshotDir + "/" + name + ".png")
                done = true
            })
            tryVerify(function() { return done })
        }

        function init() {
            for (var f of filterManager.getFilters())
                filterManager.deleteFilter(f.id)
            for (var s of stickerManager.getStickers())
                stickerManager.deleteSticker(s.id)
            fakePage.messages = []
        }

        function test_switchCards_data() {
            return [
                { tag: "filter", file: "FilterSection.qml", key: "filter_enabled",
                  on: "Đã bật: Bộ lọc màu", off: "Đã tắt: Bộ lọc màu", card: "filterEnabledCard" },
                { tag: "text and signature", file: "TextSignatureSection.qml",
                  key: "text_overlay_enabled", on: "Đã bật: Thêm chữ & Ký tên",
                  off: "Đã tắt: Thêm chữ & Ký tên", card: "textOverlayCard" }
            ]
        }

        // Each click stores the flipped value and confirms it; the stored value is
        // what a newly built section starts from.
        function test_switchCards(data) {
            eventManager.setAppSetting(data.key, "garbage")
            var section = load(data.file, { width: 1760, settingsPage: fakePage })
            var card = findChild(section, data.card)
            verify(section.implicitHeight > 100)
            compare(card.checked, false)
            mouseClick(findChild(section, "switchCard"))
            compare(eventManager.getAppSetting(data.key, ""), "true")
            compare(fakePage.messages, [data.on])
            shoot(section, "section-" + data.key)
            var again = load(data.file, { width: 1760, settingsPage: fakePage })
            compare(findChild(again, data.card).checked, true)
            mouseClick(findChild(section, "switchCard"))
            compare(eventManager.getAppSetting(data.key, ""), "false")
            compare(fakePage.messages, [data.on, data.off])
            // The switch itself flips the same value.
            mouseClick(findChild(section, "settingSwitch"))
            compare(eventManager.getAppSetting(data.key, ""), "true")
            compare(card.checked, true)
            // Without a settings page nothing throws.
            var bare = load(data.file, { width: 1760 })
            mouseClick(findChild(bare, "switchCard"))
            compare(eventManager.getAppSetting(data.key, ""), "false")
        }

        // A rebuilt list leaves its old delegates until the event loop deletes them.
        function filterCard(tab, id) {
            wait(0)
            return findChild(tab, "filterCard_" + id)
        }

        function fileUrl(path) { return "file://" + encodeURI(path) }

        // The tab's dialogs hand over URLs; the libraries get local paths, names
        // with spaces and Vietnamese letters included, and only when there are any.
        function test_filterTab_importAndManage() {
            var dir = testHelper.tempDir() + "/tab cubes"
            var first = testHelper.writeCube(dir + "/Ấm áp.v2.cube")
            var second = testHelper.writeCube(dir + "/Lạnh.cube")
            var tab = load("FiltersTab.qml", { width: 1840, height: 1000, settingsPage: fakePage })
            verify(findChild(tab, "emptyFilters").visible)
            compare(findChild(tab, "emptyStickers").visible, true)

            tab.importFilterUrls([])
            compare(filterManager.getFilters().length, 0)
            tab.importFilterUrls([fileUrl(first), fileUrl(second)])
            var filters = filterManager.getFilters()
            compare(filters.length, 2)
            compare(filters[0].name, "Ấm áp")
            compare(filters[1].name, "Lạnh")
            tryCompare(tab, "filters", filters)
            verify(!findChild(tab, "emptyFilters").visible)

            // Favourite button toggles, the card shows the state.
            var card = filterCard(tab, filters[1].id)
            var fav = findChild(card, "favoriteButton")
            compare(fav.text, "☆")
            // The plain star reads on the dark card.
            verify(Theme.contrastRatio(String(fav.contentItem.color), String(card.color))
                   >= Theme.minimumTextContrast, String(fav.contentItem.color))
            mouseClick(fav)
            compare(filterManager.getFavoriteFilters().length, 1)
            tryCompare(findChild(filterCard(tab, filters[1].id), "favoriteButton"),
                       "text", "⭐")

            shoot(tab, "filters-tab-library")
            // Rename box: prefilled, "Lưu" stores the field as typed.
            mouseClick(findChild(filterCard(tab, filters[0].id), "renameFilter"))
            var dialog = findChild(tab, "filterRenameDialog")
            tryCompare(dialog, "opened", true)
            var field = findChild(tab, "filterNameField")
            compare(field.text, "Ấm áp")
            field.text = "  Nắng vàng "
            mouseClick(findChild(tab, "saveFilterName"))
            tryCompare(dialog, "visible", false)
            compare(filterManager.getFilters()[0].name, "  Nắng vàng ")

            // Thumbnail and replacement target the remembered filter.
            var thumb = testHelper.writeImage(dir + "/thumb #1.png", 20, 20, "#ff0000")
            tab.dialogFilterId = filters[0].id
            tab.setThumbnailUrl(fileUrl(thumb).replace("#", "%23"))
            verify(String(filterManager.getFilters()[0].thumbnailPath).endsWith("thumbnail.png"))

            // Delete at once, the rest keeps its order.
            mouseClick(findChild(filterCard(tab, filters[0].id), "deleteFilter"))
            compare(filterManager.getFilters().length, 1)
            tryCompare(tab.filters, "length", 1)
            compare(tab.filters[0].id, filters[1].id)
        }

        function test_stickerTab_importRenameDelete() {
            var dir = testHelper.tempDir() + "/tab stickers"
            var heart = testHelper.writeImage(dir + "/tim đỏ.png", 40, 40, "#ff0000")
            var tab = load("FiltersTab.qml", { width: 1840, height: 1000, settingsPage: fakePage })
            tab.importStickerUrls([fileUrl(heart), fileUrl(dir + "/missing.png")])
            var stickers = stickerManager.getStickers()
            compare(stickers.length, 1)
            compare(stickers[0].name, "tim đỏ")
            tryCompare(tab.stickers, "length", 1)
            wait(0)
            var tile = findChild(tab, "stickerTile_" + stickers[0].id)
            mouseClick(findChild(tile, "renameSticker"))
            var dialog = findChild(tab, "stickerRenameDialog")
            tryCompare(dialog, "opened", true)
            compare(findChild(tab, "stickerNameField").text, "tim đỏ")
            findChild(tab, "stickerNameField").text = ""
            mouseClick(findChild(tab, "saveStickerName"))
            compare(stickerManager.getStickers()[0].name, "")
            tryCompare(dialog, "visible", false)
            shoot(tab, "filters-tab")
            wait(0)
            mouseClick(findChild(findChild(tab, "stickerTile_" + stickers[0].id), "deleteSticker"))
            compare(stickerManager.getStickers().length, 0)
            tryCompare(findChild(tab, "emptyStickers"), "visible", true)
        }
    }
}
