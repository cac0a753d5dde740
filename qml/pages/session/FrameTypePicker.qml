import QtQuick
import "../../components/session"
import "../../js/SessionFlow.js" as SessionFlow

// Studio mode: the guest chooses the print format, a 5 x 15 cm strip or a
// standard 10 x 15 cm print. The controller stores it and navigates.
TwoCardChoice {
    id: picker
    objectName: "frameTypePicker"

    property alias selectedFrameType: picker.selectedId

    signal frameTypeChosen(string frameType)

    title: "Chọn Khổ Ảnh"

    Component.onCompleted: {
        backgroundPicture = appSettings.value("frametype_bg_image")
        cards = [
            { id: "5x15", title: "Strip 5×15 cm", subtitle: "2 hoặc 4 ảnh nhỏ", emoji: "🗂️",
              thumbnail: SessionFlow.imageSource(appSettings.value("frametype_thumbnail_5x15")) },
            { id: "10x15", title: "Tiêu chuẩn 10×15 cm", subtitle: "1, 2 hoặc 4 ảnh",
              emoji: "🖼️",
              thumbnail: SessionFlow.imageSource(appSettings.value("frametype_thumbnail_10x15")) }
        ]
    }

    onConfirmed: (cardId) => frameTypeChosen(cardId)
}
