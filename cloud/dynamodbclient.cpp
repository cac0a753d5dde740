/*
 * Writes event statistics and revenue records to a DynamoDB table as signed PutItem requests. The
 * two sync methods check the configuration, build the item and hand its JSON to post(), which
 * signs it through createAuthorizationHeader() and sends it without waiting. Every answer ends in
 * onNetworkReply(), which logs a success and reports a failure through operationError. The current
 * hwid and operation are members that each sync call overwrites; here they only word the success
 * log.
 */
#include "dynamodbclient.h"

#include "awssigner.h"
#include "configmanager.h"
#include "cloudlog.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {
// Used for both the signed header and the sent one; if the two differed, AWS would reject the
// signature.
const QString kContentType = QStringLiteral("application/x-amz-json-1.0");

// DynamoDB wants each value wrapped in its type, so the text "abc" becomes {"S":"abc"}.
QJsonObject textAttr(const QString &value)
{
    return QJsonObject{{QStringLiteral("S"), value}};
}

QJsonObject numberAttr(int value)
{
    // Numbers travel as strings inside the wrapper: 12 becomes {"N":"12"}, and a bare JSON number
    // would be refused.
    return QJsonObject{{QStringLiteral("N"), QString::number(value)}};
}
} // namespace

DynamoDBClient::DynamoDBClient(ConfigManager *config, QObject *parent)
    : QObject(parent)
    , m_config(config)
    , m_network(new QNetworkAccessManager(this))
{
    connect(m_network, &QNetworkAccessManager::finished, this, &DynamoDBClient::onNetworkReply);
}

