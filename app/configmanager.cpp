/*
 * Reads the JSON settings file into the fields of one shared object, which main loads before it
 * creates the cloud clients. loadConfig() finds and parses the file, then gives each section to
 * its own parser. The S3 section decides whether the load succeeds; the DynamoDB, machine and web
 * service sections are optional. Fields are not reset first, so a failed load can leave earlier or
 * partly read values behind, and m_loaded tells the outcome of the latest load.
 */
#include "configmanager.h"

#include "apppaths.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QStringList>

ConfigManager *ConfigManager::instance()
{
    // Created on the first call and not deleted, so the pointer stays valid until the process
    // ends.
    static ConfigManager *config = new ConfigManager;
    return config;
}

ConfigManager::ConfigManager(QObject *parent)
    : QObject(parent)
{
}

// Keeps the message and logs it, but leaves m_loaded alone: loadConfig() clears that itself before
// it returns false.
void ConfigManager::fail(const QString &message)
{
    m_lastError = message;
    qCritical() << message;
}

static QString textOf(const QJsonObject &object, const QString &key)
{
    return object.value(key).toString(); // non-strings read as empty text
}

bool ConfigManager::loadConfig(const QString &path)
{
    QString filePath = path;
    // Resolved against the application folder, so the result does not depend on the directory the
    // program was started from.
    if (QDir::isRelativePath(filePath))
        filePath = AppPaths::instance().appDir() + QLatin1Char('/') + filePath;
    qDebug() << "Loading configuration from:" << filePath;

    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        fail(QStringLiteral("Failed to open config file: %1").arg(filePath));
        m_loaded = false;
        return false;
    }
    QByteArray bytes = file.readAll();
    file.close();
    // Drops a UTF-8 byte order mark, three bytes long, so that the parser starts at the JSON text.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (document.isNull()) {
        fail(QStringLiteral("JSON parse error: %1").arg(parseError.errorString()));
        m_loaded = false;
        return false;
    }
    // Valid JSON that is no object, such as an array, becomes an empty root and fails below as a
    // missing S3 section.
    const QJsonObject root = document.isObject() ? document.object() : QJsonObject();

    if (!root.contains(QLatin1String("aws_s3_settings"))) {
        fail(QStringLiteral("Missing aws_s3_settings in config"));
        m_loaded = false;
        return false;
    }
    // A section that is no object reads as an empty one, so the parser reports bucket_name as
    // missing.
    if (!parseS3Settings(root.value(QLatin1String("aws_s3_settings")).toObject())) {
        m_loaded = false;
        return false;
    }
    // The result is not checked: a DynamoDB section with missing keys records an error, yet the
    // load goes on and can still succeed.
    if (root.contains(QLatin1String("aws_dynamodb_settings")))
        parseDynamoDBSettings(root.value(QLatin1String("aws_dynamodb_settings")).toObject());
    if (root.contains(QLatin1String("machine_settings")))
        parseMachineSettings(root.value(QLatin1String("machine_settings")).toObject());
    if (root.contains(QLatin1String("license_server")))
        parseWebServiceSettings(root.value(QLatin1String("license_server")).toObject());

    m_loaded = true;
    qDebug() << "Configuration loaded successfully";
    // Access keys, secret keys and the machine token are left out of these lines; keep them out
    // when adding one.
    qDebug() << "S3 Bucket:" << m_s3BucketName;
    qDebug() << "S3 Region:" << m_s3Region;
    qDebug() << "DynamoDB Table:" << m_dynamoTableName;
    qDebug() << "DynamoDB Region:" << m_dynamoRegion;
    qDebug() << "Device Name:" << m_deviceName;
    const QString rule(52, QLatin1Char('='));
    qWarning().noquote() << rule;
    qWarning() << "SECURITY WARNING: AWS credentials loaded from plain text file";
    qWarning() << "Config file:" << filePath;
    qWarning() << "Ensure aws.json is:";
    qWarning() << "  1. In .gitignore (not committed to version control)";
    qWarning() << "  2. Has restricted file permissions";
    qWarning() << "  3. Not accessible to unauthorized users";
    qWarning() << "Credentials are redacted in logs by Logger system";
    qWarning().noquote() << rule;
    return true;
}

