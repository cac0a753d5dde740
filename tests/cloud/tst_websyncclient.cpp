/*
 * Drives WebSyncClient against a loopback HTTP server and checks both the requests it sends and
 * the signals it emits for the replies. makeFixture builds a fresh server, configuration, store,
 * identity and client; a test then calls the client and polls the server's request list, since the
 * traffic needs a running event loop. The posting calls carry the machine token in the JSON body,
 * the settings fetch carries it as a bearer header, and the layouts fetch does not carry it.
 * Captured log lines are shared by the whole run, so a test that reads them clears them first.
 */
#include "logcapture.h"
#include "configmanager.h"
#include "fakemachinestore.h"
#include "loopbackhttpserver.h"
#include "machineidentity.h"
#include "websyncclient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The expected bodies in posts_data spell this value out, so the two have to change together. It
// is distinctive enough that finding it in a log line means the token was logged.
const QString kToken = QStringLiteral("tok-secret-123");
} // namespace

// The web-service client against a local HTTP server: exact bodies, URLs and
// headers, base-URL handling, preconditions, error statuses and time-outs.
class TestWebSyncClient : public QObject
{
    Q_OBJECT

private:
    // Shared by all fixtures, each of which rewrites key.json in it.
    QTemporaryDir m_dir;

    // Member order matters: identity is built from the address of store, and client, declared
    // last, is destroyed first, while the objects it points to still exist. The struct lives on
    // the heap, so those addresses hold when the unique_ptr is returned.
    struct Fixture
    {
        LoopbackHttpServer server;
        ConfigManager config;
        FakeMachineStore store;
        MachineIdentity identity{&store};
        std::unique_ptr<WebSyncClient> client;
    };

    // An empty hwid leaves the identity unloaded and an empty token leaves the store without one,
    // which is how the tests set up the missing-precondition cases. baseSuffix adds trailing
    // slashes to the base URL.
    std::unique_ptr<Fixture> makeFixture(const QString &hwid, const QString &token,
                                         const QString &baseSuffix = QString())
    {
        auto f = std::make_unique<Fixture>();
        QJsonObject root;
        root.insert("aws_s3_settings", QJsonObject{{"bucket_name", "b"},
                                                   {"region", "r"},
                                                   {"access_key_id", "a"},
                                                   {"secret_access_key", "s"}});
        // With the suffix "///" the base URL ends in three slashes, yet posts still expects the
        // target "/api/cms/events" with a single one.
        root.insert("license_server", QJsonObject{{"base_url", f->server.baseUrl() + baseSuffix}});
        const QString path = m_dir.filePath("key.json");
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(QJsonDocument(root).toJson());
        // Closing flushes the buffered JSON, so loadConfig reads a complete file.
        file.close();
        f->config.loadConfig(path);
        // The row has to be in the store before loadOrCreate runs, so that the identity takes this
        // known value; the fetch tests look for it in the URL.
        if (!hwid.isEmpty()) {
            f->store.rows << hwid;
            f->identity.loadOrCreate();
        }
        if (!token.isEmpty())
            f->store.tokens.insert(hwid, token);
        f->client = std::make_unique<WebSyncClient>(&f->config, &f->store, &f->identity);
        return f;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Static, because a plain local would be destroyed when this function returns, before the
        // first test runs.
        static LogCapture capture; // from here to the end of the run
    }

