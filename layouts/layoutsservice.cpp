// LayoutsService: the UI-facing facade over LayoutLibrary, LayoutAnalyzer and
// HolePunchTool. Files are handled by those classes; here events are loaded,
// printer facts read, jobs started and signals emitted. Every signal is
// emitted on the GUI thread; worker jobs get copies of their inputs and post
// their results back with queued calls.
#include "layoutsservice.h"

#include "apppaths.h"
#include "databasemanager.h"
#include "eventfolder.h"
#include "faultpoint.h"
#include "holepunchimageprovider.h"
#include "holepunchtool.h"
#include "layoutanalyzer.h"
#include "layoutlibrary.h"
#include "layoutmetadata.h"
#include "printerfamily.h"
#include "layoutslog.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QThreadPool>
#include <QTimer>

#include <cmath>

namespace {

const QString kEqualsLine = QString(41, QLatin1Char('='));

// Brings two spellings of one path to the same text so that they can be compared: "/a/x/../b.png"
// and "/a/b.png" both end as "/a/b.png". cleanPath works on the text alone, so letter case and
// symbolic links still tell two paths apart.
QString samePathForm(const QString &path)
{
    return QDir::cleanPath(AppPaths::toLocalPath(path));
}

// The event's Layouts folder, the one uploads go to; also for rows made before raw_path existed,
// whose folder is the name's.
QString layoutsDirOf(const EventData &event)
{
    return QDir(EventFolder::of(event)).filePath(QStringLiteral("Layouts"));
}

} // namespace

// ---------------------------------------------------------------------------
// Printer facts and helpers

LayoutsService::LayoutsService(DatabaseManager *databaseManager, QObject *parent)
    : QObject(parent)
    , m_databaseManager(databaseManager)
    , m_layoutAnalyzer(new LayoutAnalyzer(this))
    , m_holePunchTool(new HolePunchTool(this))
{
}

// The child objects go with QObject's destructor; the image provider belongs
// to the UI engine.
LayoutsService::~LayoutsService() = default;

// The function is kept and called again at each read, so a later printer change is seen without
// calling this again. Setting an empty function brings back the default in currentPrinter().
void LayoutsService::setPrinterSource(std::function<Printer()> source)
{
    m_printerSource = std::move(source);
}

void LayoutsService::setListedEventsSource(std::function<QList<int>()> source)
{
    m_listedEventsSource = std::move(source);
}

// The pointer is only borrowed, and null is allowed: each use tests it first. Setting a provider
// does not send it a picture; it gets one at the next publishHolePunchPreview().
void LayoutsService::setHolePunchImageProvider(HolePunchImageProvider *provider)
{
    m_holePunchProvider = provider;
}

LayoutsService::Printer LayoutsService::currentPrinter() const
{
    // Calling an empty std::function throws, so the test has to come first.
    if (m_printerSource)
        return m_printerSource();
    return {QString(), QStringLiteral("300dpi")};
}

QList<int> LayoutsService::listedEvents() const
{
    return m_listedEventsSource ? m_listedEventsSource() : QList<int>();
}

// Gives deleteLayout and renameLayout the folders that they pass to the library with the path. An
// unknown event, which getEvent reports by id 0, gives an empty list.
QStringList LayoutsService::layoutFoldersOf(int eventId)
{
    const EventData event = m_databaseManager->getEvent(eventId);
    if (event.id == 0)
        return {};
    // Only the event's own folder: the folder of its current name may belong
    // to another event.
    return {QDir(EventFolder::of(event)).filePath(QStringLiteral("Layouts"))};
}

// Made on first use and without a lock, so call it on the GUI thread only; the pool is also a
// child of this object and has to be created in its thread.
QThreadPool *LayoutsService::layoutReprocessQueue()
{
    if (!m_layoutReprocessQueue) {
        m_layoutReprocessQueue = new QThreadPool(this);
        // With one thread, jobs of equal priority run in the order they were started. A second
        // thread would let two runs rewrite the same folder at once.
        m_layoutReprocessQueue->setMaxThreadCount(1);
        // Keep the worker: printer changes come in bursts.
        m_layoutReprocessQueue->setExpiryTimeout(-1);
    }
    return m_layoutReprocessQueue;
}

