/*
 * Drives CaptureSession through written scripts and compares the outcome with expected rows,
 * without a camera or a page. The data functions fill tables of scripts; run() turns each step
 * into session calls, plays both camera and page, and returns a log of the answers. The calling
 * test then reads slots, current index or upload lists from the same session object, so nothing
 * carries over from one row to the next. Capture numbers tie the steps together: they are handed
 * out when a capture is asked for and used again when its shutter, file or failure comes.
 */
#include "capturesession.h"

#include <QtTest>

// The capture session's rules, driven by short scripts of what the camera and the guest do.
// A script is a list of steps:
//   start N      a fresh session of N slots
//   shoot I      a capture is asked for slot I and the camera confirms its shutter
//   trigger I    a capture is asked for slot I, its shutter not confirmed (yet)
//   fire K       the camera confirms the shutter of capture K
//   button I     the camera's own button released the armed slot I (no capture of ours)
//   file NAME    the file of the oldest capture still waiting arrives (0: none waits)
//                (uploads of replaced takes are numbered and logged; "kept" when the file
//                was kept with the session's photos without a slot)
//   late K NAME  the file of capture K (numbered 1, 2, ... as asked) arrives
//   retake I     the guest retakes slot I
//   error TEXT   the oldest capture still waiting fails (or, with none, one asked for the
//                slot being shot fails at once)
//   giveup       the capture watchdog gives up the oldest capture still waiting
//   retry, skip  the toast's buttons
//   current I    the page moves to slot I
//   prepare      a countdown is about to start
//   restore, drop, total N, resize N, layout N   completion and free-mode tools
// Each step may log what the page is told to do; a row checks the slots afterwards
// ("-" empty, "*" captured without a file, else the file's name), the current slot and the log.
class tst_CaptureSession : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots as tests and calls the one ending in _data first to fill the
    // rows for its namesake. The helpers below sit outside this section so that they are not taken
    // for tests.
    void script_data();
    void script();
    void classifyError_data();
    void classifyError();
    void movingOn_data();
    void movingOn();
    void finalLists();
    void lateFileIsUploadedNotSlotted();

private:
    static QString name(const QString &url) { return url.section(QLatin1Char('/'), -1); }
    static QString slotsOf(const CaptureSession &session);
    static QStringList run(CaptureSession &session, const QStringList &steps);
};

// Captured is tested before the path, because a slot can be captured while its file is still on
// its way. After "start 2", "shoot 0" the first slot has no realPath yet and the result is "*,-";
// once file a has arrived it is "a,-".
QString tst_CaptureSession::slotsOf(const CaptureSession &session)
{
    QStringList parts;
    for (const QVariant &entry : session.sessionPhotos()) {
        const QVariantMap slot = entry.toMap();
        if (!slot.value(QStringLiteral("captured")).toBool())
            parts.append(QStringLiteral("-"));
        else if (slot.value(QStringLiteral("realPath")).toString().isEmpty())
            parts.append(QStringLiteral("*"));
        else
            parts.append(name(slot.value(QStringLiteral("realPath")).toString()));
    }
    return parts.join(QLatin1Char(','));
}

