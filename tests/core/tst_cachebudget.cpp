// One budget for the caches of the print path: which cache gives up how much when together
// they keep more than the budget, and the program's budget settling real caches.
#include "cachebudget.h"

#include <QTest>

#include <algorithm>
#include <vector>

namespace {

constexpr qint64 kMiB = 1024 * 1024;

using Bytes = CacheBudget::Bytes;

Bytes mib(qint64 decodes, qint64 buffers, qint64 layouts)
{
    return Bytes{decodes * kMiB, buffers * kMiB, layouts * kMiB};
}

} // namespace

Q_DECLARE_METATYPE(CacheBudget::Bytes)

class tst_CacheBudget : public QObject
{
    Q_OBJECT
private slots:
    void shedding_data();
    void shedding();
    void settlesAttachedCaches();
};

void tst_CacheBudget::shedding_data()
{
    // Floors of 60, 80 and 40 MiB (decodes, buffers, layouts).
    QTest::addColumn<int>("budgetMiB");
    QTest::addColumn<int>("grew");
    QTest::addColumn<Bytes>("kept");
    QTest::addColumn<Bytes>("shed");

    const int decodes = CacheBudget::Decodes;
    const int buffers = CacheBudget::Buffers;
    const int layouts = CacheBudget::Layouts;
    QTest::newRow("within the budget") << 200 << decodes << mib(60, 80, 40) << mib(0, 0, 0);
    QTest::newRow("exactly the budget") << 200 << buffers << mib(70, 90, 40) << mib(0, 0, 0);
    QTest::newRow("one cache uses what the others leave")
        << 200 << decodes << mib(150, 10, 40) << mib(0, 0, 0);
    QTest::newRow("over: the cache that grew gives up first")
        << 200 << decodes << mib(100, 80, 40) << mib(20, 0, 0);
    QTest::newRow("the grown cache only down to its floor, then the furthest over its own")
        << 200 << decodes << mib(70, 130, 50) << mib(10, 40, 0);
    QTest::newRow("the others in turn, the furthest over its floor first")
        << 200 << layouts << mib(90, 120, 40) << mib(10, 40, 0);
    QTest::newRow("two others equally over their floors: one, then the other")
        << 200 << layouts << mib(90, 110, 40) << mib(30, 10, 0);
    QTest::newRow("a cache below its floor keeps all it has, the others make room")
        << 200 << buffers << mib(150, 40, 40) << mib(30, 0, 0);
    QTest::newRow("every cache down to its floor")
        << 180 << decodes << mib(70, 100, 50) << mib(10, 20, 10);
    QTest::newRow("the floors alone over the budget: nothing below them")
        << 150 << buffers << mib(60, 80, 40) << mib(0, 0, 0);
}

void tst_CacheBudget::shedding()
{
    QFETCH(int, budgetMiB);
    QFETCH(int, grew);
    QFETCH(Bytes, kept);
    QFETCH(Bytes, shed);

    const CacheBudget budget(budgetMiB * kMiB, mib(60, 80, 40));
    const Bytes got = budget.shedding(CacheBudget::Cache(grew), kept);
    for (int i = 0; i < CacheBudget::kCaches; ++i)
        QCOMPARE(got[size_t(i)] / kMiB, shed[size_t(i)] / kMiB);
}

// The program's budget calls the caches attached: a cache that grows past the budget gives up
// its own entries first, a cache shedding into another (a dropped decode's buffer going back
// to the pool) is settled in the same call.
void tst_CacheBudget::settlesAttachedCaches()
{
    CacheBudget &budget = CacheBudget::shared();
    std::vector<qint64> decodes; // entries, most recent first
    std::vector<qint64> buffers;
    const auto sum = [](const std::vector<qint64> &v) {
        qint64 total = 0;
        for (qint64 x : v)
            total += x;
        return total;
    };
    budget.attach(
        CacheBudget::Decodes, [&] { return sum(decodes); },
        [&](qint64 bytes) {
            while (bytes > 0 && !decodes.empty()) {
                bytes -= decodes.back();
                // The decode's buffer goes back to the pool.
                buffers.insert(buffers.begin(), decodes.back());
                decodes.pop_back();
                CacheBudget::shared().grew(CacheBudget::Buffers);
            }
        });
    budget.attach(
        CacheBudget::Buffers, [&] { return sum(buffers); },
        [&](qint64 bytes) {
            while (bytes > 0 && !buffers.empty()) {
                bytes -= buffers.back();
                buffers.pop_back();
            }
        });
    budget.attach(CacheBudget::Layouts, {}, {});

    const qint64 entry = 16 * kMiB;
    const qint64 limit = CacheBudget::kTotalBytes;
    buffers.assign(size_t(CacheBudget::kFloors[CacheBudget::Buffers] / entry), entry);
    // Decodes come until the decodes and buffers together pass the budget.
    for (int i = 0; i < 20; ++i) {
        decodes.insert(decodes.begin(), entry);
        budget.grew(CacheBudget::Decodes);
        const CacheBudget::Bytes kept = budget.keptNow();
        QVERIFY2(kept[0] + kept[1] + kept[2] <= limit,
                 qPrintable(QStringLiteral("%1 + %2 after decode %3")
                                .arg(kept[0] / kMiB)
                                .arg(kept[1] / kMiB)
                                .arg(i)));
    }
    // The pool kept its floor: the decodes gave up their oldest.
    QVERIFY(sum(buffers) >= CacheBudget::kFloors[CacheBudget::Buffers]);
    QVERIFY(sum(decodes) >= CacheBudget::kFloors[CacheBudget::Decodes]);
    QCOMPARE(sum(decodes) + sum(buffers) > limit - entry, true);

    budget.attach(CacheBudget::Decodes, {}, {});
    budget.attach(CacheBudget::Buffers, {}, {});
}

QTEST_GUILESS_MAIN(tst_CacheBudget)
#include "tst_cachebudget.moc"
