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

class StatusCamera : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isConnected READ yes CONSTANT)
    Q_PROPERTY(QString cameraModel READ model CONSTANT)
public:
    bool yes() const { return true; }
    QString model() const { return QStringLiteral("Sim Camera"); }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int clients = argc > 1 ? std::max(1, atoi(argv[1])) : 16;
    const int perClient = argc > 2 ? std::max(1, atoi(argv[2])) : 500;

    StatusCamera camera;
    HttpBridge bridge;
    bridge.setCameraController(&camera);
    if (!bridge.start(0))
        return 1;
    const quint16 port = bridge.port();

    QMutex mutex;
    QList<double> latencies;
    int failures = 0;
    QList<QThread *> threads;
    QElapsedTimer wall;
    wall.start();
    for (int c = 0; c < clients; ++c) {
        QThread *thread = QThread::create([&, port] {
            QList<double> mine;
            int failed = 0;
            const QByteArray request = "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
            for (int i = 0; i < perClient; ++i) {
                QElapsedTimer timer;
                timer.start();
                QTcpSocket socket;
                socket.connectToHost(QHostAddress::LocalHost, port);
                if (!socket.waitForConnected(5000)) {
                    ++failed;
                    continue;
                }
                socket.write(request);
                QByteArray response;
                while (socket.waitForReadyRead(5000))
                    response += socket.readAll();
                response += socket.readAll();
                if (!response.startsWith("HTTP/1.1 200"))
                    ++failed;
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
    auto percentile = [&](double p) {
        return latencies.isEmpty() ? 0.0 : latencies.at(int((latencies.size() - 1) * p));
    };
    std::printf("GET /api/status, %d clients x %d requests, %d threads available\n", clients,
                perClient, QThread::idealThreadCount());
    std::printf("%.0f requests/s, p50 %.3f ms, p99 %.3f ms, failures %d\n",
                latencies.size() / seconds, percentile(0.5), percentile(0.99), failures);
    return failures == 0 ? 0 : 1;
}

#include "bench_bridge.moc"
