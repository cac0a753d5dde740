// The cloud operations: the settings and layouts pull from the web service,
// the event-statistics item and the web-service token. The file work lives in
// CloudEventSync.

#include "cloudsyncservice.h"

#include "cloudeventsync.h"
#include "configmanager.h"
#include "databasemanager.h"
#include "dynamodbclient.h"
#include "eventfolder.h"
#include "machineidentity.h"
#include "websyncclient.h"
#include "cloudlog.h"

#include <QDebug>
#include <QDir>
#include <QTimer>
#include <QUrl>

namespace {

// A pulled text setting is stored only when its key stands here; onCloudSettingsFetched logs and
// skips other text keys. A new setting therefore has to be added here before the web service can
// change it.
const QStringList kCloudTextSettingKeys = {
    QStringLiteral("layout_preview_count"),        QStringLiteral("print_options_cut"),
    QStringLiteral("print_options_nocut"),         QStringLiteral("print_option4_cut_enabled"),
    QStringLiteral("print_option4_nocut_enabled"), QStringLiteral("payment_bank_id"),
    QStringLiteral("payment_account_no"),          QStringLiteral("payment_account_name"),
    QStringLiteral("payment_sepay_key"),           QStringLiteral("payment_va_enabled"),
    QStringLiteral("payment_va_account_no"),       QStringLiteral("cash_payment_enabled"),
    QStringLiteral("bank_transfer_enabled"),       QStringLiteral("staff_lock_pin"),
    QStringLiteral("staff_locked_tabs"),           QStringLiteral("voucher_enabled"),
    QStringLiteral("voucher_expiry_date"),         QStringLiteral("default_print_qty_enabled"),
    QStringLiteral("default_print_qty"),           QStringLiteral("print_immediately_enabled"),
    QStringLiteral("merge_frametype_enabled"),
};

// For these keys the pulled value is an address, not the value to store. The key also becomes the
// base name of the file in CloudAssets, and the app setting of that name receives the local path,
// so a key must be usable as a file name.
const QStringList kCloudAssetSettingKeys = {
    QStringLiteral("dashboard_bg_image"),
    QStringLiteral("idle_screen_image"),
    QStringLiteral("idle_screen_video"),
    QStringLiteral("cutmode_thumbnail_cut"),
    QStringLiteral("cutmode_thumbnail_nocut"),
    QStringLiteral("cutmode_bg_image"),
    QStringLiteral("sessionmode_thumbnail_selfbooth"),
    QStringLiteral("sessionmode_thumbnail_photobooth"),
    QStringLiteral("layout_selection_bg_image"),
    QStringLiteral("print_quantity_bg_image"),
    QStringLiteral("voucher_bg_image"),
    QStringLiteral("payment_method_bg_image"),
    QStringLiteral("payment_bg_image"),
    QStringLiteral("photo_composition_bg_image"),
    QStringLiteral("result_bg_image"),
    QStringLiteral("capture_popup_image"),
};

} // namespace

// The two stand-by functions keep a pull from throwing before setSettingsAccess is called, since
// calling an empty std::function raises bad_function_call.
CloudSyncService::CloudSyncService(DatabaseManager *databaseManager, QObject *parent)
    : QObject(parent)
    , m_databaseManager(databaseManager)
    , m_dynamoClient(new DynamoDBClient(ConfigManager::instance(), this))
    , m_readSetting([](const QString &) { return QString(); })
    , m_writeSetting([](const QString &, const QString &) {})
{
}

const QStringList &CloudSyncService::textSettingKeys()
{
    return kCloudTextSettingKeys;
}

const QStringList &CloudSyncService::assetSettingKeys()
{
    return kCloudAssetSettingKeys;
}

// Both functions must be callable, because they are later called without a test. The download
// handler looks them up through the members, so a replacement also applies to downloads already
// under way.
void CloudSyncService::setSettingsAccess(SettingReader read, SettingWriter write)
{
    m_readSetting = std::move(read);
    m_writeSetting = std::move(write);
}

void CloudSyncService::setWebSyncClient(WebSyncClient *client)
{
    m_webSyncClient = client;
    if (client) {
        // Call this once per client: a repeated call adds a second set of connections, and each
        // answer would then be handled twice.
        connect(client, &WebSyncClient::eventLayoutsFetched, this,
                &CloudSyncService::onCloudLayoutsFetched);
        connect(client, &WebSyncClient::eventSettingsFetched, this,
                &CloudSyncService::onCloudSettingsFetched);
    }
}

