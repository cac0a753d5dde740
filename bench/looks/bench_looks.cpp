// Hot paths of the looks: a 33-point LUT over a 600 dpi print sheet and a
// 24-megapixel shot, and skin smoothing / soft blur at preview and full size.
// Inputs are generated (fixed seed), work is timed apart from file I/O. The
// LUT runs on one thread; the smoothing runs on the global pool with the
// thread count in its arguments. Its floor, measured in the same run, is the
// plain loop: the same memory passes (six planes filled, 36 plane passes,
// the image written back) on the same threads, copying instead of summing.
// After Google Benchmark's table, a summary sets the smoothing beside that
// floor; then the same LUT work is timed in ffmpeg's lut3d filter (trilinear,
// one thread) and a bilateral filter of the same size in OpenCV, for scale.
//
// Run: build/bench/looks/bench_looks [--benchmark_filter=...]
// Counters: px (image pixels), ns/px (time per pixel), ms/MP (wall time per
// megapixel), cpu_ms/MP (process CPU time per megapixel), threads.

#include "beautyprocessor.h"
#include "lut3d.h"
#include "lutpixelmapper.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <numeric>
#include <string>
#include <vector>

namespace {

// This size feeds both BM_LutApply and the ffmpeg comparison, so their ns/px figures cover the
// same 9,146,240 pixels. The blur and smoothing rows use their own literal sizes.
constexpr int kSheetWidth = 2480;
constexpr int kSheetHeight = 3688;
constexpr int kShotWidth = 6000; // 24 megapixels
constexpr int kShotHeight = 4000;

// A photo-like image: smooth gradients, skin-tone areas, noise and edges.
QImage generatedImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    // The generator is rebuilt with the same seed on each call, so calls with equal sizes return
    // equal pixels and the smoothing and its floor start from the same picture.
    QRandomGenerator rng(2024);
    for (int y = 0; y < height; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // bounded(25) yields 0 to 24, so n lies between -12 and 12. One value is added to all
            // three channels, which makes the noise vary in brightness rather than in hue.
            const int n = int(rng.bounded(25)) - 12;
            int r = (x * 255) / width, g = (y * 255) / height, b = 255 - r / 2;
            // The picture is cut into 300-pixel tiles, and a tile is flat skin colour when its
            // column and row indices add up to a multiple of 3. Pixel (700, 400) is in column 2,
            // row 1, so it is one. BM_SmoothSkin passes this same colour as its skin tone; change
            // both together.
            if (((x / 300) + (y / 300)) % 3 == 0) {
                r = 205;
                g = 145;
                b = 120;
            }
            // The clamp is needed because the noise can push a channel out of range: the gradient
            // starts at 0, and n may be -12.
            line[x] = qRgb(std::clamp(r + n, 0, 255), std::clamp(g + n, 0, 255),
                           std::clamp(b + n, 0, 255));
        }
    }
    return image;
}

// The warm 33-point look the benchmark and the ffmpeg run share.
QByteArray cube33()
{
    QByteArray out = "LUT_3D_SIZE 33\n";
    const int n = 33;
    // Red runs fastest and blue slowest, the entry order of the .cube format. Swapping the loops
    // would still give a file of the right length, but with its colours in the wrong places.
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                // Indices 0 to 32 map to 0.0 to 1.0, so the divisor is the point count minus one
                // and must follow n.
                const double R = r / 32.0, G = g / 32.0, B = b / 32.0;
                const double luma = 0.299 * R + 0.587 * G + 0.114 * B;
                // A cosine S-curve that keeps 0, 0.5 and 1 in place, darkens values below the
                // middle and brightens those above it.
                auto curve = [](double v) { return 0.5 - 0.5 * std::cos(M_PI * v); };
                // Mid grey (0.5, 0.5, 0.5) has curve and luma values of 0.5, so it becomes 0.54,
                // 0.51, 0.48: red is lifted and blue lowered.
                const double o[3] = {0.85 * curve(R) + 0.15 * luma + 0.04,
                                     0.9 * curve(G) + 0.1 * luma + 0.01,
                                     0.75 * curve(B) + 0.15 * luma + 0.03};
                // White gives 0.85 + 0.15 + 0.04 = 1.04 in red, hence the clamp to 1. The
                // separator puts the three numbers of an entry on one line.
                for (int k = 0; k < 3; ++k)
                    out += QByteArray::number(std::clamp(o[k], 0.0, 1.0), 'f', 6)
                           + (k < 2 ? " " : "\n");
            }
    return out;
}

