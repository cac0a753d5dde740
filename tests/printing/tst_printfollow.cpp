// Print identities and the follow-up of prints whose page has gone, against a
// simulated spooler that holds each document until the test sends or fails it.

#include "printerconfig.h"
#include "printermanager.h"
#include "printtestsupport.h"
#include "simulatedspooler.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantMap>

// Only a failure cut-off: prints render on a worker thread, slow on a loaded machine.
constexpr int kEventWaitMs = 60000;

class TestPrintFollow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void outcomesCarryTheirIdentity();
    void followedPrint_data();
    void followedPrint();
    void searchBusyFailsForGood();
    void partlyFailedPrintReprintsTheRest_data();
    void partlyFailedPrintReprintsTheRest();
    void givenUpDocumentIsCancelled();

private:
    QVariantMap job(bool paid) const;
    // Waits until the spooler holds one more document, then gives its verdict.
    void answerNext(bool send);

    QTemporaryDir m_dir;
    QString m_sheet;
    std::shared_ptr<SimulatedSpooler> m_spooler;
};

void TestPrintFollow::initTestCase()
{
    QVERIFY(m_dir.isValid());
    qputenv("BOOTH_PRINTER_STATUS_LIBRARY", m_dir.filePath("none/CyStat64").toLocal8Bit());
    m_sheet = m_dir.filePath("sheet.png");
    makeTestSheet(300, 450).save(m_sheet);
}

void TestPrintFollow::init()
{
    m_spooler = std::make_shared<SimulatedSpooler>(m_dir.filePath("spool"));
    m_spooler->setWriteFiles(false);
    SimulatedSpooler::Printer printer(QStringLiteral("DS-RX1"), QStringLiteral("DNP DS-RX1"));
    m_spooler->setPrinters({printer});
    m_spooler->setHoldDocuments(true);
}

void TestPrintFollow::cleanup()
{
    m_spooler->setHoldDocuments(false);
}

QVariantMap TestPrintFollow::job(bool paid) const
{
    return {{"eventId", 7},    {"photos", 1},       {"cutMode", false},
            {"path", m_sheet}, {"sheets", 1},       {"searchCutMode", false},
            {"dpi", 300},      {"searched", false}, {"paid", paid}};
}

void TestPrintFollow::answerNext(bool send)
{
    // Events go on meanwhile: a search starts only once its failure is delivered.
    QTRY_VERIFY_WITH_TIMEOUT(m_spooler->heldDocuments() >= 1, kEventWaitMs);
    m_spooler->releaseDocument(send);
}

// Two prints at once, the first failing and the second sent: each outcome
// carries the identity its command returned, whatever order they come in.
void TestPrintFollow::outcomesCarryTheirIdentity()
{
    PrinterConfig config;
    PrinterManager manager(m_spooler);
    manager.setPrinterConfig(&config);
    QSignalSpy outcomes(&manager, &PrinterManager::printJobFinished);
    const int first = manager.printImageWithSettings(m_sheet, 1, "6x4", 300, false, false);
    const int test = manager.printImage(m_sheet, 1, "4x6");
    const int missing = manager.printImageWithSettings(m_dir.filePath("gone.png"), 1, "6x4", 300,
                                                       false, false);
    QVERIFY(first > 0 && test > first && missing > test);
    // Not even a refusal comes before its command has returned.
    QCOMPARE(outcomes.count(), 0);
    answerNext(false);
    answerNext(true);
    QTRY_COMPARE_WITH_TIMEOUT(outcomes.count(), 3, kEventWaitMs);
    QHash<int, bool> byId;
    for (const QList<QVariant> &outcome : qAsConst(outcomes))
        byId.insert(outcome.at(0).toInt(), outcome.at(1).toBool());
    QCOMPARE(byId.value(first, true), false);
    QCOMPARE(byId.value(test, false), true);
    QCOMPARE(byId.value(missing, true), false);
}

void TestPrintFollow::followedPrint_data()
{
    QTest::addColumn<QList<bool>>("verdicts"); // the print's document, then the search's
    QTest::addColumn<bool>("printerReady");    // false: paper out, the printer reports an error
    QTest::addColumn<bool>("paid");
    QTest::addColumn<bool>("searched");
    QTest::addColumn<int>("counted");
    QTest::addColumn<bool>("notice");

    QTest::newRow("sent after its page went")
        << QList<bool>{true} << true << true << false << 1 << false;
    QTest::newRow("fails, its search prints")
        << QList<bool>{false, true} << true << true << true << 1 << false;
    QTest::newRow("paid, fails, its search fails")
        << QList<bool>{false, false} << true << true << true << 0 << true;
    QTest::newRow("free, fails, its search fails")
        << QList<bool>{false, false} << true << false << true << 0 << false;
    QTest::newRow("paid, paper out: nothing printed, the staff are told")
        << QList<bool>{} << false << true << true << 0 << true;
}

