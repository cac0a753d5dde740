#pragma once

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

class DatabaseManager;
struct PhotoData;
class MachineIdentity;
class PrinterConfig;
class PrinterManager;
class S3Uploader;
class SessionManager;
class VideoCreator;

// The session media operations the UI reaches through EventManager: the save
// of a finished guest session (photo rows, uploads, manifest), its videos,
// the print counters and the gallery reprints. It lives beside VideoCreator,
// whose jobs it follows request by request; the rows, uploads and prints go
// to the libraries below (storage, cloud, printing, layouts).
//
// The event statistics are announced by eventStatisticsChanged, which
// EventManager connects to its cloud sync.
//
// Threads: lives on the GUI thread; every member is written and every signal
// emitted there.
class SessionMediaService : public QObject
{
    Q_OBJECT

public:
    explicit SessionMediaService(DatabaseManager *databaseManager, QObject *parent = nullptr);

    // Wiring; the pointers are not owned, and each may be null: the work
    // that needs it is then skipped (and logged where a page would miss it).
    void setSessionManager(SessionManager *sessionManager) { m_sessionManager = sessionManager; }
    void setS3Uploader(S3Uploader *uploader) { m_s3Uploader = uploader; }
    void setVideoCreator(VideoCreator *videoCreator) { m_videoCreator = videoCreator; }
    void setMachineIdentity(MachineIdentity *identity) { m_machineIdentity = identity; }
    void setPrinterConfig(PrinterConfig *config) { m_printerConfig = config; }
    void setPrinterManager(PrinterManager *manager);

    // A finished guest session: stores every shot as an "original" row, hands
    // the shots and the session manifest to the uploader, closes the session
    // and announces the event statistics. Returns at once; sessionPhotosSaved()
    // follows exactly once, in a later turn of the event loop.
    void saveSessionPhotosAsync(int eventId, const QStringList &filePaths,
                                const QString &sessionId = QString());
    // The same work within the call; false when nothing was stored or a row failed.
    bool saveSessionPhotos(int eventId, const QStringList &filePaths,
                           const QString &sessionId = QString());
    // Start-up: finishes each save that a stop cut off (each save is recorded in the database
    // before it starts and the record dropped once it is over): the photos not stored yet are
    // stored and handed to the uploader, the manifest written and the session closed. A save
    // whose event is gone is ended with its session. One log line per save; returns how many
    // saves were settled.
    int finishInterruptedSaves();
    // A photo of the visit `sessionId` that lands once the session's save has run, or while
    // that save waits for its turn: it joins the session's photo rows, uploads and manifest as
    // the save's own photos do, once. A photo of a session with no save yet is left to the
    // session's save. True when the photo is among the session's rows (or the waiting save's).
    bool addPhotoToSavedSession(const QString &sessionId, const QString &filePath);
    // Uploads one shot as it arrives, without a photo row.
    void uploadPhotoImmediate(const QString &sessionId, int eventId, const QString &filePath,
                              int photoIndex);
    // The event's photo rows, newest first, as maps for the gallery.
    QVariantList getEventPhotos(int eventId);
    // "totalPhotos", "pendingFiles" and "isOnline" of the event.
    QVariantMap getEventUploadStats(int eventId);
    // The manifest text: compact JSON, members in key order.
    static QByteArray sessionManifestJson(int eventId, const QString &hwid,
                                          const QStringList &uploadNames, const QString &sessionId);
    // Each session's manifest has a folder of its own, so a later save never
    // overwrites a manifest whose upload has not read it yet.
    static QString sessionManifestPath(const QString &sessionId);

    // Session video (process video or slide show) and timelapse; each finished
    // video is uploaded and its session's recordings removed, whatever other
    // sessions asked for meanwhile.
    void createVideoFromSession(int eventId, const QString &sessionId,
                                const QStringList &photoPaths, int maxLongEdge = 1920);
    void createTimelapseFromSession(int eventId, const QString &sessionId);
    // The recording folders of a session, made when missing.
    QString getSessionRecordingDir(const QString &sessionId);
    QString getSessionTimelapseRecordingDir(const QString &sessionId);

