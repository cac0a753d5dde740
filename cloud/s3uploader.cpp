/*
 * Sends booth files to an S3 bucket through a worker on its own thread, and keeps copies on disk
 * of session files that could not go out for lack of credentials or network. An upload call builds
 * a key and passes through dispatch(), which either stages the file or journals it and signals the
 * worker. The worker's results come back to this object's thread, where the in-flight set, the
 * journal and the staged copies are updated. Timers and network changes lead to
 * retryPendingSessions(), which tidies leftovers and then queues journaled and staged files again.
 */
#include "s3uploader.h"

#include "apppaths.h"
#include "configmanager.h"
#include "s3uploadworker.h"
#include "cloudlog.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkInformation>
#include <QSaveFile>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {
// The record in a staging folder: the session's identity, an optional "rawPath", and a "files"
// object that maps a local file name to its S3 key. A record may have no files and serve only to
// lead to the raw folder.
const QString kMetaName = QStringLiteral("meta.json");
const QString kPartSuffix = QStringLiteral(".part");
const QString kDefaultBucket = QStringLiteral("viroridizi-photobooth");
const QString kDefaultRegion = QStringLiteral("ap-southeast-1");
const QString kDefaultGalleryBaseUrl = QStringLiteral("https://gallery.viroridizi.vn");

// A missing, unreadable, malformed or non-object file gives an empty object, so callers treat "no
// file" and "damaged file" alike and a merge simply starts afresh.
QJsonObject readJsonObject(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    return document.isObject() ? document.object() : QJsonObject();
}

// QSaveFile writes beside the target and renames on commit(), so a reader finds the old content or
// the new one, not a part of it. On failure the old file stays.
bool writeFileAtomically(const QString &path, const QByteArray &bytes,
                         QFileDevice::Permissions permissions = {})
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Set before the first byte is written, so the content does not sit in a file with wider
    // permissions meanwhile. The empty default leaves them alone.
    if (permissions)
        file.setPermissions(permissions);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// Copies source to target (replaced). Written here rather than QFile::copy,
// which works through a temporary file of its own name that a kill would leave
// behind in the staging folder.
bool copyFile(const QString &source, const QString &target)
{
    QFile in(source);
    QFile out(target);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // 1 << 20 is 1048576 bytes, so a large video is copied in 1 MiB pieces instead of being held
    // in memory whole.
    static constexpr qint64 kChunk = 1 << 20;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(kChunk);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            return false;
        if (out.write(chunk) != chunk.size())
            return false;
    }
    // Pushes out the buffered tail, so that a write error there, such as a full disk, makes the
    // copy fail rather than pass as complete.
    return out.flush();
}

// A record is replaced through a temporary "meta.json.XXXXXX" beside it
// (QSaveFile); a kill before the rename leaves that file behind.
bool isRecordLeftover(const QString &name)
{
    // "meta.json" has 9 characters, so a leftover has 9 + 1 + 6 = 16: "meta.json.aB3xYz" matches.
    // "meta.json.part" has 14 and is caught by the suffix test in isUnfinishedWrite() instead.
    static constexpr int kRandomPartLength = 6;
    return name.size() == kMetaName.size() + 1 + kRandomPartLength
           && name.startsWith(kMetaName + QLatin1Char('.'))
           && !name.mid(kMetaName.size() + 1).contains(QLatin1Char('.'));
}

// Files a kill left unfinished: copies still under their temporary name and
// records cut short. They are never sent and never counted as pending.
bool isUnfinishedWrite(const QString &name)
{
    return name.endsWith(kPartSuffix) || isRecordLeftover(name);
}

// Counts the files under root at any depth, leaving out records and files
// still being written.
int countFilesUnder(const QString &root)
{
    int count = 0;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        if (name != kMetaName && !isUnfinishedWrite(name))
            ++count;
    }
    return count;
}

// Returns each raw path once. Sessions of one event usually share a raw folder, and a repeated
// path would make the callers count the same files again for every record that names it.
QStringList rawPathsNamedUnder(const QString &root)
{
    QStringList rawPaths;
    QDirIterator it(root, QStringList{kMetaName}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString rawPath =
            readJsonObject(it.next()).value(QStringLiteral("rawPath")).toString();
        if (!rawPath.isEmpty() && !rawPaths.contains(rawPath))
            rawPaths << rawPath;
    }
    return rawPaths;
}

// Whole count of staged files: the pending root plus every raw-folder tree
// that a record under it names. Runs on the upload thread.
int countPendingFiles(const QString &pendingRoot)
{
    if (!QFileInfo::exists(pendingRoot))
        return 0;
    int count = countFilesUnder(pendingRoot);
    for (const QString &rawPath : rawPathsNamedUnder(pendingRoot)) {
        const QString rawPending = rawPath + QStringLiteral("/pending");
        if (QFileInfo::exists(rawPending))
            count += countFilesUnder(rawPending);
    }
    return count;
}

QStringList subfolders(const QString &folder)
{
    QStringList out;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot,
                                                             QDir::NoSort);
    for (const QFileInfo &entry : entries)
        out << entry.absoluteFilePath();
    return out;
}

