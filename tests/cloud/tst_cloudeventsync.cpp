/*
 * Runs cloud layout and settings syncs end to end against a loopback HTTP server that plays both
 * the web service and the file server. init() builds a fresh chain for each test: server, key
 * file, configuration, machine identity, web client and event manager, joined by raw pointers, so
 * cleanup() takes it apart from the far end. A test fills the reply and file tables, starts a
 * fetch, then waits on signals or request counts before it looks at files, settings, rows and log
 * text. The handler reads those tables when a request arrives, so a test can change the service's
 * behaviour between two syncs. The last tests call CloudEventSync directly for its time limit,
 * folder, file name and address rules.
 */
#include "logcapture.h"
#include "../events/eventtestfixture.h"
#include "cloudeventsync.h"
#include "configmanager.h"
#include "eventmanager.h"
#include "fakemachinestore.h"
#include "loopbackhttpserver.h"
#include "machineidentity.h"
#include "websyncclient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

namespace {
// Searches the log text captured since the last LogCapture::clear(). init() clears as its last
// step, so lines logged while the objects are being built cannot satisfy a test.
bool logged(const QString &text)
{
    return LogCapture::contains(text);
}
// Gives empty bytes both for an empty file and for one that cannot be opened. Comparing with
// non-empty bytes therefore also proves that the file exists; absence has to be checked with
// QFileInfo::exists().
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
// Creates the parent folders first, so a test can place a file in CloudAssets before any sync has
// made that folder. Existing content is replaced.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
}
} // namespace

// Cloud layouts and settings applied to an event through EventManager, with a
// local web service and file server on loopback.
class TestCloudEventSync : public QObject
{
    Q_OBJECT

private:
    EventTestFixture m_fixture;
    std::unique_ptr<LoopbackHttpServer> m_server;
    std::unique_ptr<ConfigManager> m_config;
    std::unique_ptr<FakeMachineStore> m_store;
    std::unique_ptr<MachineIdentity> m_identity;
    std::unique_ptr<WebSyncClient> m_client;
    std::unique_ptr<EventManager> m_manager;
    QJsonObject m_layoutsReply;
    QJsonObject m_settingsReply;
    // Handed to the server as the delay of the settings reply; -1 makes it hold the answer back
    // for good, which the time-out test relies on.
    int m_settingsDelay = 0;
    QHash<QByteArray, QByteArray> m_files; // path -> body; absent: 404
    QHash<QByteArray, int> m_fileStatus;   // path -> status override
    // Requests per path without the query, counted before the reply is chosen, so refused and
    // missing files count too. A path that was never asked for reads as 0.
    QHash<QByteArray, int> m_hits;

    QString base() const { return m_server->baseUrl(); }

    // Returns the new event's id, or 0 when the manager refuses it. The manager's result serves
    // only as yes or no here, so the id is found as the highest one in the table: with rows 1, 2
    // and the new 3 it returns 3. This holds as long as newer rows get larger ids.
    int createEvent(const QString &name)
    {
        if (!m_manager->createEvent(name, "Hall", "2026-12-15"))
            return 0;
        int maxId = 0;
        for (const EventData &event : m_fixture.db()->getAllEvents())
            maxId = qMax(maxId, event.id);
        return maxId;
    }
    // Goes through the same rule as the sync itself, so the tests look for files where
    // eventFolderFor() puts them. It suits events with a raw path; for an empty one the result is
    // empty.
    QString eventFolder(int eventId)
    {
        return CloudEventSync::eventFolderFor(m_fixture.db()->getEvent(eventId).rawPath);
    }

private slots:
    void initTestCase()
    {
        static LogCapture capture; // from here to the end of the run
    }

