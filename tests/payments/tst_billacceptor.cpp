/*
 * Runs a BillAcceptor against a simulated device on a real port path and checks amounts, signal
 * order and the exact bytes written. The usual path is to attach the simulator, open and greet it,
 * start a session with a target amount, then feed in bill codes one byte at a time. Bytes take
 * effect through the event loop, so expected results are awaited with QTRY macros, while the
 * absence of a result is checked after a fixed wait. Traces are cleared between phases so that
 * each comparison covers one phase only.
 */
#include "billacceptor.h"
#include "seriallink.h"
#include "validatorsimulator.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Real timers scaled down so a recovery runs in a few seconds. The silence and
// probe limits stay generous so a loaded machine never fakes a lost device.
static BillAcceptor::Timings fastTimings()
{
    BillAcceptor::Timings t;
    // Fixed waits in the tests are sized by this: 200 ms covers ten polls, 150 ms about seven.
    t.pollMs = 20;
    t.reconnectMs = 150;
    t.scanRetryMs = 150;
    t.firstScanMs = 3600 * 1000; // tests start scans themselves
    // Equals 75 poll intervals without an answer, so a few late replies do not count as a loss.
    t.silenceMs = 1500;
    t.probeMs = 1000;
    return t;
}

// Records the order in which the link's signals arrive.
class SignalLog : public QObject
{
public:
    // Passing this as context ends the connections when the log is destroyed. The change signals
    // are logged by name alone; the others also carry their arguments, so "bill 10000 30000" is a
    // note of 10,000 that brings the total to 30,000.
    explicit SignalLog(BillAcceptor *acceptor)
    {
        connect(acceptor, &BillAcceptor::receivedAmountChanged, this, [this] { add("received"); });
        connect(acceptor, &BillAcceptor::overpaidAmountChanged, this, [this] { add("overpaid"); });
        connect(acceptor, &BillAcceptor::runningChanged, this, [this] { add("running"); });
        connect(acceptor, &BillAcceptor::connectedChanged, this, [this] { add("connected"); });
        connect(acceptor, &BillAcceptor::billAccepted, this,
                [this](int v, int t) { add(QStringLiteral("bill %1 %2").arg(v).arg(t)); });
        connect(acceptor, &BillAcceptor::overpaymentReceived, this,
                [this](int v, int t) { add(QStringLiteral("over %1 %2").arg(v).arg(t)); });
        connect(acceptor, &BillAcceptor::paymentComplete, this,
                [this](int t) { add(QStringLiteral("complete %1").arg(t)); });
        connect(acceptor, &BillAcceptor::errorOccurred, this,
                [this](const QString &m) { add("error " + m); });
    }
    QStringList entries;
    void clear() { entries.clear(); }

private:
    void add(const QString &entry) { entries << entry; }
};

class tst_BillAcceptor : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void openSendsOnlyInhibitUntilPowerUp();
    void cashSessionCompletes();
    void twoCodesInOneRead();
    void billWhileIdleIsOverpaid();
    void errorBytes_data();
    void errorBytes();
    void garbageIsIgnored();
    void errorMarks_data();
    void errorMarks();
    void failedAcceptIsNotCredited();
    void openFailureIsReported();
    void lossThenScanFindsMovedDevice();
    void silenceDuringSessionIsALoss();
    void scanStaysOffWithoutCash();

private:
    // An acceptor on a greeted, idle simulated device.
    void openGreeted(BillAcceptor &acceptor, ValidatorSimulator &sim);
    // Shared by all tests in the class; attach("usb1"), for example, makes the port usb1 inside
    // it.
    QTemporaryDir m_dir;
};

void tst_BillAcceptor::initTestCase()
{
    // A skip in initTestCase() skips the whole class, so a machine without socat reports no false
    // failures.
    if (QStandardPaths::findExecutable("socat").isEmpty())
        QSKIP("socat is not installed");
}

void tst_BillAcceptor::openGreeted(BillAcceptor &acceptor, ValidatorSimulator &sim)
{
    QVERIFY(acceptor.openPort(sim.portPath()));
    sim.powerUp();
    // The first poll proves that the greeting was handled. Clearing the trace then removes the
    // opening bytes, so callers see only what their own steps cause. Polling continues, which is
    // why they mostly compare traceWithoutPolls().
    QTRY_VERIFY(sim.trace().contains('\x0C'));
    sim.clearTrace();
}

