pragma ComponentBehavior: Bound
import QtQuick
import "../../components"

// Settings section "IN Ngay Sau Khi Ghép Ảnh": print at once after the
// collage in the paid flow. Offered only while payment is switched on when
// the tab is built.
Item {
    id: root
    objectName: "autoPrintSection"

    property var eventData: null
    property var settingsPage: null
    readonly property bool shown: _shown
    property bool _shown: false

    Component.onCompleted: _shown = typeof eventManager !== "undefined" && !!eventManager
                                    && appSettings.value("payment_enabled")
                                       === "true"

    visible: shown
    width: parent ? parent.width : 600
    implicitHeight: shown ? section.implicitHeight : 0

    ConfigSection {
        id: section
        width: root.width
        visible: root.shown
        title: "IN Ngay Sau Khi Ghép Ảnh"
        content: Component {
            Column {
                width: parent ? parent.width : 600
                spacing: 12
                SwitchCard {
                    look: "result"
                    objectName: "printImmediatelyCard"
                    title: "Bật IN Ngay Sau Khi Ghép Ảnh"
                    description: "Khi bật, ghép ảnh xong sẽ in ngay lập tức và trở về màn hình chờ"
                                 + " luôn — bỏ qua bước chờ chỉnh QR/đếm ngược ở màn hình kết quả."
                    settingKey: "print_immediately_enabled"
                    toastOn: "Đã bật: IN Ngay Sau Khi Ghép Ảnh"
                    toastOff: "Đã tắt: IN Ngay Sau Khi Ghép Ảnh"
                    settingsPage: root.settingsPage
                }
            }
        }
    }
}
