// Live-view decode + scale + publish per frame: a 1024x680 JPEG of the simulated camera's size
// decoded, scaled to 960 wide with nearest-pixel scaling, published to the "live" provider, as
// the decode thread does for each frame (one thread, so the figures are per core). Beside it
// the floor: libjpeg-turbo decoding the same frame straight into a pixel buffer.

#include "liveviewdecoder.h"
#include "liveviewimageprovider.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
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

void decodeScalePublish(benchmark::State &state)
{
    LiveViewImageProvider provider;
    const bool mirror = state.range(0) != 0;
    for (auto _ : state) {
        const QImage decoded = LiveViewDecoder::decode(frame());
        provider.setFrame(LiveViewDecoder::prepare(decoded, kMaxWidth, mirror));
    }
    state.counters["fps_per_core"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(QStringLiteral("%1x%2 JPEG (%3 bytes) -> %4 wide%5")
                       .arg(kWidth).arg(kHeight).arg(frame().size()).arg(kMaxWidth)
                       .arg(mirror ? ", mirrored" : "")
                       .toStdString());
}
BENCHMARK(decodeScalePublish)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)
    ->Repetitions(5)->ReportAggregatesOnly(true);

void decodeOnly(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(LiveViewDecoder::decode(frame()));
    state.counters["fps_per_core"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(decodeOnly)->Unit(benchmark::kMillisecond)->Repetitions(5)
    ->ReportAggregatesOnly(true);

void scaleOnly(benchmark::State &state)
{
    const QImage decoded = LiveViewDecoder::decode(frame());
    for (auto _ : state)
        benchmark::DoNotOptimize(LiveViewDecoder::prepare(decoded, kMaxWidth, false));
}
BENCHMARK(scaleOnly)->Unit(benchmark::kMillisecond)->Repetitions(5)
    ->ReportAggregatesOnly(true);

#ifdef BENCH_HAVE_LIBJPEG
// The floor: libjpeg-turbo alone, decoding into a 32-bit buffer (no Qt, no scaling).
void libjpegTurboFloor(benchmark::State &state)
{
    std::vector<unsigned char> pixels(size_t(kWidth) * kHeight * 4);
    for (auto _ : state) {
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
    state.counters["fps_per_core"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(libjpegTurboFloor)->Unit(benchmark::kMillisecond)->Repetitions(5)
    ->ReportAggregatesOnly(true);
#endif

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    std::printf("Live-view frame: %dx%d JPEG, %lld bytes, published %d wide; one thread.\n"
                "Goal: >= 200 frames/s per core (30 fps live view < 15 %% of a core).\n"
                "Reference: libjpeg-turbo decodes such a frame in about 3-4 ms "
                "(libjpegTurboFloor below measures it here when libjpeg headers exist).\n",
                kWidth, kHeight, static_cast<long long>(frame().size()), kMaxWidth);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
