import QtQuick
import QtQuick.Controls
import QtTest

// The filter settings: the two general-tab switches and the filter tab's
// libraries, on the real filter and sticker managers.
Item {
    id: root
    width: 1840
    height: 1000

TestCase {
    id: testCase
    name: "FilterSettings"
    when: windowShown

    QtObject {
        id: fakePage
        property var messages: []
        function show(msg) { messages = messages.concat([msg]) }
        function showError(msg) {}
        function showWarning(msg) {}
    }

    function load(file, props) {
        var component = Qt.createComponent(Qt.resolvedUrl("../../../qml/pages/settings/" + file))
        verify(component.status === Component.Ready, component.errorString())
        var item = createTemporaryObject(component, root, props || {})
        verify(item !== null)
        waitForRendering(item)
        return item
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

    function cleanup() {
        for (var f of filterManager.getFilters())
            filterManager.deleteFilter(f.id)
        for (var s of stickerManager.getStickers())
            stickerManager.deleteSticker(s.id)
        fakePage.messages = []
    }

    function test_switchCards_data() {
        return [
            { tag: "filter", file: "FilterSection.qml", key: "filter_enabled",
              on: "Đã bật: Bộ lọc màu", off: "Đã tắt: Bộ lọc màu", card: "filterEnabledCard" },
            { tag: "text and signature", file: "TextSignatureSection.qml",
              key: "text_overlay_enabled", on: "Đã bật: Thêm chữ & Ký tên",
              off: "Đã tắt: Thêm chữ & Ký tên", card: "textOverlayCard" }
        ]
    }

    // Each click stores the flipped value and confirms it; the stored value is
    // what a newly built section starts from.
    function test_switchCards(data) {
        eventManager.setAppSetting(data.key, "garbage")
        var section = load(data.file, { width: 1760, settingsPage: fakePage })
        var card = findChild(section, data.card)
        verify(section.implicitHeight > 100)
        compare(card.checked, false)
        mouseClick(findChild(section, "switchCard"))
        compare(eventManager.getAppSetting(data.key, ""), "true")
        compare(fakePage.messages, [data.on])
        var again = load(data.file, { width: 1760, settingsPage: fakePage })
        compare(findChild(again, data.card).checked, true)
        mouseClick(findChild(section, "switchCard"))
        compare(eventManager.getAppSetting(data.key, ""), "false")
        compare(fakePage.messages, [data.on, data.off])
        // The switch itself flips the same value.
        mouseClick(findChild(section, "settingSwitch"))
        compare(eventManager.getAppSetting(data.key, ""), "true")
        compare(card.checked, true)
        // Without a settings page nothing throws.
        var bare = load(data.file, { width: 1760 })
        mouseClick(findChild(bare, "switchCard"))
        compare(eventManager.getAppSetting(data.key, ""), "false")
    }
}
}
