// The composition service end to end: a real database, a
// generated layout with its side file, answers by signal on the GUI thread.
#include "compositionjobs.h"
#include "compositionservice.h"
#include "cutcanvasbuilder.h"
#include "databasemanager.h"
#include "datetimeoverlay.h"
#include "fixtures.h"
#include "memoryrelease.h"
#include "printerconfig.h"
#include "printermanager.h"
#include "qroverlay.h"
#include "simulatedspooler.h"
#include "stripjobqueue.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <memory>

#if defined(Q_OS_UNIX)
#include <sched.h>
#endif

using namespace fixtures;

namespace {

// How long a test waits for a composition job's answer: a job takes a second alone and a
// minute at a load average of 60 on 8 cores; this only cuts off a job that never answers.
constexpr int kJobCutOffMs = 180000;

} // namespace

class tst_CompositionFacade : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void asyncCollageWritesOneRowAndAnswersOnce();
    void asyncCollageWithoutRow();
    void failuresAnswerAtOnce();
    void synchronousForms();
    void noCutPreview();
    void uncutStripsOneAtATimeAndNotAwaited();
    void freedMemoryGoesBackOnceTheWorkSettles();
    void cutSheetBringsItsPrintStrip();
    void cutFromStrip();
    void qrOverlayCutSheetRecorded();
    void qrAndDateTimeSignals();
    void printSheetMatchesTheSteps_data();
    void printSheetMatchesTheSteps();
    void printSheetGoesToThePrinterBeforeItsFiles();
    void collageRowsByPath();

private:
    int collageRows(int eventId) const;

    QTemporaryDir *m_dir = nullptr;
    std::unique_ptr<DatabaseManager> m_db;
    std::unique_ptr<CompositionService> m_manager;
    int m_eventId = 0;
    QStringList m_photos;
};

void tst_CompositionFacade::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    m_db = std::make_unique<DatabaseManager>(QStringLiteral("facade_test"));
    QVERIFY(m_db->initialize(m_dir->filePath(QStringLiteral("booth.db"))));
    m_manager = std::make_unique<CompositionService>(m_db.get());

    const QList<QRect> windows{QRect(40, 40, 520, 700), QRect(40, 900, 520, 700)};
    const QString layout = writeLayout(m_dir->path(), QStringLiteral("frame"), QSize(600, 1800),
                                       windows);
    EventData event;
    event.name = QStringLiteral("Gala");
    event.selectedLayout = QStringLiteral("file://") + layout;
    event.finalPath = m_dir->filePath(QStringLiteral("Final"));
    event.autoCut = true;
    m_eventId = m_db->createEvent(event);
    QVERIFY(m_eventId > 0);
    m_photos = {writeSolid(m_dir->path(), QStringLiteral("a.png"), QSize(80, 60), Qt::red),
                writeSolid(m_dir->path(), QStringLiteral("b.png"), QSize(80, 60), Qt::blue)};
}

void tst_CompositionFacade::cleanup()
{
    m_manager.reset();
    m_db.reset();
    QSqlDatabase::removeDatabase(QStringLiteral("facade_test"));
    delete m_dir;
    m_dir = nullptr;
}

int tst_CompositionFacade::collageRows(int eventId) const
{
    int n = 0;
    for (const PhotoData &photo : m_db->getPhotos(eventId))
        n += photo.type == QLatin1String("collage") ? 1 : 0;
    return n;
}

void tst_CompositionFacade::asyncCollageWritesOneRowAndAnswersOnce()
{
    QSignalSpy ready(m_manager.get(), &CompositionService::collageReady);
    m_manager->processCollageWithTransformsAsync(m_eventId, m_photos, {}, QStringLiteral("s1"));
    QCOMPARE(ready.size(), 0); // composed on the pool
    QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 1, kJobCutOffMs);
    const QString url = ready.at(0).at(0).toString();
    QVERIFY(url.startsWith(QLatin1String("file:///")));
    const QString path = QUrl(url).toLocalFile();
    QCOMPARE(QFileInfo(path).absolutePath(), m_dir->filePath(QStringLiteral("Final")));
    // No printer configuration: no cutting, the single sheet of the strip.
    QVERIFY(QImageReader(path).size().isValid());
    QCOMPARE(collageRows(m_eventId), 1);
    QCOMPARE(m_db->getPhotos(m_eventId).first().filePath, path);
    QTest::qWait(50);
    QCOMPARE(ready.size(), 1);
}

