/*
 * Passes the session calls of the bridge on to the SessionManager, arguments and results
 * unchanged. The manager is used without a check, so it must not be null.
 */
#include "sessionmanagerbridge.h"

#include "sessionmanager.h"

SessionManagerBridge::SessionManagerBridge(SessionManager *manager)
    : BridgeSessions(manager)
    , m_manager(manager)
{
}

QString SessionManagerBridge::createSession(int eventId, const QString &hwid)
{
    return m_manager->createSession(eventId, hwid);
}

QVariantMap SessionManagerBridge::getSessionInfo(const QString &sessionId)
{
    return m_manager->getSessionInfo(sessionId);
}

QStringList SessionManagerBridge::getSessionPhotos(const QString &sessionId)
{
    return m_manager->getSessionPhotos(sessionId);
}
