#include "watchdogmanager.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>

// The real timings scaled down. The pong timeout stays generous: a loaded CI
// machine may take a while to run the queued pong, and that is no hang.
static WatchdogManager::Timings fastTimings()
{
    WatchdogManager::Timings t;
    t.gracePeriodMs = 300;
    t.pingIntervalMs = 50;
    t.pongTimeoutMs = 1000;
    t.pauseAfterRestartMs = 100;
    t.stepMs = 10;
    t.destructorWaitMs = 1000;
    t.pauseBeforeExitMs = 5;
    return t;
}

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
    watchdog.setTimings(fastTimings());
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
    QTest::qWait(1500);
    QVERIFY(pings >= 3);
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
    watchdog.setTimings(fastTimings());
    watchdog.setLogPath(temp.filePath("watchdog.log"));
    watchdog.setLauncher([&](const QString &, const QStringList &) {
        if (launches++ == 0)
            firstLaunchAt = sinceStart.elapsed();
        return true;
    });
    watchdog.setTerminator([&] { ++terminations; });
    connect(&watchdog, &WatchdogManager::pingRequested, &watchdog, &WatchdogManager::pong,
            Qt::QueuedConnection);
    sinceStart.start();
    watchdog.start();
    // Block the GUI thread past grace period plus pong timeout: no pong can arrive.
    QThread::msleep(1600);
    QTRY_COMPARE_WITH_TIMEOUT(launches.load(), 1, 5000);
    QCOMPARE(terminations.load(), 1);
    // Never inside the grace period.
    QVERIFY(firstLaunchAt >= 300);
    QFile log(temp.filePath("watchdog.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString line = QString::fromUtf8(log.readAll());
    QVERIFY2(line.contains("RESTART reason=\"UI thread unresponsive for >1s"), qPrintable(line));
    QVERIFY(line.contains(QStringLiteral("pid=%1").arg(QCoreApplication::applicationPid())));
    QCOMPARE(line.count('\n'), 1);
    // With the event loop running again, pongs arrive and nothing more happens.
    QTest::qWait(500);
    QCOMPARE(launches.load(), 1);
}

void tst_WatchdogManager::failedLaunchKeepsRunning()
{
    QTemporaryDir temp;
    std::atomic_int terminations{0};
    WatchdogManager watchdog;
    watchdog.setTimings(fastTimings());
    watchdog.setLogPath(temp.filePath("watchdog.log"));
    watchdog.setLauncher([](const QString &, const QStringList &) { return false; });
    watchdog.setTerminator([&] { ++terminations; });
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("Triggering restart"));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("Log written to"));
    QTest::ignoreMessage(QtCriticalMsg,
                         "CRITICAL: Failed to launch new instance! App will not be restarted.");
    watchdog.start(); // no pong connected at all
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(temp.filePath("watchdog.log")), 5000);
    QTest::qWait(50);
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
    watchdog->start();
    QTest::qWait(200);
    QElapsedTimer timer;
    timer.start();
    delete watchdog;
    // Far below the 60 s the thread would otherwise wait for its pong.
    QVERIFY(timer.elapsed() < 2500);
}

QTEST_GUILESS_MAIN(tst_WatchdogManager)
#include "tst_watchdogmanager.moc"
