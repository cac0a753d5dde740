/*
 * Works out the program's folders and converts between local paths and file URLs. The first
 * instance() call fixes the base paths and creates the data, events and logs directories; the
 * application object must exist by then. Event and session folders are computed from sanitised
 * names on each call, and these getters create nothing, so a caller that writes there makes the
 * folder first, for instance with ensureDirectory().
 */
#include "apppaths.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

AppPaths &AppPaths::instance()
{
    // C++ runs this initialisation once even when threads race; the others wait until the
    // constructor, with its directory creation, is done.
    static AppPaths paths;
    return paths;
}

AppPaths::AppPaths()
{
    initialize();
}

void AppPaths::initialize()
{
    // Qt can only answer this while a QCoreApplication exists, which is why instance() must not be
    // called earlier. Data, configuration and logs all hang on this path.
    m_appDir = QCoreApplication::applicationDirPath();
    const QString dataDir = QDir(m_appDir).filePath("data");
    m_databasePath = QDir(dataDir).filePath("photobooth.db");
    m_configPath = QDir(m_appDir).filePath("key.json");
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    m_eventsBaseDir = QDir(pictures).filePath("Viroridizi/Events");
    m_logsDir = QDir(m_appDir).filePath("logs");

    qDebug() << "AppPaths initialized:";
    qDebug() << "  App Directory:" << m_appDir;
    qDebug() << "  Database:" << m_databasePath;
    qDebug() << "  Config:" << m_configPath;
    qDebug() << "  Events Base:" << m_eventsBaseDir;
    qDebug() << "  Logs:" << m_logsDir;

    QString error;
    // A failed creation is only logged: the paths stay set and start-up goes on, so later file
    // access must handle a missing folder.
    if (!ensureDirectory(QFileInfo(m_databasePath).absolutePath(), &error))
        qCritical() << "Failed to create data directory:" << error;
    if (!ensureDirectory(m_eventsBaseDir, &error))
        qWarning() << "Failed to create events base directory:" << error;
    if (!ensureDirectory(m_logsDir, &error))
        qWarning() << "Failed to create logs directory:" << error;
}

QString AppPaths::tempDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::TempLocation);
}

QString AppPaths::eventDir(const QString &eventName) const
{
    // Names that sanitise alike share one folder: "Gala 1" and "Gala_1" both give "Gala_1".
    return QDir(m_eventsBaseDir).filePath(sanitizeEventName(eventName));
}

QString AppPaths::originalsDir(const QString &eventName) const
{
    return QDir(eventDir(eventName)).filePath("Originals");
}

QString AppPaths::finalDir(const QString &eventName) const
{
    return QDir(eventDir(eventName)).filePath("Final");
}

QString AppPaths::layoutsDir(const QString &eventName) const
{
    return QDir(eventDir(eventName)).filePath("Layouts");
}

QString AppPaths::backgroundsDir(const QString &eventName) const
{
    return QDir(eventDir(eventName)).filePath("Backgrounds");
}

QString AppPaths::printoutDir(const QString &eventName) const
{
    return QDir(eventDir(eventName)).filePath("printout");
}

static QString localDataDir()
{
    // Qt builds this path from the application and organisation names in force at the time of the
    // call.
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

QString AppPaths::sessionRecordingDir(const QString &sessionId)
{
    // The id is sanitised before it joins the path, so separators in it cannot add folder levels.
    return QDir(localDataDir())
        .filePath(QStringLiteral("session_recordings/%1").arg(sanitizeEventName(sessionId)));
}

QString AppPaths::sessionTimelapseDir(const QString &sessionId)
{
    return QDir(localDataDir())
        .filePath(QStringLiteral("session_timelapse/%1").arg(sanitizeEventName(sessionId)));
}

static const QStringList &reservedDeviceNames()
{
    // Built once, thread-safely, on first use.
    static const QStringList names = [] {
        QStringList list{"CON", "PRN", "AUX", "NUL"};
        for (int i = 1; i <= 9; ++i)
            list << QStringLiteral("COM%1").arg(i);
        for (int i = 1; i <= 9; ++i)
            list << QStringLiteral("LPT%1").arg(i);
        return list;
    }();
    return names;
}

// The order matters: characters are replaced or removed first, then the ends are cleaned, and only
// then is the result tested for being empty or reserved. "Summer: Gala.." becomes "Summer_Gala",
// while ".." loses both dots and becomes "Unnamed_Event".
QString AppPaths::sanitizeEventName(const QString &name)
{
    static constexpr int kMaxLength = 100;
    QString result = name;
    result.replace(' ', '_');
    for (QChar forbidden : QStringLiteral("<>:\"/\\|?*"))
        result.remove(forbidden);
    // Spaces are underscores by now, so this takes off only other whitespace such as tabs and line
    // breaks.
    result = result.trimmed();
    while (result.startsWith('.'))
        result.remove(0, 1);
    while (result.endsWith('.'))
        result.chop(1);
    if (result.isEmpty())
        result = QStringLiteral("Unnamed_Event");

    // Windows reserves device names with an extension too, so only the part before the first dot
    // is compared: "con.txt" has the stem "CON" and becomes "Event_con.txt".
    const QString stem = result.section('.', 0, 0).toUpper();
    if (reservedDeviceNames().contains(stem))
        result.prepend(QStringLiteral("Event_"));
    // Done after the prefix is added, so that the prefix counts towards the limit.
    if (result.size() > kMaxLength)
        result.truncate(kMaxLength);
    return result;
}

bool AppPaths::ensureDirectory(const QString &path, QString *errorOut)
{
    QDir dir(path);
    // On success *errorOut is left as it was; callers must go by the return value.
    if (dir.exists())
        return true;
    if (QDir().mkpath(path)) {
        qDebug() << "Created directory:" << path;
        return true;
    }
    const QString message = QStringLiteral("Failed to create directory: %1").arg(path);
    qWarning() << message;
    if (errorOut)
        *errorOut = message;
    return false;
}

QString AppPaths::toLocalPath(const QString &urlOrPath)
{
    if (urlOrPath.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return QUrl(urlOrPath).toLocalFile();
    return urlOrPath;
}

QString AppPaths::toFileUrl(const QString &localPath)
{
    if (localPath.isEmpty())
        return QString();
    return QUrl::fromLocalFile(localPath).toString();
}
