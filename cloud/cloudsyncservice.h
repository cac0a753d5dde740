#pragma once

#include <functional>

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

class CloudEventSync;
class DatabaseManager;
class DynamoDBClient;
class MachineIdentity;
class QTimer;
class WebSyncClient;

// The cloud operations the UI reaches through EventManager: the pull of an
// event's settings and layouts from the web service, the event-statistics
// item in DynamoDB and the booth's web-service token. The app settings the
// pull changes belong to whoever owns them (EventManager); this service reads
// and writes them through the two functions it is given.
//
// Threads: GUI thread only.
class CloudSyncService : public QObject
{
    Q_OBJECT

public:
    using SettingReader = std::function<QString(const QString &key)>;
    using SettingWriter = std::function<void(const QString &key, const QString &value)>;

    explicit CloudSyncService(DatabaseManager *databaseManager, QObject *parent = nullptr);

    // App-setting keys that the settings pull may change: plain texts, and
    // picture or video paths whose file is downloaded first.
    static const QStringList &textSettingKeys();
    static const QStringList &assetSettingKeys();

    // Wiring; the pointers are not owned. Without settings access a pulled
    // setting reads as absent and is not stored.
    void setSettingsAccess(SettingReader read, SettingWriter write);
    // Also connects the client's cloud layouts and settings answers to this object.
    void setWebSyncClient(WebSyncClient *client);
    void setMachineIdentity(MachineIdentity *identity) { m_machineIdentity = identity; }

    // Pulls the event's cloud settings and layouts; answers by eventSettingsSynced.
    void syncEventSettings(int eventId);
    // Puts the event's statistics item into DynamoDB.
    void syncEventToDynamoDB(int eventId);
    // Handlers of WebSyncClient's two answers (connected by setWebSyncClient).
    void onCloudLayoutsFetched(int eventId, const QJsonArray &layouts, bool eventKnown);
    void onCloudSettingsFetched(int eventId, const QJsonObject &payload);

    // The booth's web-service token, entered on the settings page: stored in
    // this machine's row; an empty text keeps the stored token. The token is
    // never read back, only whether one is stored.
    bool setMachineToken(const QString &token);
    bool hasMachineToken();

signals:
    void eventSettingsSynced(int eventId, bool success, const QString &message);
    // The event's layout folder changed through a pull.
    void layoutsChanged(int eventId);

private:
    void onEventSettingsSyncTimeout();
    CloudEventSync *cloudEventSync();

    DatabaseManager *m_databaseManager = nullptr; // not owned
    DynamoDBClient *m_dynamoClient = nullptr;     // child
    WebSyncClient *m_webSyncClient = nullptr;     // not owned
    MachineIdentity *m_machineIdentity = nullptr; // not owned
    CloudEventSync *m_cloudEventSync = nullptr;   // child, made on first use
    QTimer *m_settingsSyncTimer = nullptr;        // child, made by the first settings pull
    int m_pendingSettingsSyncEventId = -1;
    SettingReader m_readSetting;
    SettingWriter m_writeSetting;
};
