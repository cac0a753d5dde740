// SessionMediaService: the save of a finished guest session (photo rows,
// uploads, manifest), its videos, the print counters and the gallery
// reprints. Everything here runs on the GUI thread.

#include "sessionmediaservice.h"

#include "apppaths.h"
#include "databasemanager.h"
#include "faultpoint.h"
#include "layoutlibrary.h"
#include "machineidentity.h"
#include "printerconfig.h"
#include "printerfamily.h"
#include "printermanager.h"
#include "s3uploader.h"
#include "sessionmanager.h"
#include "videocreator.h"
#include "videolog.h"

#include <QDateTime>
#include <QDebug>
#include <QSet>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>

namespace {

// Used by the photo saves when neither the machine identity nor the database yields a hwid, so
// that rows, uploads and the manifest carry a non-empty machine name.
const QString kDefaultMachine = QStringLiteral("default_machine");
// Takes the place of the hwid in video and timelapse requests when no machine identity is set; the
// photo saves use kDefaultMachine instead.
const QString kUnknownMachine = QStringLiteral("UNKNOWN");
const QString kManifestFileName = QStringLiteral("photos_manifest.json");
constexpr int kSessionVideoFps = 30;
constexpr int kTimelapseFps = 24;
constexpr int kTimelapseLongEdge = 1920;
// A photo whose short side is at most this share of its long side is a strip.
constexpr double kStripAspect = 0.45;

// The local paths of a save, in order: web addresses and empty entries are
// not local files and are left out.
QStringList localPhotoPaths(const QStringList &filePaths)
{
    // The order must survive, because the upload numbers are counted along this list. The plain
    // prefix test catches both http and https addresses. Duplicates are kept here;
    // completeSessionSave drops them with its set of stored paths.
    QStringList paths;
    for (const QString &entry : filePaths) {
        if (entry.isEmpty() || entry.startsWith(QLatin1String("http")))
            continue;
        paths << AppPaths::toLocalPath(entry);
    }
    return paths;
}

// The number is padded to three digits: index 7 with "shots/img.jpg" gives "007_img.jpg", and 1000
// simply grows to four digits. The file name is filled in last, so a percent sign inside it is not
// taken for another placeholder. These names go into the manifest, while the uploader gets the
// same index and path separately.
QString uploadName(int index, const QString &localPath)
{
    return QStringLiteral("%1_%2")
        .arg(index, 3, 10, QLatin1Char('0'))
        .arg(QFileInfo(localPath).fileName());
}

// A file path or "file:" URL of a layout, percent-escapes decoded.
QString layoutLocalPath(const QString &layout)
{
    // A URL is left to toLocalPath. A plain path is decoded here, so "My%20Layout.json" becomes
    // "My Layout.json".
    if (layout.startsWith(QLatin1String("file:")))
        return AppPaths::toLocalPath(layout);
    return QUrl::fromPercentEncoding(layout.toUtf8());
}

// The frame drawn over a process video: the layout's PNG, or "" when absent.
QString framePngOf(const QString &selectedLayout)
{
    QString path = layoutLocalPath(selectedLayout);
    // The frame is expected beside the layout under the same base name: "party.json" loses its
    // five last characters and becomes "party.png". A layout with another extension is taken as
    // the picture itself.
    if (path.endsWith(QLatin1String(".json"), Qt::CaseInsensitive))
        path = path.left(path.size() - 5) + QStringLiteral(".png");
    path = QDir::toNativeSeparators(path);
    // A missing picture turns into an empty string, which createVideoFromSession passes on as the
    // frame, so the lack of one does not stop the process video.
    return !path.isEmpty() && QFileInfo::exists(path) ? path : QString();
}

// Renames the layout's "width" and "height" to the "w" and "h" used in the rectangles handed to
// the video creator. Slot order is kept, and a missing or non-numeric key becomes 0 rather than
// dropping the slot, so the result has one rectangle per slot.
QVariantList slotRectsOf(const QVariantList &slotList)
{
    QVariantList rects;
    for (const QVariant &entry : slotList) {
        const QVariantMap slot = entry.toMap();
        const auto number = [&slot](const char *key) { return slot.value(key).toInt(); };
        rects << QVariantMap{{QStringLiteral("x"), number("x")},
                             {QStringLiteral("y"), number("y")},
                             {QStringLiteral("w"), number("width")},
                             {QStringLiteral("h"), number("height")}};
    }
    return rects;
}

// Writes the session's manifest (all or nothing) and hands it to the uploader.
bool uploadSessionManifest(S3Uploader *uploader, int eventId, const QString &hwid,
                           const QString &sessionId, const QStringList &uploadNames)
{
    // The path depends on the session id alone, so a later save of the same session replaces the
    // earlier manifest instead of adding a second one.
    const QString manifestPath = SessionMediaService::sessionManifestPath(sessionId);
    // QSaveFile does not create folders, so the session's folder has to exist before the open
    // below.
    QDir().mkpath(QFileInfo(manifestPath).absolutePath());
    QSaveFile file(manifestPath);
    const QByteArray text = SessionMediaService::sessionManifestJson(eventId, hwid, uploadNames,
                                                                     sessionId);
    // The data goes to a temporary file that takes the final name at commit. If the open, a short
    // write or the commit fails, the temporary file is discarded and a manifest from an earlier
    // save stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        qCWarning(VideoLog::eventManager)
            << "Cannot write the session manifest" << manifestPath << file.errorString();
        return false;
    }
    // Reached after a successful commit, so the uploader is given a complete file. The true that
    // follows means written and handed over, not that the upload has finished.
    uploader->uploadManifest(manifestPath, hwid, eventId, sessionId);
    return true;
}

} // namespace

// The database is the one collaborator passed in here, and it may be null. The others are wired
// separately and can be absent, which is why the public methods test them before use and still do
// the part of their work that does not need them.
SessionMediaService::SessionMediaService(DatabaseManager *databaseManager, QObject *parent)
    : QObject(parent)
    , m_databaseManager(databaseManager)
{
}

// ---------------------------------------------------------------------------
// Session photo save

QByteArray SessionMediaService::sessionManifestJson(
    int eventId, const QString &hwid, const QStringList &uploadNames, const QString &sessionId)
{
    // QJsonObject keeps its members in key order, which is the manifest's order.
    QJsonObject manifest;
    manifest.insert(QStringLiteral("eventId"), eventId);
    manifest.insert(QStringLiteral("hwid"), hwid);
    // Taken from the list itself, so the count and the names below cannot disagree.
    manifest.insert(QStringLiteral("photoCount"), int(uploadNames.size()));
    manifest.insert(QStringLiteral("photos"), QJsonArray::fromStringList(uploadNames));
    manifest.insert(QStringLiteral("sessionId"), sessionId);
    // Two names for event 5 give
    // {"eventId":5,"hwid":"M","photoCount":2,"photos":["001_a.jpg","002_b.jpg"],"sessionId":"s"}
    // on one line without spaces.
    return QJsonDocument(manifest).toJson(QJsonDocument::Compact);
}