// A print whose page (and session) went before the printer answered: the
// manager counts the photos that reached the printer, searches once as the
// page would have, tells the staff when a paid print failed for good, and
// reports the end under the print's own identity.
void TestPrintFollow::followedPrint()
{
    QFETCH(QList<bool>, verdicts);
    QFETCH(bool, printerReady);
    QFETCH(bool, paid);
    QFETCH(bool, searched);
    QFETCH(int, counted);
    QFETCH(bool, notice);

    if (!printerReady) {
        SimulatedSpooler::Printer printer(QStringLiteral("DS-RX1"), QStringLiteral("DNP DS-RX1"));
        printer.status = kSpoolerStatusError;
        m_spooler->setPrinters({printer});
    }
    PrinterConfig config;
    PrinterManager manager(m_spooler);
    manager.setPrinterConfig(&config);
    QSignalSpy counts(&manager, &PrinterManager::printCounted);
    QSignalSpy searches(&manager, &PrinterManager::autoPrintScanStarted);
    QSignalSpy ends(&manager, &PrinterManager::followedPrintFinished);
    QSignalSpy notices(&manager, &PrinterManager::failedPrintNoticeChanged);

    const int id = manager.printImageWithSettings(m_sheet, 1, "6x4", 300, false, false);
    QVERIFY(id > 0);
    // The page goes at once (print immediately, or the session is closed).
    manager.followPrint(id, job(paid));
    for (bool verdict : qAsConst(verdicts))
        answerNext(verdict);
    QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 1, kEventWaitMs);
    QCOMPARE(ends.at(0).at(0).toInt(), id);
    QCOMPARE(ends.at(0).at(1).toBool(), counted > 0);
    QCOMPARE(searches.count(), searched ? 1 : 0);
    QCOMPARE(counts.count(), counted > 0 ? 1 : 0);
    if (counted > 0) {
        QCOMPARE(counts.at(0).at(0).toInt(), 7);
        QCOMPARE(counts.at(0).at(1).toInt(), counted);
    }
    // Pages on paper: one sheet per photo counted, none otherwise.
    const int sent = int(m_spooler->documents().size());
    QCOMPARE(sent, counted);
    QCOMPARE(!manager.failedPrintNotice().isEmpty(), notice);
    QCOMPARE(notices.count(), notice ? 1 : 0);
    // A guest's clear leaves it; the staff dismiss it.
    manager.clearFailedPrintNotice();
    QCOMPARE(!manager.failedPrintNotice().isEmpty(), notice);
    manager.setStaffCheck([](const QString &pin) { return pin == QLatin1String("1357"); });
    for (const QVariant &open : manager.failedPrintNotices())
        QVERIFY(manager.dismissFailedPrintNotice(open.toMap().value("id").toInt(), "1357"));
    QVERIFY(manager.failedPrintNotice().isEmpty());
    // A later answer of another print is nothing of this one's.
    const int other = manager.printImageWithSettings(m_sheet, 1, "6x4", 300, false, false);
    if (printerReady)
        answerNext(true);
    QSignalSpy outcomes(&manager, &PrinterManager::printJobFinished);
    QVERIFY(outcomes.wait(kEventWaitMs));
    QCOMPARE(outcomes.at(0).at(0).toInt(), other);
    QCOMPARE(counts.count(), counted > 0 ? 1 : 0);
    QCOMPARE(ends.count(), 1);
}

// A followed print fails while another page's search holds the printers: it
// cannot search, so it has failed for good and the staff are told.
void TestPrintFollow::searchBusyFailsForGood()
{
    PrinterConfig config;
    PrinterManager manager(m_spooler);
    manager.setPrinterConfig(&config);
    QSignalSpy ends(&manager, &PrinterManager::followedPrintFinished);
    const int id = manager.printImageWithSettings(m_sheet, 1, "6x4", 300, false, false);
    manager.followPrint(id, job(true));
    const int search = manager.autoFindAndPrint(m_sheet, 1, false, 300);
    QVERIFY(search > id);
    QCOMPARE(manager.autoFindAndPrint(m_sheet, 1, false, 300), 0);
    answerNext(false); // the followed print
    QVERIFY(ends.wait(kEventWaitMs));
    QCOMPARE(ends.at(0).at(0).toInt(), id);
    QCOMPARE(ends.at(0).at(1).toBool(), false);
    QVERIFY(!manager.failedPrintNotice().isEmpty());
    answerNext(true); // the other page's search
    QSignalSpy outcomes(&manager, &PrinterManager::printJobFinished);
    QVERIFY(outcomes.wait(kEventWaitMs));
    QCOMPARE(outcomes.at(0).at(0).toInt(), search);
}