// One directory is shared by the table file and the raw ffmpeg frame. It is created on the first
// call and removed with its contents when the static is destroyed at exit, so paths inside it stay
// valid for the whole run.
QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

// The lambda runs once, on the first call; later calls return the same table. As a side effect
// bench33.cube is left in workDir(), and compareWithFfmpeg() depends on that file.
const LUT3D &table33()
{
    static const LUT3D table = [] {
        const QString path = workDir().filePath("bench33.cube");
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(cube33());
        // Closing flushes the text to disk before load() opens the same path.
        file.close();
        LUT3D t;
        if (!t.load(path))
            std::fprintf(stderr, "cannot load the benchmark table\n");
        return t;
    }();
    return table;
}

// The process clock adds up the CPU time of all threads, so work done on the pool is counted too.
// A run on four threads can therefore show more CPU time than wall time.
double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Wall and process CPU milliseconds per megapixel of every timed run, by
// summary name.
struct Samples
{
    // Both vectors grow together in keepSample(), one value per timed iteration, in milliseconds
    // per megapixel.
    std::vector<double> wall;
    std::vector<double> cpu;
};
// Filled by the benchmarks and read by main() once they have finished. The map sorts by name, and
// names begin with size and thread count, so rows of one configuration print next to each other.
std::map<std::string, Samples> g_samples;

// Takes a copy, so sorting leaves the stored samples in their order. Five values give the third
// smallest, an even count gives the upper of the two middle ones, and an empty list gives 0.
double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Times one operation by hand (processing only, not the copy of the input)
// and reports it to the benchmark as manual time.
template <typename Work>
void timeIteration(benchmark::State &state, double &totalSeconds, Work &&work,
                   double *cpuSeconds = nullptr)
{
    // The CPU clock is read outside the wall-clock interval, so reading it does not add to the
    // reported wall time.
    const double cpu0 = processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    // The CPU time is added to the caller's variable, not assigned, so a caller that wants the
    // figure of a single run must pass one that starts at zero.
    if (cpuSeconds)
        *cpuSeconds += processCpuSeconds() - cpu0;
    // This value counts only for benchmarks registered with UseManualTime(); the input copy made
    // before the call thus stays out of the result.
    state.SetIterationTime(elapsed.count());
    // The running total serves setCounters() at the end. Callers also subtract its earlier value
    // to get the wall time of one iteration.
    totalSeconds += elapsed.count();
}

void setCounters(benchmark::State &state, qint64 pixels, double totalSeconds, int threads = 1,
                 double cpuSeconds = -1.0)
{
    // Avoids a division by zero when no iteration was run.
    const double runs = state.iterations() > 0 ? double(state.iterations()) : 1.0;
    const double perRun = totalSeconds / runs;
    state.counters["px"] = double(pixels);
    state.counters["threads"] = threads;
    // ns/px and ms/MP are numerically equal: 0.216 s for 2400x3600 (8.64 megapixels) is 25 ns/px
    // and 25 ms/MP.
    state.counters["ns/px"] = perRun * 1e9 / double(pixels);
    state.counters["ms/MP"] = perRun * 1e3 / (double(pixels) / 1e6);
    // The negative default means CPU time was not measured, and the counter is then left out
    // instead of shown as zero.
    if (cpuSeconds >= 0.0)
        state.counters["cpu_ms/MP"] = cpuSeconds / runs * 1e3 / (double(pixels) / 1e6);
}

// Pool threads for the smoothing rows (the argument after the size).
int usePoolThreads(int threads)
{
    // The limit belongs to the process-wide pool and stays in force until the next call, so a
    // benchmark that uses the pool has to set it before its warm-up.
    QThreadPool::globalInstance()->setMaxThreadCount(std::max(threads, 1));
    return QThreadPool::globalInstance()->maxThreadCount();
}

