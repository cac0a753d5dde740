/*
 * Computes AWS Signature Version 4 authorizations and the addresses they apply to. s3TargetFor
 * encodes the object path once and uses it both for the URL and for signing. signS3Put then hashes
 * the body, fixes the time and the signed headers, and lets sign derive the signature. The server
 * repeats the calculation on what it receives, so path, host, headers and body must be sent
 * exactly as they were signed. Nothing is kept between calls.
 */
#include "awssigner.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QStringList>
#include <QTimeZone>

namespace {
// The authorization text in sign spells this name out again; the two must stay equal.
const QString kAlgorithm = QStringLiteral("AWS4-HMAC-SHA256");
}

QString AwsSigner::requestTime(const QDateTime &utc)
{
    // toUTC converts a local time first. The result has 16 characters, and sign takes its first
    // eight as the date.
    return utc.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

QByteArray AwsSigner::hmacSha256(const QByteArray &key, const QByteArray &data)
{
    // Keys longer than the 64-byte block are hashed first, as RFC 2104 says;
    // QMessageAuthenticationCode does exactly that.
    return QMessageAuthenticationCode::hash(data, key, QCryptographicHash::Sha256);
}

QString AwsSigner::sha256Hex(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// Expects an unencoded path. A "%" is itself encoded as "%25", so a path encoded twice would turn
// "%20" into "%2520".
QString AwsSigner::uriEncodePath(const QString &path)
{
    const QByteArray utf8 = path.toUtf8();
    QByteArray out;
    // Room for the worst case, in which every byte becomes three characters.
    out.reserve(utf8.size() * 3);
    static const char hex[] = "0123456789ABCDEF";
    for (char c : utf8) {
        // Plain char may be signed; without the cast a byte such as 0xC3 could give a negative
        // index into hex.
        const auto b = static_cast<unsigned char>(c);
        const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')
                                || (b >= '0' && b <= '9') || b == '-' || b == '_' || b == '.'
                                || b == '~' || b == '/';
        if (unreserved) {
            out.append(c);
        } else {
            out.append('%');
            // High half first, in upper case: 0xC3 gives "C" and "3", so "é" (bytes C3 A9) becomes
            // "%C3%A9".
            out.append(hex[b >> 4]);
            out.append(hex[b & 0x0F]);
        }
    }
    return QString::fromLatin1(out);
}

QString AwsSigner::hostHeader(const QUrl &url)
{
    const QString host = url.host(QUrl::FullyEncoded);
    const int port = url.port(-1);
    // Every scheme other than http counts as 443. Thus https with port 443 gives the bare host,
    // and https with port 9000 gives "host:9000".
    const int defaultPort = url.scheme() == QLatin1String("http") ? 80 : 443;
    if (port < 0 || port == defaultPort)
        return host;
    return QStringLiteral("%1:%2").arg(host).arg(port);
}

AwsSigner::Result AwsSigner::sign(const Request &request)
{
    Result result;
    const QString dateStamp = request.requestTime.left(8);

    QString canonicalHeaders;
    QStringList names;
    // Headers are taken as they come, neither sorted nor lower-cased here, so the caller must
    // supply them in the order and case the signature needs.
    for (const auto &header : request.headers) {
        canonicalHeaders += header.first + QLatin1Char(':') + header.second + QLatin1Char('\n');
        names << header.first;
    }
    result.signedHeaders = names.join(QLatin1Char(';'));

    // canonicalHeaders already ends with a line break; the one added after it makes the required
    // blank line. An empty query still takes up its own line.
    result.canonicalRequest = request.method + QLatin1Char('\n') + request.canonicalUri
                              + QLatin1Char('\n') + request.canonicalQuery + QLatin1Char('\n')
                              + canonicalHeaders + QLatin1Char('\n') + result.signedHeaders
                              + QLatin1Char('\n') + request.payloadHash;

    result.scope =
        QStringLiteral("%1/%2/%3/aws4_request").arg(dateStamp, request.region, request.service);
    result.stringToSign = kAlgorithm + QLatin1Char('\n') + request.requestTime + QLatin1Char('\n')
                          + result.scope + QLatin1Char('\n')
                          + sha256Hex(result.canonicalRequest.toUtf8());

    // Each result is the key of the next step, in the fixed order date, region, service,
    // terminator. The keys stay raw bytes; only the final signature becomes hex.
    QByteArray key = hmacSha256("AWS4" + request.secretAccessKey.toUtf8(), dateStamp.toUtf8());
    key = hmacSha256(key, request.region.toUtf8());
    key = hmacSha256(key, request.service.toUtf8());
    key = hmacSha256(key, QByteArrayLiteral("aws4_request"));
    const QString signature =
        QString::fromLatin1(hmacSha256(key, result.stringToSign.toUtf8()).toHex());

    result.authorization =
        QStringLiteral("AWS4-HMAC-SHA256 Credential=%1/%2, SignedHeaders=%3, Signature=%4")
            .arg(request.accessKeyId, result.scope, result.signedHeaders, signature);
    return result;
}

S3Target s3TargetFor(const QString &bucket, const QString &region, const QString &endpoint,
                     const QString &key)
{
    S3Target target;
    if (endpoint.trimmed().isEmpty()) {
        const QString host = QStringLiteral("%1.s3.%2.amazonaws.com").arg(bucket, region);
        // The bucket is part of the host name here, so the path holds only the key.
        target.canonicalUri = AwsSigner::uriEncodePath(QLatin1Char('/') + key);
        target.signingRegion = region;
        target.url = QUrl(QStringLiteral("https://") + host + target.canonicalUri,
                          QUrl::StrictMode);
    } else {
        QString text = endpoint.trimmed();
        // Without a scheme, "myhost:9000" would be parsed with "myhost" as the scheme.
        if (!text.contains(QLatin1String("://")))
            text.prepend(QStringLiteral("https://"));
        const QUrl base(text, QUrl::TolerantMode);
        // Path style puts the bucket first: bucket "photos" and key "a b.jpg" give
        // "/photos/a%20b.jpg". A path or query in the endpoint itself is not used.
        target.canonicalUri =
            AwsSigner::uriEncodePath(QLatin1Char('/') + bucket + QLatin1Char('/') + key);
        target.signingRegion = QStringLiteral("auto");
        QUrl url;
        url.setScheme(base.scheme().isEmpty() ? QStringLiteral("https") : base.scheme());
        url.setHost(base.host());
        url.setPort(base.port(-1));
        // StrictMode accepts the path as already encoded; the default mode would take each "%"
        // literally and send "%2520" for a space.
        url.setPath(target.canonicalUri, QUrl::StrictMode);
        target.url = url;
    }
    // Read from the finished URL, so the signed host matches the address the request goes to.
    target.host = AwsSigner::hostHeader(target.url);
    target.valid = target.url.isValid() && !target.url.host().isEmpty();
    return target;
}

QUrl dynamoUrlFor(const QString &region, const QString &endpoint)
{
    if (endpoint.trimmed().isEmpty())
        return QUrl(QStringLiteral("https://dynamodb.%1.amazonaws.com/").arg(region));
    QString text = endpoint.trimmed();
    if (!text.contains(QLatin1String("://")))
        text.prepend(QStringLiteral("https://"));
    const QUrl base(text, QUrl::TolerantMode);
    QUrl url;
    url.setScheme(base.scheme());
    url.setHost(base.host());
    url.setPort(base.port(-1));
    // Only scheme, host and port come from the endpoint; its path is replaced by "/".
    url.setPath(QStringLiteral("/"));
    return url;
}

S3SignedHeaders signS3Put(const S3Target &target, const QByteArray &body,
                          const QString &accessKeyId, const QString &secretAccessKey,
                          const QDateTime &utcNow)
{
    S3SignedHeaders out;
    out.amzDate = AwsSigner::requestTime(utcNow);
    out.payloadHash = AwsSigner::sha256Hex(body);
    AwsSigner::Request request;
    request.method = QStringLiteral("PUT");
    request.canonicalUri = target.canonicalUri;
    // Lower-case names in alphabetical order, as Signature Version 4 demands. The date and hash
    // signed here are the ones returned for sending, so the two cannot differ.
    request.headers = {{QStringLiteral("host"), target.host},
                       {QStringLiteral("x-amz-content-sha256"), out.payloadHash},
                       {QStringLiteral("x-amz-date"), out.amzDate}};
    request.payloadHash = out.payloadHash;
    request.region = target.signingRegion;
    request.service = QStringLiteral("s3");
    request.accessKeyId = accessKeyId;
    request.secretAccessKey = secretAccessKey;
    request.requestTime = out.amzDate;
    out.authorization = AwsSigner::sign(request).authorization;
    return out;
}
