#include "sessionmanager.h"

#include "databasemanager.h"

SessionManager::SessionManager(DatabaseManager *database, QObject *parent)
    : QObject(parent), m_database(database)
{
}

QString SessionManager::createSession(int, const QString &) { return {}; }
void SessionManager::endSession(const QString &) {}
void SessionManager::addPhotoToSession(const QString &, const QString &) {}
QStringList SessionManager::getSessionPhotos(const QString &) { return {}; }
QVariantMap SessionManager::getSessionInfo(const QString &) { return {}; }
QString SessionManager::generateSessionId() { return {}; }