// Steps run strictly in order on the caller's session, which keeps its state afterwards for
// further checks. The waiting list and the capture counter live only for one call, so a second
// call on the same session would number its captures from 1 again.
QStringList tst_CaptureSession::run(CaptureSession &session, const QStringList &steps)
{
    // Indexed directly by what confirmCaptureShutter() and markShutter() return, so the order must
    // follow the numeric values of those results. A new result needs its word here at the same
    // position, or the lookup logs the wrong word or reads past the end.
    static const char *shutter[] = {"ignored", "next", "last", "retake", "noted"};
    QStringList log;
    // The captures asked and not yet answered, oldest first, as the camera answers them.
    QVector<int> waiting;
    // Raised before use, so the first capture is number 1 and 0 stays free to mean a file that
    // belongs to no capture of ours.
    int lastCapture = 0;
    // The slot is made the one being shot before the capture is bound to it. A capture gets a
    // number even for slot -1, so numbers count requests, not photos; scripts using "fire" or
    // "late" must count every request before them, including those made by fail().
    auto ask = [&](int index) {
        session.setCapturingIndex(index);
        session.bindCapture(index, ++lastCapture);
        waiting.append(lastCapture);
        return lastCapture;
    };
    auto fail = [&](const QString &text) {
        // With nothing waiting, a capture is asked for on the spot and fails at once. ask() also
        // appends it to the waiting list, so the removal below is needed in both cases; otherwise
        // the next "file" step would be delivered to a failed capture.
        const int capture = waiting.isEmpty() ? ask(session.capturingIndex()) : waiting.first();
        waiting.removeOne(capture);
        const CameraFailure got = session.cameraError(capture, text);
        // An ignored failure ends here, before retrySlot(), so an error that concerns no slot
        // cannot start a retry.
        if (got.ignored) {
            log.append(QStringLiteral("ignored"));
            return;
        }
        QString entry = got.text;
        if (got.reshoot)
            entry += QStringLiteral(" reshoot");
        if (!got.exhausted)
            session.retrySlot(); // the page retries by itself below the limit
        log.append(entry);
    };
    for (const QString &step : steps) {
        const QString op = step.section(QLatin1Char(' '), 0, 0);
        // Everything after the first space is kept, so an error text may contain spaces itself.
        // "late 2 b" leaves "2 b" here, which that step splits once more.
        QString arg = step.section(QLatin1Char(' '), 1);
        if (op == QLatin1String("start")) {
            session.start(arg.toInt());
        } else if (op == QLatin1String("shoot")) {
            // ask() is evaluated first and its number goes straight into the confirmation. The
            // capture stays in the waiting list, since a fired shutter still owes a file.
            log.append(QLatin1String(shutter[session.confirmCaptureShutter(ask(arg.toInt()))]));
        } else if (op == QLatin1String("trigger")) {
            ask(arg.toInt());
        } else if (op == QLatin1String("fire")) {
            // The argument is a capture number, not a slot. The waiting list is left alone, so
            // "fire 2" does not change which capture the next "file" step answers.
            log.append(QLatin1String(shutter[session.confirmCaptureShutter(arg.toInt())]));
        } else if (op == QLatin1String("button")) {
            // No number is taken and nothing joins the waiting list. A following "file" step
            // therefore passes capture 0 when no other capture waits, and the session has to find
            // the slot from the shutter marked here.
            session.setCapturingIndex(arg.toInt());
            log.append(QLatin1String(shutter[session.markShutter(arg.toInt())]));
        } else if (op == QLatin1String("file") || op == QLatin1String("late")) {
            int capture = waiting.isEmpty() ? 0 : waiting.first();
            if (op == QLatin1String("late")) {
                capture = arg.section(QLatin1Char(' '), 0, 0).toInt();
                arg = arg.section(QLatin1Char(' '), 1);
            }
            // Does nothing when the capture is no longer waiting, as with a late file of a
            // given-up one. For a capture that still waits, it keeps the next "file" step from
            // answering it twice.
            waiting.removeOne(capture);
            const CaptureDelivery got = session.deliverFile(capture,
                                                            QStringLiteral("file:///raw/") + arg);
            const int index = got.index;
            // Tested before the index, because a kept file has no slot: it must neither be logged
            // as "nofile" nor end a running retake.
            if (got.kept) {
                log.append(QStringLiteral("kept ") + arg);
                continue;
            }
            if (index < 0) {
                log.append(QStringLiteral("nofile"));
                continue;
            }
            const QString replaced = got.replaced;
            QString entry = QStringLiteral("up%1").arg(session.slotUploadIndex(index));
            // A number for a replaced take is drawn only when there is one, since each draw moves
            // the count on. Replacing a and then a2 gives "+a=101" and "+a2=102"; drawing for
            // every file would leave gaps.
            if (!replaced.isEmpty())
                entry += QStringLiteral("+%1=%2")
                             .arg(name(replaced))
                             .arg(session.takeRetakeUploadIndex());
            // Asked after each file that reached a slot, but an ordinary file finishes no retake
            // and adds no word. "resume" means slots are left to shoot, "done" that none is.
            const RetakeEnd retake = session.finishRetakeWith(index);
            if (retake.finished)
                entry += retake.resume ? QStringLiteral(" resume") : QStringLiteral(" done");
            log.append(entry);
        } else if (op == QLatin1String("retake")) {
            log.append(session.beginRetake(arg.toInt()) ? QStringLiteral("retaking")
                                                        : QStringLiteral("noretake"));
        } else if (op == QLatin1String("error")) {
            fail(arg);
        } else if (op == QLatin1String("giveup")) {
            // Unlike "error", this never asks for a capture of its own: with nothing waiting there
            // is nothing to give up. The text lacks "AF failed", so it counts as a capture
            // failure.
            if (!waiting.isEmpty())
                fail(QStringLiteral("Máy ảnh không phản hồi sau khi chụp. Vui lòng thử lại."));
        } else if (op == QLatin1String("retry")) {
            // The count is cleared first, so the guest's retry has the full three attempts again.
            session.resetFailures();
            session.retrySlot();
        } else if (op == QLatin1String("skip")) {
            // Indexed by the result of skipSlot(), so the order matters here as it does for the
            // shutter words.
            static const char *skip[] = {"noskip", "skipnext", "skiplast"};
            log.append(QLatin1String(skip[session.skipSlot()]));
        } else if (op == QLatin1String("current")) {
            session.setCurrentPhotoIndex(arg.toInt());
        } else if (op == QLatin1String("prepare")) {
            log.append(session.prepareCountdown() ? QStringLiteral("count")
                                                  : QStringLiteral("alldone"));
        } else if (op == QLatin1String("restore")) {
            for (const QVariant &index : session.restorePreviousTakes())
                log.append(QStringLiteral("fallback%1").arg(index.toInt()));
            session.endRetake();
        } else if (op == QLatin1String("drop")) {
            session.dropMissingFiles();
        } else if (op == QLatin1String("total")) {
            const PhotoCountChange got = session.changeTotalPhotos(arg.toInt(), false);
            // A change that needs no new countdown logs nothing. Going from 4 slots to 2 is
            // therefore seen only in the slots, while 1 to 3 logs "startnew".
            if (!got.changed)
                log.append(QStringLiteral("unchanged"));
            else if (got.startNew)
                log.append(QStringLiteral("startnew"));
        } else if (op == QLatin1String("resize")) {
            session.resizeKeepingCaptured(arg.toInt());
        } else if (op == QLatin1String("layout")) {
            session.restartWithSlots(arg.toInt());
        } else {
            // Aborts the whole test program, so a mistyped step cannot pass unnoticed as one that
            // does nothing.
            qFatal("unknown script step %s", qPrintable(step));
        }
    }
    return log;
}

