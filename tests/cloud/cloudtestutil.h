#pragma once

#include "awssigner.h"

#include <QByteArray>
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QString>
#include <QTcpSocket>

// Shared by the cloud tests: where the loopback protocol peers listen.
namespace CloudTest {

inline quint16 portFromEnv(const char *name, quint16 fallback)
{
    bool ok = false;
    const int port = qEnvironmentVariableIntValue(name, &ok);
    return ok && port > 0 ? quint16(port) : fallback;
}

inline quint16 s3rverPort()
{
    return portFromEnv("BOOTH_S3RVER_PORT", 45681);
}
inline quint16 dynalitePort()
{
    return portFromEnv("BOOTH_DYNALITE_PORT", 45682);
}

inline bool reachable(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    return socket.waitForConnected(1000);
}

// A free loopback port that nothing listens on (for refused connections).
inline quint16 closedPort()
{
    return 1; // tcpmux: never served on the test machines
}

// A signed GET of one object from s3rver's test bucket; status 0 when it does
// not answer.
inline QByteArray s3rverGet(const QString &bucket, const QString &key, int *status)
{
    const S3Target target =
        s3TargetFor(bucket, "x", QStringLiteral("http://127.0.0.1:%1").arg(s3rverPort()), key);
    AwsSigner::Request r;
    r.method = "GET";
    r.canonicalUri = target.canonicalUri;
    r.payloadHash = AwsSigner::sha256Hex(QByteArray());
    r.requestTime = AwsSigner::requestTime(QDateTime::currentDateTimeUtc());
    r.headers = {{"host", target.host},
                 {"x-amz-content-sha256", r.payloadHash},
                 {"x-amz-date", r.requestTime}};
    r.region = "auto";
    r.service = "s3";
    r.accessKeyId = r.secretAccessKey = "S3RVER";
    QNetworkRequest request(target.url);
    request.setRawHeader("x-amz-date", r.requestTime.toLatin1());
    request.setRawHeader("x-amz-content-sha256", r.payloadHash.toLatin1());
    request.setRawHeader("Authorization", AwsSigner::sign(r).authorization.toUtf8());
    QNetworkAccessManager network;
    QNetworkReply *reply = network.get(request);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    finished.wait(10000);
    *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return body;
}

} // namespace CloudTest
