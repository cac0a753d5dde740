// Composition of a 600 dpi cut sheet (two strips side by side on 2480 x 3688)
// from four full-size camera JPEGs (6000 x 4000, noisy colour, about 12 MB
// each) and a 600 dpi layout PNG (1181 x 3543, four photo windows).
//
// Measurements in one run, each with one warm-up:
//   floor       the bare scaled decode of the four photos, one after another,
//               through Qt's reader to exactly the sizes the compositor asked for
//               before it decoded with libjpeg-turbo (kept for comparison);
//   turbo floor libjpeg-turbo's own scaled decode of the four photos, one after
//               another, each file read whole and decoded at the DCT scale covering
//               the compositor's budget into 32-bit pixels, both buffers reused from
//               run to run (the CPU floor: the least the sheet's decodes can cost);
//   djpeg       the same decodes by libjpeg-turbo's command line (djpeg -scale n/8,
//               its PPM output to /dev/null), CPU of the child processes, when
//               installed;
//   parallel    the Qt scaled reads at once on the pool (the wall floor the goal names);
//   turbo par.  the libjpeg-turbo decodes at once on the pool (the true wall floor);
//   compose     ImageCompositor::composeWithCut, the whole sheet to a JPEG file;
//   encode      writing the finished sheet alone, in bands on the pool as compose
//               writes it, and (encode qt) through Qt's JPEG writer on one thread;
//   imagemagick ImageMagick's command line building the same sheet.
// Goals: compose CPU within 1.25 x the libjpeg-turbo floor (and so within 1.25 x djpeg's),
// compose wall within 1.3 x the parallel decodes; compose wall time at most a third of
// ImageMagick's. Each row also prints the process's minor page faults per run: memory
// touched for the first time, which costs more than the copy it feeds on a virtual machine.
// Fixtures are generated once into the build folder.
#include "imagecompositor.h"
#include "imagefiles.h"
#include "sheetjpegwriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>
#include <QThreadPool>
#include <QVariantMap>
#include <QtConcurrent/QtConcurrentMap>

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/resource.h>
#include <map>
#include <unistd.h>
#include <vector>

namespace {

const QSize kPhotoSize(6000, 4000);
const QSize kLayoutSize(1181, 3543);
const QList<QRect> kSlots{QRect(80, 80, 1021, 760), QRect(80, 920, 1021, 760),
                          QRect(80, 1760, 1021, 760), QRect(80, 2600, 1021, 760)};

struct Fixture
{
    QString dir;
    QStringList photos;
    QString layout;
    QVariantList slotList;
};

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

double childCpuSeconds()
{
    timespec ts{};
    // Children's CPU is only known after they are waited for; QProcess waits.
    FILE *f = std::fopen("/proc/self/stat", "r");
    if (!f)
        return 0;
    char buf[2048] = {};
    const size_t n = std::fread(buf, 1, sizeof(buf) - 1, f);
    std::fclose(f);
    buf[n] = 0;
    // Fields 16 and 17 (cutime, cstime) come after the ")" of the command.
    const char *p = std::strrchr(buf, ')');
    if (!p)
        return 0;
    long long fields[20] = {};
    std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lld %lld %lld %lld",
                &fields[0], &fields[1], &fields[2], &fields[3]);
    (void)ts;
    return double(fields[2] + fields[3]) / double(sysconf(_SC_CLK_TCK));
}

// Noise in 8 x 8 blocks over smooth colour ramps: compresses like a photo.
void writeCameraPhoto(const QString &path, quint32 seed)
{
    QImage image(kPhotoSize, QImage::Format_RGB32);
    QRandomGenerator rng(seed);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int noise = int(rng.bounded(96)) - 48;
            const int r = std::clamp(x * 255 / kPhotoSize.width() + noise, 0, 255);
            const int g = std::clamp(y * 255 / kPhotoSize.height() + noise, 0, 255);
            const int b = std::clamp(int((seed * 53) % 256) + noise, 0, 255);
            line[x] = qRgb(r, g, b);
        }
    }
    image.save(path, "JPG", 92);
}

const Fixture &fixture()
{
    static const Fixture f = [] {
        Fixture out;
        out.dir = QStringLiteral(BOOTH_BENCH_DATA_DIR);
        QDir().mkpath(out.dir);
        for (int i = 0; i < 4; ++i) {
            const QString path = QDir(out.dir).filePath(QStringLiteral("camera_%1.jpg").arg(i));
            if (!QFileInfo::exists(path))
                writeCameraPhoto(path, 1000 + i);
            out.photos.append(path);
        }
        out.layout = QDir(out.dir).filePath(QStringLiteral("layout_600dpi.png"));
        if (!QFileInfo::exists(out.layout)) {
            QImage layout(kLayoutSize, QImage::Format_ARGB32);
            layout.fill(QColor(250, 240, 225));
            QPainter p(&layout);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            for (const QRect &r : kSlots)
                p.fillRect(r, Qt::transparent);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            p.setPen(QPen(QColor(120, 60, 30), 12));
            for (const QRect &r : kSlots)
                p.drawRect(r.adjusted(-10, -10, 10, 10));
            p.end();
            layout.save(out.layout, "PNG");
        }
        for (const QRect &r : kSlots)
            out.slotList.append(QVariantMap{{"x", r.x()},
                                            {"y", r.y()},
                                            {"width", r.width()},
                                            {"height", r.height()}});
        return out;
    }();
    return f;
}

struct Samples
{
    std::vector<double> wall;
    std::vector<double> cpu;
    std::vector<double> faults; // the process's minor page faults (fresh memory touched)
    double firstCpu = 0;        // the warm-up run
};

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}
std::map<std::string, Samples> g_samples;

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <typename Work>
void timed(benchmark::State &state, const std::string &name, double (*cpuClock)(), Work work)
{
    // Warm-up: page cache, codec set-up, pool threads, the compositor's kept layout and
    // buffers. Its CPU is kept apart: what the first sheet after a start costs.
    const double first0 = cpuClock();
    work();
    g_samples[name].firstCpu = (cpuClock() - first0) * 1000;
    for (auto _ : state) {
        const auto w0 = std::chrono::steady_clock::now();
        const double c0 = cpuClock();
        const long f0 = minorFaults();
        work();
        const double cpu = cpuClock() - c0;
        g_samples[name].faults.push_back(double(minorFaults() - f0));
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
        g_samples[name].wall.push_back(wall * 1000);
        g_samples[name].cpu.push_back(cpu * 1000);
        state.SetIterationTime(wall);
    }
    state.counters["threads"] = QThreadPool::globalInstance()->maxThreadCount();
}

void BM_ScaledDecodeFloor(benchmark::State &state)
{
    const Fixture &f = fixture();
    timed(state, "floor", processCpuSeconds, [&f] {
        for (int i = 0; i < f.photos.size(); ++i) {
            const QSize slot = kSlots.at(i).size();
            QImageReader reader(f.photos.at(i));
            const QSize budget(qRound(slot.width() * 1.3), qRound(slot.height() * 1.3));
            reader.setScaledSize(reader.size().scaled(budget, Qt::KeepAspectRatioByExpanding));
            benchmark::DoNotOptimize(reader.read());
        }
    });
    state.counters["photo_w"] = kPhotoSize.width();
    state.counters["photo_h"] = kPhotoSize.height();
}

// The DCT scale (n/8) libjpeg-turbo would decode a photo at for slot i: the smallest that
// covers the compositor's decode budget (1.3 x the slot).
tjscalingfactor coveringScale(const QSize &full, int i)
{
    const QSize slot = kSlots.at(i).size();
    const QSize budget(qRound(slot.width() * 1.3), qRound(slot.height() * 1.3));
    int count = 0;
    const tjscalingfactor *factors = tjGetScalingFactors(&count);
    tjscalingfactor best{1, 1};
    for (int k = 0; k < count; ++k) {
        const tjscalingfactor f = factors[k];
        if (f.num > f.denom)
            continue;
        const int w = TJSCALED(full.width(), f);
        const int h = TJSCALED(full.height(), f);
        if (w >= budget.width() && h >= budget.height()
            && qint64(w) * h < qint64(TJSCALED(full.width(), best)) * TJSCALED(full.height(), best))
            best = f;
    }
    return best;
}

