// Hot paths of the database: cached app-setting reads (any thread may make
// them, many per frame) and photo-row inserts (a session save records each
// shot). Each benchmark prints the time per batch; divide by the batch size
// for one operation.
#include "databasemanager.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <QHash>

#include <cstdio>
#include <ctime>

namespace {

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Thread CPU milliseconds per batch of the last run of each measurement.
double g_readsMs = 0.0;
double g_floorMs = 0.0;

constexpr int kReads = 100000;
constexpr int kPhotos = 10000;

void silence(QtMsgType, const QMessageLogContext &, const QString &) {}

// 100,000 reads of stored and missing keys through the cache.
void BM_CachedSettingReads(benchmark::State &state)
{
    QTemporaryDir dir;
    DatabaseManager db;
    db.initialize(dir.filePath("bench.db"));
    for (int i = 0; i < 100; ++i)
        db.setAppSetting(QStringLiteral("key_%1").arg(i), QStringLiteral("value_%1").arg(i));
    QStringList keys;
    for (int i = 0; i < 128; ++i)
        keys << QStringLiteral("key_%1").arg(i); // 28 of them are not stored
    const double started = threadCpuSeconds();
    for (auto _ : state) {
        qsizetype total = 0;
        for (int i = 0; i < kReads; ++i)
            total += db.getAppSetting(keys.at(i & 127), QStringLiteral("default")).size();
        benchmark::DoNotOptimize(total);
    }
    g_readsMs = (threadCpuSeconds() - started) * 1000.0 / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kReads);
    state.counters["reads_per_batch"] = kReads;
}

// The floor of the cached reads: the same 100,000 lookups in a plain hash of strings, with
// the same default for the missing keys (no lock, no database behind it).
void BM_PlainHashReads(benchmark::State &state)
{
    QHash<QString, QString> table;
    for (int i = 0; i < 100; ++i)
        table.insert(QStringLiteral("key_%1").arg(i), QStringLiteral("value_%1").arg(i));
    QStringList keys;
    for (int i = 0; i < 128; ++i)
        keys << QStringLiteral("key_%1").arg(i);
    const double started = threadCpuSeconds();
    for (auto _ : state) {
        qsizetype total = 0;
        for (int i = 0; i < kReads; ++i)
            total += table.value(keys.at(i & 127), QStringLiteral("default")).size();
        benchmark::DoNotOptimize(total);
    }
    g_floorMs = (threadCpuSeconds() - started) * 1000.0 / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kReads);
    state.counters["reads_per_batch"] = kReads;
}

// 10,000 photo rows, each its own statement as the session save makes them.
void BM_InsertPhotoRows(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto *db = new DatabaseManager;
        db->initialize(dir.filePath("bench.db"));
        EventData event;
        event.name = QStringLiteral("Bench");
        const int eventId = db->createEvent(event);
        state.ResumeTiming();
        for (int i = 0; i < kPhotos; ++i) {
            PhotoData photo;
            photo.eventId = eventId;
            photo.filePath = QStringLiteral("/photos/session_x_photo_%1.jpg").arg(i);
            photo.sessionId = QStringLiteral("session_20250101_120000_%1").arg(i / 8);
            photo.type = QStringLiteral("original");
            db->addPhoto(photo);
        }
        state.PauseTiming();
        delete db;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPhotos);
    state.counters["rows_per_batch"] = kPhotos;
}

} // namespace

BENCHMARK(BM_CachedSettingReads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainHashReads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertPhotoRows)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(silence);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_readsMs > 0.0 && g_floorMs > 0.0)
        std::printf("\nCached setting reads: %.2f ms CPU per %d reads, plain hash floor %.2f ms: "
                    "x%.2f\n",
                    g_readsMs, kReads, g_floorMs, g_readsMs / g_floorMs);
    return 0;
}
