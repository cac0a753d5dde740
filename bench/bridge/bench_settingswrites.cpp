// POST /api/settings/<key> from parallel loopback clients through the bridge over the real event
// manager and database (a new file in the given folder, on disk), as the program wires them;
// the bridge's thread stands for the GUI thread. Prints writes per second, the latency
// percentiles and the longest stall of that thread (a 1 ms timer's longest gap) for a long run
// and for a burst of 500 writes, beside two floors measured in the same run: one fdatasync on
// the same folder (what a commit must wait for) and GET /api/status on the same bridge (the
// HTTP work alone).
// Usage: bench_settingswrites [clients] [writes per client] [folder]
#include "databasemanager.h"
#include "eventmanager.h"
#include "httpbridge.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMutex>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

struct RunResult
{
    double seconds = 0;
    QList<double> latencies; // ms, sorted
    int failures = 0;
    double longestGapMs = 0; // the bridge thread's longest stall
    double processCpuSeconds = 0;
};

double processCpu()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double percentile(const QList<double> &sorted, double p)
{
    return sorted.isEmpty() ? 0.0 : sorted.at(int((sorted.size() - 1) * p));
}

// `clients` threads, each sending `perClient` requests one after another (one per connection,
// as the bridge serves them); `request(client, n)` builds each.
template <typename MakeRequest>
RunResult drive(quint16 port, int clients, int perClient, MakeRequest request)
{
    RunResult result;
    QMutex mutex;
    QList<QThread *> threads;
    QElapsedTimer wall;
    // The bridge's thread ticks every millisecond; a long gap is a stall of that thread.
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        result.longestGapMs = std::max(result.longestGapMs, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });
    const double cpuBefore = processCpu();
    wall.start();
    sinceTick.start();
    ticker.start();
    for (int c = 0; c < clients; ++c) {
        QThread *thread = QThread::create([&, c, port] {
            QList<double> mine;
            int failed = 0;
            for (int i = 0; i < perClient; ++i) {
                QElapsedTimer timer;
                timer.start();
                QTcpSocket socket;
                socket.connectToHost(QHostAddress::LocalHost, port);
                if (!socket.waitForConnected(5000)) {
                    ++failed;
                    continue;
                }
                socket.write(request(c, i));
                QByteArray response;
                while (socket.waitForReadyRead(10000))
                    response += socket.readAll();
                response += socket.readAll();
                if (!response.startsWith("HTTP/1.1 200") || response.contains("\"ok\":false"))
                    ++failed;
                mine << timer.nsecsElapsed() / 1e6;
            }
            QMutexLocker lock(&mutex);
            result.latencies += mine;
            result.failures += failed;
        });
        threads << thread;
    }
    // The server lives on this thread: its event loop turns (and sleeps) until every client is
    // done.
    QEventLoop loop;
    int running = clients;
    for (QThread *thread : threads) {
        QObject::connect(thread, &QThread::finished, &loop, [&] {
            if (--running == 0)
                loop.quit();
        });
        thread->start();
    }
    loop.exec();
    result.seconds = wall.nsecsElapsed() / 1e9;
    ticker.stop();
    result.processCpuSeconds = processCpu() - cpuBefore;
    qDeleteAll(threads);
    std::sort(result.latencies.begin(), result.latencies.end());
    return result;
}

QByteArray settingRequest(int client, int n)
{
    const QByteArray body = "{\"value\":\"" + QByteArray::number(n) + "\"}";
    return "POST /api/settings/bench_" + QByteArray::number(client) + "_" + QByteArray::number(n)
           + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + QByteArray::number(body.size())
           + "\r\n\r\n" + body;
}

void print(const char *what, const RunResult &run)
{
    std::printf("%-34s %7.0f /s  p50 %7.2f ms  p99 %7.2f ms  longest stall %6.1f ms  "
                "CPU %.2f s  failures %d\n",
                what, run.latencies.size() / run.seconds, percentile(run.latencies, 0.5),
                percentile(run.latencies, 0.99), run.longestGapMs, run.processCpuSeconds,
                run.failures);
}

// Median time of one 4 KiB write + fdatasync in the folder.
double fdatasyncMs(const QString &folder)
{
    const QByteArray path = QDir(folder).filePath(QStringLiteral("sync_probe")).toLocal8Bit();
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return 0;
    QList<double> times;
    const QByteArray block(4096, 'x');
    for (int i = 0; i < 50; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (::pwrite(fd, block.constData(), block.size(), 0) != block.size()
            || ::fdatasync(fd) != 0)
            break;
        times << timer.nsecsElapsed() / 1e6;
    }
    ::close(fd);
    ::unlink(path.constData());
    std::sort(times.begin(), times.end());
    return percentile(times, 0.5);
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const int clients = argc > 1 ? std::max(1, atoi(argv[1])) : 16;
    const int perClient = argc > 2 ? std::max(1, atoi(argv[2])) : 200;
    const QString parent = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QDir::currentPath();
    QTemporaryDir folder(QDir(parent).filePath(QStringLiteral("bench_settings_XXXXXX")));
    if (!folder.isValid())
        return 1;
    // The per-write debug lines would measure the terminal.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));

    DatabaseManager database;
    if (!database.initialize(folder.filePath(QStringLiteral("photobooth.db"))))
        return 1;
    EventManager events(&database);
    HttpBridge bridge;
    bridge.setEventManager(&events);
    if (!bridge.start(0))
        return 1;
    const quint16 port = bridge.port();

    std::printf("POST /api/settings, %d clients x %d writes, database in %s, %d threads "
                "available\n",
                clients, perClient, qPrintable(folder.path()), QThread::idealThreadCount());
    const double syncMs = fdatasyncMs(folder.path());
    std::printf("floor: one fdatasync in that folder %.2f ms (at most %.0f commits/s)\n", syncMs,
                syncMs > 0 ? 1000.0 / syncMs : 0.0);
    const RunResult status = drive(port, clients, perClient, [](int, int) {
        return QByteArray("GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    });
    print("floor: GET /api/status", status);
    drive(port, clients, 4, settingRequest); // warm-up
    const RunResult writes = drive(port, clients, perClient, settingRequest);
    print("POST /api/settings", writes);
    // A burst of 500 writes (16 clients unless fewer were asked for).
    const int burstClients = std::min(clients, 16);
    const RunResult burst = drive(port, burstClients, 500 / burstClients, settingRequest);
    char label[64];
    std::snprintf(label, sizeof label, "burst of %d writes", burstClients * (500 / burstClients));
    print(label, burst);
    std::printf("summary: %.0f writes/s (%.2fx the status route), longest stall %.1f ms in the "
                "run and %.1f ms in the burst\n",
                writes.latencies.size() / writes.seconds,
                (writes.latencies.size() / writes.seconds)
                    / (status.latencies.size() / status.seconds),
                writes.longestGapMs, burst.longestGapMs);
    return writes.failures + burst.failures == 0 ? 0 : 1;
}
