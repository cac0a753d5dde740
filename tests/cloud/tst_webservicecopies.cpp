// The booth's copies to the web service end to end: the machine token from
// key.json (or stored earlier) reaches the booth's machines row at start-up,
// and event, revenue and voucher posts arrive at a loopback stand-in of the
// web service with it; without a token nothing is posted. A layout listing
// asks the service for the event's cloud layouts, token or not.
#include "logcapture.h"
#include "../events/eventtestfixture.h"
#include "configmanager.h"
#include "cloudcopies.h"
#include "databasemachinestore.h"
#include "eventmanager.h"
#include "dynamodbclient.h"
#include "eventmodel.h"
#include "loopbackhttpserver.h"
#include "machineidentity.h"
#include "websyncclient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <optional>

namespace {

// Seeded as a machines row before loadOrCreate() runs, and compared with identity.hwid()
// afterwards: the identity has to settle on this row and not make up a new id.
const QString kHwid = QStringLiteral("ABCDEF0123456789");


} // namespace

class tst_WebServiceCopies : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void copiesCarryTheToken_data();
    void copiesCarryTheToken();
    void tokenColumnWhateverTheVersion();

private:
    // The layout listing reaches the same server under /api/license/, so the prefix keeps it out
    // of the post count. Each call filters the requests recorded so far, which lets QTRY_COMPARE
    // poll it.
    QList<LoopbackHttpServer::Request> posts() const
    {
        QList<LoopbackHttpServer::Request> list;
        for (const LoopbackHttpServer::Request &r : m_server.requests())
            if (r.target.startsWith("/api/cms/"))
                list << r;
        return list;
    }

    EventTestFixture m_fixture;
    LoopbackHttpServer m_server;
};

// Runs before each data row. The server outlives the rows and the test compares exact request
// counts, so nothing recorded for one row may carry over into the next.
void tst_WebServiceCopies::init()
{
    QVERIFY(m_fixture.setUp());
    m_server.setHandler([](const LoopbackHttpServer::Request &) {
        return LoopbackHttpServer::Response{200, "{}"};
    });
    m_server.clear();
}

void tst_WebServiceCopies::cleanup()
{
    m_fixture.tearDown();
}

void tst_WebServiceCopies::copiesCarryTheToken_data()
{
    QTest::addColumn<QString>("inKeyFile");
    QTest::addColumn<QString>("storedBefore");
    // The token expected in the database and in each post; empty means that no post may arrive.
    QTest::addColumn<QString>("token");
    QTest::newRow("from key.json") << "tok-key"
                                   << ""
                                   << "tok-key";
    QTest::newRow("stored earlier, none in key.json") << ""
                                                      << "tok-stored"
                                                      << "tok-stored";
    QTest::newRow("key.json replaces the stored one") << "tok-new"
                                                      << "tok-old"
                                                      << "tok-new";
    QTest::newRow("none anywhere: nothing is posted") << ""
                                                      << ""
                                                      << "";
}