// Kept apart from the re-processing queue so that a listing does not wait behind a long run. The
// expiry time stays at its default, so an idle worker thread ends and the pool starts a new one
// when needed.
QThreadPool *LayoutsService::layoutListQueue()
{
    if (!m_layoutListQueue) {
        m_layoutListQueue = new QThreadPool(this);
        m_layoutListQueue->setMaxThreadCount(1);
    }
    return m_layoutListQueue;
}

// ---------------------------------------------------------------------------
// Side files

QVariantMap LayoutsService::loadLayoutMetadata(const QString &layoutPath)
{
    return LayoutLibrary::loadMetadataMap(layoutPath);
}

bool LayoutsService::saveLayoutDefaultPositions(const QString &layoutPath, bool hasQrDefault,
                                                double qrX, double qrY, double qrSize,
                                                bool hasDtDefault, double dtX, double dtY,
                                                double dtFontSize, const QString &dtColor)
{
    return LayoutLibrary::saveDefaultPositions(layoutPath, hasQrDefault, qrX, qrY, qrSize,
                                               hasDtDefault, dtX, dtY, dtFontSize, dtColor);
}

bool LayoutsService::saveLayoutDefaultPositions(const QString &layoutPath, bool hasQrDefault,
                                                double qrX, double qrY, double qrSize,
                                                bool hasDtDefault, double dtX, double dtY,
                                                double dtFontSize)
{
    return saveLayoutDefaultPositions(layoutPath, hasQrDefault, qrX, qrY, qrSize, hasDtDefault, dtX,
                                      dtY, dtFontSize, QString());
}

// ---------------------------------------------------------------------------
// Library

bool LayoutsService::uploadLayout(int eventId, const QString &filePath)
{
    // The upload has two halves. The picture is stored here, before the call returns, and it is
    // normalised on a worker. A true result therefore means only that the file is stored; how the
    // processing ended comes later by signal.
    const EventData event = m_databaseManager->getEvent(eventId);
    if (event.id == 0) {
        emit error(QStringLiteral("Event not found"));
        return false;
    }
    // The folder the listing reads: the one the row stores, which a rename
    // does not move.
    const QString layoutsDir = QDir(EventFolder::of(event)).filePath(QStringLiteral("Layouts"));
    QString reason;
    // A failure is only logged and the upload goes on; what the user gets to hear is the message
    // of storeUpload below.
    if (!AppPaths::ensureDirectory(layoutsDir, &reason))
        qWarning() << "Failed to ensure Layouts directory:" << reason;

    QString destination;
    QString message;
    if (!LayoutLibrary::storeUpload(filePath, layoutsDir, &destination, &message)) {
        emit error(message);
        return false;
    }

    // The new picture is in place and marked; its side file is not written yet.
    FaultPoint::reach("layout-upload-stored");

    // The printer is read here, on the GUI thread, because its source belongs to that thread's
    // side of the program. A printer change during the job does not alter this run.
    const QString resolution = currentPrinter().resolution;
    const QString printer = currentPrinter().name;
    const QString sideFile = LayoutMetadata::sideFilePathForLocal(destination);
    qCDebug(LayoutsLog::eventManager) << "uploadLayout: starting async normalisation for event"
                                      << eventId << "dpi=" << resolution << "printer=" << printer;

    // Everything is captured by value, since this function has usually returned by the time the
    // job runs.
    QThreadPool::globalInstance()->start([this, eventId, destination, sideFile, resolution,
                                          printer] {
        const LayoutLibrary::UploadResult result =
            LayoutLibrary::processUpload(destination, sideFile, resolution, printer);
        // With this object as the context, the inner function runs in the object's own thread, and
        // Qt drops the call if the object is destroyed before delivery.
        QMetaObject::invokeMethod(
            this,
            [this, eventId, destination, sideFile, result] {
                switch (result.outcome) {
                case LayoutLibrary::UploadOutcome::Unreadable:
                    emit error(QStringLiteral("Không thể đọc file ảnh vừa chọn. Vui lòng kiểm "
                                              "tra lại file PNG."));
                    return;
                // The picture is stored but no layoutUploaded follows yet. The receiver gets both
                // paths to go on with a hole-punch session, and commitHolePunchSession emits
                // layoutUploaded once the commit succeeds.
                case LayoutLibrary::UploadOutcome::NeedsHolePunch:
                    emit layoutNeedsHolePunch(eventId, destination, sideFile);
                    return;
                case LayoutLibrary::UploadOutcome::Refused:
                    // The reason given by the job comes first; the general text stands in when
                    // there is none.
                    emit error(result.error.isEmpty()
                                   ? QStringLiteral("Failed to analyse layout slots. Ensure "
                                                    "transparency exists.")
                                   : result.error);
                    return;
                // The list signal goes out first and the resolution warning last, and only when
                // the job returned one. A low resolution does not stop the upload.
                case LayoutLibrary::UploadOutcome::Normalised:
                    emit layoutUploaded(eventId);
                    emit error(QStringLiteral("Layout uploaded and processed successfully!"));
                    if (!result.warning.isEmpty())
                        emit layoutLowResolutionWarning(eventId, result.warning);
                    return;
                }
            },
            Qt::QueuedConnection);
    });
    return true;
}

