// The real program on its simulated camera, started offscreen from a temporary copy of its
// folder: the hang switch of the environment reaches the camera, a termination request ends the
// program quickly whatever the camera does, and every capture asked through the local API ends
// in a photo or an error.
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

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
        // A start takes seconds alone and over a minute on a loaded machine: the waits only
        // cut off a program that never comes up.
        return m_process.waitForStarted(60000) && waitForLog("Root object created", 180000);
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

QByteArray request(const QByteArray &method, const QByteArray &path)
{
    return method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n";
}

// Sends every request on a connection of its own at once and returns the JSON answers, in
// the order asked (an empty object for a request that was not answered).
QList<QJsonObject> askAll(quint16 port, const QList<QByteArray> &requests, int timeoutMs = 20000)
{
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < requests.size(); ++i) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        sockets.back()->connectToHost(QHostAddress::LocalHost, port);
    }
    for (int i = 0; i < requests.size(); ++i) {
        if (sockets[size_t(i)]->waitForConnected(5000))
            sockets[size_t(i)]->write(requests.at(i));
    }
    QList<QByteArray> received(requests.size());
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        bool open = false;
        for (int i = 0; i < requests.size(); ++i) {
            received[i] += sockets[size_t(i)]->readAll();
            open = open || sockets[size_t(i)]->state() != QAbstractSocket::UnconnectedState;
        }
        if (!open)
            break;
        QTest::qWait(10);
    }
    QList<QJsonObject> answers;
    for (const QByteArray &bytes : received) {
        const int end = bytes.indexOf("\r\n\r\n");
        answers << (end < 0 ? QJsonObject() : QJsonDocument::fromJson(bytes.mid(end + 4)).object());
    }
    return answers;
}

// A subscriber of the event stream; events() parses what has arrived so far.
class StreamClient
{
public:
    bool subscribe(quint16 port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        if (!m_socket.waitForConnected(5000))
            return false;
        m_socket.write(request("GET", "/api/stream"));
        QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired() && !m_received.contains("\r\n\r\n")) {
            QTest::qWait(10);
            m_received += m_socket.readAll();
        }
        return m_received.startsWith("HTTP/1.1 200");
    }

    QList<QJsonObject> events()
    {
        m_received += m_socket.readAll();
        QList<QJsonObject> list;
        const QByteArray body = m_received.mid(m_received.indexOf("\r\n\r\n") + 4);
        for (const QByteArray &chunk : body.split('\n')) {
            if (chunk.startsWith("data: "))
                list << QJsonDocument::fromJson(chunk.mid(6)).object();
        }
        return list;
    }

private:
    QTcpSocket m_socket;
    QByteArray m_received;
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
    void everyCaptureEndsInPhotoOrError();
    void clientLiveViewOutlivesUnwatchedGrace();
};

void tst_ProgramCamera::hangSwitchReachesCamera()
{
    // One property read of the connect hangs past the library's 3 s call limit.
    ProgramRun run;
    QVERIFY(run.start(environment({{"BOOTH_SIMCAM_HANG", "EdsGetPropertyData:4000:1"}})));
    QVERIFY2(run.waitForLog("did not respond within 3s", 120000, true),
             qPrintable(run.cameraLog()));
    QVERIFY(run.terminate(30000) >= 0);
}

void tst_ProgramCamera::quickExitWhileCameraHangs_data()
{
    QTest::addColumn<QString>("hang");   // BOOTH_SIMCAM_HANG
    QTest::addColumn<QString>("marker"); // camera.log line: the camera has started to hang
    // Every call of the kind blocks for 3 minutes, as a camera that stopped answering does.
    QTest::newRow("property reads during the connect") << "EdsGetPropertyData:180000:100000"
                                                       << "did not respond within 3s";
    QTest::newRow("session open") << "EdsOpenSession:180000:100000"
                                  << "Step 2: Mở session (EdsOpenSession)";
    QTest::newRow("live-view downloads") << "EdsDownloadEvfImage:180000:100000"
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
    QVERIFY2(run.waitForLog(marker, 120000, true), qPrintable(run.cameraLog()));

    // A restart must never run beside the old instance: the program ends long before the
    // stuck call would return (a shut-down that waited for it takes 3 minutes). How quickly it
    // ends (about 2 s, the camera's shut-down allowance) is a figure of the machine's load, not
    // a pass condition.
    const qint64 exitMs = run.terminate(90000);
    qInfo("exit %lld ms after the termination request", exitMs);
    QVERIFY2(exitMs >= 0, "the program was still running 90 s after the termination request");
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), 0);
    // The normal shut-down ran: the event loop ended and the managers behind the camera
    // controller were destroyed in order.
    const QString log = run.appLog();
    QVERIFY(log.contains("Shutdown: event loop ended with 0"));
    QVERIFY(log.contains("its stuck calls were left behind"));
}