// The added slash keeps siblings apart: "/a/pending_uploads2/x" is not inside
// "/a/pending_uploads". The folder itself does not count as inside. cleanPath() resolves ".." in
// the text first, without touching the disk.
bool isInside(const QString &path, const QString &folder)
{
    const QString cleanFolder = QDir::cleanPath(folder);
    const QString cleanPath = QDir::cleanPath(path);
    return !cleanFolder.isEmpty() && cleanPath.startsWith(cleanFolder + QLatin1Char('/'));
}
} // namespace

S3Uploader::S3Uploader(QObject *parent)
    : QObject(parent)
    , m_appDir(AppPaths::instance().appDir())
    , m_configPath(AppPaths::instance().configPath())
{
    construct();
}

S3Uploader::S3Uploader(const QString &appDir, const QString &configPath, QObject *parent)
    : QObject(parent)
    , m_appDir(appDir)
    , m_configPath(configPath)
{
    construct();
}

// Common part of both constructors. The paths must be set before it runs, because the startup
// timer it arms leads to code that reads them.
void S3Uploader::construct()
{
    m_thread = new QThread(this);
    // Created without a parent, since Qt does not move an object that has one to another thread.
    // It is deleted through the finished() connection below.
    m_worker = new S3UploadWorker;
    m_bucket = kDefaultBucket;
    m_region = kDefaultRegion;
    m_worker->moveToThread(m_thread);

    // Runs initialize() on the upload thread, so what it creates belongs there. Signals between
    // the two objects are queued because they live in different threads, so the slots of this
    // class run on its own thread and need no locks.
    connect(m_thread, &QThread::started, m_worker, &S3UploadWorker::initialize);
    connect(this, &S3Uploader::_enqueue, m_worker, &S3UploadWorker::onUpload);
    connect(m_worker, &S3UploadWorker::uploadStarted, this, &S3Uploader::uploadStarted);
    connect(m_worker, &S3UploadWorker::uploadProgress, this, &S3Uploader::uploadProgress);
    connect(m_worker, &S3UploadWorker::uploadFinished, this, &S3Uploader::onWorkerFinished);
    connect(m_worker, &S3UploadWorker::uploadHardError, this, &S3Uploader::onHardError);
    connect(m_worker, &S3UploadWorker::uploadNetworkError, this, &S3Uploader::onNetworkError);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);

    m_thread->setObjectName(QStringLiteral("S3UploadThread"));
    m_thread->start(QThread::InheritPriority);

    // Without a backend no reachability change arrives, and m_online then moves only through
    // setSimulateOffline(). Retries still come from the timers below.
    if (QNetworkInformation::loadDefaultBackend() && QNetworkInformation::instance()) {
        connect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged, this,
                [this](QNetworkInformation::Reachability level) {
                    onReachabilityChanged(static_cast<int>(level));
                });
    } else {
        qCWarning(CloudLog::s3Uploader)
            << "QNetworkInformation backend unavailable, using timer-only "
               "retry";
    }

    m_retryTimer = new QTimer(this);
    m_retryTimer->setInterval(kRetryIntervalMs);
    connect(m_retryTimer, &QTimer::timeout, this, &S3Uploader::onRetryTimer);
    m_retryTimer->start();
    QTimer::singleShot(kStartupRetryDelayMs, this, &S3Uploader::onStartupTimer);
}

S3Uploader::~S3Uploader()
{
    // quit() takes effect once the slot now running returns, hence the bounded wait. Journaled
    // uploads whose result was not handled by then stay in the journal and are sent again at the
    // next start.
    m_thread->quit();
    if (!m_thread->wait(kThreadStopWaitMs))
        qCWarning(CloudLog::s3Uploader) << "Upload thread did not stop in time";
}

void S3Uploader::setConfig(const QString &bucket, const QString &region)
{
    m_bucket = bucket;
    m_region = region;
}

void S3Uploader::configureFrom(const ConfigManager &config)
{
    // A config that is not loaded leaves the current bucket and region in place, at first the
    // built-in defaults.
    if (!config.isLoaded())
        return;
    setConfig(config.s3BucketName(), config.s3Region());
    qDebug().noquote() << "S3Uploader configured: bucket=" + m_bucket << "region=" + m_region;
}

void S3Uploader::setClockSkewForTesting(qint64 seconds)
{
    m_worker->setClockSkewSeconds(seconds);
}