    // Runs before each test function and again before each data row, so no reply, file, hit count
    // or log line carries over. The order matters: the server must be listening before its address
    // can go into the key file, and the identity must be loaded before the client is used.
    void init()
    {
        QVERIFY(m_fixture.setUp());
        m_server = std::make_unique<LoopbackHttpServer>();
        m_server->setHandler([this](const LoopbackHttpServer::Request &request) {
            // Cutting the query lets an address such as /files/bg.JPG?v=2 be served and counted
            // under /files/bg.JPG, the key the tests use in their tables.
            const QByteArray path = request.target.split('?').first();
            ++m_hits[path];
            if (path == "/api/license/layouts")
                return LoopbackHttpServer::Response{
                    200, QJsonDocument(m_layoutsReply).toJson(QJsonDocument::Compact)};
            if (path == "/api/license/event-settings")
                return LoopbackHttpServer::Response{
                    200, QJsonDocument(m_settingsReply).toJson(QJsonDocument::Compact),
                    "application/json", m_settingsDelay};
            // The override is looked up before the file table, so a path present in both answers
            // with the error status. A test that wants a failed file to recover has to clear
            // m_fileStatus as well as add the body.
            if (m_fileStatus.contains(path))
                return LoopbackHttpServer::Response{m_fileStatus.value(path), "<html>error</html>",
                                                    "text/html"};
            if (m_files.contains(path))
                return LoopbackHttpServer::Response{200, m_files.value(path),
                                                    "application/octet-stream"};
            return LoopbackHttpServer::Response{404, "not found", "text/plain"};
        });
        // The web-service address points at the loopback server, whose port is known only at run
        // time, hence a key file written anew for each test.
        const QString keyPath = m_fixture.tempPath("key.json");
        writeFile(
            keyPath,
            QJsonDocument(QJsonObject{{"aws_s3_settings", QJsonObject{{"bucket_name", "b"},
                                                                      {"region", "r"},
                                                                      {"access_key_id", "a"},
                                                                      {"secret_access_key", "s"}}},
                                      {"license_server", QJsonObject{{"base_url", base()}}}})
                .toJson());
        m_config = std::make_unique<ConfigManager>();
        QVERIFY(m_config->loadConfig(keyPath));
        m_store = std::make_unique<FakeMachineStore>();
        // The row has to be in the store before loadOrCreate() runs, so that the identity takes
        // this known id. The DynamoDB test later expects the same id in the item it receives.
        m_store->rows << "ABCDEF0123456789";
        m_store->tokens.insert("ABCDEF0123456789", "tok");
        m_identity = std::make_unique<MachineIdentity>(m_store.get());
        m_identity->loadOrCreate();
        m_client = std::make_unique<WebSyncClient>(m_config.get(), m_store.get(), m_identity.get());
        m_manager = std::make_unique<EventManager>(m_fixture.db());
        m_manager->setWebSyncClient(m_client.get());
        m_manager->setMachineIdentity(m_identity.get());
        m_layoutsReply = QJsonObject();
        m_settingsReply = QJsonObject();
        m_settingsDelay = 0;
        m_files.clear();
        m_fileStatus.clear();
        m_hits.clear();
        LogCapture::clear();
    }

    // Takes the objects down in reverse of the order in init(). The manager was given raw pointers
    // to the client and the identity, and the client to the configuration, store and identity, so
    // each user goes before what it points at. Leaving them for the next init() would replace the
    // configuration while the old client still pointed to it.
    void cleanup()
    {
        m_manager.reset();
        m_client.reset();
        m_identity.reset();
        m_store.reset();
        m_config.reset();
        m_server.reset();
        m_fixture.tearDown();
    }

