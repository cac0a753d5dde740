pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import "settings"
import "settings/SettingsRules.js" as Rules
import "../theme"

// "Cài Đặt Chụp": how the open event shoots, and in studio mode the time
// limits of the paid session. Every change is stored at once.
Rectangle {
    id: card

    property var eventData: null

    readonly property bool _hasEventManager: typeof eventManager !== "undefined"
                                             && eventManager !== null
    readonly property bool _paymentEnabled: appSettings.value("payment_enabled") === "true"
    readonly property bool _categoriesEnabled: appSettings.value("frame_category_enabled")
                                               === "true"
    readonly property int _eventId: (eventData && eventData.id !== undefined)
                                    ? Number(eventData.id) : 0

    // The card's own copy of the event fields it edits.
    property var _copy: ({})
    property bool _templateMode: false
    property int photoCount: 0
    property int displayMode: 1
    property int firstCountdown: 3
    property int nextCountdown: 3
    property int pauseSteps: 4
    property bool poseGuide: false

    readonly property var timeLimits: [
        { title: "Thời gian phiên chụp", key: "capture_session_countdown",
          from: 30, to: 600, step: 10,
          explanation: "Thời gian tối đa cho 1 phiên chụp. Hết giờ sẽ tự động chuyển sang "
                       + "bước tiếp theo." },
        { title: "Cảnh báo còn", key: "capture_session_warning_seconds",
          from: 5, to: 300, step: 5,
          explanation: "Khi thời gian phiên chụp còn lại ≤ số giây này, hiện thanh cảnh báo "
                       + "lớn cho khách biết." },
        { title: "Thời gian chọn khung hình", key: "layout_selection_countdown",
          from: 10, to: 300, step: 5,
          explanation: "Thời gian đếm ngược để chọn khung hình. Hết giờ sẽ tự động chọn khung "
                       + "hình đầu tiên." },
        { title: "Thời gian trang kết quả", key: "result_screen_countdown",
          from: 10, to: 300, step: 5,
          explanation: "Thời gian đếm ngược tại trang kết quả. Hết giờ sẽ tự động bắt đầu lượt "
                       + "chụp mới." }
    ]

    function _field(key, fallback) {
        var v = _copy ? _copy[key] : undefined
        return (v === undefined || v === null) ? fallback : v
    }

    function _readEvent() {
        _copy = eventData ? Object.assign({}, eventData) : ({})
        _templateMode = Number(_field("shootingMode", 0)) === 2
        photoCount = Number(_field("manualPhotoCount", 0))
        displayMode = Number(_field("defaultDisplayMode", 1))
        var first = Number(_field("firstShotCountdown", 0))
        var next = Number(_field("nextShotCountdown", 0))
        firstCountdown = first > 0 ? first : 3
        nextCountdown = next > 0 ? next : 3
        pauseSteps = eventData ? Rules.clamp(Math.round(Number(_field("shotInterval", 0)) / 500),
                                             0, 60)
                               : 4
        poseGuide = _field("poseGuide", false) === true
    }

    onEventDataChanged: _readEvent()
    Component.onCompleted: _readEvent()

    function setTemplateMode(on) {
        if (_eventId <= 0 || !_hasEventManager)
            return
        var mode = on ? 2 : 1
        var count = on ? Number(_field("manualPhotoCount", 0)) : 6
        if (eventManager.updateShootingMode(_eventId, mode, count)) {
            _copy.shootingMode = mode
            _copy.manualPhotoCount = count
            _templateMode = on
            photoCount = count
        }
    }

    function setPhotoCount(value) {
        photoCount = value
        if (_eventId <= 0 || !_hasEventManager)
            return
        var mode = Number(_field("shootingMode", 0)) === 1 ? 1 : 0
        if (eventManager.updateShootingMode(_eventId, mode, value))
            _copy.manualPhotoCount = value
    }

    function setDisplayMode(mode) {
        if (_eventId <= 0 || !_hasEventManager)
            return
        if (eventManager.updateDefaultDisplayMode(_eventId, mode)) {
            _copy.defaultDisplayMode = mode
            displayMode = mode
        }
    }

    // The three timings are stored together; `changed` names the one the
    // operator moved.
    function storeTimings(changed) {
        if (_eventId <= 0 || !_hasEventManager)
            return
        if (eventManager.updateCaptureTimings(_eventId, firstCountdown, nextCountdown,
                                              pauseSteps * 500)) {
            if (changed === "first")
                _copy.firstShotCountdown = firstCountdown
            else if (changed === "next")
                _copy.nextShotCountdown = nextCountdown
            else
                _copy.shotInterval = pauseSteps * 500
        }
    }

    function stepPause(delta) {
        pauseSteps = Rules.clamp(pauseSteps + delta, 0, 60)
        storeTimings("pause")
    }

    function setPoseGuide(on) {
        if (_eventId <= 0 || !_hasEventManager)
            return
        eventManager.updateEventBool(_eventId, "poseGuide", on)
        _copy.poseGuide = on
        poseGuide = on
    }

    implicitHeight: column.implicitHeight + 60
    radius: 16
    color: Theme.captureSettingsField
    border.color: Theme.settingsCardBorder

    component RowTitle: Text {
        color: Theme.textPrimary
        font.pixelSize: 19
        font.bold: true
    }
    component RowNote: Text {
        width: column.width
        color: Theme.textSecondary
        font.pixelSize: 15
        wrapMode: Text.WordWrap
    }
    component Separator: Rectangle {
        width: column.width
        height: 1
        color: Theme.settingsCardBorder
    }
    component OnOff: TileButton {
        look: "choice"
        property bool on: false
        width: 110
        text: on ? "On" : "Off"
        highlighted: on
    }

    Column {
        id: column
        x: 30
        y: 30
        width: card.width - 60
        spacing: 32

        Text {
            text: "Cài Đặt Chụp"
            color: Theme.textPrimary
            font.pixelSize: 26
            font.bold: true
        }

        Column {
            objectName: "templateRow"
            visible: !card._categoriesEnabled
            width: column.width
            spacing: 8
            RowTitle { text: "Chụp theo mẫu (khung)" }
            RowNote {
                text: "Live view hiển thị khung hình đã chọn, chia theo từng slot và chụp đúng "
                      + "số ảnh khung yêu cầu."
            }
            OnOff {
                objectName: "templateSwitch"
                on: card._templateMode
                onClicked: card.setTemplateMode(!card._templateMode)
            }
        }

        Column {
            objectName: "photoCountRow"
            visible: !card._templateMode
            width: column.width
            spacing: 8
            Separator {}
            RowTitle { text: "Số ảnh chụp" }
            RowNote {
                text: Number(card._field("manualPhotoCount", 0)) === 0
                      ? "Sử dụng số ảnh của frame" : "Số ảnh chụp trong 1 lượt."
            }
            NumberBox {
                objectName: "photoCountBox"
                from: 0
                to: 10
                zeroText: "Layout Count"
                value: card.photoCount
                onEdited: (v) => card.setPhotoCount(v)
            }
        }

        Column {
            objectName: "displayModeRow"
            visible: !card._templateMode
            width: column.width
            spacing: 8
            Separator {}
            RowTitle { text: "Chế độ chụp mặc định" }
            RowNote { text: "Màn hình chụp sự kiện bắt đầu ở chế độ này." }
            Row {
                spacing: 12
                Repeater {
                    model: [{ label: "Full", mode: 1 }, { label: "Frame", mode: 2 },
                        { label: "Zoom", mode: 3 }]
                    delegate: TileButton {
                        look: "choice"
                        required property var modelData
                        objectName: "displayMode_" + modelData.mode
                        width: 130
                        text: modelData.label
                        highlighted: card.displayMode === modelData.mode
                        onClicked: card.setDisplayMode(modelData.mode)
                    }
                }
            }
        }

        Column {
            width: column.width
            spacing: 8
            Separator {}
            RowTitle { text: "Thời gian đếm ngược ảnh đầu tiên" }
            RowNote { text: "Đếm ngược trước khi chụp bức ảnh đầu tiên." }
            NumberBox {
                objectName: "firstCountdownBox"
                from: 0
                to: 30
                unit: "seconds"
                value: card.firstCountdown
                onEdited: (v) => { card.firstCountdown = v; card.storeTimings("first") }
            }
        }

        Column {
            width: column.width
            spacing: 8
            RowTitle { text: "Thời gian đếm ngược ảnh tiếp theo" }
            RowNote {
                text: "Đếm ngược cho các ảnh tiếp theo (2, 3, 4...). Giúp bạn có thêm thời gian "
                      + "tạo dáng!"
            }
            NumberBox {
                objectName: "nextCountdownBox"
                from: 0
                to: 30
                unit: "seconds"
                value: card.nextCountdown
                onEdited: (v) => { card.nextCountdown = v; card.storeTimings("next") }
            }
        }

        Column {
            width: column.width
            spacing: 8
            Separator {}
            RowTitle { text: "Thời gian nghỉ giữa các ảnh" }
            RowNote {
                text: "Khoảng dừng sau khi chụp xong 1 ảnh, trước khi bắt đầu đếm ngược cho ảnh "
                      + "tiếp theo."
            }
            Row {
                spacing: 16
                TileButton {
                    look: "choice"
                    objectName: "pauseMinus"
                    width: 56
                    text: "−"
                    fontSize: 24
                    onClicked: card.stepPause(-1)
                }
                Text {
                    objectName: "pauseValue"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 70
                    horizontalAlignment: Text.AlignHCenter
                    text: Rules.halfStepsText(card.pauseSteps)
                    color: Theme.textPrimary
                    font.pixelSize: 22
                    font.bold: true
                }
                TileButton {
                    look: "choice"
                    objectName: "pausePlus"
                    width: 56
                    text: "+"
                    fontSize: 24
                    onClicked: card.stepPause(1)
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "giây"
                    color: Theme.textSecondary
                    font.pixelSize: 16
                }
            }
        }

        Repeater {
            model: card._paymentEnabled ? card.timeLimits : []
            delegate: Column {
                id: limitRow
                required property var modelData
                objectName: "limitRow_" + modelData.key
                width: column.width
                spacing: 8
                Separator {}
                RowTitle { text: limitRow.modelData.title }
                RowNote { text: limitRow.modelData.explanation }
                NumberBox {
                    objectName: "limitBox"
                    from: limitRow.modelData.from
                    to: limitRow.modelData.to
                    stepSize: limitRow.modelData.step
                    unit: "giây"
                    value: Rules.intOrDefault(appSettings.value(limitRow.modelData.key),
                                              appSettings.defaultValue(limitRow.modelData.key))
                    onEdited: (v) => {
                        if (card._hasEventManager)
                            appSettings.setValue(limitRow.modelData.key, String(v))
                    }
                }
            }
        }

        Column {
            objectName: "poseGuideRow"
            visible: !card._templateMode
            width: column.width
            spacing: 8
            Separator {}
            RowTitle { text: "Hướng dẫn Pose" }
            RowNote {
                text: "Hiển thị overlay vùng tối trên live view để hướng dẫn căn chỉnh dáng theo "
                      + "layout."
            }
            OnOff {
                objectName: "poseGuideSwitch"
                on: card.poseGuide
                onClicked: card.setPoseGuide(!card.poseGuide)
            }
        }
    }
}
