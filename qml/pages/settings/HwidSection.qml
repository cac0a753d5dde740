import QtQuick
import "../../components/payments"
import "../../theme"

// General-tab section "Mã máy (HWID)": the machine identifier, read-only,
// and the booth's web-service token, which can be entered but never shown.
Item {
    id: section
    objectName: "hwidSection"

    property var eventData: null
    property var settingsPage: null

    readonly property string hwid: (typeof machineIdentity !== "undefined" && machineIdentity)
                                   ? machineIdentity.hwid : ""
    readonly property bool _hasEventManager: typeof eventManager !== "undefined"
                                             && eventManager !== null
    property bool tokenStored: _hasEventManager && eventManager.hasMachineToken()

    // An empty edit keeps the stored token.
    function saveToken(text) {
        var value = String(text).trim()
        if (value === "" || !_hasEventManager)
            return
        if (eventManager.setMachineToken(value)) {
            tokenStored = true
            tokenField.text = ""
            _notify("Đã lưu mã kết nối web")
        } else {
            _notify("Không lưu được mã kết nối web (chưa có mã máy)")
        }
    }

    function _notify(message) {
        if (settingsPage && typeof settingsPage.show === "function")
            settingsPage.show(message)
    }

    property bool _copied: false

    width: parent ? parent.width : 800
    implicitHeight: column.height

    function copyHwid() {
        clipboardHelper.text = hwid
        clipboardHelper.selectAll()
        clipboardHelper.copy()
        if (_copied)
            return
        _copied = true
        Qt.callLater(function() { copiedTimer.start() })
    }

    // The clipboard is reached through a hidden editor's copy().
    TextEdit {
        id: clipboardHelper
        visible: false
    }

    Timer {
        id: copiedTimer
        interval: 2000
        onTriggered: section._copied = false
    }

    Column {
        id: column
        width: section.width
        spacing: 10

        Text {
            text: "Mã máy (HWID)"
            color: Theme.textPrimary
            font.pixelSize: 20
            font.bold: true
        }
        Text {
            width: parent.width
            text: "Dùng mã này để đối chiếu máy trên trang quản lý (super admin)."
            color: Theme.textSecondary
            font.pixelSize: 15
            wrapMode: Text.WordWrap
        }
        Row {
            width: parent.width
            spacing: 12
            Rectangle {
                width: Math.min(parent.width - copyButton.width - parent.spacing, 640)
                height: 48
                radius: 8
                color: Theme.hwidFieldBackground
                border.color: Theme.tabCardBorder
                Text {
                    objectName: "hwidText"
                    anchors.fill: parent
                    anchors.leftMargin: 14
                    anchors.rightMargin: 14
                    verticalAlignment: Text.AlignVCenter
                    text: section.hwid
                    color: Theme.textEmphasis
                    font.family: "Courier New"
                    font.pixelSize: 14
                    elide: Text.ElideMiddle
                }
            }
            Rectangle {
                id: copyButton
                objectName: "hwidCopyButton"
                width: copyLabel.implicitWidth + 36
                height: 48
                radius: 8
                color: section._copied ? Theme.successFill : (copyArea.pressed ? Theme.divider : Theme.hoverFill)
                border.color: section._copied ? Theme.successMark : Theme.switchOff
                Text {
                    id: copyLabel
                    objectName: "hwidCopyLabel"
                    anchors.centerIn: parent
                    text: section._copied ? "✓ Đã sao chép!" : "📋 Sao chép"
                    color: Theme.textPrimary
                    font.pixelSize: 15
                    font.bold: true
                }
                MouseArea {
                    id: copyArea
                    anchors.fill: parent
                    onClicked: section.copyHwid()
                }
            }
        }
        PayTextField {
            id: tokenField
            objectName: "machineTokenField"
            width: Math.min(parent.width, 640)
            label: "Mã kết nối web (machine token)"
            text: ""
            placeholderText: section.tokenStored ? "Đã lưu — nhập mã mới để thay"
                                                 : "Chưa có — bản sao lên web đang tắt"
            echoMode: TextInput.Password
            inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                              | Qt.ImhNoAutoUppercase
            onCommitted: (text) => section.saveToken(text)
        }
    }
}