void BM_TurboJpegFloor(benchmark::State &state)
{
    const Fixture &f = fixture();
    tjhandle handle = tjInitDecompress();
    // Both buffers are reused from run to run, as the compositor reuses its own.
    std::vector<unsigned char> bytes;
    std::vector<unsigned char> pixels;
    timed(state, "turbo floor", processCpuSeconds, [&] {
        for (int i = 0; i < f.photos.size(); ++i) {
            QFile file(f.photos.at(i));
            if (!file.open(QIODevice::ReadOnly))
                std::fprintf(stderr, "cannot read %s\n", qPrintable(f.photos.at(i)));
            bytes.resize(size_t(file.size()));
            file.read(reinterpret_cast<char *>(bytes.data()), file.size());
            int w = 0, h = 0, sub = 0, cs = 0;
            tjDecompressHeader3(handle, bytes.data(), bytes.size(), &w, &h, &sub, &cs);
            const tjscalingfactor scale = coveringScale(QSize(w, h), i);
            const int sw = TJSCALED(w, scale);
            const int sh = TJSCALED(h, scale);
            pixels.resize(size_t(sw) * sh * 4);
            tjDecompress2(handle, bytes.data(), bytes.size(), pixels.data(), sw, sw * 4, sh,
                          TJPF_BGRA, 0);
            benchmark::DoNotOptimize(pixels.data());
        }
    });
    tjDestroy(handle);
}

void BM_DjpegFloor(benchmark::State &state)
{
    const QString djpeg = QStandardPaths::findExecutable(QStringLiteral("djpeg"));
    if (djpeg.isEmpty()) {
        state.SkipWithError("djpeg (libjpeg-turbo-progs) is not installed");
        return;
    }
    const Fixture &f = fixture();
    timed(state, "djpeg", childCpuSeconds, [&] {
        for (int i = 0; i < f.photos.size(); ++i) {
            const tjscalingfactor scale = coveringScale(QImageReader(f.photos.at(i)).size(), i);
            QProcess process;
            // PPM, djpeg's own output (a BMP is kept whole and turned bottom-up first).
            process.start(djpeg,
                          {QStringLiteral("-scale"),
                           QStringLiteral("%1/%2").arg(scale.num).arg(scale.denom),
                           QStringLiteral("-outfile"), QProcess::nullDevice(), f.photos.at(i)});
            if (!process.waitForFinished(60000) || process.exitCode() != 0)
                std::fprintf(stderr, "djpeg failed\n");
        }
    });
}

void BM_ParallelDecodeFloor(benchmark::State &state)
{
    const Fixture &f = fixture();
    timed(state, "parallel", processCpuSeconds, [&f] {
        QVector<int> index{0, 1, 2, 3};
        QtConcurrent::blockingMap(QThreadPool::globalInstance(), index, [&f](const int &i) {
            const QSize slot = kSlots.at(i).size();
            QImageReader reader(f.photos.at(i));
            const QSize budget(qRound(slot.width() * 1.3), qRound(slot.height() * 1.3));
            reader.setScaledSize(reader.size().scaled(budget, Qt::KeepAspectRatioByExpanding));
            benchmark::DoNotOptimize(reader.read());
        });
    });
}

