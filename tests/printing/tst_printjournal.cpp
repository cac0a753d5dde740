// Prints on disk: each print is recorded when it is sent and settled when its
// outcome comes; a failed paid print leaves a notice the staff see until one
// of them dismisses it, across restarts; a print a stop left at the printer is
// found and told to the staff at the next start. Against a simulated spooler
// that holds each document until the test sends or fails it, and a database
// file reopened as a restart would.

#include "databasemanager.h"
#include "printerconfig.h"
#include "printermanager.h"
#include "printtestsupport.h"
#include "simulatedspooler.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVariantMap>

#include <csignal>
#include <cstdio>

namespace {

// Only a failure cut-off: prints render on a worker thread, slow on a loaded machine.
constexpr int kEventWaitMs = 120000;
const QString kSession = QStringLiteral("session_20261218_101500_AB12");
const QString kPin = QStringLiteral("2468");

QVariantMap followJob(const QString &path, int sheets, bool paid)
{
    return {{"eventId", 7},     {"photos", sheets},       {"cutMode", false}, {"path", path},
            {"sheets", sheets}, {"searchCutMode", false}, {"dpi", 300},       {"searched", false},
            {"paid", paid},     {"sessionId", kSession}};
}

std::shared_ptr<SimulatedSpooler> heldSpooler(const QString &folder)
{
    auto spooler = std::make_shared<SimulatedSpooler>(folder);
    spooler->setWriteFiles(false);
    spooler->setPrinters({{QStringLiteral("DS-RX1"), QStringLiteral("DNP DS-RX1")}});
    spooler->setHoldDocuments(true);
    return spooler;
}

// Child mode: one booth run that sends a visit's print and says "held" once
// its page waits at the printer; the test kills it there. PRINTJOURNAL_CHILD
// holds the database path and the sheet path.
int runHeldPrintChild()
{
    const QStringList args = qEnvironmentVariable("PRINTJOURNAL_CHILD").split('|');
    DatabaseManager db(QStringLiteral("journal_child"));
    if (args.size() != 2 || !db.initialize(args.at(0)))
        return 2;
    auto spooler = heldSpooler(QFileInfo(args.at(0)).absolutePath() + "/spool");
    PrinterConfig config;
    config.setSelectedPrinter(QStringLiteral("DS-RX1"));
    PrinterManager printer(spooler);
    printer.setPrinterConfig(&config);
    printer.setDatabaseManager(&db);
    const int id = printer.printImageWithSettings(args.at(1), 2, QStringLiteral("6x4"), 300, false,
                                                  false, kSession);
    printer.followPrint(id, followJob(args.at(1), 2, true));
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (spooler->heldDocuments() < 1)
            return;
        poll.stop();
        std::printf("held\n");
        std::fflush(stdout);
    });
    poll.start(1);
    return QCoreApplication::exec();
}

} // namespace

class TestPrintJournal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void printSettledOnDisk_data();
    void printSettledOnDisk();
    void failedPaidPrintNoticeIsStoredAndStaffDismissIt();
    void printHeldAtAKillIsToldAtTheNextStart();

private:
    // The booth's database, opened as a start does; closed by close().
    DatabaseManager *open();
    void close();
    void answerNext(SimulatedSpooler &spooler, bool send);

    QTemporaryDir m_dir;
    QString m_sheet;
    QString m_dbPath;
    std::unique_ptr<DatabaseManager> m_db;
    int m_run = 0;
};

void TestPrintJournal::initTestCase()
{
    QVERIFY(m_dir.isValid());
    qputenv("BOOTH_PRINTER_STATUS_LIBRARY", m_dir.filePath("none/CyStat64").toLocal8Bit());
    m_sheet = m_dir.filePath("sheet.png");
    QVERIFY(makeTestSheet(300, 450).save(m_sheet));
}

void TestPrintJournal::init()
{
    // A database of its own per case.
    m_dbPath = m_dir.filePath(QStringLiteral("run%1/photobooth.db").arg(++m_run));
    QVERIFY(QDir().mkpath(QFileInfo(m_dbPath).absolutePath()));
}

void TestPrintJournal::cleanup()
{
    close();
}

DatabaseManager *TestPrintJournal::open()
{
    close();
    m_db = std::make_unique<DatabaseManager>(QStringLiteral("journal_test"));
    if (!m_db->initialize(m_dbPath))
        return nullptr;
    return m_db.get();
}

