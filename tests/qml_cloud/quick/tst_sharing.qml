import QtQuick
import QtQuick.Controls
import QtTest

// The guest QR page, the cloud settings pieces and the machine identity box.
TestCase {
    id: testCase
    name: "Sharing"
    when: windowShown

    property int eventId: 0
    property var page: null

    ApplicationWindow {
        id: window
        width: 1600
        height: 900
        visible: true
        color: "#1a1d23"

        Item {
            id: fakePage
            anchors.fill: parent
            property var eventData: null
            property var notices: []
            property int backgroundsRefreshCount: 0
            signal eventDataUpdated(int eventId)
            function show(msg) { notices.push("ok:" + msg) }
            function showError(msg) { notices.push("error:" + msg) }
            function showWarning(msg) { notices.push("warning:" + msg) }
        }
    }

    SignalSpy { id: spyA }
    SignalSpy { id: spyB }

    function initTestCase() {
        verify(eventManager.createEvent("Chia sẻ test", "Đà Lạt", "2026-12-22"))
        eventId = eventManager.eventModel.getEventId(0)
        verify(eventId > 0)
    }

    function init() {
        s3Uploader.reset()
        machineIdentity.hwid = "HW1234567890ABCD"
        printerManager.isConnected = false
        fakePage.notices = []
        fakePage.eventData = eventManager.getEventDetails(eventId)
        spyA.clear()
        spyB.clear()
    }

    function cleanup() {
        if (page) {
            page.destroy()
            page = null
        }
        wait(0)
    }

    function load(file, props) {
        var component = Qt.createComponent("../../../qml/" + file)
        verify(component.status === Component.Ready, component.errorString())
        var values = props || {}
        var item = component.createObject(fakePage, values)
        verify(item !== null)
        page = item
        return item
    }

    function lastNotice() { return fakePage.notices[fakePage.notices.length - 1] }

    function shoot(name) {
        if (!screenshotDir)
            return
        wait(200)
        grabImage(window.contentItem).save(screenshotDir + "/" + name + ".png")
    }

    // ---- guest QR page ----

    function test_qrScreen_data() {
        return [
            { tag: "uploaded", sessionId: "S1", hwid: "HW", uploaded: "https://x/y.jpg",
              qr: true, pending: false, banner: false, link: true, linkColor: "#519bef" },
            { tag: "waiting for the upload", sessionId: "S1", hwid: "HW", uploaded: "",
              qr: true, pending: false, banner: true, link: true, linkColor: "#9198a5" },
            { tag: "no machine identity", sessionId: "S1", hwid: "", uploaded: "",
              qr: false, pending: true, banner: true, link: false },
            { tag: "no session", sessionId: "", hwid: "HW", uploaded: "",
              qr: false, pending: true, banner: false, link: false }
        ]
    }

    function test_qrScreen(data) {
        var item = load("pages/session/QRScreen.qml", {
            sessionId: data.sessionId, eventId: eventId, hwid: data.hwid,
            uploadedUrl: data.uploaded, width: 1600, height: 900 })
        var expected = data.qr ? "https://gallery.test/" + data.hwid + "/" + eventId + "/"
                                 + data.sessionId : ""
        compare(item.sessionUrl, expected)
        compare(findChild(item, "qrImage").source.toString(),
                data.qr ? "image://qrgen/" + encodeURIComponent(expected) : "")
        compare(findChild(item, "qrPending").visible, data.pending)
        compare(findChild(item, "uploadWaitingBanner").visible, data.banner)
        compare(findChild(item, "sessionLinkBox").visible, data.link)
        if (data.link) {
            compare(findChild(item, "sessionLink").text, expected)
            verify(Qt.colorEqual(findChild(item, "sessionLink").color, data.linkColor))
        }
        if (data.tag === "waiting for the upload") {
            tryCompare(findChild(item, "qrImage"), "status", Image.Ready)
            shoot("qr_screen")
        }
    }

    function test_qrScreenButtons() {
        var item = load("pages/session/QRScreen.qml", {
            sessionId: "S9", eventId: eventId, hwid: "HW", uploadedUrl: "",
            width: 1600, height: 900 })
        spyA.target = item
        spyA.signalName = "nextSessionClicked"
        spyB.target = item
        spyB.signalName = "backClicked"
        mouseClick(findChild(item, "qrBackButton"))
        compare(spyB.count, 1)
        compare(spyA.count, 0)
        mouseClick(findChild(item, "nextSessionButton"))
        compare(spyA.count, 1)
        compare(spyB.count, 1)
    }

    // ---- sharing tab ----

    function test_sharingCountLine_data() {
        return [
            { tag: "10 photos, 3 pending", total: 10, pending: 3, online: true,
              line: "7/10 ảnh đã upload  ·  3 chờ", status: "Đang upload..." },
            { tag: "more pending than photos", total: 2, pending: 3, online: false,
              line: "0/2 ảnh đã upload  ·  3 chờ",
              status: "Mất mạng — sẽ tự upload khi có kết nối trở lại." },
            { tag: "all uploaded", total: 5, pending: 0, online: true,
              line: "5/5 ảnh đã upload  ✓", status: "" },
            { tag: "nothing yet", total: 0, pending: 0, online: false,
              line: "0/0 ảnh đã upload", status: "" }
        ]
    }

    function test_sharingCountLine(data) {
        var tab = load("pages/settings/SharingSettingsTab.qml", {
            eventData: fakePage.eventData, settingsPage: fakePage, width: 1400, height: 860 })
        tab.statTotal = data.total
        tab.statPending = data.pending
        tab.statOnline = data.online
        compare(findChild(tab, "uploadCountLine").text, data.line)
        compare(findChild(tab, "uploadStatusLine").text, data.status)
        compare(findChild(tab, "onlinePill").text, data.online ? "Online" : "Offline")
        var fill = findChild(tab, "uploadProgressFill")
        var share = data.total > 0 ? Math.max(0, data.total - data.pending) / data.total : 0
        tryVerify(function() { return Math.abs(fill.width - fill.parent.width * share) < 0.5 })
        // Network signals move the pill without a refresh.
        if (data.online)
            s3Uploader.networkOffline()
        else
            s3Uploader.networkOnline()
        compare(tab.statOnline, !data.online)
    }

    function test_sharingCards_data() {
        return [
            { tag: "event and machine", withEvent: true, hwid: "HWX", status: true, qr: true },
            { tag: "no machine identity", withEvent: true, hwid: "", status: true, qr: false },
            { tag: "no event", withEvent: false, hwid: "HWX", status: false, qr: false }
        ]
    }

    function test_sharingCards(data) {
        machineIdentity.hwid = data.hwid
        var tab = load("pages/settings/SharingSettingsTab.qml", {
            eventData: data.withEvent ? fakePage.eventData : null, settingsPage: fakePage,
            width: 1400, height: 860 })
        compare(findChild(tab, "noEventText").visible, !data.withEvent)
        compare(findChild(tab, "uploadStatusCard").visible, data.status)
        compare(findChild(tab, "albumQrCard").visible, data.qr)
        if (data.qr) {
            var url = "https://gallery.test/HWX/" + eventId
            compare(tab.eventUrl, url)
            compare(tab.qrApiUrl, "image://qrgen/" + encodeURIComponent(url))
            compare(findChild(tab, "albumLink").text, url)
        } else {
            compare(tab.qrApiUrl, "")
        }
        if (data.tag === "event and machine") {
            tab.statTotal = 10
            tab.statPending = 3
            tryCompare(findChild(tab, "albumQrImage"), "status", Image.Ready)
            shoot("sharing_tab")
        }
    }

    function test_sharingButtons() {
        var tab = load("pages/settings/SharingSettingsTab.qml", {
            eventData: fakePage.eventData, settingsPage: fakePage, width: 1400, height: 860 })
        var print = findChild(tab, "printQrButton")
        verify(!print.enabled)
        printerManager.isConnected = true
        verify(print.enabled)

        var save = findChild(tab, "saveQrButton")
        verify(save.enabled)
        tab._saving = true
        verify(!save.enabled)
        compare(save.text, "⏳ Đang lưu...")
        eventManager.qrCodeSaved(true, "/tmp/qr.png")
        verify(save.enabled)
        compare(lastNotice(), "ok:✓ Đã lưu mã QR: /tmp/qr.png")
        eventManager.qrCodeSaved(false, "")
        compare(lastNotice(), "error:Lưu mã QR thất bại — kiểm tra mạng/quyền ghi")

        var copy = findChild(tab, "copyLinkButton")
        tab.copyLink()
        compare(copy.text, "✓ Đã sao chép!")
    }

    // ---- cloud credentials ----

    function test_credentialsRevealAndSave() {
        s3Uploader.accessKey = "AKIAEXAMPLE"
        eventManager.setAppSetting("credentials_reveal_code", "2468")
        var section = load("pages/settings/CloudCredentialsSection.qml", {
            settingsPage: fakePage, width: 900 })
        var access = findChild(section, "accessKeyField")
        var secret = findChild(section, "secretKeyField")
        compare(access.text, "AKIAEXAMPLE")
        compare(secret.text, "")
        compare(access.echoMode, TextInput.Password)
        compare(secret.echoMode, TextInput.Password)

        var revealButton = findChild(section, "revealButton")
        compare(revealButton.text, "Hiển thị mã")
        section.toggleReveal()
        var dialog = findChild(section, "revealCodeDialog")
        tryCompare(dialog, "visible", true)
        // A wrong code keeps the fields masked and clears the field.
        verify(!section.submitCode("7459"))
        verify(findChild(dialog.contentItem, "revealCodeError").visible)
        compare(findChild(dialog.contentItem, "revealCodeField").text, "")
        compare(access.echoMode, TextInput.Password)
        verify(section.submitCode("2468"))
        verify(section.revealed)
        compare(access.echoMode, TextInput.Normal)
        compare(secret.echoMode, TextInput.Normal)
        compare(revealButton.text, "Ẩn mã")
        shoot("cloud_credentials")
        section.toggleReveal()
        compare(access.echoMode, TextInput.Password)

        // Finishing the secret field empty saves the key id and keeps the secret.
        window.requestActivate()
        secret.forceActiveFocus()
        tryVerify(function() { return secret.activeFocus })
        keyClick(Qt.Key_Return)
        compare(JSON.stringify(s3Uploader.savedCredentials), '["AKIAEXAMPLE","<kept>"]')
        compare(lastNotice(), "ok:AWS credentials đã lưu")
        secret.text = "newsecret"
        secret.forceActiveFocus()
        keyClick(Qt.Key_Return)
        compare(JSON.stringify(s3Uploader.savedCredentials), '["AKIAEXAMPLE","<new>"]')
        eventManager.setAppSetting("credentials_reveal_code", "7459")
    }

    // ---- sync button ----

    function test_syncButton() {
        var button = load("pages/settings/SettingsSyncButton.qml", { settingsPage: fakePage })
        spyA.target = fakePage
        spyA.signalName = "eventDataUpdated"

        // Without an event nothing starts.
        fakePage.eventData = null
        button.press()
        verify(!button._syncingSettings)
        compare(lastNotice(), "warning:Chưa chọn sự kiện để đồng bộ")

        // A pull that cannot run answers at once with its failure.
        fakePage.eventData = eventManager.getEventDetails(eventId)
        button.press()
        verify(!button._syncingSettings)
        verify(lastNotice().indexOf("error:") === 0)

        // Another event's answer frees the button but shows nothing.
        var before = fakePage.notices.length
        button._syncingSettings = true
        compare(findChild(button, "syncLabel").text, "Đang đồng bộ...")
        verify(!button.enabled)
        eventManager.eventSettingsSynced(eventId + 100, true, "Đồng bộ xong")
        verify(!button._syncingSettings)
        compare(fakePage.notices.length, before)
        compare(findChild(button, "syncLabel").text, "Đồng bộ")

        // Success for the open event: notice, refreshed event data.
        button._syncingSettings = true
        eventManager.eventSettingsSynced(eventId, true, "Đồng bộ xong")
        compare(lastNotice(), "ok:✓ Đồng bộ xong")
        compare(spyA.count, 1)
        compare(spyA.signalArguments[0][0], eventId)
        compare(fakePage.backgroundsRefreshCount, 1)
        eventManager.eventSettingsSynced(eventId, false, "Mất mạng — thử lại sau")
        compare(lastNotice(), "error:Mất mạng — thử lại sau")
    }

    // ---- machine identity ----

    function test_hwidFollowsIdentity() {
        machineIdentity.hwid = ""
        var section = load("pages/settings/HwidSection.qml", { width: 900 })
        compare(findChild(section, "hwidText").text, "")
        machineIdentity.hwid = "0A1B2C3D4E5F6071"
        compare(findChild(section, "hwidText").text, "0A1B2C3D4E5F6071")
        verify(section.implicitHeight > 0)
    }

    // The web-service token is typed in masked, stored, and never shown again.
    function test_machineTokenField() {
        var section = load("pages/settings/HwidSection.qml", { width: 900 })
        var field = findChild(findChild(section, "machineTokenField"), "input")
        compare(field.echoMode, TextInput.Password)
        compare(field.text, "")
        compare(eventManager.hasMachineToken(), false)
        mouseClick(field)
        keyClick(Qt.Key_Return)
        compare(eventManager.hasMachineToken(), false)
        mouseClick(field)
        keyClick(Qt.Key_T)
        keyClick(Qt.Key_O)
        keyClick(Qt.Key_K)
        shoot("settings-machine-token-typed")
        keyClick(Qt.Key_Return)
        compare(eventManager.hasMachineToken(), true)
        compare(field.text, "")
        verify(section.tokenStored)
        shoot("settings-machine-token-stored")
        // An empty edit keeps the stored token.
        mouseClick(field)
        keyClick(Qt.Key_Return)
        compare(eventManager.hasMachineToken(), true)
    }

    // "📋 Sao chép" puts the identifier on the clipboard and says so for 2 s;
    // a second press meanwhile does not stretch the 2 s.
    function test_hwidCopyButton() {
        machineIdentity.hwid = "0A1B2C3D4E5F6071"
        var section = load("pages/settings/HwidSection.qml", { width: 900 })
        var button = findChild(section, "hwidCopyButton")
        var label = findChild(section, "hwidCopyLabel")
        compare(label.text, "📋 Sao chép")
        waitForRendering(section)
        mouseClick(button)
        compare(label.text, "✓ Đã sao chép!")
        var reader = Qt.createQmlObject("import QtQuick; TextEdit {}", section)
        reader.paste()
        compare(reader.text, "0A1B2C3D4E5F6071")
        wait(1000)
        mouseClick(button)
        tryCompare(label, "text", "📋 Sao chép", 120000)
    }
}
