// The idle screen with the live-view background, in a window, fed by the simulated camera at
// its own pace (30 frames/s by default): the process's CPU over a stretch of wall time, split
// into the GUI thread, the scene graph's render thread (when there is one) and the rest (the
// camera's threads and the decode). Not a Google Benchmark: the figure is a share of a core
// over seconds, which is what an idle booth costs.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" ./build/bench/camera/bench_idle_liveview [seconds]
//
// The scene graph follows the program's own choice (app/main.cpp); QT_QUICK_BACKEND or
// QSG_RHI_BACKEND set outside override it, to compare the paths.

#include "cameracontroller.h"
#include "liveviewimageprovider.h"
#include "renderingprobe.h"
#include "simcamera.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSGRendererInterface>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <map>
#include <unistd.h>

namespace {

// CPU ticks of every thread of this process, by thread name.
std::map<QString, qint64> threadTicks()
{
    std::map<QString, qint64> ticks;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(tid + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const int open = line.indexOf('(');
        const int close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QString name = QString::fromUtf8(line.mid(open + 1, close - open - 1));
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() < 13)
            continue;
        // Fields 14 and 15 of the stat line (utime, stime), counted after the name.
        ticks[tid + QLatin1Char(' ') + name] += fields[11].toLongLong() + fields[12].toLongLong();
    }
    return ticks;
}

} // namespace

int main(int argc, char *argv[])
{
    // As the program does before its application object exists.
    if (qgetenv("QSG_RHI_BACKEND").isEmpty())
        qputenv("QSG_RHI_BACKEND", probeRenderingBackend().toUtf8());
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // --camera-only: live view runs but nothing shows it (frames are dropped before the
    // decode), which is the camera pipeline's own share. --no-smooth: the picture is scaled
    // nearest-pixel, to see what the filtering costs.
    const bool cameraOnly = args.contains(QStringLiteral("--camera-only"));
    const bool noSmooth = args.contains(QStringLiteral("--no-smooth"));
    int seconds = 20;
    for (const QString &arg : args.mid(1)) {
        if (arg.toInt() > 0)
            seconds = std::max(2, arg.toInt());
    }

    SimCamera::configure(SimCamera::Settings::fromEnvironment());
    CameraController controller;
    auto *provider = new LiveViewImageProvider;
    QQmlEngine engine;
    engine.addImageProvider(QStringLiteral("live"), provider);
    controller.setLiveViewImageProvider(provider);
    engine.rootContext()->setContextProperty(QStringLiteral("cameraController"), &controller);

    QQmlComponent component(&engine);
    component.setData(QString::fromUtf8(R"(
        import QtQuick
        import QtQuick.Window
        Window {
            visible: true
            color: "black"
            IdleScreen {
                anchors.fill: parent
                eventData: ({ liveViewBackground: %1 })
            }
        })").arg(cameraOnly ? "false" : "true").toUtf8(),
                      QUrl::fromLocalFile(QStringLiteral(BOOTH_SOURCE_DIR)
                                          + QStringLiteral("/qml/pages/session/bench.qml")));
    std::unique_ptr<QObject> root(component.create());
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    if (!window) {
        fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    window->setGeometry(window->screen()->geometry());
    if (noSmooth) {
        if (QObject *image = window->findChild<QObject *>(QStringLiteral("liveImage")))
            image->setProperty("smooth", false);
    }

    int swapped = 0;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&swapped] { ++swapped; },
                     Qt::DirectConnection);
    controller.connectAsync();

    const long hz = sysconf(_SC_CLK_TCK);
    std::map<QString, qint64> before;
    int swappedBefore = 0;
    QElapsedTimer wall;
    constexpr int kWarmUpMs = 4000;
    QTimer::singleShot(kWarmUpMs, [&] {
        before = threadTicks();
        swappedBefore = swapped;
        wall.start();
    });
    QTimer::singleShot(kWarmUpMs + seconds * 1000, [&] {
        const double elapsed = wall.elapsed() / 1000.0;
        const std::map<QString, qint64> after = threadTicks();
        double total = 0;
        std::map<QString, double> byName; // threads of one name together (llvmpipe-0, -1...)
        for (const auto &[thread, ticks] : after) {
            const auto it = before.find(thread);
            const double share =
                100.0 * double(ticks - (it == before.end() ? 0 : it->second)) / hz / elapsed;
            QString name = thread.section(QLatin1Char(' '), 1);
            if (thread.startsWith(QString::number(getpid()) + QLatin1Char(' ')))
                name = QStringLiteral("GUI thread");
            name.remove(QRegularExpression(QStringLiteral("[-:]?[0-9]+$")));
            byName[name] += share;
            total += share;
        }
        const auto *rif = window->rendererInterface();
        printf("window %dx%d, scene graph %s, %d frames shown in %.1f s (%.1f/s), live view "
               "%d fps\n",
               window->width(), window->height(),
               rif && rif->graphicsApi() == QSGRendererInterface::Software ? "software"
                                                                           : "hardware API",
               swapped - swappedBefore, elapsed, (swapped - swappedBefore) / elapsed,
               controller.liveViewFps());
        printf("process CPU %.1f %% of a core\n", total);
        for (const auto &[name, share] : byName) {
            if (share >= 0.1)
                printf("  %-20s %5.1f %%\n", qPrintable(name), share);
        }
        app.quit();
    });
    return app.exec();
}
