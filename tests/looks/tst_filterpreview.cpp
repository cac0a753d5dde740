/*
 * Drives a FilterManager through its asynchronous preview calls and judges it by the completion
 * signal, the log lines and the pictures left on disk. init() builds a fresh temporary session
 * with two photos, a framed layout and two imported filters, and cleanup() stops the manager
 * before that folder goes. Tests go through request() when one result at a time is enough, and
 * call the manager directly when work has to overlap, be cancelled or fail at once. The captured
 * log is shared state, so it is cleared between requests to tell a cache hit from an earlier miss.
 */
#include "filtermanager.h"
#include "logcapture.h"
#include "lutcache.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QUrl>

#include <memory>

namespace {

// Printer hint that keeps the compositor at the layout's own size (fast);
// the plain hint enlarges the strip to the 600 dpi paper (slow on purpose).
const QString kFastPrinter = QStringLiteral("QW410");
// Tests that overtake or cancel running work use this hint, so that the work lasts long enough to
// be caught in progress.
const QString kSlowPrinter = QStringLiteral("DS-RX1");

// Two points per axis are enough here because both maps are linear: interpolating between the
// eight corners gives c for the identity and 255 - c for the inverting table, which the pixel
// checks rely on.
QByteArray cube(bool inverting)
{
    QByteArray out = "LUT_3D_SIZE 2\n";
    for (int b = 0; b < 2; ++b)
        for (int g = 0; g < 2; ++g)
            for (int r = 0; r < 2; ++r) {
                // Red runs fastest, then green, then blue. The inverting table therefore starts
                // with 1 1 1 and ends with 0 0 0.
                const int v[3] = {r, g, b};
                for (int k = 0; k < 3; ++k)
                    out += QByteArray::number(inverting ? 1 - v[k] : v[k]) + (k < 2 ? " " : "\n");
            }
    return out;
}

// Aborts the whole run when the file cannot be opened, because a test macro would only leave this
// helper and let the test go on without its input. The file is closed on return, so the path can
// be read at once.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(content);
}

// Makes a repeatable picture with mild texture. The seed shifts the pattern and the green level,
// so two photos differ while both stay far from black and white.
QImage photo(int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The remainder lies in 0 to 18, so n runs from -9 to 9 and red stays within 181 to
            // 199. Blue climbs from 110 to 149 across the width.
            const int n = ((x * 31 + y * 17 + seed * 7) % 19) - 9;
            image.setPixel(x, y, qRgb(190 + n, 130 + n + seed, 110 + (x * 40) / width));
        }
    return image;
}

// A timeout marks the test as failed but ends only this helper, so the caller still runs its next
// lines.
void waitForPool()
{
    QVERIFY(QThreadPool::globalInstance()->waitForDone(120000));
    // Delivers what finished tasks may have posted to this thread, so that signal counts taken
    // afterwards include it.
    QCoreApplication::processEvents();
}

} // namespace

// Qt Test runs the private slots in the order declared, with init() and cleanup() around each data
// row. A slot ending in _data supplies the rows for the slot of the same name.
class tst_FilterPreview : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void immediateFailures_data();
    void immediateFailures();
    void filterChangeReusesBaseStrip();
    void cacheTolerance_data();
    void cacheTolerance();
    void deletedBaseStripRebuilds();
    void unparseableSkinColourRebuildsButChangesNothing();
    void noFilterReportsBaseStrip();
    void brokenCubeFails();
    void onlyTheLatestRequestReports();
    void cancelDuringComposeKeepsStrip();
    void perPhotoBrightness_data();
    void perPhotoBrightness();
    void singleImageWithFrame();
    void singleImageFailures();
    void staleSingleImageStaysSilent();

private:
    QString addFilter(const QString &name, const QByteArray &content);
    QVariantList request(const QString &filterId, float brightness,
                         const QString &printer = kFastPrinter, float intensity = 1.0f);

    std::unique_ptr<LogCapture> m_log;
    // Replaced in init(), so strips, filtered pictures and cube files do not carry over from one
    // test to the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FilterManager> m_manager;
    // Results are written into the folder of these photos, which is why the tests look for them
    // under session.
    QStringList m_photos;
    QString m_layout;
    // This and the next field hold ids given out by the import, not filter names. The identity
    // filter is imported first, and immediateFailures() depends on that position.
    QString m_identity;
    QString m_invert;
};

