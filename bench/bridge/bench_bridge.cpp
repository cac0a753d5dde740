// Drives GET /api/status with parallel loopback clients, one request per
// connection as the bridge serves them, and prints requests per second and
// the latency percentiles. Usage: bench_bridge [clients] [requests per client]
#include "httpbridge.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <cstdio>

// Only the status route is driven: the camera answers the status fields, nothing else.
class StatusCamera : public BridgeCamera
{
public:
    bool isConnected() const override { return true; }
    bool isLiveViewActive() const override { return false; }
    QString cameraModel() const override { return QStringLiteral("Sim Camera"); }
    int liveViewFps() const override { return 0; }
    bool mirrorMode() const override { return false; }
    bool afEnabled() const override { return false; }
    QString lastError() const override { return {}; }
    QString iso() const override { return {}; }
    QStringList isoList() const override { return {}; }
    QString aperture() const override { return {}; }
    QStringList apertureList() const override { return {}; }
    QString shutterSpeed() const override { return {}; }
    QStringList shutterSpeedList() const override { return {}; }
    QString whiteBalance() const override { return {}; }
    QStringList whiteBalanceList() const override { return {}; }
    QString exposureCompensation() const override { return {}; }
    QStringList exposureCompensationList() const override { return {}; }
    QString colorTemperature() const override { return {}; }
    QStringList colorTemperatureList() const override { return {}; }
    void connectAsync() override {}
    bool startLiveView() override { return false; }
    bool stopLiveView() override { return false; }
    bool takePicture() override { return false; }
    QByteArray latestFrameJpeg() const override { return {}; }
    void setMirrorMode(bool) override {}
    bool getAllCameraProperties() override { return false; }
    bool setIso(const QString &) override { return false; }
    bool setAperture(const QString &) override { return false; }
    bool setShutterSpeed(const QString &) override { return false; }
    bool setWhiteBalance(const QString &) override { return false; }
    bool setExposureCompensation(const QString &) override { return false; }
    int lastRequestId() const override { return 0; }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Text that is not a number reads as 0 in atoi and is raised to 1, so both counts stay
    // positive.
    const int clients = argc > 1 ? std::max(1, atoi(argv[1])) : 16;
    const int perClient = argc > 2 ? std::max(1, atoi(argv[2])) : 500;

    // Declared before the bridge, so it outlives the bridge, which is given its address.
    StatusCamera camera;
    HttpBridge bridge;
    bridge.setCamera(&camera);
    // Port 0 lets the system pick a free port, which is known only once the bridge listens.
    if (!bridge.start(0))
        return 1;
    const quint16 port = bridge.port();

    // Guards latencies and failures, which the client threads add to.
    QMutex mutex;
    QList<double> latencies;
    int failures = 0;
    QList<QThread *> threads;
    QElapsedTimer wall;
    wall.start();
    for (int c = 0; c < clients; ++c) {
        // The lambda works on main's locals by reference, which holds because main does not go on
        // until every client thread has stopped running.
        QThread *thread = QThread::create([&, port] {
            // Each thread collects its own figures and merges them once at the end, so no lock is
            // taken between timed requests.
            QList<double> mine;
            int failed = 0;
            const QByteArray request = "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
            for (int i = 0; i < perClient; ++i) {
                QElapsedTimer timer;
                // Started before the connection, so a latency covers connecting, the answer and
                // the close.
                timer.start();
                QTcpSocket socket;
                socket.connectToHost(QHostAddress::LocalHost, port);
                // A failed connection counts as a failure and leaves no latency, so it is absent
                // from the rate and the percentiles.
                if (!socket.waitForConnected(5000)) {
                    ++failed;
                    continue;
                }
                socket.write(request);
                QByteArray response;
                // Runs until the server closes the connection, which marks the end of the answer
                // here; the content length is not looked at. Against a server that kept
                // connections open, each request would last the full 5 s of the timeout.
                while (socket.waitForReadyRead(5000))
                    response += socket.readAll();
                // Takes what arrived together with the close.
                response += socket.readAll();
                if (!response.startsWith("HTTP/1.1 200"))
                    ++failed;
                // Nanoseconds to milliseconds. An answer other than 200 is timed too and counts in
                // the rate.
                mine << timer.nsecsElapsed() / 1e6;
            }
            QMutexLocker lock(&mutex);
            latencies += mine;
            failures += failed;
        });
        threads << thread;
        thread->start();
    }
    // The server lives on this thread: keep its event loop turning.
    while (std::any_of(threads.begin(), threads.end(), [](QThread *t) { return t->isRunning(); }))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double seconds = wall.nsecsElapsed() / 1e9;
    qDeleteAll(threads);

    std::sort(latencies.begin(), latencies.end());
    // Takes the sample at the truncated index, without interpolation; the list must be sorted.
    // With 8000 samples p99 reads index int(7999 * 0.99) = 7919 and p50 reads index 3999.
    auto percentile = [&](double p) {
        return latencies.isEmpty() ? 0.0 : latencies.at(int((latencies.size() - 1) * p));
    };
    std::printf("GET /api/status, %d clients x %d requests, %d threads available\n", clients,
                perClient, QThread::idealThreadCount());
    std::printf("%.0f requests/s, p50 %.3f ms, p99 %.3f ms, failures %d\n",
                latencies.size() / seconds, percentile(0.5), percentile(0.99), failures);
    return failures == 0 ? 0 : 1;
}
