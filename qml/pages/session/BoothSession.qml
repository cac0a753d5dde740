import QtQuick
import QtQuick.Controls
import "../../components"
import "../../js/SessionFlow.js" as SessionFlow
import "../../js/FileUrl.js" as FileUrl

// The guest flow of a launched event. Owns the inner page stack, holds what
// one guest's visit accumulates, makes the booth session ids, routes between
// the guest pages (the only place that navigates them) and starts the save,
// the uploads and the videos when shooting is done.
Item {
    id: session
    objectName: "boothSession"

    property int eventId: -1
    property var eventData: null

    property string sessionId: ""

    // Folder the guest pages are loaded from and the fade of each page
    // change (tests hand in their own pages and a shorter fade).
    property url pagesFolder: Qt.resolvedUrl(".")
    property int transitionMs: 200

    // The window's shared state (main.qml): the theme the guest pages take,
    // the admin PIN's fallback and the way to the settings page.
    property ShellState shell: null

    // Read once when the page is created; they hold until the next launch.
    property bool _paymentEnabled: false
    property bool _voucherEnabled: false
    property bool _selfBoothEnabled: false
    property bool _mergeFrameTypeEnabled: false
    property bool _defaultPrintQtyEnabled: false
    property int _defaultPrintQty: 1
    property int _idleTimeoutMs: 0

    property string _selectedFrameType: "10x15"
    property string _selectedCollection: ""
    property string _selectedLayoutPath: ""
    property int _selectedLayoutSlots: 3
    property int _selectedPrintCopies: 2
    property int _selectedTotalPrice: 0
    // The discount or print voucher of this visit, held (reserved) for it
    // when the guest applied it, so no other visit can spend it; it keeps
    // counting if the guest goes back and chooses again, is redeemed when the
    // order is paid and let go when the visit ends unpaid.
    property string _voucherCode: ""
    property string _voucherType: ""
    property int _voucherValue: 0
    // Cash of this visit that a payment page took and nobody booked yet: a
    // guest who goes back from the payment page keeps it for the next one.
    property int _sessionCash: 0
    property Item _hubPage: null
    // The transfer reference of this visit's order, made when its first
    // payment page opens: a transfer naming it pays this order only. A paid
    // order or an ended visit drops it, so the next order gets its own.
    property string _paymentRef: ""
    // The session id of the visit that ended last: a note stacked after it
    // is booked on a row of its own under it, never on the next guest's.
    property string _endedVisitId: ""

    property var allCapturedPhotos: []
    property var uploadPhotos: []
    property int pendingRetakeIndex: -1
    property var _pendingPhotos: []
    property var _pendingTransforms: []
    property bool _previewUpdateFilter: false
    property var _filterPage: null

    // A video request waits for the photo save so the encoder never reads a
    // photo that is still being written.
    property var _pendingVideoPhotos: []
    property int _pendingVideoEventId: -1
    property string _pendingVideoSessionId: ""
    property int _pendingVideoRes: 1920

    property var _whenIdleCallbacks: []

    // Work the guest does not wait for (the 40 MP uncut strip, the session
    // video) starts once the visit's print has reached the spooler, or once
    // the result page is left without one: it never runs ahead of a print on
    // the shared cores. _holdForPrint is set when a visit's photos are done.
    property bool _holdForPrint: false
    property var _afterPrint: []
    // The uncut strip held back meanwhile (a function), and whether the
    // result page shows the strip made at its print size instead.
    property var _deferredStrip: null
    property bool _printStripShown: false

    // Identities of this visit's prints that went with their result page
    // before the printer answered: the printer manager follows them up, and
    // the held work waits for their end (success or failure for good).
    property var _heldForPrints: []

    readonly property bool _hasEventManager: typeof eventManager !== "undefined"
                                             && eventManager !== null
    readonly property bool _hasCamera: typeof cameraController !== "undefined"
                                       && cameraController !== null
    readonly property bool _hasIdentity: typeof machineIdentity !== "undefined"
                                         && machineIdentity !== null
    readonly property bool _hasPrinter: typeof printerManager !== "undefined"
                                        && printerManager !== null
    // The guests' visits (C++): with them the visit owns the money and the
    // pages only command it; without them (pages tested alone) the session
    // books as the pages report.
    readonly property bool _hasVisitBook: typeof visitBook !== "undefined" && visitBook !== null
    readonly property alias stack: sessionStack

    signal exitSession()

    // ---- small readers ----

    function _hwid() {
        return (_hasIdentity && machineIdentity.hwid) ? String(machineIdentity.hwid) : ""
    }

    function _eventField(key, fallback) {
        if (eventData && eventData[key] !== undefined && eventData[key] !== null)
            return eventData[key]
        return fallback
    }

    function _rawPath() { return String(_eventField("rawPath", "")) }
    function _autoCut() { return _eventField("autoCut", false) === true }
    function _selectedLayout() { return String(_eventField("selectedLayout", "")) }

    function _refreshEventData() {
        if (eventId > 0 && _hasEventManager)
            eventData = eventManager.getEventDetails(eventId)
    }

    // ---- creation ----

    function _readOnceFlags() {
        _paymentEnabled = SessionFlow.isOn(appSettings.value("payment_enabled"))
        _voucherEnabled = SessionFlow.isOn(appSettings.value("voucher_enabled"))
        _selfBoothEnabled = _paymentEnabled
                && SessionFlow.isOn(appSettings.value("selfbooth_enabled"))
        _mergeFrameTypeEnabled = _paymentEnabled
                && SessionFlow.isOn(appSettings.value("merge_frametype_enabled"))
        _defaultPrintQtyEnabled = _paymentEnabled
                && SessionFlow.isOn(appSettings.value("default_print_qty_enabled"))
        _defaultPrintQty = SessionFlow.defaultPrintQty(appSettings.value("default_print_qty"))
        _idleTimeoutMs = SessionFlow.idleTimeoutMs(appSettings.value("idle_timeout_seconds"))
    }

    Component.onCompleted: {
        _readOnceFlags()
        var rawPath = _rawPath()
        if (rawPath !== "" && _hasCamera)
            cameraController.setSessionStoragePath(rawPath)
        _createNewSession()
        if (_selfBoothEnabled)
            _pushRoot("SessionModePicker", { shell: shell })
        else
            _pushRoot("IdleScreen", { paymentEnabled: _paymentEnabled, eventData: eventData })
        console.log("[BoothSession] started for event", eventId, "studio:", _paymentEnabled,
                    "selfBooth:", _selfBoothEnabled, "merge:", _mergeFrameTypeEnabled,
                    "fixedQty:", _defaultPrintQtyEnabled ? _defaultPrintQty : 0,
                    "idleMs:", _idleTimeoutMs)
    }

    // ---- session ids ----

    function _createNewSession() {
        if (eventId <= 0)
            return
        var hwid = _hwid()
        if (hwid === "") {
            console.warn("[BoothSession] machine identifier not known yet; no session id")
            return
        }
        if (typeof sessionManager === "undefined" || !sessionManager) {
            console.warn("[BoothSession] no session manager; no session id")
            return
        }
        sessionId = String(sessionManager.createSession(eventId, hwid) || "")
        if (_hasCamera)
            cameraController.setCurrentSessionId(sessionId)
        console.log("[BoothSession] session id", sessionId)
    }

    Connections {
        target: session._hasIdentity ? machineIdentity : null
        ignoreUnknownSignals: true
        function onHwidChanged() {
            if (session.sessionId === "" && session.eventId > 0)
                session._createNewSession()
        }
    }

    // ---- stack helpers ----

    function _pageUrl(name) {
        var folder = String(pagesFolder)
        if (folder.length > 0 && folder.charAt(folder.length - 1) !== "/")
            folder += "/"
        return folder + name + ".qml"
    }

    function _pushRoot(name, props) {
        var page = sessionStack.push(_pageUrl(name), props, StackView.Immediate)
        if (!page) {
            console.error("[BoothSession] cannot create", name)
            return null
        }
        _wire(name, page)
        return page
    }

    function _push(name, props) {
        var page = sessionStack.push(_pageUrl(name), props)
        if (!page) {
            console.error("[BoothSession] cannot create", name)
            return null
        }
        _wire(name, page)
        return page
    }

    // A child page may lack a signal while it is being built: log, never throw.
    function _on(page, name, signalName, handler) {
        var sig = page ? page[signalName] : undefined
        if (!sig || typeof sig.connect !== "function") {
            console.warn("[BoothSession]", name, "has no signal", signalName)
            return
        }
        sig.connect(handler)
    }

    function _popToRoot() {
        if (sessionStack.depth <= 1)
            return
        sessionStack.find(function(item) {
            session._takeOverPrint(item)
            return false
        })
        sessionStack.pop(null)
        if (_heldForPrints.length === 0)
            _releaseAfterPrint()
    }

    function _whenPrintIsOut(fn) {
        if (!_holdForPrint) {
            fn()
            return
        }
        var list = _afterPrint.slice()
        list.push(fn)
        _afterPrint = list
    }

    function _releaseAfterPrint() {
        _holdForPrint = false
        _heldForPrints = []
        var strip = _deferredStrip
        _deferredStrip = null
        if (strip)
            strip(true) // nobody waits for it now: in the background
        var list = _afterPrint
        _afterPrint = []
        for (var i = 0; i < list.length; ++i)
            list[i]()
    }

    function _pop() {
        if (sessionStack.depth <= 1)
            return
        _takeOverPrint(sessionStack.currentItem)
        sessionStack.pop()
    }

    // ---- prints that outlive their page ----

    // A result page about to go hands a print the printer has not answered
    // yet to the printer manager, which counts it, searches for a printer on
    // a failure and tells the staff when a paid one fails for good.
    function _takeOverPrint(page) {
        if (!page || typeof page.handOverPrint !== "function")
            return
        var job = page.handOverPrint()
        if (!job || !_hasPrinter)
            return
        printerManager.followPrint(job.id, job)
        if (_holdForPrint) {
            var list = _heldForPrints.slice()
            list.push(job.id)
            _heldForPrints = list
        }
    }

    // A followed print of this visit ended: once none is left, the held work
    // goes (a print that failed for good holds nothing back).
    function _onFollowedPrintFinished(jobId) {
        var index = _heldForPrints.indexOf(jobId)
        if (index < 0)
            return
        var list = _heldForPrints.slice()
        list.splice(index, 1)
        _heldForPrints = list
        if (list.length === 0)
            _releaseAfterPrint()
    }

    Connections {
        target: session._heldForPrints.length > 0 && session._hasPrinter ? printerManager : null
        ignoreUnknownSignals: true
        function onFollowedPrintFinished(jobId, success, message) {
            session._onFollowedPrintFinished(jobId)
        }
    }

    // Runs fn once the running transition (if any) has finished.
    function _whenIdle(fn) {
        if (!sessionStack.busy) {
            fn()
            return
        }
        var list = _whenIdleCallbacks
        list.push(fn)
        _whenIdleCallbacks = list
    }

    function _callOnTop(functionName, args) {
        var top = sessionStack.currentItem
        if (top && typeof top[functionName] === "function") {
            top[functionName].apply(top, args)
            return true
        }
        console.warn("[BoothSession] page on top has no function", functionName)
        return false
    }

    function _wire(name, page) {
        switch (name) {
        case "IdleScreen":
            _on(page, name, "tapped", _onIdleTapped)
            _on(page, name, "homeClicked", function() { _gate(exitPinDialog) })
            _on(page, name, "settingsClicked", function() { _gate(settingsPinDialog) })
            _on(page, name, "galleryClicked", function() { _gate(galleryPinDialog) })
            _on(page, name, "cameraSettingsClicked",
                function() { _gate(cameraSettingsPinDialog) })
            break
        case "SessionModePicker":
            _on(page, name, "backClicked", function() { _gate(exitPinDialog) })
            _on(page, name, "photoboothChosen", function() {
                if (sessionStack.busy)
                    return
                if (_mergeFrameTypeEnabled)
                    _pushLayoutSelection()
                else
                    _push("FrameTypePicker", { shell: shell })
            })
            _on(page, name, "selfBoothChosen", function() {
                if (!sessionStack.busy)
                    _push("OptionTime", {})
            })
            break
        case "OptionTime":
            _on(page, name, "backClicked", function() {
                if (!sessionStack.busy)
                    _pop()
            })
            _on(page, name, "timeSelected", function(minutes) {
                if (!sessionStack.busy)
                    _push("LCaptureSelf", { selectedMinutes: minutes })
            })
            break
        case "LCaptureSelf":
            _on(page, name, "sessionDone", function(selfSessionId) {
                _push("QRCodeSelf", { sessionId: selfSessionId })
            })
            _on(page, name, "cameraFailed", _leaveSelfBooth)
            break
        case "QRCodeSelf":
            _on(page, name, "backClicked", _leaveSelfBooth)
            _on(page, name, "nextSession", _leaveSelfBooth)
            break
        case "FrameTypePicker":
            _on(page, name, "backClicked", function() {
                if (!sessionStack.busy)
                    _pop()
            })
            _on(page, name, "frameTypeChosen", _onFrameTypeChosen)
            break
        case "CollectionPicker":
            _on(page, name, "closeClicked", navigateToStart)
            _on(page, name, "backClicked", function() {
                if (!sessionStack.busy)
                    _pop()
            })
            _on(page, name, "collectionChosen", function(collectionId) {
                _selectedCollection = collectionId ? String(collectionId) : ""
                _applyCategoryShootingMode(_selectedCollection)
                _pushLayoutSelection()
            })
            break
        case "LayoutSelection":
            _on(page, name, "closeClicked", navigateToStart)
            _on(page, name, "backClicked", function() {
                if (!sessionStack.busy)
                    _pop()
            })
            _on(page, name, "layoutSelected", _onLayoutSelected)
            break
        case "PrintQuantityScreen":
            _on(page, name, "closeClicked", navigateToStart)
            _on(page, name, "backClicked", function() {
                if (!sessionStack.busy)
                    _pop()
            })
            _on(page, name, "continueClicked", function(copies, total, isCut) {
                _selectedPrintCopies = copies
                _selectedTotalPrice = total
                _orderChosen()
            })
            break
        case "PaymentHubScreen":
            _hubPage = page
            _on(page, name, "backClicked", function() {
                if (sessionStack.busy)
                    return
                // A paid order goes on to the capture: the transfer is booked.
                var hub = page as PaymentHubScreen
                if (hub && hub.paid)
                    return
                _takeHubCash()
                _pop()
            })
            _on(page, name, "voucherDiscountApplied", _onVoucherDiscountApplied)
            _on(page, name, "voucherFreeComplete", _onVoucherFreeComplete)
            _on(page, name, "voucherPaidComplete", _onVoucherPaidComplete)
            _on(page, name, "cashPaymentComplete", _onCashPaymentComplete)
            _on(page, name, "qrPaymentComplete", _onQrPaymentComplete)
            break
        case "CaptureScreen":
            _on(page, name, "closeClicked", navigateToStart)
            _on(page, name, "sessionFinished", function(photos, collagePath, upload) {
                allCapturedPhotos = SessionFlow.toArray(photos)
                uploadPhotos = SessionFlow.toArray(upload)
                handleSessionCompletion(photos, collagePath, [])
            })
            _on(page, name, "manualCaptureFinished", function(photos, upload) {
                allCapturedPhotos = SessionFlow.toArray(photos)
                uploadPhotos = SessionFlow.toArray(upload)
                _pushArrangement()
            })
            break
        case "PhotoCompositionScreen":
            _on(page, name, "closeClicked", navigateToStart)
            _on(page, name, "backClicked", function() {
                _pop()
                _whenIdle(function() {
                    _callOnTop("resetSessionCountdown", [])
                })
            })
            _on(page, name, "retakeRequested", function(index) {
                pendingRetakeIndex = index
                _pop()
                _whenIdle(function() {
                    if (index >= 0)
                        _callOnTop("retakePhoto", [index])
                    else
                        console.warn("[BoothSession] retake of an invalid index", index)
                })
            })
            _on(page, name, "sessionFinished", function(photos, collagePath, transforms) {
                handleSessionCompletion(photos, collagePath, transforms)
            })
            break
        case "FilterScreen":
            _on(page, name, "closeClicked", navigateToStart)
            _on(page, name, "filterComplete", _onFilterComplete)
            break
        case "ResultScreen":
            _on(page, name, "finished", function() {
                _endVisit("visit finished")
                _createNewSession()
                _resultScreenPopTimer.restart()
            })
            _on(page, name, "backClicked", function() {
                _pop()
                if (_heldForPrints.length === 0)
                    _releaseAfterPrint()
            })
            // The visit's print is at the spooler: held work may go. A failed
            // print is searched for and sent again, so the work keeps waiting
            // (at the latest until the result page is left).
            _on(page, name, "printSent", function() {
                if (_holdForPrint)
                    _releaseAfterPrint()
            })
            _on(page, name, "qrCodeClicked", function() {
                _push("QRScreen", {
                    sessionId: page.sessionId !== undefined ? page.sessionId : sessionId,
                    uploadedUrl: page.uploadedUrl !== undefined ? page.uploadedUrl : "",
                    eventId: eventId,
                    hwid: _hwid()
                })
            })
            break
        case "GalleryScreen":
            _on(page, name, "backClicked", _pop)
            break
        case "QRScreen":
            _on(page, name, "backClicked", _pop)
            _on(page, name, "nextSessionClicked", function() {
                _endVisit("visit finished")
                _createNewSession()
                _popToRoot()
            })
            break
        }
    }

    // ---- routes ----

    function _onIdleTapped() {
        if (sessionStack.busy)
            return
        _endedVisitId = ""
        // The guest's visit starts: a note the validator takes from now on
        // is credited to it.
        _openVisit()
        if (_paymentEnabled && !_mergeFrameTypeEnabled)
            _push("FrameTypePicker", { shell: shell })
        else
            _pushLayoutSelection()
    }

    function _onFrameTypeChosen(frameType) {
        _selectedFrameType = frameType ? String(frameType) : "10x15"
        if (SessionFlow.isOn(appSettings.value("frame_category_enabled"))
                && String(appSettings.value("frame_categories")) !== "")
            _push("CollectionPicker", { shell: shell })
        else
            _pushLayoutSelection()
    }

    function _pushLayoutSelection() {
        _push("LayoutSelection", {
            eventId: eventId,
            collectionId: _selectedCollection,
            showBackButton: _paymentEnabled,
            frameType: (_paymentEnabled && !_mergeFrameTypeEnabled) ? _selectedFrameType : "",
            shell: shell
        })
    }

    function _onLayoutSelected(path, slots, printLabel, printPrice) {
        if (sessionStack.busy)
            return
        if (_hasEventManager && eventId > 0)
            eventManager.updateEventLayout(eventId, path)
        _refreshEventData()
        _selectedLayoutPath = path ? String(path) : ""
        _selectedLayoutSlots = slots > 0 ? slots : 3
        // A stored price that does not read must not make the visit free: the
        // quantity page shows the operator's warning and lets nobody go on.
        var defaultPrice = _paymentEnabled && _defaultPrintQtyEnabled
                ? _resolveDefaultPrintPrice(_defaultPrintQty, _autoCut()) : -1
        if (defaultPrice >= 0) {
            _selectedPrintCopies = _defaultPrintQty
            _selectedTotalPrice = defaultPrice
            _orderChosen()
        } else if (_paymentEnabled) {
            _push("PrintQuantityScreen", {
                layoutPath: _selectedLayoutPath,
                slotCount: _selectedLayoutSlots,
                eventAutoCut: _autoCut(),
                shell: shell
            })
        } else {
            _push("CaptureScreen", _captureProps(_selectedLayoutSlots))
        }
    }

    function _resolveDefaultPrintPrice(qty, autoCut) {
        var suffix = autoCut ? "cut" : "nocut"
        // No stored table reads as "", which the calculator prices by its default table.
        var text = appSettings.value("print_options_" + suffix)
        var option4 = SessionFlow.isOn(appSettings.value("print_option4_" + suffix + "_enabled"))
        var result = paymentCalculator.priceFor(text, option4, qty)
        if (!result.valid) {
            console.warn("[BoothSession] stored price table unreadable: print_options_" + suffix)
            return -1
        }
        // A number the owner put no price on never makes a visit free: the
        // guest chooses a priced number on the quantity page instead.
        if (!result.matched) {
            console.warn("[BoothSession] no price option for", qty,
                         "copies; the guest chooses on the quantity page")
            return -1
        }
        return result.price
    }

    function _applyCategoryShootingMode(category) {
        if (!eventData || eventId <= 0 || !_hasEventManager)
            return
        var mode = SessionFlow.isOn(appSettings.value("cate_template_" + category)) ? 2 : 1
        var count = Number(_eventField("manualPhotoCount", 0)) || 0
        if (eventManager.updateShootingMode(eventId, mode, count))
            _refreshEventData()
    }

    function _captureProps(totalPhotos) {
        return {
            eventId: eventId,
            eventData: eventData,
            totalPhotos: totalPhotos,
            sessionPath: _rawPath(),
            sessionId: sessionId,
            _paymentEnabled: _paymentEnabled
        }
    }

    // Studio mode: the capture page sits right on the root, so the guest
    // cannot go back into the paid pages.
    function _goToCaptureScreen() {
        if (sessionStack.depth > 1)
            sessionStack.pop(null, StackView.Immediate)
        _push("CaptureScreen", _captureProps(_selectedLayoutSlots))
    }

    function _clearVoucher() {
        _voucherCode = ""
        _voucherType = ""
        _voucherValue = 0
    }

    function navigateToStart() {
        _endVisit("back to the start")
        _selectedFrameType = "10x15"
        _selectedCollection = ""
        _clearVoucher()
        _popToRoot()
        // The next guest is a visit of their own: work the one that ended
        // still has in flight (a late photo, a strip, a transfer) is matched
        // by the old id and never reaches the new guest.
        _createNewSession()
    }

    function _leaveSelfBooth() {
        _restoreEventCameraContext()
        _popToRoot()
    }

    function _restoreEventCameraContext() {
        var rawPath = _rawPath()
        if (rawPath !== "" && _hasCamera)
            cameraController.setSessionStoragePath(rawPath)
        _createNewSession()
    }

    // ---- payment ----

    function _pushPayment() {
        var cash = SessionFlow.isOn(appSettings.value("cash_payment_enabled"))
        var transfer = SessionFlow.isOn(appSettings.value("bank_transfer_enabled"))
        // With every way to pay switched off the guest could never go on.
        if (!cash && !transfer && !_voucherEnabled)
            transfer = true
        var visit = _openVisit()
        if (visit) {
            visit.setOrder("session", _selectedPrintCopies, _selectedTotalPrice)
            _paymentRef = String(visit.paymentReference())
        } else if (_paymentRef === "" && _hasEventManager) {
            _paymentRef = eventManager.newPaymentReference()
        }
        var props = {
            eventId: eventId,
            eventData: eventData,
            sessionId: sessionId,
            totalPrice: _selectedTotalPrice,
            printCopies: _selectedPrintCopies,
            voucherEnabled: _voucherEnabled,
            cashEnabled: cash,
            qrEnabled: transfer
        }
        if (_paymentRef !== "")
            props.paymentRef = _paymentRef
        props.referenceFromVisit = visit !== null
        var page = _push("PaymentHubScreen", props)
        if (page && page.totalPrice !== undefined)
            page.totalPrice = Qt.binding(function() { return session._selectedTotalPrice })
        if (page && page.printCopies !== undefined)
            page.printCopies = Qt.binding(function() { return session._selectedPrintCopies })
        // Cash the guest put in on an earlier payment page of this visit.
        if (page && page.cashHeld !== undefined && _sessionCash > 0) {
            page.cashHeld = _sessionCash
            _sessionCash = 0
        }
        var hub = page as PaymentHubScreen
        if (hub && _voucherCode !== "")
            hub.markVoucherApplied(_voucherCode)
    }

    // The guest chose what to print: nothing to pay goes to capture, else to
    // the payment page. A voucher redeemed on an earlier payment page of this
    // visit (the guest went back and chose again) still counts.
    function _orderChosen() {
        var visit = _openVisit()
        // A transfer made before the guest went back paid the order meanwhile:
        // the guest goes on with the order as it was paid.
        if (visit && visit.orderPaid) {
            _selectedPrintCopies = visit.orderCopies
            _paymentRef = ""
            _clearVoucher()
            _goToCaptureScreen()
            return
        }
        if (visit)
            visit.setOrder("session", _selectedPrintCopies, _selectedTotalPrice)
        if (_voucherCode !== "") {
            var order = paymentCalculator.applyVoucher(_selectedTotalPrice, _selectedPrintCopies,
                                                       _voucherType, _voucherValue)
            _selectedTotalPrice = order.amountDue
            _selectedPrintCopies = order.copies
            if (_selectedTotalPrice <= 0) {
                _onVoucherFreeComplete(_voucherCode)
                return
            }
        }
        if (_selectedTotalPrice <= 0) {
            // Nothing to pay: cash the guest fed on an earlier payment page of
            // this visit is owed back now, never handed to the next guest.
            _bookPayment("free", "", 0)
            _paymentRef = ""
            _goToCaptureScreen()
        } else {
            _pushPayment()
        }
    }

    // Redeems a voucher for this visit; "" when done, else why not.
    function _redeemVoucher(code, paidAmount) {
        if (!_hasEventManager)
            return "Không dùng được voucher"
        if (eventManager.redeemVoucher(code, sessionId, paidAmount, eventId))
            return ""
        var check = eventManager.validateVoucher(code)
        var reason = check && !check.valid && check.error
                ? String(check.error) : "Không dùng được voucher, vui lòng thử lại"
        console.warn("[BoothSession] voucher " + code + " not redeemed: " + reason)
        return reason
    }

    // Holds the voucher for this visit's order; "" when held, else why not.
    function _reserveVoucher(code) {
        var visit = _openVisit()
        if (visit) {
            var held = String(visit.holdVoucher(code))
            if (held !== "")
                console.warn("[BoothSession] voucher " + code + " not held: " + held)
            return held
        }
        if (!_hasEventManager)
            return "Không dùng được voucher"
        if (eventManager.reserveVoucher(code, sessionId))
            return ""
        var check = eventManager.validateVoucher(code)
        var reason = check && !check.valid && check.error
                ? String(check.error) : "Không dùng được voucher, vui lòng thử lại"
        console.warn("[BoothSession] voucher " + code + " not redeemed: " + reason)
        return reason
    }

    // The order is paid: the held voucher is spent on it.
    function _redeemHeldVoucher(paidAmount) {
        // The visit redeems it with the order's rows, in one transaction.
        if (_voucherCode === "" || !_hasEventManager || _hasVisitBook)
            return
        if (!eventManager.redeemVoucher(_voucherCode, sessionId, paidAmount, eventId))
            console.warn("[BoothSession] held voucher " + _voucherCode
                         + " could not be redeemed for the paid order")
    }

    // The visit ends unpaid: its held voucher is free for others again.
    function _releaseVoucher(reason) {
        var visit = _currentVisit()
        if (visit) {
            visit.releaseVoucher()
        } else if (_voucherCode !== "" && _hasEventManager) {
            eventManager.releaseVoucher(_voucherCode, sessionId)
            console.log("[BoothSession] visit ended (" + reason + "); voucher " + _voucherCode
                        + " released unused")
        }
        _clearVoucher()
    }

    // However a visit ends, its money is settled before the next guest comes:
    // the cash it holds is booked, its voucher hold let go, its transfer
    // reference dropped.
    function _endVisit(reason) {
        var visit = _currentVisit()
        if (_hasVisitBook) {
            // The visit books what it holds and lets its hold go; the pages'
            // and the validator's counters only start again at zero.
            _takeHubCash()
            _sessionCash = 0
            _takeOverpaid()
            if (visit)
                visit.end(reason)
            _clearVoucher()
        } else {
            _abandonCash(reason)
            _releaseVoucher(reason)
        }
        _paymentRef = ""
        _endedVisitId = sessionId
    }

    // The visit of this guest in C++, opened at the first money step.
    function _openVisit() {
        if (!_hasVisitBook || sessionId === "")
            return null
        return visitBook.visit(sessionId, eventId, _eventName())
    }

    function _currentVisit() {
        return _hasVisitBook && sessionId !== "" ? visitBook.find(sessionId) : null
    }

    // A note the validator stacked while no page takes money (after a visit
    // ended, or between its payment and its end) is owed back on a row of
    // its own, under the visit it came after.
    function _bookLooseNote() {
        // The visits book such a note themselves, as the validator takes it.
        if (_hasVisitBook) {
            if (_hubPage === null && (sessionStack.currentItem as GalleryScreen) === null)
                _takeOverpaid()
            return
        }
        // The payment pages (this visit's, the gallery's re-print) book the
        // notes stacked beside them themselves.
        var gallery = sessionStack.currentItem as GalleryScreen
        if (_hubPage !== null || gallery !== null)
            return
        var overpaid = _takeOverpaid()
        if (overpaid <= 0)
            return
        var visit = _endedVisitId !== "" ? _endedVisitId : sessionId
        var rows = paymentCalculator.revenueRowsFor({
            outcome: "abandoned", copies: 0, amountDue: 0, cash: 0, overpaid: overpaid,
            source: "session"
        })
        for (var i = 0; i < rows.length && _hasEventManager; ++i) {
            var r = rows[i]
            eventManager.logRevenue(eventId, _eventName(), visit, r.printCount,
                                    r.amountRequired, r.cashReceived, r.transferAmount,
                                    r.changeAmount, r.paymentMethod, "", r.source, r.note)
        }
        console.warn("[BoothSession] note stacked outside a payment:", overpaid,
                     "VND; booked as owed back for visit", visit)
    }

    function _eventName() { return String(_eventField("name", "")) }

    // The pages come by URL from pagesFolder, so a test's stand-in may be no
    // payment page at all: such a page holds no cash.
    function _takeHubCash() {
        var page = _hubPage as PaymentHubScreen
        if (page)
            _sessionCash += page.takeCash()
    }

    // Whether a guest is paying cash on the page: the payment page's own or
    // the gallery's re-print.
    function _cashOpenOn(page) {
        var hub = page as PaymentHubScreen
        if (hub)
            return hub.cashOpen
        var gallery = page as GalleryScreen
        return gallery !== null && gallery.cashOpen
    }

    function _takeOverpaid() {
        if (typeof billAcceptor === "undefined" || !billAcceptor)
            return 0
        if (typeof billAcceptor.takeOverpaidAmount === "function")
            return billAcceptor.takeOverpaidAmount()
        return Number(billAcceptor.overpaidAmount) || 0
    }

    // Books how the payment ended, with every dong the validator took in
    // this visit; returns the cash booked.
    function _bookPayment(outcome, code, cashSeen, transferAmount) {
        var visit = _openVisit()
        if (visit) {
            // The visit books every note it was credited; the counters reset.
            _takeHubCash()
            _sessionCash = 0
            _takeOverpaid()
            if (outcome !== "transfer") {
                var refused = String(visit.bookOrder(outcome, code || "", cashSeen || 0))
                if (refused !== "")
                    return refused
            }
            return ""
        }
        _takeHubCash()
        var cash = Math.max(_sessionCash, cashSeen || 0)
        _sessionCash = 0
        var overpaid = _takeOverpaid()
        var rows = paymentCalculator.revenueRowsFor({
            outcome: outcome, copies: _selectedPrintCopies, amountDue: _selectedTotalPrice,
            cash: cash, overpaid: overpaid, voucherCode: code || "", source: "session",
            transferAmount: transferAmount || 0
        })
        for (var i = 0; i < rows.length && _hasEventManager; ++i) {
            var r = rows[i]
            eventManager.logRevenue(eventId, _eventName(), sessionId, r.printCount,
                                    r.amountRequired, r.cashReceived, r.transferAmount,
                                    r.changeAmount, r.paymentMethod, "", r.source, r.note)
        }
        return cash + overpaid
    }

    // The visit ends without a paid order: cash taken so far still goes
    // into the books, and the operator is told.
    function _abandonCash(reason) {
        _takeHubCash()
        var overpaid = typeof billAcceptor !== "undefined" && billAcceptor
                ? Number(billAcceptor.overpaidAmount) || 0 : 0
        if (_sessionCash <= 0 && overpaid <= 0)
            return
        var amount = _bookPayment("abandoned", "", 0)
        console.warn("[BoothSession] visit ended (" + reason + ") with cash received:", amount,
                     "VND; booked as a cash row without prints")
    }

    // A discount or print voucher is redeemed as it takes effect, so that it
    // works once; one that cannot be redeemed changes nothing.
    function _onVoucherDiscountApplied(code, voucherType, value) {
        var refused = _reserveVoucher(String(code))
        if (refused !== "") {
            var hub = _hubPage as PaymentHubScreen
            if (hub)
                hub.refuseVoucher(refused)
            return
        }
        _voucherCode = code ? String(code) : ""
        _voucherType = voucherType ? String(voucherType) : ""
        _voucherValue = value || 0
        var order = paymentCalculator.applyVoucher(_selectedTotalPrice, _selectedPrintCopies,
                                                   _voucherType, _voucherValue)
        _selectedTotalPrice = order.amountDue
        _selectedPrintCopies = order.copies
        var visit = _currentVisit()
        if (visit)
            visit.setOrder("session", _selectedPrintCopies, _selectedTotalPrice)
    }

    function _onVoucherFreeComplete(code) {
        // Held since it was applied; the order is now paid by it.
        _redeemHeldVoucher(0)
        _bookPayment("free", code, 0)
        _paymentRef = ""
        _clearVoucher()
        _goToCaptureScreen()
    }

    function _onVoucherPaidComplete(code, amount) {
        var refused = _hasVisitBook ? _bookPayment("voucher", String(code), amount)
                                    : _redeemVoucher(String(code), amount)
        if (refused !== "") {
            var hub = _hubPage as PaymentHubScreen
            if (hub)
                hub.refuseVoucher(refused)
            return
        }
        if (!_hasVisitBook)
            _bookPayment("voucher", code, 0)
        _paymentRef = ""
        _clearVoucher()
        _goToCaptureScreen()
    }

    function _onCashPaymentComplete(received) {
        _redeemHeldVoucher(received)
        _bookPayment("cash", "", received)
        _paymentRef = ""
        _clearVoucher()
        _goToCaptureScreen()
    }

    function _onQrPaymentComplete() {
        var hub = _hubPage as PaymentHubScreen
        var transferred = hub ? hub.transferAmount : 0
        _redeemHeldVoucher(transferred)
        _bookPayment("transfer", "", 0, transferred)
        _paymentRef = ""
        _clearVoucher()
        _goToCaptureScreen()
    }

    // ---- after shooting ----

    function _pushArrangement() {
        var template = Number(_eventField("shootingMode", 0)) === 2
        var newPhotos = SessionFlow.toArray(allCapturedPhotos)
        _push("PhotoCompositionScreen", {
            eventId: eventId,
            eventData: eventData,
            layoutPath: _selectedLayout(),
            frameType: _paymentEnabled ? _selectedFrameType : "",
            collectionId: _paymentEnabled ? _selectedCollection : "",
            capturedPhotos: SessionFlow.arrangementPhotos(newPhotos, uploadPhotos),
            sessionId: sessionId,
            newPhotoIndex: pendingRetakeIndex,
            preAssignedPhotos: template ? newPhotos : []
        })
        pendingRetakeIndex = -1
        // The arrangement and result pages show no live view: it stops as soon
        // as the capture page lets go of it (a retake starts it again).
        if (_hasCamera)
            cameraController.stopLiveViewOnceUnwatched()
    }

    function handleSessionCompletion(photos, collagePath, transforms) {
        // Anything still held from an earlier visit goes now; this visit's
        // background work waits for its print.
        _releaseAfterPrint()
        _holdForPrint = true
        _printStripShown = false
        var shots = SessionFlow.toArray(photos)
        var moves = SessionFlow.toArray(transforms)
        var collage = collagePath ? String(collagePath) : ""
        var upload = uploadPhotos.length > 0 ? uploadPhotos
                   : (allCapturedPhotos.length > 0 ? allCapturedPhotos : shots)
        var saving = eventId > 0 && sessionId !== "" && _hasEventManager
        if (saving)
            eventManager.saveSessionPhotosAsync(eventId, upload, sessionId)

        if (SessionFlow.isOn(appSettings.value("video_enabled"))) {
            var videoPhotos = allCapturedPhotos.length > 0 ? allCapturedPhotos : shots
            if (videoPhotos.length > 0 && saving) {
                _pendingVideoPhotos = SessionFlow.toArray(videoPhotos)
                _pendingVideoEventId = eventId
                _pendingVideoSessionId = sessionId
                _pendingVideoRes = SessionFlow.videoResolution(
                            appSettings.value("video_resolution"),
                            appSettings.defaultValue("video_resolution"))
            } else if (videoPhotos.length > 0) {
                // No save runs, so no completion would ever release the request.
                console.warn("[BoothSession] no session id; the session video is skipped")
            }
        }

        if (SessionFlow.isOn(appSettings.value("timelapse_enabled")) && eventId > 0
                && sessionId !== "" && _hasEventManager) {
            // An encode as heavy as the session video's: after the print too.
            var timelapseEvent = eventId
            var timelapseSession = sessionId
            _whenPrintIsOut(function() {
                eventManager.createTimelapseFromSession(timelapseEvent, timelapseSession)
            })
        }

        _refreshEventData()

        if (SessionFlow.isOn(appSettings.value("filter_enabled"))) {
            _pendingPhotos = shots
            _pendingTransforms = moves
            var autoCut = _autoCut()
            _previewUpdateFilter = autoCut
            _filterPage = _push("FilterScreen", {
                collagePath: collage,
                layoutPath: _selectedLayout(),
                eventId: eventId,
                eventData: eventData,
                photos: shots,
                transforms: moves,
                sessionId: sessionId,
                _previewLoading: autoCut
            })
            if (autoCut && _hasEventManager)
                eventManager.processCollageNoCutAsync(eventId, shots, moves, sessionId)
            return
        }
        uploadCollageToS3(collage)
        pushToResultScreen(shots, collage, moves, "")
    }

    function _onFilterComplete(finalPath, filteredStrip) {
        var path = finalPath ? String(finalPath) : ""
        if (sessionId !== "" && path !== "" && _hasEventManager)
            eventManager.updateSessionCollagePath(sessionId, path)
        uploadCollageToS3(path)
        pushToResultScreen(_pendingPhotos, path, _pendingTransforms,
                           filteredStrip ? String(filteredStrip) : "")
    }

    function pushToResultScreen(photos, collagePath, transforms, displayHint) {
        var hint = displayHint ? String(displayHint) : ""
        // A cut sheet made with its strip at print size shows that strip from
        // the start: the sheet would be decoded only to be replaced at once.
        var keptStrip = ""
        if (hint === "" && _autoCut() && _printerCuts() && _hasEventManager
                && typeof eventManager.keptPrintStrip === "function")
            keptStrip = String(eventManager.keptPrintStrip(eventId, SessionFlow.toArray(photos),
                                                           SessionFlow.toArray(transforms)))
        _push("ResultScreen", {
            photos: SessionFlow.toArray(photos),
            collagePath: collagePath,
            displayPath: hint !== "" ? hint : (keptStrip !== "" ? keptStrip : collagePath),
            eventId: eventId,
            eventData: eventData,
            sessionId: sessionId,
            hwid: _hwid(),
            prePaymentDone: _paymentEnabled,
            prePaymentCopies: _selectedPrintCopies,
            prePaymentCutMode: _autoCut(),
            shell: shell
        })
        // The uncut strip replaces the displayed sheet when it is ready; a
        // filtered strip is never replaced by an unfiltered one. A cut sheet
        // first gets its strip at print size straight from the photos (what
        // the stamps and the print need, in a fraction of the time); the 40 MP
        // strip follows once the print is out.
        if (_autoCut() && hint === "" && _hasEventManager) {
            var shots = SessionFlow.toArray(photos)
            var moves = SessionFlow.toArray(transforms)
            var visitEvent = eventId
            var visitSession = sessionId
            var makeStrip = function(background) {
                eventManager.processCollageNoCutAsync(visitEvent, shots, moves, visitSession,
                                                      background === true)
            }
            // A printer that does not cut prints the uncut strip itself: it is
            // made at once, as the page needs it.
            if (!_printerCuts()) {
                makeStrip()
                return
            }
            _deferredStrip = makeStrip
            if (keptStrip !== "")
                _printStripShown = true
            else
                eventManager.composePrintStripAsync(eventId, shots, moves, sessionId)
            if (!_holdForPrint)
                _releaseAfterPrint()
        }
    }

    function _printerCuts() {
        return typeof printerConfig !== "undefined" && !!printerConfig && !!printerConfig.cutMode
    }

    // The strip at print size: shown and stamped at once. Without it the 40 MP
    // strip is made now, as the print needs it.
    function _onPrintStripComposed(path, visitId) {
        if (!_isThisVisit(visitId, "strip at print size"))
            return
        var top = _pageOfVisit(visitId)
        var file = path ? String(path) : ""
        if (file === "") {
            console.warn("[BoothSession] no strip at print size; making the uncut strip now")
            var strip = _deferredStrip
            _deferredStrip = null
            if (strip)
                strip()
            return
        }
        if (top && typeof top.updateDisplayPath === "function") {
            _printStripShown = true
            top.updateDisplayPath(file, visitId)
        }
    }

    // A strip is made for one visit and named by it: only a page of that
    // visit, on top, takes it. A late strip of an earlier visit (made after
    // its print, or after its session closed) is left alone.
    function _isThisVisit(visitId, what) {
        var visit = visitId ? String(visitId) : ""
        if (visit !== "" && visit === sessionId)
            return true
        console.log("[BoothSession] the", what, "of visit", visit === "" ? "(none)" : visit,
                    "is not this visit's; left alone")
        return false
    }
    function _pageOfVisit(visitId) {
        return _ifOfVisit(sessionStack.currentItem, String(visitId))
    }
    function _ifOfVisit(page, visit) {
        return page && page.sessionId === visit ? page : null
    }

    function uploadCollageToS3(path) {
        if (sessionId === "" || !path)
            return
        if (typeof s3Uploader === "undefined" || !s3Uploader) {
            console.warn("[BoothSession] no uploader; collage not uploaded")
            return
        }
        var local = FileUrl.toLocalPath(path)
        s3Uploader.setCurrentEventRawPath(_rawPath())
        s3Uploader.uploadCollage(local, _hwid(), eventId, sessionId)
    }

    Connections {
        target: session._hasEventManager ? eventManager : null
        ignoreUnknownSignals: true
        function onSessionPhotosSaved() {
            if (session._pendingVideoPhotos.length === 0)
                return
            var photos = session._pendingVideoPhotos
            var id = session._pendingVideoEventId
            var sid = session._pendingVideoSessionId
            var res = session._pendingVideoRes
            session._pendingVideoPhotos = []
            session._pendingVideoEventId = -1
            session._pendingVideoSessionId = ""
            session._pendingVideoRes = 1920
            session._whenPrintIsOut(function() {
                eventManager.createVideoFromSession(id, sid, photos, res)
            })
        }
        function onPreviewReady(previewPath, visitId) {
            session._onPreviewReady(previewPath, visitId)
        }
        function onPrintStripComposed(path, visitId) {
            session._onPrintStripComposed(path, visitId)
        }
    }

    function _onPreviewReady(previewPath, visitId) {
        if (!_isThisVisit(visitId, "uncut strip"))
            return
        var top = _pageOfVisit(visitId)
        var path = previewPath ? String(previewPath) : ""
        if (_previewUpdateFilter) {
            _previewUpdateFilter = false
            if (top && top === _filterPage) {
                top._previewLoading = false
                if (path !== "")
                    top.collagePath = path
                else
                    console.warn("[BoothSession] uncut strip failed; the filter keeps the sheet")
            }
            return
        }
        // A page showing the strip at print size keeps it: the larger strip
        // would only be shown smaller, and its stamps are already at hand.
        if (_printStripShown)
            return
        if (path !== "" && top && typeof top.updateDisplayPath === "function")
            top.updateDisplayPath(path, visitId)
        else if (path === "" && top && typeof top.stripUnavailable === "function")
            top.stripUnavailable()
    }

    // ---- operator gates ----

    function _gate(dialog) {
        if (SessionFlow.isOn(appSettings.value("security_enabled")))
            dialog.open()
        else
            dialog.action()
    }

    function _openSettings(initialTab) {
        if (!shell) {
            console.warn("[BoothSession] the window cannot open the settings page")
            return
        }
        shell.settingsRequested(eventId, initialTab === undefined ? 0 : initialTab)
    }

    function _defaultPin() {
        return shell ? shell.defaultAdminPin : ""
    }

    AdminPinDialog {
        id: exitPinDialog
        objectName: "exitPinDialog"
        subtitle: "Yêu cầu xác thực để thoát sự kiện"
        defaultPin: session._defaultPin()
        function action() { session.exitSession() }
        onAccepted: action()
    }

    AdminPinDialog {
        id: galleryPinDialog
        objectName: "galleryPinDialog"
        subtitle: "Yêu cầu xác thực để xem ảnh"
        defaultPin: session._defaultPin()
        function action() {
            session._push("GalleryScreen", {
                eventId: session.eventId,
                eventData: session.eventData,
                hwid: session._hwid()
            })
        }
        onAccepted: action()
    }

    AdminPinDialog {
        id: settingsPinDialog
        objectName: "settingsPinDialog"
        subtitle: "Yêu cầu xác thực để vào Cài đặt"
        defaultPin: session._defaultPin()
        function action() { session._openSettings() }
        onAccepted: action()
    }

    AdminPinDialog {
        id: cameraSettingsPinDialog
        objectName: "cameraSettingsPinDialog"
        subtitle: "Yêu cầu xác thực để vào Cài đặt Máy ảnh"
        defaultPin: session._defaultPin()
        function action() { session._openSettings(1) }
        onAccepted: action()
    }

    // ---- idle return ----

    function _armIdleTimer() {
        if (_idleTimeoutMs <= 0)
            return
        if (sessionStack.depth > 1)
            idleReturnTimer.restart()
        else
            idleReturnTimer.stop()
    }

    Timer {
        id: idleReturnTimer
        objectName: "idleReturnTimer"
        interval: Math.max(1, session._idleTimeoutMs)
        repeat: false
        onTriggered: {
            if (sessionStack.depth <= 1 || sessionStack.busy)
                return
            // A guest in the middle of paying cash (here or on the gallery's
            // re-print), or whose transfer has just been booked, is never
            // sent away.
            var hub = session._hubPage as PaymentHubScreen
            if (session._cashOpenOn(session._hubPage)
                    || session._cashOpenOn(sessionStack.currentItem)
                    || (hub !== null && hub.paid)) {
                restart()
                return
            }
            // Nor is a guest whose paid photos failed at the printer: the
            // result page waits for them to print again.
            var result = sessionStack.currentItem as ResultScreen
            if (result && result.paidPrintFailed) {
                restart()
                return
            }
            console.log("[BoothSession] no guest activity for", session._idleTimeoutMs,
                        "ms; back to the start")
            session._endVisit("idle return")
            session._restoreEventCameraContext()
            session._popToRoot()
        }
    }

    // A pop issued while the result page's push is still completing is
    // refused, so the return after the result page waits past the 200 ms
    // transition.
    Timer {
        id: _resultScreenPopTimer
        objectName: "resultScreenPopTimer"
        interval: 300
        repeat: false
        onTriggered: session._popToRoot()
    }

    Connections {
        target: session._hasCamera ? cameraController : null
        ignoreUnknownSignals: true
        function onCaptureCompleted() { session._armIdleTimer() }
    }

    // A guest feeding notes is active.
    Connections {
        target: typeof billAcceptor !== "undefined" ? billAcceptor : null
        ignoreUnknownSignals: true
        function onBillAccepted() { session._armIdleTimer() }
        function onOverpaymentReceived() {
            session._armIdleTimer()
            session._bookLooseNote()
        }
    }

    Component.onDestruction: {
        _endVisit("session closed")
        // The last visit's uncut strip and video are still made.
        _releaseAfterPrint()
    }

    StackView {
        id: sessionStack
        objectName: "sessionStack"
        anchors.fill: parent
        // The failed-print notice has a band of its own below the pages, so
        // it never covers a guest's controls.
        anchors.bottomMargin: failedNoticeBand.visible ? failedNoticeBand.height
                                                         + 2 * failedNoticeBand.anchors.bottomMargin
                                                       : 0

        onDepthChanged: session._armIdleTimer()
        onBusyChanged: {
            if (busy || session._whenIdleCallbacks.length === 0)
                return
            var callbacks = session._whenIdleCallbacks
            session._whenIdleCallbacks = []
            for (var i = 0; i < callbacks.length; ++i)
                callbacks[i]()
        }

        pushEnter: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: session.transitionMs }
        }
        pushExit: Transition {
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: session.transitionMs }
        }
        popEnter: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: session.transitionMs }
        }
        popExit: Transition {
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: session.transitionMs }
        }
        replaceEnter: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: session.transitionMs }
        }
        replaceExit: Transition {
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: session.transitionMs }
        }
    }

    // A paid print of an earlier visit that failed for good: shown over
    // whatever page shows until the staff dismiss it with the admin PIN in
    // the printer settings (a guest's tap cannot take it away).
    readonly property string failedPrintNotice: _hasPrinter
                                                && printerManager.failedPrintNotice !== undefined
                                                ? String(printerManager.failedPrintNotice) : ""
    Rectangle {
        id: failedNoticeBand
        objectName: "failedPrintNotice"
        visible: session.failedPrintNotice !== ""
        z: 999
        // At the bottom edge: the pages keep their settings and home
        // controls at the top, which the staff need to see to the printer.
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottomMargin: 6
        width: Math.min(parent.width - 24, noticeRow.implicitWidth + 32)
        height: noticeRow.implicitHeight + 12
        radius: 8
        color: "#B71C1C"
        Row {
            id: noticeRow
            anchors.centerIn: parent
            spacing: 16
            Text {
                objectName: "failedPrintNoticeText"
                width: Math.min(implicitWidth, session.width - 220)
                anchors.verticalCenter: parent.verticalCenter
                text: "⚠ " + session.failedPrintNotice
                color: "white"
                font.pixelSize: 18
                wrapMode: Text.WordWrap
            }
        }
    }

    // Every press anywhere re-arms the idle return and goes on to the page.
    MouseArea {
        objectName: "activityLayer"
        anchors.fill: parent
        z: 1000
        onPressed: (mouse) => {
            session._armIdleTimer()
            mouse.accepted = false
        }
    }
}