QDateTime DynamoDBClient::now() const
{
    // An installed clock replaces the system time, for the item's time stamps as well as for
    // signing. AWS refuses requests whose time is too far from its own, so a wrong booth clock
    // makes writes fail.
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

QByteArray DynamoDBClient::hmacSha256(const QByteArray &key, const QByteArray &data)
{
    return AwsSigner::hmacSha256(key, data);
}

// Both sync methods must pass this test before post(), which uses m_config without checking it.
// The endpoint is not among the required values.
bool DynamoDBClient::configUsable() const
{
    return m_config && m_config->isLoaded() && !m_config->dynamoAccessKeyId().isEmpty()
           && !m_config->dynamoSecretAccessKey().isEmpty() && !m_config->dynamoTableName().isEmpty()
           && !m_config->dynamoRegion().isEmpty();
}

// The signature covers the body, the host, the content type and the time, so each of them must
// match what post() sends. A null configuration gives empty values here instead of a crash.
QString DynamoDBClient::createAuthorizationHeader(const QString &body,
                                                  const QString &requestTime) const
{
    const QString region = m_config ? m_config->dynamoRegion() : QString();
    const QUrl url = dynamoUrlFor(region, m_config ? m_config->dynamoEndpoint() : QString());
    const QByteArray payload = body.toUtf8();

    AwsSigner::Request request;
    request.method = QStringLiteral("POST");
    request.canonicalUri = QStringLiteral("/");
    // The hash must be that of the exact bytes sent. The body arrives as text and is turned back
    // into UTF-8, which loses nothing because QJsonDocument produces valid UTF-8.
    request.payloadHash = AwsSigner::sha256Hex(payload);
    // Signature Version 4 wants lower-case header names in alphabetical order in the canonical
    // request.
    request.headers = {{QStringLiteral("content-type"), kContentType},
                       {QStringLiteral("host"), AwsSigner::hostHeader(url)},
                       {QStringLiteral("x-amz-date"), requestTime}};
    request.region = region;
    request.service = QStringLiteral("dynamodb");
    request.accessKeyId = m_config ? m_config->dynamoAccessKeyId() : QString();
    request.secretAccessKey = m_config ? m_config->dynamoSecretAccessKey() : QString();
    request.requestTime = requestTime;
    const AwsSigner::Result result = AwsSigner::sign(request);

    qDebug().noquote() << "DynamoDB Signature V4 Debug:";
    qDebug().noquote() << "  Payload:" << body;
    qDebug().noquote() << "  Payload Hash:" << request.payloadHash;
    // When AWS reports a signature mismatch, this text and the string to sign are the two to
    // compare with what it expected.
    qDebug().noquote() << "Canonical Request:\n" + result.canonicalRequest;
    qDebug().noquote() << "String to Sign:\n" + result.stringToSign;
    qDebug().noquote() << "Authorization header created successfully";
    // The Authorization value itself is never logged.
    return result.authorization;
}

void DynamoDBClient::syncEventData(const QString &hwid, int eventId, const QString &eventName,
                                   int photosCaptured, int printsCut, int printsNoCut)
{
    if (!configUsable()) {
        emit operationError(QStringLiteral("Configuration not loaded"));
        return;
    }
    m_currentHwid = hwid;
    QJsonObject item;
    item.insert(QStringLiteral("hwid"), textAttr(hwid));
    // The value is the same for each sync of an event, for example "EVENT#12" for event 12.
    // PutItem replaces a whole item that has the same key, so attributes left out here would not
    // survive from an earlier write.
    item.insert(QStringLiteral("sk"), textAttr(QStringLiteral("EVENT#%1").arg(eventId)));
    item.insert(QStringLiteral("event_name"), textAttr(eventName));
    item.insert(QStringLiteral("total_photos_captured"), numberAttr(photosCaptured));
    item.insert(QStringLiteral("prints_cut"), numberAttr(printsCut));
    item.insert(QStringLiteral("prints_nocut"), numberAttr(printsNoCut));
    item.insert(QStringLiteral("updated_at"), textAttr(AwsSigner::requestTime(now())));
    const QJsonObject body{{QStringLiteral("TableName"), m_config->dynamoTableName()},
                           {QStringLiteral("Item"), item}};
    const QByteArray bytes = QJsonDocument(body).toJson(QJsonDocument::Compact);
    const QUrl url = dynamoUrlFor(m_config->dynamoRegion(), m_config->dynamoEndpoint());
    qCDebug(CloudLog::dynamoDB).noquote() << "Syncing Event Data to DynamoDB:";
    qDebug().noquote() << "  URL:" << url.toString();
    qDebug().noquote() << "  Payload:" << QString::fromUtf8(bytes);
    // onNetworkReply() compares this text literally, so a change here has to be made there too.
    m_currentOperation = QStringLiteral("PutEventEventItem");
    post(bytes);
}

void DynamoDBClient::syncRevenueRecord(const QString &hwid, int eventId, const QString &eventName,
                                       const QString &sessionId, const QString &recordedAt,
                                       int printCount, int amountRequired, int cashReceived,
                                       int transferAmount, int changeAmount,
                                       const QString &paymentMethod)
{
    // Unlike syncEventData(), this emits no operationError, so a caller gets no sign that the
    // record was skipped.
    if (!configUsable()) {
        qCWarning(CloudLog::dynamoDB) << "syncRevenueRecord: config not valid, skip";
        return;
    }
    m_currentHwid = hwid;
    QJsonObject item;
    item.insert(QStringLiteral("hwid"), textAttr(hwid));
    // The recording time keeps an event's sales apart: event 12 gives "REVENUE#12#" followed by
    // recordedAt. Sending the same record again repeats this value, whereas two sales of one event
    // with an identical recordedAt would share it.
    item.insert(QStringLiteral("sk"),
                textAttr(QStringLiteral("REVENUE#%1#%2").arg(eventId).arg(recordedAt)));
    item.insert(QStringLiteral("event_id"), numberAttr(eventId));
    item.insert(QStringLiteral("event_name"), textAttr(eventName));
    item.insert(QStringLiteral("session_id"), textAttr(sessionId));
    item.insert(QStringLiteral("recorded_at"), textAttr(recordedAt));
    item.insert(QStringLiteral("print_count"), numberAttr(printCount));
    item.insert(QStringLiteral("amount_required"), numberAttr(amountRequired));
    item.insert(QStringLiteral("cash_received"), numberAttr(cashReceived));
    item.insert(QStringLiteral("transfer_amount"), numberAttr(transferAmount));
    item.insert(QStringLiteral("change_amount"), numberAttr(changeAmount));
    item.insert(QStringLiteral("payment_method"), textAttr(paymentMethod));
    // The time of this send, which can be later than the caller's recorded_at.
    item.insert(QStringLiteral("synced_at"), textAttr(AwsSigner::requestTime(now())));
    const QJsonObject body{{QStringLiteral("TableName"), m_config->dynamoTableName()},
                           {QStringLiteral("Item"), item}};
    qCDebug(CloudLog::dynamoDB).noquote()
        << "syncRevenueRecord hwid=" + hwid
        << QStringLiteral("sk=REVENUE#%1#%2").arg(eventId).arg(recordedAt)
        << "method=" + paymentMethod << "amount=" + QString::number(amountRequired);
    m_currentOperation = QStringLiteral("PutRevenueItem");
    post(QJsonDocument(body).toJson(QJsonDocument::Compact));
}

void DynamoDBClient::post(const QByteArray &body)
{
    // The time is taken once and used for both the signature and the X-Amz-Date header. Two
    // readings could fall in different seconds and make the signature invalid.
    const QString requestTime = AwsSigner::requestTime(now());
    const QString authorization = createAuthorizationHeader(QString::fromUtf8(body), requestTime);
    QNetworkRequest request(dynamoUrlFor(m_config->dynamoRegion(), m_config->dynamoEndpoint()));
    request.setHeader(QNetworkRequest::ContentTypeHeader, kContentType);
    request.setRawHeader("X-Amz-Date", requestTime.toLatin1());
    // Every DynamoDB operation is a POST to the same path; this header is what selects PutItem.
    request.setRawHeader("X-Amz-Target", "DynamoDB_20120810.PutItem");
    request.setRawHeader("Authorization", authorization.toUtf8());
    // A stalled transfer is aborted after this time and then reaches onNetworkReply() as an error.
    request.setTransferTimeout(kTransferTimeoutMs);
    m_network->post(request, body);
}

void DynamoDBClient::onNetworkReply(QNetworkReply *reply)
{
    // Without any HTTP answer, as after a time-out or a failed connection, the attribute is
    // missing and the status becomes 0.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Reading empties the reply, so the body is kept for both parsing and the log lines.
    const QByteArray body = reply->readAll();
    const QJsonDocument document = QJsonDocument::fromJson(body);

    // The status is tested as well because Qt reports no error for other 2xx answers, while a
    // successful PutItem answers 200.
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        qCritical().noquote() << "DynamoDB error - Raw response body:" << QString::fromUtf8(body);
        QString errorText;
        if (document.isObject()) {
            const QJsonObject object = document.object();
            const QString type = object.value(QStringLiteral("__type")).toString();
            QString message = object.value(QStringLiteral("message")).toString();
            // AWS spells this field with a small or a capital first letter depending on the error,
            // so both are tried.
            if (message.isEmpty())
                message = object.value(QStringLiteral("Message")).toString();
            qCCritical(CloudLog::dynamoDB).noquote() << "AWS Error Type:" << type;
            qCCritical(CloudLog::dynamoDB).noquote() << "AWS Message:" << message;
            errorText = QStringLiteral("AWS Error: %1 - %2").arg(type, message);
        } else {
            // With no JSON object to read, for example an empty body after a time-out, Qt's own
            // description becomes the error text.
            errorText = reply->errorString();
            qCCritical(CloudLog::dynamoDB).noquote()
                << "AWS Response (Non-JSON):" << QString::fromUtf8(body);
        }
        qCCritical(CloudLog::dynamoDB).noquote()
            << QStringLiteral("Error (HTTP %1):").arg(status) << errorText;
        qCCritical(CloudLog::dynamoDB).noquote() << "URL involved:" << reply->url().toString();
        emit operationError(errorText);
    } else if (document.isObject()) {
        // A plain PutItem succeeds with an empty object, "{}", so nothing is read from it.
        if (m_currentOperation == QLatin1String("PutEventEventItem"))
            qCDebug(CloudLog::dynamoDB).noquote() << "Event data synced for HWID:" << m_currentHwid;
        else if (m_currentOperation == QLatin1String("PutRevenueItem"))
            qCDebug(CloudLog::dynamoDB).noquote()
                << "Revenue record synced for HWID:" << m_currentHwid;
    } else {
        qCCritical(CloudLog::dynamoDB).noquote()
            << "Invalid response format. Body:" << QString::fromUtf8(body);
        // A 200 answer that is not a JSON object, such as a network's sign-in page, counts as a
        // failure because DynamoDB would not have sent it.
        emit operationError(QStringLiteral("Invalid response format"));
    }
    // The reply belongs to this handler once finished; deletion is deferred because it is still in
    // use while its signal is being delivered.
    reply->deleteLater();
}
