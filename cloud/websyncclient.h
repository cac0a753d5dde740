#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

class ConfigManager;
class MachineIdentity;
class MachineStore;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// Client of the booth web service: posts copies of events, revenue records
// and voucher redemptions, and fetches an event's cloud layouts and settings.
// Fire and forget; the machine token is never logged.
class WebSyncClient : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTransferTimeoutMs = 10000;

    WebSyncClient(ConfigManager *config, MachineStore *store, MachineIdentity *identity,
                  QObject *parent = nullptr);

    // POST /api/cms/events (needs identifier and token).
    void syncEvent(int eventId, const QString &name, const QString &location,
                   const QString &eventDate, bool deleted);
    // POST /api/cms/revenue (needs identifier and token).
    void syncRevenue(int eventId, const QString &eventName, const QString &sessionId,
                     const QString &recordedAt, int printCount, int amountRequired,
                     int cashReceived, int transferAmount, const QString &paymentMethod);
    // POST /api/cms/vouchers (needs identifier and token).
    void syncVoucherUsage(int eventId, const QString &sessionId, const QString &voucherCode,
                          const QString &voucherType, int voucherValue, const QString &redeemedAt);
    // GET /api/license/layouts (needs identifier).
    void fetchEventLayouts(int eventId);
    // GET /api/license/event-settings (needs identifier; token optional).
    void fetchEventSettings(int eventId);
    // Why a fetch cannot be sent now, as the operator reads it; "" when it can.
    QString fetchBlocker() const;

    // Once the machine identifier is known at start-up: stores key.json's
    // optional machine token in the booth's row (an absent one leaves a
    // stored token alone) and says once when the posts are off for want of one.
    void adoptMachineToken();

signals:
    void eventLayoutsFetched(int eventId, const QJsonArray &layouts, bool eventKnown);
    void eventSettingsFetched(int eventId, const QJsonObject &payload);

private:
    QString currentHwid() const;
    QString tokenFor(const QString &hwid) const;
    QNetworkRequest requestFor(const QString &path) const;
    void post(const QString &operation, const QString &path, const QJsonObject &body);
    void sendEvent(const QString &token, int eventId, const QString &name, const QString &location,
                   const QString &eventDate, bool deleted);
    void sendRevenue(const QString &token, int eventId, const QString &eventName,
                     const QString &sessionId, const QString &recordedAt, int printCount,
                     int amountRequired, int cashReceived, int transferAmount,
                     const QString &paymentMethod);
    void sendVoucherUsage(const QString &token, int eventId, const QString &sessionId,
                          const QString &voucherCode, const QString &voucherType, int voucherValue,
                          const QString &redeemedAt);
    void requestEventLayouts(const QString &hwid, int eventId);
    void requestEventSettings(const QString &hwid, int eventId, const QString &token);

    ConfigManager *m_config = nullptr;
    MachineStore *m_store = nullptr;
    MachineIdentity *m_identity = nullptr;
    QNetworkAccessManager *m_network = nullptr;
};