// The log is compared in full, so a row also fails when the session reports something extra. A
// current index equal to the number of slots means the session is past the last one.
void tst_CaptureSession::script_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("expectedSlots");
    QTest::addColumn<int>("current");
    QTest::addColumn<QStringList>("log");

    // These are whole steps, not bare messages: run() strips the leading "error" and the session
    // sees only the rest.
    const QString af = QStringLiteral("error Take picture failed: AF failed");
    const QString busy = QStringLiteral("error Camera not connected");

    // Shutter -> file -> slot.
    QTest::newRow("files fill the slots in shutter order")
        << QStringList{"start 3", "shoot 0", "shoot 1", "file a", "file b"} << "a,b,-" << 0
        << QStringList{"next", "next", "up1", "up2"};
    QTest::newRow("a shot without its file yet")
        << QStringList{"start 2", "shoot 0"} << "*,-" << 0 << QStringList{"next"};
    QTest::newRow("the last shot moves past every slot")
        << QStringList{"start 2", "shoot 0", "current 1", "shoot 1", "file a", "file b"} << "a,b"
        << 2 << QStringList{"next", "last", "up1", "up2"};
    QTest::newRow("a file with no shutter pending is ignored")
        << QStringList{"start 2", "file stray", "shoot 0", "file a"} << "a,-" << 0
        << QStringList{"nofile", "next", "up1"};
    QTest::newRow("no slot being shot ignores the confirmation")
        << QStringList{"start 2", "shoot -1"} << "-,-" << 0 << QStringList{"ignored"};
    QTest::newRow("the camera's own button fills the armed slot")
        << QStringList{"start 2", "button 0", "file a"} << "a,-" << 0 << QStringList{"next", "up1"};

    // Retakes and the numbers of replaced takes.
    QTest::newRow("a retake uploads the earlier take as 101")
        << QStringList{"start 2", "shoot 0",  "file a",  "current 1", "shoot 1",
                       "file b",  "retake 0", "shoot 0", "file a2"}
        << "a2,b" << 2
        << QStringList{"next", "up1", "last", "up2", "retaking", "retake", "up1+a=101 done"};
    QTest::newRow("every further replaced take counts on: 101, 102")
        << QStringList{"start 1", "shoot 0",  "file a",  "retake 0", "shoot 0",
                       "file a2", "retake 0", "shoot 0", "file a3"}
        << "a3" << 1 << QStringList{"last",           "up1",      "retaking", "retake",
                                    "up1+a=101 done", "retaking", "retake",   "up1+a2=102 done"};
    QTest::newRow("a retake of a slot never shot replaces nothing")
        << QStringList{"start 2", "retake 1", "shoot 1", "file b"} << "-,b" << 0
        << QStringList{"retaking", "retake", "up2 resume"};
    QTest::newRow("a retake resumes where the session was")
        << QStringList{"start 3",  "shoot 0", "file a", "current 2",
                       "retake 0", "shoot 0", "file a2"}
        << "a2,-,-" << 2 << QStringList{"next", "up1", "retaking", "retake", "up1+a=101 resume"};
    QTest::newRow("a retake resumes at the next uncaptured slot")
        << QStringList{"start 3",   "shoot 0",  "file a",    "shoot 1", "file b",
                       "current 1", "retake 0", "current 1", "shoot 0", "file a2"}
        << "a2,b,-" << 2
        << QStringList{"next", "up1", "next", "up2", "retaking", "retake", "up1+a=101 resume"};
    // Slot 0 is empty too, yet the session goes on at 3: the search starts at slot 2, where the
    // retake interrupted it, finds that captured and moves forward.
    QTest::newRow("a retake resumes after the slot it interrupted, not before")
        << QStringList{"start 4",   "shoot 1",  "file b",  "shoot 2", "file c",
                       "current 2", "retake 1", "shoot 1", "file b2"}
        << "-,b2,c,-" << 3
        << QStringList{"next", "up2", "next", "up3", "retaking", "retake", "up2+b=101 resume"};
    // The new file has the same path as the old one, so nothing is reported as replaced and no
    // number from 101 on is used up.
    QTest::newRow("the same file again is no earlier take")
        << QStringList{"start 1", "shoot 0", "file a", "retake 0", "shoot 0", "file a"} << "a" << 1
        << QStringList{"last", "up1", "retaking", "retake", "up1 done"};
    QTest::newRow("a retake that is cut short falls back to the earlier take")
        << QStringList{"start 2", "shoot 0", "file a", "retake 0", "restore"} << "a,-" << 0
        << QStringList{"next", "up1", "retaking", "fallback0"};
    QTest::newRow("a retake of a slot that does not exist")
        << QStringList{"start 2", "retake 2"} << "-,-" << 0 << QStringList{"noretake"};
    // Dropping empties slot 1 in the session, but run() still has capture 2 waiting. The last file
    // is thus delivered to a capture whose slot no longer expects it.
    QTest::newRow("files that never came are dropped; one coming later is kept in no slot")
        << QStringList{"start 3", "shoot 0", "shoot 1", "file a", "drop", "file late"} << "a,-,-"
        << 0 << QStringList{"next", "next", "up1", "kept late"};

    // Each file goes to the capture that asked for it, however late or out of order it comes.
    const QString reshoot = QStringLiteral("Lỗi chụp ảnh! Thử lại. (1/3) reshoot");
    QTest::newRow("files coming out of order find their own slots")
        << QStringList{"start 3", "shoot 0", "current 1", "shoot 1", "late 2 b", "late 1 a"}
        << "a,b,-" << 1 << QStringList{"next", "next", "up2", "up1"};
    // Capture 1 is given up and capture 2 takes over slot 0. File a names capture 1 and is kept
    // without a slot; a2 answers capture 2, the only one still waiting.
    QTest::newRow("a capture given up is retaken for its slot; its late file is kept")
        << QStringList{"start 3", "shoot 0", "giveup", "shoot 0", "late 1 a", "file a2"} << "a2,-,-"
        << 0 << QStringList{"next", reshoot, "next", "kept a", "up1"};
    QTest::newRow("a late file never lands in the next slot")
        << QStringList{"start 3", "shoot 0",  "giveup",  "shoot 0", "current 1",
                       "shoot 1", "late 1 a", "file b0", "file b1"}
        << "b0,b1,-" << 1 << QStringList{"next", reshoot, "next", "next", "kept a", "up1", "up2"};
    QTest::newRow("another visit's late photo is none of this session's")
        << QStringList{"start 2", "shoot 0", "late 7 x", "file a"} << "a,-" << 0
        << QStringList{"next", "nofile", "up1"};
    QTest::newRow("a photo nobody asked for never takes a slot a capture of ours waits on")
        << QStringList{"start 2", "shoot 0", "late 0 x", "file a"} << "a,-" << 0
        << QStringList{"next", "nofile", "up1"};
    // The counterpart of the row above: here a button press has claimed slot 1, so the file with
    // number 0 has a place to go, while capture 1 still waits for its own file in slot 0.
    QTest::newRow("the camera's own button fills the slot it released, not the one we wait on")
        << QStringList{"start 2", "shoot 0", "button 1", "late 0 b", "file a"} << "a,b" << 2
        << QStringList{"next", "last", "up2", "up1"};
    // Capture 1 belongs to slot 0 and capture 2 to slot 1. After capture 1 is given up, the
    // shutter of capture 2 is only "noted" rather than "next", so the page stays on slot 0 for the
    // retry while file b still reaches slot 1.
    QTest::newRow("a capture that waited behind a given-up one keeps the retry on its slot")
        << QStringList{"start 2", "shoot 0", "trigger 1", "giveup",
                       "fire 2",  "file b",  "shoot 0",   "file a2"}
        << "a2,b" << 0 << QStringList{"next", reshoot, "noted", "up2", "next", "up1"};
    QTest::newRow("a late file after the retake's own file is kept too")
        << QStringList{"start 2", "shoot 0", "giveup", "shoot 0", "file a2", "late 1 a"} << "a2,-"
        << 0 << QStringList{"next", reshoot, "next", "up1", "kept a"};

    // Retries and error classification.
    QTest::newRow("errors before any capture are ignored")
        << QStringList{"start 2", busy} << "-,-" << 0 << QStringList{"ignored"};
    QTest::newRow("a focus failure counts 1/3")
        << QStringList{"start 2",  "shoot 0", "file a",   "current 1", "current 1",
                       "button 1", "file b",  "retake 1", af}
        << "a,-" << 1
        << QStringList{"next", "up1",      "last",
                       "up2",  "retaking", QStringLiteral("Không lấy nét! Thử lại. (1/3)")};
    // The text of the third failure is the same whatever its kind: here the last error is a lost
    // connection, and in the skip rows all three are.
    QTest::newRow("three failures in a row ask the guest")
        << QStringList{"start 2", "shoot 0",  "file a", "current 1", "shoot 1",
                       "file b",  "retake 1", busy,     af,          busy}
        << "a,-" << 1
        << QStringList{"next",
                       "up1",
                       "last",
                       "up2",
                       "retaking",
                       QStringLiteral("Lỗi chụp ảnh! Thử lại. (1/3)"),
                       QStringLiteral("Không lấy nét! Thử lại. (2/3)"),
                       QStringLiteral("Không thể lấy nét (3 lần). Kiểm tra ống kính hoặc "
                                      "chế độ MF/AF.")};
    // Two failures bring the count to 2, and the shutter of slot 1 clears it, so the last error is
    // 1/3 again. It adds "reshoot" because that capture's shutter had already fired, unlike the
    // first two.
    QTest::newRow("a confirmed shutter resets the failure count")
        << QStringList{"start 3", "shoot 0", "file a",    busy,      busy, "current 1",
                       "shoot 1", "file b",  "current 2", "shoot 2", busy}
        << "a,b,-" << 2
        << QStringList{"next",
                       "up1",
                       QStringLiteral("Lỗi chụp ảnh! Thử lại. (1/3)"),
                       QStringLiteral("Lỗi chụp ảnh! Thử lại. (2/3)"),
                       "next",
                       "up2",
                       "last",
                       QStringLiteral("Lỗi chụp ảnh! Thử lại. (1/3) reshoot")};
    QTest::newRow("retry resets the failure count")
        << QStringList{"start 2",  "shoot 0", "file a", "current 1", "shoot 1", "file b",
                       "retake 1", busy,      busy,     "retry",     busy}
        << "a,-" << 1
        << QStringList{"next",
                       "up1",
                       "last",
                       "up2",
                       "retaking",
                       QStringLiteral("Lỗi chụp ảnh! Thử lại. (1/3)"),
                       QStringLiteral("Lỗi chụp ảnh! Thử lại. (2/3)"),
                       QStringLiteral("Lỗi chụp ảnh! Thử lại. (1/3)")};
    // The oldest capture fails, which is slot 0, so the current slot moves back from 1 to 0.
    // Capture 2 keeps its claim on slot 1 and file b lands there.
    QTest::newRow("a failed download shoots its slot again; later files keep their slots")
        << QStringList{"start 3", "shoot 0", "current 1", "shoot 1", busy, "file b"} << "-,b,-" << 0
        << QStringList{"next", "next", QStringLiteral("Lỗi chụp ảnh! Thử lại. (1/3) reshoot"),
                       "up2"};

    // Skipping and where a countdown starts.
    QTest::newRow("with no slot being shot skip does nothing")
        << QStringList{"start 3", "current 1", "shoot -1", "error x", "skip"} << "-,-,-" << 1
        << QStringList{"ignored", "ignored", "noskip"};
    // The first error fails the triggered capture; the other two each ask for a new one on slot 1,
    // which is still the slot being shot. The current index stays at 1 after the skip, as moving
    // to the next slot is a separate step.
    QTest::newRow("skip of a middle slot")
        << QStringList{"start 3", "shoot 0", "file a", "current 1", "trigger 1",
                       busy,      busy,      busy,     "skip"}
        << "a,-,-" << 1
        << QStringList{"next",
                       "up1",
                       QStringLiteral("Lỗi chụp ảnh! Thử lại. (1/3)"),
                       QStringLiteral("Lỗi chụp ảnh! Thử lại. (2/3)"),
                       QStringLiteral("Không thể lấy nét (3 lần). Kiểm tra ống kính hoặc "
                                      "chế độ MF/AF."),
                       "skipnext"};
    QTest::newRow("skip of the last slot ends the slots")
        << QStringList{"start 2", "shoot 0", "file a", "current 1", "trigger 1",
                       busy,      busy,      busy,     "skip"}
        << "a,-" << 2
        << QStringList{"next",
                       "up1",
                       QStringLiteral("Lỗi chụp ảnh! Thử lại. (1/3)"),
                       QStringLiteral("Lỗi chụp ảnh! Thử lại. (2/3)"),
                       QStringLiteral("Không thể lấy nét (3 lần). Kiểm tra ống kính hoặc "
                                      "chế độ MF/AF."),
                       "skiplast"};
    QTest::newRow("a countdown skips a captured slot forward")
        << QStringList{"start 3", "shoot 0", "file a", "prepare"} << "a,-,-" << 1
        << QStringList{"next", "up1", "count"};
    // Slot 2 is captured and nothing lies after it, so the search goes on from the start and finds
    // slot 0.
    QTest::newRow("a countdown wraps back to an earlier empty slot")
        << QStringList{"start 3", "shoot 1", "file b",    "current 2",
                       "shoot 2", "file c",  "current 2", "prepare"}
        << "-,b,c" << 0 << QStringList{"next", "up2", "last", "up3", "count"};
    QTest::newRow("no countdown when every slot is done")
        << QStringList{"start 1", "shoot 0", "file a", "current 0", "prepare"} << "a" << 1
        << QStringList{"last", "up1", "alldone"};

    // Free-mode tools.
    QTest::newRow("more slots after the last one start the first new slot")
        << QStringList{"start 1", "shoot 0", "file a", "total 3"} << "a,-,-" << 1
        << QStringList{"last", "up1", "startnew"};
    QTest::newRow("fewer slots drop empty ones from the end")
        << QStringList{"start 4", "shoot 0", "file a", "current 3", "total 2"} << "a,-" << 2
        << QStringList{"next", "up1"};
    // Captured slots count as photos even before their files arrive: two are taken, so a total of
    // 1 is refused and all three slots remain.
    QTest::newRow("never fewer slots than photos taken")
        << QStringList{"start 3", "shoot 0", "shoot 1", "total 1"} << "*,*,-" << 0
        << QStringList{"next", "next", "unchanged"};
    // The empty slots 3 and 1 go, so the photo of slot 2 moves to slot 1. Its awaited file must
    // follow: c is uploaded as number 2, not 3.
    QTest::newRow("removing a slot keeps awaited files in their slots")
        << QStringList{"start 4", "shoot 0", "current 2", "shoot 2", "total 2", "file a", "file c"}
        << "a,c" << 2 << QStringList{"next", "next", "up1", "up2"};
    QTest::newRow("back to full screen keeps captured trailing slots")
        << QStringList{"start 3", "current 2", "shoot 2", "file c", "resize 1"} << "-,-,c" << 3
        << QStringList{"last", "up3"};
}

