#include "logcapture.h"
#include "watchdogmanager.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>

// The real timings scaled down. The tests wait for what they need rather than
// for fixed times: on a loaded machine the watchdog's thread and the queued pong
// may each run seconds late.
static WatchdogManager::Timings fastTimings()
{
    WatchdogManager::Timings t;
    t.gracePeriodMs = 300;
    t.pingIntervalMs = 50;
    t.pongTimeoutMs = 1000;
    t.pauseAfterRestartMs = 100;
    t.stepMs = 10;
    t.destructorWaitMs = 30000;
    t.pauseBeforeExitMs = 5;
    return t;
}

// Generous limit for a wait on an event.
constexpr int kEventWaitMs = 60000;

class tst_WatchdogManager : public QObject
{
    Q_OBJECT
private slots:
    void answeredPingsNeverRestart();
    void blockedGuiRestartsOnce();
    void failedLaunchKeepsRunning();
    void destructorStopsQuickly();
};

void tst_WatchdogManager::answeredPingsNeverRestart()
{
    QTemporaryDir temp;
    std::atomic_int launches{0};
    WatchdogManager watchdog;
    // An answered ping is never late enough to count as a hang, however busy
    // the machine.
    WatchdogManager::Timings timings = fastTimings();
    timings.pongTimeoutMs = 30000;
    watchdog.setTimings(timings);
    watchdog.setLogPath(temp.filePath("watchdog.log"));
    watchdog.setLauncher([&](const QString &, const QStringList &) {
        ++launches;
        return true;
    });
    watchdog.setTerminator([] {});
    connect(&watchdog, &WatchdogManager::pingRequested, &watchdog, &WatchdogManager::pong,
            Qt::QueuedConnection);
    int pings = 0;
    // The watchdog is the context: calls still queued when it is destroyed go
    // with it instead of reaching this function's dead locals later.
    connect(
        &watchdog, &WatchdogManager::pingRequested, &watchdog, [&] { ++pings; },
        Qt::QueuedConnection);
    watchdog.start();
    // Each ping after the first one means the one before it was answered.
    QTRY_VERIFY_WITH_TIMEOUT(pings >= 4, kEventWaitMs);
    QCOMPARE(launches.load(), 0);
    QVERIFY(!QFile::exists(temp.filePath("watchdog.log")));
}

void tst_WatchdogManager::blockedGuiRestartsOnce()
{
    QTemporaryDir temp;
    std::atomic_int launches{0};
    std::atomic_int terminations{0};
    QStringList launchedArgs;
    QElapsedTimer sinceStart;
    std::atomic<qint64> firstLaunchAt{-1};
    WatchdogManager watchdog;
    // After the restart the pongs have two seconds, plenty on a loaded machine.
    WatchdogManager::Timings timings = fastTimings();
    timings.pongTimeoutMs = 2000;
    watchdog.setTimings(timings);
    watchdog.setLogPath(temp.filePath("watchdog.log"));
    watchdog.setLauncher([&](const QString &, const QStringList &) {
        if (launches++ == 0)
            firstLaunchAt = sinceStart.elapsed();
        return true;
    });
    watchdog.setTerminator([&] { ++terminations; });
    connect(&watchdog, &WatchdogManager::pingRequested, &watchdog, &WatchdogManager::pong,
            Qt::QueuedConnection);
    int pings = 0;
    connect(
        &watchdog, &WatchdogManager::pingRequested, &watchdog, [&] { ++pings; },
        Qt::QueuedConnection);
    sinceStart.start();
    watchdog.start();
    // Block the GUI thread (no event runs, so no pong can arrive) until the
    // watchdog restarts: past the grace period plus the pong timeout.
    while (launches.load() == 0 && sinceStart.elapsed() < kEventWaitMs)
        QThread::msleep(10);
    QCOMPARE(launches.load(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(terminations.load(), 1, kEventWaitMs);
    // Never inside the grace period, nor before the pong timeout.
    QVERIFY(firstLaunchAt >= 2300);
    QFile log(temp.filePath("watchdog.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString line = QString::fromUtf8(log.readAll());
    QVERIFY2(line.contains("RESTART reason=\"UI thread unresponsive for >2s"), qPrintable(line));
    QVERIFY(line.contains(QStringLiteral("pid=%1").arg(QCoreApplication::applicationPid())));
    QCOMPARE(line.count('\n'), 1);
    // With the event loop running again, pongs arrive and nothing more happens.
    // The ping of the hang is still queued; two more after it prove that the
    // first of them was answered.
    const int pingsBefore = pings;
    QTRY_VERIFY_WITH_TIMEOUT(pings >= pingsBefore + 3, kEventWaitMs);
    QCOMPARE(launches.load(), 1);
}

void tst_WatchdogManager::failedLaunchKeepsRunning()
{
    QTemporaryDir temp;
    std::atomic_int terminations{0};
    LogCapture messages;
    WatchdogManager watchdog;
    // One attempt only: the thread rests long after it.
    WatchdogManager::Timings timings = fastTimings();
    timings.pauseAfterRestartMs = 600000;
    watchdog.setTimings(timings);
    watchdog.setLogPath(temp.filePath("watchdog.log"));
    watchdog.setLauncher([](const QString &, const QStringList &) { return false; });
    watchdog.setTerminator([&] { ++terminations; });
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("Triggering restart"));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("Log written to"));
    QTest::ignoreMessage(QtCriticalMsg,
                         "CRITICAL: Failed to launch new instance! App will not be restarted.");
    watchdog.start(); // no pong connected at all
    QTRY_VERIFY_WITH_TIMEOUT(LogCapture::contains("Failed to launch new instance"), kEventWaitMs);
    QVERIFY(QFile::exists(temp.filePath("watchdog.log")));
    QCOMPARE(terminations.load(), 0);
}

void tst_WatchdogManager::destructorStopsQuickly()
{
    auto *watchdog = new WatchdogManager;
    WatchdogManager::Timings t = fastTimings();
    t.gracePeriodMs = 0;
    t.pongTimeoutMs = 60000; // wait "forever" for a pong
    t.stepMs = 100;
    watchdog->setTimings(t);
    watchdog->setLauncher([](const QString &, const QStringList &) { return true; });
    watchdog->setTerminator([] {});
    bool pinged = false;
    connect(
        watchdog, &WatchdogManager::pingRequested, watchdog, [&] { pinged = true; },
        Qt::QueuedConnection);
    watchdog->start();
    // The thread now waits for its pong.
    QTRY_VERIFY_WITH_TIMEOUT(pinged, kEventWaitMs);
    QElapsedTimer timer;
    timer.start();
    delete watchdog;
    // Far below the 60 s the thread would otherwise wait for its pong.
    QVERIFY2(timer.elapsed() < 15000, qPrintable(QString::number(timer.elapsed())));
}

QTEST_GUILESS_MAIN(tst_WatchdogManager)
#include "tst_watchdogmanager.moc"
