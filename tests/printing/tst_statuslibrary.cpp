// PrinterManager driven through the status library stand-in: binding and its
// fallbacks, port opening and the reconnect scan, status polling, queries.

#include "printermanager.h"
#include "simulatedspooler.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Tests steer the library by rewriting its key=value config, even while a manager is alive, and
// then compare the manager's answers with the call log the library leaves. Direct getters are
// checked at once. Polls and scans deliver through the event loop, so those checks wait with
// QTRY_COMPARE or a signal spy.
class TestStatusLibrary : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init and cleanup around every test function and every data row, so each row
    // starts from the default config and an empty log.
    void init();
    void cleanup();

    void bindingOutcome_data();
    void bindingOutcome();
    void startupOpensPortAndReadsFirmware();
    void statusCodeTexts_data();
    void statusCodeTexts();
    void pollFollowsPrinter();
    void pollWithoutPortDoesNothing();
    void queriesAndCounters();
    void queriesOnFallbackLibrary();
    void reconnectFindsMovedPrinter();
    void reconnectFailsWhenNoPortAnswers();
    void startupScansWhenDefaultPortFails();
    void shutdownDuringStatusPoll();

private:
    void writeConfig(const QString &text);
    QStringList callLog() const;
    std::unique_ptr<PrinterManager> makeManager(const QString &library = QString());

    // One folder serves the whole run, so files survive from test to test unless init replaces
    // them.
    QTemporaryDir m_dir;
    QString m_config;
    QString m_log;
};

void TestStatusLibrary::init()
{
    QVERIFY(m_dir.isValid());
    m_config = m_dir.filePath("cystat-sim.conf");
    m_log = m_dir.filePath("calls.log");
    // Old calls must go, or a check that a call was made could pass on an earlier test's entry. On
    // the first run there is no file, and the failed removal does not matter.
    QFile::remove(m_log);
    qputenv("CYSTAT_SIM_CONFIG", m_config.toLocal8Bit());
    qputenv("CYSTAT_SIM_LOG", m_log.toLocal8Bit());
    // The default printer sits on USB002 and reports 0x10001, which reads as "Idle". Tests that
    // write no config of their own depend on both values.
    writeConfig("ports=USB002\nstatus=0x10001\n");
}

void TestStatusLibrary::cleanup()
{
    // The library choice must not leak into the next test. The two simulator variables may stay,
    // since init sets them again.
    qunsetenv("BOOTH_PRINTER_STATUS_LIBRARY");
}