    // Follows one event through four fetches: a first mixed list, the same list again, an event
    // the service does not know, and a known event with an empty list. Files whose names lack the
    // cloud_ prefix must survive them all.
    void layoutsDownloadedOnceAndRemovedWhenUnlisted()
    {
        const int id = createEvent("Cloud layouts");
        const QString layouts = eventFolder(id) + "/Layouts";
        QVERIFY(QFileInfo(layouts).isDir());
        // The name parts here are eight characters long because a layout's file name uses the
        // first eight characters of its id. old12345 matches no listed id and must go, while
        // emptyurl matches the listed id emptyurl01 and must stay.
        writeFile(layouts + "/cloud_old12345.png", "old");
        writeFile(layouts + "/cloud_old12345.json", "{}");
        writeFile(layouts + "/cloud_emptyurl.png", "kept");
        writeFile(layouts + "/mine.png", "local");
        const QJsonObject metadata{{"width", 1200},
                                   {"height", 1800},
                                   {"slots", QJsonArray{QJsonObject{{"id", 1}, {"x", 10}}}}};
        m_files.insert("/files/frame.png", "PNGDATA");
        // Three cases in one list: a normal layout, an id that cannot become a file name, and a
        // listed layout without an address. The first two share one address, so a single hit on
        // frame.png also proves that the bad id was not downloaded.
        m_layoutsReply = QJsonObject{
            {"event_known", true},
            {"layouts", QJsonArray{QJsonObject{{"id", "3f2a9c17-aa"},
                                               {"png_url", base() + "/files/frame.png"},
                                               {"layout_json", metadata}},
                                   QJsonObject{{"id", "../../x"},
                                               {"png_url", base() + "/files/frame.png"},
                                               {"layout_json", metadata}},
                                   QJsonObject{{"id", "emptyurl01"}, {"png_url", ""}}}}};
        QSignalSpy uploaded(m_manager.get(), &EventManager::layoutUploaded);
        m_client->fetchEventLayouts(id);
        // The png and json of the old layout go together under one signal, and the stored layout
        // gives the second. The skipped id and the entry without an address give none.
        QTRY_COMPARE(uploaded.count(), 2); // one removal, one stored layout
        QTRY_COMPARE(readFile(layouts + "/cloud_3f2a9c17.png"), QByteArray("PNGDATA"));
        QCOMPARE(QJsonDocument::fromJson(readFile(layouts + "/cloud_3f2a9c17.json")).object(),
                 metadata);
        QVERIFY(!QFileInfo::exists(layouts + "/cloud_old12345.png"));
        QVERIFY(!QFileInfo::exists(layouts + "/cloud_old12345.json"));
        // Being listed is enough to keep a file: an empty png_url means there is nothing to
        // download, not that the layout was withdrawn.
        QCOMPARE(readFile(layouts + "/cloud_emptyurl.png"), QByteArray("kept"));
        QCOMPARE(readFile(layouts + "/mine.png"), QByteArray("local"));
        QVERIFY(logged("skip layout with unusable id"));
        // The four are the new png and its json, cloud_emptyurl.png and mine.png. A stray file
        // written for the skipped id would raise the count.
        QCOMPARE(QDir(layouts).entryList(QDir::Files).size(), 4);
        QVERIFY(!QFileInfo::exists(eventFolder(id) + "/x.png"));

        // Listed again: not downloaded again, nothing removed.
        const int downloads = m_hits.value("/files/frame.png");
        QCOMPARE(downloads, 1);
        m_client->fetchEventLayouts(id);
        QTRY_COMPARE(m_hits.value("/api/license/layouts"), 2);
        // The hit count rises when the request reaches the server, before the client has handled
        // the reply. The pause leaves time for a wrong download or removal to show, since there is
        // no signal to wait for when nothing should happen.
        QTest::qWait(300);
        QCOMPARE(m_hits.value("/files/frame.png"), 1);
        QCOMPARE(uploaded.count(), 2);

        // Unknown to the service and nothing listed: nothing happens at all.
        m_layoutsReply = QJsonObject{{"event_known", false}, {"layouts", QJsonArray{}}};
        m_client->fetchEventLayouts(id);
        QTRY_COMPARE(m_hits.value("/api/license/layouts"), 3);
        QTest::qWait(300);
        QVERIFY(QFileInfo::exists(layouts + "/cloud_3f2a9c17.png"));

        // Known with an empty list: every cloud layout goes, one signal.
        m_layoutsReply = QJsonObject{{"event_known", true}, {"layouts", QJsonArray{}}};
        m_client->fetchEventLayouts(id);
        // Three files disappear, yet the count moves only from 2 to 3: removals are reported once
        // per fetch, not once per file.
        QTRY_COMPARE(uploaded.count(), 3);
        QVERIFY(!QFileInfo::exists(layouts + "/cloud_3f2a9c17.png"));
        QVERIFY(!QFileInfo::exists(layouts + "/cloud_3f2a9c17.json"));
        QVERIFY(!QFileInfo::exists(layouts + "/cloud_emptyurl.png"));
        QCOMPARE(readFile(layouts + "/mine.png"), QByteArray("local"));
    }

    // A failed image must leave neither half of the pair behind. The json alone would describe a
    // layout that has no picture, and a stored png would make the next fetch take the layout as
    // already downloaded.
    void failedLayoutDownloadStoresNothingAndRetries()
    {
        const int id = createEvent("Broken frame");
        const QString layouts = eventFolder(id) + "/Layouts";
        m_fileStatus.insert("/files/f.png", 500);
        m_layoutsReply = QJsonObject{
            {"event_known", true},
            {"layouts", QJsonArray{QJsonObject{{"id", "abc"},
                                               {"png_url", base() + "/files/f.png"},
                                               {"layout_json", QJsonObject{{"width", 1}}}}}}};
        m_client->fetchEventLayouts(id);
        QTRY_COMPARE(m_hits.value("/files/f.png"), 1);
        QTRY_VERIFY(logged("onCloudLayoutsFetched: download failed"));
        QVERIFY(!QFileInfo::exists(layouts + "/cloud_abc.png"));
        QVERIFY(!QFileInfo::exists(layouts + "/cloud_abc.json"));
        m_fileStatus.clear();
        m_files.insert("/files/f.png", "GOOD");
        // Created after the failed attempt, so it sees just the retry. The long limit is a ceiling
        // for slow machines; wait() returns as soon as the signal arrives.
        QSignalSpy uploaded(m_manager.get(), &EventManager::layoutUploaded);
        m_client->fetchEventLayouts(id);
        QVERIFY(uploaded.wait(120000));
        QCOMPARE(readFile(layouts + "/cloud_abc.png"), QByteArray("GOOD"));
    }

