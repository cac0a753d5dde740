/*
 * Lets the cloud pages run without a network, a machine identity or a printer: URLs are built from
 * the arguments alone, and state sits in plain members that a test sets and reads back as
 * properties. The uploader declares its result and network signals but emits none from its own
 * methods, so a test has to raise them itself.
 */
#pragma once

// Stand-ins for the uploader, machine identity and printer objects that the
// sharing and layout pages read. Each records what the pages asked of it.
#include <QObject>
#include <QString>
#include <QStringList>

// The three properties have no notify signal, so a binding on them does not update by itself; read
// them again after a call. Writing online does not raise networkOnline or networkOffline either.
class StubUploader : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool online MEMBER m_online)
    Q_PROPERTY(QString accessKey MEMBER m_accessKey)
    Q_PROPERTY(QStringList savedCredentials MEMBER m_saved)
public:
    Q_INVOKABLE QString buildSessionUrl(const QString &hwid, int eventId,
                                        const QString &sessionId) const
    {
        return QStringLiteral("https://gallery.test/%1/%2/%3").arg(hwid).arg(eventId).arg(sessionId);
    }
    Q_INVOKABLE QString buildEventUrl(const QString &hwid, int eventId) const
    {
        return QStringLiteral("https://gallery.test/%1/%2").arg(hwid).arg(eventId);
    }
    Q_INVOKABLE bool isOnline() const { return m_online; }
    Q_INVOKABLE QString getAccessKey() const { return m_accessKey; }
    Q_INVOKABLE QString getSecretKey() const { return QString(); }
    // An empty access key is still recorded but leaves the current one in place: ("AK", "")
    // records AK and <kept>, while ("", "x") records an empty key and <new>.
    Q_INVOKABLE bool saveCredentials(const QString &accessKey, const QString &secretKey)
    {
        // Records the access key and whether a secret came along, never the secret.
        m_saved = {accessKey, secretKey.isEmpty() ? QStringLiteral("<kept>")
                                                  : QStringLiteral("<new>")};
        if (!accessKey.isEmpty())
            m_accessKey = accessKey;
        return true;
    }
    Q_INVOKABLE void reset()
    {
        m_online = true;
        m_accessKey.clear();
        m_saved.clear();
    }

signals:
    void uploadFinished(const QString &url);
    void uploadError(const QString &message);
    void pendingCountChanged(int count);
    void networkOnline();
    void networkOffline();

private:
    bool m_online = true;
    QString m_accessKey;
    QStringList m_saved;
};

class StubMachineIdentity : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString hwid READ hwid WRITE setHwid NOTIFY hwidChanged)
public:
    QString hwid() const { return m_hwid; }
    void setHwid(const QString &hwid)
    {
        // Stopping on an equal value keeps hwidChanged for real changes; the new value is stored
        // before the signal, so handlers read it.
        if (hwid == m_hwid)
            return;
        m_hwid = hwid;
        emit hwidChanged();
    }
signals:
    void hwidChanged();
private:
    QString m_hwid;
};

class StubPrinter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isConnected MEMBER m_connected NOTIFY connectionChanged)
    Q_PROPERTY(QString selectedPrinter MEMBER m_selected NOTIFY selectedPrinterChanged)
signals:
    void connectionChanged();
    void selectedPrinterChanged();
private:
    bool m_connected = false;
    QString m_selected;
};
