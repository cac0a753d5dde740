import QtQuick
import QtTest
import "../../../qml/components"
import "../../../qml/pages"

// The event dashboard and the start page on the real EventManager.
Item {
    id: root
    width: 1920
    height: 1080

    TestCase {
        id: testCase
        name: "Dashboard"
        when: windowShown

        Component {
            id: panelComponent
            EventListPanel { width: 1920; height: 1080 }
        }
        Component {
            id: pickerComponent
            ModePicker { width: 1920; height: 1080 }
        }
        SignalSpy { id: selectedSpy; signalName: "eventSelected" }
        SignalSpy { id: settingsSpy; signalName: "settingsClicked" }
        SignalSpy { id: launchSpy; signalName: "launchEventClicked" }
        SignalSpy { id: createdSpy; target: eventManager; signalName: "eventCreated" }

        function createPanel() {
            var panel = createTemporaryObject(panelComponent, root)
            verify(panel)
            selectedSpy.target = panel
            settingsSpy.target = panel
            launchSpy.target = panel
            selectedSpy.clear()
            settingsSpy.clear()
            launchSpy.clear()
            createdSpy.clear()
            waitForRendering(panel)
            return panel
        }

        function eventIdNamed(name) {
            var model = eventManager.eventModel
            model.refresh()
            for (var i = 0; i < model.rowCount(); ++i)
                if (model.getEventData(i).name === name)
                    return model.getEventId(i)
            return -1
        }

        function ensureEvent(name) {
            var id = eventIdNamed(name)
            if (id > 0)
                return id
            verify(eventManager.createEvent(name, "Đà Lạt", "2026-12-20T10:00:00"))
            return eventIdNamed(name)
        }

        function card(panel, eventId) {
            var found = null
            tryVerify(function() {
                found = findChild(panel, "eventCard_" + eventId)
                return found !== null
            })
            return found
        }

        // The side panel slides in; clicks wait until it is in place.
        function settle(panel) {
            tryCompare(findChild(panel, "sidePanel"), "width",
                       panel.sidePanelMode === "none" ? 0 : 540)
        }

        function cleanup() {
            eventManager.setAppSetting("security_enabled", "false")
            eventManager.eventModel.refresh()
        }

        // ---- create panel and name rule ----

        function test_createNames_data() {
            return [
                { tag: "blanks around are sent as typed", name: "  Tiec Cuoi A  ", valid: true },
                { tag: "dash, underscore, digits", name: "YEP-2026_b", valid: true },
                { tag: "two characters", name: "ab", valid: true },
                { tag: "one character", name: "a", valid: false },
                { tag: "one character with blanks", name: "  a  ", valid: false },
                { tag: "accented letters", name: "Tiệc cưới", valid: false },
                { tag: "other punctuation", name: "Party!", valid: false },
                { tag: "dot", name: "a.b", valid: false }
            ]
        }

        function test_createNames(data) {
            var panel = createPanel()
            mouseClick(findChild(panel, "newButton"))
            compare(panel.sidePanelMode, "new")
            settle(panel)
            var field = findChild(panel, "newNameField")
            tryCompare(field, "activeFocus", true)
            field.text = data.name
            compare(findChild(panel, "newNameHint").visible, !data.valid)
            if (screenshotDir && data.tag === "accented letters")
                grabImage(panel).save(screenshotDir + "/dashboard-new-invalid.png")
            var button = findChild(panel, "createButton")
            compare(button.opacity, data.valid ? 1 : 0.3)
            var before = eventManager.eventModel.rowCount()
            mouseClick(button)
            compare(createdSpy.count, data.valid ? 1 : 0)
            if (data.valid) {
                // Stored with the name as typed; the panel stays open and empty.
                verify(eventIdNamed(data.name) > 0)
                compare(field.text, "")
                compare(field.activeFocus, true)
                compare(panel.sidePanelMode, "new")
                compare(panel.selectedEventId, -1)
                compare(eventManager.eventModel.rowCount(), before + 1)
                eventManager.deleteEvent(eventIdNamed(data.name))
            } else {
                compare(field.text, data.name)
            }
        }

        // ---- selection, detail panel and top bar ----

        function test_topBarNeedsSelection() {
            var id = ensureEvent("Dash Select")
            var panel = createPanel()
            mouseClick(findChild(panel, "settingsButton"))
            mouseClick(findChild(panel, "launchButton"))
            mouseClick(findChild(panel, "deleteButton"))
            compare(settingsSpy.count, 0)
            compare(launchSpy.count, 0)
            compare(findChild(panel, "deleteDialog").visible, false)

            mouseClick(card(panel, id))
            compare(panel.selectedEventId, id)
            compare(panel.selectedEventData.name, "Dash Select")
            compare(panel.sidePanelMode, "detail")
            compare(selectedSpy.count, 1)
            compare(selectedSpy.signalArguments[0][0], id)
            compare(findChild(panel, "detailName").text, "Dash Select")

            mouseClick(findChild(panel, "settingsButton"))
            compare(settingsSpy.count, 1)
            compare(settingsSpy.signalArguments[0][0], id)
            mouseClick(findChild(panel, "launchButton"))
            compare(launchSpy.count, 1)
            compare(launchSpy.signalArguments[0][0], id)
            settle(panel)
            mouseClick(findChild(panel, "detailSettingsButton"))
            compare(settingsSpy.count, 2)
            if (screenshotDir)
                grabImage(panel).save(screenshotDir + "/dashboard-detail.png")

            // "Mới" clears the selection and toggles the create panel.
            mouseClick(findChild(panel, "newButton"))
            compare(panel.selectedEventId, -1)
            compare(panel.sidePanelMode, "new")
            mouseClick(findChild(panel, "newButton"))
            compare(panel.sidePanelMode, "none")

            mouseClick(card(panel, id))
            settle(panel)
            mouseClick(findChild(panel, "detailCloseButton"))
            compare(panel.sidePanelMode, "none")
            compare(panel.selectedEventId, -1)
        }

        function test_detailStatistics() {
            var id = ensureEvent("Dash Stats")
            var panel = createPanel()
            mouseClick(card(panel, id))
            var printTile = findChild(panel, "printTile")
            var before = Number(printTile.value)
            // A print shows at once, without waiting for the periodic refresh.
            eventManager.incrementPrintCount(id, 2, false)
            compare(Number(printTile.value), eventManager.getEventDetails(id).printCount)
            verify(Number(printTile.value) > before)
            compare(findChild(panel, "modeTile").caption, "Chụp ảnh")
            verify(eventManager.updateCaptureMode(id, "boomerang"))
            panel.selectEvent(id)
            compare(findChild(panel, "modeTile").caption, "Boomerang")
            verify(eventManager.updateCaptureMode(id, "photo"))
        }

        function test_searchNarrowsGrid() {
            ensureEvent("Dash Alpha")
            ensureEvent("Dash Beta")
            var panel = createPanel()
            var grid = findChild(panel, "eventGrid")
            var all = grid.count
            findChild(panel, "searchField").text = "Beta"
            tryVerify(function() { return grid.count >= 1 && grid.count < all })
            findChild(panel, "searchField").text = ""
            tryCompare(grid, "count", all)
        }

        // ---- rename and delete ----

        function test_renameTrims() {
            var id = ensureEvent("Dash Rename")
            var panel = createPanel()
            mouseClick(card(panel, id))
            settle(panel)
            mouseClick(findChild(panel, "detailRenameButton"))
            var dialog = findChild(panel, "renameDialog")
            tryCompare(dialog, "opened", true)
            var field = findChild(panel, "renameField")
            compare(field.text, "Dash Rename")
            compare(field.selectedText, "Dash Rename")
            if (screenshotDir)
                grabImage(root).save(screenshotDir + "/dashboard-rename.png")
            field.text = "Bad.Name"
            compare(findChild(panel, "renameSave").enabled, false)
            keyClick(Qt.Key_Return)
            compare(eventManager.getEventDetails(id).name, "Dash Rename")
            field.text = "  Dash Renamed  "
            keyClick(Qt.Key_Return)
            tryCompare(dialog, "visible", false)
            compare(eventManager.getEventDetails(id).name, "Dash Renamed")
        }

        function test_delete_data() {
            return [
                { tag: "without security", security: "false", deleted: true },
                { tag: "security, PIN cancelled", security: "true", pin: null, deleted: false },
                { tag: "security, PIN accepted", security: "true", pin: "pin", deleted: true }
            ]
        }

        function test_delete(data) {
            var name = "Dash Delete " + (data.security === "true" ? "S" : "N")
                       + (data.pin === null ? "C" : "A")
            var id = ensureEvent(name)
            eventManager.setAppSetting("security_enabled", data.security)
            eventManager.setAppSetting("admin_pin", "1357")
            var panel = createPanel()
            mouseClick(card(panel, id))
            settle(panel)
            mouseClick(findChild(panel, "detailDeleteButton"))
            var dialog = findChild(panel, "deleteDialog")
            tryCompare(dialog, "opened", true)
            compare(findChild(panel, "deleteTitle").text, "Xoá \"" + name + "\"?")
            mouseClick(findChild(panel, "deleteConfirm"))
            tryCompare(dialog, "visible", false)
            var pinDialog = findChild(panel, "deletePinDialog")
            if (data.security === "true") {
                tryCompare(pinDialog, "opened", true)
                compare(pinDialog.subtitle, "Yêu cầu xác thực để xoá sự kiện")
                compare(eventManager.getEventDetails(id).id, id)
                if (data.pin === null) {
                    pinDialog.cancel()
                } else {
                    findChild(pinDialog.contentItem, "pinField").text = "1357"
                    pinDialog.submit()
                }
                tryCompare(pinDialog, "visible", false)
            } else {
                compare(pinDialog.visible, false)
            }
            compare(Object.keys(eventManager.getEventDetails(id)).length === 0, data.deleted)
            if (data.deleted) {
                compare(panel.selectedEventId, -1)
                compare(panel.sidePanelMode, "none")
            }
        }

        // ---- start page ----

        function test_modePicker() {
            var picker = createTemporaryObject(pickerComponent, root)
            var spyPhoto = createTemporaryObject(spyFactory, testCase,
                                                 { target: picker,
                                                   signalName: "photoboothSelected" })
            var spyStudio = createTemporaryObject(spyFactory, testCase,
                                                  { target: picker, signalName: "studioSelected" })
            waitForRendering(picker)
            if (screenshotDir)
                grabImage(picker).save(screenshotDir + "/mode-picker.png")
            mouseClick(findChild(picker, "photoboothTile"))
            compare(spyPhoto.count, 1)
            compare(spyStudio.count, 0)
            mouseClick(findChild(picker, "studioTile"))
            compare(spyStudio.count, 1)
        }
        Component {
            id: spyFactory
            SignalSpy {}
        }
    }
}
