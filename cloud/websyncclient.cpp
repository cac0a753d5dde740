/*
 * Copies events, revenue and voucher use to a web service as JSON POSTs, and fetches the layouts
 * and settings of an event by GET. The sync methods look up the hwid and then its token, and send
 * nothing when either is empty. Posts are not retried, and their failures appear only in the log.
 * Fetch results come back later as signals carrying the event id. Tokens are read from the store
 * alone, so adoptMachineToken has to run before a token given in the configuration takes effect.
 */
#include "websyncclient.h"

#include "configmanager.h"
#include "machineidentity.h"
#include "machinestore.h"
#include "cloudlog.h"

#include <QDebug>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QUrlQuery>

// Each helper is tested for null before use. Without an identity there is no hwid, so syncs and
// fetches do nothing. Without a store there is no token, so only fetches go out. The network
// manager is a child and is deleted with this object.
WebSyncClient::WebSyncClient(ConfigManager *config, MachineStore *store, MachineIdentity *identity,
                             QObject *parent)
    : QObject(parent)
    , m_config(config)
    , m_store(store)
    , m_identity(identity)
    , m_network(new QNetworkAccessManager(this))
{
}

// Asked anew on each call and not cached here, so a hwid that becomes available later is picked up
// by the next sync or fetch.
QString WebSyncClient::currentHwid() const
{
    return m_identity ? m_identity->hwid() : QString();
}

// Tokens are kept per hwid. An empty result stops the sync methods, but not the fetches.
QString WebSyncClient::tokenFor(const QString &hwid) const
{
    return m_store ? m_store->getMachineToken(hwid) : QString();
}

// Lets a configured token replace the stored one. With "A" stored and "B" configured, "B" is
// written; with nothing configured, "A" stays in use.
void WebSyncClient::adoptMachineToken()
{
    const QString hwid = currentHwid();
    if (hwid.isEmpty() || !m_store)
        return;
    const QString configured = m_config ? m_config->machineToken() : QString();
    // The comparison avoids writing the store again when it already holds the configured token.
    if (!configured.isEmpty() && configured != m_store->getMachineToken(hwid)) {
        if (m_store->setMachineToken(hwid, configured))
            qCInfo(CloudLog::webSync) << "machine token from key.json stored";
        else
            qCWarning(CloudLog::webSync) << "the machine token from key.json could not be stored";
    }
    // Reads the store again after the possible write, because that is where the sync methods look.
    // A failed write with no earlier token is therefore reported here too.
    if (m_store->getMachineToken(hwid).isEmpty())
        qCInfo(CloudLog::webSync)
            << "no machine token: event, revenue and voucher copies to the web "
               "service are off";
}

// Base and path are joined as plain text, and the paths used here begin with "/". With an empty
// base the URL has no scheme or host, so the request ends in the error branch of the reply
// handler; fetchBlocker reports that case beforehand.
QNetworkRequest WebSyncClient::requestFor(const QString &path) const
{
    const QString base = m_config ? m_config->webServiceBaseUrl() : QString();
    QNetworkRequest request(QUrl(base + path));
    request.setTransferTimeout(kTransferTimeoutMs);
    return request;
}

// Shared sender for the three kinds of record. operation serves only to name the call in the log,
// and the body of a successful answer is not read.
void WebSyncClient::post(const QString &operation, const QString &path, const QJsonObject &body)
{
    QNetworkRequest request = requestFor(path);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply = m_network->post(request,
                                           QJsonDocument(body).toJson(QJsonDocument::Compact));
    // operation is captured by value because the reply finishes after this method has returned.
    // Using this as context drops the handler if the client is destroyed first.
    connect(reply, &QNetworkReply::finished, this, [reply, operation] {
        // The object lives on until control returns to the event loop, so reading the error below
        // is still valid.
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError)
            qCWarning(CloudLog::webSyncClient).noquote()
                << operation << "failed:" << reply->errorString();
    });
}

