// The collage, cut-canvas, QR, date-time, brightness, sticker and text
// operations. The work itself lives in the other classes of this library; this
// file reads the event and the printer configuration, writes the photo rows
// and emits the answers, all on the GUI thread.
#include "compositionservice.h"

#include "brightnesstool.h"
#include "collageoperations.h"
#include "compositionjobs.h"
#include "cutcanvasbuilder.h"
#include "databasemanager.h"
#include "datetimeoverlay.h"
#include "imagecompositor.h"
#include "imagefiles.h"
#include "memoryrelease.h"
#include "papersize.h"
#include "printerconfig.h"
#include "printerfamily.h"
#include "printermanager.h"
#include "printsheetjob.h"
#include "qrcardbuilder.h"
#include "qroverlay.h"
#include "qrrenderer.h"
#include "stickeroverlay.h"
#include "stripjobqueue.h"
#include "textoverlay.h"
#include "compositionlog.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QImage>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#if defined(Q_OS_UNIX)
#include <pthread.h>
#include <sched.h>
#endif

namespace {

// The job runner lives as a child of the service: created on first use,
// destroyed (after waiting for its jobs) with the service.
CompositionJobs *jobsOf(CompositionService *service)
{
    // No name is given, so the type alone picks the child, and the search stops at the service's
    // own children. After the first call the same runner comes back each time, so the service
    // needs no member for it and workSettled can look it up the same way.
    auto *jobs = service->findChild<CompositionJobs *>(QString(), Qt::FindDirectChildrenOnly);
    if (!jobs) {
        jobs = new CompositionJobs(service);
        // Connected once, at the moment the runner is created, so a settled signal starts the
        // release timer a single time. Connecting in the callers instead would add one more
        // connection with each job.
        QObject::connect(jobs, &CompositionJobs::settled, service,
                         &CompositionService::scheduleMemoryRelease);
    }
    return jobs;
}

// How long the composition work stays settled before the freed memory goes back to the
// system: a visit's jobs come a few seconds apart at most while the guest is at the pages.
constexpr int kReleaseAfterMs = 2000;

// The calling thread scheduled only when a core would otherwise idle, for the object's life;
// the thread's own scheduling comes back after (a pool thread serves the next job as before).
// QThread::setPriority cannot be used for this: from idle it stays in the idle class.
class IdleScheduling
{
public:
    // Saves the thread's policy first and switches only if that read succeeded, since without the
    // old values nothing could be put back. SCHED_IDLE accepts no static priority but 0. Where the
    // platform lacks SCHED_IDLE the constructor does nothing and the job runs at its normal
    // scheduling.
    IdleScheduling()
    {
#if defined(Q_OS_UNIX) && defined(SCHED_IDLE)
        if (pthread_getschedparam(pthread_self(), &m_policy, &m_param) == 0) {
            sched_param idle{};
            idle.sched_priority = 0;
            m_changed = pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle) == 0;
        }
#endif
    }
    // Restores the policy of whichever thread runs the destructor, so the object must be a local
    // variable of the job it slows down. If the switch was refused, m_changed is false and the
    // thread is left alone.
    ~IdleScheduling()
    {
#if defined(Q_OS_UNIX) && defined(SCHED_IDLE)
        if (m_changed)
            pthread_setschedparam(pthread_self(), m_policy, &m_param);
#endif
    }
    // A copy would carry m_changed along and restore the scheduling at its own end, while the
    // first object still counts on being idle.
    IdleScheduling(const IdleScheduling &) = delete;
    IdleScheduling &operator=(const IdleScheduling &) = delete;

private:
#if defined(Q_OS_UNIX) && defined(SCHED_IDLE)
    // The starting values are overwritten by pthread_getschedparam. They are read again only when
    // m_changed is true, which needs that call to have succeeded.
    int m_policy = SCHED_OTHER;
    sched_param m_param{};
    bool m_changed = false;
#endif
};

const char *boolText(bool value)
{
    return value ? "true" : "false";
}

// What a strip at print size was composed from: the photos and the layout as
// files (a file replaced at the same path is another picture), the slots, the
// pan and zoom of each photo and the printer family.
QString printStripKey(const PreparedCollage &c)
{
    // Builds one text with a line per part, and two requests match only when each line is equal.
    // Each file adds three lines, so two photos with the layout and the side file give 4 x 3 = 12,
    // then come one line each for slots, transforms and families: 15 in all.
    QStringList parts;
    const auto file = [&parts](const QString &path) {
        // The path alone would match a picture that was retaken and saved under the same name.
        // Size and modification time, in milliseconds, make the key change with the content
        // without reading the file.
        const QFileInfo info(path);
        parts << path << QString::number(info.size())
              << QString::number(info.lastModified().toMSecsSinceEpoch());
    };
    file(c.layoutPath);
    file(c.sideFilePath);
    for (const QString &photo : c.photos)
        file(photo);
    // Compact JSON escapes line breaks inside strings, so the nested slot list stays on one line
    // and cannot run into its neighbours. The comparison is textual: a pan or zoom that differs in
    // its last written digit makes another key.
    parts << QString::fromUtf8(
        QJsonDocument(QJsonArray::fromVariantList(c.slotList)).toJson(QJsonDocument::Compact));
    parts << QString::fromUtf8(
        QJsonDocument(QJsonArray::fromVariantList(c.transforms)).toJson(QJsonDocument::Compact));
    // The family flags go in as one number, because a strip composed for one printer family must
    // not be given out after the guest's photos are printed on another.
    parts << QString::number(int(c.families));
    return parts.join(QLatin1Char('\n'));
}

// Strips at print size made beside a cut sheet, newest first: asked for the
// same photos again, the page gets the file instead of a second composition.
constexpr int kKeptPrintStrips = 8;