// The log is compared first because a failed QCOMPARE leaves the function, and the log shows best
// at which step a script went astray.
void tst_CaptureSession::script()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, expectedSlots);
    QFETCH(int, current);
    QFETCH(QStringList, log);

    CaptureSession session;
    const QStringList got = run(session, steps);
    QCOMPARE(got, log);
    QCOMPARE(slotsOf(session), expectedSlots);
    QCOMPARE(session.currentPhotoIndex(), current);
}

void tst_CaptureSession::classifyError_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("kind");

    QTest::newRow("autofocus failed") << "AF failed" << int(CaptureSession::FocusFailure);
    // The code is found anywhere in the message, but only in this exact case, as the lower-case
    // row below shows.
    QTest::newRow("autofocus inside a longer text")
        << "Take picture failed: AF failed (0x8D01)" << int(CaptureSession::FocusFailure);
    QTest::newRow("not connected") << "Camera not connected" << int(CaptureSession::CaptureFailure);
    QTest::newRow("empty file") << QStringLiteral("Ảnh chụp bị lỗi (file rỗng). Vui lòng thử lại.")
                                << int(CaptureSession::CaptureFailure);
    QTest::newRow("lower case is not the camera's code")
        << "af failed" << int(CaptureSession::CaptureFailure);
    QTest::newRow("empty message") << "" << int(CaptureSession::CaptureFailure);
}