CloudEventSync *CloudSyncService::cloudEventSync()
{
    // The signals are connected before the object is first handed out, so no stored file or layout
    // change can go unheard.
    if (!m_cloudEventSync) {
        m_cloudEventSync = new CloudEventSync(this);
        connect(m_cloudEventSync, &CloudEventSync::layoutsChanged, this,
                &CloudSyncService::layoutsChanged);
        connect(m_cloudEventSync, &CloudEventSync::assetStored, this,
                [this](const QString &key, const QString &path, const QString &address) {
                    // The address counts as synced only once its file is stored.
                    m_writeSetting(key, path);
                    // onCloudSettingsFetched compares this marker with the pulled address to skip
                    // a known asset. A failed download leaves both the path and the marker as they
                    // were, so the next pull tries the same address again.
                    m_writeSetting(QStringLiteral("cloud_synced_") + key, address);
                });
    }
    return m_cloudEventSync;
}

// The result comes through eventSettingsSynced: at once when nothing can be sent, otherwise from
// onCloudSettingsFetched or the time-out. Only one event is awaited at a time; a second call takes
// over the pending id and restarts the timer, while an answer for the earlier event is still
// applied when it arrives.
void CloudSyncService::syncEventSettings(int eventId)
{
    if (!m_webSyncClient) {
        emit eventSettingsSynced(eventId, false,
                                 QStringLiteral("Chưa sẵn sàng kết nối License Server"));
        return;
    }
    // Without an address or a machine id nothing is sent: say so now rather
    // than after the answer time-out as if the network were down.
    const QString blocker = m_webSyncClient->fetchBlocker();
    if (!blocker.isEmpty()) {
        qCWarning(CloudLog::eventManager).noquote() << "Settings sync not started:" << blocker;
        emit eventSettingsSynced(eventId, false, blocker);
        return;
    }
    // The id and the timer are set before the requests go out, so that an answer always finds the
    // wait it has to end.
    m_pendingSettingsSyncEventId = eventId;
    if (!m_settingsSyncTimer) {
        m_settingsSyncTimer = new QTimer(this);
        m_settingsSyncTimer->setSingleShot(true);
        connect(m_settingsSyncTimer, &QTimer::timeout, this,
                &CloudSyncService::onEventSettingsSyncTimeout);
    }
    m_settingsSyncTimer->start(CloudEventSync::kSettingsAnswerTimeoutMs);
    m_webSyncClient->fetchEventSettings(eventId);
    // The layouts request has no part in the pending state: its answer neither stops the timer nor
    // leads to eventSettingsSynced.
    m_webSyncClient->fetchEventLayouts(eventId);
}

void CloudSyncService::onEventSettingsSyncTimeout()
{
    // An id of -1 means that no answer is awaited.
    if (m_pendingSettingsSyncEventId < 0)
        return;
    const int eventId = m_pendingSettingsSyncEventId;
    // Cleared before the signal, because a directly connected slot may start a new pull, whose id
    // would otherwise be wiped. An answer that arrives after the time-out is still applied and
    // then reports success.
    m_pendingSettingsSyncEventId = -1;
    emit eventSettingsSynced(eventId, false, QStringLiteral("Mất mạng — thử lại sau"));
}

void CloudSyncService::onCloudLayoutsFetched(int eventId, const QJsonArray &layouts,
                                             bool eventKnown)
{
    // An empty list is meaningful only for a known event, where it removes all cloud layouts. For
    // an unknown event it says nothing about the layouts, so the folder is left alone.
    if (layouts.isEmpty() && !eventKnown)
        return;
    const EventData event = m_databaseManager->getEvent(eventId);
    // An id of 0 marks an event that the database does not have.
    if (event.id == 0)
        return;
    // The folder the event's layout list reads, rows without a stored raw path included.
    cloudEventSync()->applyLayouts(eventId, EventFolder::of(event), layouts, eventKnown);
}

