// Voucher rows: insert, atomic redemption (also under a race), delete, lists.
#include "databasemanager.h"
#include "storagetestutil.h"

#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace storagetest;

// Drives DatabaseManager's voucher calls against real database files and reads the rows back to
// check them. Qt Test runs init() before and cleanup() after every test function and every data
// row, so each case starts with an empty voucher table of its own. The race test adds two threads
// that open the same file on further connections.
class tst_Vouchers : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void insertUpperCasesAndRefusesDuplicates();
    void redemption_data();
    void redemption();
    void racingRedemptionsOfLastUseHaveOneWinner();
    void deleteOnlyWhileUnused();
    void listAndCount_data();
    void listAndCount();

private:
    // Removed with all the files in it when the test object is destroyed.
    QTemporaryDir m_dir;
    QString m_path;
    DatabaseManager *m_db = nullptr;
    int m_counter = 0;
};

void tst_Vouchers::init()
{
    // The counter rises before use, giving v1.db, v2.db and so on; with a shared name, the
    // repeated insert of "VIP1" in redemption() would be refused as a duplicate.
    m_path = m_dir.filePath(QStringLiteral("v%1.db").arg(++m_counter));
    m_db = new DatabaseManager;
    QVERIFY(m_db->initialize(m_path));
}

void tst_Vouchers::cleanup()
{
    delete m_db;
    m_db = nullptr;
}

void tst_Vouchers::insertUpperCasesAndRefusesDuplicates()
{
    QVERIFY(m_db->insertVoucher("ab12", "cash", 20000, 4, "2025-01-01", "2025-12-31", "Sáng", false,
                                0));
    // The duplicates differ in every other column, so the checks below also show that a refused
    // insert overwrites nothing.
    QVERIFY(!m_db->insertVoucher("AB12", "discount", 1, 0, "", "", "", true, 9));
    QVERIFY(!m_db->insertVoucher("ab12", "discount", 1, 0, "", "", "", true, 9));
    const VoucherInfo info = m_db->getVoucher("Ab12");
    QCOMPARE(info.value("found").toBool(), true);
    QCOMPARE(info.value("code").toString(), QString("AB12"));
    QCOMPARE(info.value("type").toString(), QString("cash"));
    QCOMPARE(info.value("value").toInt(), 20000);
    QCOMPARE(info.value("employee_id").toInt(), 4);
    QCOMPARE(info.value("valid_until").toString(), QString("2025-12-31"));
    QCOMPARE(info.value("is_reusable").toBool(), false);
    QCOMPARE(info.value("used_at").toString(), QString(""));
    // Only the rows of getVouchers() carry the shift; listAndCount() checks that side.
    QVERIFY(!info.contains("shift"));

    // Lookup ignores case but does not trim, so a leading blank makes it another code. A miss
    // returns a map with the single key "found".
    const VoucherInfo missing = m_db->getVoucher(" AB12");
    QCOMPARE(missing.size(), 1);
    QCOMPARE(missing.value("found").toBool(), false);
}

struct RedeemCase
{
    bool reusable = false;
    // Matters for reusable vouchers only: 0 means no limit, and a negative limit refuses even the
    // first use.
    int maxUses = 0;
    // Redemptions made before the one under test; each of them must succeed.
    int earlierRedemptions = 0;
    QString redeemAs = "VIP1";
    bool expected = true;
    // Expected "used" flag as 0 or 1. It is set by redeeming a single-use voucher and stays 0 for
    // a reusable one, however often that is redeemed.
    int used = 1;
    // Expected counter, which moves for reusable vouchers only.
    int usesCount = 0;
};
Q_DECLARE_METATYPE(RedeemCase)

void tst_Vouchers::redemption_data()
{
    QTest::addColumn<RedeemCase>("c");
    // The defaults of RedeemCase describe this case: redeemed once as VIP1, used afterwards,
    // counter still 0.
    QTest::newRow("single-use, first") << RedeemCase{};
    QTest::newRow("single-use, lower-case input") << RedeemCase{false, 0, 0, "vip1"};
    QTest::newRow("single-use, used up") << RedeemCase{false, 0, 1, "VIP1", false, 1, 0};
    QTest::newRow("unknown code") << RedeemCase{false, 0, 0, "NOPE", false, 0, 0};
    QTest::newRow("blank around code") << RedeemCase{false, 0, 0, " VIP1", false, 0, 0};
    QTest::newRow("reusable, 3rd of 3") << RedeemCase{true, 3, 2, "VIP1", true, 0, 3};
    // Three earlier redemptions reach the limit of 3, so the fourth is refused and the counter
    // stays at 3.
    QTest::newRow("reusable, 4th of 3") << RedeemCase{true, 3, 3, "VIP1", false, 0, 3};
    QTest::newRow("reusable, no limit") << RedeemCase{true, 0, 25, "VIP1", true, 0, 26};
    QTest::newRow("reusable, negative limit") << RedeemCase{true, -1, 0, "VIP1", false, 0, 0};
}