    // One reply mixes accepted and refused text keys, assets that succeed, fail or are not
    // allowed, and staff rows that update, insert or are skipped. A second sync then shows which
    // of these are fetched again.
    void settingsTextKeysAssetsAndStaff()
    {
        const int id = createEvent("Cloud settings");
        const QString assets = eventFolder(id) + "/CloudAssets";
        // An older good asset that a failing download must not replace.
        writeFile(assets + "/dashboard_bg_image.png", "OLD");
        m_manager->setAppSetting("dashboard_bg_image", assets + "/dashboard_bg_image.png");
        // Stored with an upper-case prefix while the reply carries nv05, so the update below works
        // only if prefixes are matched without regard to case.
        const int nv05 = m_fixture.db()->createEmployee("Old Name", "NV05", "oldhash");
        QVERIFY(nv05 > 0);
        m_files.insert("/files/bg.JPG", "JPEGBYTES");
        m_files.insert("/files/noext", "RAW");
        // Two kinds of failure for two starting points: the dashboard image already has a good
        // local file that must survive, the voucher image has none and must not gain one.
        m_fileStatus.insert("/files/dash.png", 404);
        m_fileStatus.insert("/files/voucher.png", 500);
        const QString hash(64, 'a');
        // An entry without is_asset is handled as text, as voucher_enabled shows. The last entry
        // has an address that would be accepted but a key that is not, so key and address are
        // checked separately. It shares bg.JPG with the idle screen image, so the final hit count
        // of 1 also shows it was not fetched.
        m_settingsReply = QJsonObject{
            {"settings",
             QJsonArray{QJsonObject{{"key", "voucher_enabled"}, {"value", "true"}},
                        QJsonObject{{"key", "price_cut"}, {"value", "99"}, {"is_asset", false}},
                        QJsonObject{{"key", "idle_screen_image"},
                                    {"is_asset", true},
                                    {"value", base() + "/files/bg.JPG?v=2&x=%2F"}},
                        QJsonObject{{"key", "result_bg_image"},
                                    {"is_asset", true},
                                    {"value", base() + "/files/noext"}},
                        QJsonObject{{"key", "dashboard_bg_image"},
                                    {"is_asset", true},
                                    {"value", base() + "/files/dash.png"}},
                        QJsonObject{{"key", "voucher_bg_image"},
                                    {"is_asset", true},
                                    {"value", base() + "/files/voucher.png"}},
                        QJsonObject{{"key", "payment_bg_image"},
                                    {"is_asset", true},
                                    {"value", "http://example.com/p.png"}},
                        QJsonObject{{"key", "secret_asset"},
                                    {"is_asset", true},
                                    {"value", base() + "/files/bg.JPG"}}}},
            {"staff",
             QJsonArray{
                 QJsonObject{{"full_name", " New Name "}, {"prefix", "nv05"}, {"pass_hash", hash}},
                 QJsonObject{{"full_name", "Lan"}, {"prefix", "nv09"}, {"pass_hash", hash}},
                 QJsonObject{{"full_name", "Nobody"}, {"prefix", "nv10"}, {"pass_hash", ""}}}}};
        QSignalSpy synced(m_manager.get(), &EventManager::eventSettingsSynced);
        m_manager->syncEventSettings(id);
        // The signal comes once text settings and staff are handled; it does not wait for the
        // assets and reports true even though two downloads fail. That is why the asset checks
        // below poll with QTRY_ macros, while the text setting is compared at once.
        QVERIFY(synced.wait(120000));
        QCOMPARE(synced.first().at(0).toInt(), id);
        QCOMPARE(synced.first().at(1).toBool(), true);
        QCOMPARE(synced.first().at(2).toString(), QStringLiteral("Đồng bộ xong"));
        QCOMPARE(m_manager->getAppSetting("voucher_enabled"), QStringLiteral("true"));
        // getAppSetting() returns the given default for a key with no stored value, so getting
        // "unset" back shows the refused key was not written.
        QCOMPARE(m_manager->getAppSetting("price_cut", "unset"), QStringLiteral("unset"));
        QVERIFY(logged("skip non-whitelisted text key"));
        QVERIFY(logged("skip non-whitelisted asset key"));

        // The file is named after the setting key, with the suffix taken from the address path in
        // its original case. The query ?v=2&x=%2F plays no part in the name.
        QTRY_COMPARE(m_manager->getAppSetting("idle_screen_image"),
                     assets + "/idle_screen_image.JPG");
        QCOMPARE(readFile(assets + "/idle_screen_image.JPG"), QByteArray("JPEGBYTES"));
        // The marker keeps the whole address, query included. The next sync compares against it to
        // decide whether the asset has to be fetched again.
        QCOMPARE(m_manager->getAppSetting("cloud_synced_idle_screen_image"),
                 base() + "/files/bg.JPG?v=2&x=%2F");
        // The address has no suffix, so the stored file falls back to .png.
        QTRY_COMPARE(readFile(assets + "/result_bg_image.png"), QByteArray("RAW"));
        QTRY_COMPARE(m_hits.value("/files/voucher.png"), 1);
        QTRY_COMPARE(m_hits.value("/files/dash.png"), 1);
        // Both hits are counted before the client has seen the error replies. The pause lets it
        // finish handling them, otherwise the checks below could pass too early.
        QTest::qWait(200);
        // Failed downloads leave the old file and setting, and are not marked synced.
        QCOMPARE(readFile(assets + "/dashboard_bg_image.png"), QByteArray("OLD"));
        QCOMPARE(m_manager->getAppSetting("dashboard_bg_image"),
                 assets + "/dashboard_bg_image.png");
        QCOMPARE(m_manager->getAppSetting("cloud_synced_dashboard_bg_image", "none"),
                 QStringLiteral("none"));
        QVERIFY(!QFileInfo::exists(assets + "/voucher_bg_image.png"));
        QCOMPARE(m_manager->getAppSetting("cloud_synced_voucher_bg_image", "none"),
                 QStringLiteral("none"));
        // Plain http to another host is never fetched.
        QCOMPARE(m_manager->getAppSetting("payment_bg_image", "none"), QStringLiteral("none"));

        const EmployeeInfo updated = m_fixture.db()->getEmployeeById(nv05);
        // The name arrives as " New Name " and is stored trimmed.
        QCOMPARE(updated.value("full_name").toString(), QStringLiteral("New Name"));
        QCOMPARE(updated.value("pass_hash").toString(), hash);
        // NV05 was updated in place and NV09 added, which makes two. The nv10 row has an empty
        // pass_hash and is skipped, so no employee is created without a password hash.
        QCOMPARE(m_fixture.db()->getEmployees().size(), 2);
        QVERIFY(m_fixture.db()->employeePrefixExists("NV09"));

        // Next sync: the same address is not fetched again, the failed ones are.
        m_fileStatus.clear();
        m_files.insert("/files/dash.png", "NEWDASH");
        m_files.insert("/files/voucher.png", "VOUCHER");
        synced.clear();
        m_manager->syncEventSettings(id);
        QVERIFY(synced.wait(120000));
        // The setting already pointed at this path, so the file's content is what shows that the
        // replacement took place.
        QTRY_COMPARE(readFile(assets + "/dashboard_bg_image.png"), QByteArray("NEWDASH"));
        QTRY_COMPARE(readFile(assets + "/voucher_bg_image.png"), QByteArray("VOUCHER"));
        QTRY_COMPARE(m_manager->getAppSetting("cloud_synced_dashboard_bg_image"),
                     base() + "/files/dash.png");
        // Still 1 after two syncs: the stored marker equals the listed address, so nothing was
        // requested. The failed assets had no marker and were therefore tried again.
        QCOMPARE(m_hits.value("/files/bg.JPG"), 1);
        QCOMPARE(m_hits.value("/files/noext"), 1);
    }

