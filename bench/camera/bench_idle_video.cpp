// The idle page's background video (`LoopingVideo`) in a window, beside ffmpeg decoding the
// same file in real time to nothing: process CPU over a stretch of wall time for each, read
// from /proc, in the same run and on the same cores (pin the bench with taskset; ffmpeg
// inherits the pinning). The ratio is what the booth pays for the video over its decode.
// Not a Google Benchmark: the figure is a share of a core over seconds, which is what an idle
// booth costs.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" taskset -c 0,1
//       ./build/bench/camera/bench_idle_video [--seconds N] [--hidden] [FILE...]
//
// Without files it makes its own with ffmpeg (H.264 and VP9, 30 frames/s, 1280x720,
// 1920x1080 and 2560x1080) in a temporary folder. The window fills the screen. --hidden puts
// a page over the video, as the visit's pages cover the idle page, to show what a covered
// video costs. The scene graph follows the program's own choice (app/main.cpp);
// QT_QUICK_BACKEND or QSG_RHI_BACKEND set outside override it.

#include "capturesession.h"
#include "renderingbackend.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSGRendererInterface>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// utime + stime of a process, or of each of its threads, in clock ticks.
qint64 statTicks(const QString &statPath)
{
    QFile stat(statPath);
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The name stands in parentheses and may hold spaces or parentheses itself, so the fields are
    // counted from the last closing one.
    const int close = line.lastIndexOf(')');
    if (close < 0)
        return -1;
    // Skipping two characters drops the parenthesis and the space after it, so index 0 is field 3
    // of the line. Fields 14 and 15, user and system time, are then at 11 and 12, which is why 13
    // entries are needed.
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return fields[11].toLongLong() + fields[12].toLongLong();
}

// CPU ticks by "tid name". The thread id in the key keeps threads of one name apart, so two
// snapshots can be subtracted thread by thread. A thread that ends between the listing and the
// read gives -1 and is left out.
std::map<QString, qint64> threadTicks(qint64 pid)
{
    std::map<QString, qint64> ticks;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        QString name;
        if (comm.open(QIODevice::ReadOnly))
            name = QString::fromUtf8(comm.readAll()).trimmed();
        const qint64 t = statTicks(tasks.filePath(tid + QStringLiteral("/stat")));
        if (t >= 0)
            ticks[tid + QLatin1Char(' ') + name] = t;
    }
    return ticks;
}

// Waits with the event loop running; a plain sleep would hold up the window's events and animation
// on this thread for the whole stretch.
void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Stretch
{
    // Summed over threads, so it passes 100 when more than one core is busy.
    double share = 0; // % of a core
    double seconds = 0;
    std::map<QString, double> byThread;
};

// ffmpeg decoding the file in real time to nothing, looped, as the floor.
Stretch measureFfmpeg(const QString &file, int warmUpMs, int seconds)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.setStandardOutputFile(QProcess::nullDevice());
    // -re holds ffmpeg to the file's own frame rate; without it ffmpeg would decode as fast as it
    // can and the share would say nothing about real time. The endless -stream_loop keeps it
    // running until it is killed, and -an leaves the sound out.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"),
                  QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-re"),
                  QStringLiteral("-stream_loop"), QStringLiteral("-1"), QStringLiteral("-i"), file,
                  QStringLiteral("-an"), QStringLiteral("-f"), QStringLiteral("null"),
                  QStringLiteral("-")});
    Stretch result;
    // Without ffmpeg the result stays all zero, and main prints a ratio of 0.
    if (!ffmpeg.waitForStarted(30000))
        return result;
    const QString stat = QStringLiteral("/proc/%1/stat").arg(ffmpeg.processId());
    spin(warmUpMs);
    const qint64 before = statTicks(stat);
    QElapsedTimer wall;
    wall.start();
    spin(seconds * 1000);
    const qint64 after = statTicks(stat);
    // The measured time is the divisor, not the one asked for, as the event loop can return late.
    result.seconds = wall.elapsed() / 1000.0;
    // The endless loop has no end of its own; waiting for the exit keeps ffmpeg from taking CPU
    // during the video's run.
    ffmpeg.kill();
    ffmpeg.waitForFinished(30000);
    // With 100 ticks per second, 400 ticks over 10 s are 4 s of CPU, or 40 % of a core.
    result.share = 100.0 * double(after - before) / sysconf(_SC_CLK_TCK) / result.seconds;
    return result;
}