bool LayoutsService::deleteLayout(int eventId, const QString &layoutPath)
{
    QString message;
    if (!LayoutLibrary::removeLayout(layoutPath, layoutFoldersOf(eventId), &message)) {
        emit error(message);
        return false;
    }
    // Deletion and renaming have no signal of their own: layoutUploaded tells the UI that the
    // event's set of layouts has changed.
    emit layoutUploaded(eventId);
    return true;
}

bool LayoutsService::renameLayout(int eventId, const QString &oldPath, const QString &newName)
{
    QString message;
    if (!LayoutLibrary::renameLayout(oldPath, newName, layoutFoldersOf(eventId), nullptr,
                                     &message)) {
        emit error(message);
        return false;
    }
    emit layoutUploaded(eventId);
    return true;
}

// Lists on the calling thread and so holds it up while the folder is read. requestLayouts does the
// same work on a worker.
QVariantList LayoutsService::getLayouts(int eventId)
{
    const EventData event = m_databaseManager->getEvent(eventId);
    if (event.id == 0)
        return {};
    return LayoutLibrary::listLayouts(layoutsDirOf(event));
}

void LayoutsService::requestLayouts(int eventId)
{
    // Emitted before the event is looked up, so the request goes out for an unknown id too, and it
    // does not depend on the local listing.
    emit cloudLayoutsWanted(eventId);
    const EventData event = m_databaseManager->getEvent(eventId);
    if (event.id == 0) {
        // An unknown event still gets an answer, an empty list, so a waiting receiver is not left
        // hanging. This answer is emitted before requestLayouts returns, while a real listing
        // arrives later through the event loop.
        emit layoutsReady(eventId, QVariantList());
        return;
    }
    const QString folder = layoutsDirOf(event);
    // The folder is worked out beforehand, so the job needs nothing from the database and touches
    // only the disk.
    layoutListQueue()->start([this, eventId, folder] {
        const QVariantList list = LayoutLibrary::listLayouts(folder);
        QMetaObject::invokeMethod(
            this, [this, eventId, list] { emit layoutsReady(eventId, list); },
            Qt::QueuedConnection);
    });
}