void CloudSyncService::onCloudSettingsFetched(int eventId, const QJsonObject &payload)
{
    // Only the awaited event's answer ends the wait. If event 7 is pending and an answer for event
    // 5 arrives, its settings are applied but the timer keeps running for 7.
    if (m_pendingSettingsSyncEventId == eventId) {
        m_pendingSettingsSyncEventId = -1;
        if (m_settingsSyncTimer)
            m_settingsSyncTimer->stop();
    }
    const EventData event = m_databaseManager->getEvent(eventId);
    if (event.id == 0) {
        emit eventSettingsSynced(eventId, false,
                                 QStringLiteral("Không tìm thấy sự kiện trong máy"));
        return;
    }
    const QString eventFolder = EventFolder::of(event);
    // An event without a folder gives an empty path: its assets are skipped below, while text
    // settings and staff are still taken over.
    const QString assetsDir = eventFolder.isEmpty() ? QString()
                                                    : eventFolder + QStringLiteral("/CloudAssets");
    if (!assetsDir.isEmpty())
        QDir().mkpath(assetsDir);

    const QJsonArray settings = payload.value(QStringLiteral("settings")).toArray();
    // An entry that is not an object yields an empty key and is passed over. Values must be JSON
    // strings, since toString() turns a number or boolean into an empty text, and an entry without
    // "is_asset" counts as text.
    for (const QJsonValue &value : settings) {
        const QJsonObject setting = value.toObject();
        const QString key = setting.value(QStringLiteral("key")).toString();
        if (key.isEmpty())
            continue;
        const QString text = setting.value(QStringLiteral("value")).toString();
        const bool isAsset = setting.value(QStringLiteral("is_asset")).toBool(false);
        if (!isAsset) {
            // An empty text is stored too, which lets the web service clear a text setting; an
            // empty asset address, in contrast, changes nothing.
            if (textSettingKeys().contains(key))
                m_writeSetting(key, text);
            else
                qCWarning(CloudLog::eventManager).noquote()
                    << "onCloudSettingsFetched: skip non-whitelisted text key" << key;
            continue;
        }
        if (!assetSettingKeys().contains(key)) {
            qCWarning(CloudLog::eventManager).noquote()
                << "onCloudSettingsFetched: skip non-whitelisted asset key" << key;
            continue;
        }
        // The comparison is by address alone, so a changed picture is fetched only when its
        // address changes as well.
        if (text.isEmpty() || m_readSetting(QStringLiteral("cloud_synced_") + key) == text)
            continue;
        if (assetsDir.isEmpty()) {
            qCWarning(CloudLog::eventManager).noquote()
                << "onCloudSettingsFetched: event has no folder,"
                   " asset skipped:"
                << key;
            continue;
        }
        // The name comes from the key, so a new address with the same suffix reuses the same file.
        // With key voucher_bg_image and an address ending in "summer.jpg", the target is
        // CloudAssets/voucher_bg_image.jpg.
        const QString target = QDir::toNativeSeparators(assetsDir + QLatin1Char('/') + key
                                                        + QLatin1Char('.')
                                                        + CloudEventSync::assetSuffix(QUrl(text)));
        // This only starts the download; the app setting keeps its old path until assetStored
        // arrives.
        cloudEventSync()->downloadAsset(key, text, target);
    }

    CloudEventSync::mergeStaff(m_databaseManager, payload.value(QStringLiteral("staff")).toArray());
    // Success means that the answer was processed. Asset downloads may still be running or may
    // fail later without a second signal.
    emit eventSettingsSynced(eventId, true, QStringLiteral("Đồng bộ xong"));
}

// Sends current totals rather than increments, so repeating the call does not count anything
// twice. Each failed precondition ends it without a signal.
void CloudSyncService::syncEventToDynamoDB(int eventId)
{
    if (!m_dynamoClient || eventId < 1)
        return;
    const EventData event = m_databaseManager->getEvent(eventId);
    if (event.id == 0)
        return;
    // The identity object has precedence; the database's id serves only when there is none or it
    // is empty.
    QString hwid = m_machineIdentity ? m_machineIdentity->hwid() : QString();
    if (hwid.isEmpty())
        hwid = m_databaseManager->getHwid();
    if (hwid.isEmpty()) {
        qCWarning(CloudLog::eventManager) << "skip syncEventToDynamoDB, no HWID";
        return;
    }
    const int photos = m_databaseManager->getPhotos(eventId).size();
    const int cut = m_databaseManager->getPrintCountCut(eventId);
    const int noCut = m_databaseManager->getPrintCountNoCut(eventId);
    qCDebug(CloudLog::eventManager) << "Syncing event stats to DynamoDB for event" << eventId;
    m_dynamoClient->syncEventData(hwid, eventId, event.name, photos, cut, noCut);
}

// ---------------------------------------------------------------------------
// Web-service token

static QString boothHwid(MachineIdentity *identity, DatabaseManager *database)
{
    // Storing and checking the token both take the id from here, so they address the same machine
    // row. Without an identity or a database the result is empty, which both callers treat as
    // failure.
    const QString hwid = identity ? identity->hwid() : QString();
    if (!hwid.isEmpty() || !database)
        return hwid;
    return database->getHwid();
}

bool CloudSyncService::setMachineToken(const QString &token)
{
    // Trimming drops the spaces or line break that pasting often adds, and makes a text of blanks
    // count as empty. False is returned for an empty text as well as for a failed write.
    const QString value = token.trimmed();
    const QString hwid = boothHwid(m_machineIdentity, m_databaseManager);
    if (value.isEmpty() || hwid.isEmpty() || !m_databaseManager)
        return false;
    if (!m_databaseManager->setMachineToken(hwid, value))
        return false;
    qCInfo(CloudLog::eventManager) << "machine token stored from the settings page";
    return true;
}

bool CloudSyncService::hasMachineToken()
{
    const QString hwid = boothHwid(m_machineIdentity, m_databaseManager);
    // The id is tested first, so the database is not queried for a nameless machine.
    return !hwid.isEmpty() && m_databaseManager
           && !m_databaseManager->getMachineToken(hwid).isEmpty();
}