    // A row made before raw_path existed keeps its files in its name's folder: the cloud's
    // layouts land where the event's layout list reads them, its assets beside them.
    void eventWithoutRawPathGetsCloudLayoutsAndAssets()
    {
        EventData old;
        old.name = QStringLiteral("Early cloud");
        // Inserted straight into the database, because the row must have an empty raw path, unlike
        // the events the other tests create through the manager.
        const int id = m_fixture.db()->createEvent(old);
        QVERIFY(id > 0);
        QVERIFY(m_fixture.db()->getEvent(id).rawPath.isEmpty());
        const QString folder = AppPaths::instance().eventDir(old.name);
        m_files.insert("/files/frame.png", "PNGDATA");
        m_files.insert("/files/bg.png", "BG");
        m_layoutsReply = QJsonObject{
            {"event_known", true},
            {"layouts", QJsonArray{QJsonObject{{"id", "early123"},
                                               {"png_url", base() + "/files/frame.png"},
                                               {"layout_json", QJsonObject{{"width", 10}}}}}}};
        QSignalSpy uploaded(m_manager.get(), &EventManager::layoutUploaded);
        m_client->fetchEventLayouts(id);
        QVERIFY(uploaded.wait(120000));
        QCOMPARE(readFile(folder + "/Layouts/cloud_early123.png"), QByteArray("PNGDATA"));
        // Reading back through getLayouts() checks that the download folder and the folder the
        // list scans are the same one, which a look at the disk alone would not show.
        const QVariantList listed = m_manager->getLayouts(id);
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.first().toMap().value("path").toString(),
                 AppPaths::toFileUrl(folder + "/Layouts/cloud_early123.png"));