void tst_BillAcceptor::openSendsOnlyInhibitUntilPowerUp()
{
    ValidatorSimulator sim(m_dir.path());
    QVERIFY(sim.attach("open"));
    BillAcceptor acceptor(fastTimings());
    QSignalSpy portName(&acceptor, &BillAcceptor::portNameChanged);
    QVERIFY(acceptor.openPort(sim.portPath()));
    QVERIFY(acceptor.isConnected());
    QCOMPARE(acceptor.portName(), sim.portPath());
    QCOMPARE(portName.count(), 1);
    QTest::qWait(200); // ten ticks: a device that has not announced itself gets no polls
    QCOMPARE(sim.trace(), QByteArray("\x5E"));

    sim.powerUp();
    QTRY_VERIFY(sim.trace().count('\x0C') >= 3);
    // The first 0x5E comes from opening the port. The greeting is answered with 0x02, the inhibit
    // is sent again because no session waits, and only then does polling start.
    QVERIFY(sim.trace().startsWith(QByteArray("\x5E\x02\x5E\x0C")));
    QVERIFY(!acceptor.isRunning());
}

void tst_BillAcceptor::cashSessionCompletes()
{
    ValidatorSimulator sim(m_dir.path());
    QVERIFY(sim.attach("session"));
    BillAcceptor acceptor(fastTimings());
    openGreeted(acceptor, sim);
    // Created after the greeting, so the connection signals do not show up in the list compared
    // below.
    SignalLog log(&acceptor);
    acceptor.startSession(30000);
    QVERIFY(acceptor.isRunning());
    // The enable byte reaches the simulator later than startSession() returns, so the first note
    // has to wait for it.
    QTRY_VERIFY(sim.enabled());
    sim.insertBill(0x41);
    QTRY_COMPARE(acceptor.receivedAmount(), 20000);
    // The simulator must have read the first accept before the next note enters its escrow.
    QTRY_COMPARE(sim.stackedBills(), 1);
    sim.insertBill(0x40);
    QTRY_VERIFY(!acceptor.isRunning());
    QCOMPARE(acceptor.receivedAmount(), 30000);
    QTRY_VERIFY(!sim.enabled());
    QCOMPARE(sim.stackedBills(), 2);
    // One enable at the start, one accept per note and one inhibit at the end; completion sends
    // the inhibit by itself, before stopSession() is called.
    QCOMPARE(sim.traceWithoutPolls(), QByteArray("\x3E\x02\x02\x5E"));
    // Starting emits the first three entries. Each note then updates the total before its own
    // signal, and the session is already marked as stopped when "complete" arrives, so a handler
    // of it sees isRunning() as false.
    QCOMPARE(log.entries,
             (QStringList{"received", "overpaid", "running", "received", "bill 20000 20000",
                          "received", "bill 10000 30000", "running", "complete 30000"}));
    // After completion nobody polls until the device greets again.
    sim.clearTrace();
    QTest::qWait(150);
    QVERIFY(!sim.trace().contains('\x0C'));
    // Stopping keeps what was received until the payment takes it.
    acceptor.stopSession();
    // The inhibit is sent again although the session had already ended.
    QTRY_COMPARE(sim.trace(), QByteArray("\x5E"));
    QCOMPARE(acceptor.receivedAmount(), 30000);
    // Taking returns the amount and resets it, so a second take yields 0 and the same money cannot
    // be counted twice.
    QCOMPARE(acceptor.takeReceivedAmount(), 30000);
    QCOMPARE(acceptor.receivedAmount(), 0);
    QCOMPARE(acceptor.takeReceivedAmount(), 0);
}

void tst_BillAcceptor::twoCodesInOneRead()
{
    ValidatorSimulator sim(m_dir.path());
    QVERIFY(sim.attach("two"));
    BillAcceptor acceptor(fastTimings());
    openGreeted(acceptor, sim);
    acceptor.startSession(20000);
    // Connected after startSession(), so the three signals of the start are missing from the
    // expected list.
    SignalLog log(&acceptor);
    // The first code, 20,000, meets the target and ends the session; the second, 10,000, is
    // handled from the same read and must see that new state, so it goes to the overpaid amount.
    sim.sendRaw(QByteArray("\x41\x40", 2));
    QTRY_COMPARE(acceptor.overpaidAmount(), 10000);
    QCOMPARE(acceptor.receivedAmount(), 20000);
    QCOMPARE(log.entries, (QStringList{"received", "bill 20000 20000", "running", "complete 20000",
                                       "overpaid", "over 10000 10000"}));
    // The inhibit for the finished session goes out between the two accepts: the second note is
    // still taken, not refused.
    QTRY_COMPARE(sim.traceWithoutPolls().left(4), QByteArray("\x3E\x02\x5E\x02"));
}

