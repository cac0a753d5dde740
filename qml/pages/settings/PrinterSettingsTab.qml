pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import "../../components"
import "../../components/devices/StackFinder.js" as StackFinder
import "../../theme"

// Settings tab "Cài Đặt Máy In": printer reachability and reconnect, the
// printer queue, and the print settings of the one print configuration. Every
// change is saved at once as the global configuration.
Item {
    id: tab

    property var eventData: null
    property var settingsPage: null

    property bool _switchingPrinter: false
    property bool _busy: false
    property var printerList: []
    // A test print of this tab waits for its answer.
    property bool _testPrintPending: false
    // The test print's identity with the printer manager: only its own
    // outcome opens the popup or the failure notice.
    property int _testPrintId: 0

    readonly property bool _hasPrinter: typeof printerManager !== "undefined"
                                        && printerManager !== null
    readonly property bool _hasConfig: typeof printerConfig !== "undefined"
                                       && printerConfig !== null
    readonly property bool connected: _hasPrinter && printerManager.isConnected
    readonly property string selectedPrinter: _hasConfig ? printerConfig.selectedPrinter : ""
    readonly property int copies: _hasConfig ? printerConfig.printCopies : 1
    readonly property bool cutMode: _hasConfig ? printerConfig.cutMode : false

    readonly property var resolutionEntries: [
        "300dpi - Standard (591×1772 / 1181×1772 / 1772×1181)",
        "600dpi - High (1181×3543 / 2362×3543 / 3543×2362)"
    ]
    readonly property var printModeEntries: ["Color - Full RGB Output",
                                             "Black & White - Grayscale"]
    readonly property var paperEntries: ["6x4 inch (PC)", "6x8 inch (A5)", "5x7 inch (2L)",
                                         "5x3.5 inch (L)"]

    property alias _testPrintPopup: testPrintPopup
    property alias _noticePinDialog: noticePinDialog

    // Read once per visit of the tab.
    property string firmwareText: ""
    property string serialText: ""

    // A failed-print notice goes only with the admin PIN, which the printer
    // manager checks; a wrong one keeps the notice and the dialog says so.
    property int _dismissNoticeId: -1
    function askToDismissNotice(noticeId) {
        _dismissNoticeId = noticeId
        noticePinDialog.open()
    }

    function _notify(message) {
        if (settingsPage && settingsPage.show)
            settingsPage.show(message)
        else
            console.log("[PrinterSettingsTab]", message)
    }

    function _notifyError(message) {
        if (settingsPage && settingsPage.showError)
            settingsPage.showError(message)
        else
            _notify(message)
    }

    function _saveAndSay(message) {
        if (_hasConfig)
            printerConfig.saveGlobal()
        _notify(message)
    }

    function showPrinters(printers) {
        _busy = false
        var list = printers ? Array.from(printers) : []
        printerList = list
        var index = list.indexOf(selectedPrinter)
        printerCombo.currentIndex = list.length === 0 ? -1 : (index >= 0 ? index : 0)
    }

    function choosePrinter(index) {
        if (index < 0 || index >= printerList.length)
            return
        var name = printerList[index]
        if (name === "" || name === selectedPrinter || !_hasPrinter)
            return
        printerManager.switchPrinterAsync(name)
    }

    function refreshPrinters() {
        if (_busy || !_hasPrinter)
            return
        _busy = true
        printerManager.refreshPrinterListAsync()
    }

    // "300dpi - Standard (…)" → "300dpi".
    function resolutionValue(entry) {
        var at = entry.indexOf("dpi")
        return at < 0 ? "" : entry.substring(0, at) + "dpi"
    }

    function writeResolution(entry) {
        var value = resolutionValue(entry)
        if (_hasConfig && value !== "" && printerConfig.resolution !== value)
            printerConfig.resolution = value
    }

    function writePrintMode(entry) {
        var mode = entry.indexOf("Color") === 0 ? "Color" : "BlackWhite"
        if (_hasConfig && printerConfig.printMode !== mode)
            printerConfig.printMode = mode
    }

    function stepCopies(delta) {
        var next = Math.max(1, Math.min(10, copies + delta))
        if (_hasConfig && next !== copies)
            printerConfig.printCopies = next
    }

    function setCut(on) {
        if (_hasConfig && printerConfig.cutMode !== on)
            printerConfig.cutMode = on
    }

    // Values of a test print, as logged and sent.
    function testPrintValues() {
        var resolution = resolutionCombo.currentText.split("-")[0].trim()
        var paper = paperCombo.currentText.split(" ")[0]
        return { resolution: resolution, copies: copies, paper: paper, cut: cutMode ? 0 : 1 }
    }

    // Prints a generated test card on the configured printer: the cutter is
    // set first, then the card goes out with the chosen copies and size. The
    // popup says it was sent only when the printer manager reports success;
    // a failure shows only its message.
    function startTestPrint() {
        var v = testPrintValues()
        console.log("In Test - Độ Phân Giải:", v.resolution, "Số bản in:", v.copies,
                    "In:", v.paper, "Cut:", v.cut)
        testPrintPopup.close()
        if (!_hasPrinter) {
            console.warn("[PrinterSettingsTab] no printer manager; test print not sent")
            return
        }
        printerManager.setCutterMode(v.cut)
        var target = (typeof eventManager !== "undefined" && eventManager)
                     ? eventManager.getTempFilePath("printtest") : ""
        if (target === "") {
            console.warn("[PrinterSettingsTab] no place for the test card; not printed")
            return
        }
        var pageSize = v.paper === "6x8" ? "6x8" : "4x6"
        testCard.grabToImage(function(result) {
            if (!result.saveToFile(target)) {
                console.warn("[PrinterSettingsTab] cannot write the test card:", target)
                tab._notifyError("⚠ " + target)
                return
            }
            tab._testPrintPending = true
            tab._testPrintId = printerManager.printImage(target, v.copies, pageSize)
        }, Qt.size(1200, 1800))
    }

    function openAdvancedTools() {
        var stack = StackFinder.stackOf(settingsPage) || StackFinder.stackOf(tab)
        if (!stack) {
            console.warn("[PrinterSettingsTab] no page stack to open the test print page")
            return
        }
        stack.push(Qt.resolvedUrl("../PrintPage.qml"))
    }

    Component.onCompleted: {
        if (!_hasPrinter) {
            console.warn("[PrinterSettingsTab] printerManager missing; printer controls idle")
            return
        }
        firmwareText = printerManager.getFirmwareVersion()
        serialText = printerManager.getSerialNumber()
        printerManager.refreshPrinterListAsync()
    }

    Connections {
        target: tab._hasPrinter ? printerManager : null
        ignoreUnknownSignals: true
        function onPrinterListReady(printers) { tab.showPrinters(printers) }
        function onPrinterSwitchStarted() { tab._switchingPrinter = true }
        function onPrinterSwitchFinished(success, message) {
            tab._switchingPrinter = false
            if (success)
                tab._notify("✓ " + message)
            else
                tab._notifyError("⚠ " + message)
        }
        function onReconnectStarted() { tab._switchingPrinter = true }
        function onReconnectFinished(success, port) {
            tab._switchingPrinter = false
            if (success)
                tab._notify("✓ Đã kết nối lại qua " + port)
            else
                tab._notifyError("✗ Không tìm thấy máy in")
        }
        function onPrintJobFinished(jobId, success, message) {
            if (!tab._testPrintPending || jobId !== tab._testPrintId)
                return
            tab._testPrintPending = false
            tab._testPrintId = 0
            if (success)
                testPrintPopup.open()
            else
                tab._notifyError("⚠ " + message)
        }
    }

    Connections {
        target: tab._hasConfig ? printerConfig : null
        ignoreUnknownSignals: true
        function onSelectedPrinterChanged() { tab._saveAndSay("Đã lưu: Máy in") }
        function onResolutionChanged() { tab._saveAndSay("Đã lưu: Độ phân giải") }
        function onPrintModeChanged() { tab._saveAndSay("Đã lưu: Chế độ in") }
        function onCutModeChanged() { tab._saveAndSay("Đã lưu: Chế độ cắt") }
        function onPrintCopiesChanged() { tab._saveAndSay("Đã lưu: Số bản in") }
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: page.height + 80
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: page
            x: 40
            y: 30
            width: flick.width - 80
            spacing: 24

            Column {
                spacing: 6
                Text {
                    text: "Cài đặt máy in"
                    color: Theme.textPrimary
                    font.pixelSize: 34
                    font.bold: true
                }
                Text {
                    objectName: "connectionLabel"
                    text: "Kết nối: " + (tab.selectedPrinter !== "" ? tab.selectedPrinter
                                                                    : "DNP DS-RX1")
                    color: Theme.textSecondary
                    font.pixelSize: 18
                }
            }

            // Paid prints that failed for good, one row each (its text names the
            // visit, the time and the sheets): at the top, where the staff see
            // them without scrolling, each dismissed with the admin PIN.
            Rectangle {
                id: noticeTile
                objectName: "failedPrintNoticeTile"
                readonly property var notices: tab._hasPrinter
                                               && printerManager.failedPrintNotices !== undefined
                                               ? printerManager.failedPrintNotices : []
                visible: notices.length > 0
                width: parent.width
                height: visible ? noticeColumn.implicitHeight + 20 : 0
                radius: 10
                color: "#B71C1C"
                Column {
                    id: noticeColumn
                    x: 20
                    y: 10
                    width: parent.width - 32
                    spacing: 8
                    Repeater {
                        model: noticeTile.notices
                        Item {
                            id: noticeRow
                            required property var modelData
                            objectName: "failedPrintNoticeRow"
                            width: noticeColumn.width
                            height: Math.max(noticeText.implicitHeight, 44)
                            Text {
                                id: noticeText
                                objectName: "failedPrintNoticeText"
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - 190
                                text: "⚠ " + String(noticeRow.modelData.text)
                                color: "white"
                                font.pixelSize: 17
                                wrapMode: Text.WordWrap
                            }
                            TileButton {
                                objectName: "failedPrintNoticeDismiss"
                                anchors.verticalCenter: parent.verticalCenter
                                anchors.right: parent.right
                                width: 170
                                height: 44
                                text: "Đã xử lý"
                                onClicked: tab.askToDismissNotice(noticeRow.modelData.id)
                            }
                        }
                    }
                }
            }

            Row {
                id: columns
                width: parent.width
                spacing: 24
                readonly property real columnWidth: (width - spacing) / 2

                Column {
                    width: columns.columnWidth
                    spacing: 24

                    // Connection card.
                    Rectangle {
                        objectName: "connectionCard"
                        width: parent.width
                        height: 110
                        radius: 14
                        color: Theme.settingsCardBackground
                        border.width: 2
                        border.color: tab.connected ? Theme.success : Theme.alert
                        Rectangle {
                            id: indicator
                            objectName: "connectionIndicator"
                            x: 24
                            anchors.verticalCenter: parent.verticalCenter
                            width: 26
                            height: 26
                            radius: 13
                            color: tab.connected ? Theme.success : Theme.alert
                            SequentialAnimation on color {
                                running: !tab.connected
                                loops: Animation.Infinite
                                ColorAnimation { to: Theme.alertPulse; duration: 600 }
                                ColorAnimation { to: Theme.alert; duration: 600 }
                            }
                        }
                        Column {
                            anchors.left: indicator.right
                            anchors.leftMargin: 20
                            anchors.right: reconnectButton.left
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 6
                            Text {
                                objectName: "connectionTitle"
                                text: tab.connected ? "✓ Đã kết nối" : "✗ Chưa kết nối"
                                color: Theme.textPrimary
                                font.pixelSize: 22
                                font.bold: true
                            }
                            Text {
                                width: parent.width
                                text: tab._hasPrinter ? printerManager.status : ""
                                color: Theme.textSecondary
                                font.pixelSize: 16
                                elide: Text.ElideRight
                            }
                        }
                        TileButton {
                            id: reconnectButton
                            objectName: "reconnectButton"
                            anchors.right: parent.right
                            anchors.rightMargin: 24
                            anchors.verticalCenter: parent.verticalCenter
                            width: 64
                            text: "🔄"
                            fontSize: 24
                            onClicked: if (tab._hasPrinter) printerManager.reconnect()
                        }
                    }

                    TitledCard {
                        look: "device"
                        width: parent.width
                        title: "Chọn máy in"
                        subtitle: "Chọn driver máy in"
                        Row {
                            width: parent.width
                            spacing: 12
                            ComboBox {
                                id: printerCombo
                                objectName: "printerCombo"
                                width: parent.width - refreshButton.width - 12
                                height: 52
                                font.pixelSize: 17
                                model: tab.printerList
                                enabled: !tab._switchingPrinter
                                displayText: tab.printerList.length === 0 ? "Đang tải..."
                                                                          : currentText
                                onActivated: function(index) { tab.choosePrinter(index) }
                            }
                            TileButton {
                                id: refreshButton
                                objectName: "refreshButton"
                                width: 150
                                height: 52
                                text: tab._busy ? "..." : "🔄 Làm mới"
                                onClicked: tab.refreshPrinters()
                            }
                        }
                    }

                    TitledCard {
                        look: "device"
                        width: parent.width
                        title: "Thông tin máy in"
                        subtitle: "Thông số kỹ thuật và trạng thái"
                        Repeater {
                            model: [
                                { label: "Model:", value: "DNP DS-RX1", color: Theme.lightFill },
                                { label: "Firmware:", value: tab.firmwareText,
                                  color: Theme.lightFill },
                                { label: "Serial Number:", value: tab.serialText,
                                  color: Theme.lightFill },
                                { label: "Connection Type:",
                                  value: tab.connected ? "USB Connected" : "Disconnected",
                                  color: tab.connected ? Theme.success : Theme.alert }
                            ]
                            delegate: Row {
                                id: infoRow
                                required property var modelData
                                spacing: 12
                                Text {
                                    width: 200
                                    text: infoRow.modelData.label
                                    color: Theme.textSecondary
                                    font.pixelSize: 17
                                }
                                Text {
                                    objectName: "info_" + infoRow.modelData.label
                                    text: infoRow.modelData.value
                                    color: infoRow.modelData.color
                                    font.pixelSize: 17
                                    font.bold: true
                                }
                            }
                        }
                    }
                }

                Column {
                    width: columns.columnWidth
                    spacing: 24

                    TitledCard {
                        look: "device"
                        width: parent.width
                        title: "Cài đặt kỹ thuật"
                        subtitle: "CHẤT LƯỢNG IN VÀ ĐỘ PHÂN GIẢI"
                        Text {
                            text: "ĐỘ PHÂN GIẢI (DPI)"
                            color: Theme.textSettingLabel
                            font.pixelSize: 16
                            font.bold: true
                        }
                        ComboBox {
                            id: resolutionCombo
                            objectName: "resolutionCombo"
                            width: parent.width
                            height: 52
                            font.pixelSize: 16
                            model: tab.resolutionEntries
                            currentIndex: (tab._hasConfig
                                           && printerConfig.resolution === "300dpi") ? 0 : 1
                            // Only the operator's pick is written: opening the tab
                            // never replaces a stored resolution the list lacks.
                            onActivated: tab.writeResolution(currentText)
                        }
                        Text {
                            text: "Các khung hình sẽ được tự động điều chỉnh"
                            color: Theme.textSecondary
                            font.pixelSize: 15
                        }
                        Text {
                            text: "Chế độ in"
                            color: Theme.textSettingLabel
                            font.pixelSize: 16
                            font.bold: true
                        }
                        ComboBox {
                            id: printModeCombo
                            objectName: "printModeCombo"
                            width: parent.width
                            height: 52
                            font.pixelSize: 16
                            model: tab.printModeEntries
                            currentIndex: (tab._hasConfig
                                           && printerConfig.printMode === "BlackWhite") ? 1 : 0
                            onActivated: tab.writePrintMode(currentText)
                        }
                    }

                    TitledCard {
                        look: "device"
                        width: parent.width
                        title: "Số bản in"
                        subtitle: "Điều chỉnh số bản in"
                        Row {
                            spacing: 20
                            TileButton {
                                objectName: "copiesMinus"
                                width: 64
                                text: "−"
                                fontSize: 28
                                enabled: tab.copies > 1
                                onClicked: tab.stepCopies(-1)
                            }
                            Text {
                                objectName: "copiesText"
                                anchors.verticalCenter: parent.verticalCenter
                                width: 160
                                horizontalAlignment: Text.AlignHCenter
                                text: tab.copies + " Copies"
                                color: Theme.textPrimary
                                font.pixelSize: 24
                                font.bold: true
                            }
                            TileButton {
                                objectName: "copiesPlus"
                                width: 64
                                text: "+"
                                fontSize: 28
                                enabled: tab.copies < 10
                                onClicked: tab.stepCopies(1)
                            }
                        }
                    }

                    TitledCard {
                        look: "device"
                        width: parent.width
                        title: "Cấu hình giấy"
                        subtitle: "Chọn kích thước giấy"
                        Row {
                            width: parent.width
                            spacing: 20
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 160
                                text: "Kích Thước"
                                color: Theme.textSettingLabel
                                font.pixelSize: 17
                            }
                            ComboBox {
                                id: paperCombo
                                objectName: "paperCombo"
                                width: 300
                                height: 52
                                font.pixelSize: 16
                                model: tab.paperEntries
                            }
                        }
                        Row {
                            spacing: 20
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 160
                                text: "Chế độ cắt"
                                color: Theme.textSettingLabel
                                font.pixelSize: 17
                            }
                            CheckBox {
                                id: cutCheck
                                objectName: "cutCheck"
                                checked: tab.cutMode
                                onToggled: tab.setCut(checked)
                            }
                            Column {
                                anchors.verticalCenter: parent.verticalCenter
                                Text {
                                    objectName: "cutTitle"
                                    text: tab.cutMode ? "Chế độ cắt" : "Không cắt"
                                    color: Theme.textPrimary
                                    font.pixelSize: 17
                                    font.bold: true
                                }
                                Text {
                                    text: tab.cutMode ? "Cắt đôi ảnh" : "In toàn bộ ảnh"
                                    color: Theme.textSecondary
                                    font.pixelSize: 15
                                }
                            }
                        }
                    }

                    Rectangle {
                        width: parent.width
                        height: 56
                        radius: 10
                        color: Theme.selectedDeviceTile
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            x: 20
                            text: "⚡  Cài đặt máy in được lưu tự động"
                            color: Theme.textSelectedTile
                            font.pixelSize: 17
                        }
                    }

                    Row {
                        spacing: 16
                        TileButton {
                            objectName: "testPrintButton"
                            width: 220
                            height: 60
                            text: "🖨️ In test"
                            enabled: tab.connected
                            onClicked: tab.startTestPrint()
                        }
                        TileButton {
                            objectName: "advancedToolsButton"
                            width: 280
                            height: 60
                            text: "⚙️ Công cụ nâng cao"
                            onClicked: tab.openAdvancedTools()
                        }
                    }
                }
            }
        }
    }

    // The card a test print sends: the settings it was printed with, colour
    // and grey ramps for a quick look at the ribbon.
    Rectangle {
        id: testCard
        x: tab.width + 100
        width: 400
        height: 600
        color: Theme.lightFill
        Column {
            anchors.centerIn: parent
            width: parent.width - 60
            spacing: 14
            Text {
                text: "🖨️ In test"
                font.pixelSize: 36
                font.bold: true
                color: Theme.textOnPaper
            }
            Text {
                text: {
                    var v = tab.testPrintValues()
                    return v.resolution + "\n" + v.paper + "\n" + v.copies + " Copies\n"
                           + (tab.cutMode ? "Chế độ cắt" : "Không cắt") + "\n"
                           + (tab.selectedPrinter !== "" ? tab.selectedPrinter
                                                         : "DNP DS-RX1")
                }
                font.pixelSize: 20
                color: Theme.textOnPaper
            }
            Row {
                Repeater {
                    model: ["#00ffff", "#ff00ff", "#ffff00", "#ff0000", "#00ff00", "#0000ff"]
                    Rectangle { required property string modelData; width: 340 / 6; height: 60; color: modelData }
                }
            }
            Rectangle {
                width: 340
                height: 40
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: "#000000" }
                    GradientStop { position: 1; color: "#ffffff" }
                }
            }
        }
    }

    Popup {
        id: testPrintPopup
        objectName: "testPrintPopup"
        anchors.centerIn: parent
        width: 460
        height: 200
        modal: false
        background: Rectangle { radius: 16; color: Theme.tileHover; border.color: Theme.success }
        onOpened: closeTimer.restart()
        Column {
            anchors.centerIn: parent
            spacing: 12
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "🖨️"
                // Drawn from a symbol font in the text colour, black by default.
                color: Theme.textPrimary
                font.pixelSize: 48
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Gửi ảnh test tới máy in!"
                color: Theme.textPrimary
                font.pixelSize: 22
                font.bold: true
            }
        }
        Timer {
            id: closeTimer
            interval: 2500
            onTriggered: testPrintPopup.close()
        }
    }

    AdminPinDialog {
        id: noticePinDialog
        objectName: "noticePinDialog"
        subtitle: "Nhập mật khẩu Admin để xác nhận đã xử lý lần in lỗi"
        checkedByCaller: true
        onPinSubmitted: (pin) => {
            if (tab._hasPrinter && printerManager.dismissFailedPrintNotice(tab._dismissNoticeId, pin))
                noticePinDialog.grant()
            else
                noticePinDialog.refuse()
        }
        onAccepted: tab._dismissNoticeId = -1
        onRejected: tab._dismissNoticeId = -1
    }
}
