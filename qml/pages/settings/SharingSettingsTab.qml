import QtQuick
import QtQuick.Controls
import "../../theme"

// Settings tab "Chia sẻ": the event album's QR code and link, and how far the
// event's photos have got to the cloud.
Item {
    id: tab
    objectName: "sharingSettingsTab"

    property var eventData: null
    property var settingsPage: null

    readonly property bool _hasEventManager: typeof eventManager !== "undefined"
                                             && eventManager !== null
    readonly property bool _hasUploader: typeof s3Uploader !== "undefined" && s3Uploader !== null
    readonly property int currentEventId: eventData && eventData.id !== undefined
                                          && Number(eventData.id) > 0 ? Number(eventData.id) : -1
    readonly property string currentHwid: (typeof machineIdentity !== "undefined"
                                           && machineIdentity) ? machineIdentity.hwid : ""
    readonly property string eventName: eventData && eventData.name ? String(eventData.name) : ""
    readonly property string eventUrl: (currentEventId > 0 && currentHwid !== "" && _hasUploader)
                                       ? s3Uploader.buildEventUrl(currentHwid, currentEventId)
                                       : ""
    readonly property string qrApiUrl: eventUrl !== ""
                                       ? "image://qrgen/" + encodeURIComponent(eventUrl) : ""
    readonly property bool printerReady: typeof printerManager !== "undefined" && printerManager
                                         ? printerManager.isConnected === true : false

    property int statTotal: 0
    property int statPending: 0
    property bool statOnline: true
    readonly property int statUploaded: Math.max(0, statTotal - statPending)

    property bool _copied: false
    property bool _printing: false
    property bool _saving: false

    // Amber while uploading, red while stuck offline, green when done.
    readonly property color stateColor: statPending > 0 ? (statOnline ? Theme.pendingState : Theme.textError)
                                                        : Theme.successMark

    function refreshStats() {
        if (currentEventId <= 0 || !_hasEventManager)
            return
        var stats = eventManager.getEventUploadStats(currentEventId) || {}
        statTotal = stats.totalPhotos !== undefined ? Number(stats.totalPhotos) : 0
        statPending = stats.pendingFiles !== undefined ? Number(stats.pendingFiles) : 0
        statOnline = stats.isOnline !== undefined ? stats.isOnline === true : true
    }

    function copyLink() {
        clipboardHelper.text = eventUrl
        clipboardHelper.selectAll()
        clipboardHelper.copy()
        _copied = true
        Qt.callLater(function() { copyTimer.restart() })
    }

    function printQr() {
        if (!printerReady || qrApiUrl === "" || !_hasEventManager)
            return
        _printing = true
        eventManager.printQrCode(qrApiUrl, eventName)
        printTimer.restart()
    }

    function saveQr() {
        if (qrApiUrl === "" || _saving || !_hasEventManager)
            return
        _saving = true
        eventManager.saveQrCode(qrApiUrl, eventName)
    }

    function notify(kind, message) {
        if (settingsPage && typeof settingsPage[kind] === "function")
            settingsPage[kind](message)
        else
            console.log("SharingSettingsTab:", message)
    }

    Component.onCompleted: refreshStats()
    onCurrentEventIdChanged: refreshStats()

    Timer {
        interval: 5000
        repeat: true
        running: tab.currentEventId > 0
        onTriggered: tab.refreshStats()
    }
    Timer { id: copyTimer; interval: 2000; onTriggered: tab._copied = false }
    Timer { id: printTimer; interval: 3000; onTriggered: tab._printing = false }

    Connections {
        target: tab._hasUploader ? s3Uploader : null
        ignoreUnknownSignals: true
        function onUploadFinished(url) { tab.refreshStats() }
        function onPendingCountChanged(count) { tab.refreshStats() }
        // Network back is not yet "Online": credentials and the store decide.
        function onNetworkOnline() { tab.refreshStats() }
        function onNetworkOffline() { tab.statOnline = false }
    }

    Connections {
        target: tab._hasEventManager ? eventManager : null
        ignoreUnknownSignals: true
        function onQrCodeSaved(success, path) {
            tab._saving = false
            if (success)
                tab.notify("show", "✓ Đã lưu mã QR: " + path)
            else
                tab.notify("showError", "Lưu mã QR thất bại — kiểm tra mạng/quyền ghi")
        }
    }

    TextEdit {
        id: clipboardHelper
        visible: false
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.height + 40
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            width: Math.min(parent.width, 900)
            spacing: 20

            Text {
                text: "Chia sẻ album sự kiện"
                color: Theme.textPrimary
                font.pixelSize: 32
                font.bold: true
            }
            Text {
                text: "Khách hàng quét mã QR để xem toàn bộ ảnh của sự kiện này."
                color: Theme.textSecondary
                font.pixelSize: 17
            }
            Text {
                objectName: "noEventText"
                visible: tab.currentEventId <= 0
                text: "⚠ Chưa chọn sự kiện nào."
                color: Theme.textWarning
                font.pixelSize: 20
            }

            // ---- upload status ----
            Rectangle {
                objectName: "uploadStatusCard"
                visible: tab.currentEventId > 0
                width: parent.width
                height: statusColumn.height + 40
                radius: 14
                color: Theme.tabCardBackground
                border.width: 2
                border.color: tab.stateColor

                Column {
                    id: statusColumn
                    x: 20
                    y: 20
                    width: parent.width - 40
                    spacing: 12

                    Item {
                        width: parent.width
                        height: 36
                        Row {
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 10
                            Text {
                                text: tab.statOnline ? "☁" : "✈"
                                color: Theme.textPrimary
                                font.pixelSize: 24
                            }
                            Text {
                                text: "Trạng thái tải lên"
                                color: Theme.textPrimary
                                font.pixelSize: 20
                                font.bold: true
                            }
                        }
                        Rectangle {
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            width: pillRow.implicitWidth + 24
                            height: 30
                            radius: 15
                            color: tab.statOnline ? Theme.successDeep : Theme.sharingErrorBackground
                            Row {
                                id: pillRow
                                anchors.centerIn: parent
                                spacing: 8
                                Rectangle {
                                    id: pillDot
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 10
                                    height: 10
                                    radius: 5
                                    color: tab.statOnline ? Theme.okMark : Theme.errorSoft
                                    SequentialAnimation on opacity {
                                        running: !tab.statOnline && tab.statPending > 0
                                        loops: Animation.Infinite
                                        NumberAnimation { from: 1; to: 0.3; duration: 700 }
                                        NumberAnimation { from: 0.3; to: 1; duration: 700 }
                                        onStopped: pillDot.opacity = 1
                                    }
                                }
                                Text {
                                    objectName: "onlinePill"
                                    text: tab.statOnline ? "Online" : "Offline"
                                    color: Theme.textPrimary
                                    font.pixelSize: 15
                                }
                            }
                        }
                    }

                    Text {
                        objectName: "uploadCountLine"
                        text: tab.statUploaded + "/" + tab.statTotal + " ảnh đã upload"
                              + (tab.statPending > 0 ? "  ·  " + tab.statPending + " chờ" : "")
                              + (tab.statPending === 0 && tab.statTotal > 0 ? "  ✓" : "")
                        color: Theme.textEmphasis
                        font.pixelSize: 18
                    }

                    Rectangle {
                        id: track
                        width: parent.width
                        height: 12
                        radius: 6
                        color: Theme.tabCardBorder
                        Rectangle {
                            objectName: "uploadProgressFill"
                            height: parent.height
                            radius: 6
                            color: tab.stateColor
                            width: tab.statTotal > 0
                                   ? track.width * Math.min(1, tab.statUploaded / tab.statTotal)
                                   : 0
                            Behavior on width { NumberAnimation { duration: 400 } }
                        }
                    }

                    Text {
                        objectName: "uploadStatusLine"
                        visible: text !== ""
                        text: tab.statPending > 0
                              ? (tab.statOnline ? "Đang upload..."
                                                : "Mất mạng — sẽ tự upload khi có kết nối trở lại.")
                              : ""
                        color: tab.stateColor
                        font.pixelSize: 16
                    }
                }
            }

            // ---- event album QR ----
            Rectangle {
                objectName: "albumQrCard"
                visible: tab.currentEventId > 0 && tab.eventUrl !== ""
                width: parent.width
                height: qrColumn.height + 40
                radius: 14
                color: Theme.tabCardBackground
                border.color: Theme.tabCardBorder

                Column {
                    id: qrColumn
                    x: 20
                    y: 20
                    width: parent.width - 40
                    spacing: 12

                    Rectangle {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 200
                        height: 200
                        radius: 8
                        color: Theme.lightFill
                        Image {
                            id: albumQr
                            objectName: "albumQrImage"
                            anchors.fill: parent
                            anchors.margins: 10
                            source: tab.qrApiUrl
                            sourceSize.width: 360
                            sourceSize.height: 360
                            smooth: true
                            cache: false
                        }
                        BusyIndicator {
                            anchors.centerIn: parent
                            running: albumQr.status === Image.Loading
                            visible: running
                        }
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: tab.eventName
                        color: Theme.textPrimary
                        font.pixelSize: 20
                        font.bold: true
                    }
                    Text {
                        objectName: "albumLink"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: tab.eventUrl
                        color: Theme.textAccent
                        font.family: "Courier New"
                        font.pixelSize: 12
                        elide: Text.ElideMiddle
                    }
                    Row {
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 12
                        Button {
                            objectName: "copyLinkButton"
                            text: tab._copied ? "✓ Đã sao chép!" : "📋 Sao chép đường dẫn"
                            onClicked: tab.copyLink()
                        }
                        Button {
                            objectName: "printQrButton"
                            enabled: tab.printerReady && tab.qrApiUrl !== ""
                            text: tab._printing ? "⏳ Đang in..." : "🖨️ In mã QR"
                            onClicked: tab.printQr()
                        }
                        Button {
                            objectName: "saveQrButton"
                            enabled: tab.qrApiUrl !== "" && !tab._saving
                            text: tab._saving ? "⏳ Đang lưu..." : "💾 Lưu mã QR"
                            onClicked: tab.saveQr()
                        }
                    }
                }
            }
        }
    }
}