    // Print counters: photos, not sheets.
    void incrementPrintCount(int eventId, int photoCount, bool cutMode);
    void savePrintedPhoto(int eventId, const QString &sessionId, const QString &filePath);
    int getEventPrintCount(int eventId);
    int getEventCutPrintCount(int eventId);
    int getEventNoCutPrintCount(int eventId);
    // Photos and cut flag of the last gallery print request.
    int getLastGalleryPrintPhotoCount() const { return m_lastGalleryPrintPhotoCount; }
    bool getLastGalleryPrintCutMode() const { return m_lastGalleryPrintCutMode; }
    // Gallery reprints; copies are sheets. Refusals emit error().
    // sessionId: the visit the re-print is for, recorded with the print.
    int printPhotoFromGalleryWithOptions(int eventId, const QString &photoPath, int copies,
                                         bool cutMode, const QString &sessionId = QString());
    void printPhotoFromGallery(int eventId, const QString &photoPath);
    // Strips on one cut sheet of the configured printer: three on the QW410
    // family, two otherwise.
    int stripsPerCutSheet() const;

signals:
    void sessionPhotosSaved();
    void printCountChanged(int eventId);
    void error(const QString &message);
    // The event's photo or print counts changed: its statistics copy is due.
    void eventStatisticsChanged(int eventId);

private:
    // One video request followed until its outcome arrives (GUI thread).
    struct SessionVideoRequest
    {
        QString outputPath;
        QString hwid;
        int eventId = 0;
        QString sessionId;
        QString rawPath;
        QString recordingDir; // removed once the outcome is known
    };
    // Stores the photos of the save not stored yet; returns how many it stored. `resumed`: a
    // save a stop cut off, whose manifest is written again and whose record goes in any case.
    int completeSessionSave(int eventId, const QString &sessionId, const QString &hwid,
                            const QStringList &localPaths, bool resumed = false);
    // The save's record, before its first photo row (merged with the record of an earlier save
    // of the session still open); dropped once no photo it names waits any more.
    void recordSave(int eventId, const QString &sessionId, const QString &hwid,
                    const QStringList &localPaths);
    void dropSaveRecord(const QString &sessionId, const QStringList &handled, bool always);
    // Stores one "original" row and hands its upload (at this index) to the uploader in
    // one step; false when the row could not be stored.
    bool storeRowAndHandOver(const PhotoData &photo, const QString &hwid, int index);
    QString sessionVideoOutputFolder(int eventId, QString *rawPath);
    void followVideoCreator();
    void finishSessionVideo(QList<SessionVideoRequest> &requests, const QString *videoPath,
                            const QString &error, bool timelapse);
    int sendGalleryPrint(int eventId, const QString &localPath, int copies, bool cutMode,
                         const QString &sessionId = QString());
    bool galleryPrintReady();

    DatabaseManager *m_databaseManager = nullptr; // not owned
    SessionManager *m_sessionManager = nullptr;   // not owned
    S3Uploader *m_s3Uploader = nullptr;           // not owned
    VideoCreator *m_videoCreator = nullptr;       // not owned
    MachineIdentity *m_machineIdentity = nullptr; // not owned
    PrinterConfig *m_printerConfig = nullptr;     // not owned
    PrinterManager *m_printerManager = nullptr;   // not owned
    QMetaObject::Connection m_sheetWrittenConnection;
    // "printed" rows whose files the print job has not written yet, by file
    // path: the row follows its file, so no row names a file a power cut lost.
    struct PrintedRow
    {
        int eventId = 0;
        QString sessionId;
    };
    QHash<QString, PrintedRow> m_printedRowsAwaitingFile;
    void writePrintedRow(int eventId, const QString &sessionId, const QString &filePath);
    // Asynchronous saves that wait for their turn, by session, with the photos that landed
    // for the session meanwhile (stored by the save after its own).
    struct WaitingSave
    {
        int saves = 0;
        int eventId = 0;
        QString hwid;
        QStringList latePaths;
    };
    QHash<QString, WaitingSave> m_waitingSaves;
    QList<SessionVideoRequest> m_videoRequests;     // oldest first
    QList<SessionVideoRequest> m_timelapseRequests; // oldest first
    QObject *m_followedVideoCreator = nullptr;      // the creator whose outcomes we follow
    int m_lastGalleryPrintPhotoCount = 0;
    bool m_lastGalleryPrintCutMode = false;
};