void TestPrintFollow::partlyFailedPrintReprintsTheRest_data()
{
    QTest::addColumn<bool>("followed");     // the page went; else the page runs the search
    QTest::addColumn<bool>("searchPrints"); // the search's one sheet is sent
    QTest::addColumn<int>("counted");       // photos counted for the followed print

    QTest::newRow("followed, its search prints sheet 2") << true << true << 2;
    QTest::newRow("followed, its search fails too") << true << false << 1;
    QTest::newRow("the page's search prints sheet 2") << false << true << 0;
}

// Two uncut sheets of which the second fails: the search prints that sheet
// alone, and the photos counted are those on the sheets that printed.
void TestPrintFollow::partlyFailedPrintReprintsTheRest()
{
    QFETCH(bool, followed);
    QFETCH(bool, searchPrints);
    QFETCH(int, counted);

    PrinterConfig config;
    PrinterManager manager(m_spooler);
    manager.setPrinterConfig(&config);
    // A failing check leaves no document waiting for the manager to go.
    auto release = qScopeGuard([&] { m_spooler->setHoldDocuments(false); });
    QSignalSpy counts(&manager, &PrinterManager::printCounted);
    QSignalSpy ends(&manager, &PrinterManager::followedPrintFinished);
    QSignalSpy outcomes(&manager, &PrinterManager::printJobFinished);
    const int id = manager.printImageWithSettings(m_sheet, 2, "6x4", 300, false, false);
    QVariantMap twoSheets = job(true);
    twoSheets.insert("photos", 2);
    twoSheets.insert("sheets", 2);
    if (followed)
        manager.followPrint(id, twoSheets);
    answerNext(true);  // sheet 1
    answerNext(false); // sheet 2
    if (!followed) {
        QTRY_COMPARE_WITH_TIMEOUT(outcomes.count(), 1, kEventWaitMs);
        QCOMPARE(outcomes.at(0).at(1).toBool(), false);
        QCOMPARE(manager.pagesPrinted(id), 1);
        // The page's search asks for every sheet, as it always did.
        QVERIFY(manager.autoFindAndPrint(m_sheet, 2, false, 300) > id);
    }
    answerNext(searchPrints);
    if (followed) {
        QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 1, kEventWaitMs);
        QCOMPARE(ends.at(0).at(1).toBool(), searchPrints);
        QCOMPARE(counts.count(), 1);
        QCOMPARE(counts.at(0).at(1).toInt(), counted);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(outcomes.count(), 2, kEventWaitMs);
        QCOMPARE(outcomes.at(1).at(1).toBool(), searchPrints);
        QCOMPARE(manager.pagesPrinted(outcomes.at(1).at(0).toInt()), 2);
    }
    // Nothing more is waiting: the search sent one sheet, not two.
    QCOMPARE(m_spooler->heldDocuments(), 0);
    QCOMPARE(int(m_spooler->documents().size()), searchPrints ? 2 : 1);
}

// A document the spooler holds past the time limit is given up: it fails and
// is cancelled, so a later verdict neither prints it nor goes astray.
void TestPrintFollow::givenUpDocumentIsCancelled()
{
    m_spooler->setJobTimeoutMs(200);
    PrinterConfig config;
    PrinterManager manager(m_spooler);
    manager.setPrinterConfig(&config);
    auto release = qScopeGuard([&] { m_spooler->setHoldDocuments(false); });
    QSignalSpy outcomes(&manager, &PrinterManager::printJobFinished);
    const int id = manager.printImageWithSettings(m_sheet, 1, "6x4", 300, false, false);
    QTRY_COMPARE_WITH_TIMEOUT(outcomes.count(), 1, kEventWaitMs);
    QCOMPARE(outcomes.at(0).at(0).toInt(), id);
    QCOMPARE(outcomes.at(0).at(1).toBool(), false);
    QCOMPARE(m_spooler->cancelledDocuments(), 1);
    QCOMPARE(m_spooler->heldDocuments(), 0);
    // The verdict that comes late goes to the next document, not the cancelled one.
    m_spooler->setJobTimeoutMs(0);
    const int next = manager.printImageWithSettings(m_sheet, 1, "6x4", 300, false, false);
    answerNext(true);
    QTRY_COMPARE_WITH_TIMEOUT(outcomes.count(), 2, kEventWaitMs);
    QCOMPARE(outcomes.at(1).at(0).toInt(), next);
    QCOMPARE(outcomes.at(1).at(1).toBool(), true);
    QCOMPARE(int(m_spooler->documents().size()), 1);
}

QTEST_MAIN(TestPrintFollow)
#include "tst_printfollow.moc"