QString S3Uploader::galleryBaseUrl()
{
    // A deployment setting; the environment may override the built-in value.
    QString base = qEnvironmentVariable("QUORLENTA_GALLERY_BASE_URL", kDefaultGalleryBaseUrl);
    // The URL builders add their own "/", so trailing ones are cut here to avoid a double slash in
    // the address.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

// Below this root the layout is <hwid>/<eventId>/<sessionId>. retryPendingSessions() walks exactly
// these three levels, so the depth must match pointerFolder().
QString S3Uploader::pendingRoot() const
{
    return m_appDir + QStringLiteral("/pending_uploads");
}

// Session uploads handed to the worker, key -> local file, kept on disk until
// each ends. A program killed mid-upload sends them again at its next start.
QString S3Uploader::inFlightJournalPath() const
{
    return m_appDir + QStringLiteral("/uploads_in_flight.json");
}

// Adds the entry, or removes it when localPath is empty. The file is read, changed and written
// back as a whole, which works because all callers are on this object's thread.
void S3Uploader::journalInFlight(const QString &key, const QString &localPath)
{
    QJsonObject journal = readJsonObject(inFlightJournalPath());
    if (localPath.isEmpty()) {
        // Staged files sent by a retry are not journaled, so their end causes no rewrite of the
        // file.
        if (!journal.contains(key))
            return;
        journal.remove(key);
    } else {
        journal.insert(key, localPath);
    }
    if (!writeFileAtomically(inFlightJournalPath(),
                             QJsonDocument(journal).toJson(QJsonDocument::Compact)))
        qCWarning(CloudLog::s3Uploader).noquote() << "Cannot write the in-flight journal";
}

void S3Uploader::resendInterrupted(const S3Credentials &credentials)
{
    // The loop runs over this copy, so removing an entry from the file inside it does not disturb
    // the iteration.
    const QJsonObject journal = readJsonObject(inFlightJournalPath());
    for (auto it = journal.constBegin(); it != journal.constEnd(); ++it) {
        const QString key = it.key();
        const QString localPath = it.value().toString();
        // The journal also lists uploads started in this run. Those are still with the worker and
        // were not interrupted.
        if (m_inFlight.contains(key))
            continue;
        // The file has gone, so there is nothing left to send; without the removal the entry would
        // come up at every retry.
        if (!QFileInfo::exists(localPath)) {
            journalInFlight(key, QString());
            continue;
        }
        qCDebug(CloudLog::s3Uploader).noquote() << "Resending interrupted upload:" << key;
        // Goes straight to enqueue() because the entry is already journaled. No raw path is
        // remembered for it, so after a network error it is staged under the pending root.
        enqueue(localPath, key, credentials);
    }
}

// For example "A1B2", 12 and "s1" give "A1B2/12/s1". onNetworkError() takes these three segments
// apart again, so their order must stay the same in both places.
QString S3Uploader::sessionKey(const QString &hwid, int eventId, const QString &sessionId)
{
    return QStringLiteral("%1/%2/%3").arg(hwid).arg(eventId).arg(sessionId);
}

static QString fileNameOf(const QString &filePath)
{
    return AppPaths::toLocalPath(filePath).section(QLatin1Char('/'), -1);
}

// The folder part is cut off first, so a dot in a folder name is not mistaken for a suffix.
// "clip.final.mp4" gives "mp4"; a name without a dot gives an empty string.
static QString suffixOf(const QString &filePath)
{
    const QString name = fileNameOf(filePath);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

void S3Uploader::uploadSessionPhoto(const QString &filePath, const QString &hwid, int eventId,
                                    const QString &sessionId, int photoIndex)
{
    // Index 7 with "IMG.jpg" gives ".../photos/007_IMG.jpg". The padding makes keys sort by index
    // up to 999, and the index keeps two files of the same name apart.
    const QString key = sessionKey(hwid, eventId, sessionId)
                        + QStringLiteral("/photos/%1_%2")
                              .arg(photoIndex, 3, 10, QLatin1Char('0'))
                              .arg(fileNameOf(filePath));
    dispatch(filePath, key, Context{hwid, eventId, sessionId}, m_currentEventRawPath);
}

void S3Uploader::uploadSessionPhotos(const QStringList &filePaths, const QString &hwid, int eventId,
                                     const QString &sessionId)
{
    // Photo numbers in the keys start at 1, so list position 0 becomes "001_".
    for (int i = 0; i < filePaths.size(); ++i)
        uploadSessionPhoto(filePaths.at(i), hwid, eventId, sessionId, i + 1);
}

void S3Uploader::uploadCollage(const QString &filePath, const QString &hwid, int eventId,
                               const QString &sessionId)
{
    // The object name is fixed and takes just the suffix from the file, so a session has one
    // collage key per file type. The video and timelapse keys are built the same way.
    const QString key = sessionKey(hwid, eventId, sessionId) + QStringLiteral("/collage.")
                        + suffixOf(filePath);
    dispatch(filePath, key, Context{hwid, eventId, sessionId}, m_currentEventRawPath);
}

void S3Uploader::uploadVideo(const QString &filePath, const QString &hwid, int eventId,
                             const QString &sessionId)
{
    const QString key = sessionKey(hwid, eventId, sessionId) + QStringLiteral("/video.")
                        + suffixOf(filePath);
    dispatch(filePath, key, Context{hwid, eventId, sessionId}, m_currentEventRawPath);
}

void S3Uploader::uploadTimelapse(const QString &filePath, const QString &hwid, int eventId,
                                 const QString &sessionId)
{
    const QString key = sessionKey(hwid, eventId, sessionId) + QStringLiteral("/timelapse.")
                        + suffixOf(filePath);
    dispatch(filePath, key, Context{hwid, eventId, sessionId}, m_currentEventRawPath);
}

void S3Uploader::uploadManifest(const QString &filePath, const QString &hwid, int eventId,
                                const QString &sessionId)
{
    const QString key = sessionKey(hwid, eventId, sessionId) + QStringLiteral("/photos.json");
    dispatch(filePath, key, Context{hwid, eventId, sessionId}, m_currentEventRawPath);
}

void S3Uploader::uploadFile(const QString &filePath)
{
    // With no session in its Context, a missing key pair is reported as an error instead of being
    // staged, and the upload is not journaled.
    dispatch(filePath, fileNameOf(filePath), Context{}, QString());
}

void S3Uploader::uploadFileWithPath(const QString &filePath, const QString &s3Key)
{
    dispatch(filePath, s3Key, Context{}, QString());
}

void S3Uploader::uploadSelfBoothPhoto(const QString &filePath, const QString &hwid,
                                      const QString &sessionId)
{
    // Either one empty would leave an empty segment in the key, so the call is dropped without a
    // signal.
    if (hwid.isEmpty() || sessionId.isEmpty())
        return;
    const QString key = hwid + QLatin1Char('/') + sessionId + QLatin1Char('/')
                        + fileNameOf(filePath);
    // The key of such a photo has no event segment. This number goes into the Context alone, where
    // it names the event folder if dispatch() stages the file.
    static constexpr int kSelfBoothEventId = 999000;
    dispatch(filePath, key, Context{hwid, kSelfBoothEventId, sessionId}, QString());
}

void S3Uploader::setCurrentEventRawPath(const QString &rawPath)
{
    // Applies to session uploads dispatched from now on. Those already dispatched keep the path
    // stored for their key, so a change of event does not redirect them.
    m_currentEventRawPath = rawPath;
}

QString S3Uploader::buildSessionUrl(const QString &hwid, int eventId,
                                    const QString &sessionId) const
{
    // Same segments in the same order as sessionKey(), so the link and the object prefix have to
    // change together.
    return QStringLiteral("%1/%2/%3/%4").arg(galleryBaseUrl(), hwid).arg(eventId).arg(sessionId);
}

QString S3Uploader::buildEventUrl(const QString &hwid, int eventId) const
{
    return QStringLiteral("%1/%2/%3").arg(galleryBaseUrl(), hwid).arg(eventId);
}

bool S3Uploader::isCloudReady() const
{
    // A failed upload makes this false until one succeeds, even while the network is up.
    // Credentials are read from disk at each call that gets that far, without logging, so frequent
    // calls do not fill the log.
    return m_online && !m_simulateOffline && !m_lastContactFailed
           && loadCredentials(false).present();
}

// Reads the files anew at each call, so changed keys apply to the next upload without a restart.
// Problems leave the fields empty, and callers test present() instead of an error code.
S3Credentials S3Uploader::loadCredentials(bool reportProblems) const
{
    S3Credentials credentials;
    // The same checks as at start-up: a FIFO or a huge key.json must not
    // block or fill the upload path either.
    QByteArray bytes;
    QString readError;
    if (!QFileInfo::exists(m_configPath)) {
        if (reportProblems)
            qCCritical(CloudLog::s3Uploader).noquote()
                << "Cannot open config: No such file or directory";
    } else if (!ConfigManager::readConfigFile(m_configPath, &bytes, &readError)) {
        if (reportProblems)
            qCCritical(CloudLog::s3Uploader).noquote() << "Cannot open config:" << readError;
    } else {
        if (bytes.startsWith("\xEF\xBB\xBF"))
            bytes.remove(0, 3);
        const QJsonDocument document = QJsonDocument::fromJson(bytes);
        if (document.isNull()) {
            if (reportProblems)
                qCCritical(CloudLog::s3Uploader) << "Invalid JSON in config";
        } else {
            const QJsonObject root = document.object();
            // Two layouts are accepted. When the nested section exists it is used alone, even if
            // its fields are empty; the flat one has no endpoint, which then stays empty.
            if (root.contains(QStringLiteral("aws_s3_settings"))) {
                const QJsonObject s3 = root.value(QStringLiteral("aws_s3_settings")).toObject();
                credentials.accessKey = s3.value(QStringLiteral("access_key_id")).toString();
                credentials.secretKey = s3.value(QStringLiteral("secret_access_key")).toString();
                credentials.endpoint = s3.value(QStringLiteral("endpoint")).toString();
            } else {
                credentials.accessKey = root.value(QStringLiteral("accessKey")).toString();
                credentials.secretKey = root.value(QStringLiteral("secretKey")).toString();
            }
        }
    }
    // A pair saved from the settings page wins over key.json; the endpoint
    // still comes from key.json.
    const QJsonObject saved = readJsonObject(m_appDir + QStringLiteral("/aws_key.json"));
    const QString savedAccess = saved.value(QStringLiteral("accessKey")).toString();
    const QString savedSecret = saved.value(QStringLiteral("secretKey")).toString();
    // Both halves must be present. A half-filled file is ignored as a whole, so an access key is
    // not paired with a secret from the other file.
    if (!savedAccess.isEmpty() && !savedSecret.isEmpty()) {
        credentials.accessKey = savedAccess;
        credentials.secretKey = savedSecret;
    }
    return credentials;
}

// The single way in for new uploads. Session files are staged when credentials or network are
// missing; others report missing credentials and are otherwise handed to the worker even when
// offline.
void S3Uploader::dispatch(const QString &filePath, const QString &key, const Context &context,
                          const QString &rawPath)
{
    const S3Credentials credentials = loadCredentials();
    QString localPath = filePath;
    if (localPath.startsWith(QLatin1String("file:///")))
        localPath = AppPaths::toLocalPath(localPath);
    else if (localPath.startsWith(QLatin1String("file://")))
        localPath = localPath.mid(7);

    if (context.hasSession()) {
        if (!credentials.present()) {
            qCWarning(CloudLog::s3Uploader).noquote()
                << "Missing AWS credentials — staging for later retry:" << key;
            stageToPending(localPath, key, context, rawPath);
            refreshPendingCount();
            return;
        }
        if (!m_online || m_simulateOffline) {
            qCDebug(CloudLog::s3Uploader).noquote() << "Offline, staging directly:" << key;
            stageToPending(localPath, key, context, rawPath);
            refreshPendingCount();
            return;
        }
    } else if (!credentials.present()) {
        emit uploadError(QStringLiteral("Missing AWS credentials"));
        return;
    }
    // Kept so that a later network error can stage the file in the raw folder that was current
    // now, even if the event has changed since.
    m_rawPathByKey.insert(key, rawPath);
    qCDebug(CloudLog::s3Uploader).noquote() << "Dispatching:" << key;
    // Written before the file is queued, so a program killed in between still finds the upload at
    // its next start. The path is made absolute because the working directory may differ then. For
    // a key already in flight the first entry stays, as that is the file being sent.
    if (context.hasSession() && !m_inFlight.contains(key))
        journalInFlight(key, QFileInfo(localPath).absoluteFilePath());
    enqueue(localPath, key, credentials);
}

void S3Uploader::enqueue(const QString &filePath, const QString &key,
                         const S3Credentials &credentials)
{
    // The same key can come from a new call, the journal and a staging folder, and a retry may run
    // again before the worker is done. The set lets one through until the worker reports its end.
    if (m_inFlight.contains(key)) {
        qCDebug(CloudLog::s3Uploader).noquote() << "Skip duplicate in-flight:" << key;
        return;
    }
    m_inFlight.insert(key);
    // Bucket, region and keys are copied into the queued call, so a later setConfig() affects new
    // uploads and not those already waiting.
    emit _enqueue(filePath, key, m_bucket, m_region, credentials.endpoint, credentials.accessKey,
                  credentials.secretKey);
}

void S3Uploader::onWorkerFinished(const QString &url, const QString &localFilePath,
                                  const QString &key)
{
    m_lastContactFailed = false;
    emit uploadFinished(url);
    m_rawPathByKey.remove(key);
    m_inFlight.remove(key);
    journalInFlight(key, QString());
    // Called for every finished upload; a file outside the staging folders is left where it is.
    cleanUpStagedCopy(localFilePath);
}

// Unlike a network error, this ends the upload without staging it, and the journal entry goes too.
// A file that was already a staged copy stays in its folder with its record, so the next retry
// picks it up.
void S3Uploader::onHardError(const QString &filePath, const QString &key, const QString &message)
{
    Q_UNUSED(filePath)
    m_lastContactFailed = true;
    m_rawPathByKey.remove(key);
    m_inFlight.remove(key);
    journalInFlight(key, QString());
    qCCritical(CloudLog::s3Uploader).noquote() << "Hard error:" << key << message;
    emit uploadError(message);
}

void S3Uploader::onNetworkError(const QString &filePath, const QString &key)
{
    m_lastContactFailed = true;
    // The worker hands back only path and key, so the session is read from the key:
    // "A1B2/12/s1/photos/001_a.jpg" gives hwid "A1B2", event 12 and session "s1". value() returns
    // an empty string for a missing segment, and a second segment that is no number gives event 0.
    const QStringList parts = key.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    Context context;
    context.hwid = parts.value(0);
    bool ok = false;
    context.eventId = parts.value(1).toInt(&ok);
    if (!ok)
        context.eventId = 0;
    context.sessionId = parts.value(2);

    const QString rawPath = m_rawPathByKey.take(key);
    m_inFlight.remove(key);
    qCWarning(CloudLog::s3Uploader).noquote()
        << "Network error, staging to pending:" << key
        << "| rawPath:" << (rawPath.isEmpty() ? QStringLiteral("(appDir fallback)") : rawPath);
    // Staging comes before the journal entry is removed. A kill between the two leaves the upload
    // in both places, where enqueue() drops the repeat; the other order could leave it in neither.
    // A failed retry of a staged copy returns from here at once.
    stageToPending(filePath, key, context, rawPath);
    journalInFlight(key, QString()); // the staged copy carries it from here
    emit uploadError(QStringLiteral("No network — queued: %1").arg(fileNameOf(filePath)));
    refreshPendingCount();
}

// Each key segment becomes one folder name through the folder-name sanitiser,
// so no segment can climb out of the pending root.
QString S3Uploader::stagingFolder(const Context &context, const QString &rawPath) const
{
    // With a raw path the files lie one level below its "pending" folder, otherwise three levels
    // below the pending root. retryPendingSessions() walks both depths.
    if (!rawPath.isEmpty())
        return rawPath + QStringLiteral("/pending/")
               + AppPaths::sanitizeEventName(context.sessionId);
    return pointerFolder(context);
}

// Holds the staged files themselves when there is no raw path. Otherwise it receives a record
// whose rawPath leads from the pending root to the raw folder.
QString S3Uploader::pointerFolder(const Context &context) const
{
    return pendingRoot() + QLatin1Char('/') + AppPaths::sanitizeEventName(context.hwid)
           + QLatin1Char('/') + AppPaths::sanitizeEventName(QString::number(context.eventId))
           + QLatin1Char('/') + AppPaths::sanitizeEventName(context.sessionId);
}

// Adds to the record on disk and keeps the rest: a second file of the session joins the first in
// "files". An empty rawPath does not erase a stored one, and an empty fileName leaves "files" as
// it is.
void S3Uploader::mergeRecord(const QString &folder, const Context &context, const QString &rawPath,
                             const QString &fileName, const QString &key)
{
    const QString path = folder + QLatin1Char('/') + kMetaName;
    QJsonObject record = readJsonObject(path);
    record.insert(QStringLiteral("hwid"), context.hwid);
    record.insert(QStringLiteral("eventId"), context.eventId);
    record.insert(QStringLiteral("sessionId"), context.sessionId);
    if (!rawPath.isEmpty())
        record.insert(QStringLiteral("rawPath"), rawPath);
    if (!fileName.isEmpty()) {
        QJsonObject files = record.value(QStringLiteral("files")).toObject();
        files.insert(fileName, key);
        record.insert(QStringLiteral("files"), files);
    }
    if (!writeFileAtomically(path, QJsonDocument(record).toJson(QJsonDocument::Compact)))
        qCWarning(CloudLog::s3Uploader).noquote() << "Cannot write record:" << path;
}

bool S3Uploader::isStagedCopy(const QString &filePath) const
{
    const QFileInfo info(filePath);
    if (isInside(info.absoluteFilePath(), pendingRoot()))
        return true;
    // A copy in a raw folder's "pending/<session>" that its record names.
    const QDir folder = info.absoluteDir();
    QDir parent = folder;
    // A parent folder named "pending" is not enough, because the user may have one too. The record
    // must also name the file, since cleanUpStagedCopy() deletes whatever passes this test.
    if (!parent.cdUp() || parent.dirName() != QLatin1String("pending"))
        return false;
    const QJsonObject record = readJsonObject(folder.filePath(kMetaName));
    return record.value(QStringLiteral("files")).toObject().contains(info.fileName());
}

void S3Uploader::stageToPending(const QString &filePath, const QString &key, const Context &context,
                                const QString &rawPath)
{
    if (isStagedCopy(filePath))
        return;
    if ((!rawPath.isEmpty() && filePath.startsWith(rawPath + QStringLiteral("/pending")))
        || filePath.startsWith(pendingRoot()))
        return;

    const QString folder = stagingFolder(context, rawPath);
    QDir().mkpath(folder);
    const QString fileName = fileNameOf(filePath);
    const QString destination = folder + QLatin1Char('/') + fileName;
    // A file under its real name is kept as it is, and just its entry in the record is renewed.
    if (QFileInfo::exists(destination)) {
        mergeRecord(folder, context, rawPath, fileName, key);
    } else {
        // Crash safety: the copy is made under "<name>.part", the record then
        // names the file, and only then does the copy take its real name. A
        // kill at any point leaves either an unnamed ".part" (ignored) or a
        // named, complete ".part" that the retry puts in place.
        const QString partial = destination + kPartSuffix;
        QFile::remove(partial);
        if (!copyFile(filePath, partial)) {
            QFile::remove(partial);
            qCWarning(CloudLog::s3Uploader).noquote() << "Cannot stage copy of" << filePath;
            mergeRecord(folder, context, rawPath, fileName, key);
        } else {
            mergeRecord(folder, context, rawPath, fileName, key);
            if (!QFile::rename(partial, destination))
                qCWarning(CloudLog::s3Uploader).noquote()
                    << "Cannot put staged copy in place:" << destination;
        }
    }
    qCDebug(CloudLog::s3Uploader).noquote() << "Staged to pending:" << destination << "→" << key;
    // A search starts at the pending root and cannot know the raw folders. This pointer record
    // leads there; without it the files would be neither retried nor counted.
    if (!rawPath.isEmpty()) {
        const QString pointer = pointerFolder(context);
        QDir().mkpath(pointer);
        mergeRecord(pointer, context, rawPath, QString(), QString());
    }
}

// Deletes what an interrupted write left behind, but keeps a ".part" file that its record names
// and that still waits for its real name. Must not run while a staging is under way, as it would
// take that copy for a leftover.
void S3Uploader::removeUnfinishedWrites()
{
    // Every staging folder: under the pending root and in each raw folder a record names.
    QStringList folders;
    // Gathers the root and all folders below it into a list first, so that the deletions start
    // after the walk has ended.
    auto collect = [&folders](const QString &root) {
        if (!QFileInfo(root).isDir())
            return;
        folders << root;
        QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            folders << it.next();
    };
    collect(pendingRoot());
    for (const QString &rawPath : rawPathsNamedUnder(pendingRoot()))
        collect(rawPath + QStringLiteral("/pending"));
    for (const QString &folder : qAsConst(folders)) {
        const QJsonObject files = readJsonObject(folder + QLatin1Char('/') + kMetaName)
                                      .value(QStringLiteral("files"))
                                      .toObject();
        const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        for (const QString &name : names) {
            if (!isUnfinishedWrite(name))
                continue;
            // A copy its record names was complete: the retry puts it in place,
            // unless the real file is in place already (a copy only takes its
            // real name once complete, so that one is whole).
            if (name.endsWith(kPartSuffix)) {
                // "a.jpg.part" loses its last 5 characters and is looked up in the record as
                // "a.jpg".
                const QString realName = name.chopped(kPartSuffix.size());
                if (files.contains(realName)
                    && !QFileInfo::exists(folder + QLatin1Char('/') + realName))
                    continue;
            }
            if (QFile::remove(folder + QLatin1Char('/') + name))
                qCDebug(CloudLog::s3Uploader).noquote()
                    << "Removed an unfinished staging file:" << folder + QLatin1Char('/') + name;
        }
    }
    // A replacement of the in-flight journal cut short (QSaveFile's temporary beside it).
    const QString journalName = QFileInfo(inFlightJournalPath()).fileName();
    const QStringList leftovers = QDir(m_appDir).entryList({journalName + QStringLiteral(".*")},
                                                           QDir::Files | QDir::Hidden);
    for (const QString &name : leftovers) {
        const QString tail = name.mid(journalName.size() + 1);
        // The same six-character tail as for a record: "uploads_in_flight.json.k3Jd9Q" is removed,
        // "uploads_in_flight.json.old" stays.
        if (tail.size() == 6 && !tail.contains(QLatin1Char('.')))
            QFile::remove(m_appDir + QLatin1Char('/') + name);
    }
}

void S3Uploader::retryPendingSessions()
{
    // Nothing is being written now (stagings run to completion on this thread): what is
    // unfinished was left by a program that stopped in the middle of a write.
    removeUnfinishedWrites();
    const S3Credentials credentials = loadCredentials();
    if (!credentials.present()) {
        qCWarning(CloudLog::s3Uploader) << "retryPendingSessions: no credentials";
        return;
    }
    // The journal goes first. A key that is also found in a staging folder below is then already
    // in flight and is skipped there.
    resendInterrupted(credentials);
    const QString root = pendingRoot();
    if (QFileInfo::exists(root)) {
        for (const QString &machine : subfolders(root))
            for (const QString &event : subfolders(machine))
                for (const QString &session : subfolders(event))
                    retrySession(session, credentials);
    }
    // Second pass, for raw folders. The walk above visits their pointer folders too, but finds no
    // files named there. Each raw path is followed once, however many sessions name it.
    QStringList seen;
    QDirIterator it(root, QStringList{kMetaName}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString rawPath =
            readJsonObject(it.next()).value(QStringLiteral("rawPath")).toString();
        if (rawPath.isEmpty() || seen.contains(rawPath))
            continue;
        seen << rawPath;
        const QString rawPending = rawPath + QStringLiteral("/pending");
        if (!QFileInfo::exists(rawPending))
            continue;
        for (const QString &session : subfolders(rawPending))
            retrySession(session, credentials);
    }
}

void S3Uploader::retrySession(const QString &folder, const S3Credentials &credentials)
{
    QFile file(folder + QLatin1Char('/') + kMetaName);
    // The S3 keys are in the record, so a folder without one has nothing that could be sent.
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    const QJsonObject files = document.object().value(QStringLiteral("files")).toObject();
    qCDebug(CloudLog::s3Uploader).noquote()
        << "Retrying session" << QFileInfo(folder).fileName() << "—" << files.size() << "files";
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        // A member name is a file name; anything else cannot be ours.
        const QString name = it.key();
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".")
            || name == QLatin1String(".."))
            continue;
        const QString localPath = folder + QLatin1Char('/') + name;
        const QString key = it.value().toString();
        // Also catches a value that is not a string, since toString() gives an empty one for it.
        if (key.isEmpty())
            continue;
        // A named copy still under its temporary name was complete when the
        // program stopped (see stageToPending): put it in place.
        if (!QFileInfo::exists(localPath) && QFileInfo::exists(localPath + kPartSuffix))
            QFile::rename(localPath + kPartSuffix, localPath);
        // The entry stays in the record, so the file is sent by a later retry should it appear.
        if (!QFileInfo::exists(localPath))
            continue;
        enqueue(localPath, key, credentials);
    }
}