// Carries a job's outcome from the worker to the handler. Both fields empty means that nothing was
// made. A strip is never reported without its sheet, while a sheet without a strip is a normal
// answer.
struct SheetAnswer
{
    // A file URL, ready for the signal, unlike the strip below, which stays a plain path because
    // keptPrintStripOf tests it on disk before it is turned into a URL.
    QString sheetUrl;
    QString printStrip; // plain path, when made beside the sheet
};

// Expects a plain path, not a file URL, so callers convert first where needed. The time is taken
// when the row is built, which is after the composition has ended. An empty session id gives a row
// tied to the event alone.
PhotoData collageRow(int eventId, const QString &path, const QString &sessionId)
{
    PhotoData photo;
    photo.eventId = eventId;
    photo.filePath = path;
    photo.sessionId = sessionId;
    photo.type = QStringLiteral("collage");
    photo.createdAt = QDateTime::currentDateTime();
    return photo;
}

} // namespace

CompositionService::CompositionService(DatabaseManager *databaseManager, QObject *parent)
    : QObject(parent)
    , m_databaseManager(databaseManager)
    , m_releaseTimer(new QTimer(this))
{
    // Starting a running timer begins its interval again, so a burst of jobs leads to one release.
    // Work that settles at 0 ms and again at 1500 ms gives the memory back at 3500 ms, not at 2000
    // ms.
    m_releaseTimer->setSingleShot(true);
    m_releaseTimer->setInterval(kReleaseAfterMs);
    // New work does not stop the timer, so the state is tested again when it fires. Memory given
    // back in the middle of a composition would soon be asked for again.
    connect(m_releaseTimer, &QTimer::timeout, this, [this]() {
        if (!workSettled())
            return; // the work that came meanwhile schedules it again when it ends
        // Goes to a pool thread so that the pages do not wait for it. It bypasses jobsOf on
        // purpose of effect: run there, it would be one more job of the runner whose settled
        // signal starts this very timer.
        QThreadPool::globalInstance()->start([]() { MemoryRelease::returnFreeMemory(); });
    });
}

// True when three counts are zero: jobs of the runner, strips waiting in the queue and strips
// being made. Uncut strips are started by their own queue, so the runner's count alone would miss
// them. The runner is looked up, not created, and a runner or queue that does not exist yet counts
// as idle.
bool CompositionService::workSettled() const
{
    const auto *jobs = findChild<CompositionJobs *>(QString(), Qt::FindDirectChildrenOnly);
    return (!jobs || jobs->pendingCount() == 0) && (!m_strips || m_strips->waitingCount() == 0)
           && StripJobQueue::runningCount() == 0;
}

// Reached from the runner's settled signal and from the end of each uncut strip, whichever comes
// last. If the other side still has work, nothing is started here, and its own end calls this
// again.
void CompositionService::scheduleMemoryRelease()
{
    if (workSettled())
        m_releaseTimer->start();
}

// Printer name and cut switch of the attached configuration; none attached
// means no name and no cutting.
static void printerSettings(PrinterConfig *config, QString *printerName, bool *cutMode)
{
    *printerName = QString();
    *cutMode = false;
    // Both results were reset just above, so a missing configuration leaves clean defaults and not
    // what the caller's variables held before. The two pointers themselves are written without a
    // test and must be valid.
    if (config) {
        *printerName = config->selectedPrinter();
        *cutMode = config->cutMode();
    }
}

// Collects what CollageOperations::prepare needs, so that the jobs get plain values and never read
// the database or the configuration from a worker thread.
static CollageInput collageInput(DatabaseManager *database, PrinterConfig *config, int eventId,
                                 const QStringList &photoPaths, const QVariantList &transforms,
                                 EventData *eventOut = nullptr)
{
    CollageInput input;
    input.eventId = eventId;
    input.photoPaths = photoPaths;
    input.transforms = transforms;
    // With no photos or no database the input goes back with its event fields at their defaults
    // and eventOut untouched, so a caller's EventData keeps its default values too. The printer
    // settings are not read in that case either.
    if (photoPaths.isEmpty() || !database)
        return input;
    const EventData event = database->getEvent(eventId);
    if (eventOut)
        *eventOut = event;
    // An id above zero is what marks a found event here and in the other methods that call
    // getEvent.
    input.eventExists = event.id > 0;
    input.selectedLayout = event.selectedLayout;
    input.finalPath = event.finalPath;
    input.autoCut = event.autoCut;
    // The printer's cut switch and the event's autoCut are passed on as two separate values. They
    // are not combined here; callers read the outcome from the prepared collage's cut field.
    printerSettings(config, &input.printerName, &input.printerCutMode);
    return input;
}

// Does everything before it returns, composition and row included, so the calling thread waits for
// the picture. An empty answer means that no collage was made. A failed database write is only
// logged, because the picture exists and its URL is still useful.
QString CompositionService::processCollage(int eventId, const QStringList &photoPaths,
                                           const QString &sessionId)
{
    const CollageInput input = collageInput(m_databaseManager, m_printerConfig, eventId, photoPaths,
                                            QVariantList());
    PreparedCollage collage = CollageOperations::prepare(input, CollageOperations::Form::Plain);
    if (!collage.ok)
        return QString();
    // Emptied after prepare, so whatever it filled in for the photos is dropped and the Normal
    // variant runs without pan or zoom. This method takes that variant whatever the cut switch
    // says; processCollageWithTransforms is the one that chooses.
    collage.transforms.clear();
    if (!CollageOperations::run(CollageOperations::Variant::Normal, collage))
        return QString();
    if (m_databaseManager->addPhoto(collageRow(eventId, collage.outputPath, sessionId)))
        qDebug().noquote() << "EventManager: Collage saved to DB for event" << eventId << "session"
                           << sessionId;
    else
        qWarning().noquote() << "EventManager: Failed to save collage to DB:" << collage.outputPath;
    return ImageFiles::fileUrl(collage.outputPath);
}