// Builds keys such as "2400x3600, 4 thr: floor". main() cuts the key after the first ": " to find
// the floor of the same size and thread count, so the part before it must stay identical across
// benchmarks.
std::string sampleName(const char *what, int width, int height, int threads)
{
    return QStringLiteral("%1x%2, %3 thr: %4")
        .arg(width)
        .arg(height)
        .arg(threads)
        .arg(what)
        .toStdString();
}

void keepSample(const std::string &name, double wallSeconds, double cpuSeconds, qint64 pixels)
{
    const double mp = double(pixels) / 1e6;
    g_samples[name].wall.push_back(wallSeconds * 1e3 / mp);
    g_samples[name].cpu.push_back(cpuSeconds * 1e3 / mp);
}

// Runs work(begin, end) over row bands on the global pool, as the smoothing does.
template <typename Work> void rowBands(int height, int grain, const Work &work)
{
    // The division rounds up so that the last rows get a band. With height 3600 and grain 109
    // there are 34 bands; the last starts at row 3597 and std::min ends it at 3600.
    std::vector<int> bands = std::vector<int>(size_t((height + grain - 1) / grain));
    std::iota(bands.begin(), bands.end(), 0);
    // blockingMap returns after the last band is done, so each call is a barrier between passes
    // and the captured references stay valid. Bands do not overlap, so work can write its own rows
    // without a lock.
    QtConcurrent::blockingMap(QThreadPool::globalInstance(), bands, [&](const int &band) {
        work(band * grain, std::min(height, (band + 1) * grain));
    });
}

void BM_LutApply(benchmark::State &state)
{
    const int width = int(state.range(0));
    const int height = int(state.range(1));
    const QImage source = generatedImage(width, height);
    QImage work = source;
    // Fetched before the loop, so writing and parsing the .cube file is not part of the timing.
    const LUT3D &table = table33();
    double total = 0;
    for (auto _ : state) {
        // mapRow changes pixels in place, so each run needs fresh input. copy() makes a deep copy
        // at once; plain assignment would share the data and move the copying into the first
        // scanLine() call, inside the timed part.
        work = source.copy();
        timeIteration(state, total, [&] {
            // Building the mapper is inside the timed part, so its set-up cost counts towards the
            // result.
            const LutPixelMapper mapper(table, 1.0f);
            for (int y = 0; y < height; ++y)
                mapper.mapRow(reinterpret_cast<QRgb *>(work.scanLine(y)), width);
        });
        benchmark::DoNotOptimize(work.constBits());
    }
    state.SetLabel(QStringLiteral("%1x%2 33-point LUT").arg(width).arg(height).toStdString());
    setCounters(state, qint64(width) * height, total);
}

void BM_SkinBlur(benchmark::State &state)
{
    const int width = int(state.range(0));
    const int height = int(state.range(1));
    // Must come before the warm-up call, which otherwise would run with the thread limit of the
    // previous benchmark.
    const int threads = usePoolThreads(int(state.range(2)));
    const QImage source = generatedImage(width, height);
    QImage work = source.copy();
    BeautyProcessor::skinBlur(work, 0.7f); // warm-up: planes, pool threads
    double total = 0;
    double cpu = 0;
    for (auto _ : state) {
        work = source.copy();
        // Reset for each iteration because timeIteration() adds to it; cpu keeps the sum over the
        // iterations.
        double runCpu = 0;
        const double before = total;
        timeIteration(
            state, total, [&] { BeautyProcessor::skinBlur(work, 0.7f); }, &runCpu);
        cpu += runCpu;
        // total - before is the wall time of this iteration alone.
        keepSample(sampleName("soft blur", width, height, threads), total - before, runCpu,
                   qint64(width) * height);
        benchmark::DoNotOptimize(work.constBits());
    }
    // The radius is queried with the same size and intensity as the blur call; keep the 0.7 values
    // in step or the label will describe another run.
    state.SetLabel(QStringLiteral("%1x%2 intensity 0.7 r=%3")
                       .arg(width)
                       .arg(height)
                       .arg(BeautyProcessor::skinBlurRadius(width, height, 0.7f))
                       .toStdString());
    setCounters(state, qint64(width) * height, total, threads, cpu);
}

