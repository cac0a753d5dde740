/*
 * Loads the program's JSON settings into members that the getters return. loadConfig() reads the
 * file within a size bound, parses it and hands each section to its own parse method. The S3
 * section is required and any fault in it fails the load; the DynamoDB, machine and web-service
 * sections are optional and their faults are only reported. Values go straight into the members
 * while parsing, so rely on the getters only when isLoaded() is true. Nothing here locks, so load
 * before other threads read.
 */
#include "configmanager.h"

#include "apppaths.h"
#include "corelog.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStringList>

ConfigManager *ConfigManager::instance()
{
    // Made on the first call and never deleted, so the pointer stays valid until the process ends.
    static ConfigManager *config = new ConfigManager;
    return config;
}

ConfigManager::ConfigManager(QObject *parent)
    : QObject(parent)
{
}

// Only records and logs the reason; resetting m_loaded is left to loadConfig(). A later successful
// load does not clear the text, so lastError() alone does not tell whether loading failed.
void ConfigManager::fail(const QString &message)
{
    m_lastError = message;
    qCritical() << message;
}

static QString textOf(const QJsonObject &object, const QString &key)
{
    // A missing key reads as empty too. Callers that must tell these cases apart use
    // firstMissing() and wrongType() beforehand.
    return object.value(key).toString(); // non-strings read as empty text
}

static QString typeName(QJsonValue::Type type)
{
    // Covers the types the callers expect. A newly expected type needs its own case, or the
    // message will say "a string".
    switch (type) {
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    default:
        return QStringLiteral("a string");
    }
}

// The message for a present value of the wrong JSON type, or an empty text.
static QString wrongType(const QJsonObject &section, const QString &sectionName, const QString &key,
                         QJsonValue::Type expected)
{
    // An absent key is no type error; firstMissing() reports those where a key is required. A JSON
    // null does count as present, so it is reported when a string is expected.
    if (!section.contains(key) || section.value(key).type() == expected)
        return QString();
    return QStringLiteral("Wrong type for %1 in %2: expected %3")
        .arg(key, sectionName, typeName(expected));
}

// Both output pointers are written without a check and must not be null.
bool ConfigManager::readConfigFile(const QString &path, QByteArray *bytes, QString *error)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        *error = QStringLiteral("Failed to open config file: %1").arg(path);
        return false;
    }
    // Tested before open(), because opening a FIFO can already block. QFileInfo follows symbolic
    // links, so a link to a regular file is accepted.
    if (!info.isFile()) {
        *error = QStringLiteral("Config file is not a regular file: %1").arg(path);
        return false;
    }
    if (info.size() > kMaxConfigBytes) {
        *error = QStringLiteral("Config file is larger than %1 bytes: %2")
                     .arg(kMaxConfigBytes)
                     .arg(path);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Failed to open config file: %1").arg(path);
        return false;
    }
    // Read no more than the bound even if the file grew since the check.
    *bytes = file.read(kMaxConfigBytes + 1);
    // The one extra byte requested above reveals an oversized file: 1048576 bytes pass, while
    // 1048577 are refused.
    if (bytes->size() > kMaxConfigBytes) {
        *error = QStringLiteral("Config file is larger than %1 bytes: %2")
                     .arg(kMaxConfigBytes)
                     .arg(path);
        // Keeps the caller from using a cut-off document.
        bytes->clear();
        return false;
    }
    // An empty file also gets this far; loadConfig() then rejects it as a JSON parse error.
    return true;
}

