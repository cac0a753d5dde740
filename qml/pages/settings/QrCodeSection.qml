pragma ComponentBehavior: Bound
import QtQuick
import "../../components"

// Settings section "Mã QR Code": which stamps the result page starts with.
ConfigSection {
    id: section
    objectName: "qrCodeSection"

    property var eventData: null
    property var settingsPage: null

    title: "Mã QR Code"
    content: Component {
        Column {
            width: parent ? parent.width : 600
            spacing: 12
            SwitchCard {
                look: "result"
                objectName: "qrCard"
                title: "Gán Mã QR Lên Ảnh"
                description: "Tự động gán mã QR lên ảnh trước khi in."
                settingKey: "qr_code_enabled"
                toastOn: "Đã bật: Mã QR Code"
                toastOff: "Đã tắt: Mã QR Code"
                settingsPage: section.settingsPage
            }
            SwitchCard {
                look: "result"
                objectName: "dateTimeCard"
                title: "Thêm Ngày Giờ Lên Ảnh"
                description: "Tự động chèn ngày giờ lên ảnh trước khi in."
                settingKey: "datetime_overlay_enabled"
                toastOn: "Đã bật: Ngày Giờ Lên Ảnh"
                toastOff: "Đã tắt: Ngày Giờ Lên Ảnh"
                settingsPage: section.settingsPage
            }
        }
    }
}