int LayoutsService::getLayoutSlotCount(const QString &layoutPath)
{
    return LayoutLibrary::layoutSlotCount(layoutPath);
}

int LayoutsService::getLayoutWidth(const QString &layoutPath)
{
    return LayoutLibrary::layoutWidth(layoutPath);
}

int LayoutsService::getLayoutHeight(const QString &layoutPath)
{
    return LayoutLibrary::layoutHeight(layoutPath);
}

double LayoutsService::getLayoutAspect(const QString &layoutPath)
{
    return LayoutLibrary::layoutAspect(layoutPath);
}

bool LayoutsService::getLayoutIsLandscape(const QString &layoutPath)
{
    return LayoutLibrary::layoutIsLandscape(layoutPath);
}

QString LayoutsService::getPaperSizeFromLayout(const QString &layoutPath)
{
    return LayoutLibrary::paperSizeFromLayout(layoutPath);
}

bool LayoutsService::updateEventLayout(int eventId, const QString &layoutPath)
{
    EventData event = m_databaseManager->getEvent(eventId);
    if (event.id == 0)
        return false;
    // The path is stored in the form the caller gave, which may be a "file:" URL. Later
    // comparisons therefore have to go through samePathForm.
    event.selectedLayout = layoutPath;
    const int w = getLayoutWidth(layoutPath);
    const int h = getLayoutHeight(layoutPath);
    // The flag follows from the layout's pixel size and the printer's family, so it is set
    // together with the selection and both reach the row in one update.
    event.autoCut = LayoutLibrary::autoCutFor(w, h, PrinterFamily::of(currentPrinter().name));
    // A height of 0 logs an aspect of 0.0 instead of dividing by zero; 1200 x 1800 logs about
    // 0.667.
    qCDebug(LayoutsLog::eventManager)
        << "Layout" << w << "x" << h << "aspect" << (h > 0 ? double(w) / double(h) : 0.0)
        << "-> auto_cut:" << (event.autoCut ? "true" : "false");
    // When the row cannot be stored, no signal goes out and the caller learns of it by the false
    // result alone.
    const bool stored = m_databaseManager->updateEvent(event);
    if (stored) {
        emit eventRowsChanged();
        emit eventUpdated(eventId);
    }
    return stored;
}

// ---------------------------------------------------------------------------
// Re-processing

void LayoutsService::finishInterruptedLayoutWork()
{
    // Read once, so that the jobs of all events work for the same printer. The events come from
    // the database and not from the listed ones, so events outside the list are finished as well.
    const Printer printer = currentPrinter();
    const QList<EventData> events = m_databaseManager->getAllEvents();
    for (const EventData &event : events) {
        // The folder uploads go to, rows without a stored raw path included.
        const QString folder = layoutsDirOf(event);
        // A ".pending" folder inside Layouts is the sign that work may have been left over. Events
        // without one cost a single disk check and no job.
        if (folder.isEmpty() || !QFileInfo(folder + QStringLiteral("/.pending")).isDir())
            continue;
        const int eventId = event.id;
        // The jobs share the re-processing queue, so a re-processing run asked for later waits
        // until this folder has been finished.
        layoutReprocessQueue()->start([this, eventId, folder, printer] {
            const QStringList handled =
                LayoutLibrary::finishInterruptedWork(folder, printer.resolution, printer.name);
            if (handled.isEmpty())
                return;
            QMetaObject::invokeMethod(
                this, [this, eventId] { emit layoutUploaded(eventId); }, Qt::QueuedConnection);
        });
    }
}