void S3Uploader::cleanUpStagedCopy(const QString &filePath)
{
    // Keeps the booth's original files: just a staged copy is deleted. The test reads the record,
    // so it has to come before the record is changed or removed below.
    if (!isStagedCopy(filePath))
        return;
    QFile::remove(filePath);
    qCDebug(CloudLog::s3Uploader).noquote() << "Removed pending file after upload:" << filePath;
    QDir folder = QFileInfo(filePath).absoluteDir();
    QStringList left = folder.entryList(QDir::Files | QDir::Hidden);
    left.removeAll(kMetaName);
    // all_of() is true for an empty list, so a folder holding nothing but its record is cleared as
    // well. Any other file left, such as "b.jpg", keeps the folder and its record.
    const bool onlyUnfinished = std::all_of(left.cbegin(), left.cend(), isUnfinishedWrite);
    const QStringList subdirs = folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (subdirs.isEmpty() && onlyUnfinished) {
        // Copies that never got their record, and records cut short, belong
        // to no pending upload.
        for (const QString &name : qAsConst(left))
            folder.remove(name);
        folder.remove(kMetaName);
        // rmdir() removes an empty folder only, which is why the record goes first. The event and
        // machine folders above stay.
        QDir().rmdir(folder.absolutePath());
    } else {
        // Drop the sent file from the record, so a later staging of the same
        // name is never mistaken for an earlier, finished one.
        const QString recordPath = folder.filePath(kMetaName);
        QJsonObject record = readJsonObject(recordPath);
        QJsonObject files = record.value(QStringLiteral("files")).toObject();
        if (files.contains(QFileInfo(filePath).fileName())) {
            files.remove(QFileInfo(filePath).fileName());
            record.insert(QStringLiteral("files"), files);
            writeFileAtomically(recordPath, QJsonDocument(record).toJson(QJsonDocument::Compact));
        }
    }
    refreshPendingCount();
}

