import QtQuick
import ".."

// General tab section "Gộp Frame To/Nhỏ" (studio mode): skip the format choice.
Column {
    id: section

    property var eventData: null
    property var settingsPage: null

    readonly property bool _hasEventManager: typeof eventManager !== "undefined"
                                             && eventManager !== null
    property bool merged: appSettings.value("merge_frametype_enabled") === "true"

    function toggle() {
        merged = !merged
        if (_hasEventManager)
            appSettings.setValue("merge_frametype_enabled", merged ? "true" : "false")
        if (settingsPage)
            settingsPage.show(merged ? "Đã bật: Gộp Frame To/Nhỏ" : "Đã tắt: Gộp Frame To/Nhỏ")
    }

    spacing: 12

    SectionTitle { text: "Gộp Frame To/Nhỏ" }

    SwitchCard {
        objectName: "frameMergeSwitch"
        width: section.width
        title: "Bật Gộp Frame To/Nhỏ"
        description: "Khi bật, bỏ qua bước chọn khổ ảnh (5x15/10x15) — vào thẳng trang chọn "
                     + "khung hình, gộp chung tất cả khổ."
        checked: section.merged
        onToggled: section.toggle()
    }
}