void LayoutsService::reprocessLayoutForEvent(int eventId)
{
    const EventData event = m_databaseManager->getEvent(eventId);
    if (event.id == 0)
        return;
    const QString resolution = currentPrinter().resolution;
    const QString printer = currentPrinter().name;
    const QString folder = layoutsDirOf(event);
    // Without a folder there is nothing to run, and no signal follows: a caller must not wait for
    // eventLayoutNormalised. The same holds when the job finds no layouts.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        qCDebug(LayoutsLog::eventManager)
            << "reprocessLayoutForEvent: no Layouts dir for event" << eventId;
        return;
    }
    // Classification runs inside the queued job, so a run sees what the run
    // before it left on disk.
    layoutReprocessQueue()->start([this, eventId, folder, resolution, printer] {
        // The printer families come back with the result, and finishLayoutReprocess uses those
        // instead of asking currentPrinter() again at that later moment.
        const LayoutLibrary::EventReprocessResult result =
            LayoutLibrary::reprocessEventLayouts(eventId, folder, resolution, printer);
        if (!result.hadLayouts)
            return; // logged by the job; no signal
        QMetaObject::invokeMethod(
            this,
            [this, result] {
                finishLayoutReprocess(result.eventId, result.processed, result.setAside,
                                      result.families);
            },
            Qt::QueuedConnection);
    });
}

void LayoutsService::finishLayoutReprocess(int eventId, int processed, const QStringList &setAside,
                                           PrinterFamily::Families families)
{
    // The row is loaded afresh, because it may have been edited or deleted while the job ran;
    // writing back an older copy would undo such edits. For a deleted event the row is left alone
    // and only the signals go out.
    EventData event = m_databaseManager->getEvent(eventId);
    const QString selected = AppPaths::toLocalPath(event.selectedLayout);
    if (event.id != 0 && !selected.isEmpty()) {
        bool removed = false;
        for (const QString &path : setAside)
            removed = removed || samePathForm(path) == samePathForm(selected);
        if (removed) {
            // The auto-cut flag describes the selected layout, so it is cleared along with it;
            // otherwise it would outlive the layout it was worked out from.
            event.selectedLayout.clear();
            event.autoCut = false;
            m_databaseManager->updateEvent(event);
            qCDebug(LayoutsLog::eventManager) << "reprocessLayoutForEvent: selected layout deleted,"
                                              << "cleared for event" << eventId;
        } else {
            const int w = getLayoutWidth(event.selectedLayout);
            const int h = getLayoutHeight(event.selectedLayout);
            // When the size cannot be read, the stored flag stays as it is.
            // updateAutoCutThresholds treats that case differently and sets the flag to false.
            if (w > 0 && h > 0) {
                const bool autoCut = LayoutLibrary::autoCutFor(w, h, families);
                if (autoCut != event.autoCut) {
                    event.autoCut = autoCut;
                    m_databaseManager->updateEvent(event);
                    qCDebug(LayoutsLog::eventManager)
                        << "reprocessLayoutForEvent: autoCut=" << (autoCut ? "true" : "false")
                        << "for event" << eventId;
                }
            }
        }
    }
    // Emitted even when the row did not change, since the layout files themselves may have.
    emit eventRowsChanged();
    emit eventLayoutNormalised(eventId, processed);
    qCDebug(LayoutsLog::eventManager) << "reprocessLayoutForEvent: done event" << eventId
                                      << "processed=" << processed << "deleted=" << setAside.size();
}