void tst_CompositionFacade::asyncCollageWithoutRow()
{
    QSignalSpy ready(m_manager.get(), &CompositionService::collageReady);
    m_manager->processCollageWithTransformsAsync(m_eventId, m_photos, {}, QString(), false);
    QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 1, kJobCutOffMs);
    QVERIFY(!ready.at(0).at(0).toString().isEmpty());
    QCOMPARE(collageRows(m_eventId), 0);
}

void tst_CompositionFacade::failuresAnswerAtOnce()
{
    QSignalSpy ready(m_manager.get(), &CompositionService::collageReady);
    QSignalSpy preview(m_manager.get(), &CompositionService::previewReady);
    QSignalSpy qrLocal(m_manager.get(), &CompositionService::qrLocalReady);
    QSignalSpy saved(m_manager.get(), &CompositionService::qrCodeSaved);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Empty photo list"));
    m_manager->processCollageWithTransformsAsync(m_eventId, {}, {});
    QCOMPARE(ready.size(), 1);
    QCOMPARE(ready.at(0).at(0).toString(), QString());

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("No layout for event 999"));
    m_manager->processCollageWithTransformsAsync(999, m_photos, {});
    QCOMPARE(ready.size(), 2);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("processCollageNoCut: No layout"));
    m_manager->processCollageNoCutAsync(999, m_photos, {}, QStringLiteral("session_b"));
    QCOMPARE(preview.size(), 1);
    QCOMPARE(preview.at(0).at(1).toString(), QStringLiteral("session_b"));

    m_manager->downloadQrAsync(QString(), QStringLiteral("s"));
    QCOMPARE(qrLocal.size(), 1);
    QCOMPARE(qrLocal.at(0).at(0).toString(), QString());

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("saveQrCode: qrUrl is empty"));
    m_manager->saveQrCode(QString(), QStringLiteral("Gala"));
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved.at(0).at(0).toBool(), false);

    // Without a printer manager no card is drawn or written.
    const QStringList cardsBefore = QDir::temp().entryList({QStringLiteral("qr_print_*.jpg")});
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("printQrCode: PrinterManager not set"));
    m_manager->printQrCode(QStringLiteral("https://gallery.example/x"), QStringLiteral("Gala"));
    QTest::qWait(100);
    QCOMPARE(QDir::temp().entryList({QStringLiteral("qr_print_*.jpg")}), cardsBefore);

    // A shot that cannot be read: a failed result, never a blank window.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Failed to load photo"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Unreadable photo"));
    QCOMPARE(m_manager->processCollage(m_eventId, {m_dir->filePath(QStringLiteral("x.jpg"))}),
             QString());
    QCOMPARE(collageRows(m_eventId), 0);
}

void tst_CompositionFacade::synchronousForms()
{
    const QString url = m_manager->processCollage(m_eventId, m_photos, QStringLiteral("s2"));
    QVERIFY(QFileInfo::exists(QUrl(url).toLocalFile()));
    const QString withTransforms = m_manager->processCollageWithTransforms(
        m_eventId, m_photos, {QVariantMap{{"scale", 2.0}}}, QStringLiteral("s2"));
    QVERIFY(QFileInfo::exists(QUrl(withTransforms).toLocalFile()));
    QVERIFY(url != withTransforms);
    QCOMPARE(collageRows(m_eventId), 2);
}