void TestStatusLibrary::writeConfig(const QString &text)
{
    // The file is replaced as a whole, so a key left out of the new text is gone. It closes when
    // the function returns, so a library call made afterwards finds the complete text.
    QFile file(m_config);
    // A failed check here leaves only this helper. The calling test is marked as failed but still
    // runs on.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

QStringList TestStatusLibrary::callLog() const
{
    QFile file(m_log);
    // A missing log counts as no calls, which lets the "was not called" checks work right after
    // the log is removed.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

std::unique_ptr<PrinterManager> TestStatusLibrary::makeManager(const QString &library)
{
    // The variable has to be set before the manager is constructed, because binding is already
    // decided when the constructor returns.
    qputenv("BOOTH_PRINTER_STATUS_LIBRARY",
            (library.isEmpty() ? QStringLiteral(CYSTAT_LIBRARY) : library).toLocal8Bit());
    return std::make_unique<PrinterManager>(
        std::make_shared<SimulatedSpooler>(m_dir.filePath("spool")));
}

// "connected" and "status" are the values expected straight after construction; "portTried" tells
// whether start-up got as far as opening USB002.
void TestStatusLibrary::bindingOutcome_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("portTried");

    QTest::newRow("full library") << QStringLiteral(CYSTAT_LIBRARY) << true << "Initializing..."
                                  << true;
    QTest::newRow("only fallback names")
        << QStringLiteral(CYSTAT_FALLBACK_LIBRARY) << true << "Initializing..." << true;
    // A library that loads but lacks the port call gives a different error from one that cannot be
    // loaded, and no port is tried in either case.
    QTest::newRow("no port call") << QStringLiteral(CYSTAT_NOPORT_LIBRARY) << false
                                  << "Error: Invalid SDK DLL" << false;
    QTest::newRow("library missing")
        << m_dir.filePath("nowhere/CyStat64") << false << "Error: SDK DLL Missing" << false;
}

void TestStatusLibrary::bindingOutcome()
{
    QFETCH(QString, library);
    QFETCH(bool, connected);
    QFETCH(QString, status);
    QFETCH(bool, portTried);

    // No event loop runs between construction and these checks, so a bound library still shows its
    // start-up text here.
    auto manager = makeManager(library);
    QCOMPARE(manager->isConnected(), connected);
    QCOMPARE(manager->status(), status);
    const QStringList log = callLog();
    // The text starts at "Initialize(" so that it matches any logged call whose name ends that
    // way, whichever of the library's names was bound.
    const bool tried = !log.filter("Initialize(USB002)").isEmpty();
    QCOMPARE(tried, portTried);
    if (!connected) {
        // A poll without a bound status call does nothing.
        manager->checkStatus();
        QTest::qWait(50);
        QCOMPARE(manager->status(), status);
        QCOMPARE(manager->getStatusString(), QStringLiteral("Not connected"));
    }
}

void TestStatusLibrary::startupOpensPortAndReadsFirmware()
{
    writeConfig("ports=USB002\nfirmware=FW 2.31\nserial=SN-77\n");
    auto manager = makeManager();
    // The firmware text arrives through the event loop, so it is still "N/A" here. The serial
    // number below is asked for directly and needs no wait.
    QCOMPARE(manager->getFirmwareVersion(), QStringLiteral("N/A"));
    QTRY_COMPARE(manager->getFirmwareVersion(), QStringLiteral("FW 2.31"));
    QCOMPARE(manager->getSerialNumber(), QStringLiteral("SN-77"));
}

// Each row pairs a raw code with its exact text. Besides plain codes, the rows pin down what
// happens when bits of several groups are set together.
void TestStatusLibrary::statusCodeTexts_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");

    QTest::newRow("idle") << "0x10001"
                          << "Idle";
    QTest::newRow("printing") << "0x10002"
                              << "Printing";
    QTest::newRow("paper end") << "0x10008"
                               << "Paper End";
    QTest::newRow("motor cooling") << "0x10040"
                                   << "Motor Cooling Down";
    QTest::newRow("cover open") << "0x20001"
                                << "Cover Open";
    QTest::newRow("scrap box") << "0x20020"
                               << "Scrap Box Error";
    QTest::newRow("cutter") << "0x40008"
                            << "Cutter Error";
    QTest::newRow("motor temperature") << "0x40200"
                                       << "Illegal Motor Temperature";
    // 0x30001 holds the bits of both 0x10001 (Idle) and 0x20001 (Cover Open), yet must read as
    // neither.
    QTest::newRow("two groups: first wins") << "0x30001"
                                            << "Unknown Status";
    QTest::newRow("unknown operating code") << "0x10003"
                                            << "Unknown Status";
    QTest::newRow("system error") << "0x80001"
                                  << "SYSTEM ERROR";
    // 0x180000 is 0x80000 and 0x100000 together. The system error has to win over flash mode,
    // which 0x100000 alone gives.
    QTest::newRow("system error over flash") << "0x180000"
                                             << "SYSTEM ERROR";
    QTest::newRow("flash mode") << "0x100000"
                                << "FLASH PROGRAMMING MODE";
    QTest::newRow("no answer") << "0x80000000"
                               << "ERROR!";
    // Only the exact value 0x80000000 means no answer. With 0x10001 added it is neither "ERROR!"
    // nor "Idle".
    QTest::newRow("no answer with bits") << "0x80010001"
                                         << "Unknown Status";
    QTest::newRow("zero") << "0"
                          << "Unknown Status";
}