void tst_Vouchers::redemption()
{
    QFETCH(RedeemCase, c);
    QVERIFY(m_db->insertVoucher("VIP1", "discount", 10, 0, "", "", "", c.reusable, c.maxUses));
    for (int i = 0; i < c.earlierRedemptions; ++i)
        QVERIFY(m_db->markVoucherUsed("VIP1", "session_old", 1, 100));
    const QString usedAtBefore = m_db->getVoucher("VIP1").value("used_at").toString();

    QCOMPARE(m_db->markVoucherUsed(c.redeemAs, "session_new", 7, 5000), c.expected);

    const VoucherInfo info = m_db->getVoucher("VIP1");
    QCOMPARE(info.value("used").toBool(), c.used == 1);
    QCOMPARE(info.value("uses_count").toInt(), c.usesCount);
    if (c.expected) {
        QCOMPARE(info.value("session_id").toString(), QString("session_new"));
        QCOMPARE(info.value("used_by_emp_id").toInt(), 7);
        QCOMPARE(info.value("paid_amount").toInt(), 5000);
        QVERIFY(!info.value("used_at").toString().isEmpty());
    } else {
        // A refused redemption changes nothing, not even the time of the last use.
        QCOMPARE(info.value("used_at").toString(), usedAtBefore);
        QCOMPARE(info.value("session_id").toString(),
                 QString(c.earlierRedemptions ? "session_old" : ""));
    }
}

namespace {
// Redeems every code once on its own connection to the same file.
class Racer : public QThread
{
public:
    // The semaphores are borrowed and must outlive the thread.
    Racer(const QString &path, const QString &name, const QStringList &codes, QSemaphore *ready,
          QSemaphore *go)
        : m_path(path)
        , m_name(name)
        , m_codes(codes)
        , m_ready(ready)
        , m_go(go)
    {
    }
    // Written by the thread and read by the test only after wait() has returned, so it needs no
    // lock.
    QSet<QString> won;
    bool opened = false;

protected:
    void run() override
    {
        // Created inside run() because a Qt SQL connection may only be used in the thread that
        // made it.
        DatabaseManager db(m_name);
        opened = db.initialize(m_path);
        // Released even when opening failed; otherwise the test would block in ready.acquire(2)
        // instead of failing on "opened".
        m_ready->release();
        m_go->acquire();
        for (const QString &code : m_codes) {
            if (db.markVoucherUsed(code, m_name, 0, 0))
                won.insert(code);
        }
    }

private:
    QString m_path, m_name;
    QStringList m_codes;
    QSemaphore *m_ready, *m_go;
};
} // namespace

void tst_Vouchers::racingRedemptionsOfLastUseHaveOneWinner()
{
    QStringList codes;
    // Even numbers are single-use and odd ones reusable with a limit of 2, one of which is spent
    // here. Every code therefore enters the race with exactly one use left.
    for (int i = 0; i < 60; ++i) {
        const QString code = QStringLiteral("RACE%1").arg(i);
        const bool reusable = i % 2 == 1;
        QVERIFY(m_db->insertVoucher(code, "cash", 1, 0, "", "", "", reusable, reusable ? 2 : 0));
        if (reusable)
            QVERIFY(m_db->markVoucherUsed(code, "early", 0, 0)); // one use left
        codes << code;
    }
    QSemaphore ready, go;
    Racer first(m_path, "racer_a", codes, &ready, &go);
    Racer second(m_path, "racer_b", codes, &ready, &go);
    first.start();
    second.start();
    // Waits until both connections are open before letting either thread go, so that their
    // redemptions overlap.
    ready.acquire(2);
    go.release(2);
    QVERIFY(first.wait(60000) && second.wait(60000));
    QVERIFY(first.opened && second.opened);
    // The connection names are dropped only after both threads have ended and their managers are
    // gone.
    QSqlDatabase::removeDatabase("racer_a");
    QSqlDatabase::removeDatabase("racer_b");

    for (const QString &code : codes) {
        // Comparing with != fails both when the two threads won the same code and when neither
        // did.
        QVERIFY2(first.won.contains(code) != second.won.contains(code), qPrintable(code));
        const VoucherInfo info = m_db->getVoucher(code);
        const QString winner = first.won.contains(code) ? "racer_a" : "racer_b";
        QCOMPARE(info.value("session_id").toString(), winner);
        // A reusable code counts the early use plus the winner's, 1 + 1 = 2; a single-use code
        // stays at 0.
        QCOMPARE(info.value("uses_count").toInt(), info.value("is_reusable").toBool() ? 2 : 0);
    }
}

