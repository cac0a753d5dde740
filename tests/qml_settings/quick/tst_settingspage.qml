import QtQuick
import QtQuick.Window
import QtTest
import "../../../qml/pages"

// The settings page on the real EventManager: what each section stores, the
// tab stack, the reload of the open event and the full-screen switch.
Item {
    id: root
    width: 1920
    height: 1080

    TestCase {
        id: testCase
        name: "SettingsPage"
        when: windowShown

        property int eventId: 0
        property int otherEventId: 0

        Component {
            id: pageComponent
            SettingsPage {}
        }
        Component {
            id: spyComponent
            SignalSpy {}
        }

        function initTestCase() {
            verify(eventManager.createEvent("SettingsOne", "", "2026-12-20"))
            verify(eventManager.createEvent("SettingsTwo", "", "2026-12-21"))
            var model = eventManager.eventModel
            var ids = [model.getEventId(0), model.getEventId(1)]
            eventId = Math.min(ids[0], ids[1])
            otherEventId = Math.max(ids[0], ids[1])
            verify(eventId > 0)
        }

        function createPage(tab) {
            var page = createTemporaryObject(pageComponent, root, {
                width: 1920, height: 1080,
                eventData: eventManager.getEventDetails(eventId),
                currentTab: tab === undefined ? 0 : tab
            })
            verify(page)
            waitForRendering(page)
            return page
        }

        function tabItem(page) {
            var loader = findChild(page, "tabLoader_" + page.currentTab)
            tryCompare(loader, "status", Loader.Ready)
            return loader.item
        }

        // Scrolls the general tab so that the item is in sight before a click.
        function reveal(page, item) {
            var flick = findChild(page, "generalScroll")
            var p = item.mapToItem(flick.contentItem, 0, 0)
            flick.contentY = Math.max(0, Math.min(p.y - 20, flick.contentHeight - flick.height))
            waitForRendering(page)
        }

        function noticeText(page) {
            var popup = findChild(page, "noticePopup")
            return popup.visible ? popup.message : ""
        }

        // ---- general tab: control -> key -> value ----

        function test_generalSectionStores_data() {
            return [
                { tag: "self booth on", preset: { selfbooth_enabled: "false" },
                  control: "selfBoothSwitch", key: "selfbooth_enabled", value: "true",
                  notice: "Đã bật: SelfBooth" },
                { tag: "self booth off", preset: { selfbooth_enabled: "true" },
                  control: "selfBoothSwitch", key: "selfbooth_enabled", value: "false",
                  notice: "Đã tắt: SelfBooth" },
                { tag: "frame merge on", preset: { merge_frametype_enabled: "false" },
                  control: "frameMergeSwitch", key: "merge_frametype_enabled", value: "true",
                  notice: "Đã bật: Gộp Frame To/Nhỏ" },
                { tag: "countdown below range reads 10",
                  preset: { selfbooth_countdown_seconds: "2" },
                  shown: "10 giây", control: "countdownPlus", key: "selfbooth_countdown_seconds",
                  value: "11", notice: "Đã lưu: Đếm ngược 11 giây trước khi chụp" },
                { tag: "countdown above range reads 10",
                  preset: { selfbooth_countdown_seconds: "16" }, shown: "10 giây",
                  control: "countdownMinus", key: "selfbooth_countdown_seconds", value: "9",
                  notice: "Đã lưu: Đếm ngược 9 giây trước khi chụp" },
                { tag: "countdown not a number reads 10",
                  preset: { selfbooth_countdown_seconds: "12s" }, shown: "10 giây",
                  control: "countdownPlus", key: "selfbooth_countdown_seconds", value: "11",
                  notice: "Đã lưu: Đếm ngược 11 giây trước khi chụp" },
                { tag: "countdown at 15 stays", preset: { selfbooth_countdown_seconds: "15" },
                  shown: "15 giây", control: "countdownPlus", key: "selfbooth_countdown_seconds",
                  value: "15", notice: "" },
                { tag: "countdown at 3 stays", preset: { selfbooth_countdown_seconds: "3" },
                  shown: "3 giây", control: "countdownMinus", key: "selfbooth_countdown_seconds",
                  value: "3", notice: "" },
                { tag: "gallery url loses blanks and slashes",
                  preset: { selfbooth_gallery_base_url: "" }, control: "galleryUrlField",
                  typed: "  https://gallery.example/sb///  ", key: "selfbooth_gallery_base_url",
                  value: "https://gallery.example/sb", notice: "Đã lưu URL Gallery Self Booth" },
                { tag: "gallery url unchanged shows nothing",
                  preset: { selfbooth_gallery_base_url: "https://g.example" },
                  control: "galleryUrlField", typed: "https://g.example/",
                  key: "selfbooth_gallery_base_url", value: "https://g.example", notice: "" },
                { tag: "empty landing text stores default",
                  preset: { landing_touch_text: "Xin chào" }, card: "landing_touch_text",
                  typed: "   ", key: "landing_touch_text", value: "CHẠM ĐỂ BẮT ĐẦU",
                  notice: "Đã lưu văn bản Landing Page" },
                { tag: "landing text trimmed", preset: { landing_touch_text: "" },
                  card: "landing_touch_text", typed: "  Chào mừng  ", key: "landing_touch_text",
                  value: "Chào mừng", notice: "Đã lưu văn bản Landing Page" },
                { tag: "empty capture text stores default", preset: { mode_touch_text: "abc" },
                  card: "mode_touch_text", typed: "", key: "mode_touch_text",
                  value: "Chạm để chụp ảnh", notice: "Đã lưu văn bản Mode Selection" }
            ]
        }

        function test_generalSectionStores(data) {
            eventManager.setAppSetting("payment_enabled", "true")
            for (var k in data.preset)
                eventManager.setAppSetting(k, data.preset[k])
            var page = createPage(0)
            var tab = tabItem(page)
            if (data.shown !== undefined)
                compare(findChild(tab, "countdownValue").text, data.shown)

            if (data.card !== undefined) {
                var card = findChild(tab, "textCard_" + data.card)
                var field = findChild(card, "textField")
                field.text = data.typed
                reveal(page, card)
                mouseClick(findChild(card, "saveButton"))
                compare(field.text, data.value)
            } else if (data.typed !== undefined) {
                var input = findChild(tab, data.control)
                reveal(page, input)
                input.forceActiveFocus()
                input.text = data.typed
                input.editingFinished()
            } else {
                var control = findChild(tab, data.control)
                reveal(page, control)
                mouseClick(control)
            }
            compare(eventManager.getAppSetting(data.key, "?"), data.value)
            compare(noticeText(page), data.notice)
        }

        // In event mode the studio-only sections are absent.
        function test_studioSectionsFollowMode_data() {
            return [{ tag: "event mode", payment: "false", shown: false },
                    { tag: "studio mode", payment: "true", shown: true }]
        }
        function test_studioSectionsFollowMode(data) {
            eventManager.setAppSetting("payment_enabled", data.payment)
            var tab = tabItem(createPage(0))
            compare(findChild(tab, "selfBoothSection").visible, data.shown)
            compare(findChild(tab, "frameMergeSection").visible, data.shown)
            if (screenshotDir && data.shown) {
                reveal(tab.settingsPage, findChild(tab, "selfBoothSection"))
                grabImage(tab.settingsPage).save(screenshotDir + "/settings-selfbooth.png")
            }
        }

        function test_folderAndStartMessage() {
            var page = createPage(0)
            var tab = tabItem(page)
            var folders = findChild(tab, "foldersSection")
            // A picked folder URL is stored as a readable local path.
            var url = "file://" + scratchDir + "/Ti%E1%BB%87c%20c%C6%B0%E1%BB%9Bi"
            verify(folders.applyFolder("rawPath", url))
            var expected = scratchDir + "/Tiệc cưới"
            compare(eventManager.getEventDetails(eventId).rawPath, expected)
            compare(page.eventData.rawPath, expected)
            compare(findChild(tab, "folderField_rawPath").text, expected)

            // An event without a message shows and stores the default.
            verify(eventManager.updateEventPath(eventId, "startScreenMessage", ""))
            var field = findChild(tab, "startMessageField")
            compare(field.text, "Tap screen to start")
            field.forceActiveFocus()
            field.editingFinished()
            compare(eventManager.getEventDetails(eventId).startScreenMessage,
                    "Tap screen to start")
            compare(noticeText(page), "Đã lưu tin nhắn màn hình")
        }

        // ---- frame ----

        // An employee never starts on a tab locked for them: the page moves
        // to the first open tab, or shows none when all are locked.
        function test_lockedFirstTab_data() {
            return [
                { tag: "first tab locked", locked: "[0]", tab: 0, shown: 1 },
                { tag: "first two locked", locked: "[0,1]", tab: 0, shown: 2 },
                { tag: "camera tab asked, locked", locked: "[1]", tab: 1, shown: 0 },
                { tag: "open tab kept", locked: "[0]", tab: 3, shown: 3 },
                { tag: "every tab locked", locked: "[0,1,2,3,4,5,6,7,8,9,10]", tab: 0,
                  shown: -1 }
            ]
        }

        function test_lockedFirstTab(data) {
            eventManager.setAppSetting("staff_locked_tabs", data.locked)
            var names = eventManager.getEmployees().map(function(e) { return e.full_name })
            if (names.indexOf("Lan") < 0)
                compare(eventManager.createEmployee("Lan", "2580"), "")
            compare(eventManager.employeeLogin("Lan", "2580"), "")
            verify(!eventManager.isAdmin)
            var page = createPage(data.tab)
            compare(page.currentTab, data.shown)
            for (var i = 0; i < page.tabs.length; ++i)
                compare(findChild(page, "tabLoader_" + i).active, i === data.shown)
            eventManager.employeeLogout()
            eventManager.setAppSetting("staff_locked_tabs", "[]")
        }

        function test_everyTabLoadsWithContext() {
            var page = createPage(0)
            for (var i = 0; i < page.tabs.length; ++i) {
                mouseClick(findChild(page, "tabButton_" + i))
                compare(page.currentTab, i)
                var item = tabItem(page)
                verify(item, "tab " + i)
                compare(item.settingsPage, page)
                compare(item.eventData.id, eventId)
                // Only the shown tab exists.
                for (var j = 0; j < page.tabs.length; ++j)
                    compare(findChild(page, "tabLoader_" + j).item !== null, j === i,
                            "loader " + j + " with tab " + i)
                if (screenshotDir && (i === 0 || i === 2 || i === 7))
                    grabImage(page).save(screenshotDir + "/settings-tab-" + i + ".png")
            }
            // A granted PIN request opens the tab it was asked for.
            findChild(page, "staffPinRequest").granted(9)
            compare(page.currentTab, 9)
            findChild(page, "staffPinRequest").granted(42)
            compare(page.currentTab, 9)
        }

        function test_reloadOnEventUpdated() {
            var page = createPage(0)
            var tab = tabItem(page)
            var spy = createTemporaryObject(spyComponent, testCase,
                                            { target: page, signalName: "eventDataUpdated" })
            verify(eventManager.updateEventName(otherEventId, "SettingsTwoRenamed"))
            compare(spy.count, 0)
            verify(eventManager.updateEventName(eventId, "SettingsOneRenamed"))
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], eventId)
            compare(page.eventData.name, "SettingsOneRenamed")
            compare(findChild(tab, "eventNameText").text, "SettingsOneRenamed")
            verify(eventManager.updateEventName(eventId, "SettingsOne"))
        }

        function test_noticeKinds_data() {
            return [{ tag: "ok", fn: "show", width: 280 },
                    { tag: "error", fn: "showError", width: 360 },
                    { tag: "warning", fn: "showWarning", width: 360 }]
        }
        function test_noticeKinds(data) {
            var page = createPage(2)
            page[data.fn]("Xin chào")
            var popup = findChild(page, "noticePopup")
            tryCompare(popup, "opened", true)
            compare(popup.kind, data.tag)
            compare(popup.width, data.width)
            compare(popup.message, "Xin chào")
            // A new message replaces the shown one.
            page.show("Thứ hai")
            compare(popup.message, "Thứ hai")
            compare(popup.width, 280)
        }
    }
}
