#include "configmanager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// One row a key.json; each row states only what differs from a good file.
struct ConfigCase
{
    ConfigCase() = default;
    // The file and the outcome of its load; the fields below keep the values
    // of a good file unless a row sets them.
    ConfigCase(const QByteArray &fileContent, bool writeFile = true, bool loads = true,
               const QString &error = QString(), const QString &bucketName = "booth-bucket")
        : content(fileContent)
        , write(writeFile)
        , loaded(loads)
        , lastError(error)
        , bucket(bucketName)
    {
    }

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
    QByteArray special; // "fifo" or "folder" instead of a file
    QString warning;    // a warning line the load must log
};
Q_DECLARE_METATYPE(ConfigCase)

static const QByteArray kS3 =
    R"("aws_s3_settings": {"bucket_name": "booth-bucket", "region": "ap-southeast-1",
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
    QTest::newRow("missing file")
        << ConfigCase{{}, false, false, "Failed to open config file: ", ""};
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

    // Not a regular file, or too large: refused without reading.
    auto notAFile = [](const QByteArray &kind) {
        ConfigCase c{{}, false, false, "Config file is not a regular file: ", ""};
        c.special = kind;
        return c;
    };
    QTest::newRow("fifo") << notAFile("fifo");
    QTest::newRow("folder") << notAFile("folder");
    QTest::newRow("larger than 1 MiB")
        << ConfigCase{withS3() + QByteArray(1024 * 1024, ' '), true, false,
                      "Config file is larger than 1048576 bytes: ", ""};
    QTest::newRow("1 MiB with padding")
        << ConfigCase{withS3() + QByteArray(1024 * 1024 - withS3().size(), ' ')};
    // A wrong type names the key and the type expected.
    QTest::newRow("bucket as number")
        << ConfigCase{R"({"aws_s3_settings": {"bucket_name": 7, "region": "r",
                      "access_key_id": "a", "secret_access_key": "s"}})",
                      true, false,
                      "Wrong type for bucket_name in aws_s3_settings: expected a string", ""};
    QTest::newRow("secret as list")
        << ConfigCase{R"({"aws_s3_settings": {"bucket_name": "b", "region": "r",
                      "access_key_id": "a", "secret_access_key": ["s"]}})",
                      true, false,
                      "Wrong type for secret_access_key in aws_s3_settings: expected a string", ""};
    QTest::newRow("s3 section as list")
        << ConfigCase{R"({"aws_s3_settings": ["b"]})", true, false,
                      "Wrong type for aws_s3_settings in config: expected an object", ""};
    QTest::newRow("auto_retry as text warns") << [] {
        ConfigCase c{withS3(R"("machine_settings": {"auto_retry": "yes"})")};
        c.autoRetry = false;
        c.warning = "Wrong type for auto_retry in machine_settings: expected a boolean";
        return c;
    }();
    QTest::newRow("dynamo table as number warns") << [] {
        ConfigCase c{withS3(R"("aws_dynamodb_settings": {"table_name": 5, "region": "eu",
            "access_key_id": "a", "secret_access_key": "s"})")};
        c.dynamoRegion = "eu";
        c.warning = "Wrong type for table_name in aws_dynamodb_settings: expected a string";
        return c;
    }();
}

static QStringList s_warnings;
static void collectWarning(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg)
        s_warnings << message;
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
    if (c.special == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    if (c.special == "folder")
        QVERIFY(QDir(temp.path()).mkdir("key.json"));
    ConfigManager config;
    s_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectWarning);
    const bool loaded = config.loadConfig(path);
    qInstallMessageHandler(previous);
    QCOMPARE(loaded, c.loaded);
    if (!c.warning.isEmpty())
        QVERIFY2(s_warnings.contains(c.warning), qPrintable(s_warnings.join('\n')));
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
