// The revenue log against a real database: the received-amount rule, the row a
// sale becomes, and which rows each signed-in member sees.
#include "../events/eventtestfixture.h"
#include "revenuelog.h"

#include <QFile>
#include <QTest>
#include <QUrl>

// Checks the log in two ways: the amount rule as a pure function, and the rest by storing records
// and reading them back. QtTest runs init() and cleanup() around each data row too, so a row never
// sees what an earlier one stored.
class tst_RevenueLog : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void receivedAmount_data();
    void receivedAmount();
    void buildRecord_data();
    void buildRecord();
    void visibleRows_data();
    void visibleRows();
    void clearAndExportCoverTheWholeLog();

private:
    // Stores one exact cash payment: nothing is left as change, so the received amount equals the
    // cash, which the totals in visibleRows() rely on. A QVERIFY that fails here leaves only this
    // helper; the calling test is marked failed but runs on.
    void seed(int employeeId, int cash, const QString &recordedAt)
    {
        RevenueLog::Sale sale;
        sale.eventId = 1;
        sale.eventName = QStringLiteral("Cưới");
        sale.paymentMethod = QStringLiteral("cash");
        sale.amountRequired = cash;
        sale.cashReceived = cash;
        QVERIFY(m_log->store(RevenueLog::buildRecord(sale, employeeId, recordedAt, QString())));
    }

    EventTestFixture m_fixture;
    std::unique_ptr<RevenueLog> m_log;
};

void tst_RevenueLog::init()
{
    QVERIFY(m_fixture.setUp());
    m_log = std::make_unique<RevenueLog>(m_fixture.db());
}

void tst_RevenueLog::cleanup()
{
    // The log was built on the fixture's database, so it goes first.
    m_log.reset();
    m_fixture.tearDown();
}

// Cash counts as cash less change, so 50000 - 10000 gives 40000; a transfer counts the transferred
// amount and a voucher the required one. Results below zero become 0, and so does a method that is
// not spelled exactly like one of the three.
void tst_RevenueLog::receivedAmount_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("required");
    QTest::addColumn<int>("cash");
    QTest::addColumn<int>("transfer");
    QTest::addColumn<int>("change");
    QTest::addColumn<int>("received");
    QTest::newRow("cash with change") << "cash" << 40000 << 50000 << 0 << 10000 << 40000;
    // 20000 - 30000 would be -10000, so it is held at 0.
    QTest::newRow("cash, change above cash") << "cash" << 40000 << 20000 << 0 << 30000 << 0;
    QTest::newRow("cash ignores the transfer") << "cash" << 40000 << 40000 << 9000 << 0 << 40000;
    QTest::newRow("transfer") << "transfer" << 60000 << 0 << 60000 << 0 << 60000;
    QTest::newRow("transfer ignores cash") << "transfer" << 60000 << 5000 << 55000 << 0 << 55000;
    QTest::newRow("voucher") << "voucher" << 30000 << 0 << 0 << 0 << 30000;
    QTest::newRow("voucher ignores the rest") << "voucher" << 30000 << 1 << 2 << 3 << 30000;
    QTest::newRow("capitalised method") << "Cash" << 40000 << 50000 << 0 << 10000 << 0;
    QTest::newRow("unknown method") << "momo" << 40000 << 50000 << 40000 << 0 << 0;
    QTest::newRow("no method") << "" << 40000 << 50000 << 40000 << 0 << 0;
    QTest::newRow("negative transfer") << "transfer" << 0 << 0 << -5000 << 0 << 0;
    // The difference is 4294967295, too large for an int, and must stop at 2147483647 instead of
    // wrapping. The lowest int is written as a subtraction because the literal 2147483648 is not
    // an int, and the column accepts only that type.
    QTest::newRow("no overflow") << "cash" << 0 << 2147483647 << 0 << -2147483647 - 1 << 2147483647;
}