void tst_ProgramCamera::everyCaptureEndsInPhotoOrError()
{
    ProgramRun run;
    QVERIFY(run.start(environment({{"BOOTH_SIMCAM_CAPTURE_DELAY_MS", "100"}})));
    QVERIFY(run.waitForLog("CameraEventBridge: Live view started", 120000));
    const quint16 port = run.bridgePort();
    QVERIFY(port > 0);
    StreamClient stream;
    QVERIFY(stream.subscribe(port));

    // 30 captures asked at once, each on a connection of its own.
    constexpr int kRequests = 30;
    const QList<QJsonObject> answers =
        askAll(port, QList<QByteArray>(kRequests, request("POST", "/api/camera/capture")));
    int refused = 0;
    for (const QJsonObject &answer : answers) {
        QVERIFY(answer.contains("ok"));
        refused += answer.value("ok").toBool() ? 0 : 1;
    }
    auto count = [&stream](const QString &type) {
        int n = 0;
        for (const QJsonObject &event : stream.events())
            n += event.value("type").toString() == type ? 1 : 0;
        return n;
    };
    QTRY_VERIFY_WITH_TIMEOUT(count("imageCaptured") + count("cameraError") >= kRequests, 180000);
    const int photos = count("imageCaptured");
    const int errors = count("cameraError");
    qInfo("%d photos, %d errors (%d refused at once) for %d captures", photos, errors, refused,
          kRequests);
    QCOMPARE(photos + errors, kRequests);
    QVERIFY(photos >= 1);
    QVERIFY(refused <= errors);
    // Each photo is a file of its own.
    QSet<QString> paths;
    for (const QJsonObject &event : stream.events()) {
        if (event.value("type").toString() != "imageCaptured")
            continue;
        const QString path = event.value("data").toObject().value("path").toString();
        QVERIFY2(QFileInfo(path).size() > 0, qPrintable(path));
        paths.insert(path);
    }
    QCOMPARE(paths.size(), photos);
    QVERIFY(run.terminate(30000) >= 0);
}

void tst_ProgramCamera::clientLiveViewOutlivesUnwatchedGrace()
{
    // The program starts on a page without live view: the grace for live view no page shows
    // runs out a while after the start, and live view a client asked for must outlive it.
    ProgramRun run;
    QVERIFY(run.start({}));
    QVERIFY(run.waitForLog("CameraEventBridge: Live view started", 30000));
    const quint16 port = run.bridgePort();
    QVERIFY(port > 0);
    auto cameraStatus = [port] { return askAll(port, {request("GET", "/api/camera")}).value(0); };
    const QList<QJsonObject> started = askAll(port,
                                              {request("POST", "/api/camera/live-view/start")});
    QCOMPARE(started.value(0).value("ok").toBool(), true);
    QTRY_VERIFY_WITH_TIMEOUT(cameraStatus().value("liveViewActive").toBool(), 30000);
    const int askedAt = run.appLog().size();

    // The grace runs out (after about 10 s): live view is kept for the client, not stopped.
    const QString kept = "no page shows live view: kept, a client started it";
    const QString stopped = "no page shows live view: stopped";
    QTRY_VERIFY_WITH_TIMEOUT(run.appLog().indexOf(kept, askedAt) >= 0
                                 || run.appLog().indexOf(stopped, askedAt) >= 0,
                             60000);
    QVERIFY2(run.appLog().indexOf(stopped, askedAt) < 0, qPrintable(run.appLog().mid(askedAt)));
    QCOMPARE(cameraStatus().value("liveViewActive").toBool(), true);

    // The client's own stop ends it.
    const QList<QJsonObject> stop = askAll(port, {request("POST", "/api/camera/live-view/stop")});
    QCOMPARE(stop.value(0).value("ok").toBool(), true);
    QTRY_VERIFY_WITH_TIMEOUT(!cameraStatus().value("liveViewActive").toBool(), 30000);
    QVERIFY(run.terminate(30000) >= 0);
}

QTEST_GUILESS_MAIN(tst_ProgramCamera)
#include "tst_programcamera.moc"
