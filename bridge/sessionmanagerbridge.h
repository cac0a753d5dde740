#pragma once

#include "bridgesessions.h"

class SessionManager;

// The bridge's sessions over the real manager. A child of the manager, so it goes when the
// manager goes.
class SessionManagerBridge : public BridgeSessions
{
public:
    explicit SessionManagerBridge(SessionManager *manager);

    QString createSession(int eventId, const QString &hwid) override;
    QVariantMap getSessionInfo(const QString &sessionId) override;
    QStringList getSessionPhotos(const QString &sessionId) override;

private:
    SessionManager *m_manager; // the parent: outlives this object
};
