/*
 * Brings an event's cloud data onto this machine: layout images, settings assets and staff
 * entries. applyLayouts and downloadAsset check an address and hand it to fetch, which returns at
 * once and runs a callback when the download succeeds. The callback writes the file and then emits
 * a signal, so listeners hear of it after the file is in place. m_downloading holds the target
 * paths under way and stops a second download to the same file. applyLayouts also deletes local
 * cloud layouts missing from the list, while mergeStaff only adds and updates.
 */
#include "cloudeventsync.h"

#include "apppaths.h"
#include "databasemanager.h"
#include "cloudlog.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSaveFile>

namespace {
// QSaveFile writes to a temporary file and replaces the target in commit, so a failure leaves an
// existing file intact and a reader does not meet half a file.
bool writeAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
} // namespace

CloudEventSync::CloudEventSync(QObject *parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
{
}

QString CloudEventSync::eventFolderFor(const QString &rawPath)
{
    // No raw folder: no event folder (never the root or the working directory).
    if (rawPath.trimmed().isEmpty())
        return QString();
    // cleanPath drops a trailing slash; with it, fileName would be empty and the test below would
    // miss "Originals".
    const QFileInfo info(QDir::cleanPath(AppPaths::toLocalPath(rawPath)));
    // "/events/A/Originals" gives "/events/A", while "/events/A" is returned as it is. The
    // comparison is case-sensitive.
    if (info.fileName() == QLatin1String("Originals"))
        return info.path();
    return info.filePath();
}

QString CloudEventSync::cloudLayoutFileName(const QString &id)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_-]+$"));
    // Only the first eight characters enter the name, so only they are checked: "ab12cd34-9f"
    // gives "cloud_ab12cd34.png". They must be enough to tell the layouts of an event apart.
    const QString part = id.left(8);
    // Slashes and dots are refused, so an id cannot lead out of the Layouts folder.
    if (!allowed.match(part).hasMatch())
        return QString();
    return QStringLiteral("cloud_%1.png").arg(part);
}

bool CloudEventSync::assetAddressAllowed(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    // Plain http only to this machine (test and LAN-less set-ups).
    if (url.host() == QLatin1String("localhost"))
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

QString CloudEventSync::assetSuffix(const QUrl &url)
{
    static const QRegularExpression shortAlnum(QStringLiteral("^[A-Za-z0-9]{1,5}$"));
    // Works on the path alone, so a query does not disturb it: "/a/logo.webp?v=2" gives "webp". A
    // name without a dot, or with a suffix longer than five characters, gives "png".
    const QString name = url.path(QUrl::FullyDecoded).section(QLatin1Char('/'), -1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot < 0 ? QString() : name.mid(dot + 1);
    return shortAlnum.match(suffix).hasMatch() ? suffix : QStringLiteral("png");
}

void CloudEventSync::fetch(const QUrl &url, const QString &what, const QString &target,
                           Finished onSuccess)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(m_downloadTimeoutMs);
    // Redirects are followed, but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = m_network->get(request);
    m_downloading.insert(target);
    connect(reply, &QNetworkReply::finished, this, [this, reply, what, target, onSuccess] {
        reply->deleteLater();
        // Removed before the result is checked, so a failed download can be started again by a
        // later call.
        m_downloading.remove(target);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A reply without an HTTP status reads as 0 and is refused too. On failure onSuccess is
        // not called and nothing is retried here.
        if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
            qCWarning(CloudLog::eventManager).noquote()
                << what << reply->errorString() << "(HTTP" << status << ")";
            return;
        }
        onSuccess(reply->readAll());
    });
}

