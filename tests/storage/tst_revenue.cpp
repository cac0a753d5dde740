// Revenue rows, the summary, the lists and the CSV export.
#include "databasemanager.h"
#include "storagetestutil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace storagetest;

// Checks that payments are logged, summed, listed and exported to CSV as expected. Each test
// function and data row gets its own database file, opened before it and closed after it, while
// the temporary directory is shared by the whole run. Tests build RevenueRecord values, store them
// through DatabaseManager, and then compare summaries, list order or the exported bytes with fixed
// results. The failure tests also check that a refused export leaves the disk as it was.
class tst_Revenue : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void storeFillsTimeAndSource();
    void summaryUses64BitSums();
    void summaryPerEmployeeAndClear();
    void sortOrders_data();
    void sortOrders();
    void csvMatchesExpectedBytes();
    void csvOfEmptyLogIsHeaderOnly();
    void csvRefusesUnwritablePaths_data();
    void csvRefusesUnwritablePaths();
    void csvQueryFailureLeavesFileAlone();

private:
    RevenueRecord record(const QString &at, int cash, int employee = 0) const;

    QTemporaryDir m_dir;
    QString m_path;
    DatabaseManager *m_db = nullptr;
    int m_counter = 0;
};

void tst_Revenue::init()
{
    // The counter keeps file names distinct within the shared directory, so no run sees earlier
    // revenue rows.
    m_path = m_dir.filePath(QStringLiteral("r%1.db").arg(++m_counter));
    m_db = new DatabaseManager;
    QVERIFY(m_db->initialize(m_path));
}

void tst_Revenue::cleanup()
{
    delete m_db;
    m_db = nullptr;
}

// Builds a cash record with the fields most tests need. Amounts other than the cash received are
// left at their defaults, and callers set them afterwards where they matter.
RevenueRecord tst_Revenue::record(const QString &at, int cash, int employee) const
{
    RevenueRecord r;
    r.eventId = 1;
    r.eventName = "Event";
    r.recordedAt = at;
    r.cashReceived = cash;
    r.paymentMethod = "cash";
    r.employeeId = employee;
    return r;
}

void tst_Revenue::storeFillsTimeAndSource()
{
    // The time is empty and the source is left unset, so both must be filled in while storing.
    RevenueRecord r = record(QString(), 1000);
    QVERIFY(m_db->logRevenueRecord(r));
    const QVariantMap row = m_db->getRevenueRecords("time", -1).value(0).toMap();
    QCOMPARE(row.value("source").toString(), QString("session"));
    // ISO text without a zone is parsed as local time, which makes it comparable with the current
    // local time below. Five seconds allow for a slow run.
    const QDateTime at = QDateTime::fromString(row.value("recorded_at").toString(), Qt::ISODate);
    QVERIFY(at.isValid());
    QVERIFY(qAbs(at.secsTo(QDateTime::currentDateTime())) < 5);
    // Nineteen characters is the exact length of a form such as 2025-01-01T10:00:00; a trailing Z,
    // an offset or milliseconds would make it longer.
    QCOMPARE(row.value("recorded_at").toString().size(), 19); // no zone suffix
    QCOMPARE(row.size(), 16);
}

void tst_Revenue::summaryUses64BitSums()
{
    for (int i = 0; i < 3; ++i) {
        // Each amount fits a 32-bit int, whose maximum is 2147483647, but the sums do not: three
        // times 2000000000 is 6000000000. A total narrowed to int anywhere on the way would come
        // out wrong.
        RevenueRecord r = record("2025-01-01T10:00:00", 2000000000);
        r.amountRequired = 1500000000;
        r.transferAmount = 1000000000;
        r.changeAmount = 900000000;
        r.receivedAmount = 2100000000;
        QVERIFY(m_db->logRevenueRecord(r));
    }
    const RevenueSummary summary = m_db->getRevenueSummary(-1);
    QCOMPARE(summary.value("record_count").toLongLong(), 3LL);
    // Revenue is the sum of the amounts required, 3 x 1500000000, not of the cash handed over.
    QCOMPARE(summary.value("total_revenue").toLongLong(), 4500000000LL);
    QCOMPARE(summary.value("total_cash").toLongLong(), 6000000000LL);
    QCOMPARE(summary.value("total_transfer").toLongLong(), 3000000000LL);
    QCOMPARE(summary.value("total_change").toLongLong(), 2700000000LL);
    QCOMPARE(summary.value("total_received").toLongLong(), 6300000000LL);
}

