// One 600-dpi sheet (2362 x 3543, a 4x6 composite) through the spooler print
// routine to the simulated spooler: load, colour layout, margin bands, print
// record, driver record, then one spooler document per copy. The sheet is
// prepared once per call and reused for every copy, so extra copies cost only
// the page drawing. The simulated spooler keeps its pages in memory here, so
// the time is the routine's own work plus the page rasterising.
//
// BM_PrintPressToPage times what a guest waits for after pressing print: from the print request
// (printImageWithSettings, as the result page calls it) to the first page ended at the spooler.
// Its floor in the same run, BM_PageFloor, is the least the simulated spooler's route needs:
// decoding the sheet JPEG and drawing it smoothly over the page; BM_PageFloorTurbo is the same
// with libjpeg-turbo's own decode. The summary prints the ratios to both.

#include "printermanager.h"
#include "printtestsupport.h"
#include "simulatedspooler.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImageReader>
#include <QSignalSpy>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace {

// The directory is made on the first call and kept in a function static, so the benchmarks share
// one, and its destructor removes it with its contents at process exit.
QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

QString sheetPath()
{
    // The path stays empty until the first call has drawn and saved the sheet; later calls return
    // it at once. Each benchmark asks for it before its timed loop, so the JPEG encode is in none
    // of the figures.
    static QString path;
    if (path.isEmpty()) {
        QImage sheet(2362, 3543, QImage::Format_RGB32);
        for (int y = 0; y < sheet.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(sheet.scanLine(y));
            // Integer division keeps red and green within 0 to 254: the last column gives 2361 *
            // 255 / 2362 = 254, the first gives 0.
            for (int x = 0; x < sheet.width(); ++x)
                line[x] = qRgb(x * 255 / sheet.width(), y * 255 / sheet.height(), 128);
        }
        // QImage::save does not create missing directories, so the folder has to exist first.
        QDir().mkpath(workDir().filePath("Final"));
        path = workDir().filePath("Final/sheet.jpg");
        sheet.save(path, "JPG", 95);
    }
    return path;
}

// Calls the prepared-sheet routine directly and takes its result from the return value, with no
// signal to wait for. The copy count comes from the Arg values at the registration.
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
        // The spooler keeps its pages in memory, so they are dropped after each iteration;
        // otherwise memory would grow with the iteration count. This clearing is inside the timed
        // part.
        spooler->clearDocuments();
    }
    state.counters["copies"] = copies;
    state.counters["width"] = 2362;
    state.counters["height"] = 3543;
    // The limit of the global pool, recorded for comparing machines; it is not the number of
    // threads the print used.
    state.counters["threads"] = QThreadPool::globalInstance()->maxThreadCount();
}

// User plus system time summed over all threads of the process, so work on worker threads counts
// and the figure can exceed the wall time. For example 1 s and 250000 us of user time with 0 s and
// 50000 us of system time give 1.3.
double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The simulated spooler with a clock: the time of the last document's end.
class ClockedSpooler : public SpoolerBackend
{
public:
    explicit ClockedSpooler(std::shared_ptr<SpoolerBackend> inner)
        : m_inner(std::move(inner))
    {
    }
    QElapsedTimer clock;
    // Nanoseconds on the clock when the first document since the last reset ended; -1 means none
    // has ended yet. Atomic, so endDoc may run on another thread than the benchmark that resets
    // and reads it.
    std::atomic<qint64> firstPageEndNs{-1};
    // Taken by the same endDoc call that sets firstPageEndNs. It is not reset between iterations;
    // the next iteration's first document overwrites it.
    std::atomic<double> cpuAtFirstPageEnd{0}; // process CPU seconds