void tst_Vouchers::deleteOnlyWhileUnused()
{
    QVERIFY(m_db->insertVoucher("ONE", "cash", 1, 0, "", "", "", false, 0));
    QVERIFY(m_db->insertVoucher("MANY", "cash", 1, 0, "", "", "", true, 0));
    QVERIFY(m_db->insertVoucher("FRESH", "cash", 1, 0, "", "", "", false, 0));
    QVERIFY(m_db->markVoucherUsed("ONE", "s", 0, 0));
    QVERIFY(m_db->markVoucherUsed("MANY", "s", 0, 0));
    // Redeeming blocks deletion of a single-use voucher only; the reusable "MANY" can still be
    // deleted after use.
    QVERIFY(!m_db->deleteVoucher("one"));
    QVERIFY(m_db->getVoucher("ONE").value("found").toBool());
    QVERIFY(m_db->deleteVoucher("many"));
    QVERIFY(m_db->deleteVoucher("fresh"));
    // The row is already gone, so a second delete reports false.
    QVERIFY(!m_db->deleteVoucher("fresh"));
}

void tst_Vouchers::listAndCount_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("employee");
    QTest::addColumn<QStringList>("expected"); // newest first
    // An employee of -1 lists everybody's vouchers, while 0 is a real filter value that matches
    // none of these rows.
    QTest::newRow("all") << "all" << -1 << QStringList{"D", "C", "B", "A"};
    QTest::newRow("unused lists reusable ones") << "unused" << -1 << QStringList{"D", "C", "A"};
    QTest::newRow("used") << "used" << -1 << QStringList{"B"};
    QTest::newRow("capital U is not a filter") << "Unused" << -1 << QStringList{"D", "C", "B", "A"};
    QTest::newRow("employee 3") << "all" << 3 << QStringList{"B", "A"};
    QTest::newRow("employee 3 unused") << "unused" << 3 << QStringList{"A"};
    QTest::newRow("employee 0") << "all" << 0 << QStringList{};
    // An unknown filter text behaves like "all", so only employee 5 narrows the list, to C.
    QTest::newRow("injection text is just a filter") << "used' OR 1=1 --" << 5 << QStringList{"C"};
}

void tst_Vouchers::listAndCount()
{
    QFETCH(QString, filter);
    QFETCH(int, employee);
    QFETCH(QStringList, expected);
    QVERIFY(m_db->insertVoucher("A", "cash", 1, 3, "", "", "Sáng", false, 0));
    QVERIFY(m_db->insertVoucher("B", "cash", 1, 3, "", "", "", false, 0));
    QVERIFY(m_db->insertVoucher("C", "print", 2, 5, "", "", "", true, 2));
    QVERIFY(m_db->insertVoucher("D", "discount", 3, -1, "", "", "", false, 0));
    {
        // Distinct creation times, so the newest-first order is fixed.
        RawConnection raw(m_path);
        // Appending the digit gives A the second :01 and D :04, so newest first reads D, C, B, A.
        QVERIFY(execAll(raw.db(), {"UPDATE vouchers SET created_at = '2025-01-01T00:00:0' || "
                                   "(CASE code WHEN 'A' THEN 1 WHEN 'B' THEN 2 "
                                   "WHEN 'C' THEN 3 ELSE 4 END)"}));
    }
    QVERIFY(m_db->markVoucherUsed("B", "s", 0, 0));
    // C spends both of its uses and is still expected under "unused", since that list goes by the
    // flag and not by the counter.
    QVERIFY(m_db->markVoucherUsed("C", "s", 0, 0));
    QVERIFY(m_db->markVoucherUsed("C", "s", 0, 0));

    const QVariantList rows = m_db->getVouchers(filter, employee);
    QStringList codes;
    for (const QVariant &row : rows)
        codes << row.toMap().value("code").toString();
    QCOMPARE(codes, expected);
    QCOMPARE(m_db->countVouchers(filter, employee), expected.size());
    for (const QVariant &row : rows) {
        const QVariantMap map = row.toMap();
        // An exact count, so adding or removing a list column means changing this number.
        QCOMPARE(map.size(), 14);
        QVERIFY(map.contains("shift") && !map.contains("session_id"));
        if (map.value("code") == "A")
            QCOMPARE(map.value("shift").toString(), QString("Sáng"));
    }
}

QTEST_GUILESS_MAIN(tst_Vouchers)
#include "tst_vouchers.moc"