// The blocking counterpart of processCollageWithTransformsAsync. It writes its row in every
// successful case, has no saveToDb switch and makes no strip at print size beside the sheet.
QString CompositionService::processCollageWithTransforms(int eventId, const QStringList &photoPaths,
                                                         const QVariantList &transforms,
                                                         const QString &sessionId)
{
    const CollageInput input = collageInput(m_databaseManager, m_printerConfig, eventId, photoPaths,
                                            transforms);
    const PreparedCollage collage =
        CollageOperations::prepare(input, CollageOperations::Form::WithTransforms);
    if (!collage.ok)
        return QString();
    qCDebug(CompositionLog::eventManager).noquote()
        << "processCollageWithTransforms: applying" << transforms.size() << "transforms for"
        << collage.photos.size() << "photos"
        << "| cutMode=" << boolText(collage.cut)
        << "| isQW410=" << boolText(collage.families.testFlag(PrinterFamily::Qw410));
    // The choice depends on the cut flag, the printer family and the two shape flags that prepare
    // worked out, so it has to come after prepare and after the test of its ok flag.
    const auto variant = CollageOperations::chooseVariant(collage.cut, collage.families,
                                                          collage.thin, collage.wide);
    if (!CollageOperations::run(variant, collage))
        return QString();
    if (m_databaseManager->addPhoto(collageRow(eventId, collage.outputPath, sessionId)))
        qDebug().noquote() << "EventManager: Collage" << CollageOperations::variantLabel(variant)
                           << "saved to DB for event" << eventId << "session" << sessionId;
    else
        qWarning().noquote() << "EventManager: Failed to save collage to DB:" << collage.outputPath;
    return ImageFiles::fileUrl(collage.outputPath);
}

// Answers with positions counted from zero, while the log counts from one. If the second of three
// photos is broken, the list holds 1 and the log says photo 2. An empty list means that each photo
// could be decoded.
QVariantList CompositionService::unreadablePhotos(const QStringList &photoPaths) const
{
    // The collage's own loader, asked for a thumbnail: a photo it cannot
    // decode here fails the collage too.
    QVariantList out;
    for (int i = 0; i < photoPaths.size(); ++i) {
        const QString path = CollageOperations::localPath(photoPaths.at(i));
        // The empty path is tested first, so the loader is not called for an address that led to
        // no local file.
        if (path.isEmpty() || ImageCompositor::loadPhotoScaled(path, QSize(64, 64), 1.0).isNull()) {
            qCWarning(CompositionLog::eventManager).noquote()
                << "unreadablePhotos: photo" << i + 1 << "cannot be read:" << photoPaths.at(i);
            out.append(i);
        }
    }
    return out;
}

// Does work ahead of time while the guest is still taking photos, and gives no signal: a caller
// cannot tell whether it helped. It stops early unless the coming collage would be a CutVertical
// sheet, and it uses the same form and the same variant choice as the real composition so that
// both reach the same decision.
void CompositionService::prepareCutSheetAsync(int eventId, const QStringList &photoPaths)
{
    if (photoPaths.isEmpty())
        return;
    const CollageInput input = collageInput(m_databaseManager, m_printerConfig, eventId, photoPaths,
                                            QVariantList());
    const PreparedCollage collage = CollageOperations::prepare(input,
                                                               CollageOperations::Form::Async);
    if (!collage.ok
        || CollageOperations::chooseVariant(collage.cut, collage.families, collage.thin,
                                            collage.wide)
               != CollageOperations::Variant::CutVertical)
        return;
    // The family belongs in the key because the preparation receives it along with the layout. The
    // same layout under another family is therefore prepared afresh.
    const QString key = collage.layoutPath + QLatin1Char('|')
                        + QString::number(int(collage.families));
    // The layout and the buffers once per layout; every shot's decode.
    const bool withBuffers = !m_preparedSheets.contains(key);
    // Noted before the job starts, so a shot that arrives while the first job is still running
    // does not ask for the buffers twice. With one layout the first call passes true for
    // withBuffers, the second and third pass false and bring only their photos.
    if (withBuffers)
        m_preparedSheets.append(key);
    jobsOf(this)->start<bool>(
        [collage, withBuffers]() {
            // Idle priority: the guest's own pages and live view go first.
            const IdleScheduling idle;
            // The guard above has a name so that it lives until the job returns. An unnamed
            // temporary would be destroyed at once and this call would run at normal scheduling.
            ImageCompositor::prepareCutSheet(collage.photos, collage.layoutPath, collage.slotList,
                                             collage.families, withBuffers);
            return true;
        },
        [](bool) {});
}

