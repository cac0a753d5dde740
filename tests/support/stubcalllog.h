#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

// Base of the recording stand-ins: every call a page makes is appended to `calls` as
// [name, arguments...]; a test reads them back whole or by name.
class StubCallLog : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList calls READ calls NOTIFY callsChanged)
public:
    using QObject::QObject;
    QVariantList calls() const { return m_calls; }
    Q_INVOKABLE void clearCalls()
    {
        m_calls.clear();
        emit callsChanged();
    }
    // Every recorded call of that name, each as its argument list.
    Q_INVOKABLE QVariantList callsOf(const QString &name) const
    {
        QVariantList found;
        for (const QVariant &call : m_calls) {
            QVariantList entry = call.toList();
            if (!entry.isEmpty() && entry.first().toString() == name) {
                entry.removeFirst();
                found.append(QVariant(entry));
            }
        }
        return found;
    }

signals:
    void callsChanged();

protected:
    void record(const QString &name, const QVariantList &arguments = {})
    {
        QVariantList entry{name};
        entry.append(arguments);
        m_calls.append(QVariant(entry));
        emit callsChanged();
    }

private:
    QVariantList m_calls;
};

// A plain property whose member a stand-in and its test set directly.
#define STUB_PROPERTY(type, name, initial) \
    Q_PROPERTY(type name MEMBER m_##name NOTIFY name##Changed) \
public: \
    type m_##name = initial; \
\
private:
