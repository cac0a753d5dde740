/*
 * Runs DynamoDBClient over real HTTP and checks what it sends, what reaches the table and how it
 * reports the reply. Tests that need a working table use dynalite and skip themselves when its
 * port cannot be reached; the others start their own LoopbackHttpServer and script the reply.
 * configFor writes a key file and loads it into a ConfigManager, whose raw pointer goes to the
 * client, so the config is declared first and outlives it. The table is created once in
 * initTestCase and shared, so tests that write items use different sort keys. Items are read back
 * through dynamoCall, which signs its own requests and does not depend on the client under test.
 */
#include "logcapture.h"
#include "awssigner.h"
#include "cloudtestutil.h"
#include "configmanager.h"
#include "dynamodbclient.h"
#include "loopbackhttpserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

namespace {
// The key pair the signature-checking gate in front of dynalite knows.
const QString kSecret = QStringLiteral("dynamo-test-secret");
} // namespace

// DynamoDBClient against dynalite on loopback (PutItem lands and reads back,
// service errors) and against a local server (exact request, reply rules).
class TestDynamoDBClient : public QObject
{
    Q_OBJECT

private:
    // Holds the key files written by configFor; the directory and its contents go away with the
    // test object.
    QTemporaryDir m_dir;
    // Chosen at random for each run, so a dynalite that keeps running between runs does not refuse
    // CreateTable because of a table left over from before.
    QString m_table;

    // Builds a key file from the arguments and returns the config loaded from it. With withDynamo
    // false the whole aws_dynamodb_settings section is left out, and endpoint, table and secret
    // are then unused. The caller must keep the returned object alive for as long as a client
    // holds its pointer.
    std::unique_ptr<ConfigManager> configFor(const QString &endpoint, const QString &table,
                                             bool withDynamo = true,
                                             const QString &secret = kSecret)
    {
        // The S3 section is written in both cases, so withDynamo false tests a file that is valid
        // but lacks only the DynamoDB part.
        QJsonObject root;
        root.insert("aws_s3_settings", QJsonObject{{"bucket_name", "b"},
                                                   {"region", "ap-southeast-1"},
                                                   {"access_key_id", "S3RVER"},
                                                   {"secret_access_key", "S3RVER"}});
        if (withDynamo)
            root.insert("aws_dynamodb_settings",
                        QJsonObject{{"table_name", table},
                                    {"region", "ap-southeast-1"},
                                    {"access_key_id", "AKIAEXAMPLEDYNAMO001"},
                                    {"secret_access_key", secret},
                                    {"endpoint", endpoint}});
        // The random number gives separate calls separate files, so one test's settings do not
        // overwrite those of another in the shared directory.
        const QString path = m_dir.filePath(
            QStringLiteral("key_%1.json").arg(QRandomGenerator::global()->generate()));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(QJsonDocument(root).toJson());
        // Closing flushes the JSON to disk before loadConfig opens the same path; without it the
        // config could read an empty or cut file.
        file.close();
        auto config = std::make_unique<ConfigManager>();
        config->loadConfig(path);
        return config;
    }

