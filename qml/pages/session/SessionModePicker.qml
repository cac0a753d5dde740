import QtQuick
import "../../components/session"
import "../../js/SessionFlow.js" as SessionFlow

// Studio mode with Self Booth on: the guest chooses the timed Self Booth
// session or the guided photo booth flow. The controller navigates.
TwoCardChoice {
    id: picker
    objectName: "sessionModePicker"

    property alias selectedMode: picker.selectedId

    signal selfBoothChosen()
    signal photoboothChosen()

    title: "Chọn Chế Độ Chụp"

    Component.onCompleted: {
        cards = [
            { id: "selfbooth", title: "SELF BOOTH", subtitle: "Tự chụp theo thời gian",
              emoji: "🤳",
              thumbnail: SessionFlow.imageSource(
                             appSettings.value("sessionmode_thumbnail_selfbooth")) },
            { id: "photobooth", title: "PHOTOBOOTH", subtitle: "Chụp có nhân viên hỗ trợ",
              emoji: "📸",
              thumbnail: SessionFlow.imageSource(
                             appSettings.value("sessionmode_thumbnail_photobooth")) }
        ]
    }

    onConfirmed: (cardId) => {
        if (cardId === "selfbooth")
            selfBoothChosen()
        else if (cardId === "photobooth")
            photoboothChosen()
    }
}