void tst_FilterPreview::initTestCase()
{
    m_log = std::make_unique<LogCapture>();
    // Raises the limit to at least four threads, so that overlapping requests can run side by side
    // even on a machine with one or two cores. A higher limit is left as it is.
    QThreadPool::globalInstance()->setMaxThreadCount(
        std::max(QThreadPool::globalInstance()->maxThreadCount(), 4));
}

void tst_FilterPreview::init()
{
    LogCapture::clear();
    // The table cache is shared by the whole process and outlives the manager, so it is emptied
    // here to start each test without loaded tables.
    LutCache::instance().clear();
    m_dir = std::make_unique<QTemporaryDir>();
    QDir root(m_dir->path());
    root.mkpath("session");
    root.mkpath("layouts");
    m_photos = {root.filePath("session/shot_1.jpg"), root.filePath("session/shot_2.jpg")};
    QVERIFY(photo(640, 480, 1).save(m_photos.at(0), "JPG", 95));
    QVERIFY(photo(640, 480, 2).save(m_photos.at(1), "JPG", 95));

    // A 600 x 900 frame with two transparent windows, and its side file; the
    // file name holds two dots.
    QImage frame(600, 900, QImage::Format_ARGB32);
    frame.fill(qRgb(20, 90, 60));
    QPainter painter(&frame);
    // Source mode replaces the pixels, alpha included. With the default mode, painting a
    // transparent colour would leave the frame opaque and there would be no windows.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Both windows measure 500 x 375, the same 4:3 shape as the 640 x 480 photos. A margin of 50
    // pixels stays opaque around them, and noFilterReportsBaseStrip() probes it.
    painter.fillRect(QRect(50, 50, 500, 375), Qt::transparent);
    painter.fillRect(QRect(50, 475, 500, 375), Qt::transparent);
    painter.end();
    m_layout = root.filePath("layouts/frame.v2.png");
    QVERIFY(frame.save(m_layout));
    QJsonArray slotArray;
    // The slot rectangles repeat the painted windows and have to be changed together with them.
    slotArray.append(QJsonObject{{"id", 1}, {"x", 50}, {"y", 50}, {"width", 500}, {"height", 375}});
    slotArray.append(
        QJsonObject{{"id", 2}, {"x", 50}, {"y", 475}, {"width", 500}, {"height", 375}});
    writeFile(root.filePath("layouts/frame.v2.json"),
              QJsonDocument(QJsonObject{{"slots", slotArray}}).toJson());

    // The manager gets its own folder inside the temporary one, so importing does not touch a real
    // filter library.
    m_manager = std::make_unique<FilterManager>(root.filePath("filters"));
    m_identity = addFilter("identity", cube(false));
    m_invert = addFilter("invert", cube(true));
}

void tst_FilterPreview::cleanup()
{
    // The order matters: tasks must have ended before the folder is removed, or they would read
    // and write files that are disappearing beneath them.
    m_manager.reset(); // waits for its tasks
    waitForPool();
    m_dir.reset();
}

// Imports one cube file and returns its id. A failed import aborts the run, as later requests
// would have no filter to name.
QString tst_FilterPreview::addFilter(const QString &name, const QByteArray &content)
{
    const QString source = m_dir->filePath(name + ".cube");
    writeFile(source, content);
    if (!m_manager->importFilters({source}))
        qFatal("import failed");
    // Takes the last list entry as the new one, which holds as long as imports are appended.
    return m_manager->getFilters().last().toMap().value("id").toString();
}

// Runs one composition request to its end and returns the signal's arguments: success first, then
// the path. After 60 seconds without a signal the list is empty, and value(0).toBool() then reads
// as false instead of crashing the caller. Smoothing is off here, so brightness is the one
// per-photo change.
QVariantList tst_FilterPreview::request(const QString &filterId, float brightness,
                                        const QString &printer, float intensity)
{
    // The spy has to exist before the call, because some failures are reported before the call
    // returns.
    QSignalSpy spy(m_manager.get(), &FilterManager::filterApplyComplete);
    // The layout goes in as a file URL here, while other tests pass a plain path, so both forms
    // are exercised.
    m_manager->applyFilterToCompositionAsync(m_photos, filterId,
                                             QUrl::fromLocalFile(m_layout).toString(), {}, false,
                                             printer, intensity, false, 0.7f, brightness);
    // Results are emitted on the worker thread and recorded at once, so poll
    // rather than wait for a signal that may already be there.
    QElapsedTimer timer;
    timer.start();
    while (spy.isEmpty() && timer.elapsed() < 60000)
        QTest::qWait(5);
    if (spy.isEmpty())
        return {};
    return spy.takeFirst();
}

