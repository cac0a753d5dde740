// The guest's wait, through the real pages on the real back-end objects (the
// flow tests' set-up), with the program's pool size and decode limit: an event
// with a 2x6 strip frame of four photo windows (it prints as a cut sheet of two
// strips), QR code and date stamps on, four photo-like 6000 x 4000 shots from
// the simulated camera. Each visit measures
//   tap -> spool    the tap on the arrangement page's "Tiếp Theo" (the guest
//                   presses print as soon as the result page offers it) to the
//                   page file complete in the simulated spooler's folder;
//   print -> spool  a print pressed on the settled result page to the same;
// for three kinds of visit: the first after the start (nothing composed yet in
// the process: "first tap->spool"), the tap once the arrangement page's
// pre-render has made the sheet and the pool is idle ("tap->spool"), and the
// tap as soon as the last window is filled ("immediate tap->spool", as the
// first); and, in the same run on the same cores, the floor of that work: the four
// photos decoded by libjpeg-turbo at once at the DCT scale their windows need,
// then the print sheet encoded at quality 95 and decoded again.
//
//   taskset -c 0,1 build/bench/flow/bench_guestwait [visits]
//
// After every visit (back on the idle page, its work done) it also prints the process's
// resident size (VmRSS) and its peak so far (VmHWM) from /proc/self/status beside the figure
// at the start; the summary gives the start, the steady size (the largest after the tenth
// visit) and the peak. `bench_guestwait 20` makes 41 visits with two prints each. Below each
// line: what the caches in their budget keep and the C library's heap (in use, freed and kept
// (not all of it resident), blocks mapped on their own).
//
// Fixtures are generated once into the build folder.
#include "cachebudget.h"
#include "flowsetup.h"
#include "memoryrelease.h"
#include "stripjobqueue.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImageReader>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QThread>
#include <QThreadPool>

#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <thread>
#include <vector>

namespace {

const QSize kPhotoSize(6000, 4000);
const QSize kLayoutSize(1181, 3543);
const QList<QRect> kWindows{QRect(80, 80, 1021, 760), QRect(80, 920, 1021, 760),
                            QRect(80, 1760, 1021, 760), QRect(80, 2600, 1021, 760)};
// The strip's width in the 600 dpi cut sheet (half of 2480).
constexpr int kPrintStripWidth = 1240;

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Noise in 8 x 8 blocks over smooth colour ramps: compresses like a photo.
QString photoFixture(int index)
{
    const QString dir = QStringLiteral(BOOTH_BENCH_DATA_DIR);
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(QStringLiteral("shot_%1.jpg").arg(index));
    if (QFileInfo::exists(path))
        return path;
    QImage image(kPhotoSize, QImage::Format_RGB32);
    QRandomGenerator rng(2000 + index);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int noise = int(rng.bounded(96)) - 48;
            const int r = std::clamp(x * 255 / kPhotoSize.width() + noise, 0, 255);
            const int g = std::clamp(y * 255 / kPhotoSize.height() + noise, 0, 255);
            const int b = std::clamp(int((index * 53 + 40) % 256) + noise, 0, 255);
            line[x] = qRgb(r, g, b);
        }
    }
    image.save(path, "JPG", 92);
    return path;
}

// VmRSS and VmHWM of this process in KiB (0 when /proc gives none).
void residentKiB(qint64 *rss, qint64 *hwm)
{
    *rss = 0;
    *hwm = 0;
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            *rss = line.mid(6).trimmed().split(' ').value(0).toLongLong();
        else if (line.startsWith("VmHWM:"))
            *hwm = line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// libjpeg-turbo decoding one photo at the smallest DCT scale that still covers
// the window, into 32-bit pixels.
bool turboScaledDecode(const QByteArray &jpeg, const QSize &atLeast, std::vector<uchar> *pixels)
{
    tjhandle handle = tjInitDecompress();
    int w = 0, h = 0, subsampling = 0, colorspace = 0;
    auto *data = reinterpret_cast<const unsigned char *>(jpeg.constData());
    bool ok = tjDecompressHeader3(handle, data, jpeg.size(), &w, &h, &subsampling, &colorspace)
              == 0;
    int count = 0;
    const tjscalingfactor *factors = tjGetScalingFactors(&count);
    int bestW = w, bestH = h;
    for (int i = 0; ok && i < count; ++i) {
        const int sw = TJSCALED(w, factors[i]);
        const int sh = TJSCALED(h, factors[i]);
        // Cover the window in either orientation of the crop.
        const double need = std::max(double(atLeast.width()) / sw, double(atLeast.height()) / sh);
        if (need <= 1.0 && sw * sh < bestW * bestH) {
            bestW = sw;
            bestH = sh;
        }
    }
    if (ok) {
        pixels->resize(size_t(bestW) * bestH * 4);
        ok = tjDecompress2(handle, data, jpeg.size(), pixels->data(), bestW, 0, bestH, TJPF_BGRX,
                           TJFLAG_FASTDCT)
             == 0;
    }
    tjDestroy(handle);
    return ok;
}

class Bench : public QObject
{
    Q_OBJECT
public:
    Bench(SimulatedSpooler *spooler, QObject *parent)
        : QObject(parent)
        , m_spooler(spooler)
    {
    }

    Q_INVOKABLE int visits() const
    {
        return std::max(1, qEnvironmentVariableIntValue("BENCH_VISITS"));
    }

    // With BENCH_TRACE set, every log line gets the time it was written at,
    // to see where a visit's time goes.
    Q_INVOKABLE void traceTimes()
    {
        if (qEnvironmentVariableIsEmpty("BENCH_TRACE"))
            return;
        static QtMessageHandler previous = nullptr;
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context,
                                             const QString &message) {
            previous(type, context,
                     QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz ")) + message);
        });
    }

    // With BENCH_TRACE set, a line with the time at a step of a visit (the tap, the press).
    Q_INVOKABLE void mark(const QString &what) const
    {
        if (!qEnvironmentVariableIsEmpty("BENCH_TRACE"))
            qInfo().noquote() << "bench:" << what;
    }

    // The resident size before the first page, for the lines after each visit.
    Q_INVOKABLE void memoryAtStart()
    {
        residentKiB(&m_startRss, &m_startHwm);
        std::printf("  %-22s VmRSS %6.0f MiB  VmHWM %6.0f MiB\n", "memory at the start",
                    m_startRss / 1024.0, m_startHwm / 1024.0);
        std::fflush(stdout);
    }

    // After a visit: its number, the resident size and the peak so far beside the start.
    Q_INVOKABLE void memoryAfterVisit()
    {
        qint64 rss = 0, hwm = 0;
        residentKiB(&rss, &hwm);
        m_visitRss.push_back(rss);
        m_peakHwm = std::max(m_peakHwm, hwm);
        std::printf("  memory after visit %-3zu VmRSS %6.0f MiB (start %.0f, %+.0f)  VmHWM %6.0f "
                    "MiB\n",
                    m_visitRss.size(), rss / 1024.0, m_startRss / 1024.0,
                    (rss - m_startRss) / 1024.0, hwm / 1024.0);
        // Where it is: the caches in their budget, the C library's heap (in use, freed and
        // kept) and its large blocks mapped on their own.
        const CacheBudget::Bytes kept = CacheBudget::shared().keptNow();
        std::printf("    caches %.0f MiB (decodes %.0f, pixel pool %.0f, layouts %.0f)",
                    (kept[0] + kept[1] + kept[2]) / 1048576.0, kept[0] / 1048576.0,
                    kept[1] / 1048576.0, kept[2] / 1048576.0);
#if defined(__GLIBC__)
        const struct mallinfo2 heap = mallinfo2();
        std::printf("; heap in use %.0f MiB, freed and kept %.0f MiB, mapped blocks %.0f MiB",
                    heap.uordblks / 1048576.0, heap.fordblks / 1048576.0, heap.hblkhd / 1048576.0);
#endif
        std::printf("; %d releases of freed memory so far\n", MemoryRelease::releases());
        std::fflush(stdout);
    }

    Q_INVOKABLE double now() const
    {
        return double(QDateTime::currentMSecsSinceEpoch());
    }

    Q_INVOKABLE int documents() const
    {
        return m_spooler->documents().size();
    }

    // When the latest page file and its job description were complete.
    Q_INVOKABLE double lastDocumentTime() const
    {
        const QList<QJsonObject> documents = m_spooler->documents();
        if (documents.isEmpty())
            return 0;
        return double(QDateTime::fromString(documents.constLast().value("time").toString(),
                                            Qt::ISODateWithMs)
                          .toMSecsSinceEpoch());
    }

    // Nothing left running: the pool is idle, no uncut strip is waiting or being made, and no helper process (the
    // session video's encoder) is alive.
    Q_INVOKABLE bool poolIdle() const
    {
        if (QThreadPool::globalInstance()->activeThreadCount() != 0
            || StripJobQueue::pendingCount() != 0)
            return false;
        const QStringList tasks =
            QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &task : tasks) {
            QFile children(QStringLiteral("/proc/self/task/%1/children").arg(task));
            if (children.open(QIODevice::ReadOnly) && !children.readAll().trimmed().isEmpty())
                return false;
        }
        return true;
    }

    // The 2x6 strip frame at 600 dpi with four photo windows; returns its path.
    Q_INVOKABLE QString makeStripLayout(const QString &dir) const
    {
        QImage layout(kLayoutSize, QImage::Format_ARGB32);
        layout.fill(QColor(250, 240, 225));
        QPainter p(&layout);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect &r : kWindows)
            p.fillRect(r, Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setPen(QPen(QColor(120, 60, 30), 12));
        for (const QRect &r : kWindows)
            p.drawRect(r.adjusted(-10, -10, 10, 10));
        p.end();
        QDir().mkpath(dir);
        const QString path = QDir(dir).filePath(QStringLiteral("strip_frame.png"));
        return layout.save(path, "PNG") ? path : QString();
    }

    Q_INVOKABLE void record(const QString &what, double ms)
    {
        m_samples[what].push_back(ms);
        std::printf("  %-22s %8.0f ms\n", qPrintable(what), ms);
        std::fflush(stdout);
    }

    // The floor of a visit's work, once: the four photos decoded at once by
    // libjpeg-turbo at the scale their windows need in the print strip, then
    // the print sheet encoded at quality 95 and decoded again. Returns ms.
    Q_INVOKABLE double floorOnce(const QString &sheetPath)
    {
        std::vector<QByteArray> photos;
        for (int i = 0; i < 4; ++i)
            photos.push_back(readFile(photoFixture(i)));
        const double f = double(kPrintStripWidth) / kLayoutSize.width();
        QImage sheet(AppPaths::toLocalPath(sheetPath));
        sheet = sheet.convertToFormat(QImage::Format_RGB32);
        if (sheet.isNull())
            return -1;
        QElapsedTimer timer;
        timer.start();
        std::vector<std::thread> threads;
        std::vector<std::vector<uchar>> out(4);
        for (int i = 0; i < 4; ++i) {
            const QSize need(qRound(kWindows.at(i).width() * f),
                             qRound(kWindows.at(i).height() * f));
            threads.emplace_back([&, i, need] { turboScaledDecode(photos[i], need, &out[i]); });
        }
        for (std::thread &t : threads)
            t.join();
        tjhandle compressor = tjInitCompress();
        unsigned char *jpeg = nullptr;
        unsigned long jpegSize = 0;
        tjCompress2(compressor, sheet.constBits(), sheet.width(), sheet.bytesPerLine(),
                    sheet.height(), TJPF_BGRX, &jpeg, &jpegSize, TJSAMP_420, 95, 0);
        tjDestroy(compressor);
        tjhandle decompressor = tjInitDecompress();
        std::vector<uchar> back(size_t(sheet.width()) * sheet.height() * 4);
        tjDecompress2(decompressor, jpeg, jpegSize, back.data(), sheet.width(), 0, sheet.height(),
                      TJPF_BGRX, 0);
        tjDestroy(decompressor);
        tjFree(jpeg);
        const double ms = timer.nsecsElapsed() / 1e6;
        m_samples[QStringLiteral("floor")].push_back(ms);
        std::printf("  %-22s %8.0f ms (sheet %dx%d)\n", "floor", ms, sheet.width(), sheet.height());
        std::fflush(stdout);
        return ms;
    }

    Q_INVOKABLE void summary() const
    {
        const double floor = median(m_samples.value(QStringLiteral("floor")));
        std::printf("\nguest's wait, %d cores seen, pool of %d threads, %zu visits (medians, "
                    "min-max)\n",
                    QThread::idealThreadCount(), QThreadPool::globalInstance()->maxThreadCount(),
                    m_samples.value(QStringLiteral("tap->spool")).size());
        for (const QString &name :
             {QStringLiteral("first tap->spool"), QStringLiteral("tap->spool"),
              QStringLiteral("immediate tap->spool"), QStringLiteral("print->spool"),
              QStringLiteral("floor")}) {
            const std::vector<double> v = m_samples.value(name);
            if (v.empty())
                continue;
            const double m = median(v);
            std::printf("  %-22s %7.0f ms  (%.0f-%.0f)", qPrintable(name), m,
                        *std::min_element(v.begin(), v.end()),
                        *std::max_element(v.begin(), v.end()));
            if (name != QLatin1String("floor") && floor > 0)
                std::printf("  x%.2f of the floor", m / floor);
            std::printf("\n");
        }
        if (!m_visitRss.empty()) {
            // Steady: the largest resident size once the caches had ten visits to fill.
            const size_t from = std::min<size_t>(10, m_visitRss.size() - 1);
            const qint64 steady = *std::max_element(m_visitRss.begin() + long(from),
                                                    m_visitRss.end());
            std::printf("  memory over %zu visits: start %.0f MiB, after the last %.0f MiB, "
                        "steady (largest after visit %zu) %.0f MiB, peak (VmHWM) %.0f MiB\n",
                        m_visitRss.size(), m_startRss / 1024.0, m_visitRss.back() / 1024.0,
                        from + 1, steady / 1024.0, m_peakHwm / 1024.0);
        }
        std::printf("goals: every tap->spool <= 1500 ms, the first within x2 of the floor, "
                    "print->spool <= 500 ms; steady memory <= 500 MiB, peak <= 700 MiB\n");
        std::fflush(stdout);
    }

