import QtQuick
import QtTest
import "../../../qml/pages"
import "../../../qml/components"

// The backgrounds tab on the real EventManager: where each picked picture is
// stored, how it is shown again and cleared, and the background component the
// session pages use.
Item {
    id: root
    width: 1920
    height: 1080

    TestCase {
        id: testCase
        name: "Backgrounds"
        when: windowShown

        property int eventId: 0
        property string picture: ""

        Component {
            id: pageComponent
            SettingsPage {}
        }
        // Stands in for the window: shows the dashboard picture it is given.
        Component {
            id: shellComponent
            ShellState {
                onDashboardBackgroundChosen: (path) => { dashboardBgImage = path }
            }
        }
        property ShellState shell: null
        function initTestCase() {
            verify(eventManager.createEvent("Backgrounds Event", "", "2026-12-20"))
            var model = eventManager.eventModel
            for (var i = 0; i < model.rowCount(); ++i)
                if (model.getEventData(i).name === "Backgrounds Event")
                    eventId = model.getEventId(i)
            verify(eventId > 0)
            // A real picture in a folder whose name has blanks and accents.
            picture = testPicture
        }

        function pictureUrl() {
            return "file://" + encodeURI(picture)
        }

        function createTab(payment, withWindow) {
            eventManager.setAppSetting("payment_enabled", payment ? "true" : "false")
            shell = withWindow ? createTemporaryObject(shellComponent, testCase) : null
            var page = createTemporaryObject(pageComponent, root, {
                width: 1920, height: 1080,
                eventData: eventManager.getEventDetails(eventId), currentTab: 7,
                shell: shell
            })
            verify(page)
            var loader = findChild(page, "tabLoader_7")
            tryCompare(loader, "status", Loader.Ready)
            return { page: page, tab: loader.item }
        }

        // Scrolls the tab so that the item is in sight before a click.
        function reveal(tab, item) {
            var flick = findChild(tab, "backgroundsScroll")
            var p = item.mapToItem(flick.contentItem, 0, 0)
            flick.contentY = Math.max(0, Math.min(p.y - 20, flick.contentHeight - flick.height))
            waitForRendering(tab)
        }

        function rowItem(tab, key) {
            return findChild(tab, "row_" + key)
        }

        function test_pickAndClear_data() {
            return [
                { tag: "page background", key: "result_bg_image", setting: "result_bg_image" },
                { tag: "payment group row", key: "print_quantity_bg_image", payment: true,
                  setting: "print_quantity_bg_image" },
                { tag: "capture popup", key: "capture_popup_image",
                  empty: "Chưa cài hình ảnh popup", setting: "capture_popup_image" },
                { tag: "shared landing", key: "landing_background",
                  setting: "landing_background" },
                { tag: "dashboard without window function", key: "dashboard_bg_image",
                  setting: "dashboard_bg_image" },
                { tag: "dashboard through the window", key: "dashboard_bg_image", window: true,
                  read: function() { return testCase.shell.dashboardBgImage } },
                { tag: "event's mode selection", key: "modeSelectionBackground", event: true,
                  read: function() {
                      var url = eventManager.getEventDetails(testCase.eventId)
                                .modeSelectionBackground
                      return url === "" ? "" : decodeURIComponent(url.substring(7))
                  } }
            ]
        }

        function stored(data) {
            if (data.setting !== undefined)
                return eventManager.getAppSetting(data.setting, "")
            return data.read()
        }

        function test_pickAndClear(data) {
            var made = createTab(data.payment === true, data.window === true)
            var tab = made.tab
            verify(tab.clear(data.key) || data.key === "modeSelectionBackground")
            var row = rowItem(tab, data.key)
            verify(row, data.key)
            compare(findChild(row, "clear_" + data.key).enabled, false)

            // Stored as a readable local path, not a URL.
            verify(tab.applyPicked(data.key, pictureUrl()))
            compare(stored(data), picture)
            if (data.event)
                compare(made.page.eventData.modeSelectionBackground,
                        eventManager.getEventDetails(eventId).modeSelectionBackground)
            compare(findChild(row, "pathLine").text, "Current: " + picture)
            tryCompare(findChild(row, "preview"), "status", Image.Ready)
            var clearButton = findChild(row, "clear_" + data.key)
            compare(clearButton.enabled, true)

            reveal(tab, row)
            mouseClick(clearButton)
            compare(stored(data), "")
            compare(findChild(row, "pathLine").text,
                    data.empty !== undefined ? data.empty : "No custom background set")
            compare(findChild(row, "clear_" + data.key).enabled, false)
        }

        function test_idleRow() {
            var tab = createTab(false).tab
            verify(tab.applyPicked("idle_screen_video", "file:///srv/videos/n%E1%BB%81n.mp4"))
            compare(eventManager.getAppSetting("idle_screen_video", ""), "/srv/videos/nền.mp4")
            compare(findChild(tab, "path_idle_screen_video").text, "/srv/videos/nền.mp4")
            reveal(tab, findChild(tab, "idleRow"))
            mouseClick(findChild(tab, "clear_idle_screen_video"))
            compare(eventManager.getAppSetting("idle_screen_video", "?"), "")
            compare(findChild(tab, "path_idle_screen_video").text, "Chưa chọn")
        }

        function test_paymentGroup_data() {
            return [{ tag: "event mode", payment: false }, { tag: "studio mode", payment: true }]
        }
        function test_paymentGroup(data) {
            var tab = createTab(data.payment).tab
            var group = ["cutmode_bg_image", "cutmode_thumbnail_cut", "cutmode_thumbnail_nocut",
                         "sessionmode_thumbnail_selfbooth", "sessionmode_thumbnail_photobooth",
                         "print_quantity_bg_image", "voucher_bg_image", "payment_method_bg_image",
                         "payment_bg_image"]
            for (var i = 0; i < group.length; ++i)
                compare(rowItem(tab, group[i]) !== null, data.payment, group[i])
            var always = ["landing_background", "dashboard_bg_image", "modeSelectionBackground",
                          "layout_selection_bg_image", "photo_composition_bg_image",
                          "result_bg_image", "capture_popup_image"]
            for (var j = 0; j < always.length; ++j)
                verify(rowItem(tab, always[j]) !== null, always[j])
            if (screenshotDir && data.payment)
                grabImage(tab.settingsPage).save(screenshotDir + "/settings-backgrounds.png")
        }

        function test_previewCount_data() {
            return [
                { tag: "stored 7", stored: "7", index: 3 },
                { tag: "not in the list", stored: "4", index: 0 },
                { tag: "default", stored: "0", index: 0 }
            ]
        }
        function test_previewCount(data) {
            eventManager.setAppSetting("layout_preview_count", data.stored)
            var made = createTab(false)
            var box = findChild(made.tab, "previewCountBox")
            compare(box.currentIndex, data.index)
            made.tab.choosePreviewCount(2)
            compare(eventManager.getAppSetting("layout_preview_count", ""), "5")
            compare(findChild(made.page, "noticePopup").message, "Đã lưu số layout hiển thị")
        }

        // The mode-selection row needs an open event.
        function test_modeRowWithoutEvent() {
            var made = createTab(false)
            made.page.eventData = null
            verify(!made.tab.applyPicked("modeSelectionBackground", pictureUrl()))
            compare(findChild(rowItem(made.tab, "modeSelectionBackground"),
                              "upload_modeSelectionBackground").enabled, false)
        }
    }
}
