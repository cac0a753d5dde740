import QtQuick
import QtQuick.Controls
import QtTest

// The root window announces every new validator connection and stores its
// port, whichever page is open.
TestCase {
    name: "ValidatorToast"
    when: windowShown

    property var win: null

    function init() {
        billAcceptor.reset()
        eventManager.setAppSetting("bill_acceptor_port", "")
        eventManager.setAppSetting("screen_aspect_ratio", "16:9")
        var component = Qt.createComponent(Qt.resolvedUrl("../../../qml/main.qml"))
        verify(component.status === Component.Ready, component.errorString())
        win = component.createObject(null, { defaultAdminPin: "4162" })
        verify(win !== null)
        tryCompare(win, "visible", true)
    }

    function cleanup() {
        win.destroy()
        win = null
        wait(0)
    }

    function test_connectionShowsToastAndStoresPort() {
        var toast = findChild(win, "billAcceptorToast")
        verify(toast !== null)
        verify(!toast.opened)
        billAcceptor.setDeviceConnected(true, "/dev/ttyUSB7")
        tryCompare(toast, "opened", true)
        compare(findChild(toast.contentItem, "toastText").text,
                "Đã kết nối máy đọc tiền — /dev/ttyUSB7")
        compare(eventManager.getAppSetting("bill_acceptor_port", ""), "/dev/ttyUSB7")
        if (screenshotDir) {
            wait(300)
            grabImage(win.contentItem.parent).save(screenshotDir + "/validator-toast.png")
        }
        // Losing the device stores nothing; the toast closes by itself.
        billAcceptor.setDeviceConnected(false)
        compare(eventManager.getAppSetting("bill_acceptor_port", ""), "/dev/ttyUSB7")
        toast.close()
        tryCompare(toast, "opened", false)
        billAcceptor.setDeviceConnected(true, "")
        tryCompare(toast, "opened", true)
        compare(findChild(toast.contentItem, "toastText").text, "Đã kết nối máy đọc tiền")
    }
}