void WebSyncClient::syncEvent(int eventId, const QString &name, const QString &location,
                              const QString &eventDate, bool deleted)
{
    const QString hwid = currentHwid();
    if (hwid.isEmpty())
        return;
    const QString token = tokenFor(hwid);
    if (token.isEmpty())
        return;
    sendEvent(token, eventId, name, location, eventDate, deleted);
}

// The id is sent as local_event_id here, whereas the revenue and voucher bodies use event_id.
void WebSyncClient::sendEvent(const QString &token, int eventId, const QString &name,
                              const QString &location, const QString &eventDate, bool deleted)
{
    QJsonObject body;
    body.insert(QStringLiteral("machine_token"), token);
    body.insert(QStringLiteral("local_event_id"), eventId);
    body.insert(QStringLiteral("name"), name);
    body.insert(QStringLiteral("location"), location);
    body.insert(QStringLiteral("event_date"), eventDate);
    // The field is present only for a deletion. An ordinary update omits it and does not send
    // false.
    if (deleted)
        body.insert(QStringLiteral("deleted"), true);
    post(QStringLiteral("syncEvent"), QStringLiteral("/api/cms/events"), body);
}

void WebSyncClient::syncRevenue(int eventId, const QString &eventName, const QString &sessionId,
                                const QString &recordedAt, int printCount, int amountRequired,
                                int cashReceived, int transferAmount, const QString &paymentMethod)
{
    const QString hwid = currentHwid();
    if (hwid.isEmpty())
        return;
    const QString token = tokenFor(hwid);
    if (token.isEmpty())
        return;
    sendRevenue(token, eventId, eventName, sessionId, recordedAt, printCount, amountRequired,
                cashReceived, transferAmount, paymentMethod);
}

void WebSyncClient::sendRevenue(const QString &token, int eventId, const QString &eventName,
                                const QString &sessionId, const QString &recordedAt, int printCount,
                                int amountRequired, int cashReceived, int transferAmount,
                                const QString &paymentMethod)
{
    // Amounts go out as given, with no total computed or compared: 50000 in cash and 20000 by
    // transfer are sent as two separate fields next to amount_required.
    QJsonObject body;
    body.insert(QStringLiteral("machine_token"), token);
    body.insert(QStringLiteral("event_id"), eventId);
    body.insert(QStringLiteral("event_name"), eventName);
    body.insert(QStringLiteral("session_id"), sessionId);
    body.insert(QStringLiteral("recorded_at"), recordedAt);
    body.insert(QStringLiteral("print_count"), printCount);
    body.insert(QStringLiteral("amount_required"), amountRequired);
    body.insert(QStringLiteral("cash_received"), cashReceived);
    body.insert(QStringLiteral("transfer_amount"), transferAmount);
    body.insert(QStringLiteral("payment_method"), paymentMethod);
    post(QStringLiteral("syncRevenue"), QStringLiteral("/api/cms/revenue"), body);
}

void WebSyncClient::syncVoucherUsage(int eventId, const QString &sessionId,
                                     const QString &voucherCode, const QString &voucherType,
                                     int voucherValue, const QString &redeemedAt)
{
    const QString hwid = currentHwid();
    if (hwid.isEmpty())
        return;
    const QString token = tokenFor(hwid);
    if (token.isEmpty())
        return;
    sendVoucherUsage(token, eventId, sessionId, voucherCode, voucherType, voucherValue, redeemedAt);
}

void WebSyncClient::sendVoucherUsage(const QString &token, int eventId, const QString &sessionId,
                                     const QString &voucherCode, const QString &voucherType,
                                     int voucherValue, const QString &redeemedAt)
{
    QJsonObject body;
    body.insert(QStringLiteral("machine_token"), token);
    // An id of 0 or below leaves the field out, so the service never receives a placeholder id; an
    // id of 7 is sent as 7.
    if (eventId > 0)
        body.insert(QStringLiteral("event_id"), eventId);
    body.insert(QStringLiteral("session_id"), sessionId);
    body.insert(QStringLiteral("voucher_code"), voucherCode);
    body.insert(QStringLiteral("voucher_type"), voucherType);
    body.insert(QStringLiteral("voucher_value"), voucherValue);
    body.insert(QStringLiteral("redeemed_at"), redeemedAt);
    post(QStringLiteral("syncVoucherUsage"), QStringLiteral("/api/cms/vouchers"), body);
}