// Works from the id alone and touches no disk; uploadSessionManifest creates the folder. Saves
// without a session id share the "no_session" folder.
QString SessionMediaService::sessionManifestPath(const QString &sessionId)
{
    // The sanitiser keeps the folder inside "session_manifests" whatever the id.
    const QString folder = sessionId.isEmpty() ? QStringLiteral("no_session")
                                               : AppPaths::sanitizeEventName(sessionId);
    return AppPaths::tempDir() + QStringLiteral("/session_manifests/") + folder + QLatin1Char('/')
           + kManifestFileName;
}

// Works in two steps. This turn checks the event, settles the hwid and session id and records the
// save in the database; a queued turn then stores and hands over the photos through
// completeSessionSave. The signal sessionPhotosSaved is emitted even when there is nothing to
// save, in that case before this method returns, so a page waiting for it is released either way.
void SessionMediaService::saveSessionPhotosAsync(int eventId, const QStringList &filePaths,
                                                 const QString &sessionId)
{
    // The conditions come first so that the database is not asked with a bad id, an empty list or
    // a null pointer. Each of those cases yields a default EventData and ends in the same id test
    // as an unknown event.
    const EventData event = (eventId >= 1 && !filePaths.isEmpty() && m_databaseManager)
                                ? m_databaseManager->getEvent(eventId)
                                : EventData();
    if (event.id <= 0) {
        emit sessionPhotosSaved();
        return;
    }

    QString hwid = m_machineIdentity ? m_machineIdentity->hwid() : m_databaseManager->getHwid();
    if (hwid.isEmpty())
        hwid = kDefaultMachine;

    // The id can still be empty after this, without a session manager or when no session could be
    // created. The photos are then stored all the same, but the save is neither recorded nor
    // listed as waiting, since both are keyed by the session id.
    QString session = sessionId;
    if (session.isEmpty() && m_sessionManager)
        session = m_sessionManager->createSession(eventId, hwid);

    if (m_s3Uploader)
        m_s3Uploader->setCurrentEventRawPath(event.rawPath);

    const QStringList paths = localPhotoPaths(filePaths);
    // Recorded before the work is queued: if the program stops between the two turns,
    // finishInterruptedSaves finds the record at the next start and stores the photos then.
    recordSave(eventId, session, hwid, paths);
    if (!session.isEmpty()) {
        // The first save of a session creates the entry, and further ones raise its count. While
        // the entry exists, addPhotoToSavedSession adds a landing photo to it instead of saving it
        // separately.
        WaitingSave &waiting = m_waitingSaves[session];
        ++waiting.saves;
        waiting.eventId = eventId;
        waiting.hwid = hwid;
    }
    // The rows and hand-offs happen in a later turn, so the session page can
    // move on at once; nothing runs if this object is gone by then.
    QMetaObject::invokeMethod(
        this,
        [this, eventId, session, hwid, paths] {
            // Photos of the session that landed meanwhile come after the page's own.
            QStringList all = paths;
            const auto waiting = m_waitingSaves.find(session);
            if (waiting != m_waitingSaves.end()) {
                // The first queued save to run takes the late photos, and clearing the list keeps
                // a second one from taking them again.
                all += waiting->latePaths;
                waiting->latePaths.clear();
                // Two saves queued for one session give a count of 2: the first turn leaves 1 and
                // keeps the entry for photos that still land, the second reaches 0 and removes it.
                if (--waiting->saves <= 0)
                    m_waitingSaves.erase(waiting);
            }
            completeSessionSave(eventId, session, hwid, all);
            // Comes after completeSessionSave, so a listener that reads the database on this
            // signal finds the new rows, and the statistics signal has already gone out.
            emit sessionPhotosSaved();
        },
        Qt::QueuedConnection);
}

// Keeps a durable note of which photos a session's save still has to deal with. A failure to write
// it is logged and does not stop the save; what is lost is the ability to finish it after a stop.
// An empty session id or an empty list leaves the records untouched.
void SessionMediaService::recordSave(int eventId, const QString &sessionId, const QString &hwid,
                                     const QStringList &localPaths)
{
    if (sessionId.isEmpty() || localPaths.isEmpty())
        return;
    // The existing record is read and extended, not replaced, so photos named by an earlier save
    // that is still waiting stay in it. With a.jpg and b.jpg recorded, a call with b.jpg and c.jpg
    // leaves a, b and c.
    SessionSaveRecord record = m_databaseManager->getSessionSave(sessionId);
    record.sessionId = sessionId;
    record.eventId = eventId;
    record.hwid = hwid;
    record.startedAt.clear();
    for (const QString &path : localPaths) {
        if (!record.filePaths.contains(path))
            record.filePaths << path;
    }
    if (!m_databaseManager->recordSessionSave(record))
        qCWarning(VideoLog::eventManager).noquote()
            << "The save of session" << sessionId
            << "could not be recorded: a stop before it is over is not finished at the next start";
}

// Removes the record once its photos have been dealt with. Without the always flag, each recorded
// path must be in the handled list: a record of a, b and c stays when a save handled a and b. The
// flag skips that test for start-up, where files missing from the disk would otherwise keep the
// record alive at each new start.
void SessionMediaService::dropSaveRecord(const QString &sessionId, const QStringList &handled,
                                         bool always)
{
    if (sessionId.isEmpty())
        return;
    // A later save of the session may have added photos to the record meanwhile: it stays
    // until the save that names them is over.
    if (!always) {
        const SessionSaveRecord record = m_databaseManager->getSessionSave(sessionId);
        for (const QString &path : record.filePaths) {
            if (!handled.contains(path))
                return;
        }
    }
    m_databaseManager->dropSessionSave(sessionId);
}