// Collects the layouts of the listed events and runs them as one job. The signals come in a fixed
// order: layoutReprocessStarted, then progress for the files, then layoutReprocessFinished, which
// also follows when there is nothing to do.
void LayoutsService::reprocessAllLayouts()
{
    const QString resolution = currentPrinter().resolution;
    const QString printer = currentPrinter().name;
    qDebug().noquote() << kEqualsLine;
    qCDebug(LayoutsLog::eventManager) << "*** REPROCESS ALL LAYOUTS CALLED ***";
    qCDebug(LayoutsLog::eventManager) << "Target DPI:" << resolution;
    qDebug().noquote() << kEqualsLine;

    // Without an events source the list is empty, and the call ends in the branch for no layouts
    // below.
    const QList<int> listed = listedEvents();
    const int rows = int(listed.size());
    qCDebug(LayoutsLog::eventManager) << "Scanning" << rows << "events for layouts";
    QList<LayoutLibrary::AllLayoutsItem> items;
    for (int row = 0; row < rows; ++row) {
        const int eventId = listed.at(row);
        const EventData event = m_databaseManager->getEvent(eventId);
        if (event.id == 0) {
            qCDebug(LayoutsLog::eventManager) << "Event" << row << "- Invalid event ID, skipping";
            continue;
        }
        qCDebug(LayoutsLog::eventManager).noquote() << "Event" << event.id << "(" + event.name + ")"
                                                    << ") - rawPath:" << event.rawPath;
        const QString folder = layoutsDirOf(event);
        qCDebug(LayoutsLog::eventManager) << "Looking for layouts in:" << folder;
        if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
            qCDebug(LayoutsLog::eventManager) << "Layouts directory does NOT exist, skipping";
            continue;
        }
        // The files are gathered before the job starts, because layoutReprocessStarted has to
        // announce the total.
        const QStringList files = LayoutLibrary::layoutFiles(folder);
        qCDebug(LayoutsLog::eventManager)
            << "Found" << files.size() << "PNG files in Layouts directory";
        for (const QString &png : files) {
            const QString fileName = QFileInfo(png).fileName();
            items.append({png, LayoutMetadata::sideFilePathForLocal(png), fileName, event.id});
            qCDebug(LayoutsLog::eventManager) << "  - Layout:" << fileName << "| PNG:" << png;
        }
    }

    const int total = int(items.size());
    qDebug().noquote() << kEqualsLine;
    qCDebug(LayoutsLog::eventManager) << "*** TOTAL LAYOUTS TO PROCESS:" << total << "***";
    qDebug().noquote() << kEqualsLine;
    // At least 1 is announced, so a receiver can divide by the total: 0 layouts give 1, 12 give
    // 12. The true count comes with layoutReprocessFinished.
    emit layoutReprocessStarted(qMax(total, 1));

    if (items.isEmpty()) {
        qCDebug(LayoutsLog::eventManager) << "No layouts found, but updating autoCut thresholds";
        // The flags depend on the printer as well as on the files, so they are brought up to date
        // here too. The timer lets this call return first, so the finish arrives in a later turn
        // of the event loop, as it does after a real run.
        QTimer::singleShot(100, this, [this] {
            updateAutoCutThresholds();
            emit eventRowsChanged();
            emit layoutReprocessFinished(0);
        });
        return;
    }
    qCDebug(LayoutsLog::eventManager) << "Starting async reprocess of" << total << "layouts";
    layoutReprocessQueue()->start([this, items, resolution, printer] {
        const int done = LayoutLibrary::reprocessAll(
            items, resolution, printer, [this](int current, int count, const QString &fileName) {
                // The progress function is called by the job, off the GUI thread, so it may not
                // emit directly.
                QMetaObject::invokeMethod(
                    this,
                    [this, current, count, fileName] {
                        emit layoutReprocessProgress(current, count, fileName);
                    },
                    Qt::QueuedConnection);
            });
        // Posted from the worker to the same object after the progress calls. Qt delivers such
        // calls in the order posted, so the finish does not overtake the progress.
        QMetaObject::invokeMethod(
            this,
            [this, done, resolution] {
                // The flags are stored before eventRowsChanged, so that the list is read again
                // with the new values.
                updateAutoCutThresholds();
                emit eventRowsChanged();
                emit layoutReprocessFinished(done);
                qCDebug(LayoutsLog::eventManager)
                    << "Reprocessed" << done << "layouts for DPI:" << resolution;
            },
            Qt::QueuedConnection);
    });
}