void tst_FilterPreview::immediateFailures_data()
{
    // The number picks the case in the switch of immediateFailures(); 5 falls through to the
    // default branch.
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("log");
    QTest::newRow("nothing to apply")
        << 0 << "[FilterManager] applyFilterToCompositionAsync: nothing to apply";
    QTest::newRow("unknown filter") << 1 << "[FilterManager] Cube not found for filter: \"nope\"";
    // The id is created at run time, so this row checks only the fixed part of the message.
    QTest::newRow("filter file gone") << 2 << "Cube not found for filter:";
    QTest::newRow("layout without side file") << 3 << "No slots in layout JSON:";
    QTest::newRow("side file without slots") << 4 << "No slots in layout JSON:";
    QTest::newRow("no photos") << 5 << "[FilterManager] No photos to filter";
}

void tst_FilterPreview::immediateFailures()
{
    // Reported before the call returns, with the documented log line; each
    // one still makes earlier requests stale.
    QFETCH(int, failure);
    QFETCH(QString, log);
    QString filterId = m_identity;
    QString layout = m_layout;
    QStringList photos = m_photos;
    float beautyIntensity = 0.7f;
    switch (failure) {
    case 0:
        filterId.clear();
        // Smoothing is requested with the flag below, so this small strength alone has to make it
        // count as off. With the filter id empty, no work remains.
        beautyIntensity = 0.005f; // smoothing counts as off
        break;
    case 1:
        filterId = "nope";
        break;
    case 2:
        // Entry 0 is the identity filter chosen above. Its id stays known to the manager while the
        // file behind it is gone.
        QVERIFY(QFile::remove(m_manager->getFilters().at(0).toMap().value("cubePath").toString()));
        break;
    case 3:
        layout = m_dir->filePath("layouts/plain.png");
        // Only the picture is copied, so no plain.json stands beside it.
        QVERIFY(QFile::copy(m_layout, layout));
        break;
    case 4:
        // Overwrites the side file made in init(); it stays valid JSON but lists no slots.
        writeFile(m_dir->filePath("layouts/frame.v2.json"), "{\"slots\": []}");
        break;
    default:
        photos.clear();
        break;
    }
    // The generation number is what makes older requests stale, so it must rise by one even though
    // this request fails.
    const int before = m_manager->generation();
    QSignalSpy spy(m_manager.get(), &FilterManager::filterApplyComplete);
    m_manager->applyFilterToCompositionAsync(photos, filterId, layout, {}, false, kFastPrinter,
                                             1.0f, true, beautyIntensity);
    // Checked without waiting: the signal has to be there as soon as the call returns.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), false);
    QCOMPARE(spy.at(0).at(1).toString(), QString());
    QCOMPARE(m_manager->generation(), before + 1);
    QVERIFY2(LogCapture::contains(log), qPrintable(LogCapture::lines().join('\n')));
    if (failure == 3)
        QVERIFY(LogCapture::contains(m_dir->filePath("layouts/plain.json")));
    // Gives stray background work time to finish, then counts again to show that the failure is
    // not reported twice.
    waitForPool();
    QCOMPARE(spy.count(), 1);
}

