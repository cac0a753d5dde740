pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import "../../components"
import "../../components/result"
import "../../components/result/ArrangementLogic.js" as Arrange
import "../../components/result/OverlayLogic.js" as Overlay
import "../../js/FileUrl.js" as FileUrl
import "../../theme"

// The last page of a guest session: the composed result with the QR and
// date-time stamps to place, printing, the gallery QR code and the way to the
// next guest. Event mode (free flow) prints from a dialog as often as the
// guest likes; studio mode prints the paid photos exactly once.
Item {
    id: page
    objectName: "resultScreen"

    // ---- inputs from the session controller ----
    property var photos: []
    property string collagePath: ""
    property string displayPath: ""
    property int eventId: -1
    property var eventData: ({})
    property string sessionId: ""
    property string hwid: ""
    property bool prePaymentDone: false
    property bool prePaymentCutMode: false
    property int prePaymentCopies: 1
    // The window's theme colour (the default one when none is given).
    property ShellState shell: null

    signal finished()
    signal qrCodeClicked()
    signal backClicked()
    // This page's own print reached the spooler (after its search, if any).
    signal printSent()

    // The uncut strip arrives after the page opened (the sheet shows
    // meanwhile); a print waiting for it goes on once it is shown. A strip
    // named for another visit is never shown, stamped or printed here.
    function updateDisplayPath(newPath, visitId) {
        if (!newPath || String(newPath) === "")
            return
        if (visitId !== undefined && String(visitId) !== sessionId) {
            console.warn("ResultScreen: a strip of visit", visitId, "is not this visit's")
            return
        }
        displayPath = String(newPath)
        if (displayPath !== collagePath)
            stripPath = displayPath
    }
    // Stamps go on the strip at the size it has in the cut sheet (the strip
    // shown is several times larger): that copy is made as soon as the strip
    // is known, so a print does not wait for it.
    onStripPathChanged: _startPrintStrip()
    function _startPrintStrip() {
        _printStrip = ""
        _printStripFailed = false
        if (stripPath !== "" && cutSheet && _hasEventManager)
            eventManager.printStripAsync(Overlay.printPath(stripPath))
    }
    function _onPrintStripReady(source, printPath, success) {
        if (stripPath === "" || source !== Overlay.printPath(stripPath))
            return
        _printStrip = success ? String(printPath) : ""
        _printStripFailed = !success
        if (!success)
            console.warn("ResultScreen: no print-size strip; stamping the strip as shown")
        if (_awaitingPrintStrip) {
            _awaitingPrintStrip = false
            _startStamps()
        }
    }
    // No uncut strip will come: a waiting print goes on with the sheet as it
    // is, without stamps.
    function stripUnavailable() {
        _stripFailed = true
        if (_waitingForStrip) {
            console.warn("ResultScreen: no uncut strip; printing the sheet without stamps")
            _waitingForStrip = false
            stripWatchdog.stop()
            _sendToPrinter(collagePath)
        }
    }

    // ---- context objects ----
    readonly property bool _hasEventManager: typeof eventManager !== "undefined" && !!eventManager
    readonly property bool _hasPrinter: typeof printerManager !== "undefined" && !!printerManager
    readonly property var _config: typeof printerConfig !== "undefined" && printerConfig
                                   ? printerConfig : null
    readonly property var _uploader: typeof s3Uploader !== "undefined" && s3Uploader
                                     ? s3Uploader : null
    readonly property var _identity: typeof machineIdentity !== "undefined" && machineIdentity
                                     ? machineIdentity : null

    // ---- settings read at creation ----
    property bool paymentEnabled: false
    property bool printImmediately: false
    property string backgroundSetting: ""
    property int countdownStart: 30
    // The late print's amount, read once when its payment opens: what the
    // guest is charged is what the revenue row books.
    property int _lateAmount: 0

    // ---- derived values ----
    readonly property bool studioMode: prePaymentDone
    readonly property string shownImage: FileUrl.toFileUrl(displayPath !== "" ? displayPath
                                                                               : collagePath)
    readonly property string effectiveHwid: _identity && _identity.hwid ? _identity.hwid : hwid
    readonly property string qrPayload: (sessionId !== "" && effectiveHwid !== "" && _uploader)
                                        ? _uploader.buildSessionUrl(effectiveHwid, eventId,
                                                                    sessionId)
                                        : ""
    readonly property string qrImageSource: qrLocalPath !== ""
                                            ? qrLocalPath
                                            : (qrPayload !== ""
                                               ? "image://qrgen/" + encodeURIComponent(qrPayload)
                                               : "")
    readonly property string selectedLayout: eventData && eventData.selectedLayout
                                             ? String(eventData.selectedLayout) : ""
    readonly property var frameMeta: _hasEventManager && selectedLayout !== ""
                                     ? eventManager.loadLayoutMetadata(selectedLayout) : ({})
    readonly property real layoutAspect: _hasEventManager
                                         ? eventManager.getLayoutAspect(selectedLayout) : 1.0
    readonly property string printerName: _config ? _config.selectedPrinter : ""
    readonly property bool qw410Family: _config ? !!_config.qw410Family : false
    readonly property var classes: Overlay.layoutClasses(
        layoutAspect, qw410Family, eventData ? !!eventData.autoCut : false,
        _config ? _config.cutMode : false)
    readonly property int photosPerSheet: Overlay.photosPerSheet(qw410Family)
    readonly property int dpi: Overlay.dpiOf(_config ? _config.resolution : "")
    // The collage is a cut sheet built from one strip (the collage rule:
    // the event cuts automatically and the printer cuts). Stamps go on that
    // strip, and the sheet is built again from the stamped strip, so every
    // piece carries them upright at the place the box shows.
    readonly property bool cutSheet: (eventData ? !!eventData.autoCut : false)
                                     && (_config ? !!_config.cutMode : false)
    // The collage is a single strip (the printer does not cut, or the layout
    // is one the collage keeps as a strip): a page would stretch it, so it
    // prints on the sheet the cut builder makes of it, cut or not.
    readonly property bool collageIsStrip: _collageIsStrip(collagePath, printerName)
    function _collageIsStrip(path, printer) {
        return _hasEventManager && path !== "" && printer !== undefined
               && eventManager.printsAsStrip(Overlay.printPath(path))
    }
    // Timers of the print pipeline (tests shorten them).
    property int stampWatchdogMs: 12000
    property int stripWatchdogMs: 20000
    readonly property string paperSize: eventData && eventData.paperSize
                                        ? String(eventData.paperSize) : "6x4"

    // ---- page state ----
    property bool isPrinting: false
    property string stripPath: ""       // the uncut strip of a cut sheet, once known
    property bool _stripFailed: false
    property bool _waitingForStrip: false
    property bool _resumeWhenShown: false
    property string _printStrip: ""     // stripPath at its size in the cut sheet, once made
    property bool _printStripFailed: false
    property bool _awaitingPrintStrip: false
    // What the stamped image becomes before it prints: "" (it is the sheet),
    // "cut" (the uncut strip of a cut sheet), "strip" (a collage that is a
    // single strip).
    property string _sheetFromStrip: ""
    property string printStatus: ""
    property string printError: ""
    property bool pendingPrintCutMode: false
    property int pendingPrintPhotos: 1
    property bool lastPrintCutMode: false
    property int lastPrintPhotos: 0
    property string _lastAutoScanPath: ""
    property bool _autoScanActive: false
    property bool _awaitingSheet: false
    property string _overlayFallbackPath: ""
    property bool _finishAfterPrint: false
    property bool _autoPrinted: false
    property bool _autoPrintPending: false
    property string _printFailedMessage: ""
    property string qrLocalPath: ""
    property bool _qrCacheStarted: false
    property bool isUploading: false
    property string uploadedUrl: ""
    property string uploadError: ""
    property int resultCountdownTime: 30
    property bool countdownPaused: false
    property bool qrOn: false
    property bool dateTimeOn: false
    property bool _qrSwitchedByHand: false
    property bool _immediateCover: false
    property bool _coverBusy: true
    property string searchStatus: ""
    property bool searchOpen: false
    property bool qrQuestionOpen: false
    property bool _finishedEmitted: false
    // The two images that take turns on screen (see _loadShownImage).
    property int _front: 0
    property string _sourceA: ""
    property string _sourceB: ""
    readonly property Image shownItem: _front === 0 ? imageA : imageB
    readonly property string displayedImage: _front === 0 ? _sourceA : _sourceB
    // The print is with the printer manager and its outcome is not in yet.
    property bool _printAtPrinter: false
    // The session controller follows that print now (the page is going).
    property bool _printHandedOver: false
    // That print's identity with the printer manager (its search's once one
    // runs): only its own outcome reaches this page.
    property int _printJobId: 0
    // The paid photos failed at the printer (and at its search) while the
    // page was up: nothing printed, the guest prints them again from here,
    // and the page stays until they do.
    property bool paidPrintFailed: false
    // The print going out was paid for on this page (the dialog's payment).
    property bool _latePaid: false

    // ---------------------------------------------------------------- logic

    // A page that goes with its print still at the printer (the session
    // closed under it) leaves the print's follow-up to the printer manager,
    // which outlives it: counted, searched for or reported all the same.
    Component.onDestruction: {
        var job = handOverPrint()
        if (job && _hasPrinter)
            printerManager.followPrint(job.id, job)
    }

    Component.onCompleted: {
        paymentEnabled = appSettings.value("payment_enabled") === "true"
        printImmediately = appSettings.value("print_immediately_enabled") === "true"
        qrOn = appSettings.value("qr_code_enabled") === "true"
        dateTimeOn = appSettings.value("datetime_overlay_enabled") === "true"
        backgroundSetting = appSettings.value("result_bg_image")
        countdownStart = Overlay.countdownSeconds(
                    appSettings.value("result_screen_countdown"),
                    appSettings.defaultValue("result_screen_countdown"))
        resultCountdownTime = countdownStart
        if (displayPath !== "" && displayPath !== collagePath)
            stripPath = displayPath
        _loadShownImage()

        _startQrCache()
        if (paymentEnabled) {
            if (printImmediately) {
                _immediateCover = true
                _finishAfterPrint = true
                // The page is still being pushed: the session controller
                // connects to finished() only once the push returns, so the
                // print (which ends the visit) starts in the next turn.
                Qt.callLater(function() { page._tryAutoPrint(false) })
            } else {
                countdownTimer.start()
            }
        }
    }

    onQrPayloadChanged: _startQrCache()
    onShownImageChanged: _loadShownImage()

    // ---- the image on screen ----
    // A shown picture stays on screen until its replacement has loaded (the
    // uncut strip can take seconds to decode); only the first picture, or
    // one replacing a picture that never showed, loads in front.
    function _loadShownImage() {
        var target = shownImage
        if (target === displayedImage) {
            _setBackSource("")
            return
        }
        if (displayedImage === "" || shownItem.status !== Image.Ready) {
            if (_front === 0)
                _sourceA = target
            else
                _sourceB = target
            _setBackSource("")
            return
        }
        _setBackSource(target)
    }

    // The size a picture is decoded at to be shown in the image area: fitted,
    // from its header. Given the area alone, Qt decodes a picture to cover it
    // (a tall strip at the area's width, several times the pixels shown).
    function _decodeSize(source) {
        var boxWidth = Math.max(1, Math.ceil(imageArea.width))
        var boxHeight = Math.max(1, Math.ceil(imageArea.height))
        if (source !== "" && _hasEventManager
                && typeof eventManager.fittedImageSize === "function") {
            var fitted = eventManager.fittedImageSize(source, boxWidth, boxHeight)
            if (fitted.width > 0 && fitted.height > 0)
                return fitted
        }
        return Qt.size(boxWidth, boxHeight)
    }

    function _setBackSource(source) {
        if (_front === 0)
            _sourceB = source
        else
            _sourceA = source
    }

    function _onImageStatus(index) {
        var item = index === 0 ? imageA : imageB
        if (index === _front) {
            if (item.status === Image.Ready)
                _onShownImageReady()
            return
        }
        if ((index === 0 ? _sourceA : _sourceB) === "")
            return
        if (item.status === Image.Ready) {
            _front = index
            _setBackSource("") // the picture it replaced
            _onShownImageReady()
        } else if (item.status === Image.Error) {
            console.warn("ResultScreen: the new result image cannot be read; the one shown stays")
            _setBackSource("")
        }
    }

    function _safeSessionId() {
        return sessionId.replace(/[\/\\]/g, "_")
    }

    function _startQrCache() {
        if (qrPayload === "" || _qrCacheStarted || !_hasEventManager)
            return
        _qrCacheStarted = true
        eventManager.downloadQrAsync(qrPayload, sessionId)
    }

    function _onQrLocalReady(localPath) {
        if (!_qrCacheStarted || !localPath || qrLocalPath !== "")
            return
        // other pages cache QR codes too: take only this session's file
        if (String(localPath).indexOf("qr_" + _safeSessionId() + ".png") < 0)
            return
        qrLocalPath = FileUrl.toFileUrl(localPath)
    }

    function _emitFinished() {
        if (_finishedEmitted)
            return
        _finishedEmitted = true
        countdownTimer.stop()
        finished()
    }

    // ---- switches ----
    function toggleQr() {
        _qrSwitchedByHand = true
        qrOn = !qrOn
    }
    function toggleDateTime() {
        dateTimeOn = !dateTimeOn
        if (dateTimeOn)
            stylePopup.open()
    }

    function _onSettingChanged(key, value) {
        if (key === "qr_code_enabled" && !_qrSwitchedByHand)
            qrOn = value === "true"
    }

    // ---- print pipeline ----
    // Between the print press and the hand-over to the printer manager.
    function _printStarting() {
        return _waitingForStrip || _resumeWhenShown || _awaitingSheet || _awaitingPrintStrip
    }

    function _stampsWanted() {
        return _hasEventManager && ((qrOn && qrImageSource !== "")
                                    || (dateTimeOn && overlay.dateTimeVisible))
    }

    function executePrint() {
        _autoScanActive = false
        _awaitingSheet = false
        _awaitingPrintStrip = false
        var image = collagePath
        if (image === "") {
            printError = "Image path is empty"
            printDialog.close()
            _printFailedRecover()
            return
        }
        isPrinting = true
        printError = ""
        printStatus = "Processing..."
        lastPrintCutMode = pendingPrintCutMode
        lastPrintPhotos = pendingPrintPhotos
        _overlayFallbackPath = image
        printDialog.close()

        if (cutSheet && !collageIsStrip && _stampsWanted() && !_stripFailed) {
            if (stripPath === "") {
                // The stamps belong on the uncut strip; the sheet on screen
                // is not it. Wait with the busy state.
                _waitingForStrip = true
                stripWatchdog.restart()
                return
            }
            if (!_stripShown()) {
                _resumeWhenShown = true
                stripWatchdog.restart()
                return
            }
        }
        _startStamps()
    }

    function _stripShown() {
        return shownItem.status === Image.Ready
               && Overlay.printPath(displayedImage) === Overlay.printPath(stripPath)
    }

    // The stamps' source: the uncut strip of a cut sheet (at its print size),
    // else the collage.
    function _startStamps() {
        _waitingForStrip = false
        _resumeWhenShown = false
        stripWatchdog.stop()
        var onStrip = cutSheet && !collageIsStrip && stripPath !== "" && _stampsWanted()
        if (cutSheet && !collageIsStrip && !onStrip) {
            // Stamps drawn on a finished cut sheet would land across its
            // pieces: without its strip the sheet prints as it is.
            if (_stampsWanted())
                console.warn("ResultScreen: no uncut strip; printing the sheet without stamps")
            _sendToPrinter(collagePath)
            return
        }
        if (onStrip && _printStrip === "" && !_printStripFailed) {
            // The print-size copy of the strip is still being made.
            _awaitingPrintStrip = true
            stripWatchdog.restart()
            return
        }
        _awaitingPrintStrip = false
        _sheetFromStrip = onStrip ? "cut" : (collageIsStrip ? "strip" : "")
        var image = onStrip ? (_printStrip !== "" ? _printStrip : stripPath) : collagePath
        if (!_hasEventManager) {
            _sendToPrinter(image)
            return
        }
        // The stamps and the sheet are made in one job on pixels in memory.
        var qrSource = ""
        var mode = "single"
        var v = { x: 0, y: 0, size: 0 }
        if (qrOn && qrImageSource !== "") {
            if (!(overlay.qrSize > 0))
                overlay.calculateInitialPosition()
            v = overlay.qrValues()
            mode = _sheetFromStrip !== "" ? "single" : Overlay.qrMode(classes)
            if (mode === "qw410cut")
                mode = "single" // a collage that is not a cut sheet is one strip
            qrSource = qrImageSource
        }
        var dateTime = ({})
        var withDate = dateTimeOn && overlay.dateTimeVisible
        if (withDate) {
            var d = overlay.dateTimeValues()
            // Only a collage with strips side by side, upright, is stamped per
            // strip; a cut sheet is stamped on its strip before it is built.
            var oneStrip = _sheetFromStrip !== "" || classes.qw410Cut
            var strips = oneStrip ? { count: 1, vertical: false } : Overlay.dateTimeStrips(classes)
            dateTime = { cx: d.cx, cy: d.cy, font: d.font, color: d.color,
                         separator: d.separator, time: d.time, day: d.day, month: d.month,
                         year: d.year, count: strips.count, vertical: strips.vertical }
        }
        if (qrSource === "" && !withDate && _sheetFromStrip !== "strip") {
            // Nothing to draw and no sheet to build: the collage is the page.
            _sendToPrinter(_sheetFromStrip === "cut" ? collagePath : image)
            return
        }
        _awaitingSheet = true
        overlayWatchdog.restart()
        eventManager.printSheetAsync(image, qrSource, mode, v.x, v.y, v.size, dateTime,
                                     _sheetFromStrip, eventId)
    }

    // The strip is on screen now: place the boxes on it, then stamp.
    function _onShownImageReady() {
        if (!_resumeWhenShown && !_waitingForStrip)
            return
        if (!_stripShown())
            return
        _waitingForStrip = false
        _resumeWhenShown = true
        Qt.callLater(function() {
            if (!page._resumeWhenShown)
                return
            overlay.calculateInitialPosition()
            if (overlay.dateTimeVisible)
                overlay.placeDateTime()
            page._startStamps()
        })
    }

    // The strip (or its print-size copy) is late: its composition answers in
    // any case, and a paid print never leaves without the stamps the guest
    // placed, so the print keeps waiting.
    function _onStripTimeout() {
        if (!_waitingForStrip && !_resumeWhenShown && !_awaitingPrintStrip)
            return
        console.warn("ResultScreen: the uncut strip is late; the print waits for it")
    }

    // The stamped picture, or the sheet built from it, is ready: a step that
    // failed prints without it, as the guest was told; with no stamp on a cut
    // sheet's strip, or no sheet built from it, the collage is the sheet.
    function _onPrintSheetReady(path, qrFailed, dateTimeFailed, sheetFailed) {
        if (!_awaitingSheet)
            return
        _awaitingSheet = false
        if (qrFailed)
            console.warn("ResultScreen: QR overlay failed, printing without it")
        if (dateTimeFailed)
            console.warn("ResultScreen: date-time overlay failed, printing without it")
        if (sheetFailed)
            console.warn("ResultScreen: the sheet could not be built from the strip, printing"
                         + " the collage as it is")
        _sendToPrinter(path ? path : collagePath)
    }

    // A stamp job that takes long (a busy machine) is waited for: the
    // overlay operations answer once in any case, and a print that went out
    // without the stamps the guest placed could not be taken back.
    function _onOverlayTimeout() {
        if (!_awaitingSheet)
            return
        console.warn("ResultScreen: the stamps are taking long; the print waits for them")
    }

    function _sendToPrinter(image) {
        overlayWatchdog.stop()
        stripWatchdog.stop()
        _sheetFromStrip = ""
        _awaitingPrintStrip = false
        _waitingForStrip = false
        _resumeWhenShown = false
        var cleanPath = Overlay.printPath(image)
        _lastAutoScanPath = cleanPath
        // The page first: the printed photo's row is written once the job is
        // with the printer manager.
        if (_hasPrinter) {
            _printAtPrinter = true
            _printJobId = printerManager.printImageWithSettings(cleanPath, lastPrintPhotos,
                                                                paperSize, dpi, lastPrintCutMode,
                                                                false, sessionId)
        } else {
            console.warn("ResultScreen: no printer manager, nothing printed")
            isPrinting = false
            printError = "Không tìm thấy máy in"
        }
        if (sessionId !== "" && _hasEventManager)
            eventManager.savePrintedPhoto(eventId, sessionId, cleanPath)
        if (_finishAfterPrint) {
            _finishAfterPrint = false
            _emitFinished()
        }
    }

    function _onPrintFinished(jobId, success, message) {
        if (_printHandedOver || jobId <= 0 || jobId !== _printJobId)
            return
        if (!success && !_autoScanActive) {
            _autoScanActive = true
            var sheets = Overlay.sheetsFor(lastPrintPhotos, pendingPrintCutMode,
                                           photosPerSheet)
            var searchId = printerManager.autoFindAndPrint(_lastAutoScanPath, sheets,
                                                           pendingPrintCutMode, dpi, jobId)
            if (searchId > 0) {
                _printJobId = searchId
                searchOpen = true
                searchStatus = "Đang quét máy in..."
                return
            }
            // Another page's search holds the printers: this failure stands.
        }
        _printJobId = 0
        isPrinting = false
        _autoScanActive = false
        _printAtPrinter = false
        searchCloseTimer.restart()
        var photos = _photosPrinted(jobId, success)
        if (photos > 0 && eventId > 0 && _hasEventManager)
            eventManager.incrementPrintCount(eventId, photos, lastPrintCutMode)
        if (success) {
            printStatus = message
            printStatusTimer.restart()
            printError = ""
            _latePaid = false
            if (paidPrintFailed) {
                // Printed at last: the page counts down to the next guest again.
                paidPrintFailed = false
                resultCountdownTime = countdownStart
                countdownPaused = false
                if (paymentEnabled)
                    countdownTimer.start()
            }
            printSent()
        } else {
            printStatus = ""
            printError = message
            if ((studioMode && _autoPrinted) || _latePaid)
                _holdForPaidRetry()
        }
    }

    // The photos of print jobId that reached the printer: those of the sheets
    // it printed when a sheet of it failed, all of them when it printed and
    // the printer manager does not know the sheets.
    function _photosPrinted(jobId, success) {
        var printed = printerManager.pagesPrinted(jobId)
        if (printed < 0)
            return success ? lastPrintPhotos : 0
        return Math.min(lastPrintPhotos,
                        pendingPrintCutMode ? printed * photosPerSheet : printed)
    }

    // The paid photos did not print: the print button works again (the
    // printer's message asks for another try; the photos paid for on this
    // page print again without a second payment) and the countdown stops, so
    // the page does not go over photos the guest paid for and has not got.
    function _holdForPaidRetry() {
        console.warn("ResultScreen: the paid print failed; the guest can print again")
        _autoPrinted = false
        paidPrintFailed = true
        countdownTimer.stop()
        countdownPaused = false
    }

    // The page is leaving while its print is still at the printer (the visit
    // ends as soon as the print is handed over): the session controller takes
    // the print's follow-up, so its photos are counted when the printer
    // reports success and a failure still gets its one printer search. Returns
    // what it needs, or null when nothing is at the printer; from then on the
    // page leaves the outcome alone, so the print is counted once.
    function handOverPrint() {
        if (!_printAtPrinter || _printHandedOver)
            return null
        _printHandedOver = true
        _printAtPrinter = false
        return {
            id: _printJobId,
            paid: paymentEnabled,
            eventId: eventId,
            photos: lastPrintPhotos,
            cutMode: lastPrintCutMode,
            path: _lastAutoScanPath,
            sheets: Overlay.sheetsFor(lastPrintPhotos, pendingPrintCutMode, photosPerSheet),
            searchCutMode: pendingPrintCutMode,
            dpi: dpi,
            searched: _autoScanActive,
            sessionId: sessionId
        }
    }

    function _onPrinterError(error) {
        isPrinting = false
        _autoScanActive = false
        searchOpen = false
        printStatus = ""
        printError = error
    }

    function _printFailedRecover() {
        if (!paymentEnabled)
            return
        isPrinting = false
        _finishAfterPrint = false
        _printFailedMessage = "Không thể in ảnh (ảnh chưa sẵn sàng).\nĐang kết thúc lượt chụp..."
        _coverBusy = false
        console.warn("ResultScreen: print could not start, ending the session")
        recoverTimer.restart()
    }

    // ---- studio mode ----
    function _tryAutoPrint(force) {
        if (_autoPrinted)
            return
        if (!force && qrOn && qrImageSource !== "" && !(overlay.qrSize > 0)) {
            _autoPrintPending = true
            autoPrintFallback.restart()
            return
        }
        autoPrintFallback.stop()
        _autoPrinted = true
        _autoPrintPending = false
        pendingPrintCutMode = prePaymentCutMode
        pendingPrintPhotos = prePaymentCopies
        if (collagePath === "")
            _printFailedRecover()
        else
            executePrint()
    }

    function _onQrPlaced() {
        if (_autoPrintPending)
            _tryAutoPrint(false)
    }

    function printPaid() {
        if (isPrinting || _autoPrinted || collagePath === "")
            return
        _autoPrinted = true
        pendingPrintCutMode = prePaymentCutMode
        pendingPrintPhotos = prePaymentCopies
        executePrint()
    }

    function countdownTick() {
        if (resultCountdownTime > 0)
            resultCountdownTime--
        if (resultCountdownTime > 0)
            return
        countdownTimer.stop()
        if (!_autoPrinted) {
            _finishAfterPrint = true
            _tryAutoPrint(false)
        } else if (_printStarting()) {
            // the paid print is still being stamped (or waits for its strip):
            // the page ends once it has gone to the printer
            _finishAfterPrint = true
        } else {
            qrQuestionOpen = false
            _emitFinished()
        }
    }

    function newSessionClicked() {
        if (isPrinting)
            return
        if (paidPrintFailed && _latePaid) {
            // the photos paid for here go out before the page does
            _finishAfterPrint = true
            executePrint()
            return
        }
        if (studioMode && !_autoPrinted && collagePath !== "") {
            _finishAfterPrint = true
            printPaid()
            return
        }
        if (studioMode) {
            qrQuestionOpen = true
            return
        }
        _emitFinished()
    }

    // ---- event mode ----
    function openPrintDialog() {
        if (isPrinting || collagePath === "")
            return
        if (paidPrintFailed && _latePaid) {
            // what was paid for, once more: no new choice, no new payment
            executePrint()
            return
        }
        // The dialog starts from the sheet that was built: cut for a cut
        // sheet, uncut for a single strip or an uncut sheet.
        printDialog.open(cutSheet && !collageIsStrip, photosPerSheet)
    }

    function _onDialogAccepted(cut, count) {
        pendingPrintCutMode = cut
        pendingPrintPhotos = count
        if (appSettings.value("payment_enabled") === "true") {
            printDialog.close()
            isPrinting = true
            _openPayment()
            return
        }
        executePrint()
    }

    function _openPayment() {
        var key = pendingPrintCutMode ? "price_cut" : "price_nocut"
        var price = paymentCalculator.perPhotoAmount(appSettings.value(key), pendingPrintPhotos)
        if (!price.valid) {
            // Never a free print because of a price that does not read.
            console.warn("ResultScreen: stored price unreadable:", key)
            isPrinting = false
            printError = price.warning
            return
        }
        _lateAmount = price.amount
        var props = {
            eventId: eventId, eventData: eventData, sessionId: sessionId,
            printCopies: pendingPrintPhotos, directCutMode: pendingPrintCutMode ? 1 : 0,
            amount: _lateAmount
        }
        // The late print is an order of the guest's visit: the visit keeps
        // its reference and books its transfer, also after this page ends.
        var visit = _lateVisit()
        if (visit && _lateAmount > 0) {
            visit.setOrder("session", pendingPrintPhotos, _lateAmount)
            props.paymentRef = String(visit.paymentReference())
        }
        paymentLoader.setSource(Qt.resolvedUrl("PaymentScreen.qml"), props)
        if (paymentLoader.status === Loader.Error || paymentLoader.status === Loader.Null) {
            console.warn("ResultScreen: no payment page could be opened")
            isPrinting = false
            printError = "Không mở được trang thanh toán"
        }
    }

    function _closePayment() { paymentLoader.source = "" }

    function _lateVisit() {
        if (typeof visitBook === "undefined" || !visitBook || sessionId === "")
            return null
        return visitBook.visit(sessionId, eventId,
                               eventData && eventData.name ? String(eventData.name) : "")
    }

    function _onPaymentSuccess(transferAmount) {
        _closePayment()
        // The visit booked the transfer as it was found.
        if (typeof visitBook !== "undefined" && visitBook && sessionId !== "") {
            executePrint()
            return
        }
        var rows = paymentCalculator.revenueRowsFor({
            outcome: "transfer", copies: pendingPrintPhotos, amountDue: _lateAmount,
            transferAmount: transferAmount || 0, source: "session"
        })
        for (var i = 0; i < rows.length && _hasEventManager; ++i) {
            var r = rows[i]
            eventManager.logRevenue(eventId, eventData && eventData.name ? eventData.name : "",
                                    sessionId, r.printCount, r.amountRequired, r.cashReceived,
                                    r.transferAmount, r.changeAmount, r.paymentMethod, "",
                                    r.source, r.note)
        }
        _latePaid = true
        executePrint()
    }
    function _onPaymentSkipped() {
        _closePayment()
        executePrint()
    }
    function _onPaymentClosed() {
        _closePayment()
        isPrinting = false
    }

    // ---- connections ----
    Connections {
        target: page._hasEventManager ? eventManager : null
        ignoreUnknownSignals: true
        function onQrLocalReady(localPath) { page._onQrLocalReady(localPath) }
        function onPrintSheetReady(path, qrFailed, dateTimeFailed, sheetFailed) {
            page._onPrintSheetReady(path, qrFailed, dateTimeFailed, sheetFailed)
        }
        function onPrintStripReady(stripPath, printPath, success) {
            page._onPrintStripReady(stripPath, printPath, success)
        }
        function onAppSettingChanged(key, value) { page._onSettingChanged(key, value) }
    }
    Connections {
        target: page._hasPrinter ? printerManager : null
        ignoreUnknownSignals: true
        function onPrintJobFinished(jobId, success, message) {
            page._onPrintFinished(jobId, success, message)
        }
        function onErrorOccurred(error) { page._onPrinterError(error) }
        // The search's progress is shown only by the page whose print it is.
        function onAutoPrintScanProgress(message) {
            if (page._autoScanActive && page._printJobId > 0)
                page.searchStatus = message
        }
        function onAutoPrintScanFinished(success, printerName) {
            if (!page._autoScanActive || page._printJobId <= 0)
                return
            if (success)
                page.searchStatus = "Đang in ảnh..."
            else
                page.searchOpen = false
        }
    }
    Connections {
        target: page._uploader
        ignoreUnknownSignals: true
        function onUploadStarted() {
            page.isUploading = true
            page.uploadError = ""
        }
        function onUploadFinished(url) {
            page.isUploading = false
            page.uploadedUrl = url
        }
        function onUploadError(message) {
            page.isUploading = false
            page.uploadError = message
        }
    }
    Connections {
        target: paymentLoader.item
        ignoreUnknownSignals: true
        function onCloseClicked() { page._onPaymentClosed() }
        function onBackClicked() { page._onPaymentClosed() }
        function onPaymentSuccess(transferAmount) { page._onPaymentSuccess(transferAmount) }
        function onQrPaymentComplete() { page._onPaymentSuccess(0) }
        function onPaymentSkipped() { page._onPaymentSkipped() }
    }

    Timer {
        id: countdownTimer
        objectName: "countdownTimer"
        interval: 1000
        repeat: true
        running: false
        onTriggered: page.countdownTick()
    }
    Timer {
        id: overlayWatchdog
        interval: page.stampWatchdogMs
        onTriggered: page._onOverlayTimeout()
    }
    Timer {
        id: stripWatchdog
        interval: page.stripWatchdogMs
        onTriggered: page._onStripTimeout()
    }
    Timer {
        id: autoPrintFallback
        interval: 5000
        onTriggered: {
            if (page._autoPrintPending && !page._autoPrinted) {
                console.warn("ResultScreen: QR box not placed in time, printing with the"
                             + " placement that exists")
                page._tryAutoPrint(true)
            }
        }
    }
    Timer {
        id: printStatusTimer
        interval: 3000
        onTriggered: page.printStatus = ""
    }
    Timer {
        id: searchCloseTimer
        interval: 1500
        onTriggered: page.searchOpen = false
    }
    Timer {
        id: recoverTimer
        interval: 2600
        onTriggered: page._emitFinished()
    }

    // ---------------------------------------------------------------- view

    readonly property real designPx: height > 0 ? height / 1080 : 1
    readonly property real panelWidth: Math.min(420, width * 0.26)
    readonly property bool isActive: StackView.view ? StackView.status === StackView.Active : true

    Rectangle {
        anchors.fill: parent
        color: Theme.sessionBackground
    }
    Image {
        anchors.fill: parent
        visible: source != ""
        source: FileUrl.toFileUrl(page.backgroundSetting)
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
    }
    Repeater {
        model: 6
        Rectangle {
            required property int index
            width: 110 + 28 * index
            height: width
            radius: width / 2
            color: Theme.veil6
            x: page.width > 0 ? (317 * index + 90) % page.width : 0
            y: page.height > 0 ? (211 * index + 70) % page.height : 0
        }
    }

    // ---- the result ----
    Item {
        id: imageArea
        x: 30
        y: 30
        width: Math.max(0, page.width - page.panelWidth - 90)
        height: Math.max(0, page.height - 60)

        // Two images take turns: the one in front is on screen, the other
        // loads its replacement and comes to the front once it is ready.
        Image {
            id: imageA
            objectName: page._front === 0 ? "resultImage" : "nextResultImage"
            anchors.fill: parent
            visible: page._front === 0
            source: page._sourceA
            fillMode: Image.PreserveAspectFit
            asynchronous: true
            cache: false
            // Decoded at the size it is shown, not at the file's (a 40 MP
            // uncut strip would cost seconds of the cores a print needs).
            readonly property size decodeSize: page._decodeSize(page._sourceA)
            sourceSize.width: decodeSize.width
            sourceSize.height: decodeSize.height
            onStatusChanged: page._onImageStatus(0)
        }
        Image {
            id: imageB
            objectName: page._front === 1 ? "resultImage" : "nextResultImage"
            anchors.fill: parent
            visible: page._front === 1
            source: page._sourceB
            fillMode: Image.PreserveAspectFit
            asynchronous: true
            cache: false
            // Decoded at the size it is shown, not at the file's (a 40 MP
            // uncut strip would cost seconds of the cores a print needs).
            readonly property size decodeSize: page._decodeSize(page._sourceB)
            sourceSize.width: decodeSize.width
            sourceSize.height: decodeSize.height
            onStatusChanged: page._onImageStatus(1)
        }

        Column {
            anchors.centerIn: parent
            spacing: 16
            visible: page.shownItem.status !== Image.Ready
            BusyIndicator {
                anchors.horizontalCenter: parent.horizontalCenter
                running: page.shownItem.status === Image.Loading
                         || page.shownItem.status === Image.Null
                visible: running
            }
            Text {
                objectName: "imagePlaceholder"
                anchors.horizontalCenter: parent.horizontalCenter
                text: page.shownItem.status === Image.Error ? "Không thể tải ảnh kết quả"
                                                            : "Đang xử lý ảnh..."
                color: Theme.textDialogLabel
                font.pixelSize: 26
            }
        }

        ResultOverlayLayer {
            id: overlay
            x: (page.shownItem.width - width) / 2
            y: (page.shownItem.height - height) / 2
            width: page.shownItem.status === Image.Ready ? page.shownItem.paintedWidth : 0
            height: page.shownItem.status === Image.Ready ? page.shownItem.paintedHeight : 0
            classes: page.classes
            frameMeta: page.frameMeta
            qrSource: page.qrImageSource
            qrOn: page.qrOn
            dateTimeOn: page.dateTimeOn
            imageReady: page.shownItem.status === Image.Ready
            imagePath: Overlay.printPath(page.displayedImage)
            designPx: page.designPx
            // The rows the upper piece of a stacked cut sheet leaves out,
            // taken at the size the strip has in the sheet (the one shown is
            // larger); a collage that is a single strip goes on that sheet
            // as it is.
            readonly property real band: !page._hasEventManager ? 0
                : page.collageIsStrip
                  ? eventManager.cutSheetBandOf(Overlay.printPath(page.collagePath))
                  : page.cutSheet && page._stripShown()
                    ? eventManager.cutSheetBandOf(Overlay.printPath(page.displayedImage))
                    : 0
            bandTop: band * height
            bandBottom: band * height
            onQrPlaced: page._onQrPlaced()
            onQrCloseClicked: {
                page._qrSwitchedByHand = true
                page.qrOn = false
            }
            onDateTimeCloseClicked: page.dateTimeOn = false
        }
    }

    // ---- right panel ----
    Rectangle {
        id: panel
        x: page.width - width - 30
        y: 30
        width: page.panelWidth
        height: page.height - 60
        radius: 20
        color: Theme.resultBarBackground
        border.width: 1
        border.color: Theme.veil19

        Flickable {
            id: panelFlick
            anchors.fill: parent
            anchors.margins: 20
            contentHeight: panelColumn.implicitHeight * panelColumn.scale
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: panelColumn
                objectName: "panelColumn"
                width: parent.width
                spacing: 14
                // On a short (21:9) screen, or with the stamp rows shown, the
                // whole panel is drawn smaller rather than pushing the code
                // or "Chụp Lượt Mới" below the edge: every control and the
                // whole code stay on screen (with room for the last button's pulse).
                scale: implicitHeight > 0 ? Math.min(1, (panelFlick.height - 6) / implicitHeight)
                                          : 1
                transformOrigin: Item.Top

                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "Sẵn Sàng In Ảnh?"
                    color: Theme.textPrimary
                    font.pixelSize: 32
                    font.bold: true
                }

                Rectangle {
                    objectName: "countdownBadge"
                    visible: page.studioMode
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 150
                    height: 56
                    radius: 28
                    color: page.resultCountdownTime <= 10 ? Theme.error : Theme.controlBackground
                    Text {
                        anchors.centerIn: parent
                        text: "⏱ " + page.resultCountdownTime + "s"
                        color: Theme.textPrimary
                        font.pixelSize: 26
                        font.bold: true
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            if (countdownTimer.running) {
                                countdownTimer.stop()
                                page.countdownPaused = true
                            } else if (page.countdownPaused) {
                                page.countdownPaused = false
                                countdownTimer.start()
                            }
                        }
                    }
                }

                // The banner's place is kept whether it shows or not, so no
                // button moves under a finger when a print status comes and goes.
                Item {
                    objectName: "statusSlot"
                    width: parent.width
                    height: 60
                    Rectangle {
                        objectName: "statusLine"
                        visible: page.printStatus !== "" || page.printError !== ""
                        anchors.fill: parent
                        radius: 10
                        color: page.printStatus !== "" ? Theme.successFill : Theme.errorStrong
                        Text {
                            id: statusText
                            anchors.centerIn: parent
                            width: parent.width - 20
                            height: parent.height - 8
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            fontSizeMode: Text.VerticalFit
                            minimumPixelSize: 14
                            text: page.printStatus !== "" ? page.printStatus : page.printError
                            color: Theme.textPrimary
                            font.pixelSize: 20
                        }
                    }
                }

                Row {
                    width: parent.width
                    spacing: 10
                    PillButton {
                        objectName: "qrToggle"
                        width: (parent.width - 10) / 2
                        height: 60
                        fontSize: 22
                        baseColor: page.qrOn ? Theme.pillOnFill : Theme.accentStrong
                        text: page.qrOn ? "Ẩn QR" : "Thêm QR"
                        onClicked: page.toggleQr()
                    }
                    PillButton {
                        objectName: "dateTimeToggle"
                        width: (parent.width - 10) / 2
                        height: 60
                        fontSize: 22
                        baseColor: page.dateTimeOn ? Theme.pillOnFill : Theme.secondaryAccentStrong
                        text: page.dateTimeOn ? "Ẩn giờ" : "Ngày giờ"
                        onClicked: page.toggleDateTime()
                    }
                }
                PillButton {
                    objectName: "styleButton"
                    visible: page.dateTimeOn
                    width: parent.width
                    height: 56
                    fontSize: 20
                    text: "Tùy chỉnh màu & kiểu"
                    onClicked: stylePopup.open()
                }

                Text {
                    visible: page.studioMode && page.qrOn
                    width: parent.width
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    text: "Kéo để di chuyển · Kéo góc ⤡ để phóng to/thu nhỏ QR"
                    color: Theme.textSecondary
                    font.pixelSize: 17
                }

                // studio mode
                PillButton {
                    objectName: "paidPrintButton"
                    visible: page.studioMode
                    width: parent.width
                    height: 76
                    fontSize: 28
                    baseColor: Theme.accent
                    enabled: !page.isPrinting && !page._autoPrinted && page.collagePath !== ""
                    text: page.isPrinting ? "⏳ Đang in..."
                                          : page._autoPrinted ? "✓ Đã gửi in" : "🖨️ In Ảnh"
                    onClicked: page.printPaid()
                }
                Column {
                    visible: page.studioMode
                    width: parent.width
                    spacing: 10
                    Text {
                        objectName: "qrCaption"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: page.isUploading ? "⏳ Đang tải ảnh lên..." : "📱 Quét QR để xem ảnh"
                        color: Theme.textPrimary
                        font.pixelSize: 20
                    }
                    Rectangle {
                        objectName: "panelQrBox"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(280, parent.width)
                        height: width
                        radius: 12
                        color: Theme.lightFill
                        Image {
                            id: panelQr
                            objectName: "panelQr"
                            anchors.fill: parent
                            anchors.margins: 12
                            source: page.qrImageSource
                            fillMode: Image.PreserveAspectFit
                            smooth: false
                            cache: false
                            onStatusChanged: {
                                if (status === Image.Error && page.qrLocalPath !== ""
                                        && source == page.qrLocalPath) {
                                    console.warn("ResultScreen: cached QR unreadable,"
                                                 + " drawing it again")
                                    page.qrLocalPath = ""
                                }
                            }
                        }
                        Column {
                            visible: page.qrImageSource === ""
                            anchors.centerIn: parent
                            spacing: 8
                            BusyIndicator {
                                anchors.horizontalCenter: parent.horizontalCenter
                                running: parent.visible
                            }
                            Text {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: "Đang tạo QR..."
                                color: Theme.textOnPaperDark
                                font.pixelSize: 18
                            }
                        }
                    }
                }

                // event mode
                PillButton {
                    objectName: "printButton"
                    visible: !page.studioMode
                    width: parent.width
                    height: 76
                    fontSize: 28
                    baseColor: Theme.accent
                    enabled: !page.isPrinting && page.collagePath !== ""
                    text: page.isPrinting ? "⏳ Đang in..." : "🖨️ In Ảnh"
                    onClicked: page.openPrintDialog()
                }
                PillButton {
                    objectName: "showQrButton"
                    visible: !page.studioMode
                    width: parent.width
                    height: 66
                    fontSize: 22
                    text: "📱 Xem mã QR code"
                    onClicked: page.qrCodeClicked()
                }
                PillButton {
                    objectName: "backButton"
                    visible: !page.studioMode
                    width: parent.width
                    height: 66
                    fontSize: 22
                    // Going back drops the page: never while a print is
                    // being stamped or is at the printer, nor over photos
                    // paid for here that have not printed.
                    enabled: !page.isPrinting && !(page.paidPrintFailed && page._latePaid)
                    text: "🔙 Quay lại"
                    onClicked: page.backClicked()
                }

                PillButton {
                    id: newSessionButton
                    objectName: "newSessionButton"
                    width: parent.width
                    height: 80
                    fontSize: 28
                    baseColor: Theme.successFill
                    enabled: !page.isPrinting
                    text: "▶ Chụp Lượt Mới"
                    onClicked: page.newSessionClicked()
                    SequentialAnimation on scale {
                        running: page.isActive && !newSessionButton.hovered
                                 && newSessionButton.visible
                        loops: Animation.Infinite
                        NumberAnimation { from: 1.0; to: 1.04; duration: 900 }
                        NumberAnimation { from: 1.04; to: 1.0; duration: 900 }
                        onRunningChanged: if (!running) newSessionButton.scale = 1.0
                    }
                }
            }
        }
    }

    // ---- pop-ups ----
    PrintChoiceDialog {
        id: printDialog
        anchors.fill: parent
        previewSource: page.shownImage
        onAccepted: (cut, count) => page._onDialogAccepted(cut, count)
    }

    DateTimeStylePopup {
        id: stylePopup
        anchors.fill: parent
        boxes: overlay
    }

    Rectangle {
        objectName: "qrQuestion"
        anchors.fill: parent
        visible: page.qrQuestionOpen
        color: Theme.scrim70
        MouseArea { anchors.fill: parent }
        Rectangle {
            anchors.centerIn: parent
            width: 640
            height: questionColumn.implicitHeight + 60
            radius: 20
            color: Theme.dialogBackground
            Column {
                id: questionColumn
                anchors.centerIn: parent
                width: parent.width - 60
                spacing: 20
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "Bạn đã quét QR chưa?"
                    color: Theme.textPrimary
                    font.pixelSize: 32
                    font.bold: true
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: "Quét QR để xem và lưu ảnh của bạn trước khi kết thúc phiên."
                    color: Theme.textDialogLabel
                    font.pixelSize: 22
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 20
                    PillButton {
                        objectName: "notScannedButton"
                        width: 240
                        height: 70
                        text: "Chưa quét"
                        onClicked: page.qrQuestionOpen = false
                    }
                    PillButton {
                        objectName: "scannedButton"
                        width: 280
                        height: 70
                        baseColor: Theme.successFill
                        text: "Đã quét, tiếp tục"
                        onClicked: {
                            page.qrQuestionOpen = false
                            page._emitFinished()
                        }
                    }
                }
            }
        }
    }

    Rectangle {
        objectName: "searchPopup"
        anchors.fill: parent
        visible: page.searchOpen
        color: Theme.scrim70
        MouseArea { anchors.fill: parent }
        Rectangle {
            anchors.centerIn: parent
            width: 520
            height: 260
            radius: 20
            color: Theme.dialogBackground
            Column {
                anchors.centerIn: parent
                spacing: 16
                BusyIndicator {
                    anchors.horizontalCenter: parent.horizontalCenter
                    running: page.searchOpen
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Vui lòng chờ"
                    color: Theme.textPrimary
                    font.pixelSize: 28
                    font.bold: true
                }
                Text {
                    objectName: "searchStatusText"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: page.searchStatus !== "" ? page.searchStatus : "Đang kiểm tra máy in..."
                    color: Theme.textDialogLabel
                    font.pixelSize: 20
                }
            }
        }
    }

    Loader {
        id: paymentLoader
        objectName: "paymentLoader"
        anchors.fill: parent
        z: 10
    }

    Rectangle {
        objectName: "printImmediatelyCover"
        anchors.fill: parent
        z: 20
        visible: page._immediateCover
        color: page.shell ? page.shell.appBgColor : Theme.sessionBackground
        MouseArea { anchors.fill: parent; hoverEnabled: true }
        Column {
            anchors.centerIn: parent
            spacing: 20
            BusyIndicator {
                anchors.horizontalCenter: parent.horizontalCenter
                running: page._coverBusy
                visible: running
            }
            Text {
                objectName: "coverText"
                anchors.horizontalCenter: parent.horizontalCenter
                horizontalAlignment: Text.AlignHCenter
                text: page._printFailedMessage !== "" ? page._printFailedMessage : "Đang in ảnh..."
                color: Theme.textPrimary
                font.pixelSize: 34
                font.bold: true
            }
        }
    }
}