// Works out the flag again for the selected layout of each listed event. It emits nothing itself:
// both callers here emit eventRowsChanged afterwards, and another caller has to refresh the list
// too.
void LayoutsService::updateAutoCutThresholds()
{
    const PrinterFamily::Families families = PrinterFamily::of(currentPrinter().name);
    const QList<int> listed = listedEvents();
    for (const int eventId : listed) {
        EventData event = m_databaseManager->getEvent(eventId);
        if (event.id == 0 || event.selectedLayout.isEmpty())
            continue;
        const int w = getLayoutWidth(event.selectedLayout);
        const int h = getLayoutHeight(event.selectedLayout);
        // An unreadable size counts as no auto-cut, and autoCutFor is then not called.
        const bool autoCut = (w > 0 && h > 0) && LayoutLibrary::autoCutFor(w, h, families);
        // Only rows whose flag really changes are written.
        if (autoCut == event.autoCut)
            continue;
        event.autoCut = autoCut;
        m_databaseManager->updateEvent(event);
        qCDebug(LayoutsLog::eventManager)
            << "Event" << event.id << "autoCut updated to" << (autoCut ? "true" : "false")
            << "(layout:" << w << "x" << h << ", aspect:" << (h > 0 ? double(w) / double(h) : 0.0)
            << ")";
    }
}

// ---------------------------------------------------------------------------
// Hole punch

QString LayoutsService::holePunchErrorMessage(const QString &code)
{
    return HolePunchTool::errorMessage(code);
}

// The picture is handed over before the signal, because a view that reloads on the signal must
// already find the new one. Call this after each change to the regions.
void LayoutsService::publishHolePunchPreview()
{
    if (m_holePunchProvider)
        m_holePunchProvider->setImage(m_holePunchTool->previewImage());
    emit holePunchPreviewUpdated();
}

bool LayoutsService::startHolePunchSession(const QString &pngPath)
{
    const QString path = AppPaths::toLocalPath(pngPath);
    if (!m_holePunchTool->startSession(path, m_layoutAnalyzer)) {
        emit error(QStringLiteral("Không thể mở ảnh để đục lỗ: ") + path);
        return false;
    }
    // Stored only once the tool has accepted the picture: commitHolePunchSession takes a non-empty
    // path as the mark of an open session.
    m_holePunchPngPath = path;
    m_holePunchJsonPath = LayoutMetadata::sideFilePathForLocal(path);
    publishHolePunchPreview();
    return true;
}

int LayoutsService::addHolePunchSeed(double xNorm, double yNorm, int tolerancePercent)
{
    // An empty frame means that no picture is open. The check also protects toPixel, whose upper
    // bound would be -1 for an extent of 0, below its lower bound.
    const QSize frame = m_holePunchTool->frameSize();
    if (frame.width() < 1 || frame.height() < 1) {
        emit error(QStringLiteral("Chưa mở phiên đục lỗ nào."));
        return -1;
    }
    // Truncated towards zero, then held on the frame: a tap on the right or
    // bottom edge seeds the last column or row. Non-numbers land on 0.
    auto toPixel = [](double extent, double norm) {
        double value = std::trunc(extent * norm);
        // This has to come before the bounding: comparisons with NaN are false, so qBound would
        // not reliably catch it, and converting NaN to int is undefined.
        if (!std::isfinite(value))
            value = 0.0;
        // For a width of 1200, 0.5 gives column 600, 1.0 gives 1200 and is held at 1199, and -0.1
        // gives -120 and is held at 0.
        return int(qBound(0.0, value, extent - 1.0));
    };
    const QPoint seed(toPixel(frame.width(), xNorm), toPixel(frame.height(), yNorm));
    QString code;
    const int id = m_holePunchTool->addSeedRegion(seed, tolerancePercent, &code);
    if (id < 0) {
        emit error(holePunchErrorMessage(code));
        return -1;
    }
    publishHolePunchPreview();
    return id;
}

// A refused removal is reported by the false result alone, without an error signal, unlike a
// refused seed or merge.
bool LayoutsService::removeHolePunchRegion(int regionId)
{
    if (!m_holePunchTool->removeRegion(regionId))
        return false;
    publishHolePunchPreview();
    return true;
}

