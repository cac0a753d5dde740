#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// Booth sessions as the HTTP bridge uses them, typed. SessionManagerBridge implements it over
// the real manager; tests hand in a stand-in. A QObject,
// so the bridge sees it go with the manager it wraps.
class BridgeSessions : public QObject
{
public:
    using QObject::QObject;

    // The new session's id, or "" when none was created.
    virtual QString createSession(int eventId, const QString &hwid) = 0;
    virtual QVariantMap getSessionInfo(const QString &sessionId) = 0;
    virtual QStringList getSessionPhotos(const QString &sessionId) = 0;
};
