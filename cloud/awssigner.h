#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

// AWS Signature Version 4 ("AWS4-HMAC-SHA256") for the two cloud recipes: the
// object-store PUT and the DynamoDB PutItem POST. Stateless: every request
// reads the clock once and derives a fresh signing key.
class AwsSigner
{
public:
    struct Request
    {
        QString method;
        QString canonicalUri;   // already URI-encoded
        QString canonicalQuery; // always empty for our two recipes
        // Signed headers in the order they are signed; names lower case.
        QList<QPair<QString, QString>> headers;
        QString payloadHash; // lower-case hex SHA-256 of the body
        QString region;
        QString service;
        QString accessKeyId;
        QString secretAccessKey;
        QString requestTime; // "yyyyMMddTHHmmssZ"
    };

    struct Result
    {
        QString authorization;
        QString canonicalRequest;
        QString stringToSign;
        QString scope;
        QString signedHeaders;
    };

    static Result sign(const Request &request);

    // The request time text of one UTC clock reading.
    static QString requestTime(const QDateTime &utc);
    static QByteArray hmacSha256(const QByteArray &key, const QByteArray &data);
    static QString sha256Hex(const QByteArray &data);
    // Encodes each path segment (RFC 3986 unreserved bytes stay), keeps "/".
    static QString uriEncodePath(const QString &path);
    // "host" or "host:port" as sent in the Host header (port only when not
    // the scheme's default).
    static QString hostHeader(const QUrl &url);
};

// Where one object-store PUT goes and how it is signed.
struct S3Target
{
    QUrl url;
    QString host;         // Host header value, with a non-default port
    QString canonicalUri; // encoded path, also the path sent
    QString signingRegion;
    bool valid = false;
};

// Without an endpoint: https://<bucket>.s3.<region>.amazonaws.com/<key>.
// With one: its scheme, host and port, path style "/<bucket>/<key>", region
// "auto". An endpoint without scheme is taken as https.
S3Target s3TargetFor(const QString &bucket, const QString &region, const QString &endpoint,
                     const QString &key);

// The DynamoDB service URL: the endpoint (scheme, host, port) when given, else
// https://dynamodb.<region>.amazonaws.com/.
QUrl dynamoUrlFor(const QString &region, const QString &endpoint);

// Signs one object-store PUT of body at the given time; returns the headers
// to send (Host, x-amz-date, x-amz-content-sha256, Authorization).
struct S3SignedHeaders
{
    QString amzDate;
    QString payloadHash;
    QString authorization;
};
S3SignedHeaders signS3Put(const S3Target &target, const QByteArray &body,
                          const QString &accessKeyId, const QString &secretAccessKey,
                          const QDateTime &utcNow);