// Event and printer are read here, the picture is made in a job, and the handler writes the row
// and keeps the strip. Success and failure both end in collageReady, with an empty text for
// failure, so a page waiting for it is not left hanging.
void CompositionService::processCollageWithTransformsAsync(int eventId,
                                                           const QStringList &photoPaths,
                                                           const QVariantList &transforms,
                                                           const QString &sessionId, bool saveToDb)
{
    EventData event;
    const CollageInput input = collageInput(m_databaseManager, m_printerConfig, eventId, photoPaths,
                                            transforms, &event);
    const PreparedCollage collage = CollageOperations::prepare(input,
                                                               CollageOperations::Form::Async);
    if (!collage.ok) {
        // Sent from inside this call, not later as with a finished job. A page must be ready for
        // the answer before it makes the request.
        emit collageReady(QString());
        return;
    }
    const bool beauty = event.beautyFilter;
    const double beautyIntensity = event.beautyIntensity;
    const auto variant = CollageOperations::chooseVariant(collage.cut, collage.families,
                                                          collage.thin, collage.wide);
    // A tall strip's cut sheet is made with its strip at print size, from one
    // decode of the photos: what the result page's print needs next.
    QString printStrip;
    QString key;
    // For the other variants printStrip stays empty, and that emptiness is what the job tests
    // later to know that there is no strip to make.
    if (variant == CollageOperations::Variant::CutVertical) {
        // The name is reserved in the folder of the sheet itself, and before the job starts, so
        // the worker receives a fixed path and the handler can report the same one.
        printStrip = CollageOperations::printStripPathFor(CollageOperations::reserveOutputPath(
            QFileInfo(collage.outputPath).absolutePath(), QStringLiteral("preview")));
        // Taken before the composition, so the key describes the files as they were when the
        // collage was asked for. A photo replaced while the job runs gives a different key later,
        // and the strip made from the old one is not matched.
        key = printStripKey(collage);
    }
    jobsOf(this)->start<SheetAnswer>(
        [collage, beauty, beautyIntensity, variant, printStrip]() {
            qCDebug(CompositionLog::async).noquote()
                << "Compositing" << collage.photos.size() << "photos"
                << "| cutMode=" << boolText(collage.cut)
                << "| isQW410=" << boolText(collage.families.testFlag(PrinterFamily::Qw410))
                << "| beauty=" << boolText(beauty) << beautyIntensity;
            // The sheet and strip are tried together first. If that fails the job falls through to
            // the plain composition, so trouble with the extra strip does not cost the guest the
            // collage. Only when this second attempt fails as well does the answer stay empty.
            SheetAnswer answer;
            if (!printStrip.isEmpty()
                && CollageOperations::runCutSheetWithPrintStrip(collage, printStrip)) {
                answer.sheetUrl = ImageFiles::fileUrl(collage.outputPath);
                answer.printStrip = printStrip;
                return answer;
            }
            if (!printStrip.isEmpty())
                QFile::remove(printStrip); // a strip whose sheet failed is not handed out
            // Also the ordinary route for each variant other than CutVertical. The strip field is
            // left empty, so the handler keeps nothing for later printing.
            if (CollageOperations::run(variant, collage))
                answer.sheetUrl = ImageFiles::fileUrl(collage.outputPath);
            return answer;
        },
        [this, eventId, sessionId, saveToDb, collage, key](const SheetAnswer &answer) {
            // The row is written only for a sheet that exists and only if the caller asked for it;
            // otherwise the caller is expected to record it, as recordCollage can. A failed write
            // is logged and the URL is still sent.
            const QString &result = answer.sheetUrl;
            if (!result.isEmpty() && saveToDb
                && !m_databaseManager->addPhoto(collageRow(eventId, collage.outputPath, sessionId)))
                qCWarning(CompositionLog::async).noquote()
                    << "Failed to save collage to DB:" << collage.outputPath;
            if (!result.isEmpty() && !answer.printStrip.isEmpty()) {
                // The newest entry goes in front, where the search begins. When a ninth strip
                // arrives the oldest entry is dropped from the list; its file on disk is not
                // touched here.
                m_sheetPrintStrips.prepend(qMakePair(key, answer.printStrip));
                while (m_sheetPrintStrips.size() > kKeptPrintStrips)
                    m_sheetPrintStrips.removeLast();
            }
            // Comes after the strip has been put in the list. A page that answers this signal by
            // calling composePrintStripAsync right away then finds the strip instead of composing
            // it again.
            emit collageReady(result);
        });
}

QString CompositionService::processCollageNoCut(int eventId, const QStringList &photoPaths,
                                                const QVariantList &transforms,
                                                const QString &sessionId)
{
    // A preview strip gets no photo row, so there is nothing to tie to a session.
    Q_UNUSED(sessionId)
    const CollageInput input = collageInput(m_databaseManager, m_printerConfig, eventId, photoPaths,
                                            transforms);
    const PreparedCollage collage = CollageOperations::prepare(input,
                                                               CollageOperations::Form::NoCut);
    if (!collage.ok || !CollageOperations::runNoCut(collage))
        return QString();
    qCDebug(CompositionLog::eventManager).noquote()
        << "processCollageNoCut: Preview strip saved:" << collage.outputPath;
    return ImageFiles::fileUrl(collage.outputPath);
}

// Strips go through their own queue and not through jobsOf. The session id travels with the
// request and comes back in previewReady, in the failing case too, so a late strip of an earlier
// visit can be told from the current one.
void CompositionService::processCollageNoCutAsync(int eventId, const QStringList &photoPaths,
                                                  const QVariantList &transforms,
                                                  const QString &sessionId, bool background)
{
    const CollageInput input = collageInput(m_databaseManager, m_printerConfig, eventId, photoPaths,
                                            transforms);
    const PreparedCollage collage = CollageOperations::prepare(input,
                                                               CollageOperations::Form::NoCutAsync);
    // The answer names the visit that asked, so that only its own page takes the strip.
    if (!collage.ok) {
        emit previewReady(QString(), sessionId);
        return;
    }
    // One strip at a time, bound to the visit that asked; the program does not wait for it at
    // exit.
    if (!m_strips)
        m_strips = new StripJobQueue(this);
    // The work captures only its copy of the prepared collage and does not touch the service. The
    // background flag becomes the urgency: Background for strips made in advance, Awaited for one
    // that a page is waiting for.
    m_strips->enqueue(
        sessionId,
        [collage]() {
            if (!CollageOperations::runNoCut(collage))
                return QString();
            return ImageFiles::fileUrl(collage.outputPath);
        },
        [this](const QString &visit, const QString &result) {
            qCDebug(CompositionLog::async).noquote()
                << "Uncut strip of session" << visit << (result.isEmpty() ? "failed" : "made");
            emit previewReady(result, visit);
            // The queue is not connected to the runner's settled signal, so the end of a strip has
            // to ask for the release itself. Without this line, a visit that ends with a strip
            // would keep its freed memory until some other job settled.
            scheduleMemoryRelease();
        },
        background ? StripJobQueue::Urgency::Background : StripJobQueue::Urgency::Awaited);
}