void tst_WebServiceCopies::copiesCarryTheToken()
{
    QFETCH(QString, inKeyFile);
    QFETCH(QString, storedBefore);
    QFETCH(QString, token);
    DatabaseManager *db = m_fixture.db();
    QVERIFY(db->addMachine(kHwid, QStringLiteral("booth")));
    if (!storedBefore.isEmpty())
        QVERIFY(db->setMachineToken(kHwid, storedBefore));

    // The base URL ends in a slash while the targets compared at the end start with a single one,
    // so the client must join them without doubling it.
    QJsonObject license{{"base_url", m_server.baseUrl() + "/"}};
    // With no token the key is left out of the JSON altogether, not written as an empty string.
    if (!inKeyFile.isEmpty())
        license.insert(QStringLiteral("machine_token"), inKeyFile);
    const QString keyPath = m_fixture.tempPath(QStringLiteral("key.json"));
    QFile key(keyPath);
    QVERIFY(key.open(QIODevice::WriteOnly));
    const QJsonObject s3{{"bucket_name", "b"},
                         {"region", "ap-southeast-1"},
                         {"access_key_id", "a"},
                         {"secret_access_key", "s"}};
    key.write(
        QJsonDocument(QJsonObject{{"aws_s3_settings", s3}, {"license_server", license}}).toJson());
    // Closing flushes the JSON to disk before loadConfig() opens the same path.
    key.close();
    ConfigManager config;
    QVERIFY(config.loadConfig(keyPath));

    DatabaseMachineStore store(db);
    MachineIdentity identity(&store);
    WebSyncClient client(&config, &store, &identity);
    // Connected before loadOrCreate(), because a signal emitted during that call reaches only
    // slots already connected. The stored token is compared right after it, with no event loop run
    // in between.
    connect(&identity, &MachineIdentity::hwidChanged, &client, &WebSyncClient::adoptMachineToken);
    LogCapture::clear();
    // Held in an optional so that the capture can be ended partway through the function, before
    // its lines are searched.
    std::optional<LogCapture> capture;
    capture.emplace();
    // Registered ahead of the call that logs it. QTest also fails the row if an expected message
    // never comes, so this checks the notice too.
    if (token.isEmpty())
        QTest::ignoreMessage(QtInfoMsg, "no machine token: event, revenue and voucher "
                                        "copies to the web service are off");
    identity.loadOrCreate();
    QCOMPARE(identity.hwid(), kHwid);
    // In the replacement row tok-old was stored above, so reading tok-new here proves that
    // key.json overwrote it.
    QCOMPARE(db->getMachineToken(kHwid), token);

    EventManager manager(db);
    manager.setWebSyncClient(&client);
    manager.setMachineIdentity(&identity);
    DynamoDBClient dynamo(ConfigManager::instance());
    // Both connections are made before the first event exists, so the layout request and the
    // payments below find their receivers in place.
    CloudCopies::connectPayments(manager.paymentsService(), &client, &dynamo, &identity, db);
    CloudCopies::connectLayouts(manager.layoutsService(), &client);
    QVERIFY(manager.employeeLogin("root", manager.defaultAdminPin()).isEmpty());
    QVERIFY(manager.createEvent(QStringLiteral("Cưới"), QStringLiteral("Huế"),
                                QStringLiteral("2026-12-24")));
    const int eventId = manager.eventModel()->getEventId(0);
    QVERIFY(eventId > 0);
    manager.requestLayouts(eventId);
    QVERIFY(manager.updateEventName(eventId, QStringLiteral("Cưới Lan")));
    QVERIFY(manager.logRevenue(eventId, QStringLiteral("Cưới Lan"), QStringLiteral("S-1"), 1, 30000,
                               30000, 0, 0, QStringLiteral("cash")));
    // Put straight into the database so that redeemVoucher() has a code to redeem, for the same
    // amount of 30000.
    QVERIFY(db->insertVoucher("ADMIN-0427", "cash", 30000, -1, "", "", "", false, 0));
    QVERIFY(manager.redeemVoucher(QStringLiteral("ADMIN-0427"), QStringLiteral("S-1"), 30000,
                                  eventId));
    QVERIFY(manager.deleteEvent(eventId));

    capture.reset();
    // The token is a secret: no log line carries it.
    for (const QString &secret : {inKeyFile, storedBefore})
        QVERIFY(secret.isEmpty() || !LogCapture::lines().join(QLatin1Char('\n')).contains(secret));
    // && binds tighter than +=, so a request adds 1 only when both the path and this event's id
    // match.
    const auto layoutFetches = [this, eventId] {
        int count = 0;
        for (const LoopbackHttpServer::Request &r : m_server.requests())
            count += r.target.startsWith("/api/license/layouts")
                     && r.target.contains("event_id=" + QByteArray::number(eventId));
        return count;
    };
    // Polls while the event loop runs, since the requests arrive asynchronously. It stands before
    // the token branch, so the row without a token must fetch layouts too.
    QTRY_COMPARE(layoutFetches(), 1);
    if (token.isEmpty()) {
        // An absence cannot be polled for, so the loop runs for 400 ms to give a stray post time
        // to arrive before the count is compared with 0.
        QTest::qWait(400);
        QCOMPARE(posts().size(), 0);
        return;
    }
    // Creating, renaming and deleting the event account for three posts, the revenue entry for one
    // and the voucher for one: 3 + 1 + 1 = 5.
    QTRY_COMPARE(posts().size(), 5);
    QStringList paths;
    for (const LoopbackHttpServer::Request &post : posts()) {
        paths << QString::fromUtf8(post.target);
        const QJsonObject body = QJsonDocument::fromJson(post.body).object();
        QCOMPARE(body.value(QStringLiteral("machine_token")).toString(), token);
    }
    // Sorted so that the comparison does not depend on the order in which the posts arrived.
    paths.sort();
    QCOMPARE(paths, (QStringList{"/api/cms/events", "/api/cms/events", "/api/cms/events",
                                 "/api/cms/revenue", "/api/cms/vouchers"}));
}

// A database recorded at the latest schema version by a build whose step did
// not add the column still gets it when it opens.
void tst_WebServiceCopies::tokenColumnWhateverTheVersion()
{
    // Only the column is dropped; the recorded schema version stays as it was, so an upgrade step
    // chosen by version alone would not bring the column back.
    QVERIFY(m_fixture.exec(QStringLiteral("ALTER TABLE machines DROP COLUMN machine_token")));
    const QString path = m_fixture.tempPath(QStringLiteral("photobooth.db"));
    {
        // A connection name of its own keeps this one apart from the fixture's. The inner scope
        // destroys the manager before removeDatabase(), which Qt requires to be called with no
        // open use of the connection left.
        DatabaseManager reopened(QStringLiteral("reopened"));
        QVERIFY(reopened.initialize(path));
        QVERIFY(reopened.addMachine(kHwid, QStringLiteral("booth")));
        QVERIFY(reopened.setMachineToken(kHwid, QStringLiteral("tok")));
        QCOMPARE(reopened.getMachineToken(kHwid), QStringLiteral("tok"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("reopened"));
}

// Provides a QCoreApplication, so sockets and the polling macros have an event loop without
// needing a display.
QTEST_GUILESS_MAIN(tst_WebServiceCopies)
#include "tst_webservicecopies.moc"
