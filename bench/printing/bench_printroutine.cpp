// One 600-dpi sheet (2362 x 3543, a 4x6 composite) through the spooler print
// routine to the simulated spooler: load, colour layout, margin bands, print
// record, driver record, then one spooler document per copy. The sheet is
// prepared once per call and reused for every copy, so extra copies cost only
// the page drawing. The simulated spooler keeps its pages in memory here, so
// the time is the routine's own work plus the page rasterising.

#include "printermanager.h"
#include "simulatedspooler.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

namespace {

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

QString sheetPath()
{
    static QString path;
    if (path.isEmpty()) {
        QImage sheet(2362, 3543, QImage::Format_RGB32);
        for (int y = 0; y < sheet.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(sheet.scanLine(y));
            for (int x = 0; x < sheet.width(); ++x)
                line[x] = qRgb(x * 255 / sheet.width(), y * 255 / sheet.height(), 128);
        }
        QDir().mkpath(workDir().filePath("Final"));
        path = workDir().filePath("Final/sheet.jpg");
        sheet.save(path, "JPG", 95);
    }
    return path;
}

void BM_PrintSheet600dpi(benchmark::State &state)
{
    const int copies = static_cast<int>(state.range(0));
    auto spooler = std::make_shared<SimulatedSpooler>(workDir().filePath("spool"));
    spooler->setWriteFiles(false);
    PrinterManager manager(spooler);
    const QString path = sheetPath();
    for (auto _ : state) {
        const bool ok = manager.printPreparedSheet(path, copies, true, false, 0, 600, "DS-RX1");
        if (!ok)
            state.SkipWithError("print failed");
        spooler->clearDocuments();
    }
    state.counters["copies"] = copies;
    state.counters["width"] = 2362;
    state.counters["height"] = 3543;
    state.counters["threads"] = QThreadPool::globalInstance()->maxThreadCount();
}

} // namespace

BENCHMARK(BM_PrintSheet600dpi)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("BOOTH_PRINTER_STATUS_LIBRARY", "/nonexistent/CyStat64");
    qputenv("QT_LOGGING_RULES", "*.debug=false;*.warning=false");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