void tst_RevenueLog::receivedAmount()
{
    QFETCH(QString, method);
    QFETCH(int, required);
    QFETCH(int, cash);
    QFETCH(int, transfer);
    QFETCH(int, change);
    QFETCH(int, received);
    QCOMPARE(RevenueLog::receivedAmount(method, required, cash, transfer, change), received);
}

// The first three columns go in, the last three are expected in the row. "Sáng" is the fallback
// shift that buildRecord() gets in each case, used only while the sale names none.
void tst_RevenueLog::buildRecord_data()
{
    QTest::addColumn<int>("currentEmployee");
    QTest::addColumn<QString>("shift");
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("storedEmployee");
    QTest::addColumn<QString>("storedShift");
    QTest::addColumn<QString>("storedSource");
    QTest::newRow("admin stored as 0") << -1 << ""
                                       << "session" << 0 << "Sáng"
                                       << "session";
    QTest::newRow("employee 7") << 7 << ""
                                << "session" << 7 << "Sáng"
                                << "session";
    // Same id as the admin's rows, so employee_id cannot tell the two apart later.
    QTest::newRow("nobody") << 0 << ""
                            << "session" << 0 << "Sáng"
                            << "session";
    QTest::newRow("given shift wins") << 7 << "Tối"
                                      << "session" << 7 << "Tối"
                                      << "session";
    QTest::newRow("empty source is a session") << 7 << ""
                                               << "" << 7 << "Sáng"
                                               << "session";
    QTest::newRow("reprint") << 7 << ""
                             << "reprint" << 7 << "Sáng"
                             << "reprint";
}

void tst_RevenueLog::buildRecord()
{
    QFETCH(int, currentEmployee);
    QFETCH(QString, shift);
    QFETCH(QString, source);
    QFETCH(int, storedEmployee);
    QFETCH(QString, storedShift);
    QFETCH(QString, storedSource);

    RevenueLog::Sale sale;
    sale.eventId = 4;
    sale.eventName = QStringLiteral("Tiệc");
    sale.sessionId = QStringLiteral("S-1");
    sale.printCount = 2;
    sale.amountRequired = 40000;
    sale.cashReceived = 50000;
    sale.transferAmount = -1;
    sale.changeAmount = 10000;
    sale.paymentMethod = QStringLiteral("cash");
    sale.shift = shift;
    sale.source = source;
    sale.note = QStringLiteral("ghi \"chú\", dòng");
    // Member, time and fallback shift are passed in, so the record does not depend on the clock or
    // on a sign-in.
    const RevenueRecord record = RevenueLog::buildRecord(sale, currentEmployee,
                                                         "2026-03-14T09:15:00", "Sáng");
    QVERIFY(m_log->store(record));

    // Read as the admin without a filter, so the row is found whichever employee it was stored
    // under.
    const QVariantList rows = m_log->records("time", -1, RevenueLog::kNoEmployeeFilter);
    QCOMPARE(rows.size(), 1);
    const QVariantMap row = rows.first().toMap();
    QCOMPARE(row.value("employee_id").toInt(), storedEmployee);
    QCOMPARE(row.value("shift").toString(), storedShift);
    QCOMPARE(row.value("source").toString(), storedSource);
    // 50000 in cash less 10000 change; the -1 transfer plays no part in a cash sale.
    QCOMPARE(row.value("received_amount").toInt(), 40000);
    QCOMPARE(row.value("recorded_at").toString(), QStringLiteral("2026-03-14T09:15:00"));
    // The other amounts are stored as given, negative or not.
    QCOMPARE(row.value("transfer_amount").toInt(), -1);
    QCOMPARE(row.value("change_amount").toInt(), 10000);
    QCOMPARE(row.value("note").toString(), sale.note);
    QCOMPARE(row.value("event_name").toString(), QStringLiteral("Tiệc"));
    QCOMPARE(row.value("session_id").toString(), QStringLiteral("S-1"));
    QCOMPARE(row.value("print_count").toInt(), 2);
}