    QString name() const override { return m_inner->name(); }
    bool enumeratePrinters(QList<SpoolerPrinterEntry> *printers) override
    {
        return m_inner->enumeratePrinters(printers);
    }
    std::unique_ptr<SpoolerPrinter> openPrinter(const QString &printerName) override
    {
        auto printer = m_inner->openPrinter(printerName);
        // A printer the inner spooler could not open stays null, so the caller sees the same
        // failure as without the wrapper. An opened one is wrapped so that its devices report back
        // to this object.
        return printer ? std::make_unique<Printer>(std::move(printer), this) : nullptr;
    }

private:
    // Passes each call to the real device unchanged; only endDoc adds the time stamp.
    class Device : public SpoolerDevice
    {
    public:
        Device(std::unique_ptr<SpoolerDevice> inner, ClockedSpooler *owner)
            : m_inner(std::move(inner))
            , m_owner(owner)
        {
        }
        SpoolerDeviceCaps caps() const override { return m_inner->caps(); }
        int startDoc(const QString &name) override { return m_inner->startDoc(name); }
        int startPage() override { return m_inner->startPage(); }
        int stretchImage(const QImage &bitmap, const QRect &destination) override
        {
            return m_inner->stretchImage(bitmap, destination);
        }
        int endPage() override { return m_inner->endPage(); }
        int endDoc() override
        {
            // The inner call comes first, so its own work is part of the measured time.
            const int result = m_inner->endDoc();
            qint64 unset = -1;
            // The exchange succeeds only while the value is still -1, so later copies leave both
            // readings alone. With two copies ending at 80 ms and 95 ms, the first stores 80000000
            // and the second finds that value and changes nothing. A failed exchange overwrites
            // its expected value, which is why unset is a fresh local.
            if (m_owner->firstPageEndNs.compare_exchange_strong(unset,
                                                                m_owner->clock.nsecsElapsed()))
                m_owner->cpuAtFirstPageEnd = processCpuSeconds();
            return result;
        }

    private:
        std::unique_ptr<SpoolerDevice> m_inner;
        // Not owned: the spooler has to outlive the devices that point to it.
        ClockedSpooler *m_owner;
    };
    using Printer = ForwardingSpoolerPrinter<Device, ClockedSpooler>;
    std::shared_ptr<SpoolerBackend> m_inner;
};

// Results handed from the benchmarks to the summary in main. Zero means that benchmark has not
// run, for instance because a filter left it out.
double g_pressToPageMs = 0;
double g_pressToPageCpuMs = 0;
double g_pageFloorMs = 0;
double g_pageFloorCpuMs = 0;
double g_turboFloorMs = 0;
double g_turboFloorCpuMs = 0;

// Takes its own copy to sort, so the caller's order is kept. An even count gives the upper of the
// two middle values: {1, 2, 3, 4} gives index 2, which is 3.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_PrintPressToPage(benchmark::State &state)
{
    auto simulated = std::make_shared<SimulatedSpooler>(workDir().filePath("spool"));
    simulated->setWriteFiles(false);
    auto spooler = std::make_shared<ClockedSpooler>(simulated);
    PrinterManager manager(spooler);
    const QString path = sheetPath();
    std::vector<double> waits;
    std::vector<double> cpu;
    for (auto _ : state) {
        // A new spy for each iteration, so its first entry belongs to this request.
        QSignalSpy finished(&manager, &PrinterManager::printFinished);
        // Has to be back at -1 before the request, or endDoc would keep the previous iteration's
        // time.
        spooler->firstPageEndNs = -1;
        const double cpuAtPress = processCpuSeconds();
        spooler->clock.start();
        // Two copies are requested, but the measured time stops at the end of the first document.
        manager.printImageWithSettings(path, 2, "6x4", 600, true, false);
        // Runs the event loop for up to 60 seconds. On a timeout the second test is skipped, so
        // the empty spy is not indexed.
        if (!finished.wait(60000) || !finished.at(0).at(0).toBool())
            state.SkipWithError("print failed");
        const double ms = spooler->firstPageEndNs / 1e6;
        waits.push_back(ms);
        cpu.push_back((spooler->cpuAtFirstPageEnd - cpuAtPress) * 1000);
        // With UseManualTime this value, in seconds, is what gets reported, so the wait for the
        // second copy and the clean-up are left out.
        state.SetIterationTime(ms / 1000.0);
        simulated->clearDocuments();
    }
    // The library may call this function several times while it looks for an iteration count; each
    // call overwrites the medians, so the summary shows the last one.
    g_pressToPageMs = median(waits);
    g_pressToPageCpuMs = median(cpu);
}