void CloudEventSync::applyLayouts(int eventId, const QString &eventFolder,
                                  const QJsonArray &layouts, bool eventKnown)
{
    if (eventFolder.isEmpty()) {
        qCWarning(CloudLog::eventManager)
            << "onCloudLayoutsFetched: event has no folder, id" << eventId;
        return;
    }
    const QString layoutsDir = eventFolder + QStringLiteral("/Layouts");
    QDir().mkpath(layoutsDir);

    QSet<QString> keep;
    for (const QJsonValue &value : layouts) {
        const QJsonObject layout = value.toObject();
        const QString id = layout.value(QStringLiteral("id")).toString();
        if (id.isEmpty())
            continue;
        const QString fileName = cloudLayoutFileName(id);
        if (fileName.isEmpty()) {
            qCWarning(CloudLog::eventManager).noquote()
                << "onCloudLayoutsFetched: skip layout with "
                   "unusable id"
                << id;
            continue;
        }
        // Entered before the checks below, so a listed layout keeps its local file even when its
        // address is missing or refused.
        keep.insert(fileName);
        const QString pngUrl = layout.value(QStringLiteral("png_url")).toString();
        const QJsonObject metadata = layout.value(QStringLiteral("layout_json")).toObject();
        const QString target = layoutsDir + QLatin1Char('/') + fileName;
        // A file already present is left as it is. Empty metadata also skips the layout, since
        // there would be no side file to write.
        if (pngUrl.isEmpty() || metadata.isEmpty() || QFileInfo::exists(target)
            || m_downloading.contains(target))
            continue;
        const QUrl url(pngUrl);
        if (!assetAddressAllowed(url)) {
            qCWarning(CloudLog::eventManager).noquote()
                << "onCloudLayoutsFetched: address not allowed" << pngUrl;
            continue;
        }
        // The callback runs after this method has returned, so it captures its values by copy.
        fetch(url, QStringLiteral("onCloudLayoutsFetched: download failed"), target,
              [this, target, metadata, eventId](const QByteArray &body) {
                  // Cuts the four characters of ".png": "cloud_ab12cd34.png" becomes
                  // "cloud_ab12cd34.json".
                  const QString sideFile = target.left(target.size() - 4) + QStringLiteral(".json");
                  // Side file first: a layout never appears without it.
                  if (!writeAtomically(sideFile,
                                       QJsonDocument(metadata).toJson(QJsonDocument::Indented))
                      || !writeAtomically(target, body)) {
                      qCWarning(CloudLog::eventManager).noquote()
                          << "onCloudLayoutsFetched: cannot write" << target;
                      // The side file is taken back only when no image stands beside it; an image
                      // already there still needs its side file.
                      if (!QFileInfo::exists(target))
                          QFile::remove(sideFile);
                      return;
                  }
                  qCDebug(CloudLog::eventManager).noquote() << "Cloud layout downloaded:" << target;
                  emit layoutsChanged(eventId);
              });
    }

    // For an event the cloud does not know, a missing layout is no sign of deletion, so nothing is
    // removed. For a known event an empty list removes all cloud layouts.
    if (!eventKnown)
        return;
    bool removed = false;
    // The name pattern limits the clean-up to downloaded layouts; other files in the folder stay.
    const QStringList files =
        QDir(layoutsDir).entryList(QStringList{QStringLiteral("cloud_*.png")}, QDir::Files);
    for (const QString &file : files) {
        if (keep.contains(file))
            continue;
        const QString path = layoutsDir + QLatin1Char('/') + file;
        // The image goes first, and the side file only if that worked, so an image that cannot be
        // deleted keeps its metadata.
        if (QFile::remove(path)) {
            QFile::remove(path.left(path.size() - 4) + QStringLiteral(".json"));
            qCDebug(CloudLog::eventManager).noquote()
                << "Cloud layout removed (đã xoá trên web):" << file;
            removed = true;
        } else {
            qCWarning(CloudLog::eventManager).noquote()
                << "onCloudLayoutsFetched: cannot remove" << path;
        }
    }
    // One signal covers the whole clean-up, while each finished download emits its own.
    if (removed)
        emit layoutsChanged(eventId);
}

// Unlike applyLayouts this does not look for an existing file: each call fetches again and
// replaces the target, unless a download to the same path is under way.
void CloudEventSync::downloadAsset(const QString &key, const QString &address,
                                   const QString &targetPath)
{
    const QUrl url(address);
    if (!assetAddressAllowed(url)) {
        qCWarning(CloudLog::eventManager).noquote()
            << "onCloudSettingsFetched: address not allowed for" << key;
        return;
    }
    if (m_downloading.contains(targetPath))
        return;
    fetch(url, QStringLiteral("onCloudSettingsFetched: download failed for %1").arg(key),
          targetPath, [this, key, address, targetPath](const QByteArray &body) {
              if (!writeAtomically(targetPath, body)) {
                  qCWarning(CloudLog::eventManager).noquote()
                      << "onCloudSettingsFetched: cannot write" << targetPath;
                  return;
              }
              qCDebug(CloudLog::eventManager).noquote()
                  << "Cloud asset downloaded:" << key << "->" << targetPath;
              emit assetStored(key, targetPath, address);
          });
}

void CloudEventSync::mergeStaff(DatabaseManager *database, const QJsonArray &staff)
{
    // An empty list changes nothing; local employees missing from the cloud list are kept in every
    // case.
    if (!database || staff.isEmpty())
        return;
    // The upper-cased prefix is the key that matches local and cloud entries, so "ab" and "AB" are
    // the same person.
    QHash<QString, int> idByPrefix;
    const QVariantList employees = database->getEmployees();
    for (const QVariant &row : employees) {
        const QVariantMap map = row.toMap();
        const QString prefix = map.value(QStringLiteral("prefix")).toString().toUpper();
        if (!prefix.isEmpty())
            idByPrefix.insert(prefix, map.value(QStringLiteral("id")).toInt());
    }
    for (const QJsonValue &value : staff) {
        const QJsonObject member = value.toObject();
        const QString fullName = member.value(QStringLiteral("full_name")).toString().trimmed();
        const QString prefix =
            member.value(QStringLiteral("prefix")).toString().trimmed().toUpper();
        const QString passHash = member.value(QStringLiteral("pass_hash")).toString();
        // Incomplete entries are skipped whole, so an empty name or hash does not overwrite a
        // stored one.
        if (fullName.isEmpty() || prefix.isEmpty() || passHash.isEmpty())
            continue;
        if (idByPrefix.contains(prefix)) {
            const int id = idByPrefix.value(prefix);
            database->updateEmployeeName(id, fullName);
            // The hash is passed on as received; no hashing takes place here.
            database->updateEmployeePassword(id, passHash);
        } else {
            const int id = database->createEmployee(fullName, prefix, passHash);
            // Remembers the new id, so a second entry with the same prefix in this list updates
            // the employee instead of creating another. An id of 0 or less is treated as a failed
            // creation.
            if (id > 0)
                idByPrefix.insert(prefix, id);
        }
    }
}