bool ConfigManager::loadConfig(const QString &path)
{
    QString filePath = path;
    // Relative paths count from the program's folder, not the working directory, so the result
    // does not depend on where the program was started.
    if (QDir::isRelativePath(filePath))
        filePath = AppPaths::instance().appDir() + QLatin1Char('/') + filePath;
    qDebug() << "Loading configuration from:" << filePath;

    QByteArray bytes;
    QString readError;
    if (!readConfigFile(filePath, &bytes, &readError)) {
        fail(readError);
        // Each failing exit resets the flag, so a failed reload also withdraws an earlier success.
        m_loaded = false;
        return false;
    }
    // These three bytes are the UTF-8 byte order mark that some editors put before the text; JSON
    // proper starts after it.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (document.isNull()) {
        fail(QStringLiteral("JSON parse error: %1").arg(parseError.errorString()));
        m_loaded = false;
        return false;
    }
    // A top-level array is valid JSON but has no sections; as an empty object it is reported as
    // lacking aws_s3_settings.
    const QJsonObject root = document.isObject() ? document.object() : QJsonObject();

    if (!root.contains(QLatin1String("aws_s3_settings"))) {
        fail(QStringLiteral("Missing aws_s3_settings in config"));
        m_loaded = false;
        return false;
    }
    // toObject() turns any other type into an empty object, so without this check a section given
    // as text would be reported as missing bucket_name.
    const QString sectionType = wrongType(root, QStringLiteral("config"),
                                          QStringLiteral("aws_s3_settings"), QJsonValue::Object);
    if (!sectionType.isEmpty()) {
        fail(sectionType);
        m_loaded = false;
        return false;
    }
    // parseS3Settings() has already called fail() with the exact reason, so only the flag is reset
    // here.
    if (!parseS3Settings(root.value(QLatin1String("aws_s3_settings")).toObject())) {
        m_loaded = false;
        return false;
    }
    // The results of the optional sections are ignored on purpose of loading without them. A
    // missing DynamoDB key still sets lastError() although the load succeeds, and an absent
    // section leaves its members as they were.
    if (root.contains(QLatin1String("aws_dynamodb_settings")))
        parseDynamoDBSettings(root.value(QLatin1String("aws_dynamodb_settings")).toObject());
    if (root.contains(QLatin1String("machine_settings")))
        parseMachineSettings(root.value(QLatin1String("machine_settings")).toObject());
    if (root.contains(QLatin1String("license_server")))
        parseWebServiceSettings(root.value(QLatin1String("license_server")).toObject());

    m_loaded = true;
    // Only names and regions are printed below. Keep access keys, secrets and the machine token
    // out of these lines.
    qDebug() << "Configuration loaded successfully";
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
    // Tests presence only, so a null or empty value passes. The order of the keys decides which
    // one is named when several are missing.
    for (const QString &key : keys) {
        if (!section.contains(key))
            return key;
    }
    return QString();
}

// Required by the S3 and DynamoDB sections alike; a key added here becomes mandatory in both.
static const QStringList kCredentialKeys{QStringLiteral("region"), QStringLiteral("access_key_id"),
                                         QStringLiteral("secret_access_key")};

// Checks in three steps, each with its own message: keys present, types right, values not empty.
// The members are assigned before the last step, because it tests them.
bool ConfigManager::parseS3Settings(const QJsonObject &section)
{
    const QString missing = firstMissing(section, QStringList{"bucket_name"} + kCredentialKeys);
    if (!missing.isEmpty()) {
        fail(QStringLiteral("Missing %1 in aws_s3_settings").arg(missing));
        return false;
    }
    // A number or a list is not an empty value: say which key is wrong.
    for (const QString &key :
         QStringList{"bucket_name"} + kCredentialKeys + QStringList{"endpoint"}) {
        // The endpoint is in this list but not among the required keys: it may be absent, but if
        // present it must be a string.
        const QString message = wrongType(section, QStringLiteral("aws_s3_settings"), key,
                                          QJsonValue::String);
        if (!message.isEmpty()) {
            fail(message);
            return false;
        }
    }
    m_s3BucketName = textOf(section, "bucket_name");
    m_s3Region = textOf(section, "region");
    m_s3AccessKeyId = textOf(section, "access_key_id");
    m_s3SecretAccessKey = textOf(section, "secret_access_key");
    m_s3Endpoint = textOf(section, "endpoint");
    // The endpoint is left out of this test because it is optional.
    if (m_s3BucketName.isEmpty() || m_s3Region.isEmpty() || m_s3AccessKeyId.isEmpty()
        || m_s3SecretAccessKey.isEmpty()) {
        fail(QStringLiteral("S3 settings contain empty values"));
        return false;
    }
    return true;
}

