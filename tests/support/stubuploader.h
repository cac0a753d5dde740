/*
 * Answers link and credential queries from plain members and appends upload requests to lists, so
 * nothing here touches a network or reads the files named. An upload request emits nothing by
 * itself: the test calls started(), finished() or failed() when it wants the page to see an
 * outcome. The properties have no notify signal, so a QML binding on them doesn't re-evaluate when
 * a member changes; read them afresh after each action. Call reset() between tests that share one
 * instance, since the lists only grow until cleared.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

// Stand-in of the object-store uploader: the gallery links built on `galleryBase`, the
// network state and credentials a test sets, the self-booth uploads it is asked for
// (`calls`, as "path|hwid|session"), the collages it is asked to upload (`collages`, as
// {path, hwid, eventId, sessionId}) and emitters for the uploader's signals.
class StubUploader : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool online MEMBER m_online)
    Q_PROPERTY(QString accessKey MEMBER m_accessKey)
    Q_PROPERTY(QStringList savedCredentials MEMBER m_saved)
    Q_PROPERTY(QString galleryBase MEMBER m_galleryBase)
    Q_PROPERTY(QStringList calls READ calls)
    Q_PROPERTY(QVariantList collages MEMBER m_collages)
    Q_PROPERTY(QString rawPath MEMBER m_rawPath)
public:
    using QObject::QObject;

    void setGalleryBase(const QString &base) { m_galleryBase = base; }
    QStringList calls() const { return m_calls; }

    Q_INVOKABLE QString buildSessionUrl(const QString &hwid, int eventId,
                                        const QString &sessionId) const
    {
        // The two-string arg() fills %1 and %2 in one pass, then the number and the session take
        // %3 and %4. Hwid "H1", event 7 and session "S7-1" give the base followed by /H1/7/S7-1.
        return QStringLiteral("%1/%2/%3/%4").arg(m_galleryBase, hwid).arg(eventId).arg(sessionId);
    }
    Q_INVOKABLE QString buildEventUrl(const QString &hwid, int eventId) const
    {
        return QStringLiteral("%1/%2/%3").arg(m_galleryBase, hwid).arg(eventId);
    }
    Q_INVOKABLE void uploadSelfBoothPhoto(const QString &filePath, const QString &hwid,
                                          const QString &sessionId)
    {
        m_calls << filePath + QLatin1Char('|') + hwid + QLatin1Char('|') + sessionId;
    }
    // Keeps only the latest path and adds nothing to calls; tests read it back through rawPath.
    Q_INVOKABLE void setCurrentEventRawPath(const QString &path) { m_rawPath = path; }
    Q_INVOKABLE void uploadCollage(const QString &filePath, const QString &hwid, int eventId,
                                   const QString &sessionId)
    {
        m_collages.append(QVariantMap{{QStringLiteral("path"), filePath},
                                      {QStringLiteral("hwid"), hwid},
                                      {QStringLiteral("eventId"), eventId},
                                      {QStringLiteral("sessionId"), sessionId}});
    }
    Q_INVOKABLE bool isOnline() const { return m_online; }
    Q_INVOKABLE QString getAccessKey() const { return m_accessKey; }
    Q_INVOKABLE QString getSecretKey() const { return QString(); }
    Q_INVOKABLE bool saveCredentials(const QString &accessKey, const QString &secretKey)
    {
        // Records the access key and whether a secret came along, never the secret.
        m_saved = {accessKey,
                   secretKey.isEmpty() ? QStringLiteral("<kept>") : QStringLiteral("<new>")};
        // An empty access key leaves the current one in place, though savedCredentials still shows
        // the empty value that was passed.
        if (!accessKey.isEmpty())
            m_accessKey = accessKey;
        return true;
    }

    // Test controls.
    Q_INVOKABLE void clearCalls() { m_calls.clear(); }
    // Leaves galleryBase alone, so a base set by one test carries into the next. Unlike
    // clearCalls(), this also empties the collages.
    Q_INVOKABLE void reset()
    {
        m_online = true;
        m_accessKey.clear();
        m_saved.clear();
        m_calls.clear();
        m_collages.clear();
        m_rawPath.clear();
    }
    Q_INVOKABLE void started() { emit uploadStarted(); }
    Q_INVOKABLE void finished(const QString &url) { emit uploadFinished(url); }
    Q_INVOKABLE void failed(const QString &message) { emit uploadError(message); }

signals:
    void uploadStarted();
    void uploadFinished(const QString &url);
    void uploadError(const QString &message);
    void pendingCountChanged(int count);
    // Writing the online property doesn't emit this or networkOffline; a test that needs the
    // transition must raise the signal itself.
    void networkOnline();
    void networkOffline();

private:
    bool m_online = true;
    QString m_accessKey;
    QStringList m_saved;
    QString m_galleryBase = QStringLiteral("https://gallery.example");
    QStringList m_calls;
    QVariantList m_collages;
    QString m_rawPath;
};
