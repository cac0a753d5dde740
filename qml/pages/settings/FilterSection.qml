import QtQuick
import "../../components"

// General-tab section "Bộ Lọc Màu": switches the guest's filter page (and its
// sticker tab) on or off.
Item {
    id: section

    property var eventData: null
    property var settingsPage: null

    implicitHeight: card.implicitHeight

    SwitchCard {
        id: card
        look: "feature"
        objectName: "filterEnabledCard"
        width: section.width
        heading: "Bộ Lọc Màu"
        title: "Bật Bộ Lọc Màu"
        description: "Khi bật, màn chọn bộ lọc xuất hiện sau khi ghép ảnh, kèm cụm sticker "
                     + "để dán lên ảnh trước khi in. Quản lý thư viện bộ lọc & sticker ở tab "
                     + "Bộ lọc màu."
        settingKey: "filter_enabled"
        toastOn: "Đã bật: Bộ lọc màu"
        toastOff: "Đã tắt: Bộ lọc màu"
        settingsPage: section.settingsPage
    }
}
