#pragma once

#include "storagemaps.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class DatabaseManager;

// Makes booth session ids ("session_yyyyMMdd_HHmmss_XXXX"), opens and closes
// the matching `sessions` rows and answers look-ups. Published as
// "sessionManager". GUI thread only; holds no per-session state.
class SessionManager : public QObject
{
    Q_OBJECT

public:
    explicit SessionManager(DatabaseManager *database, QObject *parent = nullptr);

    // A new session id with its row, or "" on any failure.
    Q_INVOKABLE QString createSession(int eventId, const QString &hwid);
    Q_INVOKABLE void endSession(const QString &sessionId);
    // Only logs: the session's photos are recorded by the session save.
    Q_INVOKABLE void addPhotoToSession(const QString &sessionId, const QString &filePath);
    // Always empty; logs when the session does not exist.
    Q_INVOKABLE QStringList getSessionPhotos(const QString &sessionId);
    Q_INVOKABLE QVariantMap getSessionInfo(const QString &sessionId);

    // "session_" + local "yyyyMMdd_HHmmss" + "_" + four upper-case hex digits.
    static QString generateSessionId();

    // Attempts at a free id before createSession gives up.
    static constexpr int kMaxIdAttempts = 16;
    // Tests replace the id source to force collisions.
    void setIdGenerator(std::function<QString()> generator)
    {
        m_idGenerator = std::move(generator);
    }

private:
    DatabaseManager *m_database = nullptr; // not owned; may be null
    std::function<QString()> m_idGenerator = &SessionManager::generateSessionId;
};