    // Bodies are compared byte for byte. That works because QJsonObject keeps its keys sorted, so
    // the order in the text is alphabetical and not the order of insertion. The operation number
    // selects the call made in posts.
    void posts_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("event created")
            << 0 << QByteArray("/api/cms/events")
            << QByteArray("{\"event_date\":\"2026-12-15\",\"local_event_id\":4,\"location\":"
                          "\"Huế\",\"machine_token\":\"tok-secret-123\",\"name\":\"Cưới\"}");
        // A deletion goes to the same path as a creation and is told apart by the "deleted"
        // member, which the creation body does not have at all.
        QTest::newRow("event deleted")
            << 1 << QByteArray("/api/cms/events")
            << QByteArray("{\"deleted\":true,\"event_date\":\"\",\"local_event_id\":4,"
                          "\"location\":\"\",\"machine_token\":\"tok-secret-123\",\"name\":\"\"}");
        // Revenue sends event id 0 as it is, while a voucher with event id 0 drops the member;
        // this row and the next pin down that difference.
        QTest::newRow("revenue, event 0 kept")
            << 2 << QByteArray("/api/cms/revenue")
            << QByteArray("{\"amount_required\":40000,\"cash_received\":50000,\"event_id\":0,"
                          "\"event_name\":\"E\",\"machine_token\":\"tok-secret-123\","
                          "\"payment_method\":\"cash\",\"print_count\":2,\"recorded_at\":"
                          "\"2026-12-15T07:23:36\",\"session_id\":\"s1\",\"transfer_amount\":0}");
        QTest::newRow("voucher, event 0 left out")
            << 3 << QByteArray("/api/cms/vouchers")
            << QByteArray("{\"machine_token\":\"tok-secret-123\",\"redeemed_at\":\"t\","
                          "\"session_id\":\"s\",\"voucher_code\":\"ABC\",\"voucher_type\":"
                          "\"free\",\"voucher_value\":0}");
        QTest::newRow("voucher with event")
            << 4 << QByteArray("/api/cms/vouchers")
            << QByteArray("{\"event_id\":9,\"machine_token\":\"tok-secret-123\",\"redeemed_at\":"
                          "\"t\",\"session_id\":\"s\",\"voucher_code\":\"ABC\",\"voucher_type\":"
                          "\"amount\",\"voucher_value\":10000}");
    }
    void posts()
    {
        QFETCH(int, operation);
        auto f = makeFixture("ABCDEF0123456789", kToken, "///");
        LogCapture::clear();
        switch (operation) {
        case 0:
            f->client->syncEvent(4, "Cưới", "Huế", "2026-12-15", false);
            break;
        case 1:
            f->client->syncEvent(4, "", "", "", true);
            break;
        case 2:
            // The numbers are, in order, print count 2, amount required 40000, cash received 50000
            // and transfer amount 0, as the expected body shows.
            f->client->syncRevenue(0, "E", "s1", "2026-12-15T07:23:36", 2, 40000, 50000, 0, "cash");
            break;
        case 3:
            f->client->syncVoucherUsage(0, "s", "ABC", "free", 0, "t");
            break;
        default:
            f->client->syncVoucherUsage(9, "s", "ABC", "amount", 10000, "t");
            break;
        }
        QTRY_COMPARE(f->server.requests().size(), 1);
        const auto request = f->server.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QTEST(request.target, "path");
        QTEST(request.body, "body");
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        QVERIFY(!request.headers.contains("authorization"));
        // Gives the client time to handle the reply, so that lines logged on completion are
        // searched for the token too.
        QTest::qWait(50);
        for (const QString &line : LogCapture::lines())
            QVERIFY2(!line.contains(kToken), qPrintable(line));
    }

    void preconditions()
    {
        // No token: posts send nothing, both fetches still go out.
        auto f = makeFixture("ABCDEF0123456789", QString());
        f->client->syncEvent(1, "n", "l", "d", false);
        f->client->syncRevenue(1, "e", "s", "t", 1, 1, 1, 1, "cash");
        f->client->syncVoucherUsage(1, "s", "c", "t", 1, "t");
        f->client->fetchEventLayouts(5);
        f->client->fetchEventSettings(5);
        QTRY_COMPARE(f->server.requests().size(), 2);
        // The poll above stops as soon as two requests are seen. Waiting and counting again
        // catches a post that arrives late.
        QTest::qWait(200);
        QCOMPARE(f->server.requests().size(), 2);
        for (const auto &request : f->server.requests()) {
            QCOMPARE(request.method, QByteArray("GET"));
            QVERIFY(!request.headers.contains("authorization"));
        }
        // No identifier yet: nothing at all.
        auto g = makeFixture(QString(), kToken);
        // The store does hold a token here, so the missing identifier alone has to stop both the
        // post and the fetches.
        g->client->syncEvent(1, "n", "l", "d", false);
        g->client->fetchEventLayouts(5);
        g->client->fetchEventSettings(5);
        QTest::qWait(200);
        QCOMPARE(g->server.requests().size(), 0);
    }

    void fetchUrlsAndBearer()
    {
        auto f = makeFixture("ABCDEF0123456789", kToken, "/");
        LogCapture::clear();
        f->client->fetchEventLayouts(5);
        // The first request must have arrived before the second is made; otherwise the order of
        // the two in the list would not be certain.
        QTRY_COMPARE(f->server.requests().size(), 1);
        f->client->fetchEventSettings(6);
        QTRY_COMPARE(f->server.requests().size(), 2);
        const auto layouts = f->server.requests().at(0);
        QCOMPARE(layouts.target,
                 QByteArray("/api/license/layouts?hwid=ABCDEF0123456789&event_id=5"));
        QVERIFY(!layouts.headers.contains("authorization"));
        const auto settings = f->server.requests().at(1);
        QCOMPARE(settings.target,
                 QByteArray("/api/license/event-settings?hwid=ABCDEF0123456789&event_id=6"));
        QCOMPARE(settings.headers.value("authorization"), "Bearer " + kToken.toUtf8());
        for (const QString &line : LogCapture::lines())
            QVERIFY2(!line.contains(kToken), qPrintable(line));
    }

    void layoutReplies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("emitted");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("known");
        QTest::newRow("object with layouts")
            << 200
            << QByteArray("{\"event_known\":true,\"layouts\":[{\"id\":\"a\"},{\"id\":\"b\"}]}")
            << true << 2 << true;
        QTest::newRow("object without members") << 200 << QByteArray("{}") << true << 0 << false;
        // Members of the wrong type count as absent: the signal still comes, with an empty list
        // and false.
        QTest::newRow("wrong member types")
            << 200 << QByteArray("{\"event_known\":\"yes\",\"layouts\":{}}") << true << 0 << false;
        // Valid JSON that is not an object gives no signal, and layoutReplies also expects no
        // "failed" line for it.
        QTest::newRow("array body") << 200 << QByteArray("[]") << false << 0 << false;
        // The body is acceptable by itself, so the status alone causes the refusal.
        QTest::newRow("HTTP 500") << 500 << QByteArray("{\"layouts\":[]}") << false << 0 << false;
    }
    void layoutReplies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, emitted);
        auto f = makeFixture("ABCDEF0123456789", kToken);
        // Captures by value, because the handler runs later, when the server receives the request.
        f->server.setHandler([=](const LoopbackHttpServer::Request &) {
            return LoopbackHttpServer::Response{status, body};
        });
        QSignalSpy fetched(f->client.get(), &WebSyncClient::eventLayoutsFetched);
        LogCapture::clear();
        f->client->fetchEventLayouts(42);
        QTRY_COMPARE(f->server.requests().size(), 1);
        // A signal that must not come cannot be polled for, so a fixed wait precedes the count.
        QTest::qWait(300);
        QCOMPARE(fetched.count(), emitted ? 1 : 0);
        if (emitted) {
            QCOMPARE(fetched.first().at(0).toInt(), 42);
            QTEST(int(fetched.first().at(1).value<QJsonArray>().size()), "count");
            QTEST(fetched.first().at(2).toBool(), "known");
        }
        const bool warned = LogCapture::contains(QStringLiteral("fetchEventLayouts failed"));
        QCOMPARE(warned, status == 500);
    }

    void settingsReplyAndTimeout()
    {
        auto f = makeFixture("ABCDEF0123456789", kToken);
        f->server.setHandler([](const LoopbackHttpServer::Request &request) {
            if (request.target.contains("event_id=1&"))
                return LoopbackHttpServer::Response{200, "{}", "application/json", -1};
            return LoopbackHttpServer::Response{200, "{\"settings\":{\"a\":\"b\"}}"};
        });
        QSignalSpy fetched(f->client.get(), &WebSyncClient::eventSettingsFetched);
        f->client->fetchEventSettings(7);
        // Returns as soon as the signal arrives; the long limit matters only when it does not.
        QVERIFY(fetched.wait(120000));
        QCOMPARE(fetched.first().at(0).toInt(), 7);
        // The signal hands over the whole reply object, so the "settings" member still has to be
        // unwrapped.
        QCOMPARE(fetched.first()
                     .at(1)
                     .value<QJsonObject>()
                     .value("settings")
                     .toObject()
                     .value("a")
                     .toString(),
                 QStringLiteral("b"));

        // A service that never answers: the 10 s transfer limit ends it.
        LogCapture::clear();
        fetched.clear();
        f->server.setHandler([](const LoopbackHttpServer::Request &) {
            return LoopbackHttpServer::Response{200, "{}", "application/json", -1};
        });
        f->client->fetchEventSettings(1);
        // Twice the transfer limit, which leaves room for a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(LogCapture::contains(QStringLiteral("fetchEventSettings failed")),
                                 20000);
        // A time-out is logged but emits nothing, so a receiver of the signal is not told.
        QCOMPARE(fetched.count(), 0);
    }
};

// No window system is needed: a core application supplies the event loop the network code runs on.
QTEST_GUILESS_MAIN(TestWebSyncClient)
#include "tst_websyncclient.moc"