void tst_CaptureSession::classifyError()
{
    QFETCH(QString, message);
    QFETCH(int, kind);
    QCOMPARE(CaptureSession::classifyError(message), kind);
}

// When the page may move on, after the given script, by flavour: paid or free, shooting mode
// 0 (automatic), 1 (manual arrangement) or 2 (template).
void tst_CaptureSession::movingOn_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("paid");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("processing");
    QTest::addColumn<bool>("timeUpCompletes");
    QTest::addColumn<bool>("skipCompletes");
    QTest::addColumn<bool>("needsConfirmation");
    QTest::addColumn<bool>("filesComplete");
    QTest::addColumn<bool>("continueOffered");

    // Apart from the last script, which fills both of its two slots, these leave slots empty, so
    // they tell "some photos" from "every photo".
    const QStringList none{"start 3"};
    const QStringList one{"start 3", "shoot 0", "file a"};
    const QStringList waiting{"start 3", "shoot 0"};
    const QStringList all{"start 2", "shoot 0", "file a", "current 1", "shoot 1", "file b"};

    QTest::newRow("no photo: time up stays")
        << none << true << 0 << false << false << false << true << true << false;
    QTest::newRow("one photo, paid automatic")
        << one << true << 0 << false << true << true << true << true << false;
    QTest::newRow("one photo, paid arrangement")
        << one << true << 1 << false << true << false << true << true << true;
    QTest::newRow("one photo, paid template")
        << one << true << 2 << false << true << false << true << true << true;
    QTest::newRow("one photo, free automatic")
        << one << false << 0 << false << true << false << true << true << true;
    QTest::newRow("one photo, free template")
        << one << false << 2 << false << true << false << true << true << false;
    QTest::newRow("every photo, free template")
        << all << false << 2 << false << true << false << false << true << true;
    // Differs from the paid automatic row with one photo only in the processing flag, which blocks
    // both completions, so that work already running is not started again.
    QTest::newRow("already processing")
        << one << true << 0 << true << false << false << true << true << false;
    QTest::newRow("a file still on its way")
        << waiting << true << 0 << false << true << true << true << false << false;
    QTest::newRow("every photo, paid automatic")
        << all << true << 0 << false << true << true << false << true << true;
}