void tst_FilterPreview::filterChangeReusesBaseStrip()
{
    const QVariantList first = request(m_identity, 0.0f);
    QCOMPARE(first.value(0).toBool(), true);
    const QString firstPath = first.value(1).toString();
    // The name carries eight date digits, six time digits and three millisecond digits, so two
    // results within the same millisecond would share a name.
    QVERIFY(QRegularExpression("/session/filtered_\\d{8}_\\d{6}_\\d{3}\\.jpg$")
                .match(firstPath)
                .hasMatch());
    QVERIFY(LogCapture::contains("Base strip cache MISS"));
    QVERIFY(QFile::exists(m_dir->filePath("session/filter_base_strip.jpg")));

    LogCapture::clear();
    QTest::qWait(2); // a new millisecond, so a new file name
    const QVariantList second = request(m_invert, 0.0f);
    QCOMPARE(second.value(0).toBool(), true);
    QVERIFY(LogCapture::contains("[FilterManager] Base strip cache HIT — skipping composite"));
    // The absence of compositor messages shows that composing was really skipped, not merely
    // announced as skipped.
    QVERIFY(!LogCapture::contains("ImageCompositor"));
    // Identity keeps the strip, the inverting table turns it around.
    const QImage strip(m_dir->filePath("session/filter_base_strip.jpg"));
    const QImage same(firstPath);
    const QImage inverted(second.value(1).toString());
    // This point lies near the middle of the upper window. The fast printer keeps the 600 x 900
    // layout size, so layout coordinates can be used directly on the strip.
    const QPoint probe(300, 240);
    // The filtered picture is a second JPEG encoding of the strip, so a few levels of difference
    // are allowed.
    QVERIFY(std::abs(qRed(same.pixel(probe)) - qRed(strip.pixel(probe))) <= 3);
    QVERIFY(std::abs(qRed(inverted.pixel(probe)) - (255 - qRed(strip.pixel(probe)))) <= 3);
    // Intensity 0 leaves the strip's colours.
    const QVariantList third = request(m_invert, 0.0f, kFastPrinter, 0.0f);
    QVERIFY(
        std::abs(qRed(QImage(third.value(1).toString()).pixel(probe)) - qRed(strip.pixel(probe)))
        <= 3);
    // No leftovers of the temporary strip names.
    QCOMPARE(QDir(m_dir->filePath("session")).entryList({"*.part.jpg"}).size(), 0);
}

void tst_FilterPreview::cacheTolerance_data()
{
    QTest::addColumn<float>("first");
    QTest::addColumn<float>("second");
    QTest::addColumn<bool>("hit");
    // A difference of 0.0005 still shares the strip and the next row's 0.002 does not. The last
    // two rows probe the on/off limit: 0.005 counts as off, like 0, while -0.0051 counts as on.
    QTest::newRow("0.3 then 0.3005") << 0.3f << 0.3005f << true;
    QTest::newRow("0.3 then 0.302") << 0.3f << 0.302f << false;
    QTest::newRow("0.005 then 0 (both off)") << 0.005f << 0.0f << true;
    QTest::newRow("0 then -0.0051 (on)") << 0.0f << -0.0051f << false;
}

void tst_FilterPreview::cacheTolerance()
{
    QFETCH(float, first);
    QFETCH(float, second);
    QFETCH(bool, hit);
    QCOMPARE(request(m_identity, first).value(0).toBool(), true);
    // Drops the miss logged by the first request, which would otherwise satisfy the checks below.
    LogCapture::clear();
    // The filter changes together with the brightness, so a hit also shows that the filter is no
    // part of the cache key.
    QCOMPARE(request(m_invert, second).value(0).toBool(), true);
    QCOMPARE(LogCapture::contains("cache HIT"), hit);
    QCOMPARE(LogCapture::contains("cache MISS"), !hit);
}

void tst_FilterPreview::deletedBaseStripRebuilds()
{
    QCOMPARE(request(m_identity, 0.2f).value(0).toBool(), true);
    // The remembered settings still match after this, so the second request must also notice that
    // the file itself is gone.
    QVERIFY(QFile::remove(m_dir->filePath("session/filter_base_strip.jpg")));
    LogCapture::clear();
    QCOMPARE(request(m_identity, 0.2f).value(0).toBool(), true);
    QVERIFY(LogCapture::contains("cache MISS"));
}