// Goes through the records left by saves that did not reach their end and completes them one by
// one, straight away rather than queued. The result is the number of records found, including
// those whose event is gone, not the number of photos stored.
int SessionMediaService::finishInterruptedSaves()
{
    if (!m_databaseManager)
        return 0;
    const QList<SessionSaveRecord> saves = m_databaseManager->getSessionSaves();
    for (const SessionSaveRecord &save : saves) {
        const EventData event = m_databaseManager->getEvent(save.eventId);
        if (event.id <= 0) {
            // Nothing can be stored for a deleted event, but the session is still ended and its
            // record dropped, or the same record would turn up again at the next start.
            if (m_sessionManager)
                m_sessionManager->endSession(save.sessionId);
            dropSaveRecord(save.sessionId, {}, true);
            qCWarning(VideoLog::eventManager).noquote()
                << "Start-up: ended the interrupted save of session" << save.sessionId
                << "without storing its photos: event" << save.eventId << "no longer exists";
            continue;
        }
        QStringList present;
        QStringList missing;
        // Files that are gone are left out of the save and named in the log line below. The others
        // keep their recorded order, on which their numbers depend.
        for (const QString &path : save.filePaths)
            (QFileInfo::exists(path) ? present : missing) << path;
        // The uploader holds a single current raw path. It is switched to the interrupted event
        // for this save and put back afterwards, so later uploads do not inherit the folder of an
        // old event.
        const QString rawPathBefore = m_s3Uploader ? m_s3Uploader->getCurrentEventRawPath()
                                                   : QString();
        if (m_s3Uploader)
            m_s3Uploader->setCurrentEventRawPath(event.rawPath);
        // The resumed flag changes two things: the manifest is written even if no photo is new,
        // and the record is dropped without comparing paths.
        const int stored = completeSessionSave(save.eventId, save.sessionId, save.hwid, present,
                                               true);
        if (m_s3Uploader)
            m_s3Uploader->setCurrentEventRawPath(rawPathBefore);
        // With four recorded photos, one missing on disk and two stored before the stop, the line
        // reads "1 of 3 photos stored now" and names the missing file.
        qCInfo(VideoLog::eventManager).noquote()
            << QStringLiteral("Start-up: finished the interrupted save of session %1 (event %2): "
                              "%3 of %4 photos stored now, the others were stored before%5")
                   .arg(save.sessionId)
                   .arg(save.eventId)
                   .arg(stored)
                   .arg(present.size())
                   .arg(missing.isEmpty() ? QString()
                                          : QStringLiteral("; missing on disk, left out: ")
                                                + missing.join(QStringLiteral(", ")));
    }
    return int(saves.size());
}

// Handles a photo whose file lands after the guest's save was requested. It joins a save that is
// still queued, or gets a small save of its own if the session's photos are already stored. True
// means the photo is queued, was stored before or is stored now; false means it was not taken on
// here, for example because the session is still open.
bool SessionMediaService::addPhotoToSavedSession(const QString &sessionId, const QString &filePath)
{
    if (sessionId.isEmpty() || filePath.isEmpty() || !m_databaseManager)
        return false;
    const QString path = AppPaths::toLocalPath(filePath);

    // A save of the session waits for its turn: the photo joins it (once: the save stores
    // each path once, whether or not the page's list named it too).
    const auto waiting = m_waitingSaves.find(sessionId);
    if (waiting != m_waitingSaves.end()) {
        if (!waiting->latePaths.contains(path)) {
            waiting->latePaths << path;
            // The waiting list lives in memory only, so the photo is also added to the database
            // record. A stop before the queued turn would otherwise lose it.
            recordSave(waiting->eventId, sessionId, waiting->hwid, {path});
            qCInfo(VideoLog::eventManager).noquote()
                << "A photo of session" << sessionId
                << "landed while its save waited; it is saved with it:" << path;
        }
        return true;
    }

    // Saved already when the session has rows of its own; without any, its save (if one
    // comes) stores the photo with the others. A save closes its session: the photos of an
    // open one (every shot while its guest shoots) are not looked up.
    const SessionInfo info = m_databaseManager->getSession(sessionId);
    if (info.value(QStringLiteral("status")).toString() != QLatin1String("completed"))
        return false;
    // A missing id converts to 0, which skips the lookup and ends in the same refusal as an
    // unknown event.
    const int eventId = info.value(QStringLiteral("event_id")).toInt();
    const EventData event = eventId > 0 ? m_databaseManager->getEvent(eventId) : EventData();
    if (event.id <= 0)
        return false;
    bool saved = false;
    // One pass answers two questions: whether this very path is already stored, which ends the
    // call with true, and whether the session has any original at all. Rows of other types count
    // for neither. The path must match exactly, which is why it was converted to its local form
    // first.
    for (const PhotoData &row : m_databaseManager->getPhotos(eventId)) {
        if (row.sessionId != sessionId || row.type != QLatin1String("original"))
            continue;
        if (row.filePath == path)
            return true;
        saved = true;
    }
    if (!saved)
        return false;
    QString hwid = m_machineIdentity ? m_machineIdentity->hwid() : m_databaseManager->getHwid();
    if (hwid.isEmpty())
        hwid = kDefaultMachine;

    qCInfo(VideoLog::eventManager).noquote()
        << "A photo of session" << sessionId
        << "landed after its save; it joins the session's photos:" << path;
    // Same switch and restore of the uploader's raw path as at start-up: the late photo may belong
    // to another event than the one now in use.
    const QString rawPathBefore = m_s3Uploader ? m_s3Uploader->getCurrentEventRawPath() : QString();
    if (m_s3Uploader)
        m_s3Uploader->setCurrentEventRawPath(event.rawPath);
    recordSave(eventId, sessionId, hwid, {path});
    // The one-photo list is enough, because completeSessionSave reads the earlier originals
    // itself. With three stored, the new photo becomes number 4 and the manifest is rewritten with
    // all four names.
    const bool stored = completeSessionSave(eventId, sessionId, hwid, {path}) > 0;
    if (m_s3Uploader)
        m_s3Uploader->setCurrentEventRawPath(rawPathBefore);
    return stored;
}