void BM_SmoothSkin(benchmark::State &state)
{
    const int width = int(state.range(0));
    const int height = int(state.range(1));
    // The third argument is the skin flag here, so the thread count moves to the fourth, unlike in
    // BM_SkinBlur and BM_SmoothSkinFloor.
    const bool skinOnly = state.range(2) != 0;
    const int threads = usePoolThreads(int(state.range(3)));
    const QImage source = generatedImage(width, height);
    // The tone equals the flat tiles of generatedImage(), so the picture has matching areas. The
    // empty list is the case labelled "whole photo".
    const QList<QColor> skin = skinOnly ? QList<QColor>{QColor(205, 145, 120)} : QList<QColor>{};
    QImage work = source.copy();
    BeautyProcessor::smoothSkin(work, 0.7f, skin, 0.5f); // warm-up: planes, pool threads
    double total = 0;
    double cpu = 0;
    for (auto _ : state) {
        work = source.copy();
        double runCpu = 0;
        const double before = total;
        timeIteration(
            state, total, [&] { BeautyProcessor::smoothSkin(work, 0.7f, skin, 0.5f); }, &runCpu);
        cpu += runCpu;
        // main() looks up the "whole photo" name literally for its goal line, so the two strings
        // must change together.
        keepSample(sampleName(skinOnly ? "smoothing, one skin tone" : "smoothing, whole photo",
                              width, height, threads),
                   total - before, runCpu, qint64(width) * height);
        benchmark::DoNotOptimize(work.constBits());
    }
    state.SetLabel(QStringLiteral("%1x%2 intensity 0.7 r=%3 %4")
                       .arg(width)
                       .arg(height)
                       .arg(BeautyProcessor::smoothSkinRadius(width, height, 0.7f))
                       .arg(skinOnly ? "one skin tone" : "whole photo")
                       .toStdString());
    setCounters(state, qint64(width) * height, total, threads, cpu);
}