// Milder than parseS3Settings(): only a missing key returns false. Wrong types and empty values
// are logged and the method still returns true.
bool ConfigManager::parseDynamoDBSettings(const QJsonObject &section)
{
    const QString missing = firstMissing(section, QStringList{"table_name"} + kCredentialKeys);
    if (!missing.isEmpty()) {
        fail(QStringLiteral("Missing %1 in aws_dynamodb_settings").arg(missing));
        return false;
    }
    for (const QString &key :
         QStringList{"table_name"} + kCredentialKeys + QStringList{"endpoint"}) {
        const QString message = wrongType(section, QStringLiteral("aws_dynamodb_settings"), key,
                                          QJsonValue::String);
        if (!message.isEmpty())
            qWarning().noquote() << message;
    }
    // A value of the wrong type is stored as empty text: "region": 5 first gives a type warning
    // and then also triggers the empty-value warning below.
    m_dynamoTableName = textOf(section, "table_name");
    m_dynamoRegion = textOf(section, "region");
    m_dynamoAccessKeyId = textOf(section, "access_key_id");
    m_dynamoSecretAccessKey = textOf(section, "secret_access_key");
    m_dynamoEndpoint = textOf(section, "endpoint");
    // The empty values stay in the members, so code using DynamoDB has to test the getters itself.
    if (m_dynamoTableName.isEmpty() || m_dynamoRegion.isEmpty() || m_dynamoAccessKeyId.isEmpty()
        || m_dynamoSecretAccessKey.isEmpty()) {
        qWarning() << "DynamoDB settings trống — bỏ qua đồng bộ DynamoDB (tùy chọn).";
    }
    return true;
}

// Every key is optional, and an absent one keeps the member's current value; on a first load that
// means retries on and a maximum of 3.
bool ConfigManager::parseMachineSettings(const QJsonObject &section)
{
    const QString name = QStringLiteral("machine_settings");
    for (const QString &message :
         {wrongType(section, name, QStringLiteral("device_name"), QJsonValue::String),
          wrongType(section, name, QStringLiteral("auto_retry"), QJsonValue::Bool),
          wrongType(section, name, QStringLiteral("max_retries"), QJsonValue::Double)}) {
        if (!message.isEmpty())
            qWarning().noquote() << message;
    }
    if (section.contains(QLatin1String("device_name")))
        m_deviceName = textOf(section, "device_name");
    // A value that is not a boolean, such as "yes", gives false and not the member's default of
    // true.
    if (section.contains(QLatin1String("auto_retry")))
        m_autoRetry = section.value(QLatin1String("auto_retry")).toBool(false);
    if (section.contains(QLatin1String("max_retries"))) {
        // toInt() returns the 0 given here for anything that is not a whole number in int range,
        // so 2.5, "5", 0 and -4 all end as 3, while 5 stays 5.
        const int retries = section.value(QLatin1String("max_retries")).toInt(0);
        m_maxRetries = retries < 1 ? 3 : retries;
    }
    return true;
}

bool ConfigManager::parseWebServiceSettings(const QJsonObject &section)
{
    const QString message = wrongType(section, QStringLiteral("license_server"),
                                      QStringLiteral("base_url"), QJsonValue::String);
    if (!message.isEmpty())
        qWarning().noquote() << message;
    QString baseUrl = textOf(section, "base_url");
    // Trailing slashes go so that a path starting with "/" can be appended without doubling them:
    // "host/api//" becomes "host/api". A value of "/" alone becomes empty and counts as not
    // configured.
    while (baseUrl.endsWith(QLatin1Char('/')))
        baseUrl.chop(1);
    m_webServiceBaseUrl = baseUrl;
    // Depends on the address alone; a missing token does not change it.
    m_webServiceConfigured = !baseUrl.isEmpty();
    // Trimmed because a space or line break around the token would otherwise become part of the
    // credential.
    m_machineToken = textOf(section, "machine_token").trimmed();
    if (baseUrl.isEmpty())
        qCWarning(CoreLog::configManager) << "license_server section has no base_url in key.json";
    return true;
}