void TestStatusLibrary::statusCodeTexts()
{
    QFETCH(QString, code);
    QFETCH(QString, text);
    writeConfig("ports=USB002\nstatus=" + code + "\n");
    auto manager = makeManager();
    QVERIFY(manager->isConnected());
    // This asks the library directly and returns the text at once, while the status property has
    // to wait for a poll to finish.
    QCOMPARE(manager->getStatusString(), text);
    // The poll turns the same code into the status property.
    manager->checkStatus();
    if (text != manager->status())
        QTRY_COMPARE(manager->status(), text);
    // Polls never change the connected flag, even for "ERROR!".
    QVERIFY(manager->isConnected());
}

void TestStatusLibrary::pollFollowsPrinter()
{
    auto manager = makeManager();
    // The spy is attached after construction, so the texts set by the constructor are not counted.
    QSignalSpy spy(manager.get(), &PrinterManager::statusChanged);
    manager->checkStatus();
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("Idle"));

    // The same code again: no second signal.
    manager->checkStatus();
    // A signal that must not come cannot be waited for, so a fixed pause gives a wrong one time to
    // arrive.
    QTest::qWait(100);
    QCOMPARE(spy.count(), 1);

    // The config changes under a living manager: the next poll has to pick up the new code, and
    // the changed text brings exactly one more signal.
    writeConfig("ports=USB002\nstatus=0x10008\n");
    manager->checkStatus();
    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(manager->status(), QStringLiteral("Paper End"));

    writeConfig("ports=USB002\nstatus=0x20001\n");
    manager->checkStatus();
    QTRY_COMPARE(manager->status(), QStringLiteral("Cover Open"));
}

void TestStatusLibrary::pollWithoutPortDoesNothing()
{
    // With an empty port list neither the default port nor any scanned port opens, so start-up
    // runs into a scan that fails.
    writeConfig("ports=\n");
    auto manager = makeManager();
    QSignalSpy finished(manager.get(), &PrinterManager::reconnectFinished);
    QVERIFY(finished.wait(10000));
    QCOMPARE(manager->status(), QStringLiteral("Không tìm thấy máy in"));
    // The log is emptied once the scan is over, so that whatever it holds afterwards comes from
    // the poll and the query below.
    QFile::remove(m_log);
    manager->checkStatus();
    QTest::qWait(100);
    QVERIFY(callLog().filter("GetStatus").isEmpty());
    QCOMPARE(manager->status(), QStringLiteral("Không tìm thấy máy in"));
    // Without an open port the query gives its failure value and does not reach the library, as
    // the log check below shows.
    QCOMPARE(manager->getCounterA(), -1);
    QVERIFY(callLog().filter("GetCounterA").isEmpty());
}

