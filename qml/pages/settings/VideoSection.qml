pragma ComponentBehavior: Bound
import QtQuick
import "../../components"
import "../../theme"

// Settings section "Tạo Video": the slide-show video after each session and
// the longest edge it is encoded at.
ConfigSection {
    id: section

    property var eventData: null
    property var settingsPage: null

    readonly property var resolutionChoices: [
        { label: "1080p\nFull HD", value: "1920" },
        { label: "1440p\n2K", value: "2560" },
        { label: "2160p\n4K", value: "3840" }
    ]

    readonly property bool _hasEvents: typeof eventManager !== "undefined" && eventManager !== null
    // Read once, when the page is built.
    property bool videoEnabled: true
    property string videoResolution: "1920"
    Component.onCompleted: {
        if (!_hasEvents)
            return
        videoEnabled = appSettings.value("video_enabled") === "true"
        videoResolution = appSettings.value("video_resolution")
    }

    function _notify(message) {
        if (settingsPage && settingsPage.show)
            settingsPage.show(message)
    }

    function toggleVideo() {
        var next = !videoEnabled
        if (_hasEvents)
            appSettings.setValue("video_enabled", next ? "true" : "false")
        else
            console.warn("[VideoSection] no event manager; choice not stored")
        videoEnabled = next
        _notify(next ? "Đã bật: Tạo Video" : "Đã tắt: Tạo Video")
    }

    function chooseResolution(index) {
        if (index < 0 || index >= resolutionChoices.length)
            return
        var choice = resolutionChoices[index]
        if (_hasEvents)
            appSettings.setValue("video_resolution", choice.value)
        videoResolution = choice.value
        _notify("Độ phân giải video: " + choice.label.replace("\n", " "))
    }

    title: "Tạo Video"
    content: Component {
        Column {
            spacing: 16
            SwitchCard {
                look: "device"
                objectName: "videoCard"
                width: parent.width
                title: "Tạo Video Sau Mỗi Phiên"
                description: "Tự động tạo video MP4 từ ảnh sau mỗi lần chụp."
                checked: section.videoEnabled
                onToggled: section.toggleVideo()
            }
            Rectangle {
                objectName: "videoResolutionCard"
                visible: section.videoEnabled
                width: parent.width
                height: resolutionColumn.implicitHeight + 40
                radius: 12
                color: Theme.settingsCardBackground
                border.width: 2
                border.color: Theme.deviceCardBorder
                Column {
                    id: resolutionColumn
                    x: 20
                    y: 20
                    width: parent.width - 40
                    spacing: 10
                    Text {
                        text: "Độ Phân Giải Video (cạnh dài tối đa)"
                        color: Theme.textPrimary
                        font.pixelSize: 20
                        font.bold: true
                    }
                    Text {
                        width: parent.width
                        text: "Tối thiểu Full HD (1080p). Độ phân giải cao hơn = file nặng hơn."
                        color: Theme.textSecondary
                        font.pixelSize: 16
                        wrapMode: Text.WordWrap
                    }
                    Row {
                        spacing: 16
                        Repeater {
                            model: section.resolutionChoices
                            delegate: TileButton {
                                required property var modelData
                                required property int index
                                objectName: "videoResolution_" + modelData.value
                                width: 180
                                height: 76
                                text: modelData.label
                                highlighted: section.videoResolution === modelData.value
                                onClicked: section.chooseResolution(index)
                            }
                        }
                    }
                }
            }
        }
    }
}
