#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

// Reads key.json once at start-up: object-store and DynamoDB credentials,
// machine settings and the web-service address. Never writes the file.
class ConfigManager : public QObject
{
    Q_OBJECT
public:
    static ConfigManager *instance();
    // Tests build their own; the program uses instance().
    explicit ConfigManager(QObject *parent = nullptr);

    bool loadConfig(const QString &path);

    // Largest key.json accepted: the file holds a few short settings.
    static constexpr qint64 kMaxConfigBytes = 1024 * 1024;
    // Reads a configuration file that must be a regular file of at most
    // kMaxConfigBytes (a FIFO would block start-up, a huge file fill memory).
    // On failure returns false with the reason in *error.
    static bool readConfigFile(const QString &path, QByteArray *bytes, QString *error);

    QString s3BucketName() const { return m_s3BucketName; }
    QString s3Region() const { return m_s3Region; }
    QString s3AccessKeyId() const { return m_s3AccessKeyId; }
    QString s3SecretAccessKey() const { return m_s3SecretAccessKey; }
    // Optional endpoint of an S3-compatible store, with scheme and port.
    QString s3Endpoint() const { return m_s3Endpoint; }
    QString dynamoTableName() const { return m_dynamoTableName; }
    QString dynamoRegion() const { return m_dynamoRegion; }
    QString dynamoAccessKeyId() const { return m_dynamoAccessKeyId; }
    QString dynamoSecretAccessKey() const { return m_dynamoSecretAccessKey; }
    // Optional DynamoDB endpoint (scheme, host, port); empty means AWS.
    QString dynamoEndpoint() const { return m_dynamoEndpoint; }
    QString deviceName() const { return m_deviceName; }
    bool autoRetry() const { return m_autoRetry; }
    int maxRetries() const { return m_maxRetries; }
    QString webServiceBaseUrl() const { return m_webServiceBaseUrl; }
    bool isWebServiceConfigured() const { return m_webServiceConfigured; }
    // Optional "license_server"/"machine_token": the booth's web-service
    // credential; a secret, never logged.
    QString machineToken() const { return m_machineToken; }
    bool isLoaded() const { return m_loaded; }
    QString lastError() const { return m_lastError; }

    bool parseS3Settings(const QJsonObject &section);
    bool parseDynamoDBSettings(const QJsonObject &section);
    bool parseMachineSettings(const QJsonObject &section);
    bool parseWebServiceSettings(const QJsonObject &section);

private:
    void fail(const QString &message);

    QString m_s3BucketName;
    QString m_s3Region;
    QString m_s3AccessKeyId;
    QString m_s3SecretAccessKey;
    QString m_s3Endpoint;
    QString m_dynamoTableName;
    QString m_dynamoRegion;
    QString m_dynamoAccessKeyId;
    QString m_dynamoSecretAccessKey;
    QString m_dynamoEndpoint;
    QString m_deviceName;
    bool m_autoRetry = true;
    int m_maxRetries = 3;
    QString m_webServiceBaseUrl;
    bool m_webServiceConfigured = false;
    QString m_machineToken;
    bool m_loaded = false;
    QString m_lastError;
};