bool LayoutsService::mergeHolePunchRegions(const QVariantList &regionIds)
{
    QList<int> ids;
    for (const QVariant &value : regionIds)
        ids.append(value.toInt()); // a non-number becomes 0
    QString code;
    if (!m_holePunchTool->mergeRegions(ids, &code)) {
        emit error(holePunchErrorMessage(code));
        return false;
    }
    publishHolePunchPreview();
    return true;
}

// Drops the regions but keeps the session and its paths, so the user can go on tapping on the same
// picture. cancelHolePunchSession ends the session altogether.
void LayoutsService::resetHolePunchSession()
{
    m_holePunchTool->clearRegions();
    publishHolePunchPreview();
}

// A commit already running is not stopped, since it works on its own snapshot. When it ends it
// finds the path changed, leaves the session alone and still announces its result.
void LayoutsService::cancelHolePunchSession()
{
    m_holePunchTool->endSession();
    if (m_holePunchProvider)
        m_holePunchProvider->clear();
    m_holePunchPngPath.clear();
    m_holePunchJsonPath.clear();
}

QVariantList LayoutsService::getHolePunchRegions()
{
    return m_holePunchTool->regions();
}

void LayoutsService::commitHolePunchSession(int eventId)
{
    if (m_holePunchPngPath.isEmpty()) {
        emit holePunchCommitFinished(false, QString(), QStringLiteral("Chưa mở phiên đục lỗ nào."));
        return;
    }
    // The call that is turned away here gets no signal of its own.
    if (m_holePunchCommitRunning) {
        // Two commits would write the same PNG at once; the first one answers.
        qCWarning(LayoutsLog::eventManager)
            << "commitHolePunchSession: a commit is already running";
        return;
    }
    // Set before the job starts and cleared in the queued answer, both on the GUI thread, so the
    // flag needs no lock.
    m_holePunchCommitRunning = true;
    // Copied because the user may cancel or open another picture while the job runs; the answer
    // compares this copy with the path open by then.
    const QString png = m_holePunchPngPath;
    const QString json = m_holePunchJsonPath;
    const QString resolution = currentPrinter().resolution;
    const QString printer = currentPrinter().name;
    // The job works on shallow copies of the frame and the regions, so the
    // session object is never read from two threads.
    const HolePunchTool::Snapshot snapshot = m_holePunchTool->snapshot();
    LayoutAnalyzer *analyzer = m_layoutAnalyzer; // stateless: safe on any thread

    QThreadPool::globalInstance()->start([this, eventId, png, json, resolution, printer, snapshot,
                                          analyzer] {
        QString message;
        const bool ok = HolePunchTool::commitSnapshot(snapshot, analyzer, png, json, resolution,
                                                      printer, &message);
        QMetaObject::invokeMethod(
            this,
            [this, eventId, png, ok, message] {
                // Cleared first and for both outcomes, so that a slot connected to
                // holePunchCommitFinished can start the next commit at once.
                m_holePunchCommitRunning = false;
                if (!ok) {
                    // After a failure the session and its regions stay open, so the user can try
                    // again without marking the holes anew.
                    emit holePunchCommitFinished(false, png, message);
                    return;
                }
                // Close the session only when it still is the committed one.
                if (m_holePunchPngPath == png) {
                    // If a.png was committed and b.png has been opened meanwhile, the paths differ
                    // and the session of b.png stays untouched.
                    m_holePunchTool->endSession();
                    if (m_holePunchProvider)
                        m_holePunchProvider->clear();
                    m_holePunchPngPath.clear();
                    m_holePunchJsonPath.clear();
                }
                // The layout list is told first, so it can already be refreshing when the end of
                // the commit is announced.
                emit layoutUploaded(eventId);
                emit holePunchCommitFinished(true, png, QString());
            },
            Qt::QueuedConnection);
    });
}
