#pragma once

#include <QObject>
#include <QString>

// Stand-in of the machine identity whose identifier a test sets.
class StubMachineIdentity : public QObject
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
