pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import "../../components"
import "../../components/payments"
import "../../components/payments/PaymentLogic.js" as PaymentLogic
import "../../theme"

// Guest payment page: a voucher, banknotes through the validator, or a bank
// transfer confirmed by polling the payment-notification service. The page
// only reports results; its host records revenue and redeems vouchers.
Item {
    id: page
    objectName: "paymentHubScreen"

    property int eventId: -1
    property var eventData: ({})
    property string sessionId: ""
    property int totalPrice: 0
    property int printCopies: 1
    property bool isCut: false
    property bool voucherEnabled: false
    property bool cashEnabled: false
    property bool qrEnabled: true

    // 0 Voucher, 1 Cash, 2 QR
    property int activeTab: -1
    property bool _voucherLocked: false

    // voucher tab
    property string digits: ""
    property string matchedCode: ""
    property string resultType: ""
    property int resultValue: 0
    // Why the host could not take the voucher (its redemption failed).
    property string voucherError: ""
    readonly property string employeePrefix: (_hasEventManager
                                              && eventManager.currentEmployeePrefix)
                                             ? eventManager.currentEmployeePrefix : ""

    // cash tab
    readonly property bool _hasBillAcceptor: typeof billAcceptor !== "undefined"
                                             && billAcceptor !== null
    property bool sessionActive: false
    // Cash taken on earlier visits of the cash tab, or handed in by the host
    // from an earlier payment page of the same visit: it counts towards the
    // amount due until the host takes it to book it (takeCash).
    property int cashHeld: 0
    readonly property int _liveCash: sessionActive && _hasBillAcceptor
                                     ? billAcceptor.receivedAmount : 0
    readonly property int received: cashHeld + _liveCash
    readonly property int remaining: paymentCalculator.due(totalPrice, received)
    readonly property bool isDone: (sessionActive || cashHeld > 0) && received >= totalPrice
                                   && totalPrice > 0
    // A cash payment with money in it is going on: the host keeps the guest here.
    readonly property bool cashOpen: sessionActive && received > 0 && !_cashReported
    property string cashError: ""
    property bool reconnectBanner: false
    property bool _cashReported: false

    // transfer tab
    property bool paid: false
    property bool checking: false
    // The reference of this payment attempt: the host's (one per order), or
    // a fresh one. Never the session's id: a visit that ends keeps its id,
    // and an old transfer naming it would pay the next guest's order. Only a
    // transaction that arrived after it was issued confirms it.
    property string paymentRef: _hasEventManager ? eventManager.newPaymentReference()
                                                 : PaymentLogic.paymentRef("")
    // The reference is a guest visit's (C++): the visit keeps its first
    // issue time and books the transfer the moment it is found, whatever
    // becomes of this page; the page only shows it.
    property bool referenceFromVisit: false
    readonly property bool _byVisit: referenceFromVisit && typeof visitBook !== "undefined"
                                     && visitBook !== null
    // What the confirming transaction brought in: the host books this much.
    property int transferAmount: 0
    property date _refIssuedAt: new Date()
    onPaymentRefChanged: _refIssuedAt = new Date()
    property string _bankId: ""
    property string _accountNo: ""
    property string _accountName: ""
    // The notification key stays in C++: the page only learns whether one is stored.
    property bool _keyStored: false
    property string _qrBase: ""
    readonly property bool transferConfigured: _bankId !== "" && _accountNo !== ""
                                               && _keyStored
    readonly property string qrUrl: (_bankId !== "" && _accountNo !== "")
                                    ? PaymentLogic.qrImageUrl(_qrBase, _bankId, _accountNo,
                                                              remaining, paymentRef,
                                                              _accountName)
                                    : ""
    // Poll period and the hang limit of one request (tests shorten them).
    property int _pollInterval: 3000
    property int _watchdogInterval: 8000
    // Pause before the cash result, and the success overlay's fade and hold.
    property int _cashResultDelay: 1200
    property int _paidFadeDuration: 300
    property int _paidHoldDuration: 1500

    readonly property bool _hasEventManager: typeof eventManager !== "undefined"
                                             && eventManager !== null

    signal backClicked()
    signal voucherPaidComplete(string code, int amount)
    signal voucherDiscountApplied(string code, string voucherType, int voucherValue)
    signal voucherFreeComplete(string code)
    signal cashPaymentComplete(int received)
    signal qrPaymentComplete()

    function _tabs() {
        var tabs = (voucherEnabled ? [0] : []).concat(cashEnabled ? [1] : [])
        return qrEnabled || tabs.length === 0 ? tabs.concat([2]) : tabs
    }

    function showTab(index) {
        // Once the transfer paid, the page takes no more money.
        if (index === activeTab || paid)
            return
        var previous = activeTab
        activeTab = index
        if (previous === 1)
            _leaveCash()
        if (previous === 2)
            _leaveTransfer()
        if (index === 1)
            _enterCash()
    }

    // ---- voucher ----

    function pressKey(key) {
        if (_voucherLocked || paid)
            return
        if (key === "clear")
            digits = ""
        else if (key === "back")
            digits = digits.slice(0, -1)
        else if (/^[0-9]$/.test(key) && digits.length < 12)
            digits += key
        else
            return
        _checkVoucher()
    }

    function _checkVoucher() {
        voucherError = ""
        matchedCode = ""
        resultType = ""
        resultValue = 0
        if (digits === "" || !_hasEventManager)
            return
        var code = digits
        var result = eventManager.validateVoucher(code, totalPrice)
        if (!(result && result.valid) && employeePrefix !== "") {
            var full = (employeePrefix + "-" + digits).toUpperCase()
            var second = eventManager.validateVoucher(full, totalPrice)
            if (second && (second.valid || (second.known && !(result && result.known)))) {
                code = full
                result = second
            }
        }
        if (result && result.valid) {
            matchedCode = code
            resultType = String(result.type)
            resultValue = PaymentLogic.intOf(result.value)
        } else if (result && result.known) {
            // A voucher that exists but may not pay (expired, used up, ...):
            // the guest is told why.
            voucherError = String(result.error)
        }
    }

    readonly property string voucherStatus: {
        if (_voucherLocked)
            return "✓  Đã áp dụng thành công"
        if (voucherError !== "")
            return "✕  " + voucherError
        if (matchedCode !== "") {
            if (resultType === "cash")
                return "✓  Voucher hợp lệ — Thanh toán đủ " + PaymentLogic.grouped(resultValue)
                        + " ₫"
            if (resultType === "discount") {
                if (resultValue >= totalPrice)
                    return "✓  Miễn phí! Giảm " + PaymentLogic.grouped(resultValue)
                            + " ₫ — Còn lại: 0 ₫"
                return "✓  Giảm " + PaymentLogic.grouped(resultValue) + " ₫ — Còn lại: "
                        + PaymentLogic.grouped(Math.max(0, totalPrice - resultValue)) + " ₫"
            }
            if (resultType === "print")
                return "✓  Tặng thêm +" + resultValue + " tờ — Tổng in: "
                        + (printCopies + resultValue) + " tờ"
        }
        if (digits === "")
            return "Nhập mã voucher rồi bấm Áp dụng"
        return "Đang nhập mã..."
    }

    function applyVoucher() {
        if (_voucherLocked || paid || matchedCode === "")
            return
        _voucherLocked = true
        var code = matchedCode
        if (resultType === "cash") {
            voucherPaidComplete(code, resultValue)
            return
        }
        voucherDiscountApplied(code, resultType, resultValue)
        // The host redeems the voucher and lowers the bound total inside its
        // handler, or refuses it (refuseVoucher) and nothing changes.
        if (_voucherLocked && totalPrice <= 0)
            voucherFreeComplete(code)
    }

    // The host could not redeem the voucher: the guest pays as before.
    function refuseVoucher(message) {
        _voucherLocked = false
        matchedCode = ""
        resultType = ""
        resultValue = 0
        voucherError = message
    }

    // A voucher the host redeemed on an earlier payment page of this order
    // already counts in the amount due: the tab shows it applied.
    function markVoucherApplied(code) {
        matchedCode = code
        _voucherLocked = true
    }

    // ---- cash ----

    function _enterCash() {
        if (totalPrice <= 0 || paid)
            return
        if (!_hasBillAcceptor || !billAcceptor.connected) {
            cashError = "Máy đọc tiền chưa kết nối. Vào Cài Đặt để kết nối COM port."
            return
        }
        cashError = ""
        // Cash kept from an earlier visit already covers the order.
        if (cashHeld >= totalPrice)
            return
        billAcceptor.startSession(totalPrice - cashHeld)
        sessionActive = true
    }

    // Ends the validator session; what it received stays with this page.
    function _leaveCash() {
        if (!sessionActive)
            return
        if (_hasBillAcceptor)
            billAcceptor.stopSession()
        sessionActive = false
        if (_hasBillAcceptor)
            cashHeld += billAcceptor.takeReceivedAmount()
    }

    // Hands every dong this page took to the host, which books it; the page
    // forgets it so that nothing is booked twice.
    function takeCash() {
        _leaveCash()
        var amount = cashHeld
        cashHeld = 0
        _cashReported = true
        return amount
    }

    onIsDoneChanged: {
        if (isDone && !_cashReported)
            cashDoneTimer.start()
    }

    Timer {
        id: cashDoneTimer
        interval: page._cashResultDelay
        onTriggered: {
            if (page._cashReported || !page.isDone || page.paid)
                return
            page._cashReported = true
            page.cashPaymentComplete(page.received)
        }
    }

    Connections {
        target: page._hasBillAcceptor ? billAcceptor : null
        ignoreUnknownSignals: true
        function onBillAccepted(denomination, totalReceived) {
            cashTab.flash()
        }
        function onErrorOccurred(message) {
            if (!billAcceptor.reconnecting)
                page.cashError = message
        }
        function onConnectedChanged() {
            if (!billAcceptor.connected) {
                if (!page.isDone) {
                    page.cashError = ""
                    page.reconnectBanner = true
                }
            } else {
                page.cashError = ""
                page.reconnectBanner = false
            }
        }
        function onRunningChanged() {
            if (billAcceptor.running)
                page.reconnectBanner = false
        }
    }

    // ---- transfer ----

    function _leaveTransfer() {
        // The next visit polls afresh.
        _abortRequest()
    }

    function _abortRequest() {
        checking = false
        // A visit's question runs to its end: what it finds is booked.
        if (_hasEventManager && !_byVisit)
            eventManager.cancelTransferCheck()
    }

    // One question to the payment-notification service, asked and read in
    // C++; the answer arrives as transferChecked. A request that hangs past
    // the watchdog is aborted there and the next tick asks again.
    function poll() {
        if (paid || checking || !_hasEventManager)
            return
        checking = true
        if (_byVisit)
            visitBook.checkTransfers(_watchdogInterval)
        else
            eventManager.checkTransfer(paymentRef, remaining, _watchdogInterval, _refIssuedAt)
    }

    Connections {
        target: page._byVisit ? visitBook : null
        ignoreUnknownSignals: true
        function onTransferBooked(visitId, reference, amount, owedBack) {
            if (reference !== page.paymentRef || owedBack || page.paid)
                return
            page.transferAmount = amount
            page._markPaid()
        }
        function onTransfersChecked() {
            page.checking = false
        }
    }

    Connections {
        target: page._hasEventManager ? eventManager : null
        ignoreUnknownSignals: true
        function onTransferChecked(reference, confirmed, amount) {
            if (page._byVisit || reference !== page.paymentRef || !page.checking)
                return
            page.checking = false
            if (confirmed && !page.paid) {
                page.transferAmount = amount
                page._markPaid()
            }
        }
    }

    function _markPaid() {
        paid = true
        _leaveCash()
        paidSequence.start()
    }

    // Only a configured account is asked about: without a key every request
    // would be refused anyway.
    Timer {
        id: pollTimer
        objectName: "pollTimer"
        interval: page._pollInterval
        repeat: true
        running: page.activeTab === 2 && !page.paid && page.transferConfigured
        onTriggered: page.poll()
    }

    SequentialAnimation {
        id: paidSequence
        NumberAnimation {
            target: paidOverlay
            property: "opacity"
            from: 0
            to: 1
            duration: page._paidFadeDuration
        }
        PauseAnimation { duration: page._paidHoldDuration }
        ScriptAction { script: page.qrPaymentComplete() }
    }

    Component.onCompleted: {
        if (!_hasEventManager)
            console.warn("PaymentHubScreen: no eventManager, transfer and vouchers unavailable")
        if (!_hasBillAcceptor)
            console.warn("PaymentHubScreen: no billAcceptor, cash unavailable")
        _bankId = appSettings.value("payment_bank_id")
        _accountNo = appSettings.value("payment_account_no")
        _accountName = appSettings.value("payment_account_name")
        _keyStored = _hasEventManager && eventManager.transferKeyStored()
        var va = appSettings.value("payment_va_account_no")
        if (appSettings.value("payment_va_enabled") === "true" && va !== "")
            _accountNo = va
        _qrBase = _hasEventManager ? eventManager.paymentServiceAddress("qr_image") : ""
        showTab(_tabs()[0])
    }

    Component.onDestruction: {
        if (checking)
            _abortRequest()
        _leaveCash()
        // Every host takes the cash before the page goes; this is the last trace.
        if (cashHeld > 0 && !_cashReported)
            console.warn("[PAYMENT] payment page closed holding cash not booked:", cashHeld,
                         "VND")
    }

    // ---- view ----

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.0; color: Theme.paymentBackdropTop }
            GradientStop { position: 1.0; color: Theme.paymentBackdropBottom }
        }
    }

    NavigationButton {
        objectName: "backButton"
        x: 40
        y: 30
        type: "back"
        onClicked: page.backClicked()
    }

    Text {
        objectName: "titleText"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 50
        text: "Thanh Toán — " + PaymentLogic.money(page.totalPrice)
        color: Theme.textPrimary
        font.pixelSize: 56
        font.bold: true
    }

    Row {
        id: tabRow
        anchors.horizontalCenter: parent.horizontalCenter
        y: 150
        spacing: 24
        Repeater {
            model: page._tabs()
            delegate: PayTabPill {
                required property int modelData
                objectName: "tabButton_" + modelData
                text: ["Voucher", "Tiền Mặt", "Quét QR"][modelData]
                active: page.activeTab === modelData
                onClicked: page.showTab(modelData)
            }
        }
    }

    Item {
        id: tabArea
        x: 80
        y: 270
        width: parent.width - 160
        height: parent.height - y - 40

        VoucherPayTab {
            id: voucherTab
            anchors.fill: parent
            visible: page.activeTab === 0
            hub: page
        }

        CashPayTab {
            id: cashTab
            anchors.fill: parent
            visible: page.activeTab === 1
            hub: page
        }

        TransferPayTab {
            id: transferTab
            anchors.fill: parent
            visible: page.activeTab === 2
            hub: page

            Rectangle {
                id: paidOverlay
                objectName: "paidOverlay"
                anchors.fill: parent
                radius: 24
                color: Theme.paidBanner
                opacity: 0
                visible: opacity > 0
                Column {
                    anchors.centerIn: parent
                    spacing: 20
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "✓"
                        color: Theme.success
                        font.pixelSize: 160
                        font.bold: true
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "Thanh toán thành công!"
                        color: Theme.textPrimary
                        font.pixelSize: 56
                        font.bold: true
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "Đang chuyển sang chụp ảnh..."
                        color: Theme.textSuccessSoft
                        font.pixelSize: 32
                    }
                }
            }
        }
    }
}
