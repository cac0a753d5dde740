import QtQuick
import QtQuick.Controls
import QtQuick.Window
import QtTest

// The real root document with the real EventManager on a temporary database.
TestCase {
    id: testCase
    name: "MainWindow"

    property var win: null
    property int eventId: 0

    function createWindow() {
        var component = Qt.createComponent(Qt.resolvedUrl("../../../qml/main.qml"))
        verify(component.status === Component.Ready, component.errorString())
        var w = component.createObject(null, { defaultAdminPin: "4162" })
        verify(w !== null)
        tryCompare(w, "visible", true)
        waitForRendering(w.contentItem)
        return w
    }

    function stack() { return findChild(win.contentItem, "pageStack") }
    // Scrolls the general settings tab so that the item is in sight.
    function reveal(page, item) {
        var flick = findChild(page, "generalScroll")
        verify(flick)
        var p = item.mapToItem(flick.contentItem, 0, 0)
        flick.contentY = Math.max(0, Math.min(p.y - 20, flick.contentHeight - flick.height))
        waitForRendering(win.contentItem)
    }
    function findDialog() { return findChild(win, "adminPinDialog") }
    function shoot(name) {
        if (!screenshotDir)
            return
        var image = grabImage(win.contentItem.parent)
        image.save(screenshotDir + "/" + name + ".png")
    }

    function initTestCase() {
        verify(eventManager.createEvent("Tiệc cưới Ánh & Dũng", "Hà Nội", "2026-12-20"))
        eventId = eventManager.eventModel.getEventId(0)
        verify(eventId > 0)
    }

    function init() {
        eventManager.setAppSetting("screen_aspect_ratio", "16:9")
        eventManager.setAppSetting("security_enabled", "false")
        win = createWindow()
    }

    function cleanup() {
        if (win) {
            win.destroy()
            win = null
        }
        wait(0)
    }

    function test_letterbox_followsWindow() {
        compare(win.screenAspectRatio, "16:9")
        win.width = 1600
        win.height = 900
        var surface = findChild(win.contentItem, "designSurface")
        fuzzyCompare(win._contentScale, 1600 / 1920, 1e-9)
        compare(surface.x, 0)
        compare(surface.y, 0)
        win.height = 1000
        tryCompare(win, "height", 1000)
        fuzzyCompare(win._contentScale, 1600 / 1920, 1e-9)
        tryCompare(surface, "y", 50)
        compare(surface.width, 1920)
        compare(surface.height, 1080)
    }

    function test_letterboxEachRatio_data() {
        return [
            { tag: "16:9", key: "16:9", dW: 1920, dH: 1080 },
            { tag: "16:10", key: "16:10", dW: 1920, dH: 1200 },
            { tag: "4:3", key: "4:3", dW: 1920, dH: 1440 },
            { tag: "3:2", key: "3:2", dW: 1920, dH: 1280 },
            { tag: "21:9", key: "21:9", dW: 1920, dH: 823 },
            { tag: "custom 5:4", key: "5:4", dW: 1920, dH: 1536 },
            { tag: "broken key", key: "x:y", dW: 1920, dH: 1080 }
        ]
    }

    // Whatever the ratio, the scaled surface sits centred inside a window of
    // another shape, and the bars around it are the theme colour.
    function test_letterboxEachRatio(data) {
        win.applyThemeColors("#204060", "#333333")
        win.applyAspectRatio(data.key)
        compare(win._designW, data.dW)
        compare(win._designH, data.dH)
        wait(50)
        win.width = 1500
        win.height = 1100
        var surface = findChild(win.contentItem, "designSurface")
        var scale = Math.min(1500 / data.dW, 1100 / data.dH)
        tryVerify(function() { return Math.abs(win._contentScale - scale) < 1e-9 }, 120000,
                  "scale " + win._contentScale + " window " + win.width + "x" + win.height)
        var shownW = data.dW * scale
        var shownH = data.dH * scale
        tryCompare(surface, "x", Math.round((1500 - shownW) / 2))
        compare(surface.y, Math.round((1100 - shownH) / 2))
        waitForRendering(win.contentItem)
        var image = grabImage(win.contentItem.parent)
        // A bar pixel (top-left corner when there are bars at the top or left).
        if (surface.x >= 2 || surface.y >= 2)
            verify(Qt.colorEqual(image.pixel(0, 0), "#204060"), String(image.pixel(0, 0)))
        // The middle of the window is page, not bar.
        verify(!Qt.colorEqual(image.pixel(750, 550), "#204060"))
        if (screenshotDir)
            image.save(screenshotDir + "/ratio-" + data.key.replace(":", "x") + ".png")
        win.applyThemeColors("#0D0D14", "#333333")
    }

    function test_f11TogglesFullScreen() {
        win.requestActivate()
        tryCompare(win, "active", true)
        keyClick(Qt.Key_F11)
        tryCompare(win, "visibility", Window.FullScreen)
        keyClick(Qt.Key_F11)
        tryVerify(function() { return win.visibility !== Window.FullScreen })
        // Not remembered for the next start.
        compare(eventManager.getAppSetting("fullscreen_on_startup", "false"), "false")
    }

    // The settings sidebar's switch changes the window and stores the choice
    // for the next start, unlike F11.
    function test_settingsFullScreenSwitch() {
        goToDashboard()
        win._onSettingsClicked(eventId)
        tryCompare(stack(), "busy", false)
        var button = findChild(stack().currentItem, "fullScreenButton")
        verify(button)
        compare(button.label, "Toàn Màn Hình")
        mouseClick(button)
        tryCompare(win, "visibility", Window.FullScreen)
        compare(eventManager.getAppSetting("fullscreen_on_startup", ""), "true")
        tryCompare(button, "label", "Cửa Sổ")
        mouseClick(button)
        tryVerify(function() { return win.visibility !== Window.FullScreen })
        compare(eventManager.getAppSetting("fullscreen_on_startup", ""), "false")
        tryCompare(button, "label", "Toàn Màn Hình")
    }

    function test_applyAspectRatio_resizesWindow() {
        win.applyAspectRatio("4:3")
        compare(win._designW, 1920)
        compare(win._designH, 1440)
        compare(win.width, 1200)
        compare(win.height, 900)
        fuzzyCompare(win._contentScale, 0.625, 1e-9)
        win.applyAspectRatio("auto")
        compare(win._designW, 1920)
        compare(win._designH, Math.round(1920 * win.height / win.width))
        fuzzyCompare(win._contentScale, win.width / 1920, 1e-3)
    }

    // A ratio wider than the screen gives a narrower window, never one that
    // runs off the screen: neither the window opened with the stored "16:9"
    // nor one resized for another ratio. ctest runs this on a 1920x1080
    // screen and, on a bare X server, on a 1280x1024 one.
    function test_applyAspectRatio_staysOnScreen_data() {
        return [ { tag: "16:9", key: "16:9" }, { tag: "21:9", key: "21:9" },
                 { tag: "4:3", key: "4:3" }, { tag: "custom 32:9", key: "32:9" } ]
    }

    function test_applyAspectRatio_staysOnScreen(data) {
        var screen = win.screen
        tryVerify(function() {
            return win.x >= 0 && win.y >= 0 && win.x + win.width <= screen.width
                    && win.y + win.height <= screen.height
        }, 120000, "opened " + win.width + "x" + win.height + "+" + win.x + "+" + win.y + " on "
           + screen.width + "x" + screen.height)
        win.applyAspectRatio(data.key)
        verify(win.x >= 0 && win.y >= 0 && win.x + win.width <= screen.width
               && win.y + win.height <= screen.height,
               win.width + "x" + win.height + "+" + win.x + "+" + win.y + " on "
               + screen.width + "x" + screen.height)
        verify(Math.abs(win.width / win.height - win._designW / win._designH) < 0.01,
               "the window keeps the ratio")
    }

    // Full screen covers the screen and the settings button says what the
    // window really is; leaving gives the window its place back. ctest also
    // runs this on a bare X server: without a window manager the request
    // changes nothing on its own and the shell covers the screen itself.
    function test_fullScreenCoversScreen() {
        goToDashboard()
        win._onSettingsClicked(eventId)
        tryCompare(stack(), "busy", false)
        var button = findChild(stack().currentItem, "fullScreenButton")
        win.x = 100
        win.y = 60
        win.width = 1200
        win.height = 700
        tryCompare(win, "width", 1200)
        tryCompare(win, "height", 700)
        compare(button.label, "Toàn Màn Hình")
        mouseClick(button)
        tryCompare(win, "visibility", Window.FullScreen)
        tryCompare(win, "isFullScreen", true, 120000)
        compare(win.width, win.screen.width)
        compare(win.height, win.screen.height)
        compare(button.label, "Cửa Sổ")
        mouseClick(button)
        tryVerify(function() { return win.visibility !== Window.FullScreen })
        tryCompare(win, "width", 1200)
        compare(win.height, 700)
        tryCompare(button, "label", "Toàn Màn Hình")
    }

    function test_firstStartStoresDetectedRatio() {
        win.destroy()
        win = null
        eventManager.setAppSetting("screen_aspect_ratio", "auto")
        win = createWindow()
        var expected = win.detectScreenRatio()
        compare(eventManager.getAppSetting("screen_aspect_ratio", ""), expected)
        compare(win.screenAspectRatio, expected)
    }

    function test_themeColours() {
        win.applyThemeColors("#102030", "#ffeedd")
        compare(eventManager.getAppSetting("app_bg_color", ""), "#102030")
        compare(eventManager.getAppSetting("app_text_color", ""), "#ffeedd")
        win.destroy()
        win = createWindow()
        verify(Qt.colorEqual(win.appBgColor, "#102030"))
        verify(Qt.colorEqual(win.color, "#102030"))
        win.applyThemeColors("#0D0D14", "#333333")
    }

    // A damaged theme setting falls back to the default and the rest of the
    // start-up restore still runs.
    function test_damagedThemeSetting() {
        win.destroy()
        win = null
        eventManager.setAppSetting("app_bg_color", "not a colour")
        eventManager.setAppSetting("screen_aspect_ratio", "4:3")
        win = createWindow()
        verify(Qt.colorEqual(win.appBgColor, "#0D0D14"))
        compare(win.screenAspectRatio, "4:3")
        compare(win._designH, 1440)
        eventManager.setAppSetting("app_bg_color", "#0D0D14")
    }

    function goToDashboard() {
        var picker = findChild(win.contentItem, "modePicker")
        verify(picker)
        picker.photoboothSelected()
        tryCompare(stack(), "busy", false)
        compare(stack().depth, 2)
        compare(eventManager.getAppSetting("payment_enabled", ""), "false")
    }

    // The start page's choice is stored before the dashboard opens, and the
    // dashboard reads it.
    function test_modeChoice_data() {
        return [
            { tag: "event booth", tile: "photoboothTile", stored: "false",
              title: "Quorlenta Sự Kiện" },
            { tag: "studio booth", tile: "studioTile", stored: "true",
              title: "Quorlenta Studio" }
        ]
    }
    function test_modeChoice(data) {
        eventManager.setAppSetting("payment_enabled", data.stored === "true" ? "false" : "true")
        var picker = findChild(win.contentItem, "modePicker")
        mouseClick(findChild(picker, data.tile))
        tryCompare(stack(), "busy", false)
        compare(stack().depth, 2)
        compare(eventManager.getAppSetting("payment_enabled", ""), data.stored)
        compare(findChild(stack().currentItem, "titleText").text, data.title)
        eventManager.setAppSetting("payment_enabled", "false")
    }

    function test_pinGate() {
        eventManager.setAppSetting("security_enabled", "true")
        goToDashboard()
        var dialog = findDialog()
        verify(dialog)

        // Cancel returns to the dashboard.
        win._onSettingsClicked(eventId)
        tryCompare(dialog, "opened", true)
        compare(dialog.pendingEventId, eventId)
        compare(stack().depth, 2)
        dialog.cancel()
        tryCompare(dialog, "visible", false)
        compare(dialog.pendingEventId, -1)
        compare(stack().depth, 2)

        // A wrong PIN is refused and the dialog stays.
        win._onSettingsClicked(eventId)
        tryCompare(dialog, "opened", true)
        var field = findChild(dialog.contentItem, "pinField")
        field.text = "0000"
        dialog.submit()
        compare(dialog.visible, true)
        compare(field.text, "")
        compare(findChild(dialog.contentItem, "subtitleText").text, "Mật khẩu không đúng!")
        compare(stack().depth, 2)
        shoot("pin-dialog-wrong")

        // The default PIN opens the settings while none is stored.
        field.text = "4162"
        dialog.submit()
        tryCompare(dialog, "visible", false)
        tryCompare(stack(), "busy", false)
        compare(stack().depth, 3)
        compare(stack().currentItem.eventData.id, eventId)

        // A stored PIN replaces the default.
        stack().currentItem.backClicked()
        tryCompare(stack(), "busy", false)
        eventManager.setAppSetting("admin_pin", "2468")
        win._onSettingsClicked(eventId)
        tryCompare(dialog, "opened", true)
        field.text = "4162"
        dialog.submit()
        compare(stack().depth, 2)
        field.text = "2468"
        dialog.submit()
        tryCompare(stack(), "busy", false)
        compare(stack().depth, 3)
        eventManager.setAppSetting("security_enabled", "false")
    }

    function test_settingsWithoutSecurity_andChangeMode() {
        goToDashboard()
        win._onSettingsClicked(eventId)
        tryCompare(stack(), "busy", false)
        compare(stack().depth, 3)
        compare(win.selectedEventId, eventId)
        shoot("settings-page")
        stack().currentItem.changeModeRequested()
        tryCompare(stack(), "busy", false)
        compare(stack().depth, 1)
    }

    function test_launchFromSettingsLeavesSettings() {
        goToDashboard()
        win._onSettingsClicked(eventId)
        tryCompare(stack(), "busy", false)
        stack().currentItem.launchClicked()
        tryCompare(stack(), "busy", false)
        compare(stack().depth, 3)
        compare(stack().currentItem.eventId, eventId)
        stack().currentItem.exitSession()
        tryCompare(stack(), "busy", false)
        compare(stack().depth, 2)
        verify(findChild(stack().currentItem, "eventListPanel"))
    }

    // Settings opened from inside a running session: launch goes back to that
    // session instead of stacking a second one on it.
    function test_launchFromSessionSettingsReturnsToSession() {
        goToDashboard()
        win._onLaunchEventClicked(eventId)
        tryCompare(stack(), "busy", false)
        var session = stack().currentItem
        compare(stack().depth, 3)
        win._openSettings(eventId, 1)
        tryCompare(stack(), "busy", false)
        compare(stack().depth, 4)
        stack().currentItem.launchClicked()
        tryCompare(stack(), "busy", false)
        compare(stack().depth, 3)
        verify(stack().currentItem === session)
    }

    // The session's own settings button asks the window, which opens the
    // settings page of the session's event on its stack.
    function test_sessionSettingsButtonOpensSettings() {
        goToDashboard()
        win._onLaunchEventClicked(eventId)
        tryCompare(stack(), "busy", false)
        compare(stack().depth, 3)
        var button = findChild(stack().currentItem, "settingsButton")
        verify(button)
        waitForRendering(win.contentItem)
        mouseClick(button)
        tryCompare(stack(), "busy", false)
        compare(stack().depth, 4)
        var page = stack().currentItem
        compare(page.objectName, "settingsPage")
        compare(page.currentTab, 0)
        compare(page.eventData.name, "Tiệc cưới Ánh & Dũng")
    }

    function test_launchTwicePushesOneSession() {
        goToDashboard()
        win._onLaunchEventClicked(eventId)
        win._onLaunchEventClicked(eventId)
        tryCompare(stack(), "busy", false)
        compare(stack().depth, 3)
        compare(stack().currentItem.eventData.name, "Tiệc cưới Ánh & Dũng")
        shoot("session-placeholder")
    }

    function test_keyboardForTextField() {
        goToDashboard()
        shoot("dashboard")
        win._onSettingsClicked(eventId)
        tryCompare(stack(), "busy", false)
        var page = stack().currentItem
        var custom = findChild(page, "ratioTile_custom")
        verify(custom)
        reveal(page, findChild(page, "screenRatioSection"))
        mouseClick(custom)
        var widthField = findChild(page, "customWidthField")
        tryCompare(widthField, "visible", true)
        mouseClick(widthField)
        tryCompare(Qt.inputMethod, "visible", true, 120000)
        var panel = findChild(win, "inputPanel")
        verify(panel)
        tryCompare(panel, "visible", true)
        // At most 92 % of the window and sitting on its bottom edge.
        verify(panel.width <= win.width * 0.92 + 0.5)
        fuzzyCompare(panel.width, win.width * 0.42, 0.5)
        fuzzyCompare(panel.y + panel.height, panel.parent.height, 0.5)
        var close = findChild(win, "keyboardCloseButton")
        verify(close)
        compare(close.visible, true)
        wait(400)
        shoot("keyboard")
        mouseClick(close)
        tryCompare(Qt.inputMethod, "visible", false, 120000)
        tryCompare(panel, "visible", false)
    }

    // While the on-screen keyboard is up, every button of the PIN and rename
    // dialogs, and the keyboard's own close button, answers a real click.
    function test_dialogButtonsWithKeyboardUp_data() {
        return [
            { tag: "PIN Hủy", dialog: "pin", button: "cancelButton", closes: true },
            { tag: "PIN Xác nhận", dialog: "pin", button: "confirmButton", typed: "4162",
              closes: true, settings: true },
            { tag: "PIN ⌫", dialog: "pin", button: "backspaceButton", typed: "41",
              text: "4", keepsKeyboard: true },
            { tag: "PIN wrong Xác nhận", dialog: "pin", button: "confirmButton", typed: "41",
              text: "", keepsKeyboard: true, wrongShown: true },
            { tag: "PIN keyboard ✕", dialog: "pin", button: "keyboardCloseButton",
              keyboardGone: true },
            { tag: "rename Huỷ", dialog: "rename", button: "renameCancel", closes: true },
            { tag: "rename Lưu", dialog: "rename", button: "renameSave", typed: "Tiec moi",
              closes: true, renamed: "Tiec moi" },
            { tag: "rename keyboard ✕", dialog: "rename", button: "keyboardCloseButton",
              keyboardGone: true }
        ]
    }

    // A key of the on-screen keyboard by its text.
    function keyboardKey(item, text) {
        if (!item)
            return null
        if (item.visible && item.key !== undefined && item.text === text && item.width > 0)
            return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = keyboardKey(item.children[i], text)
            if (found)
                return found
        }
        return null
    }

    function test_dialogButtonsWithKeyboardUp(data) {
        var originalName = eventManager.getEventDetails(eventId).name
        eventManager.setAppSetting("security_enabled", data.dialog === "pin" ? "true" : "false")
        eventManager.setAppSetting("admin_pin", "4162")
        goToDashboard()
        var dialog, field
        var list = findChild(stack().currentItem, "eventListPanel")
        if (data.dialog === "pin") {
            dialog = findDialog()
            win._onSettingsClicked(eventId)
            field = findChild(dialog.contentItem, "pinField")
        } else {
            list.openRename(eventId)
            dialog = findChild(list, "renameDialog")
            field = findChild(dialog.contentItem, "renameField")
        }
        tryCompare(dialog, "opened", true)
        mouseClick(field)
        tryCompare(Qt.inputMethod, "visible", true, 120000)
        if (data.typed !== undefined) {
            // Typed on the keyboard itself where its keys are digits.
            field.text = ""
            var panel = findChild(win, "inputPanel")
            wait(300)
            for (var i = 0; i < data.typed.length; ++i) {
                if (data.dialog === "pin") {
                    var key = keyboardKey(panel, data.typed[i])
                    verify(key, "key " + data.typed[i])
                    mouseClick(key)
                } else {
                    field.insert(field.length, data.typed[i])
                }
            }
            if (data.dialog === "pin")
                tryCompare(field, "text", data.typed, 120000)
        }
        // Wait until the keyboard and the dialog have settled.
        wait(400)
        var button = data.button === "keyboardCloseButton"
                ? findChild(win, "keyboardCloseButton")
                : findChild(dialog.contentItem, data.button)
        verify(button, data.button)
        verify(button.visible && button.enabled, data.button + " shown and enabled")
        shoot("keyboard-" + data.dialog + "-" + data.button)
        mouseClick(button)
        if (data.closes)
            tryCompare(dialog, "visible", false, 120000)
        if (data.keyboardGone) {
            tryCompare(Qt.inputMethod, "visible", false, 120000)
            compare(dialog.visible, true)
        }
        if (data.text !== undefined)
            tryCompare(field, "text", data.text, 120000)
        if (data.wrongShown) {
            var subtitle = findChild(dialog.contentItem, "subtitleText")
            tryCompare(subtitle, "text", "Mật khẩu không đúng!", 120000)
            // Still there once the shake is over, until the next key.
            tryCompare(findChild(dialog, "shakeAnimation"), "running", false, 120000)
            waitForRendering(win.contentItem)
            compare(subtitle.text, "Mật khẩu không đúng!")
        }
        if (data.keepsKeyboard) {
            waitForRendering(win.contentItem)
            verify(field.activeFocus, "the field keeps the focus")
            verify(Qt.inputMethod.visible, "the keyboard stays up")
            compare(dialog.visible, true)
        }
        if (data.settings)
            tryVerify(function() {
                return stack().currentItem && stack().currentItem.objectName === "settingsPage"
            }, 120000, "settings opened")
        if (data.renamed)
            tryCompare(eventManager.getEventDetails(eventId), "name", data.renamed, 120000)
        if (dialog.visible) {
            if (data.dialog === "pin")
                dialog.cancel()
            else
                dialog.close()
        }
        tryCompare(dialog, "visible", false)
        Qt.inputMethod.hide()
        eventManager.setAppSetting("security_enabled", "false")
        if (data.renamed)
            verify(eventManager.updateEventName(eventId, originalName))
    }

    // The keyboard's layer covers only the keyboard: the page around it
    // still answers while it is up.
    function test_pageAnswersWithKeyboardUp() {
        goToDashboard()
        win._onSettingsClicked(eventId)
        tryCompare(stack(), "busy", false)
        var page = stack().currentItem
        var field = findChild(page, "startMessageField")
        reveal(page, field)
        mouseClick(field)
        tryCompare(Qt.inputMethod, "visible", true, 120000)
        wait(300)
        mouseClick(findChild(page, "tabButton_2"))
        tryCompare(page, "currentTab", 2, 120000)
        Qt.inputMethod.hide()
    }

    // A field near the bottom of the general tab stays in sight above the
    // on-screen keyboard.
    function test_generalTabRisesAboveKeyboard() {
        goToDashboard()
        win._onSettingsClicked(eventId)
        tryCompare(stack(), "busy", false)
        var page = stack().currentItem
        var flick = findChild(page, "generalScroll")
        var field = findChild(page, "startMessageField")
        verify(flick && field)
        flick.contentY = flick.contentHeight - flick.height
        waitForRendering(win.contentItem)
        var before = field.mapToItem(flick, 0, 0).y
        verify(before + field.height <= flick.height)
        mouseClick(field)
        tryCompare(Qt.inputMethod, "visible", true, 120000)
        var lift = Qt.inputMethod.keyboardRectangle.height / win._contentScale
        verify(lift > 0)
        tryVerify(function() { return Math.abs(flick.anchors.bottomMargin - lift) < 1 }, 120000)
        tryVerify(function() {
            return field.mapToItem(flick, 0, 0).y + field.height <= flick.height + 1
        }, 120000)
        shoot("settings-keyboard")
        mouseClick(findChild(win, "keyboardCloseButton"))
        tryCompare(Qt.inputMethod, "visible", false, 120000)
        tryCompare(flick.anchors, "bottomMargin", 0)
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    function test_themeSectionDebouncesWrites() {
        goToDashboard()
        win._onSettingsClicked(eventId)
        tryCompare(stack(), "busy", false)
        var section = findChild(stack().currentItem, "themeColorsSection")
        verify(section)
        var spy = createTemporaryObject(spyComponent, testCase,
                                        { target: win, signalName: "appBgColorChanged" })
        // A drag: many changes, one write 600 ms after the last.
        var shades = ["#101010", "#202020", "#303030", "#404040", "#505050"]
        for (var i = 0; i < shades.length; ++i) {
            section.pendingBg = shades[i]
            wait(150)
        }
        compare(spy.count, 0)
        tryCompare(spy, "count", 1, 120000)
        wait(700)
        compare(spy.count, 1)
        compare(eventManager.getAppSetting("app_bg_color", ""), "#505050")
        verify(Qt.colorEqual(win.appBgColor, "#505050"))
        // The picker follows the pending colour.
        var picker = findChild(section, "bgPicker")
        compare(picker._hexOf(picker.pickedColor), "#505050")
        // "Mặc định" goes back to the defaults, applied the same way.
        reveal(stack().currentItem, findChild(section, "themeDefaultButton"))
        mouseClick(findChild(section, "themeDefaultButton"))
        tryCompare(spy, "count", 2, 120000)
        compare(eventManager.getAppSetting("app_bg_color", ""), "#1a1d23")
        compare(eventManager.getAppSetting("app_text_color", ""), "#ffffff")
        win.applyThemeColors("#0D0D14", "#333333")
    }

    function test_customRatioApplies() {
        goToDashboard()
        win._onSettingsClicked(eventId)
        tryCompare(stack(), "busy", false)
        var page = stack().currentItem
        reveal(page, findChild(page, "screenRatioSection"))
        mouseClick(findChild(page, "ratioTile_custom"))
        var w = findChild(page, "customWidthField")
        var h = findChild(page, "customHeightField")
        var apply = findChild(page, "customApplyButton")
        w.text = "0"
        h.text = "4"
        compare(apply.enabled, false)
        w.text = "5"
        compare(apply.enabled, true)
        mouseClick(apply)
        compare(win.screenAspectRatio, "5:4")
        compare(win._designH, 1536)
        compare(eventManager.getAppSetting("screen_aspect_ratio", ""), "5:4")
        compare(findChild(page, "ratioTile_custom").highlighted, true)
    }

    // A field low on a page outside any scroll area, and one low in a dialog.
    Component {
        id: lowFieldsComponent
        Item {
            id: lowFields
            property alias pageField: pageField
            property alias dialog: dialog
            property alias dialogField: dialogField
            anchors.fill: parent
            TextField {
                id: pageField
                x: 100
                y: lowFields.height - height - 10
                width: 300
                height: 48
            }
            Popup {
                id: dialog
                x: 600
                y: lowFields.height - height - 10
                width: 400
                height: 120
                TextField {
                    id: dialogField
                    y: 50
                    width: 300
                    height: 48
                }
            }
        }
    }

    function test_keyboardLiftsFieldsOutsideScrollAreas_data() {
        return [ { tag: "page", dialog: false }, { tag: "dialog", dialog: true } ]
    }

    // The page, or the dialog, moves up while the field is edited and goes
    // back when the keyboard closes; the field gets what is typed.
    function test_keyboardLiftsFieldsOutsideScrollAreas(data) {
        goToDashboard()
        var fields = createTemporaryObject(lowFieldsComponent, stack().currentItem)
        verify(fields)
        if (data.dialog) {
            fields.dialog.open()
            tryCompare(fields.dialog, "opened", true)
        }
        var field = data.dialog ? fields.dialogField : fields.pageField
        waitForRendering(win.contentItem)
        var before = field.mapToItem(null, 0, 0).y
        mouseClick(field)
        tryCompare(Qt.inputMethod, "visible", true, 120000)
        var panel = findChild(win, "inputPanel")
        var close = findChild(win, "keyboardCloseButton")
        tryVerify(function() {
            return field.mapToItem(null, 0, field.height).y
                    <= Math.min(panel.mapToItem(null, 0, 0).y, close.mapToItem(null, 0, 0).y)
        }, 120000, "field above the keyboard")
        verify(field.mapToItem(null, 0, 0).y >= 0, "field inside the window")
        keyClick(Qt.Key_5)
        tryCompare(field, "text", "5")
        shoot("keyboard-lift-" + data.tag)
        mouseClick(close)
        tryCompare(Qt.inputMethod, "visible", false, 120000)
        tryVerify(function() { return Math.abs(field.mapToItem(null, 0, 0).y - before) < 0.5 },
                  120000, "back in place")
        if (data.dialog)
            fields.dialog.close()
    }

    // ---- what a settings field shows is what is stored ----

    // A key of the on-screen keyboard by its key code.
    function keyboardKeyCode(item, code) {
        if (!item)
            return null
        if (item.visible && item.key === code && item.width > 0 && item.enabled !== false)
            return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = keyboardKeyCode(item.children[i], code)
            if (found)
                return found
        }
        return null
    }

    // Types on the keyboard's own keys: a character by its text, "⌫" by the
    // backspace key. Characters the keyboard has no key for come as key events.
    function typeOnKeyboard(field, text) {
        var panel = findChild(win, "inputPanel")
        for (var i = 0; i < text.length; ++i) {
            var before = field.text
            // The keyboard starts a field with a capital by itself.
            var key = text[i] === "⌫" ? keyboardKeyCode(panel, Qt.Key_Backspace)
                                      : keyboardKey(panel, text[i])
                                        || keyboardKey(panel, text[i].toLowerCase())
            if (key)
                mouseClick(key)
            else
                keyClick(text[i])
            tryVerify(function() { return field.text !== before }, 120000,
                      "typed " + text[i] + " into " + before)
        }
    }

    readonly property string _priceTable: '[{"qty":2,"price":10000},{"qty":4,"price":20000},'
                                          + '{"qty":6,"price":30000},{"qty":8,"price":40000}]'

    function test_settingsFieldStoresOnLeave_data() {
        // leave: "close" the keyboard's ✕, then another tab; "tab" another tab
        // with the keyboard up; "back" the page's home button (the page
        // closes); "quit" the window asked to close.
        return [
            { tag: "price, ✕, other tab", field: "cutPrice_0", leave: "close",
              typed: "12000", stored: "12000" },
            { tag: "price, keyboard up, other tab", field: "cutPrice_0", leave: "tab",
              typed: "12000", stored: "12000" },
            { tag: "uncut qty, keyboard up, page closed", field: "nocutQty_1", leave: "back",
              typed: "5", stored: "5" },
            { tag: "price refused: notice, stored value back", field: "cutPrice_0",
              leave: "close", typed: "12.5", stored: "10000", shown: "10000",
              notice: "Giá tiền phải là số nguyên đồng, ví dụ 30000 — chưa lưu" },
            { tag: "start message, ✕, other tab", field: "startMessageField", leave: "close",
              typed: "chao", stored: "shown" },
            { tag: "start message, keyboard up, other tab", field: "startMessageField",
              leave: "tab", typed: "chao", stored: "shown" },
            { tag: "start message, keyboard up, quit", field: "startMessageField",
              leave: "quit", typed: "chao", stored: "shown" }
        ]
    }

    function test_settingsFieldStoresOnLeave(data) {
        var price = data.field !== "startMessageField"
        eventManager.setAppSetting("print_options_cut", _priceTable)
        eventManager.setAppSetting("print_options_nocut", _priceTable)
        verify(eventManager.updateEventPath(eventId, "startScreenMessage", "Tap screen to start"))
        // The price tables are on the accounts tab of the studio mode.
        findChild(win.contentItem, "modePicker").studioSelected()
        tryCompare(stack(), "busy", false)
        win._onSettingsClicked(eventId)
        tryCompare(stack(), "busy", false)
        var page = stack().currentItem
        compare(page.objectName, "settingsPage")
        if (price) {
            mouseClick(findChild(page, "tabButton_6"))
            tryCompare(page, "currentTab", 6)
        }
        var field
        tryVerify(function() { field = findChild(page, data.field); return field !== null },
                  120000, data.field)
        if (price) {
            var flick = findChild(page, "tabFlick")
            var p = field.mapToItem(flick.contentItem, 0, 0)
            flick.contentY = Math.max(0, p.y - 40)
        } else {
            reveal(page, field)
        }
        waitForRendering(win.contentItem)
        mouseClick(field)
        tryCompare(Qt.inputMethod, "visible", true, 120000)
        tryVerify(function() { return field.activeFocus })
        wait(300)
        // Empty the field on the keyboard's backspace key, then type.
        field.cursorPosition = field.length
        var erase = ""
        for (var i = 0; i < field.length; ++i)
            erase += "⌫"
        typeOnKeyboard(field, erase + data.typed)
        // The keyboard may start a message with a capital by itself.
        compare(field.text.toLowerCase(), data.typed.toLowerCase())
        var shown = field.text

        var closeButton = findChild(win, "keyboardCloseButton")
        if (data.leave === "close") {
            mouseClick(closeButton)
            tryCompare(Qt.inputMethod, "visible", false, 120000)
            if (data.notice !== undefined)
                tryCompare(findChild(page, "noticePopup"), "message", data.notice, 120000)
            if (data.shown !== undefined)
                tryCompare(field, "text", data.shown, 120000)
        }
        if (data.leave === "close" || data.leave === "tab") {
            mouseClick(findChild(page, price ? "tabButton_7" : "tabButton_2"))
            tryCompare(page, "currentTab", price ? 7 : 2)
        } else if (data.leave === "back") {
            mouseClick(findChild(page, "homeButtonTop"))
            tryVerify(function() { return stack().currentItem !== page }, 120000, "page closed")
        } else if (data.leave === "quit") {
            win.close()
        }
        if (price) {
            var table = JSON.parse(eventManager.getAppSetting(
                                       data.field.indexOf("cut") === 0 ? "print_options_cut"
                                                                       : "print_options_nocut",
                                       ""))
            var row = Number(data.field.charAt(data.field.length - 1))
            var key = data.field.indexOf("Price") >= 0 ? "price" : "qty"
            compare(String(table[row][key]), data.stored)
        } else {
            compare(eventManager.getEventDetails(eventId).startScreenMessage,
                    data.stored === "shown" ? shown : data.stored)
        }
        Qt.inputMethod.hide()
    }

    // ---- the first keyboard after a full-screen start ----

    // The keys of the on-screen keyboard now shown.
    function keyboardKeys(item, keys) {
        if (!item || !item.visible)
            return keys
        if (item.key !== undefined && item.keyType !== undefined)
            keys.push(item)
        for (var i = 0; i < item.children.length; ++i)
            keyboardKeys(item.children[i], keys)
        return keys
    }

    function keyName(key) {
        return (key.displayText !== undefined && key.displayText !== "" ? key.displayText
                                                                        : key.text)
                + " (" + key.key + ")"
    }

    // A letter key takes a tenth of the width, a filler half of that; no key
    // is narrower.
    function keysLaidOut(panel) {
        var keys = keyboardKeys(panel, [])
        for (var i = 0; i < keys.length; ++i)
            if (keys[i].width < panel.width / 25)
                return false
        return keys.length > 0
    }

    // Every key lies inside the keyboard and none is squeezed (a freshly
    // switched layout gets a moment to settle).
    function checkKeyboardKeys(panel, where) {
        tryVerify(function() { return keysLaidOut(panel) }, 120000, where + ": keys laid out")
        var keys = keyboardKeys(panel, [])
        verify(keys.length >= 30, where + ": keys found " + keys.length)
        var narrowest = panel.width
        for (var i = 0; i < keys.length; ++i) {
            var key = keys[i]
            var p = key.mapToItem(panel, 0, 0)
            verify(p.x >= -0.5 && p.x + key.width <= panel.width + 0.5
                   && p.y >= -0.5 && p.y + key.height <= panel.height + 0.5,
                   where + ": key " + keyName(key) + " at " + p.x + "," + p.y + " "
                   + key.width + "x" + key.height + " inside the " + panel.width + "x"
                   + panel.height + " keyboard")
            narrowest = Math.min(narrowest, key.width)
        }
        verify(narrowest >= panel.width / 25,
               where + ": narrowest key " + narrowest + " of " + panel.width)
        return keys
    }

    function keyByCode(keys, code) {
        for (var i = 0; i < keys.length; ++i)
            if (keys[i].key === code)
                return keys[i]
        return null
    }

    function keyByText(keys, text) {
        for (var i = 0; i < keys.length; ++i)
            if (keys[i].text === text && keys[i].key !== Qt.Key_Space)
                return keys[i]
        return null
    }

    // Started in full screen, the first keyboard is laid out for the full
    // screen: Shift, the symbol key, "," and Enter are where they belong and
    // answer, as the letters do.
    function test_firstKeyboardAfterFullScreenStart_data() {
        return [ { tag: "rename dialog", place: "rename" },
                 { tag: "general tab", place: "general" } ]
    }

    function test_firstKeyboardAfterFullScreenStart(data) {
        if (Qt.platform.pluginName !== "xcb")
            skip("a full-screen start on a bare X server (tst_shellqml_barex)")
        win.destroy()
        win = null
        wait(0)
        eventManager.setAppSetting("fullscreen_on_startup", "true")
        var originalName = eventManager.getEventDetails(eventId).name
        win = createWindow()
        eventManager.setAppSetting("fullscreen_on_startup", "false")
        tryCompare(win, "isFullScreen", true, 120000)
        goToDashboard()
        var field, dialog = null, page = null
        if (data.place === "rename") {
            var list = findChild(stack().currentItem, "eventListPanel")
            list.openRename(eventId)
            dialog = findChild(list, "renameDialog")
            tryCompare(dialog, "opened", true)
            field = findChild(dialog.contentItem, "renameField")
        } else {
            win._onSettingsClicked(eventId)
            tryCompare(stack(), "busy", false)
            page = stack().currentItem
            field = findChild(page, "startMessageField")
            reveal(page, field)
        }
        mouseClick(field)
        tryCompare(Qt.inputMethod, "visible", true, 10000)
        var panel = findChild(win, "inputPanel")
        tryCompare(panel, "visible", true)
        fuzzyCompare(panel.width, win.width * 0.42, 0.5)
        // Until the keyboard has come up and settled.
        tryVerify(function() { return panel.y + panel.height <= panel.parent.height + 0.5 },
                  10000)
        // Emptied before the keys are looked up: the keyboard's own change to
        // capitals at the start of a field comes before the first key press.
        field.text = ""
        waitForRendering(win.contentItem)
        shoot("first-keyboard-" + data.place + "-" + win.width + "x" + win.height)
        var keys = checkKeyboardKeys(panel, "letters")
        // A letter (a capital at the start, by itself), then Shift and a
        // letter: a capital.
        var q = keyByText(keys, "q") || keyByText(keys, "Q")
        verify(q, "key q")
        mouseClick(q)
        tryCompare(field, "text", "Q", 10000)
        var shift = keyByCode(keys, Qt.Key_Shift)
        verify(shift, "Shift key")
        mouseClick(shift)
        var a = keyByText(checkKeyboardKeys(panel, "shifted"), "a")
        verify(a, "key a")
        mouseClick(a)
        tryCompare(field, "text", "QA", 10000)
        keys = checkKeyboardKeys(panel, "letters")
        mouseClick(keyByText(keys, ","))
        tryCompare(field, "text", "QA,", 10000)
        // Event names take no comma.
        mouseClick(keyByCode(keys, Qt.Key_Backspace))
        tryCompare(field, "text", "QA", 10000)
        // The symbol key brings the digits.
        var symbols = keyByCode(keys, Qt.Key_Context1)
        verify(symbols, "symbol key")
        mouseClick(symbols)
        var digit
        tryVerify(function() { digit = keyByText(keyboardKeys(panel, []), "1"); return !!digit },
                  10000, "digits shown")
        checkKeyboardKeys(panel, "symbols")
        mouseClick(digit)
        tryCompare(field, "text", "QA1", 10000)
        // Enter ends the edit: the dialog renames, the page stores the message.
        var enter = keyByCode(keyboardKeys(panel, []), Qt.Key_Return)
        verify(enter, "Enter key")
        mouseClick(enter)
        if (dialog) {
            tryCompare(dialog, "visible", false, 10000)
            tryCompare(eventManager.getEventDetails(eventId), "name", "QA1", 10000)
            verify(eventManager.updateEventName(eventId, originalName))
        } else {
            tryCompare(eventManager.getEventDetails(eventId), "startScreenMessage", "QA1", 10000)
        }
        Qt.inputMethod.hide()
        win.showNormal()
    }
}