    // A raw signed call to the DynamoDB peer (table set-up and reads).
    static QJsonObject dynamoCall(const QString &target, const QJsonObject &body,
                                  int *statusOut = nullptr)
    {
        const QString endpoint =
            QStringLiteral("http://127.0.0.1:%1").arg(CloudTest::dynalitePort());
        const QUrl url = dynamoUrlFor("ap-southeast-1", endpoint);
        // Serialized once, because the hash below and the posted body must be the same bytes; any
        // difference in spacing would break the signature.
        const QByteArray bytes = QJsonDocument(body).toJson(QJsonDocument::Compact);
        AwsSigner::Request r;
        r.method = "POST";
        r.canonicalUri = "/";
        r.payloadHash = AwsSigner::sha256Hex(bytes);
        // The clock is read once and the text is used for both the signed header and the sent one.
        // Two readings could fall in different seconds and make the signature fail.
        r.requestTime = AwsSigner::requestTime(QDateTime::currentDateTimeUtc());
        // Signed headers have to match the ones on the wire. Content type and date are set by hand
        // below, while Qt fills in Host from the URL.
        r.headers = {{"content-type", "application/x-amz-json-1.0"},
                     {"host", AwsSigner::hostHeader(url)},
                     {"x-amz-date", r.requestTime}};
        r.region = "ap-southeast-1";
        r.service = "dynamodb";
        r.accessKeyId = "AKIAEXAMPLEDYNAMO001";
        r.secretAccessKey = kSecret;
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-amz-json-1.0");
        request.setRawHeader("X-Amz-Date", r.requestTime.toLatin1());
        // The operation is selected here, for example DynamoDB_20120810.GetItem. The header is
        // sent but is not in the list given to the signer.
        request.setRawHeader("X-Amz-Target", "DynamoDB_20120810." + target.toLatin1());
        request.setRawHeader("Authorization", AwsSigner::sign(r).authorization.toUtf8());
        QNetworkAccessManager network;
        QNetworkReply *reply = network.post(request, bytes);
        // Connecting after the post is early enough, because the reply delivers finished from the
        // event loop, which first runs inside wait(). The wait ends with the signal, or after 10
        // seconds at most.
        QSignalSpy finished(reply, &QNetworkReply::finished);
        finished.wait(10000);
        // When no HTTP reply came, the attribute is missing and toInt() gives 0, so callers see 0
        // instead of a status code.
        if (statusOut)
            *statusOut = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // An empty or non-JSON body becomes an empty object, so the value() chains of the callers
        // fall through to empty results without extra checks.
        const QJsonObject out = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        return out;
    }

    // Reads one item of the fixed hwid that the dynalite tests write under. The result is empty
    // when there is no such item, since the reply then has no Item member; tests poll on this.
    QJsonObject getItem(const QString &sk)
    {
        // The table has a composite key, so both parts are needed. Each value is wrapped in its
        // DynamoDB type, here S for string.
        const QJsonObject key{{"hwid", QJsonObject{{"S", "ABCDEF0123456789"}}},
                              {"sk", QJsonObject{{"S", sk}}}};
        return dynamoCall("GetItem", QJsonObject{{"TableName", m_table}, {"Key", key}})
            .value("Item")
            .toObject();
    }