// libjpeg-turbo's decodes of the four photos at once on the pool, each thread with its own
// decompressor and buffers kept from run to run: the wall floor of the sheet's decodes.
void BM_TurboParallelFloor(benchmark::State &state)
{
    const Fixture &f = fixture();
    struct Worker
    {
        tjhandle handle = tjInitDecompress();
        std::vector<unsigned char> bytes;
        std::vector<unsigned char> pixels;
    };
    std::vector<Worker> workers(size_t(f.photos.size()));
    timed(state, "turbo parallel", processCpuSeconds, [&] {
        QVector<int> index{0, 1, 2, 3};
        QtConcurrent::blockingMap(QThreadPool::globalInstance(), index, [&](const int &i) {
            Worker &w = workers[size_t(i)];
            QFile file(f.photos.at(i));
            if (!file.open(QIODevice::ReadOnly))
                return;
            w.bytes.resize(size_t(file.size()));
            file.read(reinterpret_cast<char *>(w.bytes.data()), file.size());
            int width = 0, height = 0, sub = 0, cs = 0;
            tjDecompressHeader3(w.handle, w.bytes.data(), w.bytes.size(), &width, &height, &sub,
                                &cs);
            const tjscalingfactor scale = coveringScale(QSize(width, height), i);
            const int sw = TJSCALED(width, scale);
            const int sh = TJSCALED(height, scale);
            w.pixels.resize(size_t(sw) * sh * 4);
            tjDecompress2(w.handle, w.bytes.data(), w.bytes.size(), w.pixels.data(), sw, sw * 4, sh,
                          TJPF_BGRA, 0);
            benchmark::DoNotOptimize(w.pixels.data());
        });
    });
    for (Worker &w : workers)
        tjDestroy(w.handle);
}

void BM_ComposeCutSheet(benchmark::State &state)
{
    const Fixture &f = fixture();
    const QString out = QDir(f.dir).filePath(QStringLiteral("sheet_ours.jpg"));
    timed(state, "compose", processCpuSeconds, [&f, &out] {
        if (!ImageCompositor::composeWithCut(f.photos, f.layout, f.slotList, out, {},
                                             QStringLiteral("DS-RX1"), 2480, 3688))
            std::fprintf(stderr, "composition failed\n");
    });
    const QSize sheet = QImageReader(out).size();
    state.counters["sheet_w"] = sheet.width();
    state.counters["sheet_h"] = sheet.height();
}

// Writing the finished sheet alone (JPEG quality 95): a fixed cost of every
// composition that the decode floor does not contain.
void BM_EncodeSheet(benchmark::State &state)
{
    const Fixture &f = fixture();
    const QImage sheet(QDir(f.dir).filePath(QStringLiteral("sheet_ours.jpg")));
    const QString out = QDir(f.dir).filePath(QStringLiteral("sheet_encode.jpg"));
    const QImage opaque = sheet.convertToFormat(QImage::Format_RGB32);
    timed(state, "encode", processCpuSeconds,
          [&opaque, &out] { SheetJpegWriter::writeInBands(opaque, out, 95); });
}

void BM_EncodeSheetQt(benchmark::State &state)
{
    const Fixture &f = fixture();
    const QImage sheet(QDir(f.dir).filePath(QStringLiteral("sheet_ours.jpg")));
    const QString out = QDir(f.dir).filePath(QStringLiteral("sheet_encode.jpg"));
    timed(state, "encode qt", processCpuSeconds,
          [&sheet, &out] { ImageFiles::writeImage(sheet, out, "JPG", 95); });
}

QStringList magickArguments(const Fixture &f, const QString &out)
{
    QStringList args{QStringLiteral("-size"), QStringLiteral("1181x3543"),
                     QStringLiteral("xc:white")};
    for (int i = 0; i < 4; ++i) {
        const QRect r = kSlots.at(i);
        const QString geometry = QStringLiteral("%1x%2").arg(r.width()).arg(r.height());
        args << QStringLiteral("(") << f.photos.at(i) << QStringLiteral("-resize")
             << geometry + QLatin1Char('^') << QStringLiteral("-gravity")
             << QStringLiteral("center") << QStringLiteral("-extent") << geometry
             << QStringLiteral(")") << QStringLiteral("-gravity") << QStringLiteral("NorthWest")
             << QStringLiteral("-geometry") << QStringLiteral("+%1+%2").arg(r.x()).arg(r.y())
             << QStringLiteral("-composite");
    }
    args << f.layout << QStringLiteral("-composite") << QStringLiteral("(")
         << QStringLiteral("+clone") << QStringLiteral(")") << QStringLiteral("+append")
         << QStringLiteral("-resize") << QStringLiteral("2480x3688!") << QStringLiteral("-quality")
         << QStringLiteral("95") << out;
    return args;
}

QString magickProgram()
{
    // The real ImageMagick; a same-named wrapper earlier in PATH is skipped.
    if (QFileInfo::exists(QStringLiteral("/usr/bin/convert")))
        return QStringLiteral("/usr/bin/convert");
    return QStandardPaths::findExecutable(QStringLiteral("convert"));
}

