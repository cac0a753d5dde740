// The idle screen with the live-view background, in a window, fed by the simulated camera at
// its own pace (BOOTH_SIMCAM_FRAME_MS, 33 ms by default): the process's CPU over a stretch of
// wall time, by thread name (the GUI thread, the scene graph's render thread when there is
// one, Mesa's llvmpipe threads under OpenGL, Qt's pooled threads, which hold the decode and the
// raster engine's split draws), then the floor: one filtered draw of the frame over the window.
// Not a Google Benchmark: the figure is a share of a core over seconds, which is what an idle
// booth costs.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" ./build/bench/camera/bench_idle_liveview [seconds]
//
// The scene graph follows the program's own choice (app/main.cpp); QT_QUICK_BACKEND or
// QSG_RHI_BACKEND set outside override it, to compare the paths.

#include "cameracontroller.h"
#include "liveviewimageprovider.h"
#include "renderingbackend.h"
#include "simcamera.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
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
#include <sys/resource.h>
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

double processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// The least a CPU renderer does per shown frame, whatever the display path: the frame as
// published (960 wide) drawn once over a window of the given size, cropped to fill and filtered
// as the page shows it (Qt's raster engine, the software scene graph's own painter). Process
// CPU per frame, on the threads the engine uses.
double drawFloorMs(const QSize &windowSize, bool smooth)
{
    QImage frame(960, 637, QImage::Format_RGB32);
    for (int y = 0; y < frame.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(frame.scanLine(y));
        for (int x = 0; x < frame.width(); ++x)
            line[x] = qRgb(x * 255 / frame.width(), y * 255 / frame.height(), (x ^ y) & 0xff);
    }
    QImage target(windowSize, QImage::Format_RGB32);
    const double scale = std::max(double(windowSize.width()) / frame.width(),
                                  double(windowSize.height()) / frame.height());
    const QSizeF shown(frame.width() * scale, frame.height() * scale);
    const QRectF to(QPointF((windowSize.width() - shown.width()) / 2,
                            (windowSize.height() - shown.height()) / 2),
                    shown);
    constexpr int kFrames = 60;
    double best = 1e9;
    for (int round = 0; round < 3; ++round) {
        const double started = processCpuMs();
        for (int i = 0; i < kFrames; ++i) {
            QPainter painter(&target);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
            painter.drawImage(to, frame);
        }
        best = std::min(best, (processCpuMs() - started) / kFrames);
    }
    return best;
}

// The idle page reads its pictures, icons and mirror choice from the app settings: none is
// set here, as on a new booth.
class EmptyAppSettings : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE QVariant value(const QString &) const { return QVariant(); }
};

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    // As the program does before its first window exists.
    selectRenderingBackend();
    const QStringList args = app.arguments();
    // --camera-only: live view runs but nothing shows it (frames are dropped before the
    // decode), which is the camera pipeline's own share. --no-smooth: the picture is scaled
    // nearest-pixel, to see what the filtering costs. --buttons-hidden: the operator buttons
    // faded out as after a minute untouched, to see what drawing them over each frame costs.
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
    EmptyAppSettings appSettings;
    engine.rootContext()->setContextProperty(QStringLiteral("appSettings"), &appSettings);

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
        })")
                          .arg(cameraOnly ? "false" : "true")
                          .toUtf8(),
                      QUrl::fromLocalFile(QStringLiteral(BOOTH_SOURCE_DIR)
                                          + QStringLiteral("/qml/pages/session/bench.qml")));
    std::unique_ptr<QObject> root(component.create());
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    if (!window) {
        fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    window->setGeometry(window->screen()->geometry());
    if (args.contains(QStringLiteral("--buttons-hidden"))) {
        if (QObject *idle = window->findChild<QObject *>(QStringLiteral("idleScreen")))
            idle->setProperty("_btnHidden", true);
    }
    if (noSmooth) {
        if (QObject *image = window->findChild<QObject *>(QStringLiteral("liveImage")))
            image->setProperty("smooth", false);
    }

    int swapped = 0;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [&swapped] { ++swapped; },
        Qt::DirectConnection);
    // Frames decoded and published for the page: beside the frames shown, what is decoded and
    // never shown.
    int published = 0;
    QObject::connect(&controller, &CameraController::frameReady, window,
                     [&published] { ++published; });
    controller.connectAsync();

    const long hz = sysconf(_SC_CLK_TCK);
    std::map<QString, qint64> before;
    int swappedBefore = 0;
    int publishedBefore = 0;
    QElapsedTimer wall;
    constexpr int kWarmUpMs = 4000;
    QTimer::singleShot(kWarmUpMs, [&] {
        before = threadTicks();
        swappedBefore = swapped;
        publishedBefore = published;
        wall.start();
    });
    QTimer::singleShot(kWarmUpMs + seconds * 1000, [&] {
        const double elapsed = wall.elapsed() / 1000.0;
        const std::map<QString, qint64> after = threadTicks();
        double total = 0;
        std::map<QString, double> byName; // threads of one name together (llvmpipe-0, -1...)
        for (const auto &[thread, ticks] : after) {
            const auto it = before.find(thread);
            const double share = 100.0 * double(ticks - (it == before.end() ? 0 : it->second)) / hz
                                 / elapsed;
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
        printf("frames decoded for the page %.1f/s, shown %.1f/s\n",
               (published - publishedBefore) / elapsed, (swapped - swappedBefore) / elapsed);
        printf("process CPU %.1f %% of a core\n", total);
        for (const auto &[name, share] : byName) {
            if (share >= 0.1)
                printf("  %-20s %5.1f %%\n", qPrintable(name), share);
        }
        // The floor, measured after the stretch so that it does not count in it.
        const double fps = (swapped - swappedBefore) / elapsed;
        const double smoothMs = drawFloorMs(window->size(), true);
        const double plainMs = drawFloorMs(window->size(), false);
        printf("floor (same run): one filtered draw of the frame over the window %.2f ms CPU "
               "= %.1f %% of a core at %.1f frames/s (nearest-pixel %.2f ms = %.1f %%)\n",
               smoothMs, smoothMs * fps / 10.0, fps, plainMs, plainMs * fps / 10.0);
        app.quit();
    });
    return app.exec();
}

#include "bench_idle_liveview.moc"
