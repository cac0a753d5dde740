// EventManager's background operations: the landing background shared by all
// events and the per-event landing and mode-selection backgrounds.
#include "eventmanager.h"

#include "apppaths.h"
#include "databasemanager.h"
#include "eventmodel.h"
#include "eventslog.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

// Reads and writes the paths of background images: the one shared by all events lives in the app
// setting landing_background, the others in each event's database record. The getters turn a
// stored path into a file URL and give an empty string when nothing is stored. Both per-event
// upload methods go through uploadEventBackground, which copies the image into the event's folder,
// saves the record, refreshes the event model and then signals. The shared setter copies no file,
// so that image has to stay where it is.
bool EventManager::setGlobalLandingBackground(const QString &filePath)
{
    // An empty argument is stored as an empty setting, which the getter reads back as no
    // background, so this is also how the shared background is cleared.
    const QString path = filePath.isEmpty()
                             ? QString()
                             : QDir::toNativeSeparators(AppPaths::toLocalPath(filePath));
    qCDebug(EventsLog::eventManager) << "Setting global landing background:" << path;
    if (!m_databaseManager
        || !m_databaseManager->setAppSetting(QStringLiteral("landing_background"), path))
        return false;
    // Stored directly, so no appSettingChanged; the cache still follows.
    m_settingsCache.insert(QStringLiteral("landing_background"), path);
    return true;
}

QString EventManager::getGlobalLandingBackground()
{
    const QString stored =
        m_databaseManager ? m_databaseManager->getAppSetting(QStringLiteral("landing_background"))
                          : QString();
    return stored.isEmpty() ? QString() : AppPaths::toFileUrl(AppPaths::toLocalPath(stored));
}

QString EventManager::getLandingBackground(int eventId)
{
    const EventData event = m_databaseManager ? m_databaseManager->getEvent(eventId) : EventData();
    // An id of 0 stands for no event. It also covers a missing database manager, because the
    // default EventData above has to carry that id.
    if (event.id == 0 || event.landingBackground.isEmpty())
        return QString();
    return AppPaths::toFileUrl(AppPaths::toLocalPath(event.landingBackground));
}

QString EventManager::getModeSelectionBackground(int eventId)
{
    const EventData event = m_databaseManager ? m_databaseManager->getEvent(eventId) : EventData();
    if (event.id == 0 || event.modeSelectionBackground.isEmpty())
        return QString();
    return AppPaths::toFileUrl(AppPaths::toLocalPath(event.modeSelectionBackground));
}

bool EventManager::uploadLandingBackground(int eventId, const QString &filePath)
{
    return uploadEventBackground(eventId, filePath, true);
}

bool EventManager::uploadModeSelectionBackground(int eventId, const QString &filePath)
{
    return uploadEventBackground(eventId, filePath, false);
}

bool EventManager::uploadEventBackground(int eventId, const QString &filePath, bool landing)
{
    EventData event = m_databaseManager ? m_databaseManager->getEvent(eventId) : EventData();
    if (event.id == 0) {
        emit error(QStringLiteral("Event not found"));
        return false;
    }
    // The event's own folder as stored: a renamed event keeps it.
    const QString folder = QDir(eventFolderOf(event)).filePath(QStringLiteral("Backgrounds"));
    QString folderError;
    if (!AppPaths::ensureDirectory(folder, &folderError)) {
        emit error(QStringLiteral("Failed to create Backgrounds directory: ") + folderError);
        return false;
    }
    const QString source = AppPaths::toLocalPath(filePath);
    if (source.isEmpty() || !QFileInfo(source).isFile()) {
        emit error(QStringLiteral("Source file not found: ") + source);
        return false;
    }
    // The target name is fixed; only the source's suffix (no separators) joins it.
    const QString base = landing ? QStringLiteral("landing_bg.%1")
                                 : QStringLiteral("mode_selection_bg.%1");
    // For a landing image party.PNG the target is Backgrounds/landing_bg.PNG: suffix() keeps the
    // case and takes just the part after the last dot.
    const QString target = QDir(folder).filePath(base.arg(QFileInfo(source).suffix()));
    // QFile::copy does not overwrite, so an earlier background with the same name has to go first.
    if (QFileInfo::exists(target))
        QFile::remove(target);
    if (!QFile::copy(source, target)) {
        emit error(QStringLiteral("Failed to copy background file"));
        return false;
    }
    if (landing)
        event.landingBackground = target;
    else
        event.modeSelectionBackground = target;
    // The pointer needs no second check here: without a database manager the id test at the top
    // has already returned.
    if (!m_databaseManager->updateEvent(event)) {
        emit error(QStringLiteral("Failed to update event in database"));
        return false;
    }
    // Refreshed after the record is saved and before the signal, so slots on backgroundUploaded
    // run once the model has been told to reload.
    m_eventModel->refresh();
    emit backgroundUploaded(eventId,
                            landing ? QStringLiteral("landing") : QStringLiteral("modeSelection"));
    emit error(landing ? QStringLiteral("Landing background uploaded successfully!")
                       : QStringLiteral("Mode Selection background uploaded successfully!"));
    return true;
}