void BM_ImageMagickSheet(benchmark::State &state)
{
    const Fixture &f = fixture();
    const QString program = magickProgram();
    if (program.isEmpty()) {
        state.SkipWithError("ImageMagick (convert) is not installed");
        return;
    }
    const QString out = QDir(f.dir).filePath(QStringLiteral("sheet_imagemagick.jpg"));
    const QStringList args = magickArguments(f, out);
    timed(state, "imagemagick", childCpuSeconds, [&] {
        QProcess process;
        process.start(program, args);
        if (!process.waitForFinished(300000) || process.exitCode() != 0)
            std::fprintf(stderr, "convert failed: %s\n",
                         process.readAllStandardError().constData());
    });
}

BENCHMARK(BM_ScaledDecodeFloor)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TurboJpegFloor)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DjpegFloor)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParallelDecodeFloor)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TurboParallelFloor)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComposeCutSheet)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeSheet)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeSheetQt)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageMagickSheet)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The program runs its pool at twice the cores (at least 8); so does this.
    QThreadPool::globalInstance()->setMaxThreadCount(std::max(QThread::idealThreadCount() * 2, 8));
    ImageFiles::ensureAllocationLimit();
    benchmark::Initialize(&argc, argv);
    fixture();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const auto row = [](const char *label, const char *key) {
        const auto it = g_samples.find(key);
        if (it == g_samples.end())
            return;
        std::printf("%-12s runs %zu  median wall %8.1f ms  median CPU %8.1f ms  page faults %6.0f"
                    "  (first run CPU %.1f ms)\n",
                    label, it->second.wall.size(), median(it->second.wall), median(it->second.cpu),
                    median(it->second.faults), it->second.firstCpu);
    };
    std::printf("\nSheet 2480x3688 from 4 x %dx%d JPEG + %dx%d PNG layout, pool threads %d\n",
                kPhotoSize.width(), kPhotoSize.height(), kLayoutSize.width(), kLayoutSize.height(),
                QThreadPool::globalInstance()->maxThreadCount());
    row("floor (Qt)", "floor");
    row("turbo floor", "turbo floor");
    row("djpeg", "djpeg");
    row("parallel", "parallel");
    row("turbo par.", "turbo parallel");
    row("compose", "compose");
    row("encode", "encode");
    row("encode qt", "encode qt");
    row("imagemagick", "imagemagick");
    if (g_samples.count("turbo floor") && g_samples.count("compose")) {
        std::printf("compose CPU / libjpeg-turbo floor CPU: %.2f (goal <= 1.25)\n",
                    median(g_samples["compose"].cpu) / median(g_samples["turbo floor"].cpu));
    }
    if (g_samples.count("djpeg") && g_samples.count("compose")) {
        std::printf("compose CPU / djpeg CPU: %.2f (goal <= 1.25)\n",
                    median(g_samples["compose"].cpu) / median(g_samples["djpeg"].cpu));
    }
    if (g_samples.count("floor") && g_samples.count("compose")) {
        std::printf("compose CPU / Qt scaled-read floor CPU: %.2f\n",
                    median(g_samples["compose"].cpu) / median(g_samples["floor"].cpu));
    }
    if (g_samples.count("parallel") && g_samples.count("compose")) {
        std::printf("compose wall / parallel decodes wall: %.2f (goal <= 1.30)\n",
                    median(g_samples["compose"].wall) / median(g_samples["parallel"].wall));
    }
    if (g_samples.count("turbo parallel") && g_samples.count("compose")) {
        std::printf("compose wall / libjpeg-turbo parallel decodes wall: %.2f\n",
                    median(g_samples["compose"].wall) / median(g_samples["turbo parallel"].wall));
    }
    if (g_samples.count("imagemagick") && g_samples.count("compose")) {
        std::printf("imagemagick wall / compose wall: %.2f (goal >= 3.00)\n",
                    median(g_samples["imagemagick"].wall) / median(g_samples["compose"].wall));
    }
    return 0;
}
