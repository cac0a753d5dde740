#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>

class ConfigManager;
class QThread;
class QTimer;
class S3UploadWorker;

// Credentials of one read: saved pair (aws_key.json) first, else key.json.
struct S3Credentials
{
    QString accessKey;
    QString secretKey;
    QString endpoint;
    bool present() const { return !accessKey.isEmpty() && !secretKey.isEmpty(); }
};

// The one way files reach the object store: builds object keys, hands jobs to
// the upload worker on "S3UploadThread", suppresses duplicate in-flight keys,
// stages files on disk when they cannot go now and retries them later.
// Lives on the GUI thread; only pendingCount is written by the upload thread.
class S3Uploader : public QObject
{
    Q_OBJECT
public:
    static constexpr int kRetryIntervalMs = 60000;
    static constexpr int kStartupRetryDelayMs = 5000;
    static constexpr int kThreadStopWaitMs = 5000;

    explicit S3Uploader(QObject *parent = nullptr);
    // appDir holds "pending_uploads" and "aws_key.json"; configPath is key.json.
    S3Uploader(const QString &appDir, const QString &configPath, QObject *parent = nullptr);
    ~S3Uploader() override;

    Q_INVOKABLE void setConfig(const QString &bucket, const QString &region);
    // Start-up step: bucket and region from key.json, only when its object-store
    // section is complete; otherwise the built-in defaults stay.
    void configureFrom(const ConfigManager &config);
    Q_INVOKABLE void uploadSessionPhoto(const QString &filePath, const QString &hwid, int eventId,
                                        const QString &sessionId, int photoIndex);
    Q_INVOKABLE void uploadSessionPhotos(const QStringList &filePaths, const QString &hwid,
                                         int eventId, const QString &sessionId);
    Q_INVOKABLE void uploadCollage(const QString &filePath, const QString &hwid, int eventId,
                                   const QString &sessionId);
    Q_INVOKABLE void uploadVideo(const QString &filePath, const QString &hwid, int eventId,
                                 const QString &sessionId);
    Q_INVOKABLE void uploadTimelapse(const QString &filePath, const QString &hwid, int eventId,
                                     const QString &sessionId);
    Q_INVOKABLE void uploadManifest(const QString &filePath, const QString &hwid, int eventId,
                                    const QString &sessionId);
    Q_INVOKABLE void uploadFile(const QString &filePath);
    Q_INVOKABLE void uploadFileWithPath(const QString &filePath, const QString &s3Key);
    Q_INVOKABLE void uploadSelfBoothPhoto(const QString &filePath, const QString &hwid,
                                          const QString &sessionId);
    Q_INVOKABLE void setCurrentEventRawPath(const QString &rawPath);
    Q_INVOKABLE QString getCurrentEventRawPath() const { return m_currentEventRawPath; }
    Q_INVOKABLE QString buildRootPrefix(const QString &hwid) const { return hwid; }
    Q_INVOKABLE QString buildSessionUrl(const QString &hwid, int eventId,
                                        const QString &sessionId) const;
    Q_INVOKABLE QString buildEventUrl(const QString &hwid, int eventId) const;
    Q_INVOKABLE bool isOnline() const { return m_online; }
    // Whether uploads reach the store now: credentials are set, the network is
    // up and the store's last answer was not a failure.
    Q_INVOKABLE bool isCloudReady() const;
    Q_INVOKABLE void setSimulateOffline(bool offline);
    Q_INVOKABLE bool isSimulatingOffline() const { return m_simulateOffline; }
    Q_INVOKABLE int pendingCount() const { return m_pendingCount.load(); }
    Q_INVOKABLE int pendingCountForEvent(const QString &hwid, int eventId) const;
    Q_INVOKABLE QString getAccessKey() const;
    Q_INVOKABLE QString getSecretKey() const { return QString(); }
    Q_INVOKABLE bool saveCredentials(const QString &accessKey, const QString &secretKey);

    // Scheme and host of the web gallery, without trailing "/".
    static QString galleryBaseUrl();
    // reportProblems: log an unreadable or broken key.json (status polls pass false).
    S3Credentials loadCredentials(bool reportProblems = true) const;
    QString pendingRoot() const;
    // Runs one retry pass over every staged folder.
    void retryPendingSessions();
    // Tests shift the upload worker's signing clock.
    void setClockSkewForTesting(qint64 seconds);

signals:
    void uploadStarted();
    void uploadProgress(qlonglong bytesSent, qlonglong bytesTotal);
    void uploadFinished(const QString &url);
    void uploadError(const QString &message);
    void pendingCountChanged(int count);
    void networkOnline();
    void networkOffline();
    void _enqueue(const QString &filePath, const QString &s3Key, const QString &bucket,
                  const QString &region, const QString &endpoint, const QString &accessKey,
                  const QString &secretKey);

private:
    QString inFlightJournalPath() const;
    // Records (or, with an empty path, forgets) a session upload under way.
    void journalInFlight(const QString &key, const QString &localPath);
    void resendInterrupted(const S3Credentials &credentials);
    // Removes what a stopped program left half-written: staged copies that no record
    // names (".part") and records or journals cut short before their rename.
    void removeUnfinishedWrites();

    struct Context
    {
        QString hwid;
        int eventId = -1;
        QString sessionId;
        bool hasSession() const { return !hwid.isEmpty() && eventId >= 1 && !sessionId.isEmpty(); }
    };

    void construct();
    void dispatch(const QString &filePath, const QString &key, const Context &context,
                  const QString &rawPath);
    void enqueue(const QString &filePath, const QString &key, const S3Credentials &credentials);
    void onWorkerFinished(const QString &url, const QString &localFilePath, const QString &key);
    void onHardError(const QString &filePath, const QString &key, const QString &message);
    void onNetworkError(const QString &filePath, const QString &key);
    void stageToPending(const QString &filePath, const QString &key, const Context &context,
                        const QString &rawPath);
    void retrySession(const QString &folder, const S3Credentials &credentials);
    bool isStagedCopy(const QString &filePath) const;
    void cleanUpStagedCopy(const QString &filePath);
    void refreshPendingCount();
    void onRetryTimer();
    void onStartupTimer();
    void onReachabilityChanged(int reachability);
    QString stagingFolder(const Context &context, const QString &rawPath) const;
    QString pointerFolder(const Context &context) const;
    static void mergeRecord(const QString &folder, const Context &context, const QString &rawPath,
                            const QString &fileName, const QString &key);
    static QString sessionKey(const QString &hwid, int eventId, const QString &sessionId);

    QString m_appDir;
    QString m_configPath;
    QThread *m_thread = nullptr;
    S3UploadWorker *m_worker = nullptr;
    QString m_bucket;
    QString m_region;
    bool m_online = true;
    bool m_lastContactFailed = false;
    bool m_simulateOffline = false;
    QString m_currentEventRawPath;
    QHash<QString, QString> m_rawPathByKey;
    QSet<QString> m_inFlight;
    std::atomic<int> m_pendingCount{0};
    QTimer *m_retryTimer = nullptr;
};