    bool dynaliteUp() const { return CloudTest::reachable(CloudTest::dynalitePort()); }
    QString dynaliteUrl() const
    {
        return QStringLiteral("http://127.0.0.1:%1").arg(CloudTest::dynalitePort());
    }

private slots:
    // Creates the shared table before the first test. With dynalite down it returns instead of
    // skipping, because a skip here would also skip the tests that need only the local server.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Static so that it outlives this function; the tests reach the captured lines through the
        // static functions of LogCapture.
        static LogCapture capture; // from here to the end of the run
        m_table = QStringLiteral("booth_%1").arg(QRandomGenerator::global()->generate());
        if (!dynaliteUp())
            return;
        int status = 0;
        // Only the two key attributes are declared. DynamoDB needs no schema for the others, such
        // as event_name or prints_cut.
        dynamoCall(
            "CreateTable",
            QJsonObject{{"TableName", m_table},
                        {"AttributeDefinitions",
                         QJsonArray{QJsonObject{{"AttributeName", "hwid"}, {"AttributeType", "S"}},
                                    QJsonObject{{"AttributeName", "sk"}, {"AttributeType", "S"}}}},
                        {"KeySchema",
                         QJsonArray{QJsonObject{{"AttributeName", "hwid"}, {"KeyType", "HASH"}},
                                    QJsonObject{{"AttributeName", "sk"}, {"KeyType", "RANGE"}}}},
                        {"BillingMode", "PAY_PER_REQUEST"}},
            &status);
        // A failure here fails the set-up step, and Qt Test then runs none of the tests against a
        // table that does not exist.
        QCOMPARE(status, 200);
        // dynalite creates tables asynchronously; wait until it is active.
        QTRY_COMPARE_WITH_TIMEOUT(dynamoCall("DescribeTable", QJsonObject{{"TableName", m_table}})
                                      .value("Table")
                                      .toObject()
                                      .value("TableStatus")
                                      .toString(),
                                  QStringLiteral("ACTIVE"), 10000);
    }

    // Sends an event with a non-ASCII name and zero counters. The name must survive the round
    // trip, and zeros must be stored as numbers instead of being left out.
    void eventItemLandsAndReadsBack()
    {
        if (!dynaliteUp())
            QSKIP("dynalite is not running on loopback (scripts/services/dynalite.sh start)");
        auto config = configFor(dynaliteUrl(), m_table);
        DynamoDBClient client(config.get());
        QSignalSpy errors(&client, &DynamoDBClient::operationError);
        client.syncEventData("ABCDEF0123456789", 7, QStringLiteral("Đám cưới Hà Nội"), 0, 3, 0);
        QJsonObject item;
        // The put is asynchronous, so the read is repeated until the item appears. The assignment
        // inside the condition keeps the last reply for the checks below.
        QTRY_VERIFY_WITH_TIMEOUT(!(item = getItem("EVENT#7")).isEmpty(), 10000);
        QCOMPARE(errors.count(), 0);
        QCOMPARE(item.value("event_name").toObject().value("S").toString(),
                 QStringLiteral("Đám cưới Hà Nội"));
        // DynamoDB carries numbers as text under N, so the counters are compared as strings: the
        // call's 0, 3, 0 come back as photos 0, cut 3, uncut 0.
        QCOMPARE(item.value("total_photos_captured").toObject().value("N").toString(), "0");
        QCOMPARE(item.value("prints_cut").toObject().value("N").toString(), "3");
        QCOMPARE(item.value("prints_nocut").toObject().value("N").toString(), "0");
        // Only the shape is checked, since this client runs on the real clock: eight digits, T,
        // six digits and Z, as in 20261215T002336Z.
        QVERIFY(QRegularExpression("^\\d{8}T\\d{6}Z$")
                    .match(item.value("updated_at").toObject().value("S").toString())
                    .hasMatch());
    }

    // The sort key holds the event number and the time to the second, but no session. Two records
    // of the same second therefore share REVENUE#7#2026-12-15T07:23:36, and the later one replaces
    // the earlier.
    void revenueItemReplacesSameSecond()
    {
        if (!dynaliteUp())
            QSKIP("dynalite is not running on loopback (scripts/services/dynalite.sh start)");
        auto config = configFor(dynaliteUrl(), m_table);
        DynamoDBClient client(config.get());
        QSignalSpy errors(&client, &DynamoDBClient::operationError);
        client.syncRevenueRecord("ABCDEF0123456789", 7, "E", "s1", "2026-12-15T07:23:36", 2, 40000,
                                 50000, 0, 10000, "cash");
        // Two puts in flight may land in either order; send the second once
        // the first has landed.
        QTRY_COMPARE_WITH_TIMEOUT(getItem("REVENUE#7#2026-12-15T07:23:36")
                                      .value("session_id")
                                      .toObject()
                                      .value("S")
                                      .toString(),
                                  QStringLiteral("s1"), 10000);
        client.syncRevenueRecord("ABCDEF0123456789", 7, "E", "s2", "2026-12-15T07:23:36", 1, 20000,
                                 0, 20000, 0, "transfer");
        QTRY_COMPARE_WITH_TIMEOUT(getItem("REVENUE#7#2026-12-15T07:23:36")
                                      .value("session_id")
                                      .toObject()
                                      .value("S")
                                      .toString(),
                                  QStringLiteral("s2"), 10000);
        const QJsonObject item = getItem("REVENUE#7#2026-12-15T07:23:36");
        // The first record had 50000 in cash and 0 by transfer. Finding 0 and 20000 now shows that
        // the whole item was replaced, not merged field by field.
        QCOMPARE(item.value("transfer_amount").toObject().value("N").toString(), "20000");
        QCOMPARE(item.value("cash_received").toObject().value("N").toString(), "0");
        QCOMPARE(item.value("payment_method").toObject().value("S").toString(), "transfer");
        QCOMPARE(errors.count(), 0);
    }

    // The endpoint and keys are good and only the table name is wrong, so the error must come from
    // the service's own reply.
    void missingTableIsReported()
    {
        if (!dynaliteUp())
            QSKIP("dynalite is not running on loopback (scripts/services/dynalite.sh start)");
        auto config = configFor(dynaliteUrl(), "no_such_table");
        DynamoDBClient client(config.get());
        QSignalSpy errors(&client, &DynamoDBClient::operationError);
        client.syncEventData("ABCDEF0123456789", 1, "E", 1, 1, 1);
        QVERIFY(errors.wait(10000));
        const QString text = errors.first().first().toString();
        QVERIFY2(text.startsWith("AWS Error: ") && text.contains("ResourceNotFoundException"),
                 qPrintable(text));
    }

    // The access key id is known to the gate but the secret differs, so the request is well formed
    // and fails on its signature alone.
    void wrongSecretIsRefused()
    {
        if (!dynaliteUp())
            QSKIP("dynalite is not running on loopback (scripts/services/dynalite.sh start)");
        auto config = configFor(dynaliteUrl(), m_table, true, "not-the-secret");
        DynamoDBClient client(config.get());
        QSignalSpy errors(&client, &DynamoDBClient::operationError);
        client.syncEventData("ABCDEF0123456789", 99, "E", 1, 1, 1);
        QVERIFY(errors.wait(10000));
        QVERIFY2(errors.first().first().toString().startsWith(
                     "AWS Error: com.amazon.coral.service#InvalidSignatureException - "),
                 qPrintable(errors.first().first().toString()));
        // No other test uses event 99, so an item under this key could only come from the refused
        // put.
        QVERIFY(getItem("EVENT#99").isEmpty());
    }

    // Without the DynamoDB section the client has to give up before any network use. The event
    // call reports this; the revenue call after it adds no further error.
    void incompleteConfigurationSendsNothing()
    {
        LoopbackHttpServer server;
        auto config = configFor(server.baseUrl(), "t", false);
        DynamoDBClient client(config.get());
        QSignalSpy errors(&client, &DynamoDBClient::operationError);
        client.syncEventData("H", 1, "E", 1, 1, 1);
        // No wait is needed here, because the error is emitted inside syncEventData itself.
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().first().toString(), QStringLiteral("Configuration not loaded"));
        client.syncRevenueRecord("H", 1, "E", "s", "t", 1, 1, 1, 1, 1, "cash");
        // Nothing signals that a request was not sent, so a fixed pause gives a late request or
        // error time to show up.
        QTest::qWait(200);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(server.requests().size(), 0);
    }

    // Compares one request with its expected form byte for byte, then searches the log for the
    // signature and the secret.
    void requestShapeAndNoSecretsInLog()
    {
        LoopbackHttpServer server;
        server.setHandler([](const LoopbackHttpServer::Request &) {
            return LoopbackHttpServer::Response{200, "{}"};
        });
        auto config = configFor(server.baseUrl(), "booth");
        DynamoDBClient client(config.get());
        // A fixed clock makes the date header, updated_at and the signature predictable; all of
        // them would change from run to run otherwise.
        client.setClockForTesting([] {
            return QDateTime(QDate(2026, 12, 15), QTime(0, 23, 36), QTimeZone::utc());
        });
        QSignalSpy errors(&client, &DynamoDBClient::operationError);
        // Drops lines from earlier tests so that the search at the end covers this request alone.
        LogCapture::clear();
        // The counters 5, 1 and 2 differ from each other, so two swapped fields would show in the
        // body.
        client.syncEventData("H", 12, QStringLiteral("Tiệc"), 5, 1, 2);
        QTRY_COMPARE(server.requests().size(), 1);
        // Lets the client handle the reply first, so that errors or log lines from that step are
        // included in the checks.
        QTest::qWait(100);
        const LoopbackHttpServer::Request request = server.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, QByteArray("/"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/x-amz-json-1.0"));
        QCOMPARE(request.headers.value("x-amz-target"), QByteArray("DynamoDB_20120810.PutItem"));
        QCOMPARE(request.headers.value("x-amz-date"), QByteArray("20261215T002336Z"));
        // An exact comparison is stable because QJsonObject keeps its keys sorted and the output
        // is compact: event_name comes before hwid, and Item before TableName.
        QCOMPARE(request.body,
                 QStringLiteral("{\"Item\":{\"event_name\":{\"S\":\"Tiệc\"},"
                                "\"hwid\":{\"S\":\"H\"},"
                                "\"prints_cut\":{\"N\":\"1\"},\"prints_nocut\":{\"N\":\"2\"},"
                                "\"sk\":{\"S\":\"EVENT#12\"},"
                                "\"total_photos_captured\":{\"N\":\"5\"},"
                                "\"updated_at\":{\"S\":\"20261215T002336Z\"}},"
                                "\"TableName\":\"booth\"}")
                     .toUtf8());
        // The signature covers exactly the posted bytes and the Host sent.
        const QString expected = client.createAuthorizationHeader(QString::fromUtf8(request.body),
                                                                  "20261215T002336Z");
        QCOMPARE(QString::fromLatin1(request.headers.value("authorization")), expected);
        QCOMPARE(request.headers.value("host"),
                 QStringLiteral("127.0.0.1:%1").arg(server.port()).toLatin1());
        QCOMPARE(errors.count(), 0);
        // Takes the part after the marker, which is the bare signature, so a log line is caught
        // even if it prints the value without the rest of the header.
        const QString signature = expected.section("Signature=", 1);
        for (const QString &line : LogCapture::lines()) {
            QVERIFY2(!line.contains(signature), qPrintable(line));
            QVERIFY2(!line.contains(kSecret), qPrintable(line));
        }
    }

    // In the error column, empty text means that no error may be emitted, a star accepts any
    // non-empty text, and anything else must match exactly.
    void replyRules_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::newRow("200 empty object") << 200 << QByteArray("{}") << QString();
        // Status 200 alone is not enough: the body has to be a JSON object, so an array and an
        // empty body are both reported.
        QTest::newRow("200 array") << 200 << QByteArray("[]") << "Invalid response format";
        QTest::newRow("200 empty body") << 200 << QByteArray() << "Invalid response format";
        // A 204 counts as an error even though it lies in the success range.
        QTest::newRow("204") << 204 << QByteArray() << "*";
        // This row and the next cover both spellings of the message member, message and Message;
        // either has to end up after the dash.
        QTest::newRow("400 lower-case message")
            << 400 << QByteArray("{\"__type\":\"x#ValidationException\",\"message\":\"bad\"}")
            << "AWS Error: x#ValidationException - bad";
        QTest::newRow("403 upper-case Message")
            << 403 << QByteArray("{\"__type\":\"x#InvalidSignatureException\",\"Message\":\"sig\"}")
            << "AWS Error: x#InvalidSignatureException - sig";
        QTest::newRow("500 not JSON") << 500 << QByteArray("oops") << "*";
    }
    void replyRules()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        LoopbackHttpServer server;
        server.setHandler([=](const LoopbackHttpServer::Request &) {
            return LoopbackHttpServer::Response{status, body};
        });
        auto config = configFor(server.baseUrl(), "booth");
        DynamoDBClient client(config.get());
        QSignalSpy errors(&client, &DynamoDBClient::operationError);
        client.syncRevenueRecord("H", 0, "E", "s", "2026-12-15T07:23:36", 1, 1, 1, 1, 1, "cash");
        if (error.isEmpty()) {
            // The client's success is observed here only as silence, so the test waits for the
            // request to arrive and then for 200 ms without an error.
            QTRY_COMPARE(server.requests().size(), 1);
            QTest::qWait(200);
            QCOMPARE(errors.count(), 0);
        } else {
            // This is an upper limit; the wait returns as soon as the error is emitted.
            QVERIFY(errors.wait(120000));
            if (error != QLatin1String("*"))
                QCOMPARE(errors.first().first().toString(), error);
            else
                QVERIFY(!errors.first().first().toString().isEmpty());
        }
    }
};

// Runs with a QCoreApplication, so the test needs an event loop but no display.
QTEST_GUILESS_MAIN(TestDynamoDBClient)
#include "tst_dynamodbclient.moc"
