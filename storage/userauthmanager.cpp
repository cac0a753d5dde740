#include "userauthmanager.h"

#include "databasemanager.h"

UserAuthManager::UserAuthManager(DatabaseManager *database, QObject *parent)
    : QObject(parent), m_database(database)
{
}

QString UserAuthManager::registerUser(const QString &, const QString &, const QString &)
{
    return {};
}
QString UserAuthManager::loginUser(const QString &, const QString &) { return {}; }
void UserAuthManager::logout() {}
bool UserAuthManager::restoreSession() { return false; }
QString UserAuthManager::hashPassword(const QString &) { return {}; }
void UserAuthManager::saveSession() {}
void UserAuthManager::clearSavedSession() {}
