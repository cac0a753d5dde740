/*
 * Watches the UI thread from a thread of its own and replaces the process when no answer comes.
 * run() waits an interval, emits pingRequested() and expects pong() within the timeout; failing
 * that, triggerRestart() logs the reason, launches a new instance and ends this one. Other threads
 * reach the loop through two flags, one for stop and one for pong, which it looks at between short
 * sleeps.
 */
#include "watchdogmanager.h"

#include "corelog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>
#include <QThread>

#include <unistd.h>

WatchdogManager::WatchdogManager(QObject *parent)
    : QObject(parent)
{
}

WatchdogManager::~WatchdogManager()
{
    m_stopRequested = true;
    if (m_thread) {
        m_thread->wait(m_timings.destructorWaitMs);
        if (m_thread->isRunning()) {
            // Leave the thread object alive rather than destroy a running thread.
            qCWarning(CoreLog::watchdog) << "Thread did not stop in time";
            return;
        }
        delete m_thread;
    }
}

QString WatchdogManager::logPath() const
{
    if (!m_logPath.isEmpty())
        return m_logPath;
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QDir(dir).filePath(QStringLiteral("watchdog.log"));
}

void WatchdogManager::start()
{
    // Started before the thread, because run() measures the grace period with it.
    m_uptime.start();
    m_thread = QThread::create([this] { run(); });
    m_thread->setObjectName(QStringLiteral("WatchdogThread"));
    m_thread->start(QThread::LowPriority);
    qCDebug(CoreLog::watchdog) << "Started. Grace period:" << m_timings.gracePeriodMs / 1000 << "s,"
                               << "ping interval:" << m_timings.pingIntervalMs / 1000 << "s,"
                               << "pong timeout:" << m_timings.pongTimeoutMs / 1000 << "s";
}

void WatchdogManager::pong()
{
    m_pongReceived = true;
}

// Sleeps in steps so that a stop request is noticed after about one step, and returns false once
// stopped. The total is rounded up to whole steps: 1000 ms in steps of 300 ms would sleep four
// times, 1200 ms.
bool WatchdogManager::sleepSteps(int totalMs)
{
    for (int slept = 0; slept < totalMs; slept += m_timings.stepMs) {
        if (m_stopRequested)
            return false;
        QThread::msleep(m_timings.stepMs);
    }
    return !m_stopRequested;
}

void WatchdogManager::run()
{
    while (!m_stopRequested) {
        if (!sleepSteps(m_timings.pingIntervalMs))
            return;
        if (m_uptime.elapsed() < m_timings.gracePeriodMs)
            continue;

        // Cleared before the ping goes out: in the other order a quick answer could be wiped and a
        // healthy thread taken for a hung one.
        m_pongReceived = false;
        emit pingRequested();

        bool answered = false;
        for (int waited = 0; waited < m_timings.pongTimeoutMs; waited += m_timings.stepMs) {
            if (m_stopRequested)
                return;
            if (m_pongReceived) {
                answered = true;
                break;
            }
            QThread::msleep(m_timings.stepMs);
        }
        // The flag is read once more because a pong may have come during the last sleep.
        if (answered || m_pongReceived)
            continue;

        const QString reason = QStringLiteral("UI thread unresponsive for >%1s (uptime %2s)")
                                   .arg(m_timings.pongTimeoutMs / 1000)
                                   .arg(m_uptime.elapsed() / 1000);
        triggerRestart(reason);
        // Reached when triggerRestart() returns, as it does after a failed launch; watching
        // resumes after this pause.
        if (!sleepSteps(m_timings.pauseAfterRestartMs))
            return;
    }
}

void WatchdogManager::triggerRestart(const QString &reason)
{
    const QString path = logPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile log(path);
    // A log that cannot be opened does not hold up the restart.
    if (log.open(QIODevice::Append | QIODevice::Text)) {
        QTextStream out(&log);
        out << "[" << QDateTime::currentDateTime().toString(Qt::ISODate) << "] "
            << "RESTART reason=\"" << reason << "\" "
            << "uptime=" << m_uptime.elapsed() / 1000 << "s "
            << "pid=" << QCoreApplication::applicationPid() << "\n";
    }
    qCCritical(CoreLog::watchdog) << "Triggering restart:" << reason;
    qCCritical(CoreLog::watchdog) << "Log written to:" << path;

    QStringList arguments = QCoreApplication::arguments();
    // The first argument is the program's own name, which the launch passes separately.
    if (!arguments.isEmpty())
        arguments.removeFirst();
    const QString program = QCoreApplication::applicationFilePath();
    const bool started = m_launcher ? m_launcher(program, arguments)
                                    : QProcess::startDetached(program, arguments);
    if (!started) {
        qCCritical(CoreLog::watchdog) << "CRITICAL: Failed to launch new instance!"
                                      << "App will not be restarted.";
        // Without a replacement running, this process is left alive.
        return;
    }
    QThread::msleep(m_timings.pauseBeforeExitMs);
    if (m_terminator)
        m_terminator();
    else
        ::_exit(-1); // the UI is hung: no shut-down code may run
}