// Returns the first of the keys that the section lacks, or an empty text.
static QString firstMissing(const QJsonObject &section, const QStringList &keys)
{
    // The order of the keys decides which one is reported: a section with only bucket_name and
    // region yields access_key_id.
    for (const QString &key : keys) {
        if (!section.contains(key))
            return key;
    }
    return QString();
}

// Shared by both AWS sections; each parser puts its own bucket or table key in front.
static const QStringList kCredentialKeys{QStringLiteral("region"),
                                         QStringLiteral("access_key_id"),
                                         QStringLiteral("secret_access_key")};

bool ConfigManager::parseS3Settings(const QJsonObject &section)
{
    const QString missing = firstMissing(section, QStringList{"bucket_name"} + kCredentialKeys);
    if (!missing.isEmpty()) {
        fail(QStringLiteral("Missing %1 in aws_s3_settings").arg(missing));
        return false;
    }
    m_s3BucketName = textOf(section, "bucket_name");
    m_s3Region = textOf(section, "region");
    m_s3AccessKeyId = textOf(section, "access_key_id");
    m_s3SecretAccessKey = textOf(section, "secret_access_key");
    m_s3Endpoint = textOf(section, "endpoint");
    // Catches what the key check lets through: "region": 5 is present but reads as empty text. The
    // endpoint may be empty or absent.
    if (m_s3BucketName.isEmpty() || m_s3Region.isEmpty() || m_s3AccessKeyId.isEmpty()
        || m_s3SecretAccessKey.isEmpty()) {
        fail(QStringLiteral("S3 settings contain empty values"));
        return false;
    }
    return true;
}

bool ConfigManager::parseDynamoDBSettings(const QJsonObject &section)
{
    const QString missing = firstMissing(section, QStringList{"table_name"} + kCredentialKeys);
    if (!missing.isEmpty()) {
        fail(QStringLiteral("Missing %1 in aws_dynamodb_settings").arg(missing));
        return false;
    }
    m_dynamoTableName = textOf(section, "table_name");
    m_dynamoRegion = textOf(section, "region");
    m_dynamoAccessKeyId = textOf(section, "access_key_id");
    m_dynamoSecretAccessKey = textOf(section, "secret_access_key");
    m_dynamoEndpoint = textOf(section, "endpoint");
    // Unlike in the S3 section, empty values only bring a warning, and the emptied fields stay
    // stored.
    if (m_dynamoTableName.isEmpty() || m_dynamoRegion.isEmpty() || m_dynamoAccessKeyId.isEmpty()
        || m_dynamoSecretAccessKey.isEmpty()) {
        qWarning() << "DynamoDB settings trống — bỏ qua đồng bộ DynamoDB (tùy chọn).";
    }
    return true;
}

bool ConfigManager::parseMachineSettings(const QJsonObject &section)
{
    // A key that is absent leaves its field as it was, so defaults or earlier values survive.
    if (section.contains(QLatin1String("device_name")))
        m_deviceName = textOf(section, "device_name");
    if (section.contains(QLatin1String("auto_retry")))
        m_autoRetry = section.value(QLatin1String("auto_retry")).toBool(false);
    if (section.contains(QLatin1String("max_retries"))) {
        const int retries = section.value(QLatin1String("max_retries")).toInt(0);
        // Zero, negative, fractional and non-numeric values all end as 3: the text "5" reads as 0
        // and gives 3, while the number 5 stays 5.
        m_maxRetries = retries < 1 ? 3 : retries;
    }
    return true;
}

bool ConfigManager::parseWebServiceSettings(const QJsonObject &section)
{
    QString baseUrl = textOf(section, "base_url");
    // All trailing slashes go: "/api//" ends as "/api". A value of only slashes becomes empty and
    // counts as not configured.
    while (baseUrl.endsWith(QLatin1Char('/')))
        baseUrl.chop(1);
    m_webServiceBaseUrl = baseUrl;
    m_webServiceConfigured = !baseUrl.isEmpty();
    // Surrounding whitespace is cut off; a missing token becomes empty text and does not affect
    // m_webServiceConfigured.
    m_machineToken = textOf(section, "machine_token").trimmed();
    if (baseUrl.isEmpty())
        qWarning() << "[ConfigManager] license_server section has no base_url in key.json";
    return true;
}
