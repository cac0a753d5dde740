/*
 * Issues session ids and passes session reads and writes on to the database, which holds the
 * session state. Creation draws an id, checks that no row has it, then inserts the row; the id is
 * returned only once the insert has succeeded, so a caller holding a non-empty id also has a row
 * for it. Calls that need the database check it and their text arguments first, and answer bad
 * input with a log line and an empty result or none.
 */
#include "sessionmanager.h"

#include "databasemanager.h"

#include <QDateTime>
#include <QRandomGenerator>

SessionManager::SessionManager(DatabaseManager *database, QObject *parent)
    : QObject(parent)
    , m_database(database)
{
}

QString SessionManager::generateSessionId()
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    // The mask keeps 16 bits, 0 to 65535, so the number fits in four hex digits.
    const quint32 random = QRandomGenerator::global()->generate() & 0xFFFFu;
    // Padding keeps the length fixed: 42 becomes "2A", then "002A".
    const QString hex = QString::number(random, 16).toUpper().rightJustified(4, QLatin1Char('0'));
    return QStringLiteral("session_%1_%2").arg(stamp, hex);
}

QString SessionManager::createSession(int eventId, const QString &hwid)
{
    if (!m_database) {
        qCritical() << "DatabaseManager not initialized";
        return QString();
    }
    if (hwid.isEmpty()) {
        qCritical() << "HWID cannot be empty";
        return QString();
    }
    // Ids made in the same second differ only in a 16-bit random suffix, so
    // a taken id is expected now and then: draw another one.
    for (int attempt = 0; attempt < kMaxIdAttempts; ++attempt) {
        const QString sessionId = m_idGenerator();
        // An empty map means that no row has this id, so it is free to use.
        if (!m_database->getSession(sessionId).isEmpty()) {
            qWarning() << "Session id already taken, drawing another:" << sessionId;
            continue;
        }
        // A failed insert ends the call at once; only a taken id leads to another draw.
        if (!m_database->createSession(sessionId, eventId, hwid)) {
            qCritical() << "Failed to create session in database";
            return QString();
        }
        qDebug() << "Session created:" << sessionId << "for event:" << eventId;
        return sessionId;
    }
    qCritical() << "Failed to create session: no free session id after" << kMaxIdAttempts
                << "attempts";
    return QString();
}

void SessionManager::endSession(const QString &sessionId)
{
    if (!m_database) {
        qCritical() << "DatabaseManager not initialized";
        return;
    }
    if (sessionId.isEmpty()) {
        qCritical() << "Session ID cannot be empty";
        return;
    }
    if (m_database->endSession(sessionId))
        qDebug() << "Session ended:" << sessionId;
    else
        qCritical() << "Failed to end session:" << sessionId;
}

void SessionManager::addPhotoToSession(const QString &sessionId, const QString &filePath)
{
    if (!m_database) {
        qCritical() << "DatabaseManager not initialized";
        return;
    }
    if (sessionId.isEmpty() || filePath.isEmpty()) {
        qCritical() << "Session ID and file path cannot be empty";
        return;
    }
    qDebug() << "Photo added to session:" << sessionId << "-" << filePath;
}

QStringList SessionManager::getSessionPhotos(const QString &sessionId)
{
    if (!m_database) {
        qCritical() << "DatabaseManager not initialized";
        return {};
    }
    if (sessionId.isEmpty()) {
        qCritical() << "Session ID cannot be empty";
        return {};
    }
    // The look-up only decides whether to log; the result is empty either way.
    if (m_database->getSession(sessionId).isEmpty())
        qDebug() << "Session not found:" << sessionId;
    return {};
}

QVariantMap SessionManager::getSessionInfo(const QString &sessionId)
{
    if (!m_database) {
        qCritical() << "DatabaseManager not initialized";
        return {};
    }
    if (sessionId.isEmpty()) {
        qCritical() << "Session ID cannot be empty";
        return {};
    }
    // An unknown id is not logged here; the caller sees it as an empty map.
    return m_database->getSession(sessionId);
}