// Common end of the queued save, the start-up save and the late photo. It stores what is new,
// rewrites the manifest, ends the session and drops the record. The callers must have checked the
// database pointer and set the uploader's raw path beforehand. The result counts the photos stored
// by this call, not those found from earlier saves.
int SessionMediaService::completeSessionSave(int eventId, const QString &sessionId,
                                             const QString &hwid, const QStringList &localPaths,
                                             bool resumed)
{
    // Going back and on again hands the same shots over a second time: a
    // session stores (and uploads) each original once. The originals stored
    // by earlier saves kept their numbers 1, 2, ... in the order they were
    // stored, and the manifest lists them before the ones this save adds.
    QList<PhotoData> earlier;
    for (const PhotoData &row : m_databaseManager->getPhotos(eventId)) {
        if (row.sessionId == sessionId && row.type == QLatin1String("original"))
            earlier << row;
    }
    // Row ids grow as photos are stored, so sorting by id restores that order without relying on
    // the order in which the database returns the rows.
    std::sort(earlier.begin(), earlier.end(),
              [](const PhotoData &a, const PhotoData &b) { return a.id < b.id; });
    QSet<QString> stored;
    QStringList uploadNames;
    for (const PhotoData &row : std::as_const(earlier)) {
        stored.insert(row.filePath);
        // The names are rebuilt from the rows rather than read from an old manifest: the list size
        // before the append, plus one, gives 1 for the first row, 2 for the second and so on.
        uploadNames << uploadName(int(uploadNames.size()) + 1, row.filePath);
    }
    // With two earlier originals the next photo gets number 3, so files already uploaded keep
    // their names.
    int index = stored.size() + 1;
    bool uploadedAny = false;
    int storedNow = 0;
    for (const QString &path : localPaths) {
        if (stored.contains(path)) {
            qCDebug(VideoLog::eventManager).noquote()
                << "saveSessionPhotos: already stored for" << sessionId << path;
            continue;
        }
        // Entered before the attempt, so a path that appears twice in the list is tried once.
        stored.insert(path);
        PhotoData photo;
        photo.eventId = eventId;
        photo.filePath = path;
        photo.sessionId = sessionId;
        photo.type = QStringLiteral("original");
        // A photo that was not stored does not use up its number; the next one in the list takes
        // it.
        if (!storeRowAndHandOver(photo, hwid, index))
            continue;
        if (m_sessionManager)
            m_sessionManager->addPhotoToSession(sessionId, path);
        // Names are collected only when there is an uploader, since the manifest describes
        // uploaded photos.
        if (m_s3Uploader) {
            uploadNames << uploadName(index, path);
            uploadedAny = true;
        }
        ++index;
        ++storedNow;
    }

    // Between the rows and the manifest lies a gap in which a stop can fall. On resuming, the rows
    // are found as already stored and nothing counts as newly uploaded, so the resumed flag is
    // what gets the manifest written.
    FaultPoint::reach("session-save-before-manifest");
    // A save that added nothing leaves the session's manifest as it was (unless a stop may
    // have cut the save off before its manifest was written).
    if (m_s3Uploader && (uploadedAny || (resumed && !uploadNames.isEmpty())))
        uploadSessionManifest(m_s3Uploader, eventId, hwid, sessionId, uploadNames);

    // Also runs when no photo was new, so handing over the same shots again still closes the
    // session.
    if (m_sessionManager)
        m_sessionManager->endSession(sessionId);
    // The set now holds the earlier originals as well as this save's paths, so a record naming
    // photos from a previous save can be dropped too.
    dropSaveRecord(sessionId, QStringList(stored.cbegin(), stored.cend()), resumed);
    emit eventStatisticsChanged(eventId);
    return storedNow;
}

// Ties one photo's row to its upload: insert, hand over, commit. False means the row was not
// stored, and the callers then skip the session entry, the manifest name and the number. Without
// an uploader, or if no transaction could be begun, the row is inserted on its own and nothing is
// left to commit.
bool SessionMediaService::storeRowAndHandOver(const PhotoData &photo, const QString &hwid,
                                              int index)
{
    // The row becomes visible only once its upload is handed over (journaled or staged
    // on disk): a stop in between leaves an upload without a row, never a stored photo
    // that nothing will send. A row that cannot be inserted gets no upload.
    const bool transaction = m_s3Uploader && m_databaseManager->beginTransaction();
    if (!m_databaseManager->addPhoto(photo)) {
        // The rollback closes the transaction opened above; left open, it would take in the
        // statements of the next photo.
        if (transaction)
            m_databaseManager->rollbackTransaction();
        return false;
    }
    FaultPoint::reach("photo-row-before-handover");
    if (m_s3Uploader) {
        m_s3Uploader->uploadSessionPhoto(photo.filePath, hwid, photo.eventId, photo.sessionId,
                                         index);
    }
    // With a transaction the commit has the last word, because until then the row can still
    // vanish. Without one the insert has already settled the matter.
    return !transaction || m_databaseManager->commitTransaction();
}

// The direct form of the save: everything happens before it returns, and the result tells how it
// went. It refuses to work without a session id, so it creates or builds one where the queued form
// carries on without. False can also mean that some photos failed while the others were stored.
// Earlier originals are not looked up, so numbering starts at 1.
bool SessionMediaService::saveSessionPhotos(int eventId, const QStringList &filePaths,
                                            const QString &sessionId)
{
    if (eventId < 1 || filePaths.isEmpty() || !m_databaseManager)
        return false;
    const EventData event = m_databaseManager->getEvent(eventId);
    if (event.id <= 0)
        return false;

    // The database is asked both when no identity is set and when the identity returns an empty
    // id; the default name comes last.
    QString hwid = m_machineIdentity ? m_machineIdentity->hwid() : QString();
    if (hwid.isEmpty())
        hwid = m_databaseManager->getHwid();
    if (hwid.isEmpty()) {
        qWarning() << "No HWID available, using default";
        hwid = kDefaultMachine;
    }

    QString session = sessionId;
    if (!session.isEmpty()) {
        qDebug() << "Using provided session ID:" << session;
    } else if (!m_sessionManager) {
        // Builds an id from the time to the millisecond plus four hex digits, so two saves in the
        // same moment are unlikely to share one.
        const QString stamp =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss_zzz"));
        // The upper bound is exclusive, so the value runs from 0 to 65535 and fits four hex
        // digits. 255 becomes "FF" and is padded to "00FF".
        const QString suffix = QString::number(QRandomGenerator::global()->bounded(0x10000), 16)
                                   .toUpper()
                                   .rightJustified(4, QLatin1Char('0'));
        session = QStringLiteral("session_%1_%2").arg(stamp, suffix);
        qWarning() << "SessionManager not set, using fallback session ID:" << session;
    } else {
        session = m_sessionManager->createSession(eventId, hwid);
        // Gives up before any row or upload exists, so there is nothing to undo.
        if (session.isEmpty()) {
            qWarning() << "Failed to create session";
            return false;
        }
        qDebug() << "Created new session ID:" << session;
    }

    // Must come before the loop, because the photos are handed to the uploader within this same
    // call.
    if (m_s3Uploader)
        m_s3Uploader->setCurrentEventRawPath(event.rawPath);

    const QStringList paths = localPhotoPaths(filePaths);
    recordSave(eventId, session, hwid, paths);
    // One failure does not end the loop: the remaining photos are still tried, and the flag
    // carries the failure to the return value.
    bool allStored = true;
    int index = 1;
    QStringList uploadNames;
    for (const QString &path : paths) {
        PhotoData photo;
        photo.eventId = eventId;
        photo.filePath = path;
        photo.sessionId = session;
        photo.type = QStringLiteral("original");
        if (!storeRowAndHandOver(photo, hwid, index)) {
            qWarning() << "Failed to add photo to database:" << path;
            allStored = false;
            continue;
        }
        qDebug() << "Saved photo to DB for event" << eventId << ":" << path;
        if (m_sessionManager)
            m_sessionManager->addPhotoToSession(session, path);
        if (m_s3Uploader)
            uploadNames << uploadName(index, path);
        else
            qWarning() << "S3Uploader not set, skipping upload";
        ++index;
    }

    // The manifest lists the photos that were stored and handed over, so with one of four failing
    // it names three. With none stored, no manifest is written.
    if (m_s3Uploader && !uploadNames.isEmpty()
        && uploadSessionManifest(m_s3Uploader, eventId, hwid, session, uploadNames))
        qDebug() << "Created and uploaded manifest with" << uploadNames.size() << "photos";

    if (m_sessionManager && !session.isEmpty())
        m_sessionManager->endSession(session);
    dropSaveRecord(session, paths, false);
    if (!allStored)
        return false;
    emit eventStatisticsChanged(eventId);
    return true;
}

