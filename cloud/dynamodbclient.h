#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>

class ConfigManager;
class QNetworkAccessManager;
class QNetworkReply;

// Copies event statistics and revenue records into one DynamoDB table with
// signed PutItem requests. Fire and forget: a failure is logged and reported
// through operationError, nothing is queued or retried.
class DynamoDBClient : public QObject
{
    Q_OBJECT
public:
    // Transfer time limit of one PutItem.
    static constexpr int kTransferTimeoutMs = 30000;

    explicit DynamoDBClient(ConfigManager *config, QObject *parent = nullptr);

    // Puts the event-statistics item "EVENT#<eventId>".
    void syncEventData(const QString &hwid, int eventId, const QString &eventName,
                       int photosCaptured, int printsCut, int printsNoCut);
    // Puts the revenue item "REVENUE#<eventId>#<recordedAt>".
    void syncRevenueRecord(const QString &hwid, int eventId, const QString &eventName,
                           const QString &sessionId, const QString &recordedAt, int printCount,
                           int amountRequired, int cashReceived, int transferAmount,
                           int changeAmount, const QString &paymentMethod);

    // The Authorization value for a PutItem body signed at requestTime.
    QString createAuthorizationHeader(const QString &body, const QString &requestTime) const;
    static QByteArray hmacSha256(const QByteArray &key, const QByteArray &data);

    // Tests pin the clock; the default reads the system UTC clock.
    void setClockForTesting(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

signals:
    void operationError(const QString &error);

private slots:
    void onNetworkReply(QNetworkReply *reply);

private:
    bool configUsable() const;
    void post(const QByteArray &body);
    QDateTime now() const;

    ConfigManager *m_config = nullptr;
    QNetworkAccessManager *m_network = nullptr;
    QString m_currentHwid;
    QString m_currentOperation;
    std::function<QDateTime()> m_clock;
};
