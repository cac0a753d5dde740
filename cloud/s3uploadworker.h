#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>

class QNetworkAccessManager;
class QNetworkReply;

// One object-store upload as handed over by S3Uploader. Carries its own
// copies of the credentials; the worker never reads configuration.
struct UploadJob
{
    QString filePath;
    QString s3Key;
    QString bucket;
    QString region;
    QString endpoint;
    QString accessKey;
    QString secretKey;
};

// Lives on the upload thread "S3UploadThread": reads, hashes, signs and sends
// each file as one PUT, at most kMaxActive at once, the rest FIFO. Everything
// here (queue, active count, replies) belongs to that thread.
class S3UploadWorker : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxActive = 3;
    static constexpr int kTransferTimeoutMs = 60000;

    explicit S3UploadWorker(QObject *parent = nullptr);

    // Tests shift the signing clock (seconds); any thread may set it.
    void setClockSkewSeconds(qint64 seconds) { m_clockSkewSeconds = seconds; }

public slots:
    void initialize();
    void onUpload(const QString &filePath, const QString &s3Key, const QString &bucket,
                  const QString &region, const QString &endpoint, const QString &accessKey,
                  const QString &secretKey);

signals:
    void uploadStarted();
    void uploadProgress(qlonglong sent, qlonglong total);
    void uploadFinished(const QString &url, const QString &localFilePath, const QString &s3Key);
    void uploadNetworkError(const QString &filePath, const QString &s3Key);
    void uploadHardError(const QString &filePath, const QString &s3Key, const QString &message);

private:
    void startUpload(const UploadJob &job);
    void onReplyFinished(QNetworkReply *reply, const QString &url, const QString &s3Key,
                         const QString &filePath);
    void startQueued();

    QList<UploadJob> m_queue;
    int m_active = 0;
    QNetworkAccessManager *m_network = nullptr;
    std::atomic<qint64> m_clockSkewSeconds{0};
};
