import QtQuick
import "../../components"

// General-tab section "Thêm Chữ & Ký Tên": lets guests type texts and sign
// on their photo on the filter page.
Item {
    id: section

    property var eventData: null
    property var settingsPage: null

    implicitHeight: card.implicitHeight

    SwitchCard {
        id: card
        look: "feature"
        objectName: "textOverlayCard"
        width: section.width
        heading: "Thêm Chữ & Ký Tên"
        title: "Bật Thêm Chữ & Ký Tên"
        description: "Khi bật, khách có thể gõ chữ, chọn font/màu và ký tên bằng cảm ứng lên "
                     + "ảnh tại màn chọn bộ lọc."
        settingKey: "text_overlay_enabled"
        toastOn: "Đã bật: Thêm chữ & Ký tên"
        toastOff: "Đã tắt: Thêm chữ & Ký tên"
        settingsPage: section.settingsPage
    }
}