// Each uncut strip names the visit that asked for it, whichever order the
// strips come back in: a page takes only its own visit's.
void tst_CompositionFacade::noCutPreview()
{
    QSignalSpy preview(m_manager.get(), &CompositionService::previewReady);
    m_manager->processCollageNoCutAsync(m_eventId, m_photos, {}, QStringLiteral("session_a"));
    const QVariantList moved{QVariantMap{{QStringLiteral("scale"), 1.5}}};
    m_manager->processCollageNoCutAsync(m_eventId, m_photos, moved, QStringLiteral("session_b"));
    QTRY_COMPARE_WITH_TIMEOUT(preview.size(), 2, kJobCutOffMs);
    QStringList visits;
    QStringList paths;
    for (const QList<QVariant> &answer : preview) {
        visits << answer.at(1).toString();
        const QString path = QUrl(answer.at(0).toString()).toLocalFile();
        QVERIFY(QFileInfo(path).fileName().startsWith(QLatin1String("preview_")));
        QCOMPARE(QImageReader(path).size(), QSize(3543, 10629));
        paths << path;
    }
    visits.sort();
    QCOMPARE(visits, QStringList({QStringLiteral("session_a"), QStringLiteral("session_b")}));
    QVERIFY(paths.at(0) != paths.at(1));
    QCOMPARE(collageRows(m_eventId), 0);
}

// The uncut strips of several visits made in the background (after their prints) and asked for
// at once are made one after another, each in the idle class; the service going (the program
// ending) does not wait for one being made.
void tst_CompositionFacade::uncutStripsOneAtATimeAndNotAwaited()
{
    QSemaphore entered;
    QSemaphore gate;
    std::atomic<int> mostRunning{0};
    std::atomic<int> notIdle{0};
    StripJobQueue::setBeforeEachJob([&]() {
        mostRunning = std::max(mostRunning.load(), StripJobQueue::runningCount());
#if defined(Q_OS_UNIX) && defined(SCHED_IDLE)
        if (sched_getscheduler(0) != SCHED_IDLE)
            ++notIdle;
        // Checked: the composition itself goes on at normal priority, so that the test does
        // not wait for what a loaded machine leaves to the idle class.
        sched_param normal{};
        sched_setscheduler(0, SCHED_OTHER, &normal);
#endif
        entered.release();
        gate.acquire();
    });
    const auto unhook = qScopeGuard([] { StripJobQueue::setBeforeEachJob({}); });

    QSignalSpy preview(m_manager.get(), &CompositionService::previewReady);
    for (const char *visit : {"s1", "s2", "s3"})
        m_manager->processCollageNoCutAsync(m_eventId, m_photos, {}, QString::fromLatin1(visit),
                                            true);
    for (int made = 0; made < 3; ++made) {
        QVERIFY(entered.tryAcquire(1, kJobCutOffMs));
        QCOMPARE(StripJobQueue::runningCount(), 1);
        gate.release();
        QTRY_COMPARE_WITH_TIMEOUT(preview.size(), made + 1, kJobCutOffMs);
    }
    QCOMPARE(mostRunning.load(), 1);
    QCOMPARE(notIdle.load(), 0);
    for (const QList<QVariant> &answer : preview)
        QVERIFY(QFileInfo::exists(QUrl(answer.at(0).toString()).toLocalFile()));

    // A strip held half-way: the service goes at once, the strip is left to its thread.
    m_manager->processCollageNoCutAsync(m_eventId, m_photos, {}, QStringLiteral("s4"), true);
    QVERIFY(entered.tryAcquire(1, kJobCutOffMs));
    m_manager.reset();
    QCOMPARE(StripJobQueue::runningCount(), 1);
    gate.release();
    QTRY_COMPARE_WITH_TIMEOUT(StripJobQueue::runningCount(), 0, kJobCutOffMs);
    QCOMPARE(preview.size(), 3);
}