        m_settingsReply =
            QJsonObject{{"settings", QJsonArray{QJsonObject{{"key", "result_bg_image"},
                                                            {"is_asset", true},
                                                            {"value", base() + "/files/bg.png"}}}}};
        QSignalSpy synced(m_manager.get(), &EventManager::eventSettingsSynced);
        m_manager->syncEventSettings(id);
        QVERIFY(synced.wait(120000));
        QTRY_COMPARE(m_manager->getAppSetting("result_bg_image"),
                     folder + "/CloudAssets/result_bg_image.png");
        QCOMPARE(readFile(folder + "/CloudAssets/result_bg_image.png"), QByteArray("BG"));
        QVERIFY(!logged("event has no folder"));
    }

    // Two refusals at different points: without a client the sync ends before any request, while
    // an unknown event is noticed only when the service's answer arrives.
    void missingClientAndUnknownEvent()
    {
        EventManager bare(m_fixture.db());
        QSignalSpy bareSynced(&bare, &EventManager::eventSettingsSynced);
        bare.syncEventSettings(3);
        // No waiting here: the signal is emitted inside the call. The missing client is reported
        // first, so it makes no difference whether event 3 exists.
        QCOMPARE(bareSynced.count(), 1);
        QCOMPARE(bareSynced.first().at(2).toString(),
                 QStringLiteral("Chưa sẵn sàng kết nối License Server"));

        QSignalSpy synced(m_manager.get(), &EventManager::eventSettingsSynced);
        m_settingsReply = QJsonObject{
            {"settings", QJsonArray{QJsonObject{{"key", "voucher_enabled"}, {"value", "true"}}}}};
        m_manager->syncEventSettings(4242);
        QVERIFY(synced.wait(120000));
        QCOMPARE(synced.first().at(1).toBool(), false);
        QCOMPARE(synced.first().at(2).toString(),
                 QStringLiteral("Không tìm thấy sự kiện trong máy"));
        // The reply held an allowed key, yet it was not stored: the event is looked up before any
        // setting is written.
        QCOMPARE(m_manager->getAppSetting("voucher_enabled", "unset"), QStringLiteral("unset"));
    }

    // A sync that cannot be sent says why at once, and asks nothing.
    void syncThatCannotStartSaysWhy_data()
    {
        QTest::addColumn<bool>("withAddress");
        QTest::addColumn<bool>("withMachineId");
        QTest::addColumn<QString>("message");
        QTest::newRow("no web-service address")
            << false << true << QStringLiteral("Chưa cấu hình địa chỉ License Server (key.json)");
        QTest::newRow("no machine id yet")
            << true << false << QStringLiteral("Chưa có mã máy (HWID) — thử lại sau");
    }

    // Builds a second, incomplete set of configuration, store, identity and client for each row,
    // since the set from init() can always start a sync.
    void syncThatCannotStartSaysWhy()
    {
        QFETCH(bool, withAddress);
        QFETCH(bool, withMachineId);
        QFETCH(QString, message);
        const int id = createEvent("Unconfigured");
        const QString keyPath = m_fixture.tempPath("key-bare.json");
        QJsonObject key{{"aws_s3_settings", QJsonObject{{"bucket_name", "b"},
                                                        {"region", "r"},
                                                        {"access_key_id", "a"},
                                                        {"secret_access_key", "s"}}}};
        if (withAddress)
            key.insert("license_server", QJsonObject{{"base_url", base()}});
        writeFile(keyPath, QJsonDocument(key).toJson());
        ConfigManager config;
        QVERIFY(config.loadConfig(keyPath));
        FakeMachineStore store;
        MachineIdentity identity(&store);
        // Without the row and without loadOrCreate() the identity has no id to give, which is the
        // state of the second data row.
        if (withMachineId) {
            store.rows << "ABCDEF0123456789";
            identity.loadOrCreate();
        }
        WebSyncClient client(&config, &store, &identity);
        m_manager->setWebSyncClient(&client);
        QSignalSpy synced(m_manager.get(), &EventManager::eventSettingsSynced);
        m_manager->syncEventSettings(id);
        QCOMPARE(synced.count(), 1);
        QCOMPARE(synced.first().at(1).toBool(), false);
        QCOMPARE(synced.first().at(2).toString(), message);
        // The count was already 1 right after the call; the pause shows that no second report
        // follows and, with the hit count of 0, that no request went out.
        QTest::qWait(200);
        QCOMPARE(synced.count(), 1);
        QCOMPARE(m_hits.value("/api/license/event-settings"), 0);
        // The local client is destroyed when this function returns, while m_manager lives on until
        // cleanup(), so it must be pointed back at the lasting one.
        m_manager->setWebSyncClient(m_client.get());
    }

    void noAnswerTimesOutAndLateAnswerStillApplies()
    {
        const int id = createEvent("Slow service");
        m_settingsDelay = -1; // the service never answers
        QSignalSpy synced(m_manager.get(), &EventManager::eventSettingsSynced);
        m_manager->syncEventSettings(id);
        // Waits for the real limit plus three seconds of slack, so this test takes as long as
        // kSettingsAnswerTimeoutMs.
        QVERIFY(synced.wait(CloudEventSync::kSettingsAnswerTimeoutMs + 3000));
        QCOMPARE(synced.first().at(1).toBool(), false);
        QCOMPARE(synced.first().at(2).toString(), QStringLiteral("Mất mạng — thử lại sau"));
        // An answer after the time-out is still applied and reported.
        emit m_client->eventSettingsFetched(
            id, QJsonObject{{"settings", QJsonArray{QJsonObject{{"key", "default_print_qty"},
                                                                {"value", "2"}}}}});
        QCOMPARE(synced.count(), 2);
        QCOMPARE(synced.last().at(1).toBool(), true);
        QCOMPARE(m_manager->getAppSetting("default_print_qty"), QStringLiteral("2"));
    }

    // Sends an event's statistics as a DynamoDB item to a loopback server and checks its fields.
    // The calls that must send nothing come first, so that a request count of 0 covers the three
    // of them together.
    void eventStatisticsToDynamoDB()
    {
        LoopbackHttpServer dynamo;
        dynamo.setHandler([](const LoopbackHttpServer::Request &) {
            return LoopbackHttpServer::Response{200, "{}", "application/x-amz-json-1.0"};
        });
        const QString keyPath = m_fixture.tempPath("key_dynamo.json");
        writeFile(keyPath, QJsonDocument(QJsonObject{{"aws_s3_settings",
                                                      QJsonObject{{"bucket_name", "b"},
                                                                  {"region", "r"},
                                                                  {"access_key_id", "a"},
                                                                  {"secret_access_key", "s"}}},
                                                     {"aws_dynamodb_settings",
                                                      QJsonObject{{"table_name", "booth"},
                                                                  {"region", "r"},
                                                                  {"access_key_id", "a"},
                                                                  {"secret_access_key", "s"},
                                                                  {"endpoint", dynamo.baseUrl()}}}})
                               .toJson());
        // The shared ConfigManager instance is loaded here, not m_config, because this manager is
        // given no configuration of its own. The endpoint entry directs the upload to the loopback
        // server.
        QVERIFY(ConfigManager::instance()->loadConfig(keyPath));
        EventManager manager(m_fixture.db());
        const int id = createEvent("Thống kê");
        // The only count raised before the upload: prints_cut must come out as 3, while the photo
        // total stays 0.
        m_fixture.db()->incrementPrintCount(id, 3, true);
        manager.syncEventToDynamoDB(0);
        manager.syncEventToDynamoDB(id + 100);
        // No identity object and no stored identifier: a warning, no item.
        manager.syncEventToDynamoDB(id);
        QVERIFY(logged("skip syncEventToDynamoDB, no HWID"));
        QTest::qWait(200);
        QCOMPARE(dynamo.requests().size(), 0);
        manager.setMachineIdentity(m_identity.get());
        manager.syncEventToDynamoDB(id);
        QTRY_COMPARE(dynamo.requests().size(), 1);
        // DynamoDB wraps each attribute in an object naming its type, S for strings and N for
        // numbers, and sends numbers as text. The print count 3 is therefore compared as the
        // string "3".
        const QJsonObject item = QJsonDocument::fromJson(dynamo.requests().first().body)
                                     .object()
                                     .value("Item")
                                     .toObject();
        QCOMPARE(item.value("sk").toObject().value("S").toString(),
                 QStringLiteral("EVENT#%1").arg(id));
        QCOMPARE(item.value("hwid").toObject().value("S").toString(),
                 QStringLiteral("ABCDEF0123456789"));
        QCOMPARE(item.value("event_name").toObject().value("S").toString(),
                 QStringLiteral("Thống kê"));
        QCOMPARE(item.value("prints_cut").toObject().value("N").toString(), QStringLiteral("3"));
        QCOMPARE(item.value("total_photos_captured").toObject().value("N").toString(),
                 QStringLiteral("0"));
    }

    // Uses CloudEventSync by itself, since the limit can be set on it directly. A server that
    // never finishes its reply must end as an ordinary failed download, with no signal and no file
    // at the target path.
    void downloadsHaveATimeLimit()
    {
        CloudEventSync sync;
        // Shortened to 300 ms to keep the test quick. The 120 second limit further down is just
        // the ceiling for the log line to appear.
        sync.setDownloadTimeoutMs(300);
        QSignalSpy stored(&sync, &CloudEventSync::assetStored);
        LoopbackHttpServer slow;
        slow.setHandler([](const LoopbackHttpServer::Request &) {
            return LoopbackHttpServer::Response{200, "x", "image/png", -1};
        });
        const QString target = m_fixture.tempPath("asset.png");
        sync.downloadAsset("idle_screen_image", slow.baseUrl() + "/a.png", target);
        QTRY_VERIFY_WITH_TIMEOUT(logged("download failed for idle_screen_image"), 120000);
        QCOMPARE(stored.count(), 0);
        QVERIFY(!QFileInfo::exists(target));
    }

    // Works on paths as text, so none of these folders has to exist. Only a closing Originals
    // folder is stepped over; any other raw folder is itself the event folder. A file URL is
    // turned into a local path first, and an empty path stays empty.
    void eventFolders_data()
    {
        QTest::addColumn<QString>("rawPath");
        QTest::addColumn<QString>("folder");
        QTest::newRow("originals stepped over") << "/p/Ev/Originals"
                                                << "/p/Ev";
        QTest::newRow("other raw folder") << "/p/Ev/raw"
                                          << "/p/Ev/raw";
        QTest::newRow("file url") << "file:///p/Ev/Originals"
                                  << "/p/Ev";
        QTest::newRow("empty") << ""
                               << "";
    }
    void eventFolders()
    {
        QFETCH(QString, rawPath);
        QTEST(CloudEventSync::eventFolderFor(rawPath), "folder");
    }

    // An empty file name means the id is unusable. The id is cut to eight characters before its
    // characters are checked: abcdefgh/../../ becomes abcdefgh and passes, while ../../x is short
    // enough to keep its dots and slashes and is refused.
    void names_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("uuid") << "3f2a9c17-aa"
                              << "cloud_3f2a9c17.png";
        QTest::newRow("short") << "ab_1"
                               << "cloud_ab_1.png";
        QTest::newRow("traversal") << "../../x"
                                   << "";
        QTest::newRow("slash later is cut off") << "abcdefgh/../../"
                                                << "cloud_abcdefgh.png";
        QTest::newRow("backslash") << "a\\b"
                                   << "";
        QTest::newRow("dot") << "a.b"
                             << "";
        // A letter outside ASCII is refused as well, so being a letter is not enough.
        QTest::newRow("Vietnamese") << "ảnh"
                                    << "";
    }
    void names()
    {
        QFETCH(QString, id);
        QTEST(CloudEventSync::cloudLayoutFileName(id), "fileName");
    }

    // Permission and suffix are worked out independently, so even a refused address has a suffix.
    // Plain http is accepted for loopback only, which is what lets this test's own server deliver
    // assets.
    void assetAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("https with query") << "https://cdn.x/a/bg.JPG?v=2" << true << "JPG";
        QTest::newRow("no dot") << "https://cdn.x/a/name" << true << "png";
        // A suffix that is too long or holds characters other than plain letters and digits is
        // replaced by png, so text from an address cannot put a separator into a local file name.
        QTest::newRow("long suffix") << "https://cdn.x/a.verylongext" << true << "png";
        QTest::newRow("odd suffix") << "https://cdn.x/a.p%2Fng" << true << "png";
        QTest::newRow("plain http elsewhere") << "http://cdn.x/a.png" << false << "png";
        QTest::newRow("http loopback") << "http://127.0.0.1:8080/a.mp4" << true << "mp4";
        QTest::newRow("file scheme") << "file:///etc/passwd" << false << "png";
    }
    void assetAddresses()
    {
        QFETCH(QString, address);
        QTEST(CloudEventSync::assetAddressAllowed(QUrl(address)), "allowed");
        QTEST(CloudEventSync::assetSuffix(QUrl(address)), "suffix");
    }
};

// Starts a QCoreApplication, so no display is needed, while the event loop that the network
// replies and signal waits depend on is still there.
QTEST_GUILESS_MAIN(TestCloudEventSync)
#include "tst_cloudeventsync.moc"
