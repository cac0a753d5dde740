import QtQuick
import QtQuick.Controls
import QtTest

// The window shell's network warning, driven by the uploader's signals.
TestCase {
    id: testCase
    name: "NetworkToast"
    when: windowShown

    property var win: null

    function init() {
        s3Uploader.reset()
        eventManager.setAppSetting("screen_aspect_ratio", "16:9")
        eventManager.setAppSetting("security_enabled", "false")
        var component = Qt.createComponent(Qt.resolvedUrl("../../../qml/main.qml"))
        verify(component.status === Component.Ready, component.errorString())
        win = component.createObject(null)
        verify(win !== null)
        tryCompare(win, "visible", true)
    }

    function cleanup() {
        if (win) {
            win.destroy()
            win = null
        }
        wait(0)
    }

    function toast() { return findChild(win, "networkWarningToast") }

    // Each step: a signal (or a button) and the toast's state afterwards.
    function test_sequences_data() {
        return [
            { tag: "offline then online",
              steps: [["offline", true, "offline"], ["online", false, "offline"]] },
            { tag: "an upload error while the offline warning is up changes nothing",
              steps: [["offline", true, "offline"], ["error", true, "offline"]] },
            { tag: "an upload error while online shows the error form",
              steps: [["error", true, "error"], ["error", true, "error"],
                      ["online", true, "error"]] },
            { tag: "an upload error while the uploader is offline shows nothing",
              uploaderOffline: true, steps: [["error", false, "offline"]] },
            { tag: "the offline warning replaces the error form",
              steps: [["error", true, "error"], ["offline", true, "offline"]] },
            { tag: "close button suppresses nothing",
              steps: [["offline", true, "offline"], ["close", false, "offline"],
                      ["offline", true, "offline"]] },
            { tag: "suppressed: no warnings, but online still closes",
              steps: [["offline", true, "offline"], ["suppress", false, "offline"],
                      ["offline", false, "offline"], ["error", false, "offline"]],
              suppressed: true },
            { tag: "suppressed while shown offline: online closes it",
              steps: [["offline", true, "offline"], ["suppressFlag", true, "offline"],
                      ["online", false, "offline"]], suppressed: true }
        ]
    }

    function test_sequences(data) {
        var t = toast()
        verify(t)
        verify(!t.visible)
        s3Uploader.online = !data.uploaderOffline
        for (var i = 0; i < data.steps.length; ++i) {
            var step = data.steps[i]
            switch (step[0]) {
            case "offline": s3Uploader.networkOffline(); break
            case "online": s3Uploader.networkOnline(); break
            case "error": s3Uploader.uploadError("HTTP 500"); break
            case "close": mouseClick(findChild(t.contentItem, "toastCloseButton")); break
            case "suppress": mouseClick(findChild(t.contentItem, "suppressButton")); break
            case "suppressFlag": win._networkWarningSuppressed = true; break
            }
            compare(t.visible, step[1], "step " + i + " " + step[0] + " visible")
            if (step[1])
                compare(t.mode, step[2], "step " + i + " " + step[0] + " mode")
        }
        compare(win._networkWarningSuppressed, data.suppressed === true)
    }

    function test_errorFormShape() {
        var t = toast()
        s3Uploader.uploadError("HTTP 500")
        verify(t.visible)
        compare(findChild(t.contentItem, "toastTitle").text, "Upload ảnh thất bại")
        compare(findChild(t.contentItem, "toastSubtitle").text,
                "Sẽ tự thử lại — kiểm tra kết nối mạng")
        // The error form closes itself after its countdown; the offline one does not.
        compare(t.errorDuration, 10000)
        if (screenshotDir) {
            wait(200)
            grabImage(win.contentItem.parent).save(screenshotDir + "/network_toast_error.png")
        }
        s3Uploader.networkOffline()
        compare(findChild(t.contentItem, "toastTitle").text, "Mất kết nối mạng")
        if (screenshotDir) {
            wait(100)
            grabImage(win.contentItem.parent).save(screenshotDir + "/network_toast_offline.png")
        }
    }
}
