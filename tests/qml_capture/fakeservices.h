#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// Stand-in of the uploader: logs the self-booth uploads it is asked for.
class FakeUploader : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList calls READ calls)
public:
    using QObject::QObject;
    QStringList calls() const { return m_calls; }
    Q_INVOKABLE void clearCalls() { m_calls.clear(); }
    Q_INVOKABLE void uploadSelfBoothPhoto(const QString &filePath, const QString &hwid,
                                          const QString &sessionId)
    {
        m_calls << filePath + QLatin1Char('|') + hwid + QLatin1Char('|') + sessionId;
    }

    // The web gallery's event address, as the real uploader builds it.
    Q_INVOKABLE QString buildEventUrl(const QString &hwid, int eventId) const
    {
        return QStringLiteral("http://gallery.test/%1/%2").arg(hwid).arg(eventId);
    }

private:
    QStringList m_calls;
};

// Stand-in of the machine identity whose identifier a test sets.
class FakeMachineIdentity : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString hwid READ hwid WRITE setHwid NOTIFY hwidChanged)
public:
    using QObject::QObject;
    QString hwid() const { return m_hwid; }
    void setHwid(const QString &hwid)
    {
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
