/*
 * Queues upload jobs and sends them to the object store as signed PUT requests, holding the whole
 * file in memory as the body. initialize has to run before the first job, because a job that finds
 * no network manager ends as a hard error. Both onUpload and onReplyFinished finish by calling
 * startQueued, so a new job or a freed slot is what moves the queue on. A started job ends in one
 * of uploadFinished, uploadNetworkError or uploadHardError, which carry the local path and key
 * back to the receiver.
 */
#include "s3uploadworker.h"

#include "awssigner.h"
#include "cloudlog.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>

S3UploadWorker::S3UploadWorker(QObject *parent)
    : QObject(parent)
{
}

void S3UploadWorker::initialize()
{
    // A network manager may be used only from the thread it belongs to. Creating it in this slot
    // ties it to the thread the slot runs on, while the constructor may run on another.
    m_network = new QNetworkAccessManager(this);
    qCDebug(CloudLog::s3Worker) << "Ready on thread" << QThread::currentThread();
}

void S3UploadWorker::onUpload(const QString &filePath, const QString &s3Key, const QString &bucket,
                              const QString &region, const QString &endpoint,
                              const QString &accessKey, const QString &secretKey)
{
    m_queue.append(UploadJob{filePath, s3Key, bucket, region, endpoint, accessKey, secretKey});
    startQueued();
}

// With five jobs waiting and kMaxActive at 3, three start now and two wait until onReplyFinished
// frees a slot.
void S3UploadWorker::startQueued()
{
    // A job that fails before sending takes no slot, so the loop goes on.
    while (m_active < kMaxActive && !m_queue.isEmpty())
        startUpload(m_queue.takeFirst());
}

void S3UploadWorker::startUpload(const UploadJob &job)
{
    qCDebug(CloudLog::s3Worker).noquote()
        << "Uploading:" << job.s3Key << "| active:" << m_active << "queued:" << m_queue.size();
    if (!m_network) {
        emit uploadHardError(job.filePath, job.s3Key, QStringLiteral("Worker not initialized"));
        return;
    }
    QFile file(job.filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        emit uploadHardError(job.filePath, job.s3Key,
                             QStringLiteral("Cannot open: %1").arg(job.filePath));
        return;
    }
    const QByteArray body = file.readAll();
    file.close();
    // readAll also returns an empty array when reading fails, so that case ends here together with
    // files of zero length.
    if (body.isEmpty()) {
        emit uploadHardError(job.filePath, job.s3Key,
                             QStringLiteral("Empty file: %1").arg(job.filePath));
        return;
    }

    const S3Target target = s3TargetFor(job.bucket, job.region, job.endpoint, job.s3Key);
    if (!target.valid) {
        emit uploadHardError(job.filePath, job.s3Key,
                             QStringLiteral("Invalid object-store endpoint"));
        return;
    }
    // One clock reading per request.
    const QDateTime now = QDateTime::currentDateTimeUtc().addSecs(m_clockSkewSeconds.load());
    // The signature covers these body bytes and this target, so the request below must send the
    // same ones or the store rejects it.
    const S3SignedHeaders signedHeaders = signS3Put(target, body, job.accessKey, job.secretKey,
                                                    now);

    QNetworkRequest request(target.url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/octet-stream"));
    // Host is part of what is signed, so it is set from the target and not left to Qt to derive.
    request.setRawHeader("Host", target.host.toUtf8());
    request.setRawHeader("x-amz-date", signedHeaders.amzDate.toLatin1());
    request.setRawHeader("x-amz-content-sha256", signedHeaders.payloadHash.toLatin1());
    request.setRawHeader("Authorization", signedHeaders.authorization.toUtf8());
    // A transfer that moves no bytes for this long is aborted. If no HTTP status had arrived,
    // onReplyFinished then counts it as a network error.
    request.setTransferTimeout(kTransferTimeoutMs);

    emit uploadStarted();
    // The slot is taken only after all early returns, and the matching decrement is in
    // onReplyFinished.
    ++m_active;
    QNetworkReply *reply = m_network->put(request, body);
    const QString url = target.url.toString(QUrl::FullyEncoded);
    connect(reply, &QNetworkReply::uploadProgress, this,
            [this](qint64 sent, qint64 total) { emit uploadProgress(sent, total); });
    // job refers to a temporary that is gone once this method returns, so the lambda needs its own
    // copies.
    const QString key = job.s3Key;
    const QString path = job.filePath;
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, url, key, path] { onReplyFinished(reply, url, key, path); });
}

void S3UploadWorker::onReplyFinished(QNetworkReply *reply, const QString &url, const QString &s3Key,
                                     const QString &filePath)
{
    // Without an HTTP response the attribute is invalid and toInt gives 0, which is how a missing
    // answer is recognised below.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError) {
        qCDebug(CloudLog::s3Worker).noquote() << "OK:" << s3Key;
        emit uploadFinished(url, filePath, s3Key);
    } else {
        const QByteArray body = reply->readAll();
        qCCritical(CloudLog::s3Worker).noquote()
            << "FAIL:" << s3Key << reply->errorString() << "HTTP" << status;
        const QNetworkReply::NetworkError error = reply->error();
        // Decides between a failure worth retrying and a final one. A 503 is retryable and a 404
        // is final. A 403 is retryable only when the body names a clock difference, since the same
        // file can succeed once it is signed with a corrected time.
        bool network = false;
        if (status == 0) {
            network = true;
        } else if ((status >= 500 && status <= 599)
                   || (status == 403 && body.contains("RequestTimeTooSkewed"))) {
            qCWarning(CloudLog::s3Worker).noquote()
                << "S3-H2 retryable HTTP" << status << "-> stage+retry:" << s3Key;
            network = true;
        } else {
            // Covers replies that received a status but broke off afterwards, for example a 200
            // followed by OperationCanceledError. Other errors, such as a plain 403, stay hard.
            switch (error) {
            case QNetworkReply::HostNotFoundError:
            case QNetworkReply::TimeoutError:
            case QNetworkReply::OperationCanceledError:
            case QNetworkReply::TemporaryNetworkFailureError:
            case QNetworkReply::NetworkSessionFailedError:
            case QNetworkReply::UnknownNetworkError:
                network = true;
                break;
            default:
                break;
            }
        }
        if (network)
            emit uploadNetworkError(filePath, s3Key);
        else
            emit uploadHardError(
                filePath, s3Key,
                QStringLiteral("%1 (HTTP %2)").arg(reply->errorString()).arg(status));
    }
    // Deletion is deferred because this code runs inside a signal of the reply itself.
    reply->deleteLater();
    // The slot must be released before startQueued, or its loop would still count this upload as
    // active.
    if (m_active > 0)
        --m_active;
    startQueued();
}
