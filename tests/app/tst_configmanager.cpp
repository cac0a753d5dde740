#include "configmanager.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// One row a key.json; each row states only what differs from a good file.
struct ConfigCase
{
    QByteArray content;
    bool write = true;
    bool loaded = true;
    QString lastError;
    QString bucket = "booth-bucket";
    QString dynamoTable;
    QString dynamoRegion;
    QString dynamoEndpoint;
    QString s3Endpoint;
    int maxRetries = 3;
    bool autoRetry = true;
    QString baseUrl;
    bool webConfigured = false;
};
Q_DECLARE_METATYPE(ConfigCase)

static const QByteArray kS3 = R"("aws_s3_settings": {"bucket_name": "booth-bucket", "region": "ap-southeast-1",
    "access_key_id": "AKIAABCDEFGHIJKLMNOP", "secret_access_key": "s3cr3t"})";

static QByteArray withS3(const QByteArray &more = QByteArray())
{
    return "{" + kS3 + (more.isEmpty() ? QByteArray() : ", " + more) + "}";
}

class tst_ConfigManager : public QObject
{
    Q_OBJECT
private slots:
    void load_data();
    void load();
};

void tst_ConfigManager::load_data()
{
    QTest::addColumn<ConfigCase>("c");
    QTest::newRow("minimal") << ConfigCase{withS3()};
    QTest::newRow("byte-order mark") << ConfigCase{"\xEF\xBB\xBF" + withS3()};
    QTest::newRow("missing file") << ConfigCase{{}, false, false, "Failed to open config file: ", ""};
    QTest::newRow("empty file") << ConfigCase{"", true, false, "JSON parse error: ", ""};
    QTest::newRow("not json") << ConfigCase{"bucket=x", true, false, "JSON parse error: ", ""};
    QTest::newRow("binary") << ConfigCase{QByteArray("\x00\xff\xfe\x01", 4), true, false,
                                          "JSON parse error: ", ""};
    QTest::newRow("top-level array")
        << ConfigCase{"[1,2]", true, false, "Missing aws_s3_settings in config", ""};
    QTest::newRow("s3 missing region")
        << ConfigCase{R"({"aws_s3_settings": {"bucket_name": "b"}})", true, false,
                      "Missing region in aws_s3_settings", ""};
    QTest::newRow("s3 empty bucket keeps others")
        << ConfigCase{R"({"aws_s3_settings": {"bucket_name": "", "region": "r",
                      "access_key_id": "a", "secret_access_key": "s"}})",
                      true, false, "S3 settings contain empty values", ""};
    QTest::newRow("s3 endpoint") << [] {
        ConfigCase c{R"({"aws_s3_settings": {"bucket_name": "booth-bucket", "region": "r",
            "access_key_id": "a", "secret_access_key": "s", "endpoint": "http://127.0.0.1:4568"}})"};
        c.s3Endpoint = "http://127.0.0.1:4568";
        return c;
    }();
    QTest::newRow("dynamo complete") << [] {
        ConfigCase c{withS3(R"("aws_dynamodb_settings": {"table_name": "t", "region": "eu",
            "access_key_id": "a", "secret_access_key": "s", "endpoint": "http://127.0.0.1:4567"})")};
        c.dynamoTable = "t";
        c.dynamoRegion = "eu";
        c.dynamoEndpoint = "http://127.0.0.1:4567";
        return c;
    }();
    QTest::newRow("dynamo missing region stores nothing") << [] {
        ConfigCase c{withS3(R"("aws_dynamodb_settings": {"table_name": "t"})")};
        c.lastError = "Missing region in aws_dynamodb_settings";
        return c;
    }();
    QTest::newRow("dynamo empty secret stores the rest") << [] {
        ConfigCase c{withS3(R"("aws_dynamodb_settings": {"table_name": "t", "region": "eu",
            "access_key_id": "a", "secret_access_key": ""})")};
        c.dynamoTable = "t";
        c.dynamoRegion = "eu";
        return c;
    }();
    const QList<QPair<QByteArray, int>> retries{{"0", 3}, {"-2", 3}, {"5", 5}, {"\"x\"", 3}};
    for (const auto &[value, expected] : retries) {
        ConfigCase c{withS3(R"("machine_settings": {"max_retries": )" + value + "}")};
        c.maxRetries = expected;
        QTest::addRow("max_retries %s", value.constData()) << c;
    }
    QTest::newRow("auto_retry non-boolean") << [] {
        ConfigCase c{withS3(R"("machine_settings": {"auto_retry": "yes"})")};
        c.autoRetry = false;
        return c;
    }();
    QTest::newRow("base_url slashes") << [] {
        ConfigCase c{withS3(R"("license_server": {"base_url": "https://booth.example///"})")};
        c.baseUrl = "https://booth.example";
        c.webConfigured = true;
        return c;
    }();
    QTest::newRow("base_url only slashes")
        << ConfigCase{withS3(R"("license_server": {"base_url": "///"})")};
}

void tst_ConfigManager::load()
{
    QFETCH(ConfigCase, c);
    QTemporaryDir temp;
    const QString path = temp.filePath("key.json");
    if (c.write) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(c.content);
    }
    ConfigManager config;
    QCOMPARE(config.loadConfig(path), c.loaded);
    QCOMPARE(config.isLoaded(), c.loaded);
    if (c.lastError.isEmpty())
        QVERIFY2(config.lastError().isEmpty(), qPrintable(config.lastError()));
    else
        QVERIFY2(config.lastError().startsWith(c.lastError), qPrintable(config.lastError()));
    QCOMPARE(config.s3BucketName(), c.bucket);
    QCOMPARE(config.s3Endpoint(), c.s3Endpoint);
    QCOMPARE(config.dynamoTableName(), c.dynamoTable);
    QCOMPARE(config.dynamoRegion(), c.dynamoRegion);
    QCOMPARE(config.dynamoEndpoint(), c.dynamoEndpoint);
    QCOMPARE(config.maxRetries(), c.maxRetries);
    QCOMPARE(config.autoRetry(), c.autoRetry);
    QCOMPARE(config.webServiceBaseUrl(), c.baseUrl);
    QCOMPARE(config.isWebServiceConfigured(), c.webConfigured);
    if (c.lastError == "S3 settings contain empty values")
        QCOMPARE(config.s3Region(), QStringLiteral("r"));
}

QTEST_GUILESS_MAIN(tst_ConfigManager)
#include "tst_configmanager.moc"