struct VideoRun
{
    Stretch cpu;
    int framesDrawn = 0;
    int windowFrames = 0;
    QString scene;
    // Non-empty when nothing was measured; the other members then keep their defaults.
    QString error;
};

// Loads a window for one file, waits until the video shows, then takes the difference of two
// snapshots around the stretch. The window belongs to this call and is gone when it returns, so
// the next file starts without it.
VideoRun measureVideo(QQmlEngine &engine, const QString &file, bool hidden, int warmUpMs,
                      int seconds)
{
    VideoRun run;
    QQmlComponent component(&engine);
    // Both placeholders are filled by one arg() call, so a percent sign in the file's URL cannot
    // be taken for a placeholder.
    component.setData(QStringLiteral(R"(
        import QtQuick
        import QtQuick.Window
        import com.photobooth.camera 1.0
        Window {
            visible: true
            color: "black"
            LoopingVideo {
                objectName: "video"
                anchors.fill: parent
                source: "%1"
                // As the idle page sets it while the visit's pages cover it.
                playing: !%2
            }
            // A visit's page over the idle page.
            Rectangle {
                anchors.fill: parent
                visible: %2
                color: "navy"
            }
        })")
                          .arg(QUrl::fromLocalFile(file).toString(), hidden ? "true" : "false")
                          .toUtf8(),
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    if (!window) {
        run.error = component.errorString();
        return run;
    }
    window->setGeometry(window->screen()->geometry());
    QObject *video = window->findChild<QObject *>(QStringLiteral("video"));
    int swapped = 0;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [&swapped] { ++swapped; },
        Qt::DirectConnection);
    // A covered video is told not to play and may never show a frame, so waiting for one could use
    // up the whole minute.
    if (!hidden) {
        QElapsedTimer waited;
        waited.start();
        // Ends on the first frame, on an error or after 60 s; spin() lets the video make progress
        // between looks.
        while (!video->property("showing").toBool() && waited.elapsed() < 60000
               && video->property("errorString").toString().isEmpty())
            spin(50);
        if (!video->property("showing").toBool()) {
            run.error = QStringLiteral("no frame: ") + video->property("errorString").toString();
            return run;
        }
    }
    spin(warmUpMs);
    const std::map<QString, qint64> before = threadTicks(getpid());
    const int framesBefore = video->property("frameCount").toInt();
    const int swappedBefore = swapped;
    QElapsedTimer wall;
    wall.start();
    spin(seconds * 1000);
    const std::map<QString, qint64> after = threadTicks(getpid());
    run.cpu.seconds = wall.elapsed() / 1000.0;
    run.framesDrawn = video->property("frameCount").toInt() - framesBefore;
    run.windowFrames = swapped - swappedBefore;
    const long hz = sysconf(_SC_CLK_TCK);
    for (const auto &[thread, ticks] : after) {
        // A thread started during the stretch has no earlier figure and counts from 0.
        const auto it = before.find(thread);
        const double share = 100.0 * double(ticks - (it == before.end() ? 0 : it->second)) / hz
                             / run.cpu.seconds;
        QString name = thread.section(QLatin1Char(' '), 1);
        // On Linux the main thread's id equals the process id. The space in the prefix keeps
        // process 123 from matching thread 1234.
        if (thread.startsWith(QString::number(getpid()) + QLatin1Char(' ')))
            name = QStringLiteral("GUI thread");
        // Puts numbered threads under one name: llvmpipe-0 and llvmpipe-12 both become llvmpipe,
        // and their shares add up.
        name.remove(QRegularExpression(QStringLiteral("[-:]?[0-9]+$")));
        run.cpu.byThread[name] += share;
        run.cpu.share += share;
    }
    const auto *rif = window->rendererInterface();
    run.scene = rif && rif->graphicsApi() == QSGRendererInterface::Software
                    ? QStringLiteral("software")
                    : QStringLiteral("hardware API");
    return run;
}

