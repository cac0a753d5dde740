// The real program on its simulated camera, started offscreen from a temporary copy of its
// folder: the hang switch of the environment reaches the camera, a termination request ends the
// program quickly whatever the camera does.
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>


namespace {

// One start of the program with a fresh HOME; the bridge listens on a free port.
class ProgramRun
{
public:
    ~ProgramRun()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    bool start(const QProcessEnvironment &extra)
    {
        if (!m_folder.isValid())
            return false;
        const QString program = m_folder.filePath("quorlenta");
        if (!QFile::copy(qEnvironmentVariable("BOOTH_PROGRAM"), program))
            return false;
        QDir(m_folder.path()).mkpath("home");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", m_folder.filePath("home"));
        env.insert("XDG_DATA_HOME", m_folder.filePath("home/.local/share"));
        env.insert("XDG_CONFIG_HOME", m_folder.filePath("home/.config"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("BOOTH_PRINT_BACKEND", "simulated");
        env.insert("BOOTH_HTTP_BRIDGE_PORT", "0");
        for (const QString &name : extra.keys())
            env.insert(name, extra.value(name));
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(m_folder.path());
        m_process.start(program, {});
        return m_process.waitForStarted(10000) && waitForLog("Root object created", 30000);
    }

    QString appLog() const { return read("logs/app.log"); }
    QString cameraLog() const { return read("logs/camera.log"); }
    QString filePath(const QString &name) const { return m_folder.filePath(name); }
    bool running() const { return m_process.state() == QProcess::Running; }

    bool waitForLog(const QString &text, int timeoutMs, bool cameraLogFile = false)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            if ((cameraLogFile ? cameraLog() : appLog()).contains(text))
                return true;
            if (m_process.state() == QProcess::NotRunning)
                return false;
            QTest::qWait(50);
        }
        return false;
    }

    quint16 bridgePort() const
    {
        static const QRegularExpression line("scripting API available on 127.0.0.1 port (\\d+)");
        const QRegularExpressionMatch match = line.match(appLog());
        return match.hasMatch() ? quint16(match.captured(1).toUInt()) : 0;
    }

    // Asks the program to end (SIGTERM) and returns how long it took to exit, -1 when it did
    // not within limitMs (it is killed then).
    qint64 terminate(int limitMs)
    {
        QElapsedTimer clock;
        clock.start();
        m_process.terminate();
        if (!m_process.waitForFinished(limitMs)) {
            m_process.kill();
            m_process.waitForFinished(5000);
            return -1;
        }
        return clock.elapsed();
    }

    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }
    int exitCode() const { return m_process.exitCode(); }

private:
    QString read(const QString &name) const
    {
        QFile file(m_folder.filePath(name));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir m_folder;
    QProcess m_process;
};

QProcessEnvironment environment(std::initializer_list<std::pair<const char *, const char *>> pairs)
{
    QProcessEnvironment env;
    for (const auto &pair : pairs)
        env.insert(QString::fromLatin1(pair.first), QString::fromLatin1(pair.second));
    return env;
}

} // namespace

class tst_ProgramCamera : public QObject
{
    Q_OBJECT
private slots:
    void hangSwitchReachesCamera();
    void quickExitWhileCameraHangs_data();
    void quickExitWhileCameraHangs();
};

void tst_ProgramCamera::hangSwitchReachesCamera()
{
    // One property read of the connect hangs past the library's 3 s call limit.
    ProgramRun run;
    QVERIFY(run.start(environment({{"BOOTH_SIMCAM_HANG", "EdsGetPropertyData:4000:1"}})));
    QVERIFY2(run.waitForLog("did not respond within 3s", 30000, true), qPrintable(run.cameraLog()));
    QVERIFY(run.terminate(30000) >= 0);
}

void tst_ProgramCamera::quickExitWhileCameraHangs_data()
{
    QTest::addColumn<QString>("hang");   // BOOTH_SIMCAM_HANG
    QTest::addColumn<QString>("marker"); // camera.log line: the camera has started to hang
    // Every call of the kind blocks for 45 s, as a camera that stopped answering does.
    QTest::newRow("property reads during the connect") << "EdsGetPropertyData:45000:100000"
                                                       << "did not respond within 3s";
    QTest::newRow("session open") << "EdsOpenSession:45000:100000"
                                  << "Step 2: Mở session (EdsOpenSession)";
    QTest::newRow("live-view downloads") << "EdsDownloadEvfImage:45000:100000"
                                         << "EdsDownloadEvfImage did not respond";
}

void tst_ProgramCamera::quickExitWhileCameraHangs()
{
    QFETCH(QString, hang);
    QFETCH(QString, marker);
    ProgramRun run;
    QProcessEnvironment env;
    env.insert("BOOTH_SIMCAM_HANG", hang);
    QVERIFY(run.start(env));
    QVERIFY2(run.waitForLog(marker, 30000, true), qPrintable(run.cameraLog()));

    // A restart must never run beside the old instance: the program ends within 3 s.
    const qint64 exitMs = run.terminate(60000);
    qInfo("exit %lld ms after the termination request", exitMs);
    QVERIFY2(exitMs >= 0 && exitMs < 3000, qPrintable(QString::number(exitMs)));
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), 0);
    // The normal shut-down ran: the event loop ended and the managers behind the camera
    // controller were destroyed in order.
    const QString log = run.appLog();
    QVERIFY(log.contains("Shutdown: event loop ended with 0"));
    QVERIFY(log.contains("its stuck calls were left behind"));
}

QTEST_GUILESS_MAIN(tst_ProgramCamera)
#include "tst_programcamera.moc"
