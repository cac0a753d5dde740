import QtQuick
import QtTest

// The operator's event work as the dashboard does it: through "eventManager".
TestCase {
    name: "EventManagerFromQml"

    SignalSpy { id: createdSpy; target: eventManager; signalName: "eventCreated" }
    SignalSpy { id: errorSpy; target: eventManager; signalName: "error" }
    SignalSpy { id: settingSpy; target: eventManager; signalName: "appSettingChanged" }

    function rowOf(name) {
        const model = eventManager.eventModel
        for (let row = 0; row < model.rowCount(); ++row) {
            if (model.getEventData(row).name === name)
                return row
        }
        return -1
    }

    function test_1_createListSearch() {
        verify(eventManager.createEvent("Tiệc tất niên", "Hà Nội", "2026-12-30T18:00:00"))
        verify(eventManager.createEvent("Sinh nhật", "Huế", ""))
        compare(createdSpy.count, 2)
        const model = eventManager.eventModel
        compare(model.rowCount(), 2)
        verify(rowOf("Tiệc tất niên") >= 0)

        model.searchEvents("Huế")
        compare(model.rowCount(), 1)
        compare(model.getEventData(0).name, "Sinh nhật")
        model.searchEvents("")
        compare(model.rowCount(), 2)
    }

    function test_2_editDetails() {
        const id = eventManager.eventModel.getEventId(rowOf("Sinh nhật"))
        verify(id > 0)
        verify(eventManager.updateCaptureTimings(id, 4, 2, 1500))
        verify(eventManager.updateEventBool(id, "poseGuide", false))
        verify(eventManager.updateBeautySettings(id, true, 1.7))
        verify(!eventManager.updateDefaultDisplayMode(id, 7))
        const details = eventManager.getEventDetails(id)
        compare(details.firstShotCountdown, 4)
        compare(details.countdownDuration, 4)
        compare(details.nextShotCountdown, 2)
        compare(details.shotInterval, 1500)
        compare(details.poseGuide, false)
        compare(details.beautyIntensity, 1)
        compare(details.location, "Huế")
        compare(details.paperSize, "6x4")
        compare(Object.keys(details).length, 37)
        compare(Object.keys(eventManager.getEventDetails(999999)).length, 0)
    }

    function test_3_renameDuplicateDelete() {
        const model = eventManager.eventModel
        const id = model.getEventId(rowOf("Tiệc tất niên"))
        verify(eventManager.updateEventName(id, "Year End"))
        verify(rowOf("Year End") >= 0)
        verify(eventManager.duplicateEvent(id))
        compare(model.rowCount(), 3)
        const copyRow = rowOf("Year End (Copy)")
        verify(copyRow >= 0)
        const copyFolder = eventsBaseDir + "/Year_End_(Copy)/"
        verify(model.getEventData(copyRow).rawPath.indexOf(copyFolder) === 0)

        errorSpy.clear()
        verify(eventManager.deleteEvent(model.getEventId(copyRow)))
        compare(model.rowCount(), 2)
        verify(!eventManager.deleteEvent(987654))
        compare(errorSpy.count, 1)
        compare(errorSpy.signalArguments[0][0], "Event not found")
    }

    function test_4_settings() {
        compare(eventManager.getAppSetting("idle_timeout_seconds"), "")
        compare(eventManager.getAppSetting("idle_timeout_seconds", "60"), "60")
        verify(eventManager.setAppSetting("idle_timeout_seconds", "90"))
        compare(settingSpy.count, 1)
        compare(eventManager.getAppSetting("idle_timeout_seconds", "60"), "90")
        // Values of other types arrive as their text.
        verify(eventManager.setAppSetting("default_print_qty", 2))
        compare(eventManager.getAppSetting("default_print_qty"), "2")
        verify(eventManager.setAppSetting("voucher_enabled", true))
        compare(eventManager.getAppSetting("voucher_enabled"), "true")
        compare(eventManager.isLoggedIn, false)
        compare(eventManager.currentEmployeePrefix, "")
    }
}