void tst_BillAcceptor::billWhileIdleIsOverpaid()
{
    ValidatorSimulator sim(m_dir.path());
    QVERIFY(sim.attach("idle"));
    BillAcceptor acceptor(fastTimings());
    openGreeted(acceptor, sim);
    // With no session there is no target to count toward, yet the note is accepted and its 500,000
    // recorded as overpaid.
    sim.insertBill(0x45);
    QTRY_COMPARE(acceptor.overpaidAmount(), 500000);
    QCOMPARE(acceptor.receivedAmount(), 0);
    QCOMPARE(sim.stackedBills(), 1);
}

void tst_BillAcceptor::errorBytes_data()
{
    // An empty message marks a byte for which errorOccurred must not fire.
    QTest::addColumn<int>("byte");
    QTest::addColumn<QString>("message");
    QTest::newRow("motor") << 0x20 << "Lỗi motor máy đọc tiền — kiểm tra thiết bị";
    QTest::newRow("jam") << 0x22 << "Tiền bị kẹt — vui lòng gỡ tờ tiền và thử lại";
    QTest::newRow("stacker open") << 0x24 << "Khay chứa tiền đang mở — vui lòng đóng lại";
    QTest::newRow("sensor") << 0x25 << "Cảm biến máy đọc lỗi — kiểm tra thiết bị";
    QTest::newRow("stacker") << 0x28 << "Lỗi khay chứa tiền — kiểm tra thiết bị";
    QTest::newRow("checksum: silent") << 0x21 << "";
    QTest::newRow("removed: silent") << 0x23 << "";
    QTest::newRow("rejected: silent") << 0x29 << "";
}

void tst_BillAcceptor::errorBytes()
{
    QFETCH(int, byte);
    QFETCH(QString, message);
    ValidatorSimulator sim(m_dir.path());
    QVERIFY(sim.attach("errors"));
    BillAcceptor acceptor(fastTimings());
    openGreeted(acceptor, sim);
    // The target is well above the 10,000 of the marker note, so the marker cannot complete the
    // session and spoil the isRunning() check at the end.
    acceptor.startSession(50000);
    QSignalSpy errors(&acceptor, &BillAcceptor::errorOccurred);
    sim.sendRaw(QByteArray(1, char(byte)));
    // Without it, the silent rows could pass simply because the byte had not arrived yet.
    sim.sendRaw(QByteArray(1, char(0x40))); // a marker that the byte was processed
    QTRY_COMPARE(acceptor.receivedAmount(), 10000);
    if (message.isEmpty()) {
        QCOMPARE(errors.count(), 0);
    } else {
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toString(), message);
    }
    QVERIFY(acceptor.isRunning()); // the session goes on
}

void tst_BillAcceptor::garbageIsIgnored()
{
    ValidatorSimulator sim(m_dir.path());
    QVERIFY(sim.attach("garbage"));
    BillAcceptor acceptor(fastTimings());
    openGreeted(acceptor, sim);
    SignalLog log(&acceptor);
    QByteArray garbage;
    // The counter is an int because an 8-bit one would wrap and never reach 256. Leaving out the
    // 19 meaningful codes gives 237 bytes, among them 0x00 and 0xFF.
    for (int b = 0; b < 256; ++b) {
        const bool meaningful = (b >= 0x20 && b <= 0x2A) || (b >= 0x40 && b <= 0x45) || b == 0x8F
                                || b == 0xA1;
        if (!meaningful)
            garbage.append(char(b));
    }
    sim.sendRaw(garbage);
    // Sending the block twice puts its last byte, 0xFF, right before its first, 0x00, the pair
    // that opens an error mark in errorMarks_data().
    sim.sendRaw(garbage);
    QTest::qWait(200);
    QVERIFY(acceptor.isConnected());
    QCOMPARE(acceptor.overpaidAmount(), 0);
    // No session runs, so a byte mistaken for a note would appear here as an overpayment.
    QCOMPARE(log.entries, QStringList());
}