// Only the admin's filter counts: -2 and -1 both give the whole log, another value gives that
// employee's rows. Other members get the rows stored under their own id, whatever filter they
// pass.
void tst_RevenueLog::visibleRows_data()
{
    QTest::addColumn<int>("currentEmployee");
    QTest::addColumn<int>("filter");
    QTest::addColumn<QList<int>>("cashInOrder"); // by "cash", largest first
    const QList<int> all{70000, 50000, 30000, 20000, 10000};
    QTest::newRow("admin, no filter") << -1 << -2 << all;
    QTest::newRow("admin, -1") << -1 << -1 << all;
    QTest::newRow("admin, employee 5") << -1 << 5 << QList<int>{50000, 20000};
    QTest::newRow("admin, the admin's own rows") << -1 << 0 << QList<int>{30000};
    QTest::newRow("employee 5 ignores a filter of -1") << 5 << -1 << QList<int>{50000, 20000};
    QTest::newRow("employee 5 ignores another's id") << 5 << 7 << QList<int>{50000, 20000};
    QTest::newRow("employee 7") << 7 << -2 << QList<int>{70000, 10000};
    // Nobody is 0, the id the admin's rows are stored under, so the 30000 row shows.
    QTest::newRow("nobody sees the 0 rows") << 0 << -1 << QList<int>{30000};
    QTest::newRow("employee without rows") << 9 << -2 << QList<int>();
}

void tst_RevenueLog::visibleRows()
{
    QFETCH(int, currentEmployee);
    QFETCH(int, filter);
    QFETCH(QList<int>, cashInOrder);

    // Cash does not follow time here, so a list left in stored order (20000, 30000, 70000, ...)
    // would fail the comparison.
    seed(5, 20000, "2026-03-14T08:00:00");
    seed(-1, 30000, "2026-03-14T09:00:00"); // the admin: stored as 0
    seed(7, 70000, "2026-03-14T10:00:00");
    seed(5, 50000, "2026-03-14T11:00:00");
    seed(7, 10000, "2026-03-14T12:00:00");

    QList<int> listed;
    for (const QVariant &row : m_log->records("cash", currentEmployee, filter))
        listed << row.toMap().value("cash_received").toInt();
    QCOMPARE(listed, cashInOrder);

    // The summary follows the signed-in member's own scope.
    if (filter == RevenueLog::kNoEmployeeFilter) {
        // summary() takes no filter, so it can be compared only where the list was read without
        // one. For the employee without rows both totals are 0.
        qint64 total = 0;
        for (int cash : cashInOrder)
            total += cash;
        const QVariantMap summary = m_log->summary(currentEmployee);
        QCOMPARE(summary.value("record_count").toInt(), cashInOrder.size());
        QCOMPARE(summary.value("total_cash").toLongLong(), total);
        QCOMPARE(summary.value("total_received").toLongLong(), total);
    }
}

void tst_RevenueLog::clearAndExportCoverTheWholeLog()
{
    seed(5, 20000, "2026-03-14T08:00:00");
    seed(-1, 30000, "2026-03-14T09:00:00");

    // The export takes a path or a "file:" URL and writes every row.
    const QString path = m_fixture.tempPath(QStringLiteral("doanh thu.csv"));
    // The file name holds a space, which the URL form must carry through to the same path.
    QVERIFY(m_log->exportCsv(QUrl::fromLocalFile(path).toString()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    // The two seeded rows and one further line, each ended by CR LF.
    QCOMPARE(bytes.count("\r\n"), 3);
    // A missing folder is not created; the export reports failure.
    QVERIFY(!m_log->exportCsv(m_fixture.tempPath(QStringLiteral("missing/x.csv"))));

    QVERIFY(m_log->clear());
    // Asked as the admin, since a narrower member could get an empty list from a log that still
    // has rows.
    QCOMPARE(m_log->records("time", -1, -2).size(), 0);
    QCOMPARE(m_log->summary(-1).value("record_count").toInt(), 0);
}

QTEST_GUILESS_MAIN(tst_RevenueLog)
#include "tst_revenuelog.moc"
