pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import "../../components"
import "../../components/looks"
import "../../components/looks/LooksPaths.js" as LooksPaths
import "../../theme"
import "../../js/FileUrl.js" as FileUrl

// The event's photo gallery on the booth: every photo row, filtered by kind,
// one photo with its session's QR code and the other shots of that session,
// and re-printing, paid first in studio mode when the print has a price.
Item {
    id: page
    objectName: "galleryScreen"

    // ---- inputs ----
    property int eventId: -1
    property var eventData: null
    property string hwid: ""

    signal backClicked()

    readonly property bool _hasEvents: typeof eventManager !== "undefined" && eventManager !== null
    readonly property bool _hasPrinter: typeof printerManager !== "undefined"
                                        && printerManager !== null
    readonly property bool _hasUploader: typeof s3Uploader !== "undefined" && s3Uploader !== null

    // ---- page state ----
    property bool isLoading: false
    property var allPhotos: []
    property string photoFilter: "all"
    property var selectedPhoto: null
    property bool isPrinting: false
    property string printMessage: ""
    property int printCopies: 1
    property bool printCutMode: false
    property string _pendingPrintPath: ""
    property bool _autoScanActive: false
    // The re-print's identity with the printer manager (its search's once one
    // runs): only its own outcome shows here and is counted.
    property int _printJobId: 0
    // What that re-print puts on paper, for the count, and whether the guest
    // paid for it (a failure for good is then the staff's to see).
    property int _printPhotos: 0
    property bool _printPhotosCut: false
    property bool _printPaid: false
    property int _galleryCopies: 1
    property int _galleryTotal: 0
    property bool _galleryCutMode: false
    // Cash a payment page took and nobody booked yet; it goes to the next
    // payment page, or into the books when the gallery closes.
    property int _galleryCash: 0
    property PaymentHubScreen _hub: null
    // The discount or print voucher of this re-print, held for it when the
    // guest applied it (redeemed when the re-print is paid; without the
    // visits, redeemed at once); it keeps counting when the guest goes back
    // and chooses again.
    property string _voucherCode: ""
    property string _voucherType: ""
    property int _voucherValue: 0
    // A cash payment with money in it is going on: the session keeps the guest here.
    readonly property bool cashOpen: paymentOpen && _hub !== null && _hub.cashOpen === true

    // Print dialog state.
    property bool printDialogOpen: false
    property bool dialogPaymentEnabled: false
    property bool dialogCutMode: false
    property var printOptions: []
    property int selectedOption: 0
    property bool paymentOpen: false
    property bool searchOverlayVisible: false
    property string searchStatus: "Đang kiểm tra máy in..."

    readonly property var filteredPhotos: photosOfKind(photoFilter)
    readonly property var sessionPhotos: selectedPhoto && selectedPhoto.sessionId
                                         ? photosOfSession(selectedPhoto.sessionId) : []
    readonly property string sessionUrl: {
        if (!selectedPhoto || !selectedPhoto.sessionId || hwid === "" || eventId < 0
                || !_hasUploader)
            return ""
        return String(s3Uploader.buildSessionUrl(hwid, eventId, selectedPhoto.sessionId) || "")
    }

    // ---- derived print figures ----
    readonly property int dialogPhotos: printOptions.length > 0 && selectedOption >= 0
                                        && selectedOption < printOptions.length
                                        ? printOptions[selectedOption].qty
                                        : (dialogCutMode ? 2 : 1)
    readonly property int dialogPrice: printOptions.length > 0 && selectedOption >= 0
                                       && selectedOption < printOptions.length
                                       ? printOptions[selectedOption].price : 0
    readonly property int dialogSheets: dialogCutMode ? Math.ceil(dialogPhotos / 2) : dialogPhotos
    readonly property int dialogTotal: dialogPrice

    // "all" is the collages and the single shots: a "printed" row is the file
    // a collage was printed as, kept for reprints, and counted it twice.
    function photosOfKind(kind) {
        var list = []
        for (var i = 0; i < allPhotos.length; ++i) {
            var type = allPhotos[i].type
            if (kind === "all" ? type !== "printed" : type === kind)
                list.push(allPhotos[i])
        }
        return list
    }
    function photosOfSession(sessionId) {
        var list = []
        for (var i = 0; i < allPhotos.length; ++i)
            if (allPhotos[i].sessionId === sessionId)
                list.push(allPhotos[i])
        return list
    }
    function imageSource(path) {
        return FileUrl.toFileUrl(path)
    }
    function formatTime(value, format) {
        if (!value)
            return ""
        var date = value instanceof Date ? value : new Date(value)
        return isNaN(date.getTime()) ? "" : Qt.formatDateTime(date, format)
    }
    function money(amount) {
        return Number(amount).toLocaleString(Qt.locale("vi_VN"), "f", 2) + " ₫"
    }

    // ---- loading ----
    function reload() {
        isLoading = true
        loadTimer.restart()
    }
    Timer {
        id: loadTimer
        interval: 16
        onTriggered: {
            if (page._hasEvents) {
                page.allPhotos = eventManager.getEventPhotos(page.eventId)
            } else {
                console.warn("[GalleryScreen] eventManager missing: no photos")
                page.allPhotos = []
            }
            page.isLoading = false
        }
    }
    Component.onCompleted: reload()
    // A visit is saved in the background; the gallery opened meanwhile catches up with it.
    Connections {
        target: page._hasEvents ? eventManager : null
        ignoreUnknownSignals: true
        function onSessionPhotosSaved() { page.reload() }
    }

    // ---- printing ----
    // A collage prints as the file recorded when its session was printed.
    function fileToPrint(photo) {
        if (!photo)
            return ""
        var path = photo.filePath
        if (photo.type === "collage" && photo.sessionId) {
            for (var i = 0; i < allPhotos.length; ++i) {
                var other = allPhotos[i]
                if (other.type === "printed" && other.sessionId === photo.sessionId) {
                    path = other.filePath
                    break
                }
            }
        }
        return LooksPaths.toLocalPath(path)
    }

    function loadPrintOptions() {
        var cut = dialogCutMode
        var table = paymentCalculator.priceTable(
                    appSettings.value(cut ? "print_options_cut" : "print_options_nocut"),
                    appSettings.value(cut ? "print_option4_cut_enabled"
                                          : "print_option4_nocut_enabled") === "true", cut)
        printOptions = table.options
        priceWarning = table.warning
        selectedOption = 0
    }
    function setDialogCutMode(cut) {
        dialogCutMode = cut
        loadPrintOptions()
    }
    function openPrintDialog() {
        if (!selectedPhoto || isPrinting)
            return
        _pendingPrintPath = fileToPrint(selectedPhoto)
        dialogPaymentEnabled = appSettings.value("payment_enabled") === "true"
        dialogCutMode = !!(eventData && eventData.autoCut === true)
        loadPrintOptions()
        printDialogOpen = true
    }
    readonly property bool needsPayment: dialogPaymentEnabled && dialogTotal > 0
    // The operator's warning when the stored table has text that is no
    // price; a paid re-print waits for the table to be fixed.
    property string priceWarning: ""
    readonly property bool priceBlocked: dialogPaymentEnabled && priceWarning !== ""
    function confirmPrint() {
        if (priceBlocked)
            return
        printCopies = dialogSheets
        printCutMode = dialogCutMode
        printDialogOpen = false
        _printPaid = needsPayment
        _galleryCopies = dialogSheets
        _galleryTotal = dialogTotal
        _galleryCutMode = dialogCutMode
        if (needsPayment && _voucherCode !== "") {
            var order = paymentCalculator.applyVoucher(_galleryTotal, _galleryCopies,
                                                       _voucherType, _voucherValue)
            _galleryTotal = order.amountDue
            _galleryCopies = order.copies
            if (_galleryTotal <= 0) {
                onVoucherFree(_voucherCode)
                return
            }
        }
        if (needsPayment && _hasVisitBook)
            _visit().setOrder("reprint", _galleryCopies, _galleryTotal)
        if (needsPayment)
            paymentOpen = true
        else
            startPrint()
    }
    function startPrint() {
        if (!_hasEvents) {
            printMessage = "❌ Không thể in"
            return
        }
        isPrinting = true
        printMessage = ""
        _autoScanActive = false
        _printSessionId = _printVisitId()
        var jobId = eventManager.printPhotoFromGalleryWithOptions(eventId, _pendingPrintPath,
                                                                  printCopies, printCutMode,
                                                                  _printSessionId)
        _printJobId = jobId > 0 ? jobId : 0
        if (_printJobId > 0) {
            _printPhotos = eventManager.getLastGalleryPrintPhotoCount()
            _printPhotosCut = eventManager.getLastGalleryPrintCutMode()
        }
    }
    function _printQuality() {
        var quality = parseInt(typeof printerConfig !== "undefined" && printerConfig
                               ? printerConfig.resolution : "", 10)
        return isNaN(quality) ? 600 : quality
    }

    // The page is going (its ✕ and back stay usable while a re-print is at
    // the printer): the re-print is handed over to be followed without it,
    // counted when it prints, searched for once when it fails and reported
    // when it fails for good. Returns what the printer manager needs, or
    // null when nothing is at the printer; from then on the page leaves the
    // outcome alone, so the print is counted once.
    function handOverPrint() {
        if (!isPrinting || _printJobId <= 0)
            return null
        var job = {
            id: _printJobId,
            paid: _printPaid,
            eventId: eventId,
            photos: _printPhotos,
            cutMode: _printPhotosCut,
            path: _pendingPrintPath,
            sheets: printCopies,
            searchCutMode: printCutMode,
            dpi: _printQuality(),
            searched: _autoScanActive,
            sessionId: _printSessionId
        }
        _printJobId = 0
        isPrinting = false
        _autoScanActive = false
        searchOverlayVisible = false
        return job
    }
    // However the page goes, a re-print it still has at the printer is handed over.
    QtObject {
        Component.onDestruction: {
            var job = page.handOverPrint()
            if (job && page._hasPrinter)
                printerManager.followPrint(job.id, job)
        }
    }
    function _showOutcome(text) {
        printMessage = text
        messageTimer.restart()
    }
    function onPrintFinished(jobId, success, message) {
        if (!isPrinting || jobId <= 0 || jobId !== _printJobId)
            return
        if (!success && !_autoScanActive && _hasPrinter) {
            _autoScanActive = true
            var searchId = printerManager.autoFindAndPrint(_pendingPrintPath, printCopies,
                                                           printCutMode, _printQuality(), jobId)
            if (searchId > 0) {
                _printJobId = searchId
                searchStatus = "Đang quét máy in..."
                searchOverlayVisible = true
                return
            }
            // Another page's search holds the printers: this failure stands.
        }
        _printJobId = 0
        isPrinting = false
        _autoScanActive = false
        hideSearchTimer.restart()
        _showOutcome((success ? "✅ " : "❌ ") + message)
        var photos = _photosPrinted(jobId, success)
        if (photos > 0 && eventId > 0 && _hasEvents)
            eventManager.incrementPrintCount(eventId, photos, _printPhotosCut)
    }
    // The re-print's photos that reached the printer: those of the sheets it
    // printed when a sheet failed, all of them when it printed and the printer
    // manager does not know the sheets.
    function _photosPrinted(jobId, success) {
        var printed = _hasPrinter ? printerManager.pagesPrinted(jobId) : -1
        if (printed < 0 || printCopies <= 0)
            return success ? _printPhotos : 0
        return Math.min(_printPhotos, Math.floor(_printPhotos * printed / printCopies))
    }
    // The visit a re-print belongs to: the paying re-print visit, else the
    // photo's own; taken when the re-print starts (the photo may be closed
    // while it is at the printer).
    property string _printSessionId: ""
    function _printVisitId() {
        return _reprintVisitId !== "" ? _reprintVisitId : _sessionId()
    }

    Timer {
        id: messageTimer
        interval: 3500
        onTriggered: page.printMessage = ""
    }
    Timer {
        id: hideSearchTimer
        interval: 1500
        onTriggered: page.searchOverlayVisible = false
    }

    Connections {
        target: page._hasPrinter ? printerManager : null
        function onPrintJobFinished(jobId, success, message) {
            page.onPrintFinished(jobId, success, message)
        }
        function onErrorOccurred(error) {
            if (!page.isPrinting)
                return
            page.isPrinting = false
            page._autoScanActive = false
            page.searchOverlayVisible = false
            page._showOutcome("❌ " + error)
        }
        // A search shows here only when it is this page's own.
        function onAutoPrintScanProgress(message) {
            if (!page.isPrinting || !page._autoScanActive)
                return
            page.searchStatus = message
            page.searchOverlayVisible = true
        }
        function onAutoPrintScanFinished(success, printerName) {
            if (!page.isPrinting || !page._autoScanActive)
                return
            if (success) {
                page.searchStatus = "Đang in ảnh..."
                if (typeof printerConfig !== "undefined" && printerConfig)
                    printerConfig.saveGlobal()
            } else {
                page.searchOverlayVisible = false
            }
        }
    }
    // A print the event manager refuses (no printer, missing file) never
    // reaches the printer: show its reason and let the guest try again.
    Connections {
        target: page._hasEvents ? eventManager : null
        function onError(message) {
            if (!page.isPrinting || page._autoScanActive)
                return
            page.isPrinting = false
            page._showOutcome("❌ " + message)
        }
    }

    // ---- payment outcomes ----
    function _eventName() {
        return eventData && eventData.name ? String(eventData.name) : ""
    }
    function _sessionId() {
        return selectedPhoto && selectedPhoto.sessionId ? String(selectedPhoto.sessionId) : ""
    }
    // The re-print's guest visit (C++): it owns the order, its reference,
    // the held voucher and the notes, and books them; the page commands it.
    readonly property bool _hasVisitBook: typeof visitBook !== "undefined" && visitBook !== null
    property string _reprintVisitId: ""
    function _visit() {
        if (!_hasVisitBook)
            return null
        if (_reprintVisitId === "")
            _reprintVisitId = _sessionId() !== ""
                    ? _sessionId()
                    : "session_" + Qt.formatDateTime(new Date(), "yyyyMMdd_HHmmss") + "_RPRT"
        return visitBook.visit(_reprintVisitId, eventId, _eventName())
    }
    // Books the re-print's order through its visit; "" when booked.
    function _bookByVisit(outcome, code, value) {
        _takeHubCash()
        _galleryCash = 0
        _takeOverpaid()
        if (outcome === "transfer")
            return ""
        return String(_visit().bookOrder(outcome, code || "", value || 0))
    }
    function _closePaymentAndPrint() {
        paymentOpen = false
        startPrint()
    }
    function onPaymentBack() {
        _takeHubCash()
        paymentOpen = false
        openPrintDialog()
    }
    function _takeHubCash() {
        if (_hub)
            _galleryCash += _hub.takeCash()
    }
    function _takeOverpaid() {
        if (typeof billAcceptor === "undefined" || !billAcceptor)
            return 0
        return typeof billAcceptor.takeOverpaidAmount === "function"
                ? billAcceptor.takeOverpaidAmount() : Number(billAcceptor.overpaidAmount) || 0
    }
    // Books how the re-print's payment ended, with all the cash it took.
    function _bookReprint(outcome, code, cashSeen, transferAmount) {
        _takeHubCash()
        var cash = Math.max(_galleryCash, cashSeen || 0)
        _galleryCash = 0
        var overpaid = _takeOverpaid()
        var rows = paymentCalculator.revenueRowsFor({
            outcome: outcome, copies: _galleryCopies, amountDue: _galleryTotal, cash: cash,
            overpaid: overpaid, voucherCode: code || "", source: "reprint",
            transferAmount: transferAmount || 0
        })
        for (var i = 0; i < rows.length && _hasEvents; ++i) {
            var r = rows[i]
            eventManager.logRevenue(eventId, _eventName(), _sessionId(), r.printCount,
                                    r.amountRequired, r.cashReceived, r.transferAmount,
                                    r.changeAmount, r.paymentMethod, "", r.source, r.note)
        }
        return cash + overpaid
    }
    // Redeems a voucher for this re-print; "" when done, else why not.
    function _redeemVoucher(code, paidAmount) {
        if (!_hasEvents)
            return "Không dùng được voucher"
        if (eventManager.redeemVoucher(code, _sessionId(), paidAmount, eventId))
            return ""
        var check = eventManager.validateVoucher(code)
        var reason = check && !check.valid && check.error
                ? String(check.error) : "Không dùng được voucher, vui lòng thử lại"
        console.warn("[GalleryScreen] voucher " + code + " not redeemed: " + reason)
        return reason
    }
    function _clearVoucher() {
        _voucherCode = ""
        _voucherType = ""
        _voucherValue = 0
    }
    // A discount or print voucher is redeemed as it takes effect, so that it
    // works once; one that cannot be redeemed changes nothing.
    function onVoucherDiscount(code, type, value) {
        var refused = _hasVisitBook ? String(_visit().holdVoucher(String(code)))
                                    : _redeemVoucher(String(code), 0)
        if (refused !== "") {
            if (_hub)
                _hub.refuseVoucher(refused)
            return
        }
        _voucherCode = String(code)
        _voucherType = String(type)
        _voucherValue = value
        var order = paymentCalculator.applyVoucher(_galleryTotal, _galleryCopies, type, value)
        _galleryTotal = order.amountDue
        _galleryCopies = order.copies
        if (_hasVisitBook)
            _visit().setOrder("reprint", _galleryCopies, _galleryTotal)
    }
    function onVoucherFree(code) {
        if (_hasVisitBook) {
            // Held since it was applied: the free re-print spends it now.
            var refused = _bookByVisit("free", code, 0)
            if (refused !== "") {
                if (_hub)
                    _hub.refuseVoucher(refused)
                console.warn("[GalleryScreen] voucher " + code + " not redeemed: " + refused)
                return
            }
            _clearVoucher()
            _closePaymentAndPrint()
            return
        }
        // Redeemed when it was applied.
        _bookReprint("free", code, 0)
        _clearVoucher()
        _closePaymentAndPrint()
    }
    function onVoucherPaid(code, amount) {
        var refused = _hasVisitBook ? _bookByVisit("voucher", String(code), amount)
                                    : _redeemVoucher(String(code), amount)
        if (refused !== "") {
            if (_hub)
                _hub.refuseVoucher(refused)
            return
        }
        if (!_hasVisitBook)
            _bookReprint("voucher", code, 0)
        _clearVoucher()
        _closePaymentAndPrint()
    }
    function onCashPaid(received) {
        if (_hasVisitBook)
            _bookByVisit("cash", "", received)
        else
            _bookReprint("cash", "", received)
        _clearVoucher()
        _closePaymentAndPrint()
    }
    function onTransferPaid() {
        // With the visits the transfer was booked as it was found.
        if (_hasVisitBook)
            _bookByVisit("transfer")
        else
            _bookReprint("transfer", "", 0, _hub ? _hub.transferAmount : 0)
        _clearVoucher()
        _closePaymentAndPrint()
    }
    Component.onDestruction: {
        if (_hasVisitBook) {
            // The visit books the cash it holds, lets its voucher go and
            // keeps matching its reference (as owed back).
            var visit = _reprintVisitId !== "" ? visitBook.find(_reprintVisitId) : null
            _takeHubCash()
            _takeOverpaid()
            if (visit)
                visit.end("gallery closed")
            return
        }
        if (_voucherCode !== "")
            console.warn("[GalleryScreen] closed after voucher " + _voucherCode
                         + " was redeemed; nothing was printed")
        _takeHubCash()
        if (_galleryCash <= 0)
            return
        var amount = _bookReprint("abandoned", "", 0)
        console.warn("[GalleryScreen] re-print left unpaid with cash received:", amount,
                     "VND; booked as a cash row without prints")
    }
    function paymentInputs() {
        var voucher = appSettings.value("voucher_enabled") === "true"
        var cash = appSettings.value("cash_payment_enabled") === "true"
        var transfer = appSettings.value("bank_transfer_enabled") === "true"
        var inputs = { eventId: eventId, eventData: eventData, sessionId: _sessionId(),
                       totalPrice: _galleryTotal, printCopies: _galleryCopies,
                       isCut: _galleryCutMode, voucherEnabled: voucher, cashEnabled: cash,
                       qrEnabled: transfer || (!cash && !transfer && !voucher) }
        if (_hasVisitBook) {
            // The order's reference stays the same each time the page opens.
            var reference = String(_visit().paymentReference())
            if (reference !== "") {
                inputs.paymentRef = reference
                inputs.referenceFromVisit = true
            }
        }
        return inputs
    }

    focus: true
    Keys.onEscapePressed: {
        if (selectedPhoto)
            selectedPhoto = null
        else
            backClicked()
    }

    // =====================================================================
    // Look
    // =====================================================================
    Rectangle {
        anchors.fill: parent
        color: Theme.galleryBackground
    }

    // ---- grid view ----
    Item {
        id: gridView
        objectName: "gridView"
        anchors.fill: parent
        visible: !page.selectedPhoto

        Rectangle {
            id: header
            width: parent.width
            height: 110
            color: Theme.guestToolbarBackground
            NavigationButton {
                objectName: "backButton"
                type: "back"
                label: "Quay Lại"
                anchors.left: parent.left
                anchors.leftMargin: 24
                anchors.verticalCenter: parent.verticalCenter
                scale: 0.7
                transformOrigin: Item.Left
                onClicked: page.backClicked()
            }
            Text {
                anchors.centerIn: parent
                text: "Thư Viện Ảnh"
                color: Theme.textPrimary
                font.pixelSize: 40
                font.bold: true
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 30
                anchors.verticalCenter: parent.verticalCenter
                spacing: 24
                Text {
                    objectName: "photoCounter"
                    anchors.verticalCenter: parent.verticalCenter
                    text: page.filteredPhotos.length + " / " + page.photosOfKind("all").length
                          + " ảnh"
                    color: Theme.textGuestMuted
                    font.pixelSize: 24
                }
                Button {
                    objectName: "reloadButton"
                    width: 70
                    height: 70
                    text: "⟳"
                    font.pixelSize: 30
                    onClicked: page.reload()
                }
            }
        }

        Row {
            id: filterTabs
            y: header.height + 20
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 16
            Repeater {
                model: [{ key: "all", label: "Tất Cả" }, { key: "collage", label: "Collage" },
                        { key: "original", label: "Ảnh Lẻ" }]
                delegate: Rectangle {
                    id: filterChip
                    required property var modelData
                    objectName: "filterTab_" + modelData.key
                    width: 260
                    height: 64
                    radius: 32
                    color: page.photoFilter === modelData.key ? Theme.accent : Theme.guestPanelBackground
                    Text {
                        objectName: "label"
                        anchors.centerIn: parent
                        text: filterChip.modelData.label + " ("
                              + page.photosOfKind(filterChip.modelData.key).length + ")"
                        color: Theme.textPrimary
                        font.pixelSize: 24
                        font.bold: page.photoFilter === filterChip.modelData.key
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: page.photoFilter = filterChip.modelData.key
                    }
                }
            }
        }

        Column {
            anchors.centerIn: parent
            visible: page.isLoading
            spacing: 20
            BusyIndicator {
                anchors.horizontalCenter: parent.horizontalCenter
                running: page.isLoading
                width: 90
                height: 90
            }
            Text {
                text: "Đang tải ảnh..."
                color: Theme.textPrimary
                font.pixelSize: 28
            }
        }

        Column {
            objectName: "emptyState"
            anchors.centerIn: parent
            visible: !page.isLoading && page.filteredPhotos.length === 0
            spacing: 14
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Chưa có ảnh nào"
                color: Theme.textPrimary
                font.pixelSize: 36
                font.bold: true
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Hãy chụp ảnh đầu tiên của bạn!"
                color: Theme.textSecondary
                font.pixelSize: 24
            }
        }

        GridView {
            id: grid
            objectName: "photoGrid"
            visible: !page.isLoading && page.filteredPhotos.length > 0
            anchors.top: filterTabs.bottom
            anchors.topMargin: 24
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.floor((parent.width - 60) / cellWidth) * cellWidth
            cellWidth: 290
            cellHeight: 290
            clip: true
            model: page.filteredPhotos
            delegate: Item {
                id: photoCell
                required property var modelData
                required property int index
                objectName: "photoCell_" + index
                width: 290
                height: 290
                Rectangle {
                    x: 10
                    y: 10
                    width: 270
                    height: 270
                    radius: Theme.guestTileRadius
                    color: Theme.guestPanelBackground
                    clip: true
                    Image {
                        id: thumb
                        anchors.fill: parent
                        fillMode: Image.PreserveAspectCrop
                        asynchronous: true
                        sourceSize.width: 270
                        sourceSize.height: 270
                        source: page.imageSource(photoCell.modelData.filePath)
                    }
                    Text {
                        anchors.centerIn: parent
                        visible: thumb.status === Image.Error
                        text: "❌"
                        font.pixelSize: 40
                    }
                    Rectangle {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        height: 40
                        color: Theme.scrim60
                        Text {
                            anchors.left: parent.left
                            anchors.leftMargin: 10
                            anchors.verticalCenter: parent.verticalCenter
                            text: page.formatTime(photoCell.modelData.createdAt, "dd/MM HH:mm")
                            color: Theme.textPrimary
                            font.pixelSize: 18
                        }
                        Rectangle {
                            anchors.right: parent.right
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            width: 28
                            height: 28
                            radius: 14
                            color: photoCell.modelData.sessionId ? Theme.successFill : Theme.disabledMark
                            Text {
                                anchors.centerIn: parent
                                text: "Q"
                                color: Theme.textPrimary
                                font.pixelSize: 16
                                font.bold: true
                            }
                        }
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: page.selectedPhoto = photoCell.modelData
                }
            }
        }
    }

    // ---- detail view ----
    Item {
        id: detailView
        objectName: "detailView"
        anchors.fill: parent
        visible: !!page.selectedPhoto
        readonly property var photo: page.selectedPhoto || ({})
        readonly property bool isCollage: photo.type === "collage"

        Rectangle {
            id: detailHeader
            width: parent.width
            height: 100
            color: Theme.guestToolbarBackground
            Button {
                objectName: "listButton"
                anchors.left: parent.left
                anchors.leftMargin: 24
                anchors.verticalCenter: parent.verticalCenter
                height: 64
                text: "Danh Sách Ảnh"
                font.pixelSize: 22
                onClicked: page.selectedPhoto = null
            }
            Text {
                anchors.centerIn: parent
                text: (detailView.isCollage ? "🖼️  Ảnh Collage" : "📷  Ảnh Gốc") + "  •  "
                      + page.formatTime(detailView.photo.createdAt, "dd/MM/yyyy  HH:mm:ss")
                color: Theme.textPrimary
                font.pixelSize: 30
                font.bold: true
            }
            NavigationButton {
                objectName: "detailClose"
                type: "close"
                size: 64
                anchors.right: parent.right
                anchors.rightMargin: 24
                anchors.verticalCenter: parent.verticalCenter
                onClicked: page.selectedPhoto = null
            }
        }

        Rectangle {
            id: photoBox
            x: 30
            y: detailHeader.height + 20
            width: parent.width - 30 - 30 - 420 - 30
            height: parent.height - y - 130
            radius: 12
            color: Theme.sliderTrack
            Image {
                id: bigImage
                objectName: "detailImage"
                anchors.fill: parent
                anchors.margins: 16
                fillMode: Image.PreserveAspectFit
                asynchronous: true
                cache: false
                sourceSize.width: 1280
                sourceSize.height: 1280
                source: page.selectedPhoto ? page.imageSource(detailView.photo.filePath) : ""
            }
            Text {
                anchors.centerIn: parent
                visible: bigImage.status === Image.Error
                text: "❌"
                font.pixelSize: 60
            }
            Rectangle {
                anchors.left: parent.left
                anchors.top: parent.top
                anchors.margins: 24
                height: 44
                width: badgeText.implicitWidth + 30
                radius: 22
                color: detailView.isCollage ? Theme.accentFill : Theme.galleryPhotoBadge
                Text {
                    id: badgeText
                    anchors.centerIn: parent
                    text: (detailView.isCollage ? "Collage" : "Original") + "  "
                          + page.formatTime(detailView.photo.createdAt, "dd/MM/yyyy HH:mm")
                    color: Theme.textPrimary
                    font.pixelSize: 18
                    font.bold: true
                }
            }
        }

        Flickable {
            id: sideColumn
            objectName: "sideColumn"
            x: photoBox.x + photoBox.width + 30
            y: photoBox.y
            width: 420
            height: photoBox.height
            contentHeight: sideContent.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            // Whole rows of the session's photos in sight (up to three): on a
            // low (21:9) screen the QR code gives up size for them.
            readonly property int _rowsShown: Math.min(3, page.sessionPhotos.length)
            readonly property int qrSide: Math.max(200, Math.min(380, height
                    - qrTitle.height - 14 - 14
                    - (sessionLinkText.visible ? sessionLinkText.height + 14 : 0)
                    - (sameSessionTitle.visible ? sameSessionTitle.height + 14 : 0)
                    - _rowsShown * (56 + 14)))
            Column {
                id: sideContent
                width: parent.width
                spacing: 14
                Text {
                    id: qrTitle
                    text: "📱 Mã QR Nhận Ảnh"
                    color: Theme.textPrimary
                    font.pixelSize: 24
                    font.bold: true
                }
                Rectangle {
                    objectName: "detailQrBox"
                    width: sideColumn.qrSide
                    height: sideColumn.qrSide
                    radius: 12
                    color: Theme.lightFill
                    Image {
                        id: qrImage
                        objectName: "qrImage"
                        anchors.centerIn: parent
                        width: parent.width - 40
                        height: parent.height - 40
                        visible: page.sessionUrl !== ""
                        sourceSize.width: width
                        sourceSize.height: height
                        source: page.sessionUrl !== ""
                                ? "image://qrgen/" + encodeURIComponent(page.sessionUrl) : ""
                    }
                    Text {
                        anchors.centerIn: parent
                        visible: page.sessionUrl !== "" && qrImage.status === Image.Error
                        text: "❌ Không tải được QR"
                        color: Theme.deleteFill
                        font.pixelSize: 20
                    }
                    Text {
                        objectName: "qrPlaceholder"
                        anchors.centerIn: parent
                        visible: !detailView.photo.sessionId
                        horizontalAlignment: Text.AlignHCenter
                        text: "QR chưa có\n(ảnh chưa upload)"
                        color: Theme.disabledMark
                        font.pixelSize: 22
                    }
                }
                Text {
                    id: sessionLinkText
                    objectName: "sessionLink"
                    width: parent.width
                    visible: page.sessionUrl !== ""
                    text: page.sessionUrl
                    color: Theme.textLink
                    font.pixelSize: 15
                    wrapMode: Text.WrapAnywhere
                }
                Text {
                    id: sameSessionTitle
                    visible: page.sessionPhotos.length > 0
                    text: "Ảnh cùng phiên"
                    color: Theme.textPrimary
                    font.pixelSize: 22
                    font.bold: true
                }
                Repeater {
                    model: page.sessionPhotos
                    delegate: Rectangle {
                        id: sessionThumb
                        required property var modelData
                        required property int index
                        objectName: "samePhoto_" + index
                        width: sideContent.width
                        height: 56
                        radius: 8
                        color: page.selectedPhoto && page.selectedPhoto.id === modelData.id
                               ? Theme.selectedTileFill : Theme.guestPanelBackground
                        Text {
                            anchors.left: parent.left
                            anchors.leftMargin: 14
                            anchors.verticalCenter: parent.verticalCenter
                            text: sessionThumb.modelData.type === "collage" ? "🖼️  Collage"
                                                                            : "📷  Ảnh gốc #" + (sessionThumb.index + 1)
                            color: Theme.textPrimary
                            font.pixelSize: 19
                        }
                        Text {
                            anchors.right: parent.right
                            anchors.rightMargin: 14
                            anchors.verticalCenter: parent.verticalCenter
                            text: page.formatTime(sessionThumb.modelData.createdAt, "HH:mm:ss")
                            color: Theme.textSecondary
                            font.pixelSize: 17
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: page.selectedPhoto = sessionThumb.modelData
                        }
                    }
                }
            }
        }

        Rectangle {
            id: printBar
            x: 30
            width: parent.width - 60
            height: 90
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 20
            radius: 12
            color: Theme.guestToolbarBackground
            Text {
                objectName: "printMessage"
                anchors.left: parent.left
                anchors.leftMargin: 24
                anchors.right: printButton.left
                anchors.verticalCenter: parent.verticalCenter
                text: page.printMessage
                elide: Text.ElideRight
                color: page.printMessage.indexOf("✅") === 0 ? Theme.stickerSuccess : Theme.textAlert
                font.pixelSize: 22
            }
            Button {
                id: printButton
                objectName: "printButton"
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                width: 320
                height: 70
                enabled: !!page.selectedPhoto && !page.isPrinting
                text: page.isPrinting ? "Đang in..." : "🖨️  In Ảnh Này"
                font.pixelSize: 24
                highlighted: true
                onClicked: page.openPrintDialog()
            }
        }
    }

    // ---- print dialog ----
    Rectangle {
        objectName: "printDialog"
        anchors.fill: parent
        visible: page.printDialogOpen
        color: Theme.scrim69
        z: 10
        MouseArea {
            anchors.fill: parent
            onClicked: page.printDialogOpen = false
        }
        Rectangle {
            anchors.centerIn: parent
            width: 1100
            height: 760
            radius: 18
            color: Theme.settingsCardBackground
            MouseArea { anchors.fill: parent } // taps inside keep the dialog
            Text {
                x: 40
                y: 30
                text: "🖨️  Lựa Chọn In"
                color: Theme.textPrimary
                font.pixelSize: 34
                font.bold: true
            }
            Rectangle {
                x: 40
                y: 100
                width: 380
                height: 540
                radius: 10
                color: Theme.sessionBackground
                Image {
                    objectName: "dialogPreview"
                    anchors.fill: parent
                    anchors.margins: 10
                    fillMode: Image.PreserveAspectFit
                    asynchronous: true
                    cache: false
                    sourceSize.width: 760
                    sourceSize.height: 760
                    source: page.printDialogOpen ? page.imageSource(page._pendingPrintPath) : ""
                }
            }
            Column {
                x: 460
                y: 100
                width: 600
                spacing: 16
                Text {
                    text: "Chế độ cắt"
                    color: Theme.textPrimary
                    font.pixelSize: 24
                    font.bold: true
                }
                Row {
                    spacing: 14
                    Repeater {
                        model: [{ cut: false, label: "Không cắt" },
                                { cut: true, label: "Cắt ảnh" }]
                        delegate: Rectangle {
                            id: cutOption
                            required property var modelData
                            objectName: modelData.cut ? "cutChoice" : "noCutChoice"
                            width: 250
                            height: 64
                            radius: 12
                            color: page.dialogCutMode === modelData.cut ? Theme.accentFill : Theme.galleryRaised
                            Text {
                                anchors.centerIn: parent
                                text: cutOption.modelData.label
                                color: Theme.textPrimary
                                font.pixelSize: 22
                            }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: page.setDialogCutMode(cutOption.modelData.cut)
                            }
                        }
                    }
                }
                Text {
                    text: "Số lượng ảnh in"
                    color: Theme.textPrimary
                    font.pixelSize: 24
                    font.bold: true
                }
                Flow {
                    width: parent.width
                    spacing: 14
                    Repeater {
                        model: page.printOptions
                        delegate: Rectangle {
                            id: printOption
                            required property var modelData
                            required property int index
                            objectName: "option_" + index
                            width: 280
                            height: page.dialogPaymentEnabled ? 96 : 70
                            radius: 12
                            color: page.selectedOption === index ? Theme.accentFill : Theme.galleryRaised
                            Column {
                                anchors.centerIn: parent
                                spacing: 4
                                Text {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: printOption.modelData.qty + " ảnh"
                                    color: Theme.textPrimary
                                    font.pixelSize: 24
                                    font.bold: true
                                }
                                Text {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    visible: page.dialogPaymentEnabled
                                    text: page.priceBlocked ? "—"
                                          : printOption.modelData.price > 0 ? page.money(printOption.modelData.price)
                                                                          : "Miễn phí"
                                    color: page.selectedOption === printOption.index ? Theme.textPrimary : Theme.textGallery
                                    font.pixelSize: 19
                                }
                            }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: page.selectedOption = printOption.index
                            }
                        }
                    }
                }
                Column {
                    objectName: "summary"
                    visible: page.dialogPaymentEnabled
                    width: parent.width
                    spacing: 8
                    Text {
                        objectName: "summaryCounts"
                        text: page.dialogPhotos + " ảnh · " + page.dialogSheets + " bản"
                        color: Theme.textGallery
                        font.pixelSize: 22
                    }
                    Text {
                        objectName: "summaryTotal"
                        text: page.dialogTotal > 0 ? page.money(page.dialogTotal) : "0 ₫"
                        color: Theme.textPrimary
                        font.pixelSize: 32
                        font.bold: true
                    }
                    Text {
                        visible: page.dialogTotal > 0
                        text: "💳  Thanh toán bắt buộc"
                        color: Theme.highlightFill
                        font.pixelSize: 20
                    }
                    Text {
                        objectName: "priceWarning"
                        visible: page.priceBlocked
                        width: parent.width
                        text: page.priceWarning
                        color: Theme.textError
                        font.pixelSize: 20
                        font.bold: true
                        wrapMode: Text.WordWrap
                    }
                }
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 40
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 30
                spacing: 16
                Button {
                    objectName: "cancelPrint"
                    width: 200
                    height: 70
                    text: "Huỷ"
                    font.pixelSize: 22
                    onClicked: page.printDialogOpen = false
                }
                Button {
                    id: confirmButton
                    objectName: "confirmPrint"
                    width: 300
                    height: 70
                    enabled: !page.priceBlocked
                    opacity: enabled ? 1 : 0.4
                    text: page.needsPayment ? "Thanh Toán & In" : "In Ảnh"
                    font.pixelSize: 22
                    highlighted: true
                    // Plain text, so "&" is shown rather than taken as a shortcut mark.
                    contentItem: Text {
                        text: confirmButton.text
                        font: confirmButton.font
                        color: Theme.textPrimary
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: Rectangle {
                        radius: 10
                        color: confirmButton.down ? Theme.accentStrong : Theme.accentFill
                    }
                    onClicked: page.confirmPrint()
                }
            }
        }
    }

    // ---- payment overlay ----
    Rectangle {
        anchors.fill: parent
        visible: page.paymentOpen
        color: Theme.galleryBackground
        z: 20
        MouseArea { anchors.fill: parent }
        Loader {
            id: paymentLoader
            objectName: "paymentLoader"
            anchors.fill: parent
            onLoaded: {
                var hub = item
                // The caller binds the total so a discount shows at once.
                if ("totalPrice" in hub)
                    hub.totalPrice = Qt.binding(function() { return page._galleryTotal })
                page._hub = hub
                if (page._voucherCode !== "" && hub.markVoucherApplied)
                    hub.markVoucherApplied(page._voucherCode)
                page._connectPayment(hub)
            }
        }
    }
    // The payment page gets its inputs as it is created, so that it opens on
    // the first tab of the methods offered and asks the validator for what
    // is still due.
    onPaymentOpenChanged: {
        if (!paymentOpen) {
            paymentLoader.source = ""
            return
        }
        var inputs = paymentInputs()
        if (_galleryCash > 0) {
            inputs.cashHeld = _galleryCash
            _galleryCash = 0
        }
        paymentLoader.setSource(Qt.resolvedUrl("PaymentHubScreen.qml"), inputs)
    }
    function _connectPayment(hub) {
        var routes = [
            ["backClicked", page.onPaymentBack],
            ["voucherDiscountApplied", page.onVoucherDiscount],
            ["voucherFreeComplete", page.onVoucherFree],
            ["voucherPaidComplete", page.onVoucherPaid],
            ["cashPaymentComplete", page.onCashPaid],
            ["qrPaymentComplete", page.onTransferPaid]
        ]
        for (var i = 0; i < routes.length; ++i) {
            var signal = hub[routes[i][0]]
            if (signal && signal.connect)
                signal.connect(routes[i][1])
            else
                console.warn("[GalleryScreen] payment page has no signal", routes[i][0])
        }
    }

    // ---- printer search overlay ----
    Rectangle {
        objectName: "searchOverlay"
        anchors.fill: parent
        visible: page.searchOverlayVisible
        color: Theme.scrim75
        z: 30
        MouseArea { anchors.fill: parent }
        Column {
            anchors.centerIn: parent
            spacing: 20
            BusyIndicator {
                anchors.horizontalCenter: parent.horizontalCenter
                running: page.searchOverlayVisible
                width: 100
                height: 100
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Vui lòng chờ"
                color: Theme.textPrimary
                font.pixelSize: 34
                font.bold: true
            }
            Text {
                objectName: "searchStatus"
                anchors.horizontalCenter: parent.horizontalCenter
                text: page.searchStatus
                color: Theme.textGallery
                font.pixelSize: 24
            }
        }
    }
}
