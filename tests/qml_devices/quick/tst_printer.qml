import QtQuick
import QtQuick.Controls
import QtTest
import QtQuick.VirtualKeyboard
import "../../../qml/pages/settings"
import "../../../qml/pages"

// The printer tab and the test print page: what each control writes to the
// print configuration (and that it is saved), how the printer manager's
// answers are reported, and what a test print sends.
Rectangle {
    id: root
    color: "#1a1d23"
    width: 1600
    height: 1300

    StackView {
        id: stack
        anchors.fill: parent
        initialItem: Item {
            id: settingsStub
            property var messages: []
            property var errors: []
            function show(message) { messages = messages.concat([message]) }
            function showError(message) { errors = errors.concat([message]) }
        }
    }

    // The on-screen keyboard lives in the window, as in the program.
    InputPanel {
        z: 99
        width: root.width
        y: root.height - height
        visible: Qt.inputMethod.visible
    }

    Component { id: tabComponent; PrinterSettingsTab { anchors.fill: parent } }
    Component { id: sizedTabComponent; PrinterSettingsTab {} }
    Component { id: printPageComponent; PrintPage {} }

    TestCase {
        name: "Printer"
        when: windowShown

        function findChild(item, name) {
            if (!item)
                return null
            if (item.objectName === name)
                return item
            var kids = item.children
            for (var i = 0; i < kids.length; ++i) {
                var found = findChild(kids[i], name)
                if (found)
                    return found
            }
            if (item.contentItem && item.contentItem !== item) {
                var inContent = findChild(item.contentItem, name)
                if (inContent)
                    return inContent
            }
            return null
        }

        function findAll(item, name) {
            var found = []
            if (!item)
                return found
            if (item.objectName === name)
                found.push(item)
            var kids = item.children
            for (var i = 0; i < kids.length; ++i)
                found = found.concat(findAll(kids[i], name))
            return found
        }
        // Types a PIN into the PIN field, key by key.
        function typePin(field, pin) {
            tryCompare(field, "activeFocus", true, 120000)
            for (var i = 0; i < pin.length; ++i)
                keyClick(pin.charAt(i))
            compare(field.text, pin)
        }
        // The window's whole scene, popups included.
        function scene() {
            var top = root
            while (top.parent)
                top = top.parent
            return top
        }

        function configure(values) {
            printerConfig.selectedPrinter = values.printer !== undefined ? values.printer : ""
            printerConfig.resolution = values.resolution || "300dpi"
            printerConfig.printMode = values.printMode || "Color"
            printerConfig.printCopies = values.copies || 1
            printerConfig.cutMode = values.cut || false
        }

        function openTab(values, keepStored) {
            while (stack.depth > 1)
                stack.pop(null, StackView.Immediate)
            tryCompare(stack, "busy", false)
            if (!keepStored)
                configure(values || {})
            settingsStub.messages = []
            settingsStub.errors = []
            printerManager.clearCalls()
            var tab = createTemporaryObject(tabComponent, settingsStub,
                                            { settingsPage: settingsStub })
            verify(tab)
            // Columns and rows place their children at the next polish; a click
            // before the first frame of the tab would land where the control is
            // not yet.
            verify(waitForRendering(tab))
            return tab
        }

        function shoot(item, name) {
            if (!screenshotDir)
                return
            // Let fades and moves settle before the picture is taken.
            wait(350)
            grabImage(item).save(screenshotDir + "/" + name + ".png")
        }

        function test_openingShowsStoredValuesAndSavesNothing_data() {
            return [
                { tag: "300dpi colour", resolution: "300dpi", printMode: "Color",
                  resolutionIndex: 0, modeIndex: 0 },
                { tag: "600dpi black and white", resolution: "600dpi",
                  printMode: "BlackWhite", resolutionIndex: 1, modeIndex: 1 }
            ]
        }
        function test_openingShowsStoredValuesAndSavesNothing(data) {
            var tab = openTab({ resolution: data.resolution, printMode: data.printMode })
            compare(findChild(tab, "resolutionCombo").currentIndex, data.resolutionIndex)
            compare(findChild(tab, "printModeCombo").currentIndex, data.modeIndex)
            compare(settingsStub.messages, [])
            compare(printerConfig.resolution, data.resolution)
            compare(printerManager.callsOf("refreshPrinterListAsync").length, 1)
            compare(findChild(tab, "info_Firmware:").text, printerManager.firmware)
            compare(findChild(tab, "info_Serial Number:").text, printerManager.serial)
        }

        // A stored resolution the list does not hold is shown on the 600 dpi
        // entry but kept as it is until the operator picks an entry.
        function test_openingKeepsAnyStoredResolution_data() {
            return [
                { tag: "older plain number", stored: "300" },
                { tag: "with a space", stored: "600 dpi" },
                { tag: "empty", stored: "" }
            ]
        }
        function test_openingKeepsAnyStoredResolution(data) {
            configure({ resolution: "600dpi" })
            printerConfig.saveGlobal()
            verify(storedSettings.storeGlobalResolution(data.stored))
            printerConfig.loadGlobal()
            compare(printerConfig.resolution, data.stored)
            var tab = openTab({}, true)
            var combo = findChild(tab, "resolutionCombo")
            compare(combo.currentIndex, 1)
            wait(50)
            compare(printerConfig.resolution, data.stored)
            compare(settingsStub.messages, [])
            // the operator's pick is written
            combo.currentIndex = 0
            combo.activated(0)
            compare(printerConfig.resolution, "300dpi")
            configure({})
        }

        // The list follows printerListReady; only the operator's pick of another,
        // non-empty name switches.
        function test_printerListAndSwitching_data() {
            return [
                { tag: "selected is listed", selected: "RX1-B", list: ["RX1-A", "RX1-B"],
                  shown: 1, pick: 0, switched: ["RX1-A"] },
                { tag: "selected missing shows first", selected: "Gone",
                  list: ["RX1-A", "RX1-B"], shown: 0, pick: -1, switched: [] },
                { tag: "picking the selected one", selected: "RX1-B",
                  list: ["RX1-A", "RX1-B"], shown: 1, pick: 1, switched: [] },
                { tag: "empty name", selected: "RX1-A", list: ["RX1-A", ""],
                  shown: 0, pick: 1, switched: [] }
            ]
        }
        function test_printerListAndSwitching(data) {
            var tab = openTab({ printer: data.selected })
            var combo = findChild(tab, "printerCombo")
            compare(combo.displayText, "Đang tải...")
            printerManager.announcePrinters(data.list)
            compare(combo.currentIndex, data.shown)
            compare(printerManager.callsOf("switchPrinterAsync").length, 0)
            if (data.pick >= 0) {
                combo.currentIndex = data.pick
                combo.activated(data.pick)
            }
            var calls = printerManager.callsOf("switchPrinterAsync")
            compare(calls.length, data.switched.length)
            if (data.switched.length > 0)
                compare(calls[0][0], data.switched[0])
        }

        function test_refreshButtonBusyUntilList() {
            var tab = openTab({})
            var button = findChild(tab, "refreshButton")
            shoot(root, "printer-tab")
            mouseClick(button)
            mouseClick(button)
            compare(button.text, "...")
            compare(printerManager.callsOf("refreshPrinterListAsync").length, 2)
            printerManager.announcePrinters(["RX1-A"])
            compare(button.text, "🔄 Làm mới")
        }

        function test_managerAnswers_data() {
            return [
                { tag: "switch ok", start: "startSwitch", finish: "finishSwitch",
                  ok: true, arg: "Đã chuyển sang RX1-A", message: "✓ Đã chuyển sang RX1-A" },
                { tag: "switch failed", start: "startSwitch", finish: "finishSwitch",
                  ok: false, arg: "Printer not found", error: "⚠ Printer not found" },
                { tag: "reconnect ok", start: "startReconnect", finish: "finishReconnect",
                  ok: true, arg: "USB003", message: "✓ Đã kết nối lại qua USB003" },
                { tag: "reconnect failed", start: "startReconnect",
                  finish: "finishReconnect", ok: false, arg: "",
                  error: "✗ Không tìm thấy máy in" }
            ]
        }
        function test_managerAnswers(data) {
            var tab = openTab({})
            printerManager.announcePrinters(["RX1-A"])
            var combo = findChild(tab, "printerCombo")
            printerManager[data.start]()
            compare(combo.enabled, false)
            printerManager[data.finish](data.ok, data.arg)
            compare(combo.enabled, true)
            compare(settingsStub.messages, data.message ? [data.message] : [])
            compare(settingsStub.errors, data.error ? [data.error] : [])
        }

        // Each control writes the configuration, which is saved as the global
        // row: a reload after a reset brings the value back.
        function test_controlsWriteAndSaveConfiguration_data() {
            return [
                { tag: "resolution", control: "resolutionCombo", index: 1,
                  property: "resolution", value: "600dpi", message: "Đã lưu: Độ phân giải" },
                { tag: "print mode", control: "printModeCombo", index: 1,
                  property: "printMode", value: "BlackWhite", message: "Đã lưu: Chế độ in" },
                { tag: "copies up", control: "copiesPlus", start: { copies: 4 },
                  property: "printCopies", value: 5, message: "Đã lưu: Số bản in" },
                { tag: "copies down", control: "copiesMinus", start: { copies: 4 },
                  property: "printCopies", value: 3, message: "Đã lưu: Số bản in" },
                { tag: "cut on", control: "cutCheck", property: "cutMode", value: true,
                  message: "Đã lưu: Chế độ cắt" }
            ]
        }
        function test_controlsWriteAndSaveConfiguration(data) {
            var tab = openTab(data.start || {})
            var control = findChild(tab, data.control)
            verify(control)
            if (data.index !== undefined) {
                control.currentIndex = data.index
                control.activated(data.index)
            } else {
                mouseClick(control)
            }
            compare(printerConfig[data.property], data.value)
            compare(settingsStub.messages, [data.message])
            tab.destroy()
            wait(0)
            printerConfig.resetToDefaults()
            printerConfig.loadGlobal()
            compare(printerConfig[data.property], data.value)
        }

        function test_copiesStayWithinBounds_data() {
            return [
                { tag: "at ten", copies: 10, button: "copiesPlus", text: "10 Copies" },
                { tag: "at one", copies: 1, button: "copiesMinus", text: "1 Copies" }
            ]
        }
        function test_copiesStayWithinBounds(data) {
            var tab = openTab({ copies: data.copies })
            var button = findChild(tab, data.button)
            compare(button.enabled, false)
            mouseClick(button)
            compare(printerConfig.printCopies, data.copies)
            compare(findChild(tab, "copiesText").text, data.text)
            compare(settingsStub.messages, [])
        }

        // A test print sets the cutter (0 cuts, 1 does not) and prints a card
        // with the chosen copies and size.
        function test_testPrintSendsCard_data() {
            return [
                { tag: "6x4 cut", cut: true, paper: 0, copies: 2, cutter: 0, size: "4x6" },
                { tag: "6x8 no cut", cut: false, paper: 1, copies: 1, cutter: 1, size: "6x8" },
                { tag: "5x7 no cut", cut: false, paper: 2, copies: 3, cutter: 1, size: "4x6" }
            ]
        }
        function test_testPrintSendsCard(data) {
            printerManager.isConnected = false
            var tab = openTab({ cut: data.cut, copies: data.copies })
            var button = findChild(tab, "testPrintButton")
            compare(button.enabled, false)
            printerManager.isConnected = true
            findChild(tab, "paperCombo").currentIndex = data.paper
            mouseClick(button)
            compare(printerManager.callsOf("setCutterMode"), [[data.cutter]])
            tryVerify(function() { return printerManager.callsOf("printImage").length === 1 })
            var call = printerManager.callsOf("printImage")[0]
            compare(call[1], data.copies)
            compare(call[2], data.size)
            var probe = Qt.createQmlObject("import QtQuick; Image {}", root)
            probe.source = "file://" + call[0]
            tryCompare(probe, "status", Image.Ready)
            compare(probe.sourceSize.width, 1200)
            probe.destroy()
            // sending is not success: the popup waits for the printer's answer
            compare(tab._testPrintPopup.visible, false)
            printerManager.finishPrint(false, "Paper End")
            compare(settingsStub.errors, ["⚠ Paper End"])
            compare(tab._testPrintPopup.visible, false)
            // a second card that prints shows only the success popup
            settingsStub.errors = []
            mouseClick(button)
            tryVerify(function() { return printerManager.callsOf("printImage").length === 2 })
            printerManager.finishPrint(true, "Print job sent: 1 copies")
            tryCompare(tab._testPrintPopup, "visible", true)
            compare(settingsStub.errors, [])
            tab._testPrintPopup.close()
            printerManager.isConnected = false
        }

        function test_testPrintOwnOutcome_data() {
            return [
                { tag: "test print fails, the waiting print is sent", other: true, own: false },
                { tag: "test print sent, the waiting print fails", other: false, own: true }
            ]
        }
        // A test print while a finished visit's print still waits at the
        // printer: the tab shows the test print's own answer, never the
        // other print's.
        function test_testPrintOwnOutcome(data) {
            printerManager.reset()
            printerManager.isConnected = true
            var tab = openTab({ cut: false, copies: 1 })
            var waiting = printerManager.printImageWithSettings("/tmp/visit.jpg", 1, "6x4", 600,
                                                                false, false)
            settingsStub.errors = []
            mouseClick(findChild(tab, "testPrintButton"))
            tryVerify(function() { return printerManager.callsOf("printImage").length === 1 })
            var own = printerManager.lastJobId()
            verify(own !== waiting)
            printerManager.finishJob(waiting, data.other, data.other ? "Print job sent: 1 copies"
                                                                     : "Paper End")
            compare(tab._testPrintPopup.visible, false)
            compare(settingsStub.errors, [])
            printerManager.finishJob(own, data.own, data.own ? "Sent to Printer" : "Hết giấy")
            if (data.own) {
                tryCompare(tab._testPrintPopup, "visible", true)
                compare(settingsStub.errors, [])
                tab._testPrintPopup.close()
            } else {
                compare(settingsStub.errors, ["⚠ Hết giấy"])
                compare(tab._testPrintPopup.visible, false)
            }
            printerManager.isConnected = false
        }

        // The tab area the settings page gives the tab on each booth screen
        // (the design surface less the sidebar and the margins).
        function test_failedPrintNotice_data() {
            return [
                { tag: "1920x1080", width: 1590, height: 1000 },
                { tag: "2560x1080", width: 1590, height: 743 },
                { tag: "1280x1024", width: 1590, height: 1456 }
            ]
        }

        // Paid prints that failed for good are listed in the printer tab,
        // without scrolling, one row each; a row goes only when the staff
        // type the admin PIN, a wrong PIN keeps it and says so.
        function test_failedPrintNotice(data) {
            configure({})
            printerManager.clearCalls()
            printerManager.setStaffPin("135790")
            var tab = createTemporaryObject(sizedTabComponent, settingsStub,
                                            { settingsPage: settingsStub, width: data.width,
                                              height: data.height })
            verify(tab)
            verify(waitForRendering(tab))
            printerManager.setNotices([])
            var tile = findChild(tab, "failedPrintNoticeTile")
            verify(!tile.visible)
            printerManager.setNotices([
                { id: 4, sessionId: "session_20261218_101500_AB12", time: new Date(),
                  pages: 2, text: "Lượt session_20261218_101500_AB12 lúc 10:15 18/12/2026: "
                                  + "2 tờ đã thanh toán chưa in được. In lại từ thư viện ảnh." },
                { id: 7, sessionId: "session_20261218_103000_CD34", time: new Date(),
                  pages: 1, text: "Lượt session_20261218_103000_CD34 lúc 10:30 18/12/2026: "
                                  + "1 tờ đã thanh toán chưa in được. In lại từ thư viện ảnh." }
            ])
            verify(tile.visible)
            verify(waitForRendering(tab))
            var top = tile.mapToItem(tab, 0, 0)
            verify(top.y >= 0 && top.y + tile.height <= tab.height,
                   "the notices at " + top.y + ".." + (top.y + tile.height) + " of " + tab.height)
            var rows = findAll(tile, "failedPrintNoticeRow")
            compare(rows.length, 2)
            verify(findChild(rows[0], "failedPrintNoticeText").text
                   .indexOf("session_20261218_101500_AB12") >= 0)
            verify(findChild(rows[1], "failedPrintNoticeText").text
                   .indexOf("session_20261218_103000_CD34") >= 0)
            shoot(tab, "printer-tab-failed-print-" + data.tag)

            // A wrong PIN: the notice stays, the dialog says so.
            mouseClick(findChild(rows[1], "failedPrintNoticeDismiss"))
            var dialog = tab._noticePinDialog
            tryCompare(dialog, "opened", true, 120000)
            var field = findChild(dialog.contentItem, "pinField")
            typePin(field, "123")
            mouseClick(findChild(dialog.contentItem, "confirmButton"))
            compare(printerManager.callsOf("dismissFailedPrintNotice"), [[7, "123"]])
            compare(findAll(tile, "failedPrintNoticeRow").length, 2)
            verify(dialog.visible)
            compare(findChild(dialog.contentItem, "subtitleText").text, "Mật khẩu không đúng!")
            shoot(scene(), "printer-tab-notice-wrong-pin-" + data.tag)

            // The admin PIN: that notice goes, the other stays.
            typePin(field, "135790")
            mouseClick(findChild(dialog.contentItem, "confirmButton"))
            tryCompare(dialog, "visible", false, 120000)
            tryCompare(Qt.inputMethod, "visible", false, 120000)
            compare(printerManager.callsOf("dismissFailedPrintNotice")[1], [7, "135790"])
            rows = findAll(tile, "failedPrintNoticeRow")
            compare(rows.length, 1)
            verify(findChild(rows[0], "failedPrintNoticeText").text
                   .indexOf("session_20261218_101500_AB12") >= 0)
            printerManager.setNotices([])
            verify(!tile.visible)
            compare(printerManager.callsOf("clearFailedPrintNotice").length, 0)
        }

        function test_advancedToolsOpensPrintPageAndBackReturns() {
            var tab = openTab({})
            shoot(root, "printer-tab")
            mouseClick(findChild(tab, "advancedToolsButton"))
            tryCompare(stack, "depth", 2)
            var page = stack.currentItem
            compare(page.title, "Máy In(DNP RX1)")
            tryCompare(stack, "busy", false)
            shoot(root, "print-page")
            mouseClick(findChild(page, "backButton"))
            tryCompare(stack, "depth", 1)
            tryCompare(stack, "busy", false)
        }

        function test_printPageSendsChosenValues_data() {
            return [
                { tag: "4x6 one copy", size: 0, copies: 1, expected: "4x6" },
                { tag: "6x8 three copies", size: 1, copies: 3, expected: "6x8" }
            ]
        }
        function test_printPageSendsChosenValues(data) {
            printerManager.clearCalls()
            var page = createTemporaryObject(printPageComponent, root,
                                             { width: 1600, height: 900 })
            var printButton = findChild(page, "printNowButton")
            compare(printButton.enabled, false)
            page.imageSource = "file:///tmp/photo.jpg"
            findChild(page, "sizeCombo").currentIndex = data.size
            findChild(page, "copiesBox").value = data.copies
            mouseClick(printButton)
            compare(printerManager.callsOf("printImage"),
                    [["file:///tmp/photo.jpg", data.copies, data.expected]])
        }

        function test_printPageCutterAndStatus() {
            printerManager.clearCalls()
            var page = createTemporaryObject(printPageComponent, root,
                                             { width: 1600, height: 900 })
            var check = findChild(page, "noCutCheck")
            mouseClick(check)
            mouseClick(check)
            compare(printerManager.callsOf("setCutterMode"), [[1], [0]])
            mouseClick(findChild(page, "refreshStatusButton"))
            compare(printerManager.callsOf("checkStatus").length, 1)
            var box = findChild(page, "statusBox")
            printerManager.status = "Idle"
            compare(box.border.color, Qt.color("#4caf50"))
            printerManager.status = "Paper End"
            compare(box.border.color, Qt.color("#ff6b6b"))
            compare(findChild(page, "statusText").text, "Paper End")
        }
    }
}