// Once the last job has answered and no other comes for a moment, the memory freed by the
// pictures goes back to the system; not while work is still coming.
void tst_CompositionFacade::freedMemoryGoesBackOnceTheWorkSettles()
{
    const int before = MemoryRelease::releases();
    QSignalSpy ready(m_manager.get(), &CompositionService::collageReady);
    m_manager->processCollageWithTransformsAsync(m_eventId, m_photos, {}, QStringLiteral("s1"));
    QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 1, kJobCutOffMs);
    // A second job asked for at once: nothing is released between the two.
    m_manager->processCollageWithTransformsAsync(m_eventId, m_photos, {}, QStringLiteral("s1"));
    QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 2, kJobCutOffMs);
    QTRY_COMPARE_WITH_TIMEOUT(MemoryRelease::releases(), before + 1, kJobCutOffMs);
}

// A tall strip's cut sheet is made with its strip at print size; the page
// asking for that strip next gets the file, without a second composition of
// the same photos. Other photos (or a photo file replaced) are composed.
void tst_CompositionFacade::cutSheetBringsItsPrintStrip()
{
    PrinterConfig config;
    config.setSelectedPrinter(QStringLiteral("DS-RX1"));
    config.setCutMode(true);
    m_manager->setPrinterConfig(&config);
    const QString final = m_dir->filePath(QStringLiteral("Final"));

    QSignalSpy ready(m_manager.get(), &CompositionService::collageReady);
    m_manager->processCollageWithTransformsAsync(m_eventId, m_photos, {}, QStringLiteral("s1"));
    QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 1, kJobCutOffMs);
    const QString sheet = QUrl(ready.at(0).at(0).toString()).toLocalFile();
    QCOMPARE(QImageReader(sheet).size(), QSize(2480, 3688));
    const QStringList made = QDir(final).entryList({QStringLiteral("preview_*_print.jpg")});
    QCOMPARE(made.size(), 1);

    auto *jobs = m_manager->findChild<CompositionJobs *>();
    QVERIFY(jobs);
    QSignalSpy strip(m_manager.get(), &CompositionService::printStripComposed);
    m_manager->composePrintStripAsync(m_eventId, m_photos, {}, QStringLiteral("s1"));
    QCOMPARE(jobs->pendingCount(), 0); // nothing composed again
    QCOMPARE(strip.size(), 0);         // answered after the call, as a composition is
    QTRY_COMPARE_WITH_TIMEOUT(strip.size(), 1, kJobCutOffMs);
    QCOMPARE(strip.at(0).at(1).toString(), QStringLiteral("s1"));
    QCOMPARE(QUrl(strip.at(0).at(0).toString()).toLocalFile(), QDir(final).filePath(made.at(0)));
    QCOMPARE(QImageReader(QDir(final).filePath(made.at(0))).size(), QSize(1240, 3720));
    // The session asks for it at once, to show it from the start; other moves have none.
    QCOMPARE(QUrl(m_manager->keptPrintStrip(m_eventId, m_photos, {})).toLocalFile(),
             QDir(final).filePath(made.at(0)));
    const QVariantList moved{QVariantMap{{QStringLiteral("scale"), 1.5},
                                         {QStringLiteral("tx"), 0.1},
                                         {QStringLiteral("ty"), 0.0}}};
    QCOMPARE(m_manager->keptPrintStrip(m_eventId, m_photos, moved), QString());

    // The same paths with another picture in one of them: composed anew.
    QTest::qWait(20); // a modification time the file system tells apart
    writeSolid(m_dir->path(), QStringLiteral("a.png"), QSize(80, 60), Qt::green);
    QCOMPARE(m_manager->keptPrintStrip(m_eventId, m_photos, {}), QString());
    m_manager->composePrintStripAsync(m_eventId, m_photos, {}, QStringLiteral("s2"));
    QCOMPARE(jobs->pendingCount(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(strip.size(), 2, kJobCutOffMs);
    QCOMPARE(strip.at(1).at(1).toString(), QStringLiteral("s2"));
    const QString again = QUrl(strip.at(1).at(0).toString()).toLocalFile();
    QVERIFY(!again.isEmpty());
    QVERIFY(again != QDir(final).filePath(made.at(0)));
    m_manager->setPrinterConfig(nullptr);
}

void tst_CompositionFacade::cutFromStrip()
{
    const QString strip = writeSolid(m_dir->path(), QStringLiteral("my strip.jpg"),
                                     QSize(600, 1200), Qt::green, "JPG");
    const QString url = QStringLiteral("file://") + QString(strip).replace(' ', "%20");
    const QString sheet = m_manager->composeCutFromStrip(url, m_eventId);
    QCOMPARE(QFileInfo(QUrl(sheet).toLocalFile()).absolutePath(),
             m_dir->filePath(QStringLiteral("Final")));
    QCOMPARE(QImageReader(QUrl(sheet).toLocalFile()).size(), QSize(2480, 3688));
    QCOMPARE(collageRows(m_eventId), 1);

    // An event that does not exist: beside the strip, no row.
    const QString beside = m_manager->composeCutFromStrip(strip, 4242);
    QCOMPARE(QFileInfo(QUrl(beside).toLocalFile()).absolutePath(), m_dir->path());
    QCOMPARE(collageRows(4242), 0);
}

void tst_CompositionFacade::qrOverlayCutSheetRecorded()
{
    const QString strip = writeSolid(m_dir->path(), QStringLiteral("strip.png"), QSize(600, 1200),
                                     Qt::white);
    QSignalSpy overlay(m_manager.get(), &CompositionService::qrOverlayReady);
    m_manager->applyQrOverlayAsync(strip, QStringLiteral("image://qrgen/abc"),
                                   QStringLiteral("qw410cut"), 0.1, 0.1, 0.2, m_eventId);
    QTRY_COMPARE_WITH_TIMEOUT(overlay.size(), 1, kJobCutOffMs);
    QVERIFY(overlay.at(0).at(1).toBool());
    const QString cut = QUrl(overlay.at(0).at(0).toString()).toLocalFile();
    QVERIFY(QFileInfo(cut).fileName().startsWith(QLatin1String("collage_cut_")));
    QCOMPARE(collageRows(m_eventId), 1);

    // Without an event id nothing is recorded.
    m_manager->applyQrOverlayAsync(strip, QStringLiteral("image://qrgen/abc"),
                                   QStringLiteral("qw410cut"), 0.1, 0.1, 0.2);
    QTRY_COMPARE_WITH_TIMEOUT(overlay.size(), 2, kJobCutOffMs);
    QCOMPARE(collageRows(m_eventId), 1);
}

void tst_CompositionFacade::qrAndDateTimeSignals()
{
    QSignalSpy qrLocal(m_manager.get(), &CompositionService::qrLocalReady);
    m_manager->downloadQrAsync(QStringLiteral("https://gallery.example/x"),
                               QStringLiteral("facade_session"));
    QTRY_COMPARE_WITH_TIMEOUT(qrLocal.size(), 1, 10000);
    const QString qrFile = QUrl(qrLocal.at(0).at(0).toString()).toLocalFile();
    QVERIFY(QFileInfo::exists(qrFile));
    QFile::remove(qrFile);

    QSignalSpy dateTime(m_manager.get(), &CompositionService::dateTimeOverlayReady);
    const QString picture = writeSolid(m_dir->path(), QStringLiteral("p.jpg"), QSize(300, 400),
                                       Qt::darkGray, "JPG");
    m_manager->applyDateTimeOverlayAsync(picture, 0.5, 0.9, 0.04, "#ffffff", "#ffffff", "#ffffff",
                                         "#ffffff", "/", "10:00", "1", "2", "2026");
    QTRY_COMPARE_WITH_TIMEOUT(dateTime.size(), 1, 10000);
    QVERIFY(dateTime.at(0).at(1).toBool());
    QVERIFY(dateTime.at(0).at(0).toString().endsWith(QLatin1String("p_dt.jpg")));

    QSignalSpy saved(m_manager.get(), &CompositionService::qrCodeSaved);
    m_manager->saveQrCode(QStringLiteral("https://gallery.example/x"), QStringLiteral("Gala"));
    QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 1, 10000);
    QVERIFY(saved.at(0).at(0).toBool());
    QVERIFY(QFileInfo::exists(saved.at(0).at(1).toString()));
}

