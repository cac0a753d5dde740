pragma ComponentBehavior: Bound
import QtQuick
import "../../components"

// Settings section "Lật Ảnh": the flip button of the photo arrangement page.
ConfigSection {
    id: section
    objectName: "mirrorSection"

    property var eventData: null
    property var settingsPage: null

    title: "Lật Ảnh"
    content: Component {
        Column {
            width: parent ? parent.width : 600
            spacing: 12
            SwitchCard {
                look: "result"
                objectName: "flipCard"
                title: "Bật Lật Ảnh Sau Khi Chụp"
                description: "Khi bật, trang ghép ảnh sẽ có nút lật gương tất cả ảnh đã chụp."
                settingKey: "flip_photo_enabled"
                toastOn: "Đã bật: Lật ảnh sau khi chụp"
                toastOff: "Đã tắt: Lật ảnh sau khi chụp"
                settingsPage: section.settingsPage
            }
        }
    }
}