// Needs only the hwid, so layouts can be fetched on a machine that has no token yet.
void WebSyncClient::fetchEventLayouts(int eventId)
{
    const QString hwid = currentHwid();
    if (hwid.isEmpty())
        return;
    requestEventLayouts(hwid, eventId);
}

// Unlike in the sync methods, an empty token does not stop the request; it only leaves out the
// Authorization header.
void WebSyncClient::fetchEventSettings(int eventId)
{
    const QString hwid = currentHwid();
    if (hwid.isEmpty())
        return;
    requestEventSettings(hwid, eventId, tokenFor(hwid));
}

// Returns the reason why a fetch cannot start, or an empty string when it can. The address is
// checked first, so its message wins when the hwid is missing too. A missing token is no obstacle,
// since both fetches work without one.
QString WebSyncClient::fetchBlocker() const
{
    if (!m_config || m_config->webServiceBaseUrl().isEmpty())
        return QStringLiteral("Chưa cấu hình địa chỉ License Server (key.json)");
    if (currentHwid().isEmpty())
        return QStringLiteral("Chưa có mã máy (HWID) — thử lại sau");
    return QString();
}

// Works on its own copy of the URL and replaces any query it had. For hwid "AB12" and event 7 the
// query becomes hwid=AB12&event_id=7.
static QUrl withFetchQuery(QUrl url, const QString &hwid, int eventId)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("hwid"), hwid);
    query.addQueryItem(QStringLiteral("event_id"), QString::number(eventId));
    url.setQuery(query);
    return url;
}

void WebSyncClient::requestEventLayouts(const QString &hwid, int eventId)
{
    QNetworkRequest request = requestFor(QStringLiteral("/api/license/layouts"));
    request.setUrl(withFetchQuery(request.url(), hwid, eventId));
    QNetworkReply *reply = m_network->get(request);
    // eventId is captured so that the result is reported for the event that was asked for, even
    // when several fetches overlap.
    connect(reply, &QNetworkReply::finished, this, [this, reply, eventId] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            qCWarning(CloudLog::webSyncClient).noquote()
                << "fetchEventLayouts failed:" << reply->errorString();
            return;
        }
        const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
        // An answer that is not a JSON object ends here without a signal, just like a failed
        // request, so a receiver cannot count on getting one per fetch.
        if (!document.isObject())
            return;
        const QJsonObject object = document.object();
        // A missing event_known counts as false and missing layouts as an empty array, and the
        // signal is still emitted. The flag lets the receiver tell an empty list for a known event
        // from one for an unknown event.
        const bool eventKnown = object.value(QStringLiteral("event_known")).toBool(false);
        const QJsonArray layouts = object.value(QStringLiteral("layouts")).toArray();
        emit eventLayoutsFetched(eventId, layouts, eventKnown);
    });
}

void WebSyncClient::requestEventSettings(const QString &hwid, int eventId, const QString &token)
{
    QNetworkRequest request = requestFor(QStringLiteral("/api/license/event-settings"));
    request.setUrl(withFetchQuery(request.url(), hwid, eventId));
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QNetworkReply *reply = m_network->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, eventId] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            qCWarning(CloudLog::webSyncClient).noquote()
                << "fetchEventSettings failed:" << reply->errorString();
            return;
        }
        const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
        // The object is passed on whole, without checking its fields, so the receiver has to cope
        // with absent settings.
        if (document.isObject())
            emit eventSettingsFetched(eventId, document.object());
    });
}