// Sends a single photo without touching rows, record or manifest; those come with the session's
// save. The caller supplies the number, which should match the photo's place in that save if both
// are to give the same upload name.
void SessionMediaService::uploadPhotoImmediate(const QString &sessionId, int eventId,
                                               const QString &filePath, int photoIndex)
{
    if (sessionId.isEmpty() || filePath.isEmpty() || eventId <= 0 || !m_s3Uploader
        || !m_databaseManager)
        return;
    QString path = AppPaths::toLocalPath(filePath);
    // Backslashes are turned round so that the uploader sees one form of path whichever way the
    // caller wrote it.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    m_s3Uploader->uploadSessionPhoto(path, m_databaseManager->getHwid(), eventId, sessionId,
                                     photoIndex);
}

// Turns the rows into maps whose keys the caller reads by name, so renaming one breaks its
// readers. Paths go out as file URLs and may come back in that form: the gallery prints here
// convert them to local paths again. Without a database the list is empty.
QVariantList SessionMediaService::getEventPhotos(int eventId)
{
    QVariantList photos;
    const QList<PhotoData> rows = m_databaseManager ? m_databaseManager->getPhotos(eventId)
                                                    : QList<PhotoData>();
    for (const PhotoData &row : rows) {
        photos << QVariantMap{{QStringLiteral("id"), row.id},
                              {QStringLiteral("eventId"), row.eventId},
                              {QStringLiteral("filePath"), AppPaths::toFileUrl(row.filePath)},
                              {QStringLiteral("sessionId"), row.sessionId},
                              {QStringLiteral("type"), row.type},
                              {QStringLiteral("createdAt"), row.createdAt}};
    }
    qDebug() << "EventManager: Retrieved" << photos.size() << "photos for event" << eventId;
    return photos;
}

QVariantMap SessionMediaService::getEventUploadStats(int eventId)
{
    // Filled with defaults first, so that each early return below still delivers the three keys.
    // Without an uploader the pending count stays 0 and "isOnline" stays true.
    QVariantMap stats{{QStringLiteral("totalPhotos"), 0},
                      {QStringLiteral("pendingFiles"), 0},
                      {QStringLiteral("isOnline"), true}};
    if (eventId < 1 || !m_databaseManager)
        return stats;
    stats.insert(QStringLiteral("totalPhotos"), m_databaseManager->getOriginalPhotoCount(eventId));
    if (!m_s3Uploader)
        return stats;
    const QString hwid = m_machineIdentity ? m_machineIdentity->hwid() : QString();
    stats.insert(QStringLiteral("pendingFiles"), m_s3Uploader->pendingCountForEvent(hwid, eventId));
    // "Online" on the sharing tab means the photos really go up: without
    // credentials, or after the store failed, they only wait.
    stats.insert(QStringLiteral("isOnline"), m_s3Uploader->isCloudReady());
    return stats;
}

// ---------------------------------------------------------------------------
// Session videos and timelapse

QString SessionMediaService::getSessionRecordingDir(const QString &sessionId)
{
    const QString path = AppPaths::sessionRecordingDir(sessionId);
    // Created on request, so the caller can record into it at once. createVideoFromSession names
    // the same folder in its request, and it is deleted when that request's encode ends.
    QDir().mkpath(path);
    return path;
}

QString SessionMediaService::getSessionTimelapseRecordingDir(const QString &sessionId)
{
    const QString path = AppPaths::sessionTimelapseDir(sessionId);
    // Also created on request. createTimelapseFromSession reads its frames from here, and the
    // folder is removed once the timelapse has succeeded or failed.
    QDir().mkpath(path);
    return path;
}

// Looks up the event once for two results: the folder for the finished video and, through the
// pointer, the raw path to be kept for its upload. The pointer must not be null. For an unknown
// event the folder is empty and the raw path is left unchanged.
QString SessionMediaService::sessionVideoOutputFolder(int eventId, QString *rawPath)
{
    const EventData event = m_databaseManager ? m_databaseManager->getEvent(eventId) : EventData();
    if (event.id <= 0)
        return QString();
    *rawPath = event.rawPath;
    // A final path stored with the event wins; otherwise the folder is derived from the event's
    // name.
    const QString folder = event.finalPath.isEmpty() ? AppPaths::instance().finalDir(event.name)
                                                     : event.finalPath;
    QDir().mkpath(folder);
    return folder;
}

// Every request is followed until its own outcome: the video creator reports
// each job, one at a time in request order, a finished one with its output
// path. So a finished video is matched by path, and an error belongs to the
// oldest request of its kind still waiting.
void SessionMediaService::followVideoCreator()
{
    // Called before each request, so it has to be repeatable. Connecting a second time would
    // report one error twice, and the second report would remove the next, still running request
    // from its list.
    if (!m_videoCreator || m_followedVideoCreator == m_videoCreator)
        return;
    // When the video creator has been exchanged, the old one is cut off so that its reports are
    // not matched against requests made to the new one.
    if (m_followedVideoCreator)
        disconnect(m_followedVideoCreator, nullptr, this, nullptr);
    m_followedVideoCreator = m_videoCreator;
    // A pointer to the path marks success and a null pointer marks failure. It points at the
    // signal's argument, so finishSessionVideo must not keep it beyond the call.
    connect(m_videoCreator, &VideoCreator::videoCreationFinished, this,
            [this](const QString &path) {
                finishSessionVideo(m_videoRequests, &path, QString(), false);
            });
    connect(m_videoCreator, &VideoCreator::videoCreationError, this, [this](const QString &error) {
        finishSessionVideo(m_videoRequests, nullptr, error, false);
    });
    // Timelapses have a list of their own, since an error carries no path: in a shared list it
    // could be charged to a waiting video.
    connect(m_videoCreator, &VideoCreator::timelapseCreationFinished, this,
            [this](const QString &path) {
                finishSessionVideo(m_timelapseRequests, &path, QString(), true);
            });
    connect(m_videoCreator, &VideoCreator::timelapseCreationError, this,
            [this](const QString &error) {
                finishSessionVideo(m_timelapseRequests, nullptr, error, true);
            });
}

