import QtQuick
import ".."
import QtQuick.Controls
import "SettingsRules.js" as Rules
import "../../theme"

// General tab section "Self Booth" (studio mode): the switch, the gallery
// address and the countdown of the Self Booth capture page.
Column {
    id: section

    property var eventData: null
    property var settingsPage: null

    readonly property bool _hasEventManager: typeof eventManager !== "undefined"
                                             && eventManager !== null
    property bool enabledSetting: appSettings.value("selfbooth_enabled") === "true"
    property string storedUrl: appSettings.value("selfbooth_gallery_base_url")
    property int countdown: Rules.intInRange(
        appSettings.value("selfbooth_countdown_seconds"), 3, 15,
        appSettings.defaultValue("selfbooth_countdown_seconds"))

    function _store(key, value) {
        if (_hasEventManager)
            appSettings.setValue(key, value)
        else
            console.warn("SelfBoothSection: no eventManager; not stored:", key)
    }
    function _notice(msg) {
        if (settingsPage)
            settingsPage.show(msg)
    }

    // The default base the gallery page uses when no address is stored.
    function defaultGalleryBase() {
        if (typeof s3Uploader === "undefined" || !s3Uploader)
            return ""
        var probe = s3Uploader.buildEventUrl("x", 0)
        return probe.substring(0, probe.length - "/x/0".length) + "/selfbooth"
    }

    function toggle() {
        enabledSetting = !enabledSetting
        _store("selfbooth_enabled", enabledSetting ? "true" : "false")
        _notice(enabledSetting ? "Đã bật: SelfBooth" : "Đã tắt: SelfBooth")
    }

    function commitUrl(text) {
        var cleaned = Rules.cleanBaseUrl(text)
        urlField.text = cleaned
        if (cleaned === storedUrl)
            return
        storedUrl = cleaned
        _store("selfbooth_gallery_base_url", cleaned)
        _notice("Đã lưu URL Gallery Self Booth")
    }

    function stepCountdown(delta) {
        var next = Rules.clamp(countdown + delta, 3, 15)
        if (next === countdown)
            return
        countdown = next
        _store("selfbooth_countdown_seconds", String(next))
        _notice("Đã lưu: Đếm ngược " + next + " giây trước khi chụp")
    }

    spacing: 12

    SectionTitle { text: "Self Booth" }

    SwitchCard {
        objectName: "selfBoothSwitch"
        width: section.width
        title: "Bật SelfBooth"
        description: "Khi bật, lúc Khởi Chạy sẽ hiện màn hình cho khách chọn Self Booth hoặc "
                     + "Viroridizi trước khi vào chụp."
        checked: section.enabledSetting
        onToggled: section.toggle()
    }

    SettingsCardFrame {
        width: section.width
        Text {
            text: "URL Gallery Self Booth"
            color: Theme.textPrimary
            font.pixelSize: 18
            font.bold: true
        }
        Text {
            width: parent.width
            text: "QR khách quét sẽ trỏ tới: URL này + /{mã máy}/{mã phiên}. "
                  + "Để trống sẽ dùng mặc định."
            color: Theme.textSecondary
            font.pixelSize: 15
            wrapMode: Text.WordWrap
        }
        TextField {
            id: urlField
            objectName: "galleryUrlField"
            width: parent.width
            height: 48
            font.pixelSize: 17
            text: section.storedUrl
            placeholderText: section.defaultGalleryBase()
            inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
            onEditingFinished: section.commitUrl(text)
        }
    }

    SettingsCardFrame {
        width: section.width
        Text {
            text: "Đếm ngược trước khi chụp"
            color: Theme.textPrimary
            font.pixelSize: 18
            font.bold: true
        }
        Text {
            width: parent.width
            text: "Ở màn chụp Self Booth, khách chạm màn hình → đếm ngược số giây này → máy tự "
                  + "chụp. Bấm remote vẫn chụp ngay như cũ."
            color: Theme.textSecondary
            font.pixelSize: 15
            wrapMode: Text.WordWrap
        }
        Row {
            spacing: 16
            TileButton {
                look: "choice"
                objectName: "countdownMinus"
                width: 56
                text: "−"
                fontSize: 24
                opacity: section.countdown <= 3 ? 0.4 : 1
                onClicked: section.stepCountdown(-1)
            }
            Text {
                objectName: "countdownValue"
                anchors.verticalCenter: parent.verticalCenter
                width: 110
                horizontalAlignment: Text.AlignHCenter
                text: section.countdown + " giây"
                color: Theme.textPrimary
                font.pixelSize: 22
                font.bold: true
            }
            TileButton {
                look: "choice"
                objectName: "countdownPlus"
                width: 56
                text: "+"
                fontSize: 24
                opacity: section.countdown >= 15 ? 0.4 : 1
                onClicked: section.stepCountdown(1)
            }
        }
    }
}