void tst_FilterPreview::unparseableSkinColourRebuildsButChangesNothing()
{
    // brighten 0.5 with only an unparseable colour counts as per-photo work
    // (the strip is rebuilt), but finds no target colour and changes nothing.
    auto readStrip = [this] {
        QFile f(m_dir->filePath("session/filter_base_strip.jpg"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    };
    QCOMPARE(request(m_identity, 0.0f).value(0).toBool(), true);
    const QByteArray plain = readStrip();
    LogCapture::clear();
    QSignalSpy spy(m_manager.get(), &FilterManager::filterApplyComplete);
    // With no filter, no smoothing and zero brightness, the skin colour entry is what keeps this
    // request from ending as nothing to apply.
    m_manager->applyFilterToCompositionAsync(m_photos, QString(), m_layout, {}, false, kFastPrinter,
                                             1.0f, false, 0.7f, 0.0f, {"not-a-colour"}, 0.5f);
    QTRY_VERIFY_WITH_TIMEOUT(!spy.isEmpty(), 60000);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
    QVERIFY(LogCapture::contains("cache MISS"));
    // Comparing whole files works because the same pixels encoded with the same settings give the
    // same bytes.
    QCOMPARE(readStrip(), plain);
}

void tst_FilterPreview::noFilterReportsBaseStrip()
{
    // Brightness alone: the base strip itself is the result, and +1.0
    // turns every photo pixel white while the frame keeps its colour.
    const QVariantList result = request(QString(), 1.0f);
    QCOMPARE(result.value(0).toBool(), true);
    QCOMPARE(result.value(1).toString(),
             QDir(m_dir->filePath("session")).filePath("filter_base_strip.jpg"));
    const QImage strip(result.value(1).toString());
    QVERIFY(qGray(strip.pixel(300, 240)) >= 250);
    // Five pixels from the left edge is inside the opaque margin. The frame was filled with red 20
    // and green 90, and the tolerances allow for JPEG loss.
    const QColor frame = strip.pixelColor(5, strip.height() / 2);
    QVERIFY(std::abs(frame.green() - 90) <= 6 && frame.red() < 40);
}

void tst_FilterPreview::brokenCubeFails()
{
    // The import accepts this file, so the damage comes to light when the table is loaded for the
    // request.
    const QString broken = addFilter("broken", QByteArray("LUT_3D_SIZE 2\n\x01\x02 0 0\n"));
    const QVariantList result = request(broken, 0.0f);
    QCOMPARE(result.value(0).toBool(), false);
    QCOMPARE(result.value(1).toString(), QString());
    QVERIFY(LogCapture::contains("[LUT3D] Invalid LUT"));
    // The library keeps working.
    QCOMPARE(request(m_identity, 0.0f).value(0).toBool(), true);
}

void tst_FilterPreview::onlyTheLatestRequestReports()
{
    QSignalSpy spy(m_manager.get(), &FilterManager::filterApplyComplete);
    // The two requests differ in brightness as well as in filter, so the strip left in the cache
    // tells which of them was recorded.
    m_manager->applyFilterToCompositionAsync(m_photos, m_identity, m_layout, {}, false,
                                             kSlowPrinter, 1.0f, false, 0.7f, 0.1f);
    m_manager->applyFilterToCompositionAsync(m_photos, m_invert, m_layout, {}, false, kSlowPrinter,
                                             1.0f, false, 0.7f, 0.4f);
    waitForPool();
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 60000);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
    // Leaves time for a late signal from the overtaken request before counting again.
    QTest::qWait(50);
    QCOMPARE(spy.count(), 1);
    // Only the current request leaves a filtered picture, under its final name.
    const QStringList filtered = QDir(m_dir->filePath("session")).entryList({"filtered_*"});
    QVERIFY(filtered.size() <= 1);
    QCOMPARE(QDir(m_dir->filePath("session")).entryList({"*.part.jpg"}).size(), 0);
    QCOMPARE(QFileInfo(spy.at(0).at(1).toString()).fileName(), filtered.value(0));
    // The cache holds the second request's strip.
    LogCapture::clear();
    // Brightness 0.4 belongs to the second request. Had the strip for 0.1 been recorded last, this
    // would be a miss.
    QCOMPARE(request(m_identity, 0.4f, kSlowPrinter).value(0).toBool(), true);
    QVERIFY(LogCapture::contains("cache HIT"));
}

void tst_FilterPreview::cancelDuringComposeKeepsStrip()
{
    // A finished strip for brightness 0.2, then a slow rebuild for 0.6 that
    // is cancelled while it composes: no signal, and neither the strip file
    // nor the cache record is replaced by the stale rebuild.
    QCOMPARE(request(m_identity, 0.2f, kSlowPrinter).value(0).toBool(), true);
    const QString base = m_dir->filePath("session/filter_base_strip.jpg");
    const QByteArray before = [&] {
        QFile f(base);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();

    LogCapture::clear();
    QSignalSpy spy(m_manager.get(), &FilterManager::filterApplyComplete);
    // Smoothing at 0.9 adds per-photo work, which widens the time span in which the cancel can
    // land.
    m_manager->applyFilterToCompositionAsync(m_photos, m_identity, m_layout, {}, false,
                                             kSlowPrinter, 1.0f, true, 0.9f, 0.6f);
    QElapsedTimer timer;
    timer.start();
    // The miss message marks the moment when the rebuild has been decided on. Cancelling earlier
    // could stop the request before it composes, and the check for a temporary name would fail.
    while (!LogCapture::contains("cache MISS") && timer.elapsed() < 30000)
        QThread::usleep(200);
    m_manager->cancelPendingFilter();
    waitForPool();
    QTest::qWait(50);
    QCOMPARE(spy.count(), 0);
    // The stale rebuild did finish composing, under its own temporary name.
    QVERIFY(LogCapture::contains(".part.jpg"));
    QFile after(base);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), before);
    QCOMPARE(QDir(m_dir->filePath("session")).entryList({"*.part.jpg"}).size(), 0);

    LogCapture::clear();
    // A hit at 0.2 shows that the record still describes the strip that was compared byte for byte
    // above.
    QCOMPARE(request(m_invert, 0.2f, kSlowPrinter).value(0).toBool(), true);
    QVERIFY(LogCapture::contains("cache HIT"));
}