// Has three endings: a failed preparation, a strip already made beside the sheet, and a fresh
// composition. Each of them sends printStripComposed with the session id, so the page does not
// need to know which one it was.
void CompositionService::composePrintStripAsync(int eventId, const QStringList &photoPaths,
                                                const QVariantList &transforms,
                                                const QString &sessionId)
{
    const CollageInput input = collageInput(m_databaseManager, m_printerConfig, eventId, photoPaths,
                                            transforms);
    const PreparedCollage collage = CollageOperations::prepare(input,
                                                               CollageOperations::Form::NoCutAsync);
    if (!collage.ok) {
        emit printStripComposed(QString(), sessionId);
        return;
    }
    // Made beside the cut sheet of these photos: answered at once (after this
    // call returns, as a composition would be).
    const QString kept = keptPrintStripOf(collage);
    if (!kept.isEmpty()) {
        qCDebug(CompositionLog::async).noquote()
            << "composePrintStripAsync: made with the sheet:" << kept;
        const QString url = ImageFiles::fileUrl(kept);
        // The service is the context object, so if it is destroyed before the event loop gets here
        // the queued call is dropped and not run on a dead object.
        QMetaObject::invokeMethod(
            this, [this, url, sessionId]() { emit printStripComposed(url, sessionId); },
            Qt::QueuedConnection);
        return;
    }
    // Runs in the job runner and not in the strip queue, so it does not wait behind preview
    // strips. The job gets a plain path back and converts it only if it is not empty, since an
    // empty text is the sign of failure.
    jobsOf(this)->start<QString>(
        [collage]() {
            const QString path = CollageOperations::runPrintStrip(collage);
            return path.isEmpty() ? QString() : ImageFiles::fileUrl(path);
        },
        [this, sessionId](const QString &result) { emit printStripComposed(result, sessionId); });
}

QString CompositionService::keptPrintStripOf(const PreparedCollage &collage) const
{
    // The sheet was prepared with Form::Async and the question comes with Form::NoCutAsync, yet
    // the keys can match: output path and cut flag are not part of them. Adding a field that
    // differs between the two forms would make the search fail every time.
    const QString key = printStripKey(collage);
    for (const auto &kept : qAsConst(m_sheetPrintStrips)) {
        // The file is tested because the list does not notice when one is deleted. An entry whose
        // file is gone is passed over, and an older entry with the same key can still answer.
        if (kept.first == key && QFileInfo::exists(kept.second))
            return kept.second;
    }
    return QString();
}

// Only a lookup: it returns at once and starts no composition. An empty answer means that the
// strip has to be asked for with composePrintStripAsync.
QString CompositionService::keptPrintStrip(int eventId, const QStringList &photoPaths,
                                           const QVariantList &transforms)
{
    const CollageInput input = collageInput(m_databaseManager, m_printerConfig, eventId, photoPaths,
                                            transforms);
    const PreparedCollage collage = CollageOperations::prepare(input,
                                                               CollageOperations::Form::NoCutAsync);
    if (!collage.ok)
        return QString();
    const QString kept = keptPrintStripOf(collage);
    return kept.isEmpty() ? QString() : ImageFiles::fileUrl(kept);
}

void CompositionService::recordCollage(int eventId, const QString &filePath,
                                       const QString &sessionId)
{
    const QString path = CollageOperations::localPath(filePath);
    // A guest who goes back and on again finishes the same session twice:
    // the session keeps one collage row, pointing at the newest file.
    if (m_databaseManager && !sessionId.isEmpty()
        && m_databaseManager->updateCollageFilePath(sessionId, path)) {
        qCDebug(CompositionLog::eventManager).noquote()
            << "recordCollage: session" << sessionId << "already has its collage; now" << path;
        return;
    }
    // A missing database also ends in the warning below, so the caller gets no error either way.
    if (m_databaseManager && m_databaseManager->addPhoto(collageRow(eventId, path, sessionId)))
        qCDebug(CompositionLog::eventManager).noquote() << "recordCollage: Saved to DB:" << path;
    else
        qCWarning(CompositionLog::eventManager).noquote()
            << "recordCollage: Failed to save to DB:" << path;
}

// Changes an existing row and never adds one, which is the difference from recordCollage. A
// session without a collage row is reported in the log only.
void CompositionService::updateSessionCollagePath(const QString &sessionId, const QString &newPath)
{
    if (sessionId.isEmpty() || newPath.isEmpty() || !m_databaseManager)
        return;
    const QString path = CollageOperations::localPath(newPath);
    const bool changed = m_databaseManager->updateCollageFilePath(sessionId, path);
    qCDebug(CompositionLog::eventManager).noquote()
        << "updateSessionCollagePath:" << sessionId << "->" << path
        << (changed ? "OK" : "NOT FOUND");
}

QString CompositionService::composeCutFromStrip(const QString &stripPath, int eventId)
{
    EventData event;
    if (m_databaseManager)
        event = m_databaseManager->getEvent(eventId);
    const bool exists = event.id > 0;
    QString printerName;
    // Filled because printerSettings gives both values together. The switch decides nothing here,
    // since the caller has asked for a cut sheet outright; only the printer name is used. The same
    // holds for the other methods below that read the name this way.
    bool cutMode = false;
    printerSettings(m_printerConfig, &printerName, &cutMode);
    // Without a found event the output folder is passed as empty, and the sheet is still
    // attempted. Only the photo row depends on the event.
    const QString sheet = composeCutCanvas(stripPath, exists ? event.finalPath : QString(),
                                           PrinterFamily::of(printerName));
    if (sheet.isEmpty())
        return QString();
    // The row carries no session id, so recordCollage and updateSessionCollagePath, which search
    // by session, will not turn to this row. A failed write does not change the answer.
    if (exists)
        m_databaseManager->addPhoto(collageRow(eventId, sheet, QString()));
    return ImageFiles::fileUrl(sheet);
}

