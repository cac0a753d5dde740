import QtQuick
import QtQuick.Controls
import QtTest

// The event gallery on the real event manager and the simulated printer.
Item {
    id: root
    width: 1920
    height: 1080

    Component {
        id: spyComponent
        SignalSpy {}
    }

    TestCase {
        id: testCase
        name: "GalleryScreen"
        when: windowShown

        property int eventId: 0
        property int emptyEventId: 0
        property string dir: ""
        property var files: ({})

        function eventIdNamed(name) {
            for (var i = 0; i < eventManager.eventModel.rowCount(); ++i)
                if (eventManager.eventModel.getEventData(i).name === name)
                    return eventManager.eventModel.getEventId(i)
            return 0
        }

        function initTestCase() {
            verify(eventManager.createEvent("Thư viện", "Huế", "2026-12-20"))
            verify(eventManager.createEvent("Trống", "Huế", "2026-12-21"))
            eventId = eventIdNamed("Thư viện")
            emptyEventId = eventIdNamed("Trống")
            verify(eventId > 0 && emptyEventId > 0)
            dir = testHelper.tempDir() + "/gallery"
            var f = {}
            f.collage = testHelper.writeImage(dir + "/Final/collage.png", 600, 1800, "#c0a080")
            f.printed = testHelper.writeImage(dir + "/Final/printed.png", 600, 1800, "#404040")
            f.shot1 = testHelper.writeImage(dir + "/Originals/a 1.jpg", 300, 200, "#505050")
            f.shot2 = testHelper.writeImage(dir + "/Originals/a2.jpg", 300, 200, "#606060")
            f.loose = testHelper.writeImage(dir + "/Originals/loose.jpg", 300, 200, "#707070")
            f.lone = testHelper.writeImage(dir + "/Final/lone.png", 600, 1800, "#202020")
            files = f
            // Newest first: lone, printed, collage, shot2, shot1, loose.
            verify(testHelper.addPhoto(eventId, f.loose, "", "original", "2026-12-20T09:00:00"))
            verify(testHelper.addPhoto(eventId, f.shot1, "S1", "original", "2026-12-20T10:00:01"))
            verify(testHelper.addPhoto(eventId, f.shot2, "S1", "original", "2026-12-20T10:00:02"))
            verify(testHelper.addPhoto(eventId, f.collage, "S1", "collage", "2026-12-20T10:00:10"))
            verify(testHelper.addPhoto(eventId, f.printed, "S1", "printed", "2026-12-20T10:00:20"))
            verify(testHelper.addPhoto(eventId, f.lone, "S2", "collage", "2026-12-20T11:00:00"))
        }

        function init() {
            eventManager.setAppSetting("payment_enabled", "false")
            eventManager.setAppSetting("print_options_cut", "")
            eventManager.setAppSetting("print_options_nocut", "")
            eventManager.setAppSetting("print_option4_cut_enabled", "false")
            eventManager.setAppSetting("print_option4_nocut_enabled", "false")
            testHelper.clearSpooled()
        }

        function createPage(props) {
            var component = Qt.createComponent(
                        Qt.resolvedUrl("../../../qml/pages/session/GalleryScreen.qml"))
            verify(component.status === Component.Ready, component.errorString())
            var base = { width: 1920, height: 1080, eventId: eventId, hwid: "HW-1",
                         eventData: eventManager.getEventDetails(eventId) }
            for (var key in props)
                base[key] = props[key]
            var page = createTemporaryObject(component, root, base)
            verify(page !== null)
            tryCompare(page, "isLoading", false)
            return page
        }
        function spy(target, signalName) {
            return createTemporaryObject(spyComponent, testCase,
                                         { target: target, signalName: signalName })
        }
        function photoOf(page, path) {
            for (var p of page.allPhotos)
                if (String(p.filePath).indexOf(path.substring(path.lastIndexOf("/") + 1)) >= 0)
                    return p
            return null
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

        function test_kinds_data() {
            return [
                { tag: "all: collages and single shots", kind: "all", shown: 5 },
                { tag: "collage", kind: "collage", shown: 2 },
                { tag: "single shots", kind: "original", shown: 3 }
            ]
        }

        // The tabs count and show each kind, "Tất Cả" being the sum of the
        // other two (a printed copy is no photo of its own); the counter
        // follows the filter.
        function test_kinds(data) {
            var page = createPage({})
            compare(page.allPhotos.length, 6)
            mouseClick(findChild(page, "filterTab_" + data.kind))
            compare(page.photoFilter, data.kind)
            compare(page.filteredPhotos.length, data.shown)
            compare(findChild(page, "photoCounter").text, data.shown + " / 5 ảnh")
            compare(findChild(findChild(page, "filterTab_collage"), "label").text, "Collage (2)")
            compare(findChild(findChild(page, "filterTab_original"), "label").text, "Ảnh Lẻ (3)")
            compare(findChild(findChild(page, "filterTab_all"), "label").text, "Tất Cả (5)")
            if (data.kind === "all")
                shoot(page, "gallery-grid")
        }

        function test_emptyEvent() {
            var page = createPage({ eventId: emptyEventId, eventData: null })
            verify(findChild(page, "emptyState").visible)
            compare(findChild(page, "photoCounter").text, "0 / 0 ảnh")
        }

        function test_detail_data() {
            return [
                { tag: "collage of a printed session", file: "collage", hwid: "HW-1",
                  link: "https://gallery.example/HW-1/EVENT/S1", same: 4,
                  printFile: "printed" },
                { tag: "shot of that session", file: "shot1", hwid: "HW-1",
                  link: "https://gallery.example/HW-1/EVENT/S1", same: 4, printFile: "shot1" },
                { tag: "collage never printed", file: "lone", hwid: "HW-1",
                  link: "https://gallery.example/HW-1/EVENT/S2", same: 1, printFile: "lone" },
                { tag: "photo without a session", file: "loose", hwid: "HW-1", link: "",
                  same: 0, printFile: "loose" },
                { tag: "no machine identifier", file: "collage", hwid: "", link: "", same: 4,
                  printFile: "printed" }
            ]
        }

        // The detail view: session link and QR, the session's other photos and
        // the file a print would send.
        function test_detail(data) {
            var page = createPage({ hwid: data.hwid })
            var photo = photoOf(page, files[data.file])
            verify(photo !== null)
            page.selectedPhoto = photo
            verify(findChild(page, "detailView").visible)
            compare(page.sessionUrl, data.link.replace("EVENT", eventId))
            compare(findChild(page, "qrPlaceholder").visible, !photo.sessionId)
            compare(page.sessionPhotos.length, data.same)
            compare(page.fileToPrint(photo), files[data.printFile])
            if (data.tag === "collage of a printed session") {
                var qr = findChild(page, "qrImage")
                verify(String(qr.source).indexOf("image://qrgen/https%3A%2F%2F") === 0)
                tryCompare(qr, "status", Image.Ready)
                tryCompare(findChild(page, "detailImage"), "status", Image.Ready)
                shoot(page, "gallery-detail")
            }
            // Escape goes back to the grid, a second Escape leaves the page.
            var back = spy(page, "backClicked")
            page.forceActiveFocus()
            keyClick(Qt.Key_Escape)
            compare(page.selectedPhoto, null)
            compare(back.count, 0)
            keyClick(Qt.Key_Escape)
            compare(back.count, 1)
        }

        function test_printOptions_data() {
            return [
                { tag: "defaults, no cut", cut: false, options: [1, 2, 3], photos: 1,
                  sheets: 1 },
                { tag: "defaults, cut", cut: true, options: [2, 4, 6], photos: 2, sheets: 1 },
                { tag: "odd cut quantity rounds sheets up", cut: true,
                  cutJson: '[{"qty":3,"price":30000},{"qty":5,"price":"x"}]', options: [3, 5],
                  photos: 3, sheets: 2, total: 30000 },
                { tag: "fourth option needs its switch", cut: false,
                  nocutJson: '[{"qty":1,"price":1},{"qty":2,"price":2},{"qty":3,"price":3},'
                             + '{"qty":8,"price":8}]', options: [1, 2, 3], photos: 1,
                  sheets: 1, total: 1 },
                { tag: "fourth option switched on", cut: false, fourth: true,
                  nocutJson: '[{"qty":1,"price":1},{"qty":2,"price":2},{"qty":3,"price":3},'
                             + '{"qty":8,"price":8}]', options: [1, 2, 3, 8], pick: 3,
                  photos: 8, sheets: 8, total: 8 },
                { tag: "garbage falls back", cut: false, nocutJson: "{oops", options: [1, 2, 3],
                  photos: 1, sheets: 1 },
                { tag: "not a list falls back", cut: true, cutJson: '{"qty":9}',
                  options: [2, 4, 6], photos: 2, sheets: 1 },
                { tag: "empty list falls back", cut: true, cutJson: "[]", options: [2, 4, 6],
                  photos: 2, sheets: 1 }
            ]
        }

        // Print choices from the settings, and the figures derived from them.
        function test_printOptions(data) {
            // As an older booth may have stored them.
            if (data.cutJson)
                verify(testSettings.plant("print_options_cut", data.cutJson))
            if (data.nocutJson)
                verify(testSettings.plant("print_options_nocut", data.nocutJson))
            if (data.fourth)
                eventManager.setAppSetting("print_option4_nocut_enabled", "true")
            var page = createPage({})
            page.selectedPhoto = photoOf(page, files.shot1)
            mouseClick(findChild(page, "printButton"))
            verify(page.printDialogOpen)
            compare(page.dialogCutMode, false) // the event is not auto-cut
            page.setDialogCutMode(data.cut)
            var quantities = page.printOptions.map(function(o) { return o.qty })
            compare(quantities, data.options)
            page.selectedOption = data.pick || 0
            compare(page.dialogPhotos, data.photos)
            compare(page.dialogSheets, data.sheets)
            compare(page.dialogTotal, data.total || 0)
            compare(page.needsPayment, false) // event mode never asks for money
            compare(findChild(page, "confirmPrint").text, "In Ảnh")
        }

        function test_print_data() {
            return [
                { tag: "cut: 4 photos on 2 sheets", cut: true, pick: 1, sheets: 2, photos: 4 },
                { tag: "no cut: 3 photos", cut: false, pick: 2, sheets: 3, photos: 3 }
            ]
        }

        // A confirmed print goes to the printer as sheets; on success the
        // counters grow by the photos and the outcome is shown.
        function test_print(data) {
            var page = createPage({})
            var before = eventManager.getEventPrintCount(eventId)
            page.selectedPhoto = photoOf(page, files.collage)
            page.openPrintDialog()
            page.setDialogCutMode(data.cut)
            page.selectedOption = data.pick
            mouseClick(findChild(page, "confirmPrint"))
            compare(page.printDialogOpen, false)
            compare(page.printCopies, data.sheets)
            compare(page.printCutMode, data.cut)
            compare(page.isPrinting, true)
            compare(findChild(page, "printButton").enabled, false)
            tryCompare(page, "isPrinting", false, 20000)
            verify(page.printMessage.indexOf("✅ ") === 0, page.printMessage)
            compare(testHelper.spooledDocumentCount(), data.sheets)
            compare(eventManager.getEventPrintCount(eventId), before + data.photos)
            compare(eventManager.getLastGalleryPrintCutMode(), data.cut)
        }

        // A print the event manager refuses re-enables printing with its reason.
        function test_refusedPrint() {
            var page = createPage({})
            page.selectedPhoto = { id: 999, filePath: "file://" + dir + "/gone.png",
                                   type: "original", sessionId: "" }
            page.openPrintDialog()
            page.confirmPrint()
            compare(page.isPrinting, false)
            compare(page.printMessage, "❌ Cannot load image file")
            verify(findChild(page, "printButton").enabled)
        }

        function test_ownOutcomeOnly_data() {
            return [
                { tag: "waiting print sent, re-print fails, its search fails",
                  other: true, own: false, search: false, shown: "❌ ", sent: 1 },
                { tag: "waiting print sent, re-print fails, its search prints",
                  other: true, own: false, search: true, shown: "✅ ", sent: 2 },
                { tag: "waiting print fails, re-print sent",
                  other: false, own: true, shown: "✅ ", sent: 1 }
            ]
        }

        // A re-print started while a print of a finished visit still waits at
        // the printer: the page shows, searches for and counts only its own
        // print, whatever the other one's answer (the printer manager follows
        // that one up). The event's counter grows by the photos on paper.
        function test_ownOutcomeOnly(data) {
            testHelper.holdDocuments(true)
            var page = createPage({})
            var before = eventManager.getEventPrintCount(eventId)
            // The visit's print, handed over by its page: 1 photo, 1 sheet.
            var waiting = printerManager.printImageWithSettings(files.lone, 1, "6x4", 300,
                                                                false, false)
            verify(waiting > 0)
            printerManager.followPrint(waiting, { eventId: eventId, photos: 1, cutMode: false,
                                                  path: files.lone, sheets: 1, dpi: 300,
                                                  searched: true, paid: false })
            tryVerify(function() { return testHelper.heldDocuments() === 1 }, 60000)
            // The guest re-prints a single shot: 1 photo, 1 sheet.
            page.selectedPhoto = photoOf(page, files.shot2)
            mouseClick(findChild(page, "printButton"))
            page.setDialogCutMode(false)
            page.selectedOption = 0
            mouseClick(findChild(page, "confirmPrint"))
            compare(page.isPrinting, true)
            // The waiting print's answer is not the re-print's.
            testHelper.releaseDocument(data.other)
            tryVerify(function() { return testHelper.heldDocuments() === 1 }, 60000)
            compare(page.isPrinting, true)
            compare(page.printMessage, "")
            compare(page.searchOverlayVisible, false)
            testHelper.releaseDocument(data.own)
            if (!data.own) {
                // Its own failure starts its own search.
                tryCompare(page, "searchOverlayVisible", true, 20000)
                tryVerify(function() { return testHelper.heldDocuments() === 1 }, 60000)
                testHelper.releaseDocument(data.search)
            }
            tryCompare(page, "isPrinting", false, 20000)
            verify(page.printMessage.indexOf(data.shown) === 0, page.printMessage)
            compare(testHelper.spooledDocumentCount(), data.sent)
            var photos = (data.other ? 1 : 0) + ((data.own || data.search) ? 1 : 0)
            compare(eventManager.getEventPrintCount(eventId), before + photos)
            testHelper.holdDocuments(false)
        }

        function cleanup() {
            testHelper.holdDocuments(false)
        }

        function test_reprintFollowedAfterThePageGoes_data() {
            return [
                { tag: "printed after the page went", own: true, photos: 1 },
                { tag: "failed after the page went, its search prints", own: false,
                  search: true, photos: 1 },
                { tag: "failed for good after the page went", own: false, search: false,
                  photos: 0 },
                { tag: "paid, failed for good after the page went", own: false, search: false,
                  photos: 0, paid: true }
            ]
        }

        // The guest leaves the gallery (✕ on the photo, then back) while a
        // re-print is at the printer: the print is followed all the same,
        // counted once when it prints, searched for once when it fails, and a
        // paid one that fails for good is left for the staff to see.
        function test_reprintFollowedAfterThePageGoes(data) {
            testHelper.holdDocuments(true)
            if (data.paid) {
                eventManager.setAppSetting("payment_enabled", "true")
                eventManager.setAppSetting("print_options_nocut", '[{"qty":1,"price":20000}]')
            }
            var before = eventManager.getEventPrintCount(eventId)
            var followed = spy(printerManager, "followedPrintFinished")
            var page = createPage({})
            var back = spy(page, "backClicked")
            page.selectedPhoto = photoOf(page, files.shot2)
            mouseClick(findChild(page, "printButton"))
            page.setDialogCutMode(false)
            page.selectedOption = 0
            mouseClick(findChild(page, "confirmPrint"))
            if (data.paid) {
                compare(page.paymentOpen, true)
                page.onCashPaid(20000)
            }
            compare(page.isPrinting, true)
            tryVerify(function() { return testHelper.heldDocuments() === 1 }, 120000)
            mouseClick(findChild(page, "detailClose"))
            tryCompare(page, "selectedPhoto", null, 120000)
            var backButton = findChild(findChild(page, "gridView"), "backButton")
            verify(backButton.enabled)
            mouseClick(backButton)
            compare(back.count, 1)
            // The session drops the page.
            var gone = false
            page.Component.destruction.connect(function() { gone = true })
            page.destroy()
            tryVerify(function() { return gone }, 120000, "the page is gone")
            testHelper.releaseDocument(data.own)
            if (!data.own) {
                // The page's one search, run for it.
                tryVerify(function() { return testHelper.heldDocuments() === 1 }, 120000,
                          "the search prints")
                testHelper.releaseDocument(data.search)
            }
            tryCompare(followed, "count", 1, 120000)
            compare(followed.signalArguments[0][1], data.own || data.search)
            compare(eventManager.getEventPrintCount(eventId), before + data.photos)
            compare(testHelper.spooledDocumentCount(), data.photos)
            if (data.paid) {
                verify(String(printerManager.failedPrintNotice) !== "")
                // The notice, kept for the staff, names the photo's visit; a guest's clear
                // keeps it, the staff's PIN lets it go.
                printerManager.clearFailedPrintNotice()
                var notices = printerManager.failedPrintNotices
                verify(notices.length > 0)
                compare(notices[notices.length - 1].sessionId, "S1")
                verify(!printerManager.dismissFailedPrintNotice(notices[0].id, "0000"))
                for (var i = 0; i < notices.length; ++i)
                    verify(printerManager.dismissFailedPrintNotice(notices[i].id, "2468"))
                eventManager.setAppSetting("print_options_nocut", "")
            }
            compare(String(printerManager.failedPrintNotice), "")
        }

        // Cash put into a re-print's payment is kept when the guest goes back,
        // and booked (without prints) when the gallery closes unpaid.
        function test_reprintCashKeptThenBooked() {
            eventManager.setAppSetting("payment_enabled", "true")
            eventManager.setAppSetting("cash_payment_enabled", "true")
            eventManager.setAppSetting("print_options_nocut", '[{"qty":2,"price":20000}]')
            eventManager.clearRevenueRecords()
            billAcceptor.reset()
            billAcceptor.setDeviceConnected(true, "/dev/ttyS9")
            var page = createPage({})
            page.selectedPhoto = photoOf(page, files.collage)
            page.openPrintDialog()
            page.confirmPrint()
            var hub = findChild(page, "paymentLoader").item
            verify(hub !== null)
            waitForRendering(hub)
            mouseClick(findChild(hub, "tabButton_1"))
            compare(hub.activeTab, 1)
            billAcceptor.credit(10000)
            compare(hub.received, 10000)
            verify(page.cashOpen)
            mouseClick(findChild(hub, "backButton"))
            compare(page.paymentOpen, false)
            compare(page._galleryCash, 10000)
            compare(eventManager.getRevenueRecords("time").length, 0)
            page.confirmPrint()
            hub = findChild(page, "paymentLoader").item
            compare(hub.received, 10000)
            ignoreWarning(new RegExp("^\\[GalleryScreen\\] re-print left unpaid with cash "
                                     + "received: 10000 VND"))
            page.destroy()
            wait(0)
            var rows = eventManager.getRevenueRecords("time")
            compare(rows.length, 1)
            compare(rows[0].source, "reprint")
            compare(rows[0].payment_method, "cash")
            compare(rows[0].cash_received, 10000)
            compare(rows[0].print_count, 0)
            eventManager.setAppSetting("cash_payment_enabled", "false")
            billAcceptor.reset()
        }

        // Studio mode: a priced print goes through payment first; the outcomes
        // record revenue and vouchers as the reprint's.
        function test_paidReprint() {
            eventManager.setAppSetting("payment_enabled", "true")
            eventManager.setAppSetting("print_options_nocut",
                                       '[{"qty":2,"price":20000},{"qty":4,"price":0}]')
            var page = createPage({})
            page.selectedPhoto = photoOf(page, files.collage)
            page.openPrintDialog()
            compare(page.dialogPaymentEnabled, true)
            compare(page.needsPayment, true)
            compare(findChild(page, "confirmPrint").text, "Thanh Toán & In")
            compare(findChild(page, "summaryCounts").text, "2 ảnh · 2 bản")
            compare(findChild(page, "summaryTotal").text, "20.000,00 ₫")
            tryCompare(findChild(page, "dialogPreview"), "status", Image.Ready)
            shoot(page, "gallery-print-dialog")
            page.confirmPrint()
            compare(page.paymentOpen, true)
            compare(page.isPrinting, false)
            compare(page._galleryTotal, 20000)
            compare(page._galleryCopies, 2)
            var inputs = page.paymentInputs()
            compare(inputs.sessionId, "S1")
            compare(inputs.totalPrice, 20000)
            // With every way of paying switched off the transfer is still offered.
            eventManager.setAppSetting("bank_transfer_enabled", "false")
            compare(page.paymentInputs().qrEnabled, true)
            eventManager.setAppSetting("cash_payment_enabled", "true")
            compare(page.paymentInputs().qrEnabled, false)

            eventManager.employeeLogin("root", eventManager.defaultAdminPin())
            var code = eventManager.generateVouchers(50000, 1, "", "", "", "discount")[0]
            page.onVoucherDiscount(code, "discount", 50000)
            compare(page._galleryTotal, 0)
            page._galleryTotal = 20000
            // A note the validator stacked after the payment was complete is
            // the guest's too: the same figures as a session's cash payment.
            billAcceptor.overpaidAmount = 10000
            page.onCashPaid(50000)
            compare(page.paymentOpen, false)
            compare(page.isPrinting, true)
            var rows = eventManager.getRevenueRecords("time")
            compare(rows[0].source, "reprint")
            compare(rows[0].payment_method, "cash")
            compare(rows[0].amount_required, 20000)
            compare(rows[0].cash_received, 60000)
            compare(rows[0].change_amount, 40000)
            compare(billAcceptor.overpaidAmount, 0)
            compare(rows[0].session_id, "S1")
            tryCompare(page, "isPrinting", false, 20000)

            // Back from payment reopens the dialog; a free priced choice prints at once.
            page.paymentOpen = true
            page.onPaymentBack()
            compare(page.paymentOpen, false)
            compare(page.printDialogOpen, true)
            page.selectedOption = 1
            compare(findChild(page, "confirmPrint").text, "In Ảnh")
            page.confirmPrint()
            compare(page.paymentOpen, false)
            compare(page.isPrinting, true)
            tryCompare(page, "isPrinting", false, 20000)
            eventManager.setAppSetting("bank_transfer_enabled", "true")
            eventManager.setAppSetting("cash_payment_enabled", "false")
        }

        // Opens the paid re-print of the collage (two photos at 20,000) and
        // returns its payment page.
        function openReprintPayment(page) {
            page.selectedPhoto = photoOf(page, files.collage)
            mouseClick(findChild(page, "printButton"))
            mouseClick(findChild(page, "confirmPrint"))
            var hub = findChild(page, "paymentLoader").item
            verify(hub !== null)
            waitForRendering(hub)
            return hub
        }
        function typeVoucher(hub, code) {
            mouseClick(findChild(hub, "tabButton_0"))
            var digits = code.split("-").pop()
            for (var i = 0; i < digits.length; ++i)
                mouseClick(findChild(hub, "key_" + digits.charAt(i)))
            compare(hub.matchedCode, code)
            mouseClick(findChild(hub, "applyButton"))
        }

        // A voucher that leaves something to pay is redeemed on the re-print
        // too, once: the rest paid in cash, the code no longer validates.
        function test_reprintVoucherWithRest_data() {
            return [
                { tag: "partial discount", type: "discount", value: 5000, due: 15000,
                  copies: 2 },
                { tag: "print voucher", type: "print", value: 1, due: 20000, copies: 3 }
            ]
        }
        function test_reprintVoucherWithRest(data) {
            eventManager.employeeLogin("root", eventManager.defaultAdminPin())
            var settings = { payment_enabled: "true", voucher_enabled: "true",
                             cash_payment_enabled: "true",
                             print_options_nocut: '[{"qty":2,"price":20000}]' }
            for (var key in settings)
                eventManager.setAppSetting(key, settings[key])
            eventManager.clearRevenueRecords()
            billAcceptor.reset()
            billAcceptor.setDeviceConnected(true, "/dev/ttyS9")
            var code = eventManager.generateVouchers(data.value, 1, "", "", "", data.type)[0]
            var page = createPage({})
            var hub = openReprintPayment(page)
            typeVoucher(hub, code)
            compare(page._galleryTotal, data.due)
            compare(page._galleryCopies, data.copies)
            compare(eventManager.validateVoucher(code).valid, false)
            // Pay the rest in cash.
            mouseClick(findChild(hub, "tabButton_1"))
            billAcceptor.credit(20000)
            tryCompare(page, "paymentOpen", false, 120000)
            var rows = eventManager.getRevenueRecords("time")
            compare(rows.length, 1)
            compare(rows[0].amount_required, data.due)
            compare(rows[0].print_count, data.copies)
            var check = eventManager.validateVoucher(code)
            compare(check.valid, false)
            compare(check.error, "Voucher này đã được sử dụng")
            tryCompare(page, "isPrinting", false, 20000)
            eventManager.setAppSetting("cash_payment_enabled", "false")
            eventManager.setAppSetting("voucher_enabled", "false")
            billAcceptor.reset()
        }

        // A transfer re-print is paid only by a transfer made for it: the
        // photo's session paid its own print by transfer an hour ago, under
        // the session's reference, and that payment confirms nothing now.
        function test_reprintTransferNeedsItsOwnPayment() {
            var settings = { payment_enabled: "true", bank_transfer_enabled: "true",
                             payment_bank_id: "970422", payment_account_no: "0123456789",
                             payment_sepay_key: "sk_gallery",
                             print_options_nocut: '[{"qty":2,"price":20000}]' }
            for (var key in settings)
                eventManager.setAppSetting(key, settings[key])
            eventManager.clearRevenueRecords()
            notifyServer.reset()
            function at(minutes) {
                return Qt.formatDateTime(new Date(Date.now() + minutes * 60000),
                                         "yyyy-MM-dd HH:mm:ss")
            }
            var earlier = { transaction_content: "CK SEVQRS1", amount_in: 20000,
                            transaction_date: at(-60) }
            notifyServer.setReply(200, JSON.stringify({ transactions: [earlier] }))
            var page = createPage({})
            var hub = openReprintPayment(page)
            compare(hub.activeTab, 2)
            hub._pollInterval = 50
            hub._paidHoldDuration = 50
            verify(/^SEVQR[1-9][0-9]{5}$/.test(hub.paymentRef), hub.paymentRef)
            tryVerify(function() { return notifyServer.requests.length >= 3 }, 120000)
            verify(!hub.paid)
            compare(eventManager.getRevenueRecords("time").length, 0)
            // The guest transfers now with the reference shown.
            notifyServer.setReply(200, JSON.stringify({ transactions: [earlier, {
                transaction_content: "CK " + hub.paymentRef, amount_in: 20000,
                transaction_date: at(0) }] }))
            tryCompare(page, "paymentOpen", false, 10000)
            var rows = eventManager.getRevenueRecords("time")
            compare(rows.length, 1)
            compare(rows[0].payment_method, "transfer")
            compare(rows[0].transfer_amount, 20000)
            compare(rows[0].source, "reprint")
            tryCompare(page, "isPrinting", false, 20000)
            eventManager.setAppSetting("payment_sepay_key", "")
            eventManager.setAppSetting("payment_bank_id", "")
        }

        // The re-print's payment page opens on the first method offered
        // (voucher, then cash, then transfer), as the session's does.
        function test_reprintPaymentFirstTab_data() {
            return [
                { tag: "cash and transfer", voucher: "false", cash: "true", transfer: "true",
                  first: 1 },
                { tag: "cash only", voucher: "false", cash: "true", transfer: "false", first: 1 },
                { tag: "all three", voucher: "true", cash: "true", transfer: "true", first: 0 },
                { tag: "transfer only", voucher: "false", cash: "false", transfer: "true",
                  first: 2 }
            ]
        }
        function test_reprintPaymentFirstTab(data) {
            eventManager.setAppSetting("payment_enabled", "true")
            eventManager.setAppSetting("voucher_enabled", data.voucher)
            eventManager.setAppSetting("cash_payment_enabled", data.cash)
            eventManager.setAppSetting("bank_transfer_enabled", data.transfer)
            eventManager.setAppSetting("print_options_nocut", '[{"qty":2,"price":20000}]')
            billAcceptor.reset()
            billAcceptor.setDeviceConnected(true, "/dev/ttyS9")
            var page = createPage({})
            var hub = openReprintPayment(page)
            compare(hub.activeTab, data.first)
            verify(findChild(hub, "tabButton_" + data.first).visible)
            compare(billAcceptor.calls.indexOf("startSession:20000") >= 0, data.first === 1)
            mouseClick(findChild(hub, "backButton"))
            eventManager.setAppSetting("voucher_enabled", "false")
            eventManager.setAppSetting("cash_payment_enabled", "false")
            eventManager.setAppSetting("bank_transfer_enabled", "true")
            billAcceptor.reset()
        }

        // A stored price that is no whole number of dong never makes a paid
        // re-print free: the dialog warns the operator and prints nothing.
        function test_reprintUnreadablePrice() {
            eventManager.setAppSetting("payment_enabled", "true")
            verify(testSettings.plant("print_options_nocut",
                                           '[{"qty":2,"price":"30.000"}]'))
            var page = createPage({})
            page.selectedPhoto = photoOf(page, files.collage)
            mouseClick(findChild(page, "printButton"))
            verify(page.printDialogOpen)
            verify(findChild(page, "priceWarning").visible)
            shoot(page, "gallery-price-warning")
            var confirm = findChild(page, "confirmPrint")
            verify(!confirm.enabled)
            mouseClick(confirm)
            verify(page.printDialogOpen)
            verify(!page.paymentOpen)
            verify(!page.isPrinting)
        }
    }
}