namespace {

// A strip like a photo strip (colour ramps, a few large shapes), as a JPEG.
QString writeDetailedStrip(const QString &dir, const QString &name)
{
    QImage strip(400, 1200, QImage::Format_RGB32);
    for (int y = 0; y < strip.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(strip.scanLine(y));
        for (int x = 0; x < strip.width(); ++x)
            line[x] = qRgb(x * 255 / 400, y * 255 / 1200, 90);
    }
    QPainter painter(&strip);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(230, 200, 40));
    painter.drawEllipse(QRect(60, 300, 280, 280));
    painter.fillRect(QRect(40, 700, 320, 200), QColor(40, 60, 120));
    painter.end();
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(name);
    strip.save(path, "JPG", 95);
    return path;
}

// Largest and mean channel difference of two pictures of one size (-1 when they differ).
int channelDifference(const QImage &a, const QImage &b, double *mean)
{
    if (a.size() != b.size() || a.isNull())
        return -1;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int worst = 0;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const int d = std::max({std::abs(qRed(p[col]) - qRed(q[col])),
                                    std::abs(qGreen(p[col]) - qGreen(q[col])),
                                    std::abs(qBlue(p[col]) - qBlue(q[col]))});
            worst = std::max(worst, d);
            sum += d;
        }
    }
    *mean = sum / (double(x.width()) * x.height());
    return worst;
}

} // namespace