// Takes folder and families as given and reads neither the database nor the configuration, which
// is why composeCutFromStrip looks them up first.
QString CompositionService::composeCutCanvas(const QString &stripPath, const QString &outputFolder,
                                             PrinterFamily::Families families)
{
    return CutCanvasBuilder::composeCutCanvas(stripPath, outputFolder, families);
}

// Makes the same sheet as composeCutFromStrip without holding up the pages, but writes no photo
// row: the signal is its whole result.
void CompositionService::composeCutCanvasAsync(const QString &stripPath, int eventId)
{
    QString folder;
    if (m_databaseManager) {
        const EventData event = m_databaseManager->getEvent(eventId);
        if (event.id > 0)
            folder = event.finalPath;
    }
    QString printerName;
    bool cutMode = false;
    printerSettings(m_printerConfig, &printerName, &cutMode);
    const PrinterFamily::Families families = PrinterFamily::of(printerName);
    // The values are captured by copy and the service itself is not, so a printer or event changed
    // meanwhile does not affect a sheet already under way.
    jobsOf(this)->start<QString>(
        [=]() { return CutCanvasBuilder::composeCutCanvas(stripPath, folder, families); },
        [this](const QString &sheet) {
            emit cutCanvasReady(sheet.isEmpty() ? QString() : ImageFiles::fileUrl(sheet),
                                !sheet.isEmpty());
        });
}

void CompositionService::printStripAsync(const QString &stripPath)
{
    QString printerName;
    bool cutMode = false;
    printerSettings(m_printerConfig, &printerName, &cutMode);
    const PrinterFamily::Families families = PrinterFamily::of(printerName);
    // The job holds its own share of the cache, so the cache stays alive as long as the job needs
    // it. It is filled on a worker thread here and searched on the GUI thread in printSheetAsync,
    // so its methods have to bear use from both.
    const std::shared_ptr<PrintStripCache> cache = m_printStrips;
    jobsOf(this)->start<QString>(
        [=]() {
            // Its pixels stay in memory for the print that stamps them.
            QImage decoded;
            const QString printPath = CutCanvasBuilder::printSizeStrip(stripPath, families,
                                                                       &decoded);
            // Pixels are kept only together with a valid path, which is their key. If the path is
            // there but the pixels are not, the strip is still reported as ready and only the
            // saving in memory is lost.
            if (!printPath.isEmpty() && !decoded.isNull())
                cache->put(printPath, decoded);
            return printPath;
        },
        [this, stripPath](const QString &printPath) {
            // The strip's original path is sent back along with the new one, so a page that has
            // asked for several strips can match each answer to its request, failures included.
            emit printStripReady(stripPath,
                                 printPath.isEmpty() ? QString() : ImageFiles::fileUrl(printPath),
                                 !printPath.isEmpty());
        });
}

void CompositionService::printSheetAsync(const QString &imagePath, const QString &qrSource,
                                         const QString &qrMode, double qrX, double qrY,
                                         double qrSize, const QVariantMap &dateTime,
                                         const QString &sheet, int eventId)
{
    PrintSheetRequest request;
    request.imagePath = imagePath;
    // Searched before the job starts, under the path the strip was stored with by printStripAsync.
    // Both sides have to arrive at the same form of the path, or the pixels kept for this print
    // are not found.
    request.decoded = m_printStrips->find(ImageFiles::overlaySourcePath(imagePath));
    request.qrSource = qrSource;
    request.qrMode = qrMode;
    request.qrX = qrX;
    request.qrY = qrY;
    request.qrSize = qrSize;
    // An empty map means that no date and time is wanted. Any entry at all turns the overlay on,
    // and missing ones get defaults: with only "time" given, x is 0.5, y is 0.9, the font size 0,
    // the count 1 and the strips are not vertical.
    request.dateTime = !dateTime.isEmpty();
    if (request.dateTime) {
        DateTimeOverlayRequest &d = request.dateTimeRequest;
        d.xNorm = dateTime.value(QStringLiteral("cx"), 0.5).toDouble();
        d.yNorm = dateTime.value(QStringLiteral("cy"), 0.9).toDouble();
        d.fontSizeNorm = dateTime.value(QStringLiteral("font")).toDouble();
        const QString colour = dateTime.value(QStringLiteral("color")).toString();
        // The map holds one colour for all four parts, while applyDateTimeOverlayAsync takes a
        // colour for each.
        d.colorTime = d.colorDay = d.colorMonth = d.colorYear = colour;
        d.separator = dateTime.value(QStringLiteral("separator")).toString();
        d.timeStr = dateTime.value(QStringLiteral("time")).toString();
        d.dayStr = dateTime.value(QStringLiteral("day")).toString();
        d.monthStr = dateTime.value(QStringLiteral("month")).toString();
        d.yearStr = dateTime.value(QStringLiteral("year")).toString();
        d.numStrips = dateTime.value(QStringLiteral("count"), 1).toInt();
        d.stripsVertical = dateTime.value(QStringLiteral("vertical")).toBool();
    }
    request.sheet = sheet;
    // The event is read only when a sheet is asked for. If it is not found, the folder keeps its
    // default and the job is started all the same.
    if (!sheet.isEmpty() && m_databaseManager) {
        const EventData event = m_databaseManager->getEvent(eventId);
        if (event.id > 0)
            request.sheetFolder = event.finalPath;
    }
    QString printerName;
    bool cutMode = false;
    printerSettings(m_printerConfig, &printerName, &cutMode);
    request.families = PrinterFamily::of(printerName);
    // With a printer manager the page's picture goes to it in memory and the
    // files follow the page; without one they are written before the answer.
    const bool handOver = m_printerManager != nullptr;
    // Only the yes or no of the printer manager goes into the job, so the worker does not read a
    // member that the GUI thread may change.
    jobsOf(this)->start<PrintSheetResult>(
        [request, handOver]() {
            PrintSheetResult result = PrintSheetJob::run(request);
            // The files are written here, on the worker, in two cases: no manager to take the
            // picture, or no path to hand over. Clearing the function afterwards tells the handler
            // that nothing is left to write; otherwise they would be written twice.
            if (result.writeFiles && (!handOver || result.path.isEmpty())) {
                result.writeFiles();
                result.writeFiles = nullptr;
            }
            return result;
        },
        [this](const PrintSheetResult &result) {
            // Still set only if the writing was put off for the printer manager. The manager is
            // tested again, because it may have been removed while the job ran; then the files are
            // written here, so that the path in the signal leads to something.
            if (result.writeFiles) {
                if (m_printerManager)
                    m_printerManager->handOverSheet(result.path, result.image, result.writeFiles);
                else
                    result.writeFiles();
            }
            // Sent after the hand-over, so a page that prints at once finds the picture already
            // with the manager. The three flags are separate, so the page can tell which part of
            // the sheet failed.
            emit printSheetReady(result.path, result.qrFailed, result.dateTimeFailed,
                                 result.sheetFailed);
        });
}