// Closes one request: finds it, removes it from its list, uploads the result or logs the error,
// then deletes its recordings. An error reaches the log only; no signal tells the page.
void SessionMediaService::finishSessionVideo(QList<SessionVideoRequest> &requests,
                                             const QString *videoPath, const QString &error,
                                             bool timelapse)
{
    // Position 0 is the oldest request and stands for errors. With an empty list, 0 is already
    // past the end and the report is ignored below.
    int at = 0;
    if (videoPath) {
        // Comparing QFileInfo objects compares files rather than text, so a different spelling of
        // the same path still matches. If none matches, the search ends at the list's size, which
        // the check below catches.
        const auto same = [videoPath](const SessionVideoRequest &request) {
            return QFileInfo(request.outputPath) == QFileInfo(*videoPath);
        };
        at = int(std::find_if(requests.cbegin(), requests.cend(), same) - requests.cbegin());
    }
    if (at >= requests.size()) {
        // A job someone else asked the video creator for.
        return;
    }
    // Taken out by value, so the list is already up to date while the upload runs and the next
    // error falls to the request behind it.
    const SessionVideoRequest request = requests.takeAt(at);

    if (videoPath) {
        qCDebug(VideoLog::eventManager)
            << (timelapse ? "Timelapse ready, uploading:" : "Video ready, uploading:")
            << *videoPath;
        if (m_s3Uploader) {
            // An encode can finish after another event has become current, so the raw path
            // remembered with the request is used and not whatever the uploader holds now.
            m_s3Uploader->setCurrentEventRawPath(request.rawPath);
            if (timelapse)
                m_s3Uploader->uploadTimelapse(*videoPath, request.hwid, request.eventId,
                                              request.sessionId);
            else
                m_s3Uploader->uploadVideo(*videoPath, request.hwid, request.eventId,
                                          request.sessionId);
        }
    } else {
        qCCritical(VideoLog::eventManager) << (timelapse ? "Timelapse creation failed for session"
                                                         : "Video creation failed for session")
                                           << request.sessionId << ":" << error;
    }
    // The recordings are read only by this request's encode, which is over.
    QDir(request.recordingDir).removeRecursively();
}

// Chooses between two kinds of video. A layout with slots and a canvas size gives a process video
// built from the slots, frame and recordings; anything less gives a slideshow of the photos. The
// method returns once the job is requested, and the result arrives through the connections made in
// followVideoCreator. The early returns are logged and leave no request behind.
void SessionMediaService::createVideoFromSession(int eventId, const QString &sessionId,
                                                 const QStringList &photoPaths, int maxLongEdge)
{
    qCDebug(VideoLog::eventManager) << "===== CREATE VIDEO FROM SESSION =====";
    qCDebug(VideoLog::eventManager)
        << "Event ID:" << eventId << "| Session:" << sessionId << "| Photos:" << photoPaths.size();
    if (!m_videoCreator) {
        qCWarning(VideoLog::eventManager) << "VideoCreator not set, skipping video creation";
        return;
    }
    if (photoPaths.isEmpty()) {
        qCWarning(VideoLog::eventManager) << "No photos provided for video creation";
        return;
    }
    // Checked before a request is registered, because a job that is not started brings no report
    // that would take the request off the list again.
    if (!m_videoCreator->isFfmpegAvailable()) {
        qCWarning(VideoLog::eventManager)
            << "ffmpeg.exe not found — video creation skipped."
            << "Place ffmpeg.exe next to the application executable to enable this "
               "feature.";
        return;
    }
    QStringList photos;
    for (const QString &path : photoPaths)
        photos << QDir::toNativeSeparators(AppPaths::toLocalPath(path));

    // The event is needed here for its layout, and this check also guarantees that the output
    // folder looked up next is not empty.
    const EventData event = m_databaseManager ? m_databaseManager->getEvent(eventId) : EventData();
    if (event.id <= 0) {
        qCWarning(VideoLog::eventManager) << "Event not found:" << eventId;
        return;
    }
    QString rawPath;
    const QString folder = sessionVideoOutputFolder(eventId, &rawPath);
    // The session id is sanitised before it becomes part of a file name. This path is also what a
    // finished video is matched by, so the request and the creator must be given the same one.
    const QString output = QDir(folder).absoluteFilePath(
        QStringLiteral("video_%1.mp4").arg(AppPaths::sanitizeEventName(sessionId)));
    qCDebug(VideoLog::eventManager) << "Video output:" << output;

    SessionVideoRequest request;
    request.outputPath = output;
    request.hwid = m_machineIdentity ? m_machineIdentity->hwid() : kUnknownMachine;
    request.eventId = eventId;
    request.sessionId = sessionId;
    request.rawPath = rawPath;
    request.recordingDir = AppPaths::sessionRecordingDir(sessionId);
    followVideoCreator();

    const QVariantMap metadata = LayoutLibrary::loadMetadataMap(event.selectedLayout);
    const QVariantList slotList = metadata.value(QStringLiteral("slots")).toList();
    // An absent or unreadable size converts to 0 and leads to the slideshow below.
    const int width = metadata.value(QStringLiteral("width")).toInt();
    const int height = metadata.value(QStringLiteral("height")).toInt();

    // Registered before the call, whose outcome may arrive in any later turn.
    m_videoRequests << request;
    // All three values are needed to place the slots on a canvas: a layout with four slots but a
    // width of 0 still becomes a slideshow.
    if (slotList.isEmpty() || width < 1 || height < 1) {
        qCDebug(VideoLog::eventManager) << "→ SLIDESHOW fallback (no slot metadata)";
        // The recordings are not used for a slideshow, but the request names their folder, so they
        // are removed when this job ends as well.
        m_videoCreator->createVideoFromImages(photos, output, kSessionVideoFps, maxLongEdge);
        return;
    }
    const QString frame = framePngOf(event.selectedLayout);
    const QVariantList rects = slotRectsOf(slotList);
    qCDebug(VideoLog::eventManager) << "→ PROCESS video |" << rects.size() << "slots | canvas"
                                    << width << "x" << height << "| frame:" << frame;
    m_videoCreator->createProcessVideo(rects, width, height, photos, frame, request.recordingDir,
                                       output, kSessionVideoFps, maxLongEdge);
}

// Follows the same path as the session video: check, register, request, then wait for the report.
// Size and frame rate are fixed here instead of coming from the caller. Missing frames are not
// looked for, so problems with them are left to the encode and its error report.
void SessionMediaService::createTimelapseFromSession(int eventId, const QString &sessionId)
{
    qCDebug(VideoLog::eventManager) << "===== CREATE TIMELAPSE FROM SESSION =====";
    qCDebug(VideoLog::eventManager) << "Event ID:" << eventId << "| Session:" << sessionId;
    if (!m_videoCreator) {
        qCWarning(VideoLog::eventManager) << "VideoCreator not set, skipping timelapse creation";
        return;
    }
    if (!m_videoCreator->isFfmpegAvailable()) {
        qCWarning(VideoLog::eventManager) << "ffmpeg.exe not found — timelapse creation skipped.";
        return;
    }
    QString rawPath;
    const QString folder = sessionVideoOutputFolder(eventId, &rawPath);
    // An empty folder is how sessionVideoOutputFolder reports an unknown event; going on would
    // place the output relative to the working directory.
    if (folder.isEmpty()) {
        qCWarning(VideoLog::eventManager) << "Event not found:" << eventId;
        return;
    }
    const QString output = QDir(folder).absoluteFilePath(
        QStringLiteral("timelapse_%1.mp4").arg(AppPaths::sanitizeEventName(sessionId)));
    const QString framesDir = AppPaths::sessionTimelapseDir(sessionId);
    // The list of frames is expected inside the frames folder, so it is deleted together with them
    // after the encode.
    const QString manifest = QDir(framesDir).filePath(QStringLiteral("manifest.txt"));
    qCDebug(VideoLog::eventManager)
        << "Timelapse output:" << output << "| frames dir:" << framesDir;

    SessionVideoRequest request;
    request.outputPath = output;
    request.hwid = m_machineIdentity ? m_machineIdentity->hwid() : kUnknownMachine;
    request.eventId = eventId;
    request.sessionId = sessionId;
    request.rawPath = rawPath;
    request.recordingDir = framesDir;
    followVideoCreator();
    // Added before the job is requested, so that a report can find it however soon it comes.
    m_timelapseRequests << request;
    m_videoCreator->createTimelapseVideo(framesDir, manifest, output, kTimelapseFps,
                                         kTimelapseLongEdge);
}