void tst_Revenue::summaryPerEmployeeAndClear()
{
    QVERIFY(m_db->logRevenueRecord(record("2025-01-01T10:00:00", 100, 0))); // the admin
    QVERIFY(m_db->logRevenueRecord(record("2025-01-01T11:00:00", 200, 4)));
    QVERIFY(m_db->logRevenueRecord(record("2025-01-01T12:00:00", 400, 4)));
    // -1 selects all employees: 100 + 200 + 400 = 700. Employee 0 is a filter value of its own, so
    // asking for 0 finds one record and not all three.
    QCOMPARE(m_db->getRevenueSummary(-1).value("total_cash").toLongLong(), 700LL);
    QCOMPARE(m_db->getRevenueSummary(4).value("total_cash").toLongLong(), 600LL);
    QCOMPARE(m_db->getRevenueSummary(0).value("record_count").toLongLong(), 1LL);
    QCOMPARE(m_db->getRevenueRecords("time", 4).size(), 2);
    // An employee with no records still gets the full set of six keys, each reading as zero, so
    // callers need no special case for an empty result.
    const RevenueSummary none = m_db->getRevenueSummary(77);
    QCOMPARE(none.size(), 6);
    for (const QVariant &value : none)
        QCOMPARE(value.toLongLong(), 0LL);

    QVERIFY(m_db->clearRevenueRecords());
    // Clearing an already empty table also counts as success.
    QVERIFY(m_db->clearRevenueRecords());
    QCOMPARE(m_db->getRevenueSummary(-1).value("record_count").toLongLong(), 0LL);
    QVERIFY(m_db->getRevenueRecords("time", -1).isEmpty());
}

void tst_Revenue::sortOrders_data()
{
    QTest::addColumn<QString>("sortBy");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("time") << "time" << QStringList{"d", "c", "b", "a"};
    // Events a and c both have 500 in cash; c is later, so it comes first. Then follow d with 100
    // and b with 0.
    QTest::newRow("cash, ties newest first") << "cash" << QStringList{"c", "a", "d", "b"};
    QTest::newRow("transfer") << "transfer" << QStringList{"b", "d", "c", "a"};
    // Sort keys are case-sensitive, and one that is not recognised falls back to newest first
    // instead of failing.
    QTest::newRow("Cash with a capital sorts by time") << "Cash" << QStringList{"d", "c", "b", "a"};
}

void tst_Revenue::sortOrders()
{
    QFETCH(QString, sortBy);
    QFETCH(QStringList, expected);
    // Cash and transfer amounts rank the events differently, so each sort key gives its own order
    // and a mixed-up column is noticed.
    const struct
    {
        const char *name, *at;
        int cash, transfer;
    } rows[] = {
        {"a", "2025-01-01T10:00:00", 500, 0},
        {"b", "2025-01-02T10:00:00", 0, 900},
        {"c", "2025-01-03T10:00:00", 500, 10},
        {"d", "2025-01-04T10:00:00", 100, 20},
    };
    for (const auto &row : rows) {
        RevenueRecord r = record(row.at, row.cash);
        r.eventName = row.name;
        r.transferAmount = row.transfer;
        QVERIFY(m_db->logRevenueRecord(r));
    }
    QStringList names;
    for (const QVariant &row : m_db->getRevenueRecords(sortBy, -1))
        names << row.toMap().value("event_name").toString();
    QCOMPARE(names, expected);
}