// The result follows the printer selected at the time of the call, so a page that keeps the value
// has to ask again after the printer is changed.
double CompositionService::cutSheetBand(int stripWidth, int stripHeight) const
{
    QString printerName;
    bool cutMode = false;
    printerSettings(m_printerConfig, &printerName, &cutMode);
    return ImageCompositor::cutSheetBand(QSize(stripWidth, stripHeight),
                                         PrinterFamily::of(printerName));
}

bool CompositionService::printsAsStrip(const QString &imagePath) const
{
    if (imagePath.isEmpty())
        return false;
    QString printerName;
    bool cutMode = false;
    printerSettings(m_printerConfig, &printerName, &cutMode);
    // The reader gives the size without decoding the pixels, which keeps this cheap enough to call
    // directly from a page. The format is taken from the content, so JPEG data in a file named
    // .png is measured too.
    QImageReader reader(ImageFiles::overlaySourcePath(imagePath));
    reader.setDecideFormatFromContent(true);
    return ImageCompositor::printsAsStrip(reader.size(), PrinterFamily::of(printerName));
}

double CompositionService::cutSheetBandOf(const QString &stripPath) const
{
    if (stripPath.isEmpty())
        return 0.0;
    QImageReader reader(ImageFiles::overlaySourcePath(stripPath));
    reader.setDecideFormatFromContent(true);
    // For a file that cannot be read this is Qt's invalid size, -1 by -1, and it is passed on
    // unchanged. Only an empty path is answered with 0.0 here.
    const QSize size = reader.size();
    return cutSheetBand(size.width(), size.height());
}

QImage CompositionService::renderQrLocalFromUrl(const QString &source, int targetSide)
{
    return QrRenderer::renderFromSource(source, targetSide);
}

// An empty address is answered at once with an empty text, and otherwise the answer comes from the
// job, so qrLocalReady follows either way.
void CompositionService::downloadQrAsync(const QString &qrUrl, const QString &sessionId)
{
    if (qrUrl.isEmpty()) {
        emit qrLocalReady(QString());
        return;
    }
    jobsOf(this)->start<QString>(
        [qrUrl, sessionId]() { return QrRenderer::cacheSessionQr(qrUrl, sessionId); },
        [this](const QString &answer) { emit qrLocalReady(answer); });
}

// Gives no signal, so a caller learns of a failure only through the log. The manager is tested
// before the download, since a card that cannot be printed is not worth fetching.
void CompositionService::printQrCode(const QString &qrUrl, const QString &eventName)
{
    if (!m_printerManager) {
        qCWarning(CompositionLog::eventManager) << "printQrCode: PrinterManager not set";
        return;
    }
    if (qrUrl.isEmpty()) {
        qCWarning(CompositionLog::eventManager) << "printQrCode: qrUrl is empty";
        return;
    }
    qCDebug(CompositionLog::eventManager).noquote() << "printQrCode: Downloading QR from:" << qrUrl;
    jobsOf(this)->start<QString>(
        [qrUrl, eventName]() { return QrCardBuilder::writeCardFile(qrUrl, eventName); },
        [this, eventName](const QString &cardPath) {
            // Tested a second time because the manager may have been removed while the card was
            // being made. No print is sent for an empty path.
            if (cardPath.isEmpty() || !m_printerManager)
                return;
            // Copies, paper and the other print settings are fixed here for the card and are not
            // taken from the printer configuration.
            m_printerManager->printImageWithSettings(cardPath, 1, QStringLiteral("6x4"), 300, false,
                                                     false);
            qCDebug(CompositionLog::eventManager).noquote()
                << "printQrCode: Print job sent for event:" << eventName;
        });
}

// Unlike printQrCode it needs no printer and reports each outcome through qrCodeSaved, the empty
// address included. Success is read from the path: an empty one means that nothing was saved.
void CompositionService::saveQrCode(const QString &qrUrl, const QString &eventName)
{
    if (qrUrl.isEmpty()) {
        qCWarning(CompositionLog::eventManager) << "saveQrCode: qrUrl is empty";
        emit qrCodeSaved(false, QString());
        return;
    }
    qCDebug(CompositionLog::eventManager).noquote() << "saveQrCode: Downloading QR from:" << qrUrl;
    jobsOf(this)->start<QString>(
        [qrUrl, eventName]() { return QrCardBuilder::writeSavedQr(qrUrl, eventName); },
        [this](const QString &path) { emit qrCodeSaved(!path.isEmpty(), path); });
}

QString CompositionService::applyQrOverlay(const QString &imagePath, const QString &qrUrl,
                                           double xNorm, double yNorm, double sizeNorm)
{
    return QrOverlay::applySingle(imagePath, qrUrl, xNorm, yNorm, sizeNorm);
}

