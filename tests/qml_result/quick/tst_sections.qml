import QtQuick
import QtTest

// The general-tab switches of the arrangement and result pages: what each
// card stores and which toast it shows.
TestCase {
    id: testCase
    name: "ResultSections"
    width: 1200
    height: 900
    when: windowShown
    visible: true

    property var toasts: []
    property var section: null

    // what the settings page offers its sections
    QtObject {
        id: settingsPageStub
        function show(message) { testCase.toasts.push(message) }
        function showError(message) { testCase.toasts.push("error: " + message) }
        function showWarning(message) { testCase.toasts.push("warning: " + message) }
    }

    Rectangle {
        id: backdrop
        width: 1140
        height: 400
        color: "#14161d"
    }

    function initTestCase() {
        testCase.Window.window.width = 1200
        testCase.Window.window.height = 900
    }

    function cleanup() {
        if (section) {
            section.destroy()
            section = null
        }
        wait(0)
    }

    function createSection(file) {
        var component = Qt.createComponent(
            Qt.resolvedUrl("../../../qml/pages/settings/" + file))
        verify(component.status === Component.Ready, component.errorString())
        var s = component.createObject(backdrop, { width: 1100, eventData: ({}),
                                                    settingsPage: settingsPageStub })
        verify(s !== null)
        if (s.visible)
            waitForRendering(s)
        toasts = []
        return s
    }

    function test_switches_data() {
        return [
            { tag: "flip", file: "MirrorSection.qml", card: "flipCard",
              key: "flip_photo_enabled", on: "Đã bật: Lật ảnh sau khi chụp",
              off: "Đã tắt: Lật ảnh sau khi chụp" },
            { tag: "print immediately", file: "AutoPrintSection.qml",
              card: "printImmediatelyCard", key: "print_immediately_enabled",
              on: "Đã bật: IN Ngay Sau Khi Ghép Ảnh", off: "Đã tắt: IN Ngay Sau Khi Ghép Ảnh" },
            { tag: "QR stamp", file: "QrCodeSection.qml", card: "qrCard",
              key: "qr_code_enabled", on: "Đã bật: Mã QR Code", off: "Đã tắt: Mã QR Code" },
            { tag: "date-time stamp", file: "QrCodeSection.qml", card: "dateTimeCard",
              key: "datetime_overlay_enabled", on: "Đã bật: Ngày Giờ Lên Ảnh",
              off: "Đã tắt: Ngày Giờ Lên Ảnh" }
        ]
    }

    function test_switches(data) {
        eventManager.setAppSetting("payment_enabled", "true")
        eventManager.setAppSetting(data.key, "false")
        section = createSection(data.file)
        verify(section.implicitHeight > 60)
        var card = findChild(section, data.card)
        verify(card !== null)
        verify(!card.checked)
        mouseClick(card)
        compare(eventManager.getAppSetting(data.key, ""), "true")
        compare(toasts, [data.on])
        mouseClick(card)
        compare(eventManager.getAppSetting(data.key, ""), "false")
        compare(toasts, [data.on, data.off])
        // a new card reads the stored value
        eventManager.setAppSetting(data.key, "true")
        section.destroy()
        section = createSection(data.file)
        verify(findChild(section, data.card).checked)
        eventManager.setAppSetting(data.key, "false")
    }

    function test_autoPrintOnlyWithPayment() {
        eventManager.setAppSetting("payment_enabled", "false")
        section = createSection("AutoPrintSection.qml")
        verify(!section.visible)
        compare(section.implicitHeight, 0)
        // switching payment on later does not show it until the tab is built again
        eventManager.setAppSetting("payment_enabled", "true")
        verify(!section.visible)
    }

    function test_screenshot() {
        eventManager.setAppSetting("qr_code_enabled", "true")
        section = createSection("QrCodeSection.qml")
        tryCompare(findChild(section, "body"), "opacity", 1, 120000)
        if (screenshotDir)
            grabImage(backdrop).save(screenshotDir + "/section_qr.png")
        eventManager.setAppSetting("qr_code_enabled", "false")
    }
}