void tst_BillAcceptor::errorMarks_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("flagged");
    QTest::newRow("clean") << QByteArray("\x5E\x40", 2) << QByteArray() << QByteArray("\x5E\x40", 2)
                           << false;
    // The mark is 0xFF 0x00 followed by the damaged byte, and all three go: 5E FF 00 40 41 becomes
    // 5E 41. Lengths are given explicitly because 0x00 would otherwise end the literal.
    QTest::newRow("parity error dropped") << QByteArray("\x5E\xFF\x00\x40\x41", 5) << QByteArray()
                                          << QByteArray("\x5E\x41", 2) << true;
    // A genuine 0xFF arrives doubled, which is how it differs from the start of a mark; it is
    // reduced to one byte and raises no flag.
    QTest::newRow("escaped 0xFF") << QByteArray("\xFF\xFF", 2) << QByteArray()
                                  << QByteArray("\xFF", 1) << false;
    // The first read ends inside a mark, so only 3E comes out. The second read completes it with
    // 00 42, which are dropped, and 43 remains.
    QTest::newRow("mark split over reads")
        << QByteArray("\x3E\xFF", 2) << QByteArray("\x00\x42\x43", 3) << QByteArray("\x3E\x43", 2)
        << true;
}

void tst_BillAcceptor::errorMarks()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(QByteArray, expected);
    QFETCH(bool, flagged);
    // Carries an unfinished mark from one call to the next, so both calls must share it. The flags
    // are shared too, and an empty second read must leave an earlier error set.
    QByteArray pending;
    quint32 flags = 0;
    QByteArray out = SerialLink::stripErrorMarks(first, &pending, &flags);
    out += SerialLink::stripErrorMarks(second, &pending, &flags);
    QCOMPARE(out, expected);
    QCOMPARE(bool(flags & SerialLink::ParityError), flagged);
}

void tst_BillAcceptor::failedAcceptIsNotCredited()
{
    ValidatorSimulator sim(m_dir.path());
    QVERIFY(sim.attach("failwrite"));
    BillAcceptor acceptor(fastTimings());
    openGreeted(acceptor, sim);
    acceptor.startSession(50000);
    QTRY_VERIFY(sim.enabled());
    bool failAccept = true;
    // Returning false makes the write of that byte fail. The flag is captured by reference, so
    // changing it later lets accepts through without installing another filter.
    acceptor.setWriteFilterForTesting([&](quint8 byte) { return !(failAccept && byte == 0x02); });
    QSignalSpy accepted(&acceptor, &BillAcceptor::billAccepted);
    sim.insertBill(0x43);
    QTest::qWait(200);
    // Credit depends on the accept having been written: the device still holds the note, so
    // counting it now would count it twice once it is offered again.
    QCOMPARE(acceptor.receivedAmount(), 0);
    QCOMPARE(accepted.count(), 0);
    QCOMPARE(sim.stackedBills(), 0);
    // The device offers the bill again; this time the accept goes out.
    failAccept = false;
    sim.insertBill(0x43);
    QTRY_COMPARE(acceptor.receivedAmount(), 100000);
    QTRY_COMPARE(sim.stackedBills(), 1);
}

void tst_BillAcceptor::openFailureIsReported()
{
    BillAcceptor acceptor(fastTimings());
    QSignalSpy connected(&acceptor, &BillAcceptor::connectedChanged);
    QSignalSpy errors(&acceptor, &BillAcceptor::errorOccurred);
    const QString missing = m_dir.filePath("no-such-port");
    QVERIFY(!acceptor.openPort(missing));
    // The acceptor was never connected, so a failed open reports an error but no change of
    // connection state.
    QCOMPARE(connected.count(), 0);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(),
             QStringLiteral("Không thể mở %1 (error 2)").arg(missing));

    // A port held by another open is refused: opens are exclusive.
    ValidatorSimulator sim(m_dir.path());
    QVERIFY(sim.attach("busy"));
    int error = 0;
    // Uses the link directly, so that the port is taken by something other than the acceptor;
    // releasing it lets the same path open.
    auto holder = SerialLink::open(sim.portPath(), &error);
    QVERIFY(holder);
    QVERIFY(!acceptor.openPort(sim.portPath()));
    holder.reset();
    QVERIFY(acceptor.openPort(sim.portPath()));
}

