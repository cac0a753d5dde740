#pragma once

#include <QMessageLogContext>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects what the code under test logs, for tests that look for a line. The code logs from
// its worker threads too (uploads, listings), so the lines are only touched under a lock and
// read as a copy. Messages still go on to the handler that was installed before.
namespace LogCollector {

using Format = QString (*)(const QMessageLogContext &context, const QString &message);

struct State
{
    QMutex mutex;
    QStringList lines;
    QtMessageHandler previous = nullptr;
    Format format = nullptr;
};

inline State &state()
{
    static State s;
    return s;
}

inline void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    State &s = state();
    {
        const QMutexLocker lock(&s.mutex);
        s.lines << (s.format ? s.format(context, message) : message);
    }
    if (s.previous)
        s.previous(type, context, message);
}

// Starts collecting. `format` turns a message into the line kept (for instance the line as the
// program's log writes it, tag included); without it the message is kept as it is.
inline void install(Format format = nullptr)
{
    State &s = state();
    s.format = format;
    s.previous = qInstallMessageHandler(handle);
}

// Hands messages back to the handler installed before.
inline void uninstall()
{
    qInstallMessageHandler(state().previous);
}

inline QStringList lines()
{
    State &s = state();
    const QMutexLocker lock(&s.mutex);
    return s.lines;
}

inline void clear()
{
    State &s = state();
    const QMutexLocker lock(&s.mutex);
    s.lines.clear();
}

inline bool contains(const QString &text)
{
    const QStringList copy = lines();
    for (const QString &line : copy) {
        if (line.contains(text))
            return true;
    }
    return false;
}

} // namespace LogCollector
