#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>

class DatabaseManager;
class QNetworkAccessManager;

// The file side of an event's cloud configuration: downloads cloud layouts
// into the event's Layouts folder (removing those no longer listed), downloads
// setting assets into CloudAssets, and merges the cloud staff list. Every
// download has a time limit, is written to a temporary file and put in place
// only after a 2xx answer, so a failed or error-page download never replaces
// a good file. GUI thread only.
class CloudEventSync : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSettingsAnswerTimeoutMs = 12000;
    static constexpr int kDownloadTimeoutMs = 60000;

    explicit CloudEventSync(QObject *parent = nullptr);

    // The folder above an event's raw photos ("Originals" is stepped over).
    static QString eventFolderFor(const QString &rawPath);
    // "cloud_" + the first 8 characters of the id + ".png"; "" when that part
    // holds anything but letters, digits, "-" and "_".
    static QString cloudLayoutFileName(const QString &id);
    // https, or plain http to a loopback host.
    static bool assetAddressAllowed(const QUrl &url);
    // Suffix of the address's file name: 1 to 5 letters or digits, else "png".
    static QString assetSuffix(const QUrl &url);

    // Downloads the listed layouts that are missing and, when the event is
    // known, removes cloud layouts that are no longer listed.
    void applyLayouts(int eventId, const QString &eventFolder, const QJsonArray &layouts,
                      bool eventKnown);
    // Downloads one asset to targetPath; assetStored follows a stored file.
    void downloadAsset(const QString &key, const QString &address, const QString &targetPath);
    // Updates employees whose prefix matches, creates the others.
    static void mergeStaff(DatabaseManager *database, const QJsonArray &staff);

    void setDownloadTimeoutMs(int ms) { m_downloadTimeoutMs = ms; }

signals:
    // A cloud layout was stored, or at least one was removed.
    void layoutsChanged(int eventId);
    void assetStored(const QString &key, const QString &path, const QString &address);

private:
    using Finished = std::function<void(const QByteArray &body)>;
    // GETs the address; calls onSuccess only for a 2xx answer without error.
    // A failure is logged as "[EventManager] " + what + the reason.
    void fetch(const QUrl &url, const QString &what, const QString &target, Finished onSuccess);

    QNetworkAccessManager *m_network = nullptr;
    QSet<QString> m_downloading; // target paths with a download under way
    int m_downloadTimeoutMs = kDownloadTimeoutMs;
};
