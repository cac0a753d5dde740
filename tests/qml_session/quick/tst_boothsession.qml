import QtQuick
import QtQuick.Window
import QtTest
import "../../../qml/components"

// The session controller with the real EventManager on a temporary database
// and stand-in guest pages that carry the controller's inputs and signals.
TestCase {
    id: testCase
    name: "BoothSession"
    when: windowShown

    // Writes only what changes: every stored setting is a database write.
    function setSetting(key, value) {
        if (eventManager.getAppSetting(key, "\u0001") !== value)
            eventManager.setAppSetting(key, value)
    }

    property var host: null
    property var session: null
    property int eventId: 0
    property string rawPath: ""

    readonly property var defaults: ({
        payment_enabled: "false", voucher_enabled: "false", selfbooth_enabled: "false",
        merge_frametype_enabled: "false", default_print_qty_enabled: "false",
        default_print_qty: "1", idle_timeout_seconds: "180", security_enabled: "false",
        frame_category_enabled: "false", frame_categories: "",
        print_options_cut: "", print_options_nocut: "",
        print_option4_cut_enabled: "false", print_option4_nocut_enabled: "false",
        cash_payment_enabled: "false", bank_transfer_enabled: "true",
        video_enabled: "false", timelapse_enabled: "false", filter_enabled: "false",
        cate_template_Cuoi: "false"
    })

    Component {
        id: hostComponent
        Window {
            id: hostWindow
            width: 1280
            height: 720
            visible: true
            property var settingsCalls: []
            // What the program's window hands the session.
            readonly property ShellState shell: ShellState {
                defaultAdminPin: "2468"
                onSettingsRequested: (id, tab) => {
                    var c = hostWindow.settingsCalls.slice()
                    c.push({ eventId: id, tab: tab })
                    hostWindow.settingsCalls = c
                }
            }
        }
    }

    SignalSpy { id: exitSpy; signalName: "exitSession" }
    SignalSpy { id: savedSpy; target: eventManager; signalName: "sessionPhotosSaved" }
    SignalSpy { id: previewSpy; target: eventManager; signalName: "previewReady" }
    SignalSpy { id: printStripSpy; target: eventManager; signalName: "printStripComposed" }

    function initTestCase() {
        eventManager.employeeLogin("root", eventManager.defaultAdminPin())
        verify(eventManager.createEvent("Tiệc Lan & Minh", "Huế", "2026-12-24"))
        eventId = eventManager.eventModel.getEventId(0)
        verify(eventId > 0)
        rawPath = eventManager.getEventDetails(eventId).rawPath
        verify(rawPath !== "")
    }

    // The folders and session ids the pages gave the camera, in order.
    function storagePaths() {
        return cameraController.callsOf("setSessionStoragePath").map(function(a) { return a[0] })
    }
    function sessionIds() {
        return cameraController.callsOf("setCurrentSessionId").map(function(a) { return a[0] })
    }

    function launch(settings, options) {
        var opts = options || {}
        var key
        for (key in defaults)
            setSetting(key, defaults[key])
        for (key in settings)
            setSetting(key, settings[key])
        sessionManager.reset()
        sessionManager.failing = !!opts.failing
        cameraController.reset()
        s3Uploader.reset()
        billAcceptor.overpaidAmount = opts.overpaid || 0
        machineIdentity.hwid = opts.hwid !== undefined ? opts.hwid : "HW-1"
        var details = eventManager.getEventDetails(eventId)
        if (details.selectedLayout !== "")
            eventManager.updateEventLayout(eventId, "")
        if (details.shootingMode !== (opts.shootingMode || 0))
            eventManager.updateShootingMode(eventId, opts.shootingMode || 0, 0)

        host = hostComponent.createObject(null)
        var component = Qt.createComponent(
                    Qt.resolvedUrl("../../../qml/pages/session/BoothSession.qml"))
        verify(component.status === Component.Ready, component.errorString())
        var id = opts.eventId !== undefined ? opts.eventId : eventId
        session = component.createObject(host.contentItem, {
            width: 1280, height: 720, eventId: id,
            eventData: id > 0 ? eventManager.getEventDetails(id) : ({}),
            pagesFolder: opts.realPages ? Qt.resolvedUrl("../../../qml/pages/session/")
                                        : Qt.resolvedUrl("pages/"),
            transitionMs: opts.transitionMs || 0,
            shell: host.shell
        })
        verify(session !== null)
        exitSpy.clear()
        exitSpy.target = session
        settle()
    }

    function cleanup() {
        if (session) {
            session.destroy()
            session = null
        }
        if (host) {
            host.destroy()
            host = null
        }
        wait(0)
    }

    function guestStack() { return session.stack }
    function topPage() { return session.stack.currentItem }
    function settle() { tryCompare(session.stack, "busy", false) }

    // Emits a signal of the page on top and waits for the stack to settle.
    function emitOnTop(signalName, args) {
        var page = topPage()
        verify(page && page[signalName], "top page " + (page ? page.pageName : "none")
               + " has no " + signalName)
        page[signalName].apply(page, args || [])
        settle()
    }

    function expectTop(pageName, props, depth) {
        verify(topPage() !== null)
        compare(topPage().pageName, pageName)
        for (var key in props)
            compare(topPage()[key], props[key], pageName + "." + key)
        if (depth !== undefined)
            compare(guestStack().depth, depth, "depth")
    }

    // ---- settings read once ----

    function test_onceFlags_data() {
        return [
            { tag: "event mode ignores the studio-only switches",
              settings: { payment_enabled: "false", selfbooth_enabled: "true",
                          merge_frametype_enabled: "true", default_print_qty_enabled: "true",
                          default_print_qty: "3" },
              paid: false, selfBooth: false, merge: false, fixed: false, qty: 3,
              idleMs: 180000, root: "IdleScreen" },
            { tag: "studio with every switch", settings: {
                  payment_enabled: "true", selfbooth_enabled: "true", voucher_enabled: "true",
                  merge_frametype_enabled: "true", default_print_qty_enabled: "true",
                  default_print_qty: " 4 ", idle_timeout_seconds: "30" },
              paid: true, selfBooth: true, merge: true, fixed: true, qty: 4, idleMs: 30000,
              root: "SessionModePicker" },
            { tag: "switches compare with true exactly", settings: {
                  payment_enabled: "TRUE", idle_timeout_seconds: "0", default_print_qty: "0" },
              paid: false, selfBooth: false, merge: false, fixed: false, qty: 1, idleMs: 0,
              root: "IdleScreen" },
            { tag: "negative timeout and quantity", settings: {
                  idle_timeout_seconds: "-5", default_print_qty: "-2" },
              paid: false, selfBooth: false, merge: false, fixed: false, qty: 1, idleMs: 0,
              root: "IdleScreen" },
            { tag: "text after digits is not a number", settings: {
                  idle_timeout_seconds: "12abc", default_print_qty: "2x" },
              paid: false, selfBooth: false, merge: false, fixed: false, qty: 1, idleMs: 0,
              root: "IdleScreen" },
            { tag: "huge timeout stays a valid timer interval", settings: {
                  idle_timeout_seconds: "99999999" },
              paid: false, selfBooth: false, merge: false, fixed: false, qty: 1,
              idleMs: 2147483647, root: "IdleScreen" }
        ]
    }

    function test_onceFlags(data) {
        launch(data.settings)
        compare(session._paymentEnabled, data.paid)
        compare(session._selfBoothEnabled, data.selfBooth)
        compare(session._mergeFrameTypeEnabled, data.merge)
        compare(session._defaultPrintQtyEnabled, data.fixed)
        compare(session._defaultPrintQty, data.qty)
        compare(session._idleTimeoutMs, data.idleMs)
        expectTop(data.root, {}, 1)
        if (data.root === "IdleScreen")
            compare(topPage().paymentEnabled, data.paid)
        // Changing the settings while the page lives changes nothing.
        setSetting("payment_enabled", data.paid ? "false" : "true")
        setSetting("idle_timeout_seconds", "7")
        compare(session._paymentEnabled, data.paid)
        compare(session._idleTimeoutMs, data.idleMs)
        // The camera stores into the event's raw-photo folder.
        compare(storagePaths()[0], rawPath)
    }

    // ---- session ids ----

    function test_sessionId_data() {
        return [
            { tag: "identifier known at launch", hwid: "HW-1", event: true,
              first: "S?-1", creates: 1 },
            { tag: "identifier arrives later", hwid: "", event: true, first: "", creates: 0 },
            { tag: "no event: never an id", hwid: "HW-1", event: false, first: "", creates: 0 },
            { tag: "database refuses", hwid: "HW-1", event: true, failing: true, first: "",
              creates: 1 }
        ]
    }

    function test_sessionId(data) {
        launch({}, { hwid: data.hwid, eventId: data.event ? eventId : -1,
                     failing: data.failing })
        var expected = data.first.replace("?", String(eventId))
        compare(session.sessionId, expected)
        compare(sessionManager.calls.length, data.creates)
        if (expected !== "")
            compare(sessionIds(), [expected])
        // The identifier turns up: an event without an id gets one now.
        sessionManager.failing = false
        var callsBefore = sessionManager.calls.length
        machineIdentity.hwid = "HW-2"
        if (!data.event) {
            compare(session.sessionId, "")
            compare(sessionManager.calls.length, 0)
        } else if (expected === "") {
            verify(session.sessionId !== "")
            compare(sessionManager.calls[sessionManager.calls.length - 1].hwid, "HW-2")
            compare(sessionIds()[sessionIds().length - 1],
                    session.sessionId)
        } else {
            // An id in use is never replaced by the signal.
            compare(session.sessionId, expected)
            compare(sessionManager.calls.length, callsBefore)
        }
    }

    // ---- routing ----

    function test_routing_data() {
        var cats = { payment_enabled: "true", frame_category_enabled: "true",
                     frame_categories: "Cuoi|Sinh nhat", cate_template_Cuoi: "true" }
        return [
            { tag: "event mode: tap, layout, capture", settings: {}, steps: [
                  { emit: "tapped", page: "LayoutSelection",
                    props: { frameType: "", showBackButton: false, collectionId: "" }, depth: 2 },
                  { emit: "layoutSelected", args: ["file:///l/a.png", 4, "", 0],
                    page: "CaptureScreen", props: { totalPhotos: 4, _paymentEnabled: false },
                    depth: 3 } ] },
            { tag: "studio: frame type, layout, quantity, free", settings: {
                  payment_enabled: "true" }, steps: [
                  { emit: "tapped", page: "FrameTypePicker", depth: 2 },
                  { emit: "frameTypeChosen", args: ["5x15"], page: "LayoutSelection",
                    props: { frameType: "5x15", showBackButton: true } },
                  { emit: "layoutSelected", args: ["file:///l/s.png", 2, "", 0],
                    page: "PrintQuantityScreen",
                    props: { layoutPath: "file:///l/s.png", slotCount: 2,
                             eventAutoCut: false }, depth: 4 },
                  { emit: "continueClicked", args: [4, 0, false], page: "CaptureScreen",
                    props: { totalPhotos: 2, _paymentEnabled: true }, depth: 2 } ] },
            { tag: "studio: paid quantity opens payment, back pops", settings: {
                  payment_enabled: "true", cash_payment_enabled: "true" }, steps: [
                  { emit: "tapped", page: "FrameTypePicker" },
                  { emit: "frameTypeChosen", args: ["10x15"], page: "LayoutSelection",
                    props: { frameType: "10x15" } },
                  { emit: "layoutSelected", args: ["file:///l/b.png", 3, "", 0],
                    page: "PrintQuantityScreen" },
                  { emit: "continueClicked", args: [2, 70000, false], page: "PaymentHubScreen",
                    props: { totalPrice: 70000, printCopies: 2, cashEnabled: true,
                             qrEnabled: true, voucherEnabled: false }, depth: 5 },
                  { emit: "backClicked", page: "PrintQuantityScreen", depth: 4 },
                  { emit: "backClicked", page: "LayoutSelection", depth: 3 },
                  { emit: "closeClicked", page: "IdleScreen", depth: 1 } ] },
            { tag: "studio merge: layouts of every format", settings: {
                  payment_enabled: "true", merge_frametype_enabled: "true" }, steps: [
                  { emit: "tapped", page: "LayoutSelection",
                    props: { frameType: "", showBackButton: true }, depth: 2 } ] },
            { tag: "collections: chosen category shoots by template", settings: cats, steps: [
                  { emit: "tapped", page: "FrameTypePicker" },
                  { emit: "frameTypeChosen", args: ["5x15"], page: "CollectionPicker",
                    depth: 3 },
                  { emit: "collectionChosen", args: ["Cuoi"], page: "LayoutSelection",
                    props: { collectionId: "Cuoi", frameType: "5x15" }, depth: 4,
                    event: { shootingMode: 2 } } ] },
            { tag: "collections on but none defined: straight to layouts", settings: {
                  payment_enabled: "true", frame_category_enabled: "true" }, steps: [
                  { emit: "tapped", page: "FrameTypePicker" },
                  { emit: "frameTypeChosen", args: ["10x15"], page: "LayoutSelection",
                    depth: 3 } ] },
            { tag: "fixed quantity with a price goes to payment", settings: {
                  payment_enabled: "true", merge_frametype_enabled: "true",
                  default_print_qty_enabled: "true", default_print_qty: "2",
                  print_options_nocut: JSON.stringify([{ qty: 1, price: 20000 },
                                                       { qty: "2", price: "35000" },
                                                       { qty: 3, price: 45000 }]) },
              steps: [
                  { emit: "tapped", page: "LayoutSelection" },
                  { emit: "layoutSelected", args: ["file:///l/c.png", 3, "", 0],
                    page: "PaymentHubScreen", props: { totalPrice: 35000, printCopies: 2 },
                    depth: 3 },
                  { emit: "backClicked", page: "LayoutSelection", depth: 2 } ] },
            { tag: "fixed quantity without a price option is chosen by the guest", settings: {
                  payment_enabled: "true", merge_frametype_enabled: "true",
                  default_print_qty_enabled: "true", default_print_qty: "4",
                  print_options_nocut: JSON.stringify([{ qty: 1, price: 20000 },
                                                       { qty: 2, price: 35000 },
                                                       { qty: 3, price: 45000 },
                                                       { qty: 4, price: 55000 }]) },
              steps: [
                  { emit: "tapped", page: "LayoutSelection" },
                  { emit: "layoutSelected", args: ["file:///l/c.png", 3, "", 0],
                    page: "PrintQuantityScreen", depth: 3 } ] },
            { tag: "fourth option counts once switched on", settings: {
                  payment_enabled: "true", merge_frametype_enabled: "true",
                  default_print_qty_enabled: "true", default_print_qty: "4",
                  print_option4_nocut_enabled: "true",
                  print_options_nocut: JSON.stringify([{ qty: 1, price: 20000 },
                                                       { qty: 2, price: 35000 },
                                                       { qty: 3, price: 45000 },
                                                       { qty: 4, price: 55000 }]) },
              steps: [
                  { emit: "tapped", page: "LayoutSelection" },
                  { emit: "layoutSelected", args: ["file:///l/c.png", 3, "", 0],
                    page: "PaymentHubScreen", props: { totalPrice: 55000, printCopies: 4 } } ] },
            { tag: "broken price table is free", settings: {
                  payment_enabled: "true", merge_frametype_enabled: "true",
                  default_print_qty_enabled: "true", print_options_nocut: "[{qty:1" },
              steps: [
                  { emit: "tapped", page: "LayoutSelection" },
                  { emit: "layoutSelected", args: ["file:///l/c.png", 3, "", 0],
                    page: "CaptureScreen", depth: 2 } ] },
            { tag: "every way to pay off still offers transfer", settings: {
                  payment_enabled: "true", merge_frametype_enabled: "true",
                  bank_transfer_enabled: "false" },
              steps: [
                  { emit: "tapped", page: "LayoutSelection" },
                  { emit: "layoutSelected", args: ["file:///l/c.png", 3, "", 0],
                    page: "PrintQuantityScreen" },
                  { emit: "continueClicked", args: [1, 10000, false], page: "PaymentHubScreen",
                    props: { cashEnabled: false, qrEnabled: true } } ] },
            { tag: "self booth branch returns to the mode picker", settings: {
                  payment_enabled: "true", selfbooth_enabled: "true" }, steps: [
                  { emit: "selfBoothChosen", page: "OptionTime", depth: 2 },
                  { emit: "timeSelected", args: [10], page: "LCaptureSelf",
                    props: { selectedMinutes: 10 } },
                  { emit: "sessionDone", args: ["selfbooth_1"], page: "QRCodeSelf",
                    props: { sessionId: "selfbooth_1" }, depth: 4 },
                  { emit: "nextSession", page: "SessionModePicker", depth: 1,
                    newSession: true } ] },
            { tag: "self booth camera failure", settings: {
                  payment_enabled: "true", selfbooth_enabled: "true" }, steps: [
                  { emit: "selfBoothChosen", page: "OptionTime" },
                  { emit: "timeSelected", args: [5], page: "LCaptureSelf" },
                  { emit: "cameraFailed", page: "SessionModePicker", depth: 1,
                    newSession: true } ] },
            { tag: "mode picker to guided flow", settings: {
                  payment_enabled: "true", selfbooth_enabled: "true" }, steps: [
                  { emit: "photoboothChosen", page: "FrameTypePicker", depth: 2 },
                  { emit: "backClicked", page: "SessionModePicker", depth: 1 } ] }
        ]
    }

    function test_routing(data) {
        launch(data.settings)
        for (var i = 0; i < data.steps.length; ++i) {
            var step = data.steps[i]
            var storagePathsBefore = storagePaths().length
            var idBefore = session.sessionId
            emitOnTop(step.emit, step.args)
            expectTop(step.page, step.props || {}, step.depth)
            if (step.event) {
                var details = eventManager.getEventDetails(eventId)
                for (var key in step.event)
                    compare(details[key], step.event[key], "event." + key)
            }
            if (step.newSession) {
                verify(session.sessionId !== idBefore)
                compare(storagePaths().length, storagePathsBefore + 1)
                compare(storagePaths()[storagePathsBefore], rawPath)
            }
            if (step.emit === "layoutSelected")
                compare(eventManager.getEventDetails(eventId).selectedLayout, step.args[0])
        }
    }

    function test_busyGuard_doubleTapPushesOnce() {
        launch({}, { transitionMs: 200 })
        var idle = topPage()
        idle.tapped()
        verify(guestStack().busy)
        idle.tapped()
        settle()
        compare(guestStack().depth, 2)
        // The layout page's double confirm pushes one capture page.
        var layouts = topPage()
        layouts.layoutSelected("file:///l/a.png", 3, "", 0)
        layouts.layoutSelected("file:///l/a.png", 3, "", 0)
        settle()
        compare(guestStack().depth, 3)
        expectTop("CaptureScreen", {})
    }

    // ---- payment completion ----

    function test_payment_data() {
        return [
            { tag: "cash with notes swallowed outside the session", overpaid: 20000,
              steps: [["cashPaymentComplete", [100000]]],
              revenue: { payment_method: "cash", amount_required: 70000,
                         cash_received: 120000, change_amount: 50000, transfer_amount: 0,
                         print_count: 2, source: "session",
                         note: "Tien du ngoai phien (may da nuot, can tra lai khach bang tay): "
                               + "20000" } },
            { tag: "cash exact", steps: [["cashPaymentComplete", [70000]]],
              revenue: { payment_method: "cash", cash_received: 70000, change_amount: 0,
                         note: "" } },
            { tag: "transfer", steps: [["qrPaymentComplete", []]],
              revenue: { payment_method: "transfer", transfer_amount: 70000,
                         cash_received: 0, change_amount: 0, note: "" } },
            { tag: "cash voucher covers the amount", voucher: "cash",
              steps: [["voucherPaidComplete", ["@", 70000]]],
              revenue: { payment_method: "voucher", amount_required: 70000,
                         note: "Voucher: @" }, redeemed: true },
            { tag: "discount to zero: redeemed, no revenue", voucher: "discount",
              steps: [["voucherDiscountApplied", ["@", "discount", 90000]],
                      ["voucherFreeComplete", ["@"]]],
              total: 0, redeemed: true },
            { tag: "print voucher then transfer", voucher: "print",
              steps: [["voucherDiscountApplied", ["@", "print", 2]],
                      ["qrPaymentComplete", []]],
              revenue: { payment_method: "transfer", print_count: 4, transfer_amount: 70000 },
              redeemed: true }
        ]
    }

    function test_payment(data) {
        var code = ""
        if (data.voucher) {
            var codes = eventManager.generateVouchers(data.voucher === "print" ? 2 : 90000, 1,
                                                      "", "", "", data.voucher)
            compare(codes.length, 1)
            code = codes[0]
        }
        launch({ payment_enabled: "true", merge_frametype_enabled: "true",
                 cash_payment_enabled: "true" }, { overpaid: data.overpaid || 0 })
        var before = eventManager.getRevenueRecords("time", -1).length
        emitOnTop("tapped")
        emitOnTop("layoutSelected", ["file:///l/p.png", 3, "", 0])
        emitOnTop("continueClicked", [2, 70000, false])
        expectTop("PaymentHubScreen", {})
        var payPage = topPage()
        for (var i = 0; i < data.steps.length; ++i) {
            var args = data.steps[i][1].map(function(a) { return a === "@" ? code
                                                : (typeof a === "string" ? a.replace("@", code)
                                                                         : a) })
            payPage[data.steps[i][0]].apply(payPage, args)
            settle()
        }
        expectTop("CaptureScreen", { _paymentEnabled: true }, 2)
        if (data.total !== undefined)
            compare(session._selectedTotalPrice, data.total)
        var records = eventManager.getRevenueRecords("time", -1)
        if (data.revenue) {
            compare(records.length, before + 1)
            var row = records[0]
            compare(row.session_id, session.sessionId)
            compare(row.event_id, eventId)
            for (var key in data.revenue) {
                var want = data.revenue[key]
                if (typeof want === "string")
                    want = want.replace("@", code)
                compare(row[key], want, key)
            }
        } else {
            compare(records.length, before)
        }
        if (code !== "") {
            var vouchers = eventManager.getVoucherList("")
            var found = vouchers.filter(function(v) { return v.code === code })
            compare(found.length, 1)
            compare(found[0].used, !!data.redeemed)
        }
        compare(session._voucherCode, "")
    }

    // A discount voucher is held for the visit as it is applied; the guest
    // who goes back and chooses again keeps it, and the paid order redeems it
    // that once.
    function test_voucherKeptWhenGoingBack() {
        var code = eventManager.generateVouchers(10000, 1, "", "", "", "discount")[0]
        launch({ payment_enabled: "true", merge_frametype_enabled: "true" })
        emitOnTop("tapped")
        emitOnTop("layoutSelected", ["file:///l/p.png", 3, "", 0])
        emitOnTop("continueClicked", [2, 70000, false])
        topPage().voucherDiscountApplied(code, "discount", 10000)
        compare(topPage().totalPrice, 60000) // bound: the open page sees the discount
        var v = eventManager.getVoucherList("").filter(function(x) { return x.code === code })
        compare(v[0].used, false)
        compare(eventManager.validateVoucher(code).valid, false) // held: nobody else takes it
        emitOnTop("backClicked")
        emitOnTop("continueClicked", [3, 90000, false])
        compare(topPage().totalPrice, 80000)
        emitOnTop("qrPaymentComplete")
        var row = eventManager.getRevenueRecords("time", -1)[0]
        compare(row.transfer_amount, 80000)
        compare(row.print_count, 3)
        compare(session._voucherCode, "")
        v = eventManager.getVoucherList("").filter(function(x) { return x.code === code })
        compare(v[0].used, true)
    }

    // ---- after shooting ----

    function test_completion_data() {
        return [
            { tag: "filters off: collage uploaded, result shown", filter: false,
              collage: "file:///tmp/a%20b/sheet.jpg", uploaded: ["/tmp/a b/sheet.jpg"],
              page: "ResultScreen" },
            { tag: "filters on: nothing uploaded before the filter", filter: true,
              collage: "file:///tmp/sheet.jpg", uploaded: [], page: "FilterScreen" }
        ]
    }

    function test_completion(data) {
        savedSpy.clear()
        launch({ filter_enabled: data.filter ? "true" : "false", video_enabled: "true" })
        var sid = session.sessionId
        emitOnTop("tapped")
        emitOnTop("layoutSelected", ["file:///l/a.png", 2, "", 0])
        topPage().sessionFinished(["/p/1.jpg", "/p/2.jpg"], data.collage,
                              ["/p/1.jpg", "/p/2.jpg", "/p/old.jpg"])
        settle()
        expectTop(data.page, {})
        compare(s3Uploader.collages.map(function(c) { return c.path }), data.uploaded)
        if (data.uploaded.length > 0) {
            compare(s3Uploader.collages[0].sessionId, sid)
            compare(s3Uploader.rawPath, rawPath)
        }
        // The video waits for the photo save of this session, then is asked for.
        tryCompare(savedSpy, "count", 1)
        compare(session._pendingVideoSessionId, "")
        compare(session._pendingVideoPhotos, [])
        if (data.filter) {
            compare(topPage().collagePath, data.collage)
            topPage().filterComplete("file:///tmp/filtered.jpg", "/tmp/strip.jpg")
            settle()
            expectTop("ResultScreen", { collagePath: "file:///tmp/filtered.jpg",
                                        displayPath: "/tmp/strip.jpg" })
            compare(s3Uploader.collages.map(function(c) { return c.path }),
                    ["/tmp/filtered.jpg"])
        } else {
            expectTop("ResultScreen", { displayPath: data.collage, prePaymentDone: false })
        }
        // Finishing returns to the start with a new session id.
        topPage().finished()
        verify(session.sessionId !== sid)
        tryCompare(guestStack(), "depth", 1)
    }

    // A strip layout makes the event auto-cut: the filter page waits for the
    // uncut strip, and a composition that fails (the shots do not exist)
    // clears the wait and keeps the sheet.
    function test_filterPreview_failedStripClearsLoading() {
        var strip = tempDir + "/strip.png"
        verify(eventManager.writeTextFile(tempDir + "/strip.json", JSON.stringify({
            width: 600, height: 1800, slot_count: 2,
            slots: [{ x: 0, y: 0, width: 600, height: 900 },
                    { x: 0, y: 900, width: 600, height: 900 }] })))
        launch({ filter_enabled: "true" })
        emitOnTop("tapped")
        emitOnTop("layoutSelected", ["file://" + strip, 2, "", 0])
        compare(session.eventData.autoCut, true)
        topPage().sessionFinished(["/missing/1.jpg", "/missing/2.jpg"], "/tmp/sheet.jpg", [])
        settle()
        expectTop("FilterScreen", { _previewLoading: true, collagePath: "/tmp/sheet.jpg" })
        compare(session._previewUpdateFilter, true)
        tryCompare(topPage(), "_previewLoading", false)
        compare(topPage().collagePath, "/tmp/sheet.jpg")
        compare(session._previewUpdateFilter, false)
        // A later preview is not the filter page's.
        eventManager.previewReady("/tmp/uncut.jpg", session.sessionId)
        compare(topPage().collagePath, "/tmp/sheet.jpg")
    }

    // On a printer that cuts, the 40 MP uncut strip never runs ahead of the
    // visit's print: the strip at print size comes first, and when that cannot
    // be made the uncut strip starts at once (the print needs it). A printer
    // that does not cut prints the uncut strip itself, so it starts at once.
    function test_uncutStripWaitsForThePrint_data() {
        return [ { tag: "printer does not cut", cuts: false },
                 { tag: "cutting printer, no strip at print size", cuts: true } ]
    }

    function test_uncutStripWaitsForThePrint(data) {
        var strip = tempDir + "/strip.png"
        verify(eventManager.writeTextFile(tempDir + "/strip.json", JSON.stringify({
            width: 600, height: 1800, slot_count: 2,
            slots: [{ x: 0, y: 0, width: 600, height: 900 },
                    { x: 0, y: 900, width: 600, height: 900 }] })))
        printerConfig.cutMode = data.cuts
        launch({ filter_enabled: "false" })
        emitOnTop("tapped")
        emitOnTop("layoutSelected", ["file://" + strip, 2, "", 0])
        compare(session.eventData.autoCut, true)
        previewSpy.clear()
        printStripSpy.clear()
        topPage().sessionFinished(["/missing/1.jpg", "/missing/2.jpg"], "/tmp/sheet.jpg", [])
        settle()
        expectTop("ResultScreen", { collagePath: "/tmp/sheet.jpg" })
        if (data.cuts) {
            printStripSpy.wait(10000)
            compare(printStripSpy.signalArguments[0][0], "")
            compare(printStripSpy.signalArguments[0][1], session.sessionId)
            previewSpy.wait(10000)
        } else {
            compare(session._deferredStrip, null, "nothing held back")
            previewSpy.wait(10000)
            compare(printStripSpy.count, 0)
        }
        compare(previewSpy.count, 1)
        // Both name the visit they were made for.
        compare(previewSpy.signalArguments[0][1], session.sessionId)
        printerConfig.cutMode = true
    }

    // The timelapse is encoded after the visit's print, like the session
    // video: nothing of it runs while the guest waits for the page.
    function test_timelapseWaitsForThePrint() {
        launch({ filter_enabled: "false", timelapse_enabled: "true" })
        emitOnTop("tapped")
        emitOnTop("layoutSelected", ["file:///l/a.png", 2, "", 0])
        topPage().sessionFinished(["/p/1.jpg", "/p/2.jpg"], "/tmp/sheet.jpg", [])
        settle()
        expectTop("ResultScreen", {})
        compare(session._afterPrint.length, 1)
        // Asked for once the print is out (this set-up has no encoder).
        ignoreWarning(/VideoCreator not set, skipping timelapse creation/)
        session._releaseAfterPrint()
        compare(session._afterPrint.length, 0)
    }

    function test_filterPreview_stripReplacesSheet() {
        launch({ filter_enabled: "true" })
        emitOnTop("tapped")
        emitOnTop("layoutSelected", ["file:///l/a.png", 2, "", 0])
        topPage().sessionFinished(["/p/1.jpg"], "/tmp/sheet.jpg", [])
        settle()
        // As for a strip event whose uncut strip is composed.
        topPage()._previewLoading = true
        session._previewUpdateFilter = true
        // Another visit's strip (or one made for no visit) is not this page's.
        eventManager.previewReady("/tmp/other.jpg", "session_20261218_080000_0000")
        eventManager.previewReady("/tmp/other.jpg", "")
        compare(topPage()._previewLoading, true)
        compare(session._previewUpdateFilter, true)
        eventManager.previewReady("/tmp/uncut.jpg", session.sessionId)
        compare(topPage()._previewLoading, false)
        compare(topPage().collagePath, "/tmp/uncut.jpg")
    }

    function test_arrangement_retakeAndBack() {
        launch({}, { shootingMode: 2 })
        emitOnTop("tapped")
        emitOnTop("layoutSelected", ["file:///l/a.png", 3, "", 0])
        var capture = topPage()
        compare(cameraController.callsOf("stopLiveViewOnceUnwatched").length, 0)
        capture.manualCaptureFinished(["/p/1.jpg", "/p/2.jpg", "/p/3.jpg"],
                                      ["/p/1.jpg", "/p/2.jpg", "/p/3.jpg", "/p/old2.jpg", ""])
        settle()
        expectTop("PhotoCompositionScreen", {
            capturedPhotos: ["/p/1.jpg", "/p/2.jpg", "/p/3.jpg", "/p/old2.jpg"],
            preAssignedPhotos: ["/p/1.jpg", "/p/2.jpg", "/p/3.jpg"],
            newPhotoIndex: -1, sessionId: session.sessionId })
        // The arrangement shows no live view: it stops once the capture page lets go.
        compare(cameraController.callsOf("stopLiveViewOnceUnwatched").length, 1)
        topPage().retakeRequested(1)
        settle()
        verify(topPage() === capture)
        compare(capture.retakes, [1])
        capture.manualCaptureFinished(["/p/1.jpg", "/p/2b.jpg", "/p/3.jpg"],
                                      ["/p/1.jpg", "/p/2b.jpg", "/p/3.jpg", "/p/2.jpg"])
        settle()
        compare(topPage().newPhotoIndex, 1)
        compare(session.pendingRetakeIndex, -1)
        emitOnTop("backClicked")
        verify(topPage() === capture)
        compare(capture.resets, 1)
        compare(capture.retakes, [1])
    }

    function test_resultQr_nextGuest() {
        launch({})
        emitOnTop("tapped")
        emitOnTop("layoutSelected", ["file:///l/a.png", 1, "", 0])
        topPage().sessionFinished(["/p/1.jpg"], "/tmp/s.jpg", [])
        settle()
        topPage().uploadedUrl = "https://x/y"
        var sid = session.sessionId
        emitOnTop("qrCodeClicked")
        expectTop("QRScreen", { sessionId: sid, uploadedUrl: "https://x/y", hwid: "HW-1" })
        emitOnTop("nextSessionClicked")
        compare(guestStack().depth, 1)
        verify(session.sessionId !== sid)
    }

    // ---- idle return ----

    function test_idleReturn() {
        launch({ idle_timeout_seconds: "1" })
        var timer = findChild(session, "idleReturnTimer")
        compare(timer.running, false)
        session._idleTimeoutMs = 300
        emitOnTop("tapped")
        compare(timer.running, true)
        var sid = session.sessionId
        var paths = storagePaths().length
        tryCompare(guestStack(), "depth", 1)
        compare(timer.running, false)
        verify(session.sessionId !== sid)
        compare(storagePaths().length, paths + 1)
    }

    // A guest still touching the screen or taking photos is not sent back:
    // a press anywhere (a real mouse event) and a finished capture each start
    // the idle wait again. The timer is stopped first, so only that activity
    // can have started it.
    function test_idleReturn_rearmedByActivity_data() {
        return [ { tag: "touch" }, { tag: "capture" } ]
    }
    function test_idleReturn_rearmedByActivity(data) {
        launch({ idle_timeout_seconds: "1" })
        var timer = findChild(session, "idleReturnTimer")
        session._idleTimeoutMs = 300
        emitOnTop("tapped")
        compare(timer.running, true)
        timer.stop()
        if (data.tag === "touch") {
            mousePress(session, 640, 400)
            mouseRelease(session, 640, 400)
        } else {
            cameraController.captureCompleted()
        }
        compare(timer.running, true)
        compare(guestStack().depth, 2)
        tryCompare(guestStack(), "depth", 1)
    }

    function test_idleReturn_offKeepsTheGuest() {
        launch({ idle_timeout_seconds: "0" })
        var timer = findChild(session, "idleReturnTimer")
        emitOnTop("tapped")
        compare(timer.running, false)
        cameraController.captureCompleted()
        compare(timer.running, false)
    }

    // ---- operator gates ----

    function test_gates_data() {
        return [
            { tag: "home", signal: "homeClicked", dialog: "exitPinDialog", action: "exit" },
            { tag: "settings", signal: "settingsClicked", dialog: "settingsPinDialog",
              action: "settings", tab: 0 },
            { tag: "camera settings", signal: "cameraSettingsClicked",
              dialog: "cameraSettingsPinDialog", action: "settings", tab: 1 },
            { tag: "gallery", signal: "galleryClicked", dialog: "galleryPinDialog",
              action: "gallery" }
        ]
    }

    function actionDone(data) {
        if (data.action === "exit")
            return exitSpy.count === 1
        if (data.action === "settings")
            return host.settingsCalls.length === 1
                    && host.settingsCalls[0].eventId === eventId
                    && host.settingsCalls[0].tab === data.tab
        return topPage().pageName === "GalleryScreen" && topPage().hwid === "HW-1"
    }

    function test_gates(data) {
        launch({ security_enabled: "false" })
        emitOnTop(data.signal)
        verify(actionDone(data))
        cleanup()

        launch({ security_enabled: "true" })
        var dialog = findChild(session, data.dialog)
        verify(dialog !== null)
        emitOnTop(data.signal)
        tryCompare(dialog, "opened", true)
        verify(!actionDone(data))
        dialog.cancel()
        tryCompare(dialog, "visible", false)
        verify(!actionDone(data))
        emitOnTop(data.signal)
        tryCompare(dialog, "opened", true)
        findChild(dialog.contentItem, "pinField").text = "2468"
        dialog.submit()
        settle()
        verify(actionDone(data))
    }

    function test_modePickerBackIsGated() {
        launch({ payment_enabled: "true", selfbooth_enabled: "true", security_enabled: "true" })
        emitOnTop("backClicked")
        tryCompare(findChild(session, "exitPinDialog"), "opened", true)
        compare(exitSpy.count, 0)
    }

    // The real guest pages of this flow meet the controller by their names.
    function test_realPages_data() {
        return [
            { tag: "event mode", settings: {}, frameType: "" },
            { tag: "studio mode", settings: { payment_enabled: "true" }, frameType: "5x15" }
        ]
    }

    function test_realPages(data) {
        launch(data.settings, { realPages: true })
        host.width = 1920
        host.height = 1080
        session.width = 1920
        session.height = 1080
        compare(topPage().objectName, "idleScreen")
        compare(topPage().paymentEnabled, data.settings.payment_enabled === "true")
        mouseClick(topPage(), 960, 700)
        settle()
        if (data.frameType !== "") {
            compare(topPage().objectName, "frameTypePicker")
            waitForRendering(topPage())
            mouseClick(findChild(topPage(), "card_" + data.frameType))
            compare(topPage().selectedFrameType, data.frameType)
            mouseClick(findChild(topPage(), "continueButton"))
            settle()
        }
        compare(topPage().objectName, "layoutSelection")
        compare(topPage().eventId, eventId)
        compare(topPage().frameType, data.frameType)
        compare(topPage().showBackButton, data.frameType !== "")
        mouseClick(findChild(topPage(), "closeButton"))
        settle()
        compare(guestStack().depth, 1)
        compare(session._selectedFrameType, "10x15")
    }

    // The operator's corner buttons after a guest page or the gallery: shown,
    // and one press of ⚙ opens the settings. The fade that runs out while
    // the page is away (a visit takes longer than its wait) stands for the
    // minute a real visit lasts.
    function test_operatorButtonsAfterReturn_data() {
        return [ { tag: "guest page", away: "layoutSelection", back: "closeButton" },
                 { tag: "gallery", away: "galleryScreen", back: "backButton" } ]
    }

    function test_operatorButtonsAfterReturn(data) {
        launch({ security_enabled: "false" }, { realPages: true })
        host.width = 1920
        host.height = 1080
        session.width = 1920
        session.height = 1080
        var idle = topPage()
        compare(idle.objectName, "idleScreen")
        waitForRendering(idle)
        var fade = findChild(idle, "fadeTimer")
        if (data.away === "galleryScreen")
            mouseClick(findChild(idle, "galleryButton"))
        else
            mouseClick(idle, 960, 700)
        settle()
        compare(topPage().objectName, data.away)
        verify(!fade.running, "no fade while the page is away")
        fade.triggered()
        waitForRendering(topPage())
        mouseClick(findChild(topPage(), data.back))
        settle()
        compare(topPage(), idle)
        var settings = findChild(idle, "settingsButton")
        tryCompare(findChild(idle, "operatorButtons"), "opacity", 1)
        verify(fade.running)
        mouseClick(settings)
        compare(host.settingsCalls.length, 1, "one press opens the settings")
    }
}