// ---------------------------------------------------------------------------
// Print counters and gallery printing

void SessionMediaService::incrementPrintCount(int eventId, int photoCount, bool cutMode)
{
    // Zero or negative amounts are refused, so this method cannot lower a counter.
    if (eventId < 1 || photoCount < 1) {
        qCWarning(VideoLog::eventManager)
            << "Invalid parameters for incrementPrintCount: eventId=" << eventId
            << "photoCount=" << photoCount;
        return;
    }
    if (!m_databaseManager
        || !m_databaseManager->incrementPrintCount(eventId, photoCount, cutMode)) {
        qCWarning(VideoLog::eventManager) << "Failed to increment print count for event" << eventId;
        return;
    }
    qCDebug(VideoLog::eventManager) << "Print count incremented for event" << eventId << "by"
                                    << photoCount << "photos" << (cutMode ? "(cut)" : "(no-cut)");
    // Both signals wait for the database to accept the change, so a listener that reads the
    // counters again gets the new figures.
    emit printCountChanged(eventId);
    emit eventStatisticsChanged(eventId);
}

void SessionMediaService::setPrinterManager(PrinterManager *manager)
{
    m_printerManager = manager;
    // The old connection is dropped before anything else, so setting the same manager twice does
    // not handle each written sheet twice, and setting null simply stops the listening.
    disconnect(m_sheetWrittenConnection);
    if (!manager)
        return;
    m_sheetWrittenConnection =
        connect(manager, &PrinterManager::sheetFilesWritten, this, [this](const QString &path) {
            // Both sides use the absolute path as key; savePrintedPhoto inserts it the same way.
            // Sheets without an entry belong to prints that asked for no gallery row, or whose row
            // was written directly.
            const auto found = m_printedRowsAwaitingFile.find(QFileInfo(path).absoluteFilePath());
            if (found == m_printedRowsAwaitingFile.end())
                return;
            // Copied first, because erasing the entry invalidates the iterator.
            const PrintedRow row = found.value();
            m_printedRowsAwaitingFile.erase(found);
            // The disk decides, not the signal: without a file the entry is already gone and no
            // row is written.
            if (!QFileInfo(path).isFile()) {
                qCWarning(VideoLog::eventManager).noquote()
                    << "The printed picture was not written; no gallery row for" << path;
                return;
            }
            writePrintedRow(row.eventId, row.sessionId, path);
        });
}

// Ends in one of three ways: the file exists and its row is written now, the file is still to come
// and the row waits for the signal connected in setPrinterManager, or no file is expected and the
// request is logged and dropped. Without a printer manager there is no signal to wait for, so the
// row is written at once.
void SessionMediaService::savePrintedPhoto(int eventId, const QString &sessionId,
                                           const QString &filePath)
{
    const QString path = AppPaths::toLocalPath(filePath);
    // The page goes to the printer before its picture's file is written: the
    // row waits for the file (written whole through a temporary file and a
    // rename), so a power cut in between leaves no row naming a missing file.
    if (!QFileInfo(path).isFile() && m_printerManager) {
        // Only a picture still to be written is waited for: a print refused
        // before its job ran, or one never handed over, has no file to come.
        if (!m_printerManager->isSheetPending(path)) {
            qCWarning(VideoLog::eventManager).noquote()
                << "The printed picture is not there and none is being written; no gallery row"
                << "for" << path;
            return;
        }
        // A second request for the same path replaces the first while both wait, so one file leads
        // to one row, with the event and session given last.
        m_printedRowsAwaitingFile.insert(QFileInfo(path).absoluteFilePath(),
                                         PrintedRow{eventId, sessionId});
        return;
    }
    writePrintedRow(eventId, sessionId, path);
}

// Shared by the direct and the delayed way. A failure is logged and not reported further, as the
// print itself does not depend on the gallery row.
void SessionMediaService::writePrintedRow(int eventId, const QString &sessionId,
                                          const QString &filePath)
{
    if (!m_databaseManager
        || !m_databaseManager->upsertPrintedPhoto(eventId, sessionId, filePath)) {
        qCWarning(VideoLog::eventManager) << "savePrintedPhoto failed for session" << sessionId;
    }
}

int SessionMediaService::getEventPrintCount(int eventId)
{
    // The 0 returned for a bad id or a missing database looks the same to the caller as an event
    // without prints; the log line makes the difference.
    if (eventId < 1 || !m_databaseManager) {
        qCWarning(VideoLog::eventManager) << "Invalid eventId for getEventPrintCount:" << eventId;
        return 0;
    }
    return m_databaseManager->getPrintCount(eventId);
}

int SessionMediaService::getEventCutPrintCount(int eventId)
{
    return eventId < 1 || !m_databaseManager ? 0 : m_databaseManager->getPrintCountCut(eventId);
}

int SessionMediaService::getEventNoCutPrintCount(int eventId)
{
    return eventId < 1 || !m_databaseManager ? 0 : m_databaseManager->getPrintCountNoCut(eventId);
}

int SessionMediaService::stripsPerCutSheet() const
{
    const QString printer = m_printerConfig ? m_printerConfig->selectedPrinter() : QString();
    // Without a printer config or a selected printer the figure is 2, as for any printer that
    // isQw410 does not recognise.
    return !printer.isEmpty() && PrinterFamily::isQw410(printer) ? 3 : 2;
}

