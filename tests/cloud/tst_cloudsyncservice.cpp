// The cloud sync service on its own: a settings pull writes only the allowed
// text keys through the settings access it is given, skips an asset already
// synced from the same address, and says why a pull cannot start. The pull
// over the network is checked through EventManager in tst_cloudeventsync.
#include "../events/eventtestfixture.h"
#include "cloudsyncservice.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

// Both tests call the service's slots directly, so its signals are already recorded when the calls
// return and no event loop waiting is needed.
class tst_CloudSyncService : public QObject
{
    Q_OBJECT
private slots:
    void init() { QVERIFY(m_fixture.setUp()); }
    void cleanup() { m_fixture.tearDown(); }
    void settingsPullWritesAllowedKeys();
    void pullThatCannotStartAnswersAtOnce();

private:
    EventTestFixture m_fixture;
};

void tst_CloudSyncService::settingsPullWritesAllowedKeys()
{
    EventData event;
    event.name = QStringLiteral("Cưới");
    const int eventId = m_fixture.db()->createEvent(event);
    QVERIFY(eventId > 0);

    // Takes the place of the stored application settings. It is declared before the service
    // because the two functions given to the service hold references to it, and locals are
    // destroyed in reverse order.
    QHash<QString, QString> settings;
    // Marks the image as already synced from exactly the address that the pull lists below.
    settings.insert(QStringLiteral("cloud_synced_result_bg_image"),
                    QStringLiteral("http://127.0.0.1:1/bg.png"));
    CloudSyncService service(m_fixture.db());
    service.setSettingsAccess([&settings](const QString &key) { return settings.value(key); },
                              [&settings](const QString &key, const QString &value) {
                                  settings.insert(key, value);
                              });
    QSignalSpy synced(&service, &CloudSyncService::eventSettingsSynced);

    // One entry for each outcome: an allowed text key, a key that is not allowed, and an asset
    // whose address equals the stored marker.
    const QJsonArray pulled{
        QJsonObject{{"key", "layout_preview_count"}, {"value", "4"}},
        QJsonObject{{"key", "admin_pin"}, {"value", "0000"}},
        QJsonObject{{"key", "result_bg_image"},
                    {"value", "http://127.0.0.1:1/bg.png"},
                    {"is_asset", true}},
    };
    service.onCloudSettingsFetched(eventId, QJsonObject{{"settings", pulled}});

    QCOMPARE(settings.value(QStringLiteral("layout_preview_count")), QStringLiteral("4"));
    QVERIFY(!settings.contains(QStringLiteral("admin_pin")));
    // The marker matched, so the asset was neither downloaded nor was its setting written. An
    // existing value would likewise be left as it is.
    QVERIFY(!settings.contains(QStringLiteral("result_bg_image")));
    QCOMPARE(synced.size(), 1);
    QCOMPARE(synced.first().at(1).toBool(), true);
    QCOMPARE(synced.first().at(2).toString(), QStringLiteral("Đồng bộ xong"));
}

void tst_CloudSyncService::pullThatCannotStartAnswersAtOnce()
{
    CloudSyncService service(m_fixture.db());
    QSignalSpy synced(&service, &CloudSyncService::eventSettingsSynced);
    // No web client has been set, so the refusal is emitted within the call, whether or not event
    // 3 exists.
    service.syncEventSettings(3);
    QCOMPARE(synced.size(), 1);
    QCOMPARE(synced.first().at(1).toBool(), false);
    QCOMPARE(synced.first().at(2).toString(),
             QStringLiteral("Chưa sẵn sàng kết nối License Server"));
    // The answer is empty, yet the report names the unknown event: the event is checked even when
    // there are no settings to apply.
    service.onCloudSettingsFetched(4242, QJsonObject());
    QCOMPARE(synced.size(), 2);
    QCOMPARE(synced.last().at(2).toString(), QStringLiteral("Không tìm thấy sự kiện trong máy"));
}

QTEST_GUILESS_MAIN(tst_CloudSyncService)
#include "tst_cloudsyncservice.moc"