// The stamps and the sheet made in one job in memory give the files the steps
// give one after the other (QR overlay, date-time overlay, cut sheet), with the
// same names, and the same pixels within what the steps' own JPEG round trips
// change; a step that fails is reported and left out, as the steps do.
void tst_CompositionFacade::printSheetMatchesTheSteps_data()
{
    QTest::addColumn<bool>("qr");
    QTest::addColumn<bool>("qrWorks");
    QTest::addColumn<bool>("dateTime");
    QTest::addColumn<QString>("sheet");

    QTest::newRow("QR and date on a cut strip") << true << true << true << "cut";
    QTest::newRow("QR on a cut strip") << true << true << false << "cut";
    QTest::newRow("date on a single strip") << false << false << true << "strip";
    QTest::newRow("QR and date on a collage") << true << true << true << "";
    QTest::newRow("QR fails, date on a cut strip") << true << false << true << "cut";
    QTest::newRow("QR fails alone on a cut strip: the collage") << true << false << false << "cut";
}

void tst_CompositionFacade::printSheetMatchesTheSteps()
{
    QFETCH(bool, qr);
    QFETCH(bool, qrWorks);
    QFETCH(bool, dateTime);
    QFETCH(QString, sheet);

    const QString qrSource = !qr       ? QString()
                             : qrWorks ? QStringLiteral("image://qrgen/https://gallery.example/s1")
                                       : QStringLiteral("file:///nowhere/qr.png");
    const double qrX = 0.1, qrY = 0.05, qrSize = 0.3;
    DateTimeOverlayRequest d;
    d.xNorm = 0.5;
    d.yNorm = 0.95;
    d.fontSizeNorm = 0.03;
    d.colorTime = d.colorDay = d.colorMonth = d.colorYear = QStringLiteral("#ffffff");
    d.separator = QStringLiteral("/");
    d.timeStr = QStringLiteral("10:00");
    d.dayStr = QStringLiteral("18");
    d.monthStr = QStringLiteral("12");
    d.yearStr = QStringLiteral("2026");

    // The steps, one after the other, on their own copy.
    const QString stepsDir = m_dir->filePath(QStringLiteral("steps"));
    QString image = writeDetailedStrip(stepsDir, QStringLiteral("strip_print.jpg"));
    bool stamped = false;
    QString stepsQr;
    if (qr) {
        const QString out = QrOverlay::applySingle(image, qrSource, qrX, qrY, qrSize);
        if (out != image) {
            image = QUrl(out).toLocalFile();
            stepsQr = image;
            stamped = true;
        }
    }
    if (dateTime) {
        d.imagePath = image;
        const DateTimeOverlay::Result r = DateTimeOverlay::apply(d);
        QVERIFY(r.success);
        image = QUrl(r.path).toLocalFile();
        stamped = true;
    }
    QString stepsSheet;
    if (sheet == QLatin1String("strip") || (sheet == QLatin1String("cut") && stamped))
        stepsSheet = CutCanvasBuilder::composeCutCanvas(image, stepsDir, {});
    else if (sheet.isEmpty() && stamped)
        stepsSheet = image;

    // The one job, on another copy, with no printer manager: the files are
    // there when it answers.
    const QString jobDir = m_dir->filePath(QStringLiteral("job"));
    const QString strip = writeDetailedStrip(jobDir, QStringLiteral("strip_print.jpg"));
    QSignalSpy ready(m_manager.get(), &CompositionService::printSheetReady);
    QVariantMap date;
    if (dateTime)
        date = {{"cx", d.xNorm},
                {"cy", d.yNorm},
                {"font", d.fontSizeNorm},
                {"color", d.colorTime},
                {"separator", d.separator},
                {"time", d.timeStr},
                {"day", d.dayStr},
                {"month", d.monthStr},
                {"year", d.yearStr},
                {"count", 1},
                {"vertical", false}};
    m_manager->printSheetAsync(QStringLiteral("file://") + strip, qrSource,
                               QStringLiteral("single"), qrX, qrY, qrSize, date, sheet, -1);
    QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 1, kJobCutOffMs);
    const QString printed = ready.at(0).at(0).toString();
    QCOMPARE(ready.at(0).at(1).toBool(), qr && !qrWorks);
    QCOMPARE(ready.at(0).at(2).toBool(), false);
    QCOMPARE(ready.at(0).at(3).toBool(), false);
    QCOMPARE(printed.isEmpty(), stepsSheet.isEmpty());

    // The same files beside the strip, by name.
    const QStringList names{QStringLiteral("strip_print_qr.jpg"),
                            QStringLiteral("strip_print_qr_dt.jpg"),
                            QStringLiteral("strip_print_dt.jpg")};
    for (const QString &name : names)
        QCOMPARE(QFileInfo::exists(QDir(jobDir).filePath(name)),
                 QFileInfo::exists(QDir(stepsDir).filePath(name)));
    if (stepsSheet.isEmpty())
        return;
    QCOMPARE(QFileInfo(printed).absolutePath(), QDir(jobDir).absolutePath());
    if (sheet.isEmpty())
        QCOMPARE(QFileInfo(printed).fileName(), QFileInfo(stepsSheet).fileName());
    else
        QVERIFY(QFileInfo(printed).fileName().startsWith(QLatin1String("collage_cut_")));
    QVERIFY(QFileInfo::exists(printed));
    // Pixels: the steps decode each JPEG again, the job does not; what is left
    // is the JPEG noise of the steps' round trips.
    double mean = 0;
    const int worst = channelDifference(QImage(printed), QImage(stepsSheet), &mean);
    QVERIFY2(worst >= 0 && mean < 1.0 && worst < 128,
             qPrintable(QStringLiteral("worst %1 mean %2").arg(worst).arg(mean)));
    // The QR-only copy carries no date.
    if (!stepsQr.isEmpty()) {
        const int qrWorst =
            channelDifference(QImage(QDir(jobDir).filePath(QStringLiteral("strip_print_qr.jpg"))),
                              QImage(stepsQr), &mean);
        QVERIFY2(qrWorst >= 0 && qrWorst < 40 && mean < 1.0,
                 qPrintable(QStringLiteral("QR copy: worst %1 mean %2").arg(qrWorst).arg(mean)));
    }
}

