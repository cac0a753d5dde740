import QtQuick
import QtQuick.Controls
import QtTest
import "../../../qml/theme"

// The program window on the real back-end objects: an operator prepares and
// launches events, guests go through the real guest pages, the operator opens
// every settings tab. Any QML warning on the way fails the flow.
TestCase {
    id: testCase
    name: "Flow"
    when: windowShown

    // How long a step may take to show its result: generous, for a loaded
    // machine and for the sanitizer build, which runs several times slower.
    readonly property int kWait: 60000

    property var window: null
    property int shot: 0

    function initTestCase() {
        warningLog.install()
        // A booth's first start on the screen the test runs on (ctest runs
        // the walk on a 16:9, a 5:4 and a 21:9 screen): the ratio is
        // detected, the window opens inside the screen, then fills it as a
        // kiosk does.
        eventManager.setAppSetting("screen_aspect_ratio", "auto")
        var component = Qt.createComponent(mainQmlUrl)
        compare(component.status, Component.Ready, component.errorString())
        window = component.createObject(null, { defaultAdminPin: "4162" })
        verify(window)
        tryVerify(function() { return window.visible && window.active !== undefined }, kWait)
        var screen = window.screen
        verify(window.x >= 0 && window.y >= 0 && window.x + window.width <= screen.width
               && window.y + window.height <= screen.height,
               "window " + window.width + "x" + window.height + "+" + window.x + "+" + window.y
               + " inside the screen " + screen.width + "x" + screen.height)
        window.showFullScreen()
        tryCompare(window, "width", screen.width, kWait)
        tryCompare(window, "height", screen.height, kWait)
        // The operator's "Auto" tile on some screens: the window's own ratio.
        if (screenRatio !== "")
            window.applyAspectRatio(screenRatio)
        cameraController.connectAsync()
        tryVerify(function() { return cameraController.isConnected }, kWait, "camera")
        noWarnings("start-up")
    }

    function cleanupTestCase() {
        if (window)
            window.destroy()
    }

    // The printer cuts unless a flow turns it off (the operator's "Chế độ
    // cắt"), also after a flow that failed half-way.
    function cleanup() {
        printerConfig.cutMode = true
    }

    // ---- helpers ----

    // Photos a test broke on purpose: the pages may still try to decode them later, in the
    // background, so their warnings can arrive at any later step.
    property var brokenPhotoNames: []

    // The capture page's overlay gives up waiting for live view after a shot at a fixed time
    // and says so: a loaded machine can take longer to stream again, which is no fault.
    readonly property string overlayGaveUp: "live view did not resume within"

    function noWarnings(step) {
        var list = warningLog.take().filter(function(w) {
            if (String(w).indexOf(overlayGaveUp) >= 0)
                return false
            for (var i = 0; i < brokenPhotoNames.length; ++i) {
                if (String(w).indexOf(brokenPhotoNames[i]) >= 0)
                    return false
            }
            return true
        })
        compare(list.length, 0, step + ": " + list.join("\n"))
    }

    function find(parentItem, name) {
        if (!parentItem)
            return null
        if (parentItem.objectName === name)
            return parentItem
        var found = findChild(parentItem, name)
        if (found)
            return found
        var kids = parentItem.children
        for (var i = 0; kids && i < kids.length; ++i) {
            found = find(kids[i], name)
            if (found)
                return found
        }
        return null
    }

    function need(parentItem, name) {
        var item = null
        tryVerify(function() {
            item = find(parentItem, name)
            return item !== null && item.visible
        }, kWait, "visible " + name)
        return item
    }

    // Whether the item lies wholly inside the visible window: inside every
    // clipping item around it, up to the scaled design surface, which is
    // itself inside the window.
    function onScreen(item, label) {
        var surface = find(window.contentItem, "designSurface")
        var c = surface.mapToItem(window.contentItem, surface.width, surface.height)
        verify(c.x <= window.width + 1 && c.y <= window.height + 1, "surface inside the window")
        for (var box = item.parent; box; box = box.parent) {
            if (box !== surface && !box.clip)
                continue
            var a = item.mapToItem(box, 0, 0)
            var b = item.mapToItem(box, item.width, item.height)
            // Buttons that pulse (up to 5 %) grow a little past their place.
            var pulse = item.scale > 1 ? 0.025 : 0
            var slackX = 1 + pulse * (b.x - a.x)
            var slackY = 1 + pulse * (b.y - a.y)
            verify(a.x >= -slackX && a.y >= -slackY && b.x <= box.width + slackX
                   && b.y <= box.height + slackY,
                   (label || item.objectName) + " inside the window: (" + Math.round(a.x) + ","
                   + Math.round(a.y) + ")-(" + Math.round(b.x) + "," + Math.round(b.y)
                   + ") in " + (box.objectName || String(box)) + " " + Math.round(box.width)
                   + "x" + Math.round(box.height) + ", window " + window.width + "x"
                   + window.height)
            if (box === surface)
                break
        }
    }

    // Text that reads against the background it is drawn on (WCAG AA).
    function readable(color, background, label) {
        var ratio = Theme.contrastRatio(String(color), String(background))
        verify(ratio >= Theme.minimumTextContrast,
               label + ": " + color + " on " + background + " is " + ratio.toFixed(2) + ":1")
    }

    function needOnScreen(parentItem, name) {
        var item = need(parentItem, name)
        onScreen(item, name)
        return item
    }

    function click(parentItem, name) {
        var item = need(parentItem, name)
        onScreen(item, name)
        mouseClick(item)
        return item
    }

    // The idle page's operator buttons fade out after a while untouched, and a
    // press on a faded button only brings them back: on a slow run the page
    // may have stood that long.
    function operatorClick(idle, name) {
        // The hint shown as they fade may take a press meant for them, so
        // press until they are back.
        if (idle._btnHidden) {
            var button = need(idle, name)
            onScreen(button, name)
            tryVerify(function() {
                if (idle._btnHidden)
                    mouseClick(button)
                return !idle._btnHidden
            }, kWait, "operator buttons back")
        }
        return click(idle, name)
    }

    function snap(label) {
        if (!screenshotDir)
            return
        // A short pause lets pending images and bindings reach the scene.
        wait(50)
        shot += 1
        var image = grabImage(window.contentItem)
        var path = screenshotDir + "/" + (shot < 10 ? "0" : "") + shot + "-" + label + ".png"
        image.save(path)
        return path
    }

    function pageStack() { return find(window.contentItem, "pageStack") }

    function topPage() {
        var stack = pageStack()
        tryVerify(function() { return !stack.busy }, kWait)
        return stack.currentItem
    }

    function sessionTop() {
        var session = topPage()
        var inner = session.stack
        tryVerify(function() { return !inner.busy }, kWait)
        return inner.currentItem
    }

    function waitSessionPage(name, timeout) {
        var session = topPage()
        tryVerify(function() {
            var top = session.stack.currentItem
            return top && top.objectName === name && !session.stack.busy
        }, timeout || kWait, "session page " + name + " (on " +
           (session.stack.currentItem ? session.stack.currentItem.objectName : "none") + ")")
        return session.stack.currentItem
    }

    // The text is put in place as the virtual keyboard would; the keyboard
    // is then closed so it does not cover the page's buttons.
    function typeText(field, text) {
        field.forceActiveFocus()
        field.text = text
        Qt.inputMethod.hide()
        var panel = find(window.contentItem.parent, "inputPanel")
        tryVerify(function() { return !Qt.inputMethod.visible && (!panel || !panel.visible) },
                  kWait, "keyboard closed")
    }

    // ---- on-screen keyboard ----

    function keyboardPanel() { return find(window.contentItem.parent, "inputPanel") }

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

    // Top of what the keyboard covers, its close button included, in window
    // coordinates.
    function keyboardTop() {
        var panel = keyboardPanel()
        var close = find(window.contentItem.parent, "keyboardCloseButton")
        return Math.min(panel.mapToItem(null, 0, 0).y, close.mapToItem(null, 0, 0).y)
    }

    function bottomOf(item) { return item.mapToItem(null, 0, item.height).y }

    function closeKeyboard() {
        if (Qt.inputMethod.visible)
            mouseClick(find(window.contentItem.parent, "keyboardCloseButton"))
        tryVerify(function() { return !Qt.inputMethod.visible && !keyboardPanel().visible },
                  kWait, "keyboard closed")
    }

    // The visible fields under the item that take typed text.
    function textInputs(item, out) {
        if (!item || !item.visible)
            return out
        if (item.inputMethodHints !== undefined && item.cursorRectangle !== undefined
                && item.enabled && !item.readOnly && item.width > 0 && item.height > 0)
            out.push(item)
        for (var i = 0; i < item.children.length; ++i)
            textInputs(item.children[i], out)
        return out
    }

    function scrollAreaOf(item) {
        for (var p = item.parent; p; p = p.parent) {
            if (p.contentY !== undefined && p.originY !== undefined && p.bottomMargin !== undefined)
                return p
        }
        return null
    }

    // The operator types into the field on the on-screen keyboard: a real tap
    // on the field, then the keyboard's own keys (a key press where the
    // keyboard shows no such key). The field must lie above the keyboard and
    // its close button, inside the window, and get the text.
    function typeWithKeyboard(field, typed, label) {
        var before = field.text
        mouseClick(field)
        tryVerify(function() { return Qt.inputMethod.visible && keyboardPanel().visible }, kWait,
                  label + ": keyboard up")
        verify(field.activeFocus, label + " has the focus")
        tryVerify(function() { return bottomOf(field) <= keyboardTop() }, kWait,
                  label + " above the keyboard")
        onScreen(field, label)
        for (var i = 0; i < typed.length; ++i) {
            var key = keyboardKey(keyboardPanel(), typed[i])
            if (key)
                mouseClick(key)
            else
                keyClick(typed[i])
        }
        tryVerify(function() {
            return field.text.length === before.length + typed.length
                    && field.text.indexOf(typed) >= 0
        }, kWait, label + " got " + typed)
        verify(bottomOf(field) <= keyboardTop(), label + " still above the keyboard: bottom "
               + bottomOf(field) + ", keyboard " + keyboardTop())
        onScreen(field, label)
        return before
    }

    // The part of the item in sight, in window coordinates: its rectangle cut
    // by every clipping item around it.
    function shownRect(item) {
        var a = item.mapToItem(null, 0, 0)
        var b = item.mapToItem(null, item.width, item.height)
        var r = { left: a.x, top: a.y, right: b.x, bottom: b.y }
        for (var box = item.parent; box; box = box.parent) {
            if (!box.clip)
                continue
            var c = box.mapToItem(null, 0, 0)
            var d = box.mapToItem(null, box.width, box.height)
            r = { left: Math.max(r.left, c.x), top: Math.max(r.top, c.y),
                  right: Math.min(r.right, d.x), bottom: Math.min(r.bottom, d.y) }
        }
        return r
    }

    // A notice of the settings page (the widest kind) covers none of the
    // fields in sight on the tab.
    function noticeCoversNoField(settings, tabItem, label) {
        settings.showError("Kiểm tra thông báo")
        var notice = findChild(settings, "noticePopup")
        tryCompare(notice, "opened", true, kWait)
        var a = settings.mapToItem(null, notice.x, notice.y)
        var b = settings.mapToItem(null, notice.x + notice.width, notice.y + notice.height)
        var fields = textInputs(tabItem, [])
        for (var i = 0; i < fields.length; ++i) {
            var r = shownRect(fields[i])
            if (r.right <= r.left || r.bottom <= r.top)
                continue
            verify(r.right <= a.x || r.left >= b.x || r.bottom <= a.y || r.top >= b.y,
                   label + ": the notice covers field " + (fields[i].objectName || i))
        }
        verify(b.y <= keyboardTop() || !Qt.inputMethod.visible, label + ": notice above the keyboard")
        onScreen(notice.contentItem, label + " notice")
    }

    // Every placeholder of the tab's fields reads against its field.
    function placeholdersReadable(tabItem, label) {
        var fields = textInputs(tabItem, [])
        for (var i = 0; i < fields.length; ++i) {
            var field = fields[i]
            if (!field.placeholderText || !field.background || field.background.color === undefined)
                continue
            readable(field.placeholderTextColor, field.background.color,
                     label + " placeholder \"" + field.placeholderText + "\"")
        }
    }

    // The theme section of a booth that never saved colours: the pickers
    // open on readable colours, and the first nudge of a picker stores the
    // pair from there.
    function themeFirstLook(settings, tabItem) {
        verify(!appSettings.isStored("app_bg_color") && !appSettings.isStored("app_text_color"),
               "no theme colours stored yet")
        var section = need(tabItem, "themeColorsSection")
        var bgPicker = need(section, "bgPicker")
        var textPicker = need(section, "textPicker")
        compare(bgPicker._hexOf(bgPicker.pickedColor).toLowerCase(), "#1a1d23")
        compare(textPicker._hexOf(textPicker.pickedColor).toLowerCase(), "#ffffff")
        readable(textPicker._hexOf(textPicker.pickedColor), bgPicker._hexOf(bgPicker.pickedColor),
                 "theme preview")
        var flick = find(tabItem, "generalScroll")
        var strip = find(bgPicker, "hueStrip")
        flick.contentY = Math.min(strip.mapToItem(flick.contentItem, 0, 0).y - 200,
                                  flick.contentHeight - flick.height)
        waitForRendering(window.contentItem)
        onScreen(strip, "hue strip")
        snap("theme-first-look")
        // A nudge of the background's hue: still dark, still under white text.
        mouseClick(strip, strip.width * 0.6, strip.height / 2)
        tryVerify(function() { return appSettings.isStored("app_text_color") }, kWait,
                  "colours stored after the nudge")
        compare(appSettings.value("app_text_color").toLowerCase(), "#ffffff")
        compare(appSettings.value("app_bg_color").toLowerCase(),
                bgPicker._hexOf(bgPicker.pickedColor).toLowerCase())
        readable(appSettings.value("app_text_color"), appSettings.value("app_bg_color"),
                 "stored theme")
        noWarnings("theme section")
    }

    // Types into the named fields, then into the tab's last field: the first
    // one scrolled to the bottom edge of its scroll area before the keyboard
    // opens, the next ones scrolled just above the open keyboard, as an
    // operator flicks the page with the keyboard up. Each field gets its text
    // back afterwards, so nothing typed here is stored.
    function typeIntoTab(settings, tabItem, label, names) {
        var fields = textInputs(tabItem, [])
        if (fields.length === 0)
            return
        var last = fields[0]
        for (var i = 1; i < fields.length; ++i) {
            var a = fields[i].mapToItem(tabItem, 0, 0)
            var b = last.mapToItem(tabItem, 0, 0)
            if (a.y > b.y + 1 || (Math.abs(a.y - b.y) <= 1 && a.x > b.x))
                last = fields[i]
        }
        var targets = []
        for (var n = 0; n < names.length; ++n) {
            var named = find(tabItem, names[n])
            verify(named, label + ": " + names[n])
            targets.push(named.input !== undefined ? named.input : named)
        }
        if (targets.indexOf(last) < 0)
            targets.push(last)
        for (var t = 0; t < targets.length; ++t) {
            var field = targets[t]
            var fieldLabel = label + " field " + (field.objectName || field.placeholderText || t)
            var flick = scrollAreaOf(field)
            if (flick) {
                var unit = flick.mapToItem(null, 0, 1).y - flick.mapToItem(null, 0, 0).y
                var bottomEdge = Qt.inputMethod.visible
                        ? Math.min(bottomOf(flick), keyboardTop() - 4) : bottomOf(flick) - 4
                var wanted = flick.contentY + (bottomOf(field) - bottomEdge) / unit
                flick.contentY = Math.max(flick.originY - flick.topMargin,
                                          Math.min(wanted, flick.originY + flick.contentHeight
                                                   + flick.bottomMargin - flick.height))
            }
            waitForRendering(window.contentItem)
            var before = typeWithKeyboard(field, "57", fieldLabel)
            if (settings)
                noticeCoversNoField(settings, tabItem, fieldLabel)
            snap("keyboard-" + label.replace(/ /g, "-") + "-" + t)
            field.text = before
        }
        closeKeyboard()
    }

    // Operator: the mode start page, the dashboard, a new event with one frame
    // (the landscape 6x4 frame unless another one is given).
    function prepareEvent(tile, eventName, framePath) {
        var stack = pageStack()
        tryVerify(function() { return stack.depth >= 1 && !stack.busy }, kWait)
        if (stack.depth > 1)
            stack.pop(null, StackView.Immediate)
        snap("start-" + tile)
        click(stack.currentItem, tile)
        tryVerify(function() { return topPage().objectName === "dashboardPage" }, kWait)
        var dashboard = topPage()
        click(dashboard, "newButton")
        var nameField = need(dashboard, "newNameField")
        var side = find(dashboard, "sidePanel")
        tryCompare(side, "width", 540, kWait)
        readable(nameField.placeholderTextColor, nameField.background.color,
                 "event name placeholder")
        typeText(nameField, eventName)
        snap("new-event-" + eventName)
        click(dashboard, "createButton")
        var eventId = -1
        tryVerify(function() {
            var model = eventManager.eventModel
            for (var i = 0; i < model.rowCount(); ++i) {
                var details = eventManager.getEventDetails(model.getEventId(i))
                if (details.name === eventName) {
                    eventId = details.id
                    return true
                }
            }
            return false
        }, kWait, "event " + eventName + " created")
        // The frame is uploaded as the frames tab would after its file dialog.
        var frame = framePath || flow.makeFrame(eventName + "_frame.png")
        verify(frame !== "")
        verify(eventManager.uploadLayout(eventId, "file://" + frame))
        tryVerify(function() { return eventManager.getLayouts(eventId).length === 1 }, kWait,
                  "frame processed")
        // The upload's success message is logged at info level, not as an error.
        wait(200)
        noWarnings("frame upload")
        click(dashboard, "eventCard_" + eventId)
        // The side panel opens and fills in its details first.
        side = find(dashboard, "sidePanel")
        tryCompare(side, "width", 540, kWait)
        wait(400)
        var controls = ["titleText", "newButton", "launchButton", "settingsButton",
                        "detailName", "detailSettingsButton", "detailRenameButton",
                        "detailDeleteButton"]
        for (var i = 0; i < controls.length; ++i)
            needOnScreen(dashboard, controls[i])
        snap("dashboard-" + eventName)
        noWarnings("dashboard")
        return eventId
    }

    // One-second countdowns, two shots, so a guest visit takes seconds.
    function quickShooting(eventId) {
        verify(eventManager.updateCaptureTimings(eventId, 1, 1, 10))
        verify(eventManager.updateShootingMode(eventId, 1, 2))
    }

    function launch(eventId) {
        var dashboard = topPage()
        click(dashboard, "launchButton")
        tryVerify(function() { return topPage().objectName === "boothSession" }, kWait)
        return waitSessionPage("idleScreen")
    }

    // ---- flows ----

    // Capture on the simulated camera, then the arrangement page fills the
    // frame's two openings and hands over to the result page.
    // brokenShot: the second photo is unreadable; the arrangement page names
    // it, the guest retakes it, and the visit goes on to its print.
    // printsAtOnce: the result page prints as it opens and the visit ends
    // (nothing is returned).
    function shootAndArrange(eventId, continueName, styled, retake, brokenShot, printsAtOnce) {
        var capture = waitSessionPage("captureScreen")
        needOnScreen(capture, "thumbnails")
        snap("capture")
        tryVerify(function() { return capture.allCaptured }, kWait, "every shot taken")
        var rawPath = eventManager.getEventDetails(eventId).rawPath
        var session = topPage()
        tryVerify(function() {
            return flow.files(rawPath).filter(function(name) {
                return name.indexOf(session.sessionId + "_photo_") === 0 }).length === 2
        }, kWait, "two photos of the session in the event folder")
        tryVerify(function() {
            return !capture.showPostCaptureOverlay && !capture.isProcessing }, kWait,
            "saving overlay gone")
        snap("captured")
        if (brokenShot)
            verify(flow.breakPhoto(capture.sessionPhotos[1].realPath))
        click(capture, continueName)
        var arrangement = waitSessionPage("photoCompositionScreen")
        // The guest taps each photo; it goes into the next free opening.
        click(arrangement, "thumb_0")
        click(arrangement, "thumb_1")
        tryVerify(function() { return arrangement.allFilled }, kWait, "openings filled")
        if (retake) {
            // The second photo is shot again: back on the capture page, one
            // more shutter, then a fresh arrangement page marks the new photo.
            var before = capture.sessionPhotos[1].realPath
            click(arrangement, "previewImage")
            click(arrangement, "retakeButton")
            capture = waitSessionPage("captureScreen")
            tryVerify(function() {
                return !capture.isRetaking && capture.allCaptured
                        && capture.sessionPhotos[1].realPath !== ""
                        && capture.sessionPhotos[1].realPath !== before
            }, kWait, "the photo shot again")
            tryVerify(function() {
                return !capture.showPostCaptureOverlay && !capture.isProcessing }, kWait)
            snap("retaken")
            click(capture, continueName)
            arrangement = waitSessionPage("photoCompositionScreen")
            compare(arrangement.newPhotoIndex, 1)
            if (!arrangement.allFilled) {
                click(arrangement, "thumb_0")
                click(arrangement, "thumb_1")
            }
            tryVerify(function() { return arrangement.allFilled }, kWait, "openings refilled")
            noWarnings("retake")
        }
        if (brokenShot) {
            var brokenBefore = capture.sessionPhotos[1].realPath
            brokenPhotoNames = brokenPhotoNames.concat(
                        [brokenBefore.substring(brokenBefore.lastIndexOf("/") + 1)])
            click(arrangement, "continueButton")
            var failure = find(arrangement, "failurePanel")
            tryVerify(function() { return failure.visible }, kWait, "the failed shot named")
            compare(need(arrangement, "failureTitle").text, "Ảnh số 2 bị lỗi")
            snap("broken-shot")
            // the visit does not move on by itself
            compare(sessionTop(), arrangement)
            warningLog.take()
            click(arrangement, "failureRetakeButton")
            capture = waitSessionPage("captureScreen")
            tryVerify(function() {
                return !capture.isRetaking && capture.allCaptured
                        && capture.sessionPhotos[1].realPath !== ""
                        && capture.sessionPhotos[1].realPath !== brokenBefore
            }, kWait, "the broken photo shot again")
            tryVerify(function() {
                return !capture.showPostCaptureOverlay && !capture.isProcessing }, kWait)
            click(capture, continueName)
            arrangement = waitSessionPage("photoCompositionScreen")
            if (!arrangement.allFilled) {
                click(arrangement, "thumb_0")
                click(arrangement, "thumb_1")
            }
            tryVerify(function() { return arrangement.allFilled }, kWait, "openings refilled")
            // The replaced photo stays among the guest's shots; only its own
            // thumbnail cannot be decoded.
            var brokenName = brokenBefore.substring(brokenBefore.lastIndexOf("/") + 1)
            var left = warningLog.take().filter(function(w) {
                return String(w).indexOf(brokenName) < 0
                        && String(w).indexOf(overlayGaveUp) < 0 })
            compare(left, [])
        }
        snap("arrangement")
        noWarnings("arrangement")
        click(arrangement, "continueButton")
        if (styled) {
            var filters = waitSessionPage("filterScreen", kWait)
            tryVerify(function() { return filters.canContinue }, kWait, "filter page ready")
            snap("filter")
            noWarnings("filter page")
            click(filters, "continueButton")
        }
        if (printsAtOnce)
            return null
        var result = waitSessionPage("resultScreen", kWait)
        tryVerify(function() { return result.collagePath !== "" }, kWait, "collage made")
        verify(flow.exists(result.collagePath), result.collagePath)
        snap("result")
        noWarnings("result")
        return result
    }

    function test_1_eventMode() {
        var eventId = prepareEvent("photoboothTile", "Wedding")
        quickShooting(eventId)
        var idle = launch(eventId)
        var session = topPage()
        var firstSession = session.sessionId
        verify(firstSession !== "", "a session id at launch")
        snap("idle")
        noWarnings("idle")
        mouseClick(need(idle, "backgroundArea"))
        var layouts = waitSessionPage("layoutSelection")
        needOnScreen(layouts, "titlePill")
        needOnScreen(layouts, "titleText")
        needOnScreen(layouts, "closeButton")
        click(layouts, "layoutCell_0")
        snap("layouts")
        click(layouts, "continueButton")
        var result = shootAndArrange(eventId, "freeContinueButton", false, true)

        // The download code page and back.
        click(result, "showQrButton")
        var qr = waitSessionPage("qrScreen")
        compare(qr.sessionId, session.sessionId)
        // A phone reads the session's link off the whole window.
        tryCompare(find(qr, "qrImage"), "status", Image.Ready, kWait)
        needOnScreen(qr, "qrBox")
        // Without an upload the waiting banner shows, under the code.
        var banner = need(qr, "uploadWaitingBanner")
        var code = find(qr, "qrImage")
        verify(banner.mapToItem(qr, 0, 0).y >= code.mapToItem(qr, 0, code.height).y,
               "banner under the code")
        readable(banner.children[0].color, banner.color, "upload waiting banner")
        var link = need(qr, "sessionLink")
        readable(link.color, link.parent.color, "session link")
        needOnScreen(qr, "nextSessionButton")
        needOnScreen(qr, "qrBackButton")
        var qrShot = snap("qr")
        if (qrShot)
            compare(flow.decodeQr(qrShot), qr.sessionUrl)
        click(qr, "qrBackButton")
        waitSessionPage("resultScreen")
        noWarnings("qr page")

        // Print: the dialog, then one job on the simulated spooler. The
        // button shows the printer glyph of every other print button.
        var printed = flow.printedDocuments()
        compare(need(result, "printButton").text.indexOf("\u{1F5A8}"), 0,
                need(result, "printButton").text)
        click(result, "printButton")
        var dialog = need(result, "printDialog")
        snap("print-dialog")
        click(dialog, "dialogPrintButton")
        tryVerify(function() { return flow.printedDocuments() > printed }, kWait,
                  "a job reached the spooler")
        tryVerify(function() { return !result.isPrinting }, kWait)
        // The print is on record under the visit that printed it.
        var records = flow.printRecords()
        verify(records.length > 0, "a print record")
        compare(records[records.length - 1].session_id, firstSession)
        noWarnings("print")

        click(result, "newSessionButton")
        var idleAgain = waitSessionPage("idleScreen", kWait)
        verify(session.sessionId !== "" && session.sessionId !== firstSession,
               "a new session id: " + session.sessionId)
        snap("idle-again")
        noWarnings("back to idle")

        // The gallery holds the visit's photos. Its button never fades: a press
        // always opens the gallery.
        click(idleAgain, "galleryButton")
        var gallery = waitSessionPage("galleryScreen")
        // The visit's collage was printed: "Tất Cả" still adds up.
        var counts = {}
        var kinds = ["all", "collage", "original"]
        var readCounts = function() {
            for (var k = 0; k < kinds.length; ++k) {
                var label = find(need(gallery, "filterTab_" + kinds[k]), "label").text
                counts[kinds[k]] = parseInt(label.substring(label.lastIndexOf("(") + 1), 10)
            }
            return counts.collage >= 1 && counts.original >= 2
        }
        // The visit is saved in the background: its rows may reach the gallery a moment later.
        tryVerify(readCounts, kWait, "the visit's photos in the gallery")
        readCounts()
        compare(counts.all, counts.collage + counts.original, JSON.stringify(counts))
        snap("gallery")
        // A photo's detail: the list of the session's photos shows whole rows.
        click(gallery, "photoCell_0")
        var detail = need(gallery, "detailView")
        tryVerify(function() { return find(detail, "samePhoto_0") !== null }, kWait,
                  "the session's photos listed")
        // The list stands under the session's QR code and link: measured
        // once they are in place.
        tryCompare(find(detail, "qrImage"), "status", Image.Ready, kWait)
        need(detail, "sessionLink")
        waitForRendering(window.contentItem)
        for (var row = 0; row < 3; ++row) {
            var samePhoto = find(detail, "samePhoto_" + row)
            if (samePhoto)
                onScreen(samePhoto, "samePhoto_" + row)
        }
        needOnScreen(detail, "detailQrBox")
        snap("gallery-detail")
        click(detail, "detailClose")
        click(gallery, "backButton")
        idleAgain = waitSessionPage("idleScreen")
        noWarnings("gallery")

        // The operator opens the settings from the idle page and launches
        // again: the same running session comes back.
        operatorClick(idleAgain, "settingsButton")
        tryVerify(function() { return topPage().objectName === "settingsPage" }, kWait)
        click(topPage(), "launchButton")
        tryVerify(function() { return topPage() === session }, kWait, "back in the session")
        compare(pageStack().depth, 3)
        waitSessionPage("idleScreen")
        noWarnings("settings inside the session")
    }

    function test_2_studioModeWithVoucher() {
        eventManager.setAppSetting("voucher_enabled", "true")
        eventManager.setAppSetting("filter_enabled", "true")
        var prices = JSON.stringify([{ qty: 1, price: 40000 }, { qty: 2, price: 70000 },
                                     { qty: 3, price: 90000 }])
        eventManager.setAppSetting("print_options_nocut", prices)
        eventManager.setAppSetting("print_options_cut", prices)
        // A discount larger than any price: the visit becomes free.
        var voucher = eventManager.createVipVoucher("2468", "discount", 10000000, 1)
        verify(voucher.ok, JSON.stringify(voucher))
        var eventId = prepareEvent("studioTile", "Studio")
        compare(eventManager.getAppSetting("payment_enabled", ""), "true")
        quickShooting(eventId)
        var idle = launch(eventId)
        var session = topPage()
        mouseClick(need(idle, "backgroundArea"))

        var frameTypes = waitSessionPage("frameTypePicker")
        click(frameTypes, "card_10x15")
        // The chosen card stays below the title.
        var title = needOnScreen(frameTypes, "pageTitle")
        var card = find(frameTypes, "card_10x15")
        tryVerify(function() {
            return card.mapToItem(frameTypes, 0, 0).y
                    >= title.mapToItem(frameTypes, 0, title.height).y
        }, kWait, "card below the title")
        snap("frame-type")
        click(frameTypes, "continueButton")
        var layouts = waitSessionPage("layoutSelection")
        click(layouts, "layoutCell_0")
        click(layouts, "continueButton")

        var quantity = waitSessionPage("printQuantityScreen")
        click(quantity, "option_1")
        tryCompare(quantity, "selectedPrice", 70000, kWait)
        var price = quantity.selectedPrice
        // The back button never covers the chosen frame's title or preview.
        var back = needOnScreen(quantity, "backButton")
        needOnScreen(quantity, "layoutPreview")
        var content = need(quantity, "previewColumn")
        verify(content.mapToItem(quantity, 0, 0).y >= back.mapToItem(quantity, 0, back.height).y,
               "preview and its title clear of the back button")
        tryCompare(need(quantity, "layoutImage"), "status", Image.Ready, kWait)
        snap("print-quantity")
        noWarnings("print quantity")
        click(quantity, "continueButton")

        var payment = waitSessionPage("paymentHubScreen")
        compare(payment.totalPrice, price)
        // The transfer tab's steps, all of them in sight.
        click(payment, "tabButton_2")
        for (var step = 0; step < 5; ++step)
            needOnScreen(payment, "guideStep_" + step)
        snap("payment-transfer")
        click(payment, "tabButton_0")
        // The keypad lies inside the window with room to spare, and the tab
        // buttons keep clear of the code field.
        var codeField = needOnScreen(payment, "codeField")
        readable(need(codeField, "codeText").color, codeField.color, "\"Nhập mã voucher\"")
        var voucherButton = find(payment, "tabButton_0")
        verify(codeField.mapToItem(null, 0, 0).y
               >= voucherButton.mapToItem(null, 0, voucherButton.height).y + 8,
               "code field clear of the tab buttons")
        var keys = ["1", "3", "clear", "back"]
        for (var k = 0; k < keys.length; ++k) {
            var keyItem = needOnScreen(payment, "key_" + keys[k])
            verify(keyItem.mapToItem(null, 0, keyItem.height).y <= window.height - 8,
                   "key " + keys[k] + " above the window's edge with room")
        }
        click(payment, "key_2")
        click(payment, "key_4")
        click(payment, "key_6")
        click(payment, "key_8")
        tryCompare(payment, "matchedCode", "2468", kWait)
        snap("payment-voucher")
        click(payment, "applyButton")
        var result = shootAndArrange(eventId, "paidContinueButton", true, false, true)
        // The free visit used the voucher's only use, for this session.
        var vouchers = eventManager.getVoucherList("all")
        compare(vouchers.length, 1)
        compare(vouchers[0].uses_count, 1)
        compare(eventManager.validateVoucher("2468", price).valid, false)
        compare(result.prePaymentDone, true)

        // The paid copies print when the guest starts the next visit.
        var printed = flow.printedDocuments()
        var visit = session.sessionId
        click(result, "newSessionButton")
        tryVerify(function() { return flow.printedDocuments() > printed }, kWait,
                  "the paid copies reached the spooler")
        waitSessionPage("idleScreen", kWait)
        verify(session.sessionId !== visit, "a new session id")
        snap("studio-idle-again")
        noWarnings("studio result")
    }

    // Both modes: the paid mode shows more cards on some tabs.
    function test_3_settingsTabs_data() {
        return [ { tag: "photobooth", tile: "photoboothTile" },
                 { tag: "studio", tile: "studioTile" } ]
    }

    function test_3_settingsTabs(data) {
        var eventId = prepareEvent(data.tile, "Setup " + data.tag)
        var dashboard = topPage()
        click(dashboard, "settingsButton")
        tryVerify(function() { return topPage().objectName === "settingsPage" }, kWait,
                  "settings page shown")
        var settings = topPage()
        compare(settings.eventData.id, eventId)
        noWarnings("settings opened")
        for (var tab = 0; tab < 11; ++tab) {
            click(settings, "tabButton_" + tab)
            tryCompare(settings, "currentTab", tab, kWait)
            var loader = find(settings, "tabLoader_" + tab)
            tryCompare(loader, "status", Loader.Ready, kWait)
            verify(loader.item.settingsPage === settings, "tab " + tab + " knows its page")
            var sidebar = find(settings, "settingsSidebar")
            var icon = find(find(settings, "tabButton_" + ((tab + 1) % 11)), "tabIcon")
            readable(icon.color, sidebar.color, "sidebar icon")
            var currentRow = find(settings, "tabButton_" + tab)
            readable(find(currentRow, "tabIcon").color, currentRow.color, "current tab")
            if (tab === 1 && cameraController.isConnected) {
                var ok = need(loader.item, "okText")
                readable(ok.color, ok.parent.color, "camera OK")
            }
            var toggle = tab === 9 ? find(loader.item, "listToggle") : null
            if (toggle && toggle.visible)
                readable(toggle.contentItem.color, find(loader.item, "listCard").color,
                         "Danh Sách Voucher")
            var sideButtons = ["homeButtonTop", "changeModeButton", "launchButton", "homeButton",
                               "fullScreenButton", "settingsSyncButton"]
            for (var b = 0; b < sideButtons.length; ++b)
                needOnScreen(settings, sideButtons[b])
            snap("settings-" + data.tag + "-tab-" + tab)
            noWarnings("settings tab " + tab)
            noticeCoversNoField(settings, loader.item, data.tag + " tab " + tab)
            placeholdersReadable(loader.item, data.tag + " tab " + tab)
            if (tab === 0 && data.tag === "photobooth")
                themeFirstLook(settings, loader.item)
            var named = data.tag !== "studio" ? [] : tab === 6 ? ["nocutPrice_2", "cutPrice_2"]
                                                 : tab === 9 ? ["countField"] : []
            typeIntoTab(settings, loader.item, data.tag + " tab " + tab, named)
            noWarnings("typing on settings tab " + tab)
        }
        click(settings, "homeButton")
        tryVerify(function() { return topPage().objectName === "modePicker" }, kWait,
                  "back on the start page")
        compare(pageStack().depth, 1)
        noWarnings("settings closed")
    }

    // Studio with Self Booth and frame collections: the choice pages in turn,
    // back out of each, and the exit to the dashboard.
    function test_4_studioChoicePages() {
        eventManager.setAppSetting("selfbooth_enabled", "true")
        eventManager.setAppSetting("frame_category_enabled", "true")
        eventManager.setAppSetting("frame_categories", "Wedding|Party")
        var eventId = prepareEvent("studioTile", "Choices")
        var dashboard = topPage()
        click(dashboard, "launchButton")
        tryVerify(function() { return topPage().objectName === "boothSession" }, kWait)
        var session = topPage()
        var modes = waitSessionPage("sessionModePicker")
        snap("session-modes")
        click(modes, "card_selfbooth")
        click(modes, "continueButton")
        var times = waitSessionPage("optionTime")
        snap("self-booth-times")
        click(times, "backButton")
        modes = waitSessionPage("sessionModePicker")
        click(modes, "card_photobooth")
        click(modes, "continueButton")
        var frameTypes = waitSessionPage("frameTypePicker")
        click(frameTypes, "card_10x15")
        click(frameTypes, "continueButton")
        var collections = waitSessionPage("collectionPicker")
        snap("collections")
        click(collections, "collection_Party")
        var layouts = waitSessionPage("layoutSelection")
        compare(layouts.collectionId, "Party")
        click(layouts, "closeButton")
        modes = waitSessionPage("sessionModePicker")
        compare(session.stack.depth, 1)
        noWarnings("choice pages")
        click(modes, "backButton")
        tryVerify(function() { return topPage().objectName === "dashboardPage" }, kWait,
                  "the session left for the dashboard")
        noWarnings("session exit")
        eventManager.setAppSetting("selfbooth_enabled", "false")
        eventManager.setAppSetting("frame_category_enabled", "false")
    }

    // Taps the keys of the on-screen keyboard.
    function tapKeys(typed) {
        for (var i = 0; i < typed.length; ++i) {
            var key = null
            // The keyboard may still be switching to the field's layout.
            tryVerify(function() {
                key = keyboardKey(keyboardPanel(), typed[i])
                return key !== null
            }, kWait, "keyboard key " + typed[i])
            mouseClick(key)
        }
    }

    // The dashboard's rename dialog: the keyboard leaves with it and the side
    // panel shows the new name.
    function test_5_renameWithKeyboard() {
        var eventId = prepareEvent("photoboothTile", "Rename")
        var dashboard = topPage()
        click(dashboard, "detailRenameButton")
        var dialog = find(dashboard, "renameDialog")
        tryCompare(dialog, "opened", true, kWait)
        var field = find(dialog.contentItem, "renameField")
        readable(field.placeholderTextColor, field.background.color, "rename placeholder")
        mouseClick(field)
        tryVerify(function() { return Qt.inputMethod.visible && keyboardPanel().visible }, kWait,
                  "keyboard up")
        keyClick(Qt.Key_End)
        tapKeys("xy")
        tryCompare(field, "text", "Renamexy", kWait)
        verify(bottomOf(find(dialog.contentItem, "renameSave")) <= keyboardTop(),
               "the dialog's buttons above the keyboard")
        snap("rename-keyboard")
        mouseClick(find(dialog.contentItem, "renameSave"))
        tryCompare(dialog, "visible", false, kWait)
        tryVerify(function() { return !Qt.inputMethod.visible && !keyboardPanel().visible }, kWait,
                  "keyboard gone with the dialog")
        compare(eventManager.getEventDetails(eventId).name, "Renamexy")
        tryCompare(need(dashboard, "detailName"), "text", "Renamexy", kWait)
        snap("renamed")
        noWarnings("rename")
    }

    // The admin PIN dialog keeps the keyboard through its own ⌫ and a wrong
    // PIN; the wrong-PIN text stays until the next key.
    function test_6_pinDialogKeepsKeyboard() {
        eventManager.setAppSetting("security_enabled", "true")
        prepareEvent("photoboothTile", "Pin")
        var dashboard = topPage()
        click(dashboard, "settingsButton")
        var dialog = findChild(window, "adminPinDialog")
        tryCompare(dialog, "opened", true, kWait)
        var field = findChild(dialog.contentItem, "pinField")
        var subtitle = findChild(dialog.contentItem, "subtitleText")
        var normalSubtitle = subtitle.text
        mouseClick(field)
        tryVerify(function() { return Qt.inputMethod.visible && keyboardPanel().visible }, kWait,
                  "keyboard up")
        tapKeys("41")
        tryCompare(field, "text", "41", kWait)

        mouseClick(findChild(dialog.contentItem, "backspaceButton"))
        tryCompare(field, "text", "4", kWait)
        waitForRendering(window.contentItem)
        verify(field.activeFocus, "the PIN field keeps the focus after ⌫")
        verify(Qt.inputMethod.visible && keyboardPanel().visible, "keyboard up after ⌫")

        var confirm = findChild(dialog.contentItem, "confirmButton")
        mouseClick(confirm)
        tryCompare(subtitle, "text", "Mật khẩu không đúng!", kWait)
        compare(field.text, "")
        var shake = findChild(dialog, "shakeAnimation")
        tryCompare(shake, "running", false, kWait)
        waitForRendering(window.contentItem)
        compare(subtitle.text, "Mật khẩu không đúng!", "the wrong-PIN text outlasts the shake")
        verify(field.activeFocus, "the PIN field keeps the focus after a wrong PIN")
        verify(Qt.inputMethod.visible && keyboardPanel().visible, "keyboard up after a wrong PIN")
        verify(bottomOf(confirm) <= keyboardTop(), "the dialog above the keyboard")
        snap("pin-wrong-keyboard")

        tapKeys("4")
        tryCompare(subtitle, "text", normalSubtitle, kWait)
        tapKeys("162")
        tryCompare(field, "text", "4162", kWait)
        mouseClick(confirm)
        tryVerify(function() { return topPage().objectName === "settingsPage" }, kWait,
                  "settings opened")
        eventManager.setAppSetting("security_enabled", "false")
        click(topPage(), "homeButton")
        tryVerify(function() { return topPage().objectName === "modePicker" }, kWait)
        noWarnings("PIN dialog")
    }

    // The frames tab's upload picker opens in the pictures folder and takes
    // several frames at once, picked with real taps.
    function test_7_uploadSeveralFrames() {
        var eventId = prepareEvent("photoboothTile", "Frames")
        var before = eventManager.getLayouts(eventId).length
        click(topPage(), "settingsButton")
        tryVerify(function() { return topPage().objectName === "settingsPage" }, kWait)
        var settings = topPage()
        click(settings, "tabButton_5")
        var loader = find(settings, "tabLoader_5")
        tryCompare(loader, "status", Loader.Ready, kWait)
        var picker = findChild(loader.item, "uploadPicker")
        verify(picker)
        var pictures = String(picker.startFolder).replace(/^file:\/\//, "")
        verify(/\/Pictures$/.test(pictures), pictures)
        var names = ["frame_a.png", "frame_b.png", "frame_c.png"]
        for (var i = 0; i < names.length; ++i)
            verify(flow.makeFrameIn(pictures + "/BoothFrames", names[i]) !== "")
        click(loader.item, "uploadButton")
        tryCompare(picker, "opened", true, kWait)
        compare(String(picker.folder), String(picker.startFolder))
        var entries = findChild(picker.contentItem, "pickerEntries")
        var folderRow = null
        tryVerify(function() {
            folderRow = find(entries, "pickerFolder_BoothFrames")
            return folderRow !== null
        }, kWait, "the frames' folder listed")
        mouseClick(folderRow)
        var rows = []
        tryVerify(function() {
            rows = [find(entries, "pickerFile_frame_a.png"), find(entries, "pickerFile_frame_c.png")]
            return rows[0] !== null && rows[1] !== null
        }, kWait, "the frames listed")
        mouseClick(rows[0])
        mouseClick(rows[1])
        compare(picker.checkedFiles.length, 2)
        snap("frame-picker")
        mouseClick(findChild(picker.contentItem, "pickerChooseButton"))
        tryCompare(picker, "visible", false, kWait)
        tryVerify(function() { return eventManager.getLayouts(eventId).length === before + 2 },
                  kWait, "two frames uploaded")
        noWarnings("frame upload picker")
        click(settings, "homeButton")
        tryVerify(function() { return topPage().objectName === "modePicker" }, kWait)
    }

    // Studio mode with printing immediately after composition: the result
    // page prints the paid photo as it opens and the visit ends on the idle
    // page at once; the printed page reaches the spooler and the event counts
    // it, on the dashboard too.
    function test_8_studioPrintImmediately() {
        eventManager.setAppSetting("filter_enabled", "false")
        eventManager.setAppSetting("print_options_nocut", "")
        eventManager.setAppSetting("print_options_cut", "")
        eventManager.setAppSetting("default_print_qty_enabled", "true")
        eventManager.setAppSetting("default_print_qty", "1")
        eventManager.setAppSetting("print_immediately_enabled", "true")
        var eventId = prepareEvent("studioTile", "Ngay")
        compare(eventManager.getAppSetting("payment_enabled", ""), "true")
        quickShooting(eventId)
        var idle = launch(eventId)
        var session = topPage()
        var visit = session.sessionId
        var printed = flow.printedDocuments()
        var counted = eventManager.getEventPrintCount(eventId)
        mouseClick(need(idle, "backgroundArea"))
        var frameTypes = waitSessionPage("frameTypePicker")
        click(frameTypes, "card_10x15")
        click(frameTypes, "continueButton")
        var layouts = waitSessionPage("layoutSelection")
        click(layouts, "layoutCell_0")
        click(layouts, "continueButton")
        // the fixed quantity is free: straight to the camera
        shootAndArrange(eventId, "paidContinueButton", false, false, false, true)

        tryVerify(function() { return flow.printedDocuments() > printed }, kWait,
                  "the paid photo reached the spooler")
        waitSessionPage("idleScreen", kWait)
        verify(session.sessionId !== "" && session.sessionId !== visit, "a new session id")
        snap("print-immediately-idle")
        var page = flow.lastPrintedPage()
        verify(page !== "" && flow.exists(page), "printed page " + page)
        if (screenshotDir)
            verify(flow.keepCopy(page, screenshotDir + "/print-immediately-printed-page.png"))
        tryVerify(function() { return eventManager.getEventPrintCount(eventId) === counted + 1 },
                  kWait, "the automatic print counted")
        noWarnings("print immediately")

        // The operator leaves the booth: the dashboard shows the print.
        var idleAgain = waitSessionPage("idleScreen")
        operatorClick(idleAgain, "homeButton")
        tryVerify(function() { return topPage().objectName === "dashboardPage" }, kWait,
                  "back on the dashboard")
        var dashboard = topPage()
        click(dashboard, "eventCard_" + eventId)
        tryCompare(find(dashboard, "printTile"), "value", String(counted + 1), kWait)
        snap("print-immediately-dashboard")
        noWarnings("dashboard after printing")
        eventManager.setAppSetting("print_immediately_enabled", "false")
        eventManager.setAppSetting("default_print_qty_enabled", "false")
    }

    // ---- printed strips ----

    // An event-mode visit on a strip frame with the QR and date stamps on,
    // up to the result page showing the strip the stamps go on.
    function stripVisit(eventName, frameWidth, frameHeight) {
        eventManager.setAppSetting("filter_enabled", "false")
        eventManager.setAppSetting("qr_code_enabled", "true")
        eventManager.setAppSetting("datetime_overlay_enabled", "true")
        var frame = flow.makeStripFrame(eventName + "_frame.png", frameWidth, frameHeight)
        verify(frame !== "")
        var eventId = prepareEvent("photoboothTile", eventName, frame)
        quickShooting(eventId)
        var idle = launch(eventId)
        mouseClick(need(idle, "backgroundArea"))
        var layouts = waitSessionPage("layoutSelection")
        click(layouts, "layoutCell_0")
        click(layouts, "continueButton")
        verify(eventManager.getEventDetails(eventId).autoCut, "the strip frame is cut")
        var result = shootAndArrange(eventId, "freeContinueButton", false, false)
        var overlay = find(result, "overlayLayer")
        tryVerify(function() { return result.stripPath !== "" && result._stripShown() }, kWait,
                  "the uncut strip shown")
        // Both boxes are placed afresh on the strip (they stood on the cut
        // sheet shown before it).
        tryVerify(function() {
            return overlay.qrSize > 0 && overlay.dateTimeVisible && overlay.qrX >= 0
                    && overlay.qrY >= 0 && overlay.qrX + overlay.qrSize <= overlay.width + 0.5
                    && overlay.qrY + overlay.qrSize <= overlay.height + 0.5 && overlay.dtX >= 0
                    && overlay.dtY >= 0 && overlay.dtX + overlay.dtBoxWidth <= overlay.width + 0.5
                    && overlay.dtY + overlay.dtBoxHeight <= overlay.height + 0.5
        }, kWait, "both stamps placed on the strip")
        waitForRendering(window.contentItem)
        return { eventId: eventId, result: result, overlay: overlay }
    }

    // Drags a stamp's box with the mouse by (dx, dy) in the page's units,
    // in steps, as a finger would. The box is held at its left part: its
    // resize handle and close button take its right corners (on a 5:4
    // screen the handle reaches past the middle of a small QR box).
    function dragBox(page, box, dx, dy) {
        var from = box.mapToItem(page, box.width * 0.25, box.height / 2)
        mousePress(page, from.x, from.y)
        for (var step = 1; step <= 10; ++step)
            mouseMove(page, from.x + step * dx / 10, from.y + step * dy / 10)
        mouseRelease(page, from.x + dx, from.y + dy)
    }

    // The printed page as the printer cuts it, read piece by piece: each
    // piece carries the QR (read as a phone reads it) and the date where the
    // boxes stood on the strip, as the same boxes land on a marker strip
    // through the real sheet builder. The page is that sheet over the whole
    // paper, pressed by the driver's margin bands (at most 3 mm), so places
    // compare loosely.
    function readPrintedPieces(result, overlay, job, stripWidth, stripHeight, count) {
        var v = overlay.qrValues()
        var d = overlay.dateTimeValues()
        var pieces = fixture.readPieces(job.page, true, false, false, stripWidth, stripHeight,
                                        result.qrImageSource,
                                        { x: v.x * stripWidth, y: v.y * stripHeight,
                                          size: Math.round(v.size
                                                           * Math.min(stripWidth, stripHeight)) },
                                        { x: d.cx * stripWidth, y: d.cy * stripHeight }, true)
        compare(pieces.length, count)
        var bands = 3 / 25.4 * job.resolution
        for (var i = 0; i < pieces.length; ++i) {
            var p = pieces[i]
            var label = "piece " + i + " of " + job.page
            var sx = p.sheetWidth / p.markerSheetWidth
            var sy = p.sheetHeight / p.markerSheetHeight
            var tolX = bands + 0.01 * p.width
            var tolY = bands + 0.01 * p.height
            compare(p.qr, result.qrPayload, label)
            var q = p.qrBox
            var e = p.expectedQr
            verify(q.w > 0 && e.w > 0, label + ": a QR " + JSON.stringify(p))
            // whole and square: a QR cut at the piece's edge or stretched is neither
            verify(Math.abs(q.w - q.h) <= 0.04 * q.w, label + ": a square QR " + JSON.stringify(q))
            verify(Math.abs(q.w - e.w * sx) <= 0.06 * e.w * sx,
                   label + ": QR " + JSON.stringify(q) + ", box " + JSON.stringify(e))
            verify(Math.abs(q.x - e.x * sx) <= tolX && Math.abs(q.y - e.y * sy) <= tolY,
                   label + ": QR at " + JSON.stringify(q) + ", box " + JSON.stringify(e))
            var t = p.dateBox
            var dot = p.expectedDate
            verify(t.w > 0 && dot.w > 0, label + ": a date " + JSON.stringify(p))
            verify(t.w > 2 * t.h, label + ": the date is upright " + JSON.stringify(t))
            verify(t.y > 0 && t.y + t.h < p.height - 1,
                   label + ": the date inside the piece " + JSON.stringify(t))
            verify(Math.abs(t.x + t.w / 2 - (dot.x + dot.w / 2) * sx) <= 2 * tolX
                   && Math.abs(t.y + t.h / 2 - (dot.y + dot.h / 2) * sy) <= tolY,
                   label + ": date " + JSON.stringify(t) + ", centre " + JSON.stringify(dot))
        }
        return pieces
    }

    // A 15x5 strip frame with cutting: two strips stacked on a 6x4 sheet. The
    // guest drags the QR to the strip's top left corner and the date to its
    // bottom right corner; both pieces of the printed page carry them whole,
    // the upper piece too, which loses a band of the strip at its top and
    // bottom.
    function test_9_cutSheetStampedAtEdges() {
        var visit = stripVisit("Strip15x5", 1800, 600)
        var result = visit.result
        var overlay = visit.overlay
        // The strip shown is larger than the one on the sheet (3543 x 1181 at
        // 600 dpi): the band is taken at the sheet's size.
        var band = 42 / 1181
        verify(Math.abs(overlay.bandTop / overlay.height - band) < 0.1 * band,
               "band " + overlay.bandTop / overlay.height + " of the strip, want " + band)
        verify(Math.abs(overlay.bandBottom / overlay.height - band) < 0.1 * band)
        var qrSize = overlay.qrSize
        dragBox(result, find(overlay, "qrBox"), -overlay.width, -overlay.height)
        tryVerify(function() { return Math.abs(overlay.qrY - overlay.bandTop) < 1 }, kWait,
                  "the QR at the top edge")
        compare(overlay.qrX, 0)
        compare(overlay.qrSize, qrSize, "moved, not resized")
        dragBox(result, find(overlay, "dateTimeBox"), overlay.width, overlay.height)
        tryVerify(function() {
            return Math.abs(overlay.dtY + overlay.dtBoxHeight
                            - (overlay.height - overlay.bandBottom)) < 1
        }, kWait, "the date at the bottom edge")
        verify(Math.abs(overlay.dtX + overlay.dtBoxWidth - overlay.width) < 1)
        snap("strip-15x5-stamps-at-edges")
        noWarnings("stamps placed")

        var printed = flow.printedDocuments()
        click(result, "printButton")
        var dialog = need(result, "printDialog")
        compare(need(dialog, "cutSwitchText").text, "🔪 Chế độ cắt: CẮT")
        click(dialog, "dialogPrintButton")
        tryVerify(function() { return flow.printedDocuments() > printed }, kWait,
                  "the sheet reached the spooler")
        tryVerify(function() { return !result.isPrinting }, kWait)
        var job = flow.lastPrintedJob()
        // a 6x4 page lying down, cut between its strips
        compare(job.pageOrientation, "landscape", JSON.stringify(job))
        compare(job.pageSize.width, 6 * job.resolution)
        compare(job.pageSize.height, 4 * job.resolution)
        compare(job.cut, true)
        verify(job.page !== "" && flow.exists(job.page), JSON.stringify(job))
        if (screenshotDir)
            verify(flow.keepCopy(job.page, screenshotDir + "/printed-cut-15x5-page.png"))
        readPrintedPieces(result, overlay, job, 3543, 1181, 2)
        noWarnings("cut sheet printed")
        click(result, "newSessionButton")
        waitSessionPage("idleScreen", kWait)
    }

    // A 5x15 strip frame while the printer does not cut: the strip is one
    // picture, and it prints on the 4x6 sheet the cut builder makes of it,
    // two strips side by side with the cut word off, never stretched over
    // the page.
    function test_9_uncutStripOnItsSheet() {
        printerConfig.cutMode = false
        var visit = stripVisit("Strip5x15", 600, 1800)
        var result = visit.result
        var overlay = visit.overlay
        verify(result.collageIsStrip, "the collage is one strip")
        var strip = fixture.imageSize(result.collagePath)
        verify(strip.height > 2 * strip.width, JSON.stringify(strip))
        snap("strip-5x15-uncut-result")
        var printed = flow.printedDocuments()
        click(result, "printButton")
        var dialog = need(result, "printDialog")
        compare(need(dialog, "cutSwitchText").text, "🔪 Chế độ cắt: KHÔNG CẮT")
        compare(need(dialog, "photoCountText").text, "1 ảnh")
        click(dialog, "dialogPrintButton")
        tryVerify(function() { return flow.printedDocuments() > printed }, kWait,
                  "the strip reached the spooler")
        tryVerify(function() { return !result.isPrinting }, kWait)
        var job = flow.lastPrintedJob()
        // a 4x6 page standing up, not cut
        compare(job.pageOrientation, "portrait", JSON.stringify(job))
        compare(job.pageSize.width, 4 * job.resolution)
        compare(job.pageSize.height, 6 * job.resolution)
        compare(job.cut, false)
        compare(job.ExCut2inch, 0)
        verify(job.page !== "" && flow.exists(job.page), JSON.stringify(job))
        if (screenshotDir)
            verify(flow.keepCopy(job.page, screenshotDir + "/printed-uncut-5x15-page.png"))
        readPrintedPieces(result, overlay, job, strip.width, strip.height, 2)
        noWarnings("uncut strip printed")
        click(result, "newSessionButton")
        waitSessionPage("idleScreen", kWait)
    }
}