// The plain loop under the smoothing: the memory traffic of smoothSkin with
// no arithmetic. Six planes filled from the pixels, then for each plane three
// rounds of two passes (plane to scratch, scratch back), each a plain copy of
// row bands, then the image written from the planes; same bands, same pool.
void BM_SmoothSkinFloor(benchmark::State &state)
{
    const int width = int(state.range(0));
    const int height = int(state.range(1));
    const int threads = usePoolThreads(int(state.range(2)));
    const QImage source = generatedImage(width, height);
    const size_t pixels = size_t(width) * size_t(height);
    // Planes 0 to 5 hold the data and plane 6 is the shared scratch. At 6000x4000 the seven float
    // planes take 672 MB, allocated here so that it is not timed.
    std::vector<std::vector<float>> planes(7, std::vector<float>(pixels));
    // A band covers about 256K pixels whatever the width: 109 rows at 2400, 43 rows at 6000, and
    // not fewer than 8 for very wide images.
    const int grain = std::max(8, (256 * 1024) / width);
    auto once = [&](QImage &image) {
        rowBands(height, grain, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                // The const accessor does not detach the image, so several workers can read it at
                // once.
                const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
                const size_t row = size_t(y) * size_t(width);
                for (int x = 0; x < width; ++x) {
                    const float r = float(qRed(line[x]));
                    const float g = float(qGreen(line[x]));
                    const float b = float(qBlue(line[x]));
                    // Each channel is written to two neighbouring planes, which makes up the six
                    // planes of write traffic.
                    planes[0][row + size_t(x)] = r;
                    planes[1][row + size_t(x)] = r;
                    planes[2][row + size_t(x)] = g;
                    planes[3][row + size_t(x)] = g;
                    planes[4][row + size_t(x)] = b;
                    planes[5][row + size_t(x)] = b;
                }
            }
        });
        // Even passes copy the plane to scratch and odd ones copy it back. After six passes the
        // plane holds its own values again and the scratch is free for the next plane.
        for (int p = 0; p < 6; ++p)
            for (int pass = 0; pass < 6; ++pass) {
                float *from = pass % 2 == 0 ? planes[size_t(p)].data() : planes[6].data();
                float *to = pass % 2 == 0 ? planes[6].data() : planes[size_t(p)].data();
                rowBands(height, grain, [&](int y0, int y1) {
                    const size_t offset = size_t(y0) * size_t(width);
                    std::memcpy(to + offset, from + offset,
                                size_t(y1 - y0) * size_t(width) * sizeof(float));
                });
            }
        // bits() may detach the image, so it is called once here, before the workers start, and
        // they derive their row pointers from the result.
        uchar *bits = image.bits();
        rowBands(height, grain, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                QRgb *line = reinterpret_cast<QRgb *>(bits + y * image.bytesPerLine());
                const size_t row = size_t(y) * size_t(width);
                // The planes still hold the whole numbers read at the start, so the casts are
                // exact and the colours come back unchanged. Planes 0, 2 and 4 are enough to
                // rebuild the pixel.
                for (int x = 0; x < width; ++x)
                    line[x] = qRgb(int(planes[0][row + size_t(x)]), int(planes[2][row + size_t(x)]),
                                   int(planes[4][row + size_t(x)]));
            }
        });
    };
    QImage work = source.copy();
    once(work); // warm-up: planes faulted in, pool threads
    double total = 0;
    double cpu = 0;
    for (auto _ : state) {
        work = source.copy();
        double runCpu = 0;
        const double before = total;
        timeIteration(
            state, total, [&] { once(work); }, &runCpu);
        cpu += runCpu;
        keepSample(sampleName("floor", width, height, threads), total - before, runCpu,
                   qint64(pixels));
        benchmark::DoNotOptimize(work.constBits());
    }
    state.SetLabel(QStringLiteral("%1x%2 plain loop: the smoothing's memory passes")
                       .arg(width)
                       .arg(height)
                       .toStdString());
    setCounters(state, qint64(pixels), total, threads, cpu);
}

// One plane through the three-pass box blur at two radii: the running sums
// make the cost independent of the radius.
void BM_BoxBlur3(benchmark::State &state)
{
    const int width = 2400, height = 3600;
    const int radius = int(state.range(0));
    // The scratch buffer has the same size as the plane and is allocated outside the timed part.
    std::vector<float> plane(size_t(width) * height), scratch(plane.size());
    QRandomGenerator rng(5);
    for (float &v : plane)
        v = float(rng.bounded(256));
    double total = 0;
    for (auto _ : state) {
        // The plane is not refilled between iterations, so each run blurs the result of the one
        // before it.
        timeIteration(state, total, [&] {
            BeautyProcessor::boxBlur3(plane.data(), scratch.data(), width, height, radius);
        });
        benchmark::DoNotOptimize(plane.data());
    }
    state.SetLabel(QStringLiteral("2400x3600 plane r=%1").arg(radius).toStdString());
    // No CPU time is passed, so this benchmark reports one thread and no cpu_ms/MP counter.
    setCounters(state, qint64(width) * height, total);
}

// Arguments are width and height. With five repetitions of three iterations the function runs
// again for each repetition, including the generation of its input.
BENCHMARK(BM_LutApply)
    ->Args({kSheetWidth, kSheetHeight})
    ->Args({kShotWidth, kShotHeight})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3)
    ->Repetitions(5);