void tst_Revenue::csvMatchesExpectedBytes()
{
    const int binh = m_db->createEmployee("Bình", "NV01", "h");
    // This employee is deleted before the export, yet the voucher record below still carries the
    // id, so the export has to cope with an id that no longer has an account.
    const int gone = m_db->createEmployee("Gone", "NV02", "h");
    QVERIFY(m_db->deleteEmployee(gone));

    RevenueRecord wedding;
    wedding.eventId = 1;
    // The comma and quotes here, and the line break in the note, are characters that have a
    // meaning in CSV and need quoting.
    wedding.eventName = "Cưới, \"Lan\"";
    wedding.sessionId = "s1";
    wedding.recordedAt = "2025-01-02T10:00:00";
    wedding.printCount = 2;
    wedding.amountRequired = 70000;
    wedding.cashReceived = 100000;
    wedding.changeAmount = 30000;
    wedding.paymentMethod = "cash";
    wedding.employeeId = binh;
    wedding.shift = "Sáng";
    wedding.receivedAmount = 70000;
    wedding.note = "ghi chú\nxuống dòng";
    QVERIFY(m_db->logRevenueRecord(wedding));

    // Session, employee, shift and note are left unset to cover fields at their defaults.
    RevenueRecord reprint;
    reprint.eventId = 2;
    reprint.eventName = "Party";
    reprint.recordedAt = "2025-01-03T09:00:00";
    reprint.printCount = 1;
    reprint.amountRequired = 30000;
    reprint.transferAmount = 30000;
    reprint.paymentMethod = "transfer";
    reprint.source = "reprint";
    reprint.receivedAmount = 30000;
    QVERIFY(m_db->logRevenueRecord(reprint));

    RevenueRecord voucher;
    voucher.eventId = 3;
    voucher.eventName = "Tiệc";
    voucher.sessionId = "s3";
    // Stored last but dated earliest, so insertion order and time order differ in the exported
    // data.
    voucher.recordedAt = "2025-01-01T08:00:00";
    voucher.printCount = 3;
    voucher.amountRequired = 50000;
    voucher.paymentMethod = "voucher";
    voucher.employeeId = gone;
    voucher.shift = "Chiều";
    voucher.receivedAmount = 50000;
    voucher.note = "a,b";
    QVERIFY(m_db->logRevenueRecord(voucher));

    const QString out = m_dir.filePath(QStringLiteral("export%1.csv").arg(m_counter));
    {
        // The block closes the file before the export runs. At 100000 bytes it is meant to outlast
        // the new content, so any leftover tail would break the byte comparison.
        QFile stale(out); // an earlier, longer export is replaced whole
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write(QByteArray(100000, 'x'));
    }
    QVERIFY(m_db->exportRevenueToCSV(out));

    QFile expectedFile(QStringLiteral(BOOTH_TEST_DATA_DIR "/storage/revenue_expected.csv"));
    QVERIFY(expectedFile.open(QIODevice::ReadOnly));
    QFile actualFile(out);
    QVERIFY(actualFile.open(QIODevice::ReadOnly));
    // Comparing raw bytes also covers encoding, line endings and quoting, which a text-mode read
    // could hide.
    QCOMPARE(actualFile.readAll(), expectedFile.readAll());
}

void tst_Revenue::csvOfEmptyLogIsHeaderOnly()
{
    const QString out = m_dir.filePath("empty.csv");
    QVERIFY(m_db->exportRevenueToCSV(out));
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // These three bytes are the UTF-8 byte order mark, expected even when there are no records.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    QVERIFY(bytes.endsWith("Ghi Chú\r\n"));
    // The single line feed belongs to the CRLF that ends the header, so no data row or blank line
    // follows.
    QCOMPARE(bytes.count('\n'), 1);
}

void tst_Revenue::csvRefusesUnwritablePaths_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing folder") << "missing";
    QTest::newRow("a folder at the path") << "folder";
    QTest::newRow("a file where the folder should be") << "fileparent";
}

void tst_Revenue::csvRefusesUnwritablePaths()
{
    QFETCH(QString, kind);
    QVERIFY(m_db->logRevenueRecord(record("2025-01-01T10:00:00", 1)));
    QString out;
    if (kind == "missing") {
        // None of these folders exist, and the export must fail without creating them.
        out = m_dir.filePath("no/such/dir/out.csv");
    } else if (kind == "folder") {
        out = m_dir.filePath("is_a_folder");
        QVERIFY(QDir(m_dir.path()).mkpath("is_a_folder"));
    } else {
        // An ordinary file takes the place of the parent folder, so nothing can be created beneath
        // it.
        QFile blocker(m_dir.filePath("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        out = m_dir.filePath("blocker/out.csv");
    }
    // Taken after the obstacles are set up, so any difference afterwards comes from the export.
    // Hidden entries are included so that a leftover temporary file with a dotted name is noticed
    // too.
    const QStringList before = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden);
    QVERIFY(!m_db->exportRevenueToCSV(out));
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden), before);
    if (kind == "folder")
        QVERIFY(QFileInfo(out).isDir());
}

void tst_Revenue::csvQueryFailureLeavesFileAlone()
{
    const QString out = m_dir.filePath("keep.csv");
    {
        QFile file(out);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("earlier export");
    }
    {
        RawConnection raw(m_path);
        // Dropping the table through a second connection makes the export's query fail although
        // the output path is perfectly writable.
        QVERIFY(execAll(raw.db(), {"DROP TABLE revenue_records"}));
    }
    QVERIFY(!m_db->exportRevenueToCSV(out));
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The old content must survive a failed query, so the export may not empty the target before
    // it has its rows.
    QCOMPARE(file.readAll(), QByteArray("earlier export"));
}

QTEST_GUILESS_MAIN(tst_Revenue)
#include "tst_revenue.moc"