void tst_BillAcceptor::lossThenScanFindsMovedDevice()
{
    ValidatorSimulator sim(m_dir.path());
    QVERIFY(sim.attach("usb0"));
    BillAcceptor acceptor(fastTimings());
    acceptor.setScanAllowed([] { return true; });
    const QString movedPath = m_dir.filePath("usb1");
    // Neither path exists yet. The search has to pass over both and keep repeating until usb1
    // appears.
    acceptor.setExtraPorts({m_dir.filePath("not-a-port"), movedPath});
    openGreeted(acceptor, sim);
    acceptor.startSession(50000);
    sim.insertBill(0x41);
    QTRY_COMPARE(acceptor.receivedAmount(), 20000);

    SignalLog log(&acceptor);
    QSignalSpy portName(&acceptor, &BillAcceptor::portNameChanged);
    sim.vanish();
    QTRY_VERIFY(!acceptor.isConnected());
    QVERIFY(acceptor.isReconnecting());
    QVERIFY(log.entries.contains("error Mất kết nối đầu đọc tiền — đang thử kết nối lại..."));
    // Losing the device must not lose money already taken in; the amount stays through the search
    // and the reconnect.
    QCOMPARE(acceptor.receivedAmount(), 20000);

    // Three targeted retries fail (about 3 x 150 ms), then the search starts.
    QTRY_VERIFY_WITH_TIMEOUT(acceptor.isScanning(), 120000);
    QVERIFY(!acceptor.isReconnecting());
    QVERIFY(sim.attach("usb1"));
    QTRY_VERIFY_WITH_TIMEOUT(acceptor.isConnected(), 20000);
    QCOMPARE(acceptor.portName(), movedPath);
    QCOMPARE(portName.count(), 1);
    // Finding the port is not enough to resume: the session waits until the device greets again.
    QVERIFY(!acceptor.isRunning());
    // The probe's polls, then nothing but polls: no inhibit while a session waits.
    QTest::qWait(100);
    QCOMPARE(sim.traceWithoutPolls(), QByteArray());

    sim.clearTrace();
    sim.powerUp();
    QTRY_VERIFY(acceptor.isRunning());
    QCOMPARE(acceptor.receivedAmount(), 20000);
    QTRY_VERIFY(sim.enabled());
    // An idle acceptor answers a greeting with 0x02 0x5E; with a session waiting, the enable takes
    // the place of the inhibit.
    QCOMPARE(sim.traceWithoutPolls().left(2), QByteArray("\x02\x3E"));
    sim.insertBill(0x42);
    // The 20,000 from before the loss plus 50,000 now. The note that crosses the target counts in
    // full as received, unlike one that arrives after completion.
    QTRY_COMPARE(acceptor.receivedAmount(), 70000);
    QVERIFY(!acceptor.isRunning()); // 70,000 of 50,000: complete
}

void tst_BillAcceptor::silenceDuringSessionIsALoss()
{
    ValidatorSimulator sim(m_dir.path());
    QVERIFY(sim.attach("silent"));
    BillAcceptor acceptor(fastTimings());
    openGreeted(acceptor, sim);
    acceptor.startSession(10000);
    QSignalSpy errors(&acceptor, &BillAcceptor::errorOccurred);
    // The port stays open and present, so the missing replies are the only sign of the loss.
    sim.setSilent(true);
    QTRY_VERIFY_WITH_TIMEOUT(!acceptor.isConnected(), 120000);
    QCOMPARE(errors.count(), 1);
    // The same port is still there: the first timed retry reopens it.
    sim.setSilent(false);
    QTRY_VERIFY_WITH_TIMEOUT(acceptor.isConnected(), 120000);
    QCOMPARE(acceptor.portName(), sim.portPath());
    sim.powerUp();
    // The interrupted session resumes on the greeting without another startSession() call.
    QTRY_VERIFY(acceptor.isRunning());
}

void tst_BillAcceptor::scanStaysOffWithoutCash()
{
    ValidatorSimulator sim(m_dir.path());
    QVERIFY(sim.attach("other-device"));
    BillAcceptor::Timings timings = fastTimings();
    timings.firstScanMs = 50;
    bool cashEnabled = false;
    BillAcceptor acceptor(timings);
    // The callback reads the variable by reference and has to be asked again before later scans,
    // since nothing else tells the acceptor that cash was switched on.
    acceptor.setScanAllowed([&] { return cashEnabled; });
    acceptor.setExtraPorts({sim.portPath()});
    // Long enough for the first scan at 50 ms and several retries 150 ms apart, all of which must
    // be held back.
    QTest::qWait(500);
    QVERIFY(!acceptor.isConnected());
    QCOMPARE(sim.trace(), QByteArray()); // nothing was written to the other device
    cashEnabled = true;
    // The simulator never powers up here, so the connection comes from the answer to the probe,
    // not from a greeting.
    QTRY_VERIFY_WITH_TIMEOUT(acceptor.isConnected(), 15000);
    QCOMPARE(acceptor.portName(), sim.portPath());
}

QTEST_GUILESS_MAIN(tst_BillAcceptor)
#include "tst_billacceptor.moc"