void tst_FilterPreview::perPhotoBrightness_data()
{
    QTest::addColumn<float>("brightness");
    QTest::addColumn<int>("expected");
    QTest::newRow("+1 adds 255") << 1.0f << 255;
    QTest::newRow("-1 subtracts 255") << -1.0f << 0;
    // The amount is cut to a whole number, not rounded: 0.3 x 255 = 76.5 becomes 76, and 100 + 76
    // = 176. Likewise -0.0051 x 255 is about -1.3 and becomes -1. Sums outside 0 to 255 are
    // clamped, as the first two rows show.
    QTest::newRow("0.3 adds 76") << 0.3f << 176;
    QTest::newRow("-0.0051 subtracts 1") << -0.0051f << 99;
}

void tst_FilterPreview::perPhotoBrightness()
{
    QFETCH(float, brightness);
    QFETCH(int, expected);
    FilterManager::PhotoAdjustments adjust;
    adjust.brightnessOn = true;
    adjust.brightness = brightness;
    QImage image(4, 4, QImage::Format_RGB888);
    image.fill(QColor(100, 100, 100));
    // The returned function changes the image in place and also converts it, here from RGB888 to
    // ARGB32. A null image has to pass through unchanged.
    FilterManager::perPhotoAdjust(adjust)(image);
    QCOMPARE(image.format(), QImage::Format_ARGB32);
    QCOMPARE(qRed(image.pixel(1, 1)), expected);
    QCOMPARE(qAlpha(image.pixel(1, 1)), 255);
    QImage null;
    FilterManager::perPhotoAdjust(adjust)(null);
    QVERIFY(null.isNull());
}