void TestPrintJournal::close()
{
    if (!m_db)
        return;
    m_db.reset();
    QSqlDatabase::removeDatabase(QStringLiteral("journal_test"));
}

void TestPrintJournal::answerNext(SimulatedSpooler &spooler, bool send)
{
    QTRY_VERIFY_WITH_TIMEOUT(spooler.heldDocuments() >= 1, kEventWaitMs);
    spooler.releaseDocument(send);
}

void TestPrintJournal::printSettledOnDisk_data()
{
    QTest::addColumn<QList<bool>>("verdicts"); // each document's, the search's after the print's
    QTest::addColumn<bool>("followed");        // the page went while the print was out
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("pagesPrinted");

    QTest::newRow("printed") << QList<bool>{true, true} << false << "printed" << 2;
    QTest::newRow("failed at its page") << QList<bool>{false} << false << "failed" << 0;
    QTest::newRow("sheet 2 failed at its page")
        << QList<bool>{true, false} << false << "failed" << 1;
    QTest::newRow("followed: its search reprinted it")
        << QList<bool>{false, true, true} << true << "reprinted" << 2;
    QTest::newRow("followed: sheet 2 failed, its search printed it")
        << QList<bool>{true, false, true} << true << "reprinted" << 2;
    QTest::newRow("followed: failed, its search failed")
        << QList<bool>{false, false} << true << "failed" << 0;
}

// The row is there, naming the visit, its sheets and its job, while the print
// is at the printer, and carries its outcome once it comes.
void TestPrintJournal::printSettledOnDisk()
{
    QFETCH(QList<bool>, verdicts);
    QFETCH(bool, followed);
    QFETCH(QString, state);
    QFETCH(int, pagesPrinted);

    DatabaseManager *db = open();
    QVERIFY(db);
    auto spooler = heldSpooler(m_dir.filePath("spool"));
    PrinterConfig config;
    PrinterManager manager(spooler);
    manager.setPrinterConfig(&config);
    manager.setDatabaseManager(db);
    QSignalSpy ends(&manager, &PrinterManager::followedPrintFinished);
    QSignalSpy outcomes(&manager, &PrinterManager::printJobFinished);
    const int id = manager.printImageWithSettings(m_sheet, 2, "6x4", 300, false, false, kSession);
    QList<QVariantMap> open = db->openPrintRecords();
    QCOMPARE(open.size(), 1);
    QCOMPARE(open.first().value("session_id").toString(), kSession);
    QCOMPARE(open.first().value("pages").toInt(), 2);
    QCOMPARE(open.first().value("job_id").toInt(), id);
    QCOMPARE(open.first().value("state").toString(), QStringLiteral("sent"));
    const int recordId = open.first().value("id").toInt();
    if (followed)
        manager.followPrint(id, followJob(m_sheet, 2, false));
    for (bool verdict : qAsConst(verdicts))
        answerNext(*spooler, verdict);
    if (followed)
        QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 1, kEventWaitMs);
    else
        QTRY_COMPARE_WITH_TIMEOUT(outcomes.count(), 1, kEventWaitMs);
    const QVariantMap row = db->getPrintRecord(recordId);
    QCOMPARE(row.value("state").toString(), state);
    QCOMPARE(row.value("pages_printed").toInt(), pagesPrinted);
    QVERIFY(!row.value("settled_at").toString().isEmpty());
    QVERIFY(db->openPrintRecords().isEmpty());
    if (!followed)
        QCOMPARE(manager.pagesPrinted(id), pagesPrinted);
    spooler->setHoldDocuments(false);
}