bool makeVideo(const QString &path, const QString &codec, const QSize &size, int seconds)
{
    QStringList args{QStringLiteral("-nostdin"),
                     QStringLiteral("-hide_banner"),
                     QStringLiteral("-loglevel"),
                     QStringLiteral("error"),
                     QStringLiteral("-y"),
                     QStringLiteral("-f"),
                     QStringLiteral("lavfi"),
                     QStringLiteral("-i"),
                     QStringLiteral("testsrc2=size=%1x%2:rate=30,noise=alls=8:allf=t")
                         .arg(size.width())
                         .arg(size.height()),
                     QStringLiteral("-t"),
                     QString::number(seconds),
                     QStringLiteral("-pix_fmt"),
                     QStringLiteral("yuv420p")};
    // About the bit rate of a camera's or a stock clip's at each size.
    const int kbits = size.width() * size.height() * 3 / 1000;
    if (codec == QLatin1String("h264"))
        args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
             << QStringLiteral("veryfast");
    else
        args << QStringLiteral("-c:v") << QStringLiteral("libvpx-vp9")
             << QStringLiteral("-deadline") << QStringLiteral("realtime")
             << QStringLiteral("-cpu-used") << QStringLiteral("8") << QStringLiteral("-row-mt")
             << QStringLiteral("1");
    // The rate is three bits per pixel and second: 1280x720 gives 2764800 / 1000 = 2764, passed as
    // 2764k. The path comes last because ffmpeg applies options to the output that follows them.
    args << QStringLiteral("-b:v") << QStringLiteral("%1k").arg(kbits) << path;
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    return ffmpeg.waitForFinished(600000) && ffmpeg.exitStatus() == QProcess::NormalExit
           && ffmpeg.exitCode() == 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    // As the program does before its first window exists.
    selectRenderingBackend();
    CaptureSession::registerQmlType();
    int seconds = 10;
    bool hidden = false;
    QStringList files;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--seconds") && i + 1 < args.size())
            seconds = std::max(2, args[++i].toInt());
        else if (args[i] == QLatin1String("--hidden"))
            hidden = true;
        else
            files << QFileInfo(args[i]).absoluteFilePath();
    }
    // Deleted with the clips when main returns, so it has to outlive the measuring loop.
    QTemporaryDir made;
    if (files.isEmpty()) {
        const std::vector<QSize> sizes{{1280, 720}, {1920, 1080}, {2560, 1080}};
        for (const QString &codec : {QStringLiteral("h264"), QStringLiteral("vp9")}) {
            for (const QSize &size : sizes) {
                const QString path =
                    made.filePath(QStringLiteral("%1_%2x%3.%4")
                                      .arg(codec)
                                      .arg(size.width())
                                      .arg(size.height())
                                      .arg(codec == QLatin1String("h264") ? "mp4" : "webm"));
                // Ten seconds of video; at the default, warm-up and stretch take 12 s, so ffmpeg
                // wraps round at least once.
                if (!makeVideo(path, codec, size, 10)) {
                    fprintf(stderr, "ffmpeg could not make %s\n", qPrintable(path));
                    return 1;
                }
                files << path;
            }
        }
    }

    QQmlEngine engine;
    constexpr int kWarmUpMs = 2000;
    const QSize screen = app.primaryScreen()->geometry().size();
    printf("screen %dx%d, %d s per stretch after %d ms of warm-up%s\n", screen.width(),
           screen.height(), seconds, kWarmUpMs, hidden ? ", video covered by a page" : "");
    printf("%-24s %10s %10s %7s %12s %12s\n", "file", "ffmpeg %", "video %", "ratio", "frames/s",
           "window fps");
    for (const QString &file : files) {
        // One after the other, so the two do not compete for the cores.
        const Stretch floor = measureFfmpeg(file, kWarmUpMs, seconds);
        const VideoRun run = measureVideo(engine, file, hidden, kWarmUpMs, seconds);
        const QString name = QFileInfo(file).fileName();
        if (!run.error.isEmpty()) {
            printf("%-24s %s\n", qPrintable(name), qPrintable(run.error));
            continue;
        }
        // The ratio is the video's share over ffmpeg's: 60 % over 40 % prints 1.50. Without a
        // floor it prints 0 instead of dividing by zero.
        printf("%-24s %10.1f %10.1f %7.2f %12.1f %12.1f   (%s)\n", qPrintable(name), floor.share,
               run.cpu.share, floor.share > 0 ? run.cpu.share / floor.share : 0.0,
               run.framesDrawn / run.cpu.seconds, run.windowFrames / run.cpu.seconds,
               qPrintable(run.scene));
        for (const auto &[thread, share] : run.cpu.byThread) {
            if (share >= 0.5)
                printf("    %-20s %5.1f %%\n", qPrintable(thread), share);
        }
        // A file takes at least 24 s at the defaults, so its rows are pushed out at once even when
        // the output is a pipe.
        fflush(stdout);
    }
    return 0;
}
