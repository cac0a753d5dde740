pragma ComponentBehavior: Bound
import QtQuick
import "../../components"

// Settings section "Chụp Thủ Công": lets the guest fire each shot with the
// on-screen button or a remote release instead of a countdown.
ConfigSection {
    id: section

    property var eventData: null
    property var settingsPage: null

    readonly property bool _hasEvents: typeof eventManager !== "undefined" && eventManager !== null
    property bool manualEnabled: appSettings.value("manual_capture_enabled") === "true"

    function toggleManual() {
        var next = !manualEnabled
        if (_hasEvents)
            appSettings.setValue("manual_capture_enabled", next ? "true" : "false")
        else
            console.warn("[ManualShooting] no event manager; choice not stored")
        manualEnabled = next
        var message = next ? "Đã bật: Chụp thủ công" : "Đã tắt: Chụp thủ công"
        if (settingsPage && settingsPage.show)
            settingsPage.show(message)
    }

    title: "Chụp Thủ Công"
    content: Component {
        SwitchCard {
            look: "device"
            objectName: "manualCaptureCard"
            title: "Bật Chụp Thủ Công"
            description: "Bỏ qua đếm ngược — chụp bằng nút trên màn hình hoặc dây bấm mềm kết nối máy ảnh"
            checked: section.manualEnabled
            onToggled: section.toggleManual()
        }
    }
}