// A paid print that failed for good leaves one stored notice naming the visit,
// the time and the sheets, worded once; a guest's clear leaves it, a wrong PIN
// leaves it, a restart shows it again, and the staff's PIN dismisses it for good.
void TestPrintJournal::failedPaidPrintNoticeIsStoredAndStaffDismissIt()
{
    DatabaseManager *db = open();
    QVERIFY(db);
    auto spooler = heldSpooler(m_dir.filePath("spool"));
    PrinterConfig config;
    {
        PrinterManager manager(spooler);
        manager.setPrinterConfig(&config);
        manager.setDatabaseManager(db);
        manager.setStaffCheck([](const QString &pin) { return pin == kPin; });
        QSignalSpy ends(&manager, &PrinterManager::followedPrintFinished);
        const int id = manager.printImageWithSettings(m_sheet, 2, "6x4", 300, false, false,
                                                      kSession);
        manager.followPrint(id, followJob(m_sheet, 2, true));
        answerNext(*spooler, true);  // sheet 1
        answerNext(*spooler, false); // sheet 2
        answerNext(*spooler, false); // the search's one sheet
        QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 1, kEventWaitMs);
        QCOMPARE(manager.failedPrintNotices().size(), 1);
        manager.clearFailedPrintNotice();
        QCOMPARE(manager.failedPrintNotices().size(), 1);
    }
    {
        // A restart.
        db = open();
        QVERIFY(db);
        PrinterManager manager(spooler);
        manager.setPrinterConfig(&config);
        manager.setDatabaseManager(db);
        manager.setStaffCheck([](const QString &pin) { return pin == kPin; });
        const QVariantList notices = manager.failedPrintNotices();
        QCOMPARE(notices.size(), 1);
        const QVariantMap notice = notices.first().toMap();
        QCOMPARE(notice.value("sessionId").toString(), kSession);
        QCOMPARE(notice.value("pages").toInt(), 1);
        QVERIFY(notice.value("time").toDateTime().isValid());
        const QString text = notice.value("text").toString();
        QCOMPARE(manager.failedPrintNotice(), text);
        QVERIFY2(text.contains(kSession), qPrintable(text));
        QVERIFY2(text.contains(notice.value("time").toDateTime().toString("HH:mm")),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("1 tờ")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("khách trước")), qPrintable(text));
        // The advice is given once, and the printer's own advice is not repeated in it.
        QCOMPARE(text.count(QStringLiteral("In lại")), 1);
        QVERIFY2(!text.contains(QStringLiteral("thử lại")), qPrintable(text));

        const int noticeId = notice.value("id").toInt();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("dismissed by staff only"));
        QVERIFY(!manager.dismissFailedPrintNotice(noticeId, QStringLiteral("0000")));
        QCOMPARE(manager.failedPrintNotices().size(), 1);
        QSignalSpy changed(&manager, &PrinterManager::failedPrintNoticeChanged);
        QVERIFY(manager.dismissFailedPrintNotice(noticeId, kPin));
        QCOMPARE(changed.count(), 1);
        QVERIFY(manager.failedPrintNotice().isEmpty());
    }
    db = open();
    QVERIFY(db);
    PrinterManager manager(spooler);
    manager.setDatabaseManager(db);
    QVERIFY(manager.failedPrintNotices().isEmpty());
    spooler->setHoldDocuments(false);
}

// A paid print held at the printer when the booth is killed: the next start
// on the same database settles it as interrupted, logs it and tells the staff
// which visit's sheets may be missing.
void TestPrintJournal::printHeldAtAKillIsToldAtTheNextStart()
{
    {
        // The schema exists before the child writes to the file.
        QVERIFY(open());
        close();
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PRINTJOURNAL_CHILD", m_dbPath + "|" + m_sheet);
    environment.insert("QT_LOGGING_RULES", "*.debug=false");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    QByteArray seen;
    while (!seen.split('\n').contains("held")) {
        QVERIFY2(child.waitForReadyRead(kEventWaitMs), seen.constData());
        seen += child.readAllStandardOutput();
    }
    ::kill(pid_t(child.processId()), SIGKILL);
    child.waitForFinished();

    DatabaseManager *db = open();
    QVERIFY(db);
    QCOMPARE(db->openPrintRecords().size(), 1);
    auto spooler = heldSpooler(m_dir.filePath("spool"));
    PrinterManager manager(spooler);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("Print \\d+ of visit %1 \\(2 sheets, "
                                                           "sent .*\\) was at the printer when "
                                                           "the booth stopped")
                                                .arg(kSession)));
    manager.setDatabaseManager(db);
    QVERIFY(db->openPrintRecords().isEmpty());
    const QVariantList notices = manager.failedPrintNotices();
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.first().toMap().value("sessionId").toString(), kSession);
    QCOMPARE(notices.first().toMap().value("pages").toInt(), 2);
    QVERIFY(!manager.failedPrintNotice().isEmpty());
    // Settled once: a second start finds nothing left to settle.
    close();
    db = open();
    PrinterManager again(spooler);
    again.setDatabaseManager(db);
    QCOMPARE(again.failedPrintNotices().size(), 1);
    spooler->setHoldDocuments(false);
}

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("PRINTJOURNAL_CHILD"))
        return runHeldPrintChild();
    TestPrintJournal test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_printjournal.moc"
