#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class QThread;

// Guards the kiosk against a frozen UI: a low-priority thread pings the GUI
// thread and restarts the program when no pong comes back in time. Nothing
// creates it at start-up; an owner connects pingRequested to pong (queued,
// GUI thread) and calls start().
class WatchdogManager : public QObject
{
    Q_OBJECT
public:
    struct Timings
    {
        int gracePeriodMs = 30000;
        int pingIntervalMs = 5000;
        int pongTimeoutMs = 15000;
        int pauseAfterRestartMs = 10000;
        int stepMs = 100;
        int destructorWaitMs = 3000;
        int pauseBeforeExitMs = 500;
    };

    // Starts the replacement process; returns whether it started.
    using Launcher = std::function<bool(const QString &program, const QStringList &arguments)>;
    // Ends the hung process; by default an immediate _exit(-1).
    using Terminator = std::function<void()>;

    explicit WatchdogManager(QObject *parent = nullptr);
    ~WatchdogManager() override;

    // Tests shorten the timings and replace the process control.
    void setTimings(const Timings &timings) { m_timings = timings; }
    void setLauncher(Launcher launcher) { m_launcher = std::move(launcher); }
    void setTerminator(Terminator terminator) { m_terminator = std::move(terminator); }
    void setLogPath(const QString &path) { m_logPath = path; }
    QString logPath() const;

    void start();
    void pong();

signals:
    void pingRequested();

private:
    void run();
    void triggerRestart(const QString &reason);
    // Sleeps in small steps; returns false when a stop was requested.
    bool sleepSteps(int totalMs);

    Timings m_timings;
    Launcher m_launcher;
    Terminator m_terminator;
    QString m_logPath;
    QThread *m_thread = nullptr;
    QElapsedTimer m_uptime;
    std::atomic_bool m_pongReceived{false};
    std::atomic_bool m_stopRequested{false};
};