private:
    SimulatedSpooler *m_spooler;
    QHash<QString, std::vector<double>> m_samples;
    qint64 m_startRss = 0;
    qint64 m_startHwm = 0;
    qint64 m_peakHwm = 0;
    std::vector<qint64> m_visitRss;
};

class BenchSetup : public FlowSetup
{
    Q_OBJECT
public:
    SimCamera::Settings cameraSettings() const override
    {
        SimCamera::Settings camera = FlowSetup::cameraSettings();
        camera.captureWidth = kPhotoSize.width();
        camera.captureHeight = kPhotoSize.height();
        // The shots are the photo-like fixtures, delivered by the camera as a camera delivers
        // its files: whatever the program prepares from a shot as it lands is what it prints.
        for (int i = 0; i < 4; ++i)
            camera.captureFiles.push_back(photoFixture(i).toStdString());
        return camera;
    }

public slots:
    void applicationAvailable()
    {
        // As the program sets them up at start.
        QThreadPool::globalInstance()->setMaxThreadCount(std::max(QThread::idealThreadCount() * 2,
                                                                  8));
        QImageReader::setAllocationLimit(512);
        FlowSetup::applicationAvailable();
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        FlowSetup::qmlEngineAvailable(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("bench"),
                                                  new Bench(m_spooler.get(), engine));
        engine->rootContext()->setContextProperty(QStringLiteral("benchDir"), m_dir.path());
    }
};

} // namespace

