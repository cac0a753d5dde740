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

    // ---- helpers ----

    // Photos a test broke on purpose: the pages may still try to decode them later, in the
    // background, so their warnings can arrive at any later step.
    property var brokenPhotoNames: []

    function noWarnings(step) {
        var list = warningLog.take().filter(function(w) {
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
        if (idle._btnHidden) {
            click(idle, name)
            tryVerify(function() { return !idle._btnHidden }, kWait, "operator buttons back")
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

    // Operator: the mode start page, the dashboard, a new event with one frame.
    function prepareEvent(tile, eventName) {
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
        var frame = flow.makeFrame(eventName + "_frame.png")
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
    function shootAndArrange(eventId, continueName, styled, retake, brokenShot) {
        var capture = waitSessionPage("captureScreen")
        needOnScreen(capture, "thumbnails")
        snap("capture")
        tryVerify(function() { return capture.allCaptured }, 30000, "every shot taken")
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
            }, 30000, "the photo shot again")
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
            tryVerify(function() { return failure.visible }, 20000, "the failed shot named")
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
            }, 30000, "the broken photo shot again")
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
                return String(w).indexOf(brokenName) < 0 })
            compare(left, [])
        }
        snap("arrangement")
        noWarnings("arrangement")
        click(arrangement, "continueButton")
        if (styled) {
            var filters = waitSessionPage("filterScreen", 20000)
            tryVerify(function() { return filters.canContinue }, 20000, "filter page ready")
            snap("filter")
            noWarnings("filter page")
            click(filters, "continueButton")
        }
        var result = waitSessionPage("resultScreen", 20000)
        tryVerify(function() { return result.collagePath !== "" }, 20000, "collage made")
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

        // Print: the dialog, then one job on the simulated spooler.
        var printed = flow.printedDocuments()
        click(result, "printButton")
        var dialog = need(result, "printDialog")
        snap("print-dialog")
        click(dialog, "dialogPrintButton")
        tryVerify(function() { return flow.printedDocuments() > printed }, 20000,
                  "a job reached the spooler")
        tryVerify(function() { return !result.isPrinting }, 20000)
        noWarnings("print")

        click(result, "newSessionButton")
        var idleAgain = waitSessionPage("idleScreen", kWait)
        verify(session.sessionId !== "" && session.sessionId !== firstSession,
               "a new session id: " + session.sessionId)
        snap("idle-again")
        noWarnings("back to idle")

        // The gallery holds the visit's photos.
        operatorClick(idleAgain, "galleryButton")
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
        }, 2000, "card below the title")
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
        click(payment, "tabButton_0")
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
        tryVerify(function() { return flow.printedDocuments() > printed }, 20000,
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
}
