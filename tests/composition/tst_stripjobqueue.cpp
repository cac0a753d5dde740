// The uncut strips' queue: one job at a time, a background one in the idle scheduling class and
// an awaited one at normal priority ahead of the background ones, a waiting request replaced
// only by a newer one of the same visit, every visit's strip made and answered with the visit
// that asked; destroying the queue does not wait for the job running.
#include "stripjobqueue.h"

#include <QHash>
#include <QMutex>
#include <QSemaphore>
#include <QStringList>
#include <QTest>

#include <atomic>
#include <memory>

#if defined(Q_OS_UNIX)
#include <sched.h>
#endif

namespace {

// A waiting job's bound: a job that never comes fails the test, a slow machine does not.
constexpr int kWaitMs = 120000;

bool inIdleClass()
{
#if defined(Q_OS_UNIX) && defined(SCHED_IDLE)
    return sched_getscheduler(0) == SCHED_IDLE;
#else
    return false;
#endif
}

// Jobs that report when they start and then wait at a gate the test opens one at a time; each
// records whether it ran in the idle class at its start and at its end.
struct Gate
{
    QSemaphore started;
    QSemaphore open;
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    QMutex mutex;
    QHash<QString, bool> idleAtStart; // guarded by mutex
    QHash<QString, bool> idleAtEnd;   // guarded by mutex

    StripJobQueue::Job job(const QString &result)
    {
        return [this, result]() {
            const int now = ++running;
            int most = mostAtOnce.load();
            while (now > most && !mostAtOnce.compare_exchange_weak(most, now)) {
            }
            {
                QMutexLocker lock(&mutex);
                idleAtStart.insert(result, inIdleClass());
            }
            started.release();
            open.acquire();
            {
                QMutexLocker lock(&mutex);
                idleAtEnd.insert(result, inIdleClass());
            }
            --running;
            return result;
        };
    }
};

// "visit:job", "!" in front for a strip a page waits for.
QString visitOf(const QString &request)
{
    return request.mid(request.startsWith(QLatin1Char('!')) ? 1 : 0)
        .section(QLatin1Char(':'), 0, 0);
}

} // namespace

class tst_StripJobQueue : public QObject
{
    Q_OBJECT
private slots:
    void oneAtATimeEveryVisitMade_data();
    void oneAtATimeEveryVisitMade();
    void anAwaitedStripLiftsTheBackgroundOneRunning();
    void leavingDoesNotWaitForTheRunningJob();
};

void tst_StripJobQueue::oneAtATimeEveryVisitMade_data()
{
    // The first request runs (held) while the others come.
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<int>("waiting");
    // Answers in order, as the requests name them.
    QTest::addColumn<QStringList>("answers");

    QTest::newRow("three visits, in turn")
        << QStringList{"a:1", "b:1", "c:1"} << 2 << QStringList{"a:1", "b:1", "c:1"};
    QTest::newRow("a waiting visit asks again: the newer request takes its place")
        << QStringList{"a:1", "b:1", "c:1", "b:2"} << 2 << QStringList{"a:1", "b:2", "c:1"};
    QTest::newRow("the running visit asks again: made again after it")
        << QStringList{"a:1", "a:2"} << 1 << QStringList{"a:1", "a:2"};
    QTest::newRow("requests without a visit: each made")
        << QStringList{":1", ":2", ":3"} << 2 << QStringList{":1", ":2", ":3"};
    QTest::newRow("an awaited strip goes ahead of the background ones waiting")
        << QStringList{"a:1", "b:1", "c:1", "!d:1", "!e:1"} << 4
        << QStringList{"a:1", "!d:1", "!e:1", "b:1", "c:1"};
    QTest::newRow("a waiting visit's strip asked for again, awaited: it moves ahead")
        << QStringList{"a:1", "b:1", "c:1", "!c:2"} << 2 << QStringList{"a:1", "!c:2", "b:1"};
    QTest::newRow("awaited first, background after")
        << QStringList{"!a:1", "b:1"} << 1 << QStringList{"!a:1", "b:1"};
    QTest::newRow("one request") << QStringList{"a:1"} << 0 << QStringList{"a:1"};
}