int main(int argc, char **argv)
{
    // As the program sets its allocator up at start.
    MemoryRelease::configureAllocator();
    // A private home, as the tests have, on a 1920 x 1080 offscreen screen.
    QTemporaryDir home;
    const QByteArray h = home.path().toUtf8();
    qputenv("HOME", h);
    qputenv("XDG_DATA_HOME", h + "/.local/share");
    qputenv("XDG_CONFIG_HOME", h + "/.config");
    qputenv("XDG_CACHE_HOME", h + "/.cache");
    qputenv("XDG_PICTURES_DIR", h + "/Pictures");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        const QString screen = QDir(home.path()).filePath(QStringLiteral("screen.json"));
        QFile file(screen);
        if (file.open(QIODevice::WriteOnly))
            file.write(
                "{\"screens\": [{\"name\": \"booth\", \"x\": 0, \"y\": 0, \"width\": 1920, "
                "\"height\": 1080, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}\n");
        file.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screen.toUtf8());
    }
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "*.debug=false");
    // A number among the arguments is the count of measured visits.
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && QByteArray(argv[i]).toInt() > 0)
            qputenv("BENCH_VISITS", argv[i]);
        else
            args.push_back(argv[i]);
    }
    if (qEnvironmentVariableIsEmpty("BENCH_VISITS"))
        qputenv("BENCH_VISITS", "5");
    BenchSetup setup;
    return quick_test_main_with_setup(int(args.size()), args.data(), "bench_guestwait",
                                      QUICK_TEST_SOURCE_DIR, &setup);
}

#include "bench_guestwait.moc"