// Steps shared by both gallery prints once the request has passed its checks.
int SessionMediaService::sendGalleryPrint(int eventId, const QString &localPath, int copies,
                                          bool cutMode, const QString &sessionId)
{
    const EventData event = m_databaseManager ? m_databaseManager->getEvent(eventId) : EventData();
    // The layout determines the paper. An unknown event or one without a layout falls back to
    // "6x4", so a gallery picture can still be printed.
    const QString paperSize = event.id > 0 && !event.selectedLayout.isEmpty()
                                  ? LayoutLibrary::paperSizeFromLayout(event.selectedLayout)
                                  : QStringLiteral("6x4");
    // Any setting other than exactly "600dpi" prints at 300. Both printer pointers are used
    // without a test here, so galleryPrintReady must have returned true first.
    const int quality = m_printerConfig->resolution() == QLatin1String("600dpi") ? 600 : 300;
    // Copies are sheets; the printer manager takes photos when cutting and
    // turns them back into sheets with the same strips-per-sheet figure.
    const int photos = cutMode ? copies * stripsPerCutSheet() : copies;
    // Remembered before the job is sent and whatever its result, so the figures describe the last
    // request, not the last successful print.
    m_lastGalleryPrintPhotoCount = photos;
    m_lastGalleryPrintCutMode = cutMode;
    qDebug() << "  Paper size:" << paperSize << "| Copies:" << copies;
    qDebug() << "  Cut mode:" << cutMode;
    return m_printerManager->printImageWithSettings(localPath, photos, paperSize, quality, cutMode,
                                                    false, sessionId);
}

// Both printer collaborators must be wired; reports which one is missing.
bool SessionMediaService::galleryPrintReady()
{
    // The error signal is emitted here, so callers only have to return. The first missing
    // collaborator ends the check; if both are absent, the printer manager is the one reported.
    if (!m_printerManager) {
        qCWarning(VideoLog::eventManager) << "PrinterManager not set, cannot print";
        emit error(QStringLiteral("Printer manager not available"));
        return false;
    }
    if (!m_printerConfig) {
        qCWarning(VideoLog::eventManager) << "PrinterConfig not set, cannot print";
        emit error(QStringLiteral("Printer config not available"));
        return false;
    }
    return true;
}

// The caller decides on copies and cutting, and nothing is derived from the picture, which is
// checked for existence but not decoded. A refused request returns 0 after an error signal;
// otherwise the result is what the printer manager returned for the job.
int SessionMediaService::printPhotoFromGalleryWithOptions(
    int eventId, const QString &photoPath, int copies, bool cutMode, const QString &sessionId)
{
    if (!galleryPrintReady())
        return 0;
    const QString path = AppPaths::toLocalPath(photoPath);
    qCDebug(VideoLog::eventManager) << "printPhotoFromGalleryWithOptions:";
    qDebug() << "  Path:" << path;
    qDebug() << "  Copies:" << copies;
    qDebug() << "  CutMode:" << cutMode;
    // Nothing would come out of the printer, yet the page would count it.
    if (copies < 1) {
        qCWarning(VideoLog::eventManager) << "Invalid number of copies:" << copies;
        emit error(QStringLiteral("Invalid number of copies"));
        return 0;
    }
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        qCWarning(VideoLog::eventManager) << "Image file not found:" << path;
        emit error(QStringLiteral("Cannot load image file"));
        return 0;
    }
    const int jobId = sendGalleryPrint(eventId, path, copies, cutMode, sessionId);
    qCDebug(VideoLog::eventManager)
        << "Print job sent (actualPhotoCount:" << m_lastGalleryPrintPhotoCount << ")";
    return jobId;
}

// The variant without options: copies come from the printer config, and cutting is worked out from
// where the picture lies or from its shape. It returns no job id, so the caller learns of refusals
// through the error signal.
void SessionMediaService::printPhotoFromGallery(int eventId, const QString &photoPath)
{
    if (!galleryPrintReady())
        return;
    const QString path = AppPaths::toLocalPath(photoPath);
    qCDebug(VideoLog::eventManager) << "Printing photo from gallery:";
    qDebug() << "  Original path:" << photoPath;
    qDebug() << "  Clean path:" << path;

    // Decoded to prove that it can be read and to learn its size for the cut decision; the printer
    // manager is given the path, not this image.
    const QImage image(path);
    if (image.isNull()) {
        qCCritical(VideoLog::eventManager) << "Failed to load image for printing:" << path;
        emit error(QStringLiteral("Cannot load image file"));
        return;
    }
    qDebug() << "  Image size:" << image.width() << "x" << image.height();
    qDebug() << "  Orientation:" << (image.width() < image.height() ? "Portrait" : "Landscape");

    const int copies = m_printerConfig->printCopies();
    if (copies < 1) {
        qCWarning(VideoLog::eventManager) << "Invalid number of copies:" << copies;
        emit error(QStringLiteral("Invalid number of copies"));
        return;
    }

    const EventData event = m_databaseManager ? m_databaseManager->getEvent(eventId) : EventData();
    const bool printerCut = m_printerConfig->cutMode();
    bool cutMode = false;
    // Composed results live in the event's "Final" folder.
    const QString folder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
    // The word is looked for in the whole folder path, in any case, not just in the last folder's
    // name.
    if (folder.contains(QLatin1String("Final"), Qt::CaseInsensitive)) {
        const bool eventAutoCut = event.id > 0 && event.autoCut;
        // A composed picture is cut only if both the event and the printer ask for it; its shape
        // plays no part, and an unknown event counts as not asking.
        cutMode = eventAutoCut && printerCut;
        qDebug() << "  [AutoCut] Collage (Final folder). event.autoCut:" << eventAutoCut
                 << "printerConfig.cutMode:" << printerCut << "-> cutMode:" << cutMode;
    } else {
        const int shorter = std::min(image.width(), image.height());
        const int longer = std::max(image.width(), image.height());
        // Dividing the short side by the long one makes the result independent of orientation: 600
        // x 1800 and 1800 x 600 both give 0.33 and count as strips, while 1200 x 1800 gives 0.67
        // and does not. The value 1.0 stands for "not a strip" and avoids a division by zero.
        const double aspect = shorter == 0 ? 1.0 : double(shorter) / double(longer);
        // The event's autoCut setting is not consulted for originals; a strip shape takes its
        // place beside the printer's own setting.
        cutMode = aspect <= kStripAspect && printerCut;
        qDebug() << "  [AutoCut] Original photo. Size:" << image.width() << "x" << image.height()
                 << "short/long aspect:" << aspect << "printerConfig.cutMode:" << printerCut
                 << "-> cut:" << cutMode;
    }
    // Read for the log only: sendGalleryPrint works out the quality itself, and the thresholds
    // printed here take no part in the cut decision above.
    const QString resolution = m_printerConfig->resolution();
    const bool highResolution = resolution == QLatin1String("600dpi");
    qDebug() << "  DPI:" << resolution << "| Quality:" << (highResolution ? 600 : 300)
             << "| Cut threshold:" << (highResolution ? 1500 : 800);
    sendGalleryPrint(eventId, path, copies, cutMode);
    qCDebug(VideoLog::eventManager) << "Print job sent to printer (actual photo count for tracking:"
                                    << m_lastGalleryPrintPhotoCount << ")";
}
