pragma ComponentBehavior: Bound
import QtQuick
import "../../components"

// Settings section "Video Timelapse": record the whole session and turn it
// into one short fast-forward clip.
ConfigSection {
    id: section

    property var eventData: null
    property var settingsPage: null

    readonly property bool _hasEvents: typeof eventManager !== "undefined" && eventManager !== null
    // Read once, when the page is built.
    property bool timelapseEnabled: false
    Component.onCompleted: timelapseEnabled = appSettings.value("timelapse_enabled") === "true"

    function toggleTimelapse() {
        var next = !timelapseEnabled
        if (_hasEvents)
            appSettings.setValue("timelapse_enabled", next ? "true" : "false")
        else
            console.warn("[TimelapseSection] no event manager; choice not stored")
        timelapseEnabled = next
        var message = next ? "Đã bật: Video Timelapse" : "Đã tắt: Video Timelapse"
        if (settingsPage && settingsPage.show)
            settingsPage.show(message)
    }

    title: "Video Timelapse"
    content: Component {
        SwitchCard {
            look: "device"
            objectName: "timelapseCard"
            title: "Quay Video Timelapse Cả Phiên"
            description: "Quay liên tục từ lúc bắt đầu chụp tới khi bấm \"Tiếp Tục\" hoặc hết phiên, rồi tua nhanh thành 1 clip ngắn."
            checked: section.timelapseEnabled
            onToggled: section.toggleTimelapse()
        }
    }
}
