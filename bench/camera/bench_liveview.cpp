// Live-view decode + scale + publish per frame: a 1024x680 JPEG of the simulated camera's size
// decoded, scaled to 960 wide with nearest-pixel scaling, published to the "live" provider, as
// the decode thread does for each frame (one thread, so the figures are per core). Beside it
// the floor: libjpeg-turbo decoding the same frame straight into a pixel buffer. The summary
// after the table sets the medians of the thread's CPU time per frame side by side.

#include "liveviewdecoder.h"
#include "liveviewimageprovider.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#ifdef BENCH_HAVE_LIBJPEG
#include <jpeglib.h>
#endif

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 680;
constexpr int kMaxWidth = 960;

// A camera-like frame: gradients, a grid and text, JPEG quality 85.
QByteArray testFrame()
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (int y = 0; y < kHeight; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < kWidth; ++x)
            line[x] = qRgb((x * 255) / kWidth, (y * 255) / kHeight, ((x ^ y) & 0xff));
    }
    QPainter painter(&image);
    painter.setPen(Qt::white);
    for (int x = 0; x < kWidth; x += 64)
        painter.drawLine(x, 0, x, kHeight);
    painter.fillRect(40, 40, 100, 100, Qt::red);
    painter.drawText(200, 200, QStringLiteral("frame 000123"));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

const QByteArray &frame()
{
    static const QByteArray bytes = testFrame();
    return bytes;
}

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Thread CPU milliseconds per frame, one sample per repetition, by measurement name.
std::map<std::string, std::vector<double>> g_cpuPerFrame;

double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs the loop of one repetition and keeps its CPU time per frame.
template <typename Work> void measured(benchmark::State &state, const std::string &name, Work work)
{
    const double started = threadCpuSeconds();
    for (auto _ : state)
        work();
    if (state.iterations() > 0)
        g_cpuPerFrame[name].push_back((threadCpuSeconds() - started) * 1000.0
                                      / double(state.iterations()));
    state.counters["fps_per_core"] = benchmark::Counter(double(state.iterations()),
                                                        benchmark::Counter::kIsRate);
}

// What the decode thread does for a shown frame: one decode at the shown size, published.
void decodeScalePublish(benchmark::State &state)
{
    LiveViewImageProvider provider;
    const bool mirror = state.range(0) != 0;
    measured(state, mirror ? "view mirrored" : "view", [&] {
        provider.setFrame(LiveViewDecoder::decodeForView(frame(), kMaxWidth, mirror));
    });
    state.SetLabel(QStringLiteral("%1x%2 JPEG (%3 bytes) -> %4 wide%5")
                       .arg(kWidth)
                       .arg(kHeight)
                       .arg(frame().size())
                       .arg(kMaxWidth)
                       .arg(mirror ? ", mirrored" : "")
                       .toStdString());
}
BENCHMARK(decodeScalePublish)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The same with the full-size frame kept (a recording takes it), then scaled for the view.
void decodePreparePublish(benchmark::State &state)
{
    LiveViewImageProvider provider;
    measured(state, "full + prepare", [&] {
        const QImage decoded = LiveViewDecoder::decode(frame());
        provider.setFrame(LiveViewDecoder::prepare(decoded, kMaxWidth, false));
    });
}
BENCHMARK(decodePreparePublish)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void decodeOnly(benchmark::State &state)
{
    measured(state, "decode", [] { benchmark::DoNotOptimize(LiveViewDecoder::decode(frame())); });
}
BENCHMARK(decodeOnly)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void scaleOnly(benchmark::State &state)
{
    const QImage decoded = LiveViewDecoder::decode(frame());
    for (auto _ : state)
        benchmark::DoNotOptimize(LiveViewDecoder::prepare(decoded, kMaxWidth, false));
}
BENCHMARK(scaleOnly)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

#ifdef BENCH_HAVE_LIBJPEG
// The floor: libjpeg-turbo alone, decoding into a 32-bit buffer (no Qt, no scaling).
void floorDecode(std::vector<unsigned char> &pixels)
{
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(frame().constData()),
                 static_cast<unsigned long>(frame().size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        unsigned char *row = pixels.data() + size_t(info.output_scanline) * kWidth * 4;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(pixels.data());
}

void libjpegTurboFloor(benchmark::State &state)
{
    std::vector<unsigned char> pixels(size_t(kWidth) * kHeight * 4);
    measured(state, "floor", [&] { floorDecode(pixels); });
}
BENCHMARK(libjpegTurboFloor)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The floor and the shown frame in turns, blocks of 20 frames each, so that both meet the same
// machine: on a shared machine the CPU time per frame drifts from one measurement to the next.
// One sample per block pair: the ratio of the two blocks' thread CPU.
std::vector<double> g_pairedRatios;

void pairedFloorAndView(benchmark::State &state)
{
    std::vector<unsigned char> pixels(size_t(kWidth) * kHeight * 4);
    LiveViewImageProvider provider;
    constexpr int kBlock = 20;
    for (auto _ : state) {
        const double t0 = threadCpuSeconds();
        for (int i = 0; i < kBlock; ++i)
            floorDecode(pixels);
        const double t1 = threadCpuSeconds();
        for (int i = 0; i < kBlock; ++i)
            provider.setFrame(LiveViewDecoder::decodeForView(frame(), kMaxWidth, false));
        const double t2 = threadCpuSeconds();
        g_pairedRatios.push_back((t2 - t1) / (t1 - t0));
    }
}
BENCHMARK(pairedFloorAndView)->Unit(benchmark::kMillisecond)->Iterations(60);
#endif

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    std::printf("Live-view frame: %dx%d JPEG, %lld bytes, published %d wide; one thread.\n"
                "Goal: >= 300 frames/s per core, within 1.15 x the CPU of a plain libjpeg-turbo "
                "decode of the same frame (libjpegTurboFloor, measured in this run).\n",
                kWidth, kHeight, static_cast<long long>(frame().size()), kMaxWidth);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double floor = median(g_cpuPerFrame["floor"]);
    std::printf("\nMedian thread CPU per frame (%s):\n",
                floor > 0.0 ? "ratio to the libjpeg-turbo floor" : "floor not measured");
    for (const char *name : {"floor", "view", "view mirrored", "full + prepare", "decode"}) {
        const auto it = g_cpuPerFrame.find(name);
        if (it == g_cpuPerFrame.end() || it->second.empty())
            continue;
        const double ms = median(it->second);
        std::printf("  %-15s %6.3f ms  %6.0f frames/s per core", name, ms, 1000.0 / ms);
        if (floor > 0.0)
            std::printf("  x%.2f", ms / floor);
        std::printf("\n");
    }
    if (!g_pairedRatios.empty())
        std::printf("Shown frame / floor in turns (%zu pairs of 20 frames): median x%.2f\n",
                    g_pairedRatios.size(), median(g_pairedRatios));
    if (floor > 0.0 && g_cpuPerFrame.count("view")) {
        const double view = median(g_cpuPerFrame["view"]);
        std::printf("Shown frame: %.0f frames/s per core (goal >= 300), x%.2f the floor "
                    "(goal <= 1.15)\n",
                    1000.0 / view, view / floor);
    }
    return 0;
}