void TestStatusLibrary::queriesAndCounters()
{
    // Calls named under "fail" report failure, which becomes "ERROR" for texts and -1 for numbers.
    // The empty sensor value is a success with no characters and must not turn into "ERROR".
    writeConfig("ports=USB002\nmedia=PC-4x6\nmedia_lot=L-42\nsensor=\ncolor_version=2.0\n"
                "media_counter=312\ninitial_media_count=400\ncounter_a=57\ncounter_l=900\n"
                "counter_matte=-3\npqty=12\nfree_buffer=2\nresolution_h=300\n"
                "resolution_v=600\nfail=GetColorDataChecksum,GetCounterB\n"
                "clear_result=0\ncutter_result=0\n");
    auto manager = makeManager();
    QCOMPARE(manager->getMediaCode(), QStringLiteral("PC-4x6"));
    QCOMPARE(manager->getMediaLotNo(), QStringLiteral("L-42"));
    QCOMPARE(manager->getSensorInfo(), QString()); // a count of 0 is an empty text
    QCOMPARE(manager->getColorDataVersion(), QStringLiteral("2.0"));
    QCOMPARE(manager->getColorDataChecksum(), QStringLiteral("ERROR"));
    QCOMPARE(manager->getMediaCounter(), 312);
    QCOMPARE(manager->getInitialMediaCount(), 400);
    QCOMPARE(manager->getCounterA(), 57);
    QCOMPARE(manager->getCounterL(), 900);
    // A negative reading passes through unchanged: -3 stays -3 and is not folded into the failure
    // value -1.
    QCOMPARE(manager->getCounterMatte(), -3);
    QCOMPARE(manager->getCounterB(), -1);
    QCOMPARE(manager->getRemainingPrintQuantity(), 12);
    QCOMPARE(manager->getFreeBufferCount(), 2);
    QCOMPARE(manager->getResolutionH(), 300);
    QCOMPARE(manager->getResolutionV(), 600);
    // Counter writes succeed on nonzero only; the cutter mode on 0 or more.
    QCOMPARE(manager->clearCounterA(), false);
    QCOMPARE(manager->setCutterMode(0), true);
    // The log line holds the arguments and the library's own result, so it proves that the 0 came
    // from the call and was still taken as success.
    QVERIFY(!callLog().filter("SetCutterMode(102, 0) -> 0").isEmpty());

    writeConfig("ports=USB002\ncounter_a=57\nclear_result=1\nset_result=1\n");
    QCOMPARE(manager->clearCounterA(), true);
    // The config still says 57, so the 0 shows that the clear took effect in the library and
    // outranks the configured value.
    QCOMPARE(manager->getCounterA(), 0);
    QCOMPARE(manager->setCounterP(25), true);
    // No counter_p is configured, so 25 can only come from the write just before.
    QCOMPARE(manager->getCounterP(), 25);
    QCOMPARE(manager->setUSBSerialEnable(true), true);
    QCOMPARE(manager->getUSBSerialEnable(), 1);
}

void TestStatusLibrary::queriesOnFallbackLibrary()
{
    auto manager = makeManager(QStringLiteral(CYSTAT_FALLBACK_LIBRARY));
    // The fallback-only library has no counters: every query gives its failure value.
    QCOMPARE(manager->getCounterA(), -1);
    QCOMPARE(manager->getMediaLotNo(), QStringLiteral("ERROR"));
    QCOMPARE(manager->clearCounterM(), false);
    // A missing call is a failure whatever the mode; it must not be mistaken for a library result
    // of 0 or more.
    QCOMPARE(manager->setCutterMode(1), false);
    // The fallback names still serve media and status.
    QCOMPARE(manager->getMediaCode(), QStringLiteral("PC"));
    QCOMPARE(manager->getStatusString(), QStringLiteral("Idle"));
}

void TestStatusLibrary::reconnectFindsMovedPrinter()
{
    // This manager opens USB002 from the default config; only then does the printer move, which
    // leaves it holding a dead port.
    auto manager = makeManager();
    QVERIFY(manager->isConnected());
    // The printer moves to USB003 and answers its first status read late.
    writeConfig("ports=USB003\nstatus_reads.USB003=0x80000000,0x10002\nserial=MOVED\n");
    manager->checkStatus();
    QTRY_COMPARE(manager->status(), QStringLiteral("ERROR!"));
    // A poll without an answer changes the text but not the connection flag; that is left to the
    // reconnect scan.
    QVERIFY(manager->isConnected());

    QSignalSpy started(manager.get(), &PrinterManager::reconnectStarted);
    QSignalSpy finished(manager.get(), &PrinterManager::reconnectFinished);
    QSignalSpy connection(manager.get(), &PrinterManager::connectionChanged);
    manager->reconnect();
    // reconnectStarted is emitted inside reconnect() itself, so it can be counted without running
    // the event loop.
    QCOMPARE(started.count(), 1);
    QCOMPARE(manager->status(), QStringLiteral("Đang kết nối lại..."));
    manager->reconnect(); // already running: nothing
    QCOMPARE(started.count(), 1);

    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QCOMPARE(finished.at(0).at(1).toString(), QStringLiteral("USB003"));
    QCOMPARE(connection.count(), 1);
    QCOMPARE(manager->getSerialNumber(), QStringLiteral("MOVED"));
    // A fresh status follows at once, without the 3 s timer.
    QTRY_COMPARE_WITH_TIMEOUT(manager->status(), QStringLiteral("Printing"), 120000);
    QCOMPARE(finished.count(), 1);
    const QStringList log = callLog();
    // The scan goes upwards and stops at the first port that opens: USB001 is refused, USB003
    // answers, and USB004 must not be tried.
    QVERIFY(!log.filter("PortInitialize(USB001) -> -1").isEmpty());
    QVERIFY(log.filter("PortInitialize(USB004)").isEmpty());
}

