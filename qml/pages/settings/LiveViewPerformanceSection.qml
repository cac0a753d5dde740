pragma ComponentBehavior: Bound
import QtQuick
import "../../components"
import "../../components/devices"
import "../../components/devices/DeviceChoices.js" as DeviceChoices

// Settings section "Hiệu suât Live View": the live-view frame width and frame
// rate limits. A choice is stored and handed to the camera controller at once.
ConfigSection {
    id: section

    property var eventData: null
    property var settingsPage: null

    readonly property var resolutionChoices: [
        { label: "Hiệu năng mượt (640p)", value: "640" },
        { label: "Cân bằng (960p)", value: "960" },
        { label: "Chất lượng cao (1280p)", value: "1280" },
        { label: "Gốc - Nặng (không giới hạn)", value: "4000" }
    ]
    readonly property var fpsChoices: [
        { label: "Tối đa (30 FPS)", value: "30" },
        { label: "Cân bằng (20 FPS)", value: "20" },
        { label: "Tiết kiệm (15 FPS)", value: "15" },
        { label: "Tối thiểu (10 FPS)", value: "10" }
    ]

    readonly property bool _hasEvents: typeof eventManager !== "undefined" && eventManager !== null
    readonly property bool _hasCamera: typeof cameraController !== "undefined"
                                       && cameraController !== null

    function _notify(message) {
        if (settingsPage && settingsPage.show)
            settingsPage.show(message)
        else
            console.log("[LiveViewPerformance]", message)
    }

    function chooseResolution(index) {
        if (index < 0 || index >= resolutionChoices.length)
            return
        var value = resolutionChoices[index].value
        if (_hasEvents)
            appSettings.setValue("live_view_max_width", value)
        if (_hasCamera)
            cameraController.setMaxLiveViewWidth(parseInt(value, 10))
        else
            console.warn("[LiveViewPerformance] no camera controller; width stored only")
        _notify("Đã lưu độ phân giải Live View")
    }

    function chooseFps(index) {
        if (index < 0 || index >= fpsChoices.length)
            return
        var value = fpsChoices[index].value
        if (_hasEvents)
            appSettings.setValue("live_view_target_fps", value)
        if (_hasCamera)
            cameraController.setTargetLiveViewFps(parseInt(value, 10))
        else
            console.warn("[LiveViewPerformance] no camera controller; frame rate stored only")
        _notify("Đã lưu giới hạn FPS Live View")
    }

    title: "Hiệu suât Live View"
    content: Component {
        Column {
            spacing: 20
            ChoiceRow {
                objectName: "resolutionRow"
                width: parent.width
                label: "Độ phân giải Live View"
                hint: "Giảm độ phân giải giúp Live View mượt hơn trên máy tính yếu."
                choices: section.resolutionChoices
                Component.onCompleted: currentIndex = DeviceChoices.indexOfValue(
                    section.resolutionChoices,
                    appSettings.value("live_view_max_width"),
                    String(appSettings.defaultValue("live_view_max_width")))
                onActivated: function(index) { section.chooseResolution(index) }
            }
            ChoiceRow {
                objectName: "fpsRow"
                width: parent.width
                label: "Giới hạn FPS Live View"
                hint: "Giảm FPS để tiết kiệm CPU trên máy yếu. Không ảnh hưởng chất lượng ảnh chụp."
                choices: section.fpsChoices
                Component.onCompleted: currentIndex = DeviceChoices.indexOfValue(
                    section.fpsChoices, appSettings.value("live_view_target_fps"),
                                        String(appSettings.defaultValue("live_view_target_fps")))
                onActivated: function(index) { section.chooseFps(index) }
            }
        }
    }
}