void tst_StripJobQueue::oneAtATimeEveryVisitMade()
{
    QFETCH(QStringList, requests);
    QFETCH(int, waiting);
    QFETCH(QStringList, answers);

    Gate gate;
    StripJobQueue queue;
    QStringList answered;
    const auto enqueue = [&](const QString &request) {
        queue.enqueue(
            visitOf(request), gate.job(request),
            [&answered](const QString &sessionId, const QString &result) {
                // The answer names the visit its job was asked for.
                QCOMPARE(sessionId, visitOf(result));
                answered << result;
            },
            request.startsWith(QLatin1Char('!')) ? StripJobQueue::Urgency::Awaited
                                                 : StripJobQueue::Urgency::Background);
    };
    enqueue(requests.first());
    QVERIFY(gate.started.tryAcquire(1, kWaitMs));
    for (int i = 1; i < requests.size(); ++i)
        enqueue(requests.at(i));
    // The first is running, held; the others wait their turn.
    QCOMPARE(StripJobQueue::runningCount(), 1);
    QCOMPARE(queue.waitingCount(), waiting);

    for (int i = 0; i < answers.size(); ++i) {
        if (i > 0)
            QVERIFY(gate.started.tryAcquire(1, kWaitMs));
        QCOMPARE(gate.running.load(), 1);
        gate.open.release();
        QTRY_COMPARE_WITH_TIMEOUT(answered.size(), i + 1, kWaitMs);
    }
    QCOMPARE(answered, answers);
    QCOMPARE(gate.mostAtOnce.load(), 1);
#if defined(Q_OS_UNIX) && defined(SCHED_IDLE)
    // The background strips started in the idle class, the awaited ones did not.
    for (const QString &answer : answers)
        QCOMPARE(gate.idleAtStart.value(answer), !answer.startsWith(QLatin1Char('!')));
#endif
    QCOMPARE(queue.waitingCount(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(StripJobQueue::pendingCount(), 0, kWaitMs);
}

// A page asks for a strip while a background one is being made in the idle class: the one
// running leaves the idle class, so the awaited one does not wait for what the cores leave.
void tst_StripJobQueue::anAwaitedStripLiftsTheBackgroundOneRunning()
{
    Gate gate;
    StripJobQueue queue;
    int answers = 0;
    const auto done = [&answers](const QString &, const QString &) { ++answers; };
    queue.enqueue(QStringLiteral("a"), gate.job(QStringLiteral("a")), done);
    queue.enqueue(QStringLiteral("b"), gate.job(QStringLiteral("b")), done);
    QVERIFY(gate.started.tryAcquire(1, kWaitMs));
    queue.enqueue(QStringLiteral("c"), gate.job(QStringLiteral("!c")), done,
                  StripJobQueue::Urgency::Awaited);
    gate.open.release();
    QVERIFY(gate.started.tryAcquire(1, kWaitMs));
    gate.open.release();
    QVERIFY(gate.started.tryAcquire(1, kWaitMs));
    gate.open.release();
    QTRY_COMPARE_WITH_TIMEOUT(answers, 3, kWaitMs);
#if defined(Q_OS_UNIX) && defined(SCHED_IDLE)
    QCOMPARE(gate.idleAtStart.value(QStringLiteral("a")), true);
    QCOMPARE(gate.idleAtEnd.value(QStringLiteral("a")), false); // lifted
    QCOMPARE(gate.idleAtStart.value(QStringLiteral("!c")), false);
    QCOMPARE(gate.idleAtStart.value(QStringLiteral("b")), true); // the next one idle again
    QCOMPARE(gate.idleAtEnd.value(QStringLiteral("b")), true);
#endif
}

// The queue goes (the program ends) while a strip is being made and another waits: it returns
// with the strip still running, the waiting one is dropped, and no answer comes.
void tst_StripJobQueue::leavingDoesNotWaitForTheRunningJob()
{
    Gate gate;
    int answers = 0;
    auto queue = std::make_unique<StripJobQueue>();
    const auto done = [&answers](const QString &, const QString &) { ++answers; };
    queue->enqueue(QStringLiteral("a"), gate.job(QStringLiteral("a")), done);
    queue->enqueue(QStringLiteral("b"), gate.job(QStringLiteral("b")), done);
    QVERIFY(gate.started.tryAcquire(1, kWaitMs));

    queue.reset(); // returns although the job is held at its gate
    QCOMPARE(StripJobQueue::runningCount(), 1);
    QCOMPARE(StripJobQueue::pendingCount(), 1); // the waiting one is gone

    gate.open.release(2);
    QTRY_COMPARE_WITH_TIMEOUT(StripJobQueue::runningCount(), 0, kWaitMs);
    QCoreApplication::processEvents();
    QCOMPARE(answers, 0);
    QCOMPARE(gate.started.available(), 0); // "b" never started
    QCOMPARE(StripJobQueue::pendingCount(), 0);
}

QTEST_GUILESS_MAIN(tst_StripJobQueue)
#include "tst_stripjobqueue.moc"
