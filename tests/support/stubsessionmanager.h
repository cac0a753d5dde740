#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// Stand-in of the session manager: session ids as the real one makes them (none for an
// empty identifier, none while `failing`), every request kept in `calls` as
// {eventId, hwid}.
class StubSessionManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList calls MEMBER m_calls)
    Q_PROPERTY(bool failing MEMBER m_failing)
public:
    using QObject::QObject;

    Q_INVOKABLE QString createSession(int eventId, const QString &hwid)
    {
        m_calls.append(QVariantMap{{QStringLiteral("eventId"), eventId},
                                   {QStringLiteral("hwid"), hwid}});
        if (m_failing || hwid.isEmpty())
            return QString();
        return QStringLiteral("S%1-%2").arg(eventId).arg(++m_next);
    }
    Q_INVOKABLE void reset()
    {
        m_calls.clear();
        m_failing = false;
        m_next = 0;
    }

private:
    QVariantList m_calls;
    bool m_failing = false;
    int m_next = 0;
};