void BM_PageFloor(benchmark::State &state)
{
    const QString path = sheetPath();
    // Allocated once outside the loop. The 2362 x 3543 sheet is stretched by about 1.6 percent to
    // fill it, so the draw really resamples.
    QImage page(2400, 3600, QImage::Format_RGB32);
    std::vector<double> times;
    std::vector<double> cpu;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = processCpuSeconds();
        QImageReader reader(path);
        const QImage sheet = reader.read();
        QPainter painter(&page);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(page.rect(), sheet);
        painter.end();
        benchmark::DoNotOptimize(page.constBits());
        times.push_back(timer.nsecsElapsed() / 1e6);
        cpu.push_back((processCpuSeconds() - cpuBefore) * 1000);
    }
    g_pageFloorMs = median(times);
    g_pageFloorCpuMs = median(cpu);
}

// The same floor with the sheet decoded by libjpeg-turbo itself (the file read whole, the
// pixels straight into 32-bit RGB, both buffers reused): what the decode can cost at least.
void BM_PageFloorTurbo(benchmark::State &state)
{
    const QString path = sheetPath();
    QImage page(2400, 3600, QImage::Format_RGB32);
    tjhandle handle = tjInitDecompress();
    QByteArray bytes;
    QImage sheet;
    std::vector<double> times;
    std::vector<double> cpu;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = processCpuSeconds();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            state.SkipWithError("cannot read the sheet");
        bytes.resize(file.size());
        file.read(bytes.data(), bytes.size());
        const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
        int width = 0;
        int height = 0;
        int subsampling = 0;
        int colorspace = 0;
        tjDecompressHeader3(handle, data, bytes.size(), &width, &height, &subsampling, &colorspace);
        // Allocates in the first iteration only; afterwards the size matches and the same pixels
        // are overwritten.
        if (sheet.width() != width || sheet.height() != height)
            sheet = QImage(width, height, QImage::Format_RGB32);
        // BGRX is the byte order of Format_RGB32 on a little-endian machine, so no conversion pass
        // follows. The stride is taken from the image, whose rows may be padded.
        tjDecompress2(handle, data, bytes.size(), sheet.bits(), width, int(sheet.bytesPerLine()),
                      height, TJPF_BGRX, 0);
        QPainter painter(&page);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(page.rect(), sheet);
        painter.end();
        benchmark::DoNotOptimize(page.constBits());
        times.push_back(timer.nsecsElapsed() / 1e6);
        cpu.push_back((processCpuSeconds() - cpuBefore) * 1000);
    }
    tjDestroy(handle);
    g_turboFloorMs = median(times);
    g_turboFloorCpuMs = median(cpu);
}

} // namespace

BENCHMARK(BM_PageFloorTurbo)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PageFloor)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PrintPressToPage)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PrintSheet600dpi)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char **argv)
{
    // The platform plugin is chosen while QGuiApplication is constructed, so this has to be set
    // before it. The offscreen plugin needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("BOOTH_PRINTER_STATUS_LIBRARY", "/nonexistent/CyStat64");
    qputenv("QT_LOGGING_RULES", "*.debug=false;*.warning=false");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Printed only when both benchmarks ran. The lower bound of 0.001 ms keeps the ratio from
    // dividing by zero.
    if (g_pressToPageMs > 0 && g_pageFloorMs > 0)
        std::printf("summary: print request to the first page at the spooler: wall %.0f ms, "
                    "process CPU %.0f ms (medians); floor (decode the sheet, draw it over the "
                    "page): wall %.0f ms, CPU %.0f ms; CPU x%.2f\n",
                    g_pressToPageMs, g_pressToPageCpuMs, g_pageFloorMs, g_pageFloorCpuMs,
                    g_pressToPageCpuMs / std::max(g_pageFloorCpuMs, 0.001));
    if (g_pressToPageMs > 0 && g_turboFloorMs > 0)
        std::printf("summary: libjpeg-turbo floor (the sheet decoded by libjpeg-turbo, drawn over "
                    "the page): wall %.0f ms, CPU %.0f ms; print request CPU x%.2f of it\n",
                    g_turboFloorMs, g_turboFloorCpuMs,
                    g_pressToPageCpuMs / std::max(g_turboFloorCpuMs, 0.001));
    return 0;
}