void TestStatusLibrary::reconnectFailsWhenNoPortAnswers()
{
    writeConfig("ports=USB002\nfirmware=KEPT\n");
    auto manager = makeManager();
    // The firmware has to be cached before the printer disappears, or the last check on "KEPT"
    // would prove nothing.
    QTRY_COMPARE(manager->getFirmwareVersion(), QStringLiteral("KEPT"));
    writeConfig("ports=\n");
    QSignalSpy finished(manager.get(), &PrinterManager::reconnectFinished);
    QSignalSpy connection(manager.get(), &PrinterManager::connectionChanged);
    manager->reconnect();
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    // A failed scan reports an empty port name together with false.
    QCOMPARE(finished.at(0).at(1).toString(), QString());
    QCOMPARE(connection.count(), 1);
    QCOMPARE(connection.at(0).at(0).toBool(), false);
    QVERIFY(!manager->isConnected());
    QCOMPARE(manager->status(), QStringLiteral("Không tìm thấy máy in"));
    // A failed scan keeps the cached firmware text.
    QCOMPARE(manager->getFirmwareVersion(), QStringLiteral("KEPT"));
    // All nine refusals come from the scan. Start-up's own open of USB002 succeeded, so its log
    // line does not end in -1 and is not counted.
    QCOMPARE(callLog().filter(QRegularExpression("PortInitialize\\(USB00\\d\\) -> -1")).size(), 9);
}

void TestStatusLibrary::startupScansWhenDefaultPortFails()
{
    // The default port USB002 is not in the list, so the constructor itself starts the scan,
    // without a call to reconnect().
    writeConfig("ports=USB005\n");
    auto manager = makeManager();
    QCOMPARE(manager->status(), QStringLiteral("Đang kết nối lại..."));
    // The manager counts as connected while the start-up scan is still running; only a failed scan
    // clears the flag.
    QVERIFY(manager->isConnected());
    QSignalSpy finished(manager.get(), &PrinterManager::reconnectFinished);
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.at(0).at(1).toString(), QStringLiteral("USB005"));
    QTRY_COMPARE(manager->status(), QStringLiteral("Idle"));
}

void TestStatusLibrary::shutdownDuringStatusPoll()
{
    auto manager = makeManager();
    // The delay is written after construction to slow down the poll. At 400 ms against the 50 ms
    // pause, the library call is still running when the manager is destroyed.
    writeConfig("ports=USB002\nstatus_delay_ms=400\n");
    manager->checkStatus();
    QTest::qWait(50); // the status job is now inside the library call
    manager.reset();  // waits for it; its result never reaches a dead object
    QVERIFY(!callLog().filter("GetStatus").isEmpty());

    // The same during a reconnect scan with its pauses.
    writeConfig("ports=USB009\n");
    // Only USB009 exists now, so opening USB002 fails and start-up begins scanning on its own. The
    // manager is then destroyed about 30 ms into that work.
    manager = makeManager();
    manager->reconnect();
    QTest::qWait(30);
    manager.reset();
}

// The guiless main gives the event loop that queued results need, without requiring a display.
QTEST_GUILESS_MAIN(TestStatusLibrary)
#include "tst_statuslibrary.moc"