// Each of the two codes has its own position and size, while applyQrOverlayForNStrips takes one
// set of values for all strips.
QString CompositionService::applyQrOverlayForCut(const QString &imagePath, const QString &qrUrl,
                                                 double x1Norm, double y1Norm, double size1Norm,
                                                 double x2Norm, double y2Norm, double size2Norm)
{
    return QrOverlay::applyForCut(imagePath, qrUrl, x1Norm, y1Norm, size1Norm, x2Norm, y2Norm,
                                  size2Norm);
}

QString CompositionService::applyQrOverlayForNStrips(const QString &imagePath, const QString &qrUrl,
                                                     double xNorm, double yNorm, double sizeNorm,
                                                     int n, bool vertical)
{
    return QrOverlay::applyForNStrips(imagePath, qrUrl, xNorm, yNorm, sizeNorm, n, vertical);
}

// The short forms differ only in the last two values they pass on: this one means two strips that
// are not vertical, the next two vertical ones.
QString CompositionService::applyQrOverlayFor2(const QString &imagePath, const QString &qrUrl,
                                               double xNorm, double yNorm, double sizeNorm)
{
    return applyQrOverlayForNStrips(imagePath, qrUrl, xNorm, yNorm, sizeNorm, 2, false);
}

QString CompositionService::applyQrOverlayFor2Vertical(
    const QString &imagePath, const QString &qrUrl, double xNorm, double yNorm, double sizeNorm)
{
    return applyQrOverlayForNStrips(imagePath, qrUrl, xNorm, yNorm, sizeNorm, 2, true);
}

// The strips are vertical here although the name does not say so; there is no short form for three
// that are not.
QString CompositionService::applyQrOverlayFor3(const QString &imagePath, const QString &qrUrl,
                                               double xNorm, double yNorm, double sizeNorm)
{
    return applyQrOverlayForNStrips(imagePath, qrUrl, xNorm, yNorm, sizeNorm, 3, true);
}

void CompositionService::applyQrOverlayAsync(const QString &imagePath, const QString &qrUrl,
                                             const QString &mode, double xNorm, double yNorm,
                                             double sizeNorm, int eventId)
{
    QString finalFolder;
    PrinterFamily::Families families;
    // Only this mode gets a folder and a printer family, since it is the one that also makes a cut
    // sheet. For other modes both go to the job empty and the database is not asked.
    if (mode == QLatin1String("qw410cut")) {
        if (m_databaseManager) {
            const EventData event = m_databaseManager->getEvent(eventId);
            if (event.id > 0)
                finalFolder = event.finalPath;
        }
        QString printerName;
        bool cutMode = false;
        printerSettings(m_printerConfig, &printerName, &cutMode);
        // Without a configuration the families stay an empty set of flags, and PrinterFamily::of
        // is not asked about an empty name.
        if (m_printerConfig)
            families = PrinterFamily::of(printerName);
    }
    jobsOf(this)->start<QrOverlay::AsyncResult>(
        [=]() {
            return QrOverlay::runJob(imagePath, qrUrl, mode, xNorm, yNorm, sizeNorm, finalFolder,
                                     families);
        },
        [this, eventId](const QrOverlay::AsyncResult &result) {
            // A row is written only if the job made a cut sheet as well and the event id is a real
            // one. It points at the sheet, while the signal below carries the other path, the
            // picture with the code.
            if (result.success && !result.cutPath.isEmpty() && eventId > 0 && m_databaseManager)
                m_databaseManager->addPhoto(collageRow(eventId, result.cutPath, QString()));
            emit qrOverlayReady(result.path, result.success);
        });
}

void CompositionService::applyDateTimeOverlayAsync(
    const QString &imagePath, double xNorm, double yNorm, double fontSizeNorm,
    const QString &colorTime, const QString &colorDay, const QString &colorMonth,
    const QString &colorYear, const QString &separator, const QString &timeStr,
    const QString &dayStr, const QString &monthStr, const QString &yearStr, int numStrips,
    bool stripsVertical)
{
    // The arguments are gathered into one request that the job copies, so nothing refers to the
    // caller's values once this method has returned. printSheetAsync fills the same type from its
    // map.
    DateTimeOverlayRequest request;
    request.imagePath = imagePath;
    request.xNorm = xNorm;
    request.yNorm = yNorm;
    request.fontSizeNorm = fontSizeNorm;
    request.colorTime = colorTime;
    request.colorDay = colorDay;
    request.colorMonth = colorMonth;
    request.colorYear = colorYear;
    request.separator = separator;
    request.timeStr = timeStr;
    request.dayStr = dayStr;
    request.monthStr = monthStr;
    request.yearStr = yearStr;
    request.numStrips = numStrips;
    request.stripsVertical = stripsVertical;
    jobsOf(this)->start<DateTimeOverlay::Result>(
        [request]() { return DateTimeOverlay::apply(request); },
        [this](const DateTimeOverlay::Result &result) {
            emit dateTimeOverlayReady(result.path, result.success);
        });
}

// This and the strip edits below run on the calling thread and answer directly, without a signal.
// Large pictures therefore hold up the page for as long as they take.
double CompositionService::sampleRegionBrightness(const QString &imagePath, double xNorm,
                                                  double yNorm, double wNorm, double hNorm)
{
    return BrightnessTool::sampleRegion(imagePath, xNorm, yNorm, wNorm, hNorm);
}

// Returns the result's path and leaves the photo rows alone, as do the sticker and text edits. If
// the session's row should point at the edited file, the caller has to pass it to
// updateSessionCollagePath.
QString CompositionService::applyBrightnessToStrip(const QString &stripPath, float brightness)
{
    return BrightnessTool::applyToStrip(stripPath, brightness);
}

QString CompositionService::applyStickersToStrip(const QString &stripPath,
                                                 const QVariantList &stickers)
{
    return StickerOverlay::apply(stripPath, stickers);
}

QString CompositionService::applyTextOverlaysToStrip(const QString &stripPath,
                                                     const QVariantList &texts)
{
    return TextOverlay::apply(stripPath, texts);
}