// Arguments are width, height and pool threads. The 1200x1800 row has no floor of the same size,
// so the summary prints it without a ratio.
BENCHMARK(BM_SkinBlur)
    ->Args({1200, 1800, 1})
    ->Args({2400, 3600, 1})
    ->Args({2400, 3600, 4})
    ->Args({kShotWidth, kShotHeight, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
BENCHMARK(BM_SmoothSkinFloor)
    ->Args({2400, 3600, 1})
    ->Args({2400, 3600, 4})
    ->Args({kShotWidth, kShotHeight, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
// Arguments are width, height, skin flag and pool threads. The 2400x3600 row with flag 0 and 4
// threads supplies the goal line in main().
BENCHMARK(BM_SmoothSkin)
    ->Args({1200, 1800, 0, 1})
    ->Args({2400, 3600, 0, 1})
    ->Args({2400, 3600, 0, 4})
    ->Args({2400, 3600, 1, 4})
    ->Args({kShotWidth, kShotHeight, 0, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
BENCHMARK(BM_BoxBlur3)
    ->Arg(4)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Wall time of one ffmpeg run over `frames` raw frames; -1 when it fails.
double ffmpegSeconds(const QString &ffmpeg, const QString &raw, const QString &filter, int frames)
{
    QProcess process;
    QElapsedTimer timer;
    // Started before the process, so the time includes ffmpeg's start-up and reading the input.
    // compareWithFfmpeg() removes that share by subtracting a run with the null filter.
    timer.start();
    // -stream_loop counts the extra passes over the input, so 10 frames need the value 9. Raw
    // video has no header, so the pixel format and size given here must match the file exactly.
    process.start(ffmpeg, {"-v",
                           "error",
                           "-threads",
                           "1",
                           "-filter_threads",
                           "1",
                           "-stream_loop",
                           QString::number(frames - 1),
                           "-f",
                           "rawvideo",
                           "-pix_fmt",
                           "rgb24",
                           "-s",
                           QStringLiteral("%1x%2").arg(kSheetWidth).arg(kSheetHeight),
                           "-i",
                           raw,
                           "-vf",
                           filter,
                           "-f",
                           "null",
                           "-"});
    // Waits up to ten minutes. A program that cannot start, a timeout and a non-zero exit code all
    // lead to -1.
    if (!process.waitForFinished(600000) || process.exitCode() != 0)
        return -1.0;
    return double(timer.nsecsElapsed()) / 1e9;
}

void compareWithFfmpeg()
{
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    if (ffmpeg.isEmpty()) {
        std::printf("ffmpeg lut3d: ffmpeg not found, comparison skipped\n");
        return;
    }
    // RGB888 stores three bytes per pixel in the order ffmpeg calls rgb24.
    const QImage sheet =
        generatedImage(kSheetWidth, kSheetHeight).convertToFormat(QImage::Format_RGB888);
    const QString raw = workDir().filePath("sheet.rgb");
    QFile file(raw);
    file.open(QIODevice::WriteOnly);
    // Rows are written one by one because QImage pads scan lines to a multiple of four bytes. A
    // row here is 7440 bytes and needs no padding, but another width could, and the extra bytes
    // would shift the picture.
    for (int y = 0; y < sheet.height(); ++y)
        file.write(reinterpret_cast<const char *>(sheet.constScanLine(y)), kSheetWidth * 3);
    file.close();
    // Called for its side effect: it writes bench33.cube if BM_LutApply was filtered out and has
    // not done so.
    table33();
    const QString cube = workDir().filePath("bench33.cube");
    const int frames = 10;
    ffmpegSeconds(ffmpeg, raw, "null", frames); // warm-up
    std::vector<double> perPixel;
    // The null run and the LUT run are taken in pairs, so slow drift of the machine affects both
    // sides of the subtraction alike.
    for (int run = 0; run < 5; ++run) {
        const double base = ffmpegSeconds(ffmpeg, raw, "null", frames);
        const double lut = ffmpegSeconds(
            ffmpeg, raw, QStringLiteral("lut3d=file=%1:interp=trilinear").arg(cube), frames);
        if (base < 0 || lut < 0) {
            std::printf("ffmpeg lut3d: ffmpeg failed, comparison skipped\n");
            return;
        }
        // Ten frames are 91,462,400 pixels, so a difference of about 0.915 s comes out as 10
        // ns/px.
        const double ns = (lut - base) * 1e9 / (double(frames) * kSheetWidth * kSheetHeight);
        perPixel.push_back(ns);
        std::printf("ffmpeg lut3d run %d: %.2f ns/px\n", run + 1, ns);
    }
    std::printf("ffmpeg lut3d (trilinear, 1 thread, %dx%d rgb24, filter time = run with lut3d "
                "minus run with the null filter): median %.2f ns/px\n",
                kSheetWidth, kSheetHeight, median(perPixel));
}

void compareWithOpenCv()
{
    // The search is limited to /usr/bin, so a python3 found elsewhere through PATH is not used.
    const QString python = QStandardPaths::findExecutable("python3", {"/usr/bin"});
    if (python.isEmpty()) {
        std::printf("OpenCV bilateral: /usr/bin/python3 not found, skipped\n");
        return;
    }
    // For each size the first filter call is an untimed warm-up. Three timed runs follow, and
    // after sorting runs[1] is their median. If an import fails, the script prints a notice and
    // exits normally.
    const char *script =
        "import sys, time\n"
        "try:\n"
        "    import cv2, numpy as np\n"
        "except ImportError:\n"
        "    print('OpenCV bilateral: python3-opencv not installed, skipped'); sys.exit(0)\n"
        "cv2.setNumThreads(1)\n"
        "for w, h in ((1200, 1800), (2400, 3600)):\n"
        "    rng = np.random.default_rng(2024)\n"
        "    img = rng.integers(0, 256, (h, w, 3), dtype=np.uint8)\n"
        "    cv2.bilateralFilter(img, 9, 40, 9)\n"
        "    runs = []\n"
        "    for _ in range(3):\n"
        "        t = time.perf_counter(); cv2.bilateralFilter(img, 9, 40, 9)\n"
        "        runs.append(time.perf_counter() - t)\n"
        "    runs.sort(); mp = w * h / 1e6\n"
        "    print('OpenCV %s bilateralFilter d=9 (1 thread) %dx%d: median %.1f ms/MP' %\n"
        "          (cv2.__version__, w, h, runs[1] * 1e3 / mp))\n";
    QProcess process;
    process.start(python, {"-c", QString::fromLatin1(script)});
    process.waitForFinished(600000);
    std::printf("%s", process.readAllStandardOutput().constData());
    const QByteArray errors = process.readAllStandardError();
    if (!errors.isEmpty())
        std::printf("OpenCV bilateral: %s\n", errors.constData());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    // Messages other than debug go to stderr, which keeps them out of the tables on stdout.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &m) {
        if (type != QtDebugMsg)
            std::fprintf(stderr, "%s\n", qPrintable(m));
    });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nMedians per megapixel (wall / process CPU), beside the plain loop of the "
                "same size and threads:\n");
    for (const auto &entry : g_samples) {
        // For "2400x3600, 4 thr: soft blur" the prefix is "2400x3600, 4 thr: ", including the
        // colon and space, so adding "floor" gives the matching key.
        const std::string prefix = entry.first.substr(0, entry.first.find(": ") + 2);
        // Floor entries get no row of their own; they appear beside the rows they are compared
        // with.
        if (entry.first == prefix + "floor")
            continue;
        const double wall = medianOf(entry.second.wall);
        const double cpu = medianOf(entry.second.cpu);
        std::printf("  %-48s %7.1f ms/MP wall %7.1f ms/MP CPU", entry.first.c_str(), wall, cpu);
        // The floor can be absent, either because that size is not registered or because a filter
        // left it out; the row then ends after its own times.
        const auto floor = g_samples.find(prefix + "floor");
        if (floor != g_samples.end())
            std::printf("   floor %5.1f / %5.1f   x%.2f wall x%.2f CPU",
                        medianOf(floor->second.wall), medianOf(floor->second.cpu),
                        wall / medianOf(floor->second.wall), cpu / medianOf(floor->second.cpu));
        std::printf("\n");
    }
    // The key must match the one BM_SmoothSkin stores. If a filter skipped that run, the goal line
    // is left out.
    const auto goal = g_samples.find(sampleName("smoothing, whole photo", 2400, 3600, 4));
    if (goal != g_samples.end())
        std::printf("Skin smoothing 2400x3600 on 4 threads: %.1f ms/MP wall (goal <= 25)\n",
                    medianOf(goal->second.wall));
    std::printf("\n");
    // Both comparisons run after the summary, whatever benchmark filter was given, and skip
    // themselves with a message when their program is not found.
    compareWithFfmpeg();
    compareWithOpenCv();
    return 0;
}