void tst_CaptureSession::movingOn()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, paid);
    QFETCH(int, mode);
    QFETCH(bool, processing);

    CaptureSession session;
    // What a binding on the property last saw.
    bool seen = session.continueOffered();
    // Connected before the settings and the script, so changes from either must be announced. The
    // comparison at the end fails if the value changed without the signal, which would leave a
    // bound button out of date.
    connect(&session, &CaptureSession::continueOfferedChanged, this,
            [&] { seen = session.continueOffered(); });
    session.setPaymentEnabled(paid);
    session.setShootingMode(mode);
    run(session, steps);
    // QTEST compares with the row's column of the given name, so these five need no QFETCH but
    // their names must match the columns exactly.
    QTEST(session.timeUpCompletes(processing), "timeUpCompletes");
    QTEST(session.skipCompletes(processing), "skipCompletes");
    QTEST(session.needsContinueConfirmation(), "needsConfirmation");
    QTEST(session.allCapturedHaveFiles(), "filesComplete");
    QTEST(session.continueOffered(), "continueOffered");
    QCOMPARE(seen, session.continueOffered());
}

// The photos handed on and the upload list: new takes in slot order, then every earlier take
// once, including the takes dropped by a new layout.
void tst_CaptureSession::finalLists()
{
    CaptureSession session;
    // File a2 replaces a, then the new layout drops a2 and b, and x is shot into the fresh slot 0.
    // That leaves one current photo and three earlier takes; the second new slot stays empty and
    // adds nothing to the final photos.
    run(session, {"start 3", "shoot 0", "file a", "current 1", "shoot 1", "file b", "retake 0",
                  "shoot 0", "file a2", "layout 2", "shoot 0", "file x"});
    QCOMPARE(session.finalPhotos(), QVariantList{"file:///raw/x"});
    QCOMPARE(session.uploadList(session.finalPhotos()),
             (QVariantList{"file:///raw/x", "file:///raw/a", "file:///raw/a2", "file:///raw/b"}));
    QCOMPARE(session.retakenPhotoPaths().size(), 3);
}

void tst_CaptureSession::lateFileIsUploadedNotSlotted()
{
    // The late photo of a capture the watchdog gave up stays with the session's photos: it is
    // uploaded beside them, once, and fills no slot.
    CaptureSession session;
    // Capture 1 is given up, capture 2 brings a2 and capture 3 is shot for slot 1. File a then
    // comes twice for capture 1, before and after b, to show that a repeated delivery adds no
    // second upload.
    run(session, {"start 2", "shoot 0", "giveup", "shoot 0", "file a2", "current 1", "shoot 1",
                  "late 1 a", "file b", "late 1 a"});
    QCOMPARE(session.finalPhotos(), (QVariantList{"file:///raw/a2", "file:///raw/b"}));
    QCOMPARE(session.uploadList(session.finalPhotos()),
             (QVariantList{"file:///raw/a2", "file:///raw/b", "file:///raw/a"}));
    QCOMPARE(session.downloadQueue(), QVariantList());
}

// Runs without a GUI application, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in this source file rather than in a header.
QTEST_GUILESS_MAIN(tst_CaptureSession)
#include "tst_capturesession.moc"