// With a printer manager the sheet goes to it in memory: when the answer comes
// its files are not there yet; the print takes the pixels, and once it reports
// the sheet, the stamped copies and the job's copy are all written.
void tst_CompositionFacade::printSheetGoesToThePrinterBeforeItsFiles()
{
    auto spooler = std::make_shared<SimulatedSpooler>(m_dir->filePath(QStringLiteral("spool")));
    spooler->setPrinters({{QStringLiteral("DS-RX1"), QStringLiteral("DS-RX1 Driver")}});
    PrinterManager printer(spooler);
    m_manager->setPrinterManager(&printer);
    const QString strip = writeDetailedStrip(m_dir->filePath(QStringLiteral("printer")),
                                             QStringLiteral("s.jpg"));
    QSignalSpy ready(m_manager.get(), &CompositionService::printSheetReady);
    const QVariantMap date{{"cx", 0.5},          {"cy", 0.95},       {"font", 0.03},
                           {"color", "#ffffff"}, {"separator", "/"}, {"time", "10:00"},
                           {"day", "18"},        {"month", "12"},    {"year", "2026"}};
    m_manager->printSheetAsync(strip, QStringLiteral("image://qrgen/https://gallery.example/s2"),
                               QStringLiteral("single"), 0.1, 0.05, 0.3, date,
                               QStringLiteral("cut"), m_eventId);
    QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 1, kJobCutOffMs);
    const QString sheet = ready.at(0).at(0).toString();
    QCOMPARE(QFileInfo(sheet).absolutePath(), m_dir->filePath(QStringLiteral("Final")));
    const QString qrCopy = m_dir->filePath(QStringLiteral("printer/s_qr.jpg"));
    const QString dateCopy = m_dir->filePath(QStringLiteral("printer/s_qr_dt.jpg"));
    QVERIFY(!QFileInfo::exists(sheet));
    QVERIFY(!QFileInfo::exists(qrCopy));

    QSignalSpy finished(&printer, &PrinterManager::printFinished);
    printer.printImageWithSettings(sheet, 2, QStringLiteral("6x4"), 100, true, false);
    QVERIFY(finished.wait(kJobCutOffMs));
    QVERIFY(finished.at(0).at(0).toBool());
    for (const QString &file : {sheet, qrCopy, dateCopy})
        QVERIFY2(QFileInfo::exists(file), qPrintable(file));
    QCOMPARE(QDir(m_dir->filePath(QStringLiteral("printout")))
                 .entryList({QStringLiteral("print_CUT_*_1sheets.jpg")}, QDir::Files)
                 .size(),
             1);
    // The page is the sheet that was written.
    const QImage page(spooler->documents().first().value("page").toString());
    QVERIFY(!page.isNull());
    const QImage written(sheet);
    QCOMPARE(page.height() > page.width(), written.height() > written.width());
    m_manager->setPrinterManager(nullptr);
}

void tst_CompositionFacade::collageRowsByPath()
{
    m_manager->recordCollage(m_eventId, QStringLiteral("file://") + m_photos.at(0),
                             QStringLiteral("s9"));
    m_manager->recordCollage(m_eventId, m_photos.at(0), QStringLiteral("s9"));
    // the same session finished twice keeps one row
    QCOMPARE(collageRows(m_eventId), 1);
    QCOMPARE(m_db->getPhotos(m_eventId).first().filePath, m_photos.at(0));
    m_manager->updateSessionCollagePath(QStringLiteral("s9"), m_photos.at(1));
    for (const PhotoData &photo : m_db->getPhotos(m_eventId))
        QCOMPARE(photo.filePath, m_photos.at(1));
}

QTEST_MAIN(tst_CompositionFacade)
#include "tst_compositionfacade.moc"