void S3Uploader::refreshPendingCount()
{
    // The path is worked out here and captured by value, so the upload thread does not read
    // m_appDir.
    const QString root = pendingRoot();
    // The walk over the folders can take long, so it waits its turn in the worker's event queue.
    // The atomic passes the number to onRetryTimer(), and a second queued call emits the signal on
    // this object's thread. The count is therefore not yet new when this method returns.
    QMetaObject::invokeMethod(
        m_worker,
        [this, root] {
            const int count = countPendingFiles(root);
            m_pendingCount.exchange(count);
            QMetaObject::invokeMethod(
                this, [this, count] { emit pendingCountChanged(count); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

// Walks the folders on the caller's thread and returns the answer directly, unlike
// refreshPendingCount(). Event numbers start at 1; lower ones give 0.
int S3Uploader::pendingCountForEvent(const QString &hwid, int eventId) const
{
    if (hwid.isEmpty() || eventId < 1)
        return 0;
    const QString eventFolder = pendingRoot() + QLatin1Char('/') + AppPaths::sanitizeEventName(hwid)
                                + QLatin1Char('/') + QString::number(eventId);
    if (!QFileInfo::exists(eventFolder))
        return 0;
    int count = countFilesUnder(eventFolder);
    // The whole "pending" tree of a raw folder is added, whichever session staged there, so the
    // figure relies on a raw folder serving one event.
    for (const QString &rawPath : rawPathsNamedUnder(eventFolder)) {
        const QString rawPending = rawPath + QStringLiteral("/pending");
        if (QFileInfo::exists(rawPending))
            count += countFilesUnder(rawPending);
    }
    return count;
}

void S3Uploader::onRetryTimer()
{
    // Uses the count from the last finished refresh, because the one requested below arrives
    // later. Files that only the journal lists are not in that count.
    if (m_online && m_pendingCount.load() > 0)
        retryPendingSessions();
    refreshPendingCount();
}

void S3Uploader::onStartupTimer()
{
    // The refresh has not delivered a count yet, so the retry does not wait for one. This is also
    // where uploads cut off in the previous run are first taken up again, unless a network change
    // came earlier.
    refreshPendingCount();
    retryPendingSessions();
}

void S3Uploader::onReachabilityChanged(int reachability)
{
    const auto level = static_cast<QNetworkInformation::Reachability>(reachability);
    // Every level other than Online, such as Local or Site, counts as offline. Only a change of
    // state acts, so repeated reports neither emit signals nor start another retry.
    if (level != QNetworkInformation::Reachability::Online && m_online) {
        qCDebug(CloudLog::s3Uploader) << "Network offline";
        m_online = false;
        emit networkOffline();
    } else if (level == QNetworkInformation::Reachability::Online && !m_online) {
        qCDebug(CloudLog::s3Uploader) << "Network online — retrying pending uploads";
        // Set before the signal, so a listener that calls isCloudReady() sees the new state.
        m_online = true;
        emit networkOnline();
        retryPendingSessions();
    }
}

void S3Uploader::setSimulateOffline(bool offline)
{
    if (offline == m_simulateOffline)
        return;
    // Both flags are needed: a real reachability report may set m_online again during the
    // simulation, and m_simulateOffline then still makes dispatch() stage session files.
    m_online = !offline;
    m_simulateOffline = offline;
    qCDebug(CloudLog::s3Uploader).noquote()
        << "Simulate offline:" << (offline ? QStringLiteral("true") : QStringLiteral("false"));
    if (!offline) {
        emit networkOnline();
        retryPendingSessions();
    } else {
        emit networkOffline();
    }
}

QString S3Uploader::getAccessKey() const
{
    return loadCredentials().accessKey;
}

bool S3Uploader::saveCredentials(const QString &accessKey, const QString &secretKey)
{
    const QString path = m_appDir + QStringLiteral("/aws_key.json");
    QString secret = secretKey;
    // An empty secret means "keep the saved one", so the access key can be changed without typing
    // the secret again. If none was saved it stays empty, and loadCredentials() then ignores this
    // file.
    if (secret.isEmpty())
        secret = readJsonObject(path).value(QStringLiteral("secretKey")).toString();
    const QJsonObject object{{QStringLiteral("accessKey"), accessKey},
                             {QStringLiteral("secretKey"), secret}};
    // No per-user data protection here: the file is readable by the booth's
    // user only, and the secret is never logged or handed back to the UI.
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
    const bool ok = writeFileAtomically(path, bytes,
                                        QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Applied once more to the file under its final name, after the rename.
    if (ok)
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    qCDebug(CloudLog::s3Uploader) << "saveCredentials:" << (ok ? "saved" : "failed");
    return ok;
}