void tst_FilterPreview::singleImageWithFrame()
{
    // Where the frame is opaque the image stays unfiltered; where it is
    // clear it is filtered; half-transparent edges blend the two.
    QImage shot(200, 100, QImage::Format_ARGB32);
    shot.fill(qRgb(200, 100, 40));
    const QString shotPath = m_dir->filePath("session/test.shot.png");
    QVERIFY(shot.save(shotPath));
    QImage frame(200, 100, QImage::Format_ARGB32);
    frame.fill(Qt::transparent);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            // Three bands result: x below 20 is opaque, 20 to 39 has alpha 100, and the rest is
            // clear. The frame is black, so a result without black shows that only its alpha is
            // used, as a mask.
            if (x < 20)
                frame.setPixel(x, y, qRgba(0, 0, 0, 255));
            else if (x < 40)
                frame.setPixel(x, y, qRgba(0, 0, 0, 100));
        }
    const QString framePath = m_dir->filePath("layouts/overlay.png");
    QVERIFY(frame.save(framePath));

    QSignalSpy spy(m_manager.get(), &FilterManager::filterApplyComplete);
    m_manager->applyFilterAsync(QUrl::fromLocalFile(shotPath).toString(), m_invert, framePath);
    QTRY_VERIFY_WITH_TIMEOUT(!spy.isEmpty(), 30000);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
    const QString out = spy.at(0).at(1).toString();
    // The name is cut at its first dot, so test.shot.png gives test_filtered.png.
    QCOMPARE(out, m_dir->filePath("session/test_filtered.png"));
    QVERIFY(LogCapture::contains("[FilterManager] Filter applied:"));
    const QImage result = QImage(out).convertToFormat(QImage::Format_ARGB32);
    // PNG is lossless, so these comparisons can be exact.
    QCOMPARE(result.pixel(5, 50), qRgb(200, 100, 40));
    QCOMPARE(result.pixel(100, 50), qRgb(55, 155, 215));
    // (untouched x a + filtered x (255 - a)) / 255 with a = 100
    QCOMPARE(result.pixel(30, 50), qRgb((200 * 100 + 55 * 155) / 255, (100 * 100 + 155 * 155) / 255,
                                        (40 * 100 + 215 * 155) / 255));

    // Without a frame the whole image is filtered.
    spy.clear();
    m_manager->applyFilterAsync(shotPath, m_invert, QString());
    QTRY_VERIFY_WITH_TIMEOUT(!spy.isEmpty(), 30000);
    // The same point was covered by the opaque band in the first run and is now inverted.
    QCOMPARE(QImage(spy.at(0).at(1).toString()).pixel(5, 50), qRgb(55, 155, 215));
}

void tst_FilterPreview::singleImageFailures()
{
    QSignalSpy spy(m_manager.get(), &FilterManager::filterApplyComplete);
    const int before = m_manager->generation();
    m_manager->applyFilterAsync("file:///nowhere/x.jpg", "unknown");
    QCOMPARE(spy.count(), 1); // synchronous, with the caller's path
    QCOMPARE(spy.at(0).at(1).toString(), QString("file:///nowhere/x.jpg"));
    QCOMPARE(m_manager->generation(), before); // a failed lookup makes nothing stale

    spy.clear();
    m_manager->applyFilterAsync(m_dir->filePath("session/missing.jpg"), m_identity);
    QTRY_VERIFY_WITH_TIMEOUT(!spy.isEmpty(), 30000);
    QCOMPARE(spy.at(0).at(0).toBool(), false);
    // A failed single-image request hands back the path it was given, whereas a failed composition
    // reports an empty one.
    QCOMPARE(spy.at(0).at(1).toString(), m_dir->filePath("session/missing.jpg"));
    QVERIFY(LogCapture::contains("[FilterManager] Cannot load image:"));
}

void tst_FilterPreview::staleSingleImageStaysSilent()
{
    // A large test shot: a cancel, or a composition request that fails at
    // once, makes the running single-image request stop without a signal.
    const QString big = m_dir->filePath("session/big.png");
    // Six million pixels keep the task busy while the next call makes it stale.
    QVERIFY(photo(3000, 2000, 3).save(big));
    for (int way = 0; way < 2; ++way) {
        QSignalSpy spy(m_manager.get(), &FilterManager::filterApplyComplete);
        m_manager->applyFilterAsync(big, m_invert);
        if (way == 0)
            m_manager->cancelPendingFilter();
        else
            m_manager->applyFilterToCompositionAsync({}, QString(), m_layout, {}, false,
                                                     kFastPrinter);
        waitForPool();
        QTest::qWait(20);
        QCOMPARE(spy.count(), way == 0 ? 0 : 1); // only the immediate failure
        // The stale task must not leave its output behind either. The second pass also depends on
        // the first having left none.
        QVERIFY(!QFile::exists(m_dir->filePath("session/big_filtered.png")));
    }
}

// A core application without a GUI is enough, since pictures are only painted in memory and
// stored. The moc output is included below because the Q_OBJECT class is defined in this source
// file.
QTEST_GUILESS_MAIN(tst_FilterPreview)
#include "tst_filterpreview.moc"
