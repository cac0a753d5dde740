// Layout hot paths on a 600-dpi 4x6 frame (2362 x 3543 RGBA): slot
// detection, normalisation (decode, resize, encode, detection, side file) and
// the hole-punch flood fill. Inputs are generated; every run reports the
// image size beside its time.
#include "holepunchtool.h"
#include "layoutanalyzer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

namespace {

const QSize kFrameSize(2362, 3543);

// A white frame with four large transparent windows and a little lettering.
QImage makeFrame(const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(qRgba(250, 250, 250, 255));
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const int w = size.width();
    const int h = size.height();
    const int boxW = w * 4 / 10;
    const int boxH = h * 4 / 10;
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 2; ++col)
            painter.fillRect(QRect(w / 15 + col * (boxW + w / 15), h / 20 + row * (boxH + h / 20),
                                   boxW, boxH),
                             Qt::transparent);
    painter.setPen(Qt::darkRed);
    for (int i = 0; i < 40; ++i)
        painter.drawLine(0, h - 200 + i * 4, w, h - 200 + i * 4);
    painter.end();
    return image;
}

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Thread CPU milliseconds per fill of the last run of each measurement.
double g_fillMs = 0.0;
double g_fillFloorMs = 0.0;

// The frame of the flood-fill runs: white with one large window of one colour.
QImage fillFrame(QRect *window)
{
    QImage frame(kFrameSize, QImage::Format_ARGB32);
    frame.fill(qRgba(255, 255, 255, 255));
    *window = QRect(kFrameSize.width() / 12, kFrameSize.height() / 12, kFrameSize.width() * 10 / 12,
                    kFrameSize.height() * 10 / 12);
    QPainter painter(&frame);
    painter.fillRect(*window, QColor(40, 90, 160));
    return frame;
}

void setImageCounters(benchmark::State &state, const QSize &size)
{
    state.counters["threads"] = state.threads();
    state.counters["width"] = size.width();
    state.counters["height"] = size.height();
    state.counters["megapixels"] = double(size.width()) * size.height() / 1e6;
}

void BM_DetectSlots(benchmark::State &state)
{
    const QImage frame = makeFrame(kFrameSize);
    LayoutAnalyzer analyzer;
    for (auto _ : state) {
        const QList<QRect> found = analyzer.detectSlots(frame);
        benchmark::DoNotOptimize(found.size());
        if (found.size() != 4)
            state.SkipWithError("expected four slots");
    }
    setImageCounters(state, kFrameSize);
}

void BM_ProcessLayout(benchmark::State &state)
{
    // A frame slightly off the paper size, so every run rescales from the
    // kept original and writes the PNG and the side file.
    QTemporaryDir dir;
    const QSize source(2300, 3450);
    const QString png = dir.filePath("frame.png");
    const QString json = dir.filePath("frame.json");
    makeFrame(source).save(png, "PNG");
    LayoutAnalyzer analyzer;
    for (auto _ : state) {
        if (!analyzer.processLayout(png, json, QStringLiteral("600dpi"), QString()))
            state.SkipWithError("normalisation failed");
    }
    setImageCounters(state, kFrameSize);
}

// Flood fill of one large region: a 600-dpi frame whose central window
// (about 70 % of the sheet, just under the 85 % early stop) is one colour.
void BM_HolePunchFloodFill(benchmark::State &state)
{
    QRect window;
    const QImage frame = fillFrame(&window);
    qint64 filled = 0;
    const double started = threadCpuSeconds();
    for (auto _ : state) {
        QRect bounds;
        QImage mask;
        QString code;
        if (!HolePunchTool::floodFill(frame, window.center(), 15, &bounds, &mask, &code))
            state.SkipWithError("fill failed");
        filled = qint64(bounds.width()) * bounds.height();
        benchmark::DoNotOptimize(mask.constBits());
    }
    g_fillMs = (threadCpuSeconds() - started) * 1000.0 / double(state.iterations());
    setImageCounters(state, kFrameSize);
    state.counters["filled_megapixels"] = double(filled) / 1e6;
}

// The plain loop under the fill: every pixel of the frame compared once with the seed colour
// (the same tolerance) into a mask of the frame's size. No connectivity, no bounds.
void BM_HolePunchFloor(benchmark::State &state)
{
    QRect window;
    const QImage frame = fillFrame(&window);
    const QRgb seed = frame.pixel(window.center());
    const double started = threadCpuSeconds();
    for (auto _ : state) {
        QImage mask(frame.size(), QImage::Format_Alpha8);
        for (int y = 0; y < frame.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(frame.constScanLine(y));
            uchar *out = mask.scanLine(y);
            for (int x = 0; x < frame.width(); ++x) {
                const QRgb p = line[x];
                out[x] = std::abs(qRed(p) - qRed(seed)) <= 15
                                 && std::abs(qGreen(p) - qGreen(seed)) <= 15
                                 && std::abs(qBlue(p) - qBlue(seed)) <= 15
                             ? 255
                             : 0;
            }
        }
        benchmark::DoNotOptimize(mask.constBits());
    }
    g_fillFloorMs = (threadCpuSeconds() - started) * 1000.0 / double(state.iterations());
    setImageCounters(state, kFrameSize);
}

// Merge of two large regions: union mask plus closing at radius 40.
void BM_HolePunchCloseMask(benchmark::State &state)
{
    const QSize size(kFrameSize.width() * 10 / 12, kFrameSize.height() * 10 / 12);
    QImage mask(size, QImage::Format_Alpha8);
    mask.fill(255);
    for (int y = 0; y < size.height(); ++y)
        mask.scanLine(y)[size.width() / 2] = 0; // a one-pixel seam to close
    for (auto _ : state) {
        const QImage closed = HolePunchTool::closeMask(mask, 40);
        benchmark::DoNotOptimize(closed.constBits());
    }
    setImageCounters(state, size);
}

} // namespace

BENCHMARK(BM_HolePunchFloodFill)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_HolePunchFloor)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_HolePunchCloseMask)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DetectSlots)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(false);
BENCHMARK(BM_ProcessLayout)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    // Slot detection logs every region at debug level; keep the output to the
    // benchmark's own table.
    qputenv("QT_LOGGING_RULES", "*.debug=false;*.warning=false");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_fillMs > 0.0 && g_fillFloorMs > 0.0)
        std::printf("\nHole-punch flood fill: %.1f ms CPU, plain loop floor %.1f ms: x%.2f\n",
                    g_fillMs, g_fillFloorMs, g_fillMs / g_fillFloorMs);
    return 0;
}
