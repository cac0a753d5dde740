/*
 * Hooks into Qt's message handler chain, keeps the warnings that come from QML and passes every
 * message on. Messages can arrive from any thread, so the list is shared under a mutex, and take()
 * empties it for the next check.
 */
#include "qmlwarninglog.h"

#include <QMutex>
#include <QMutexLocker>

#include <utility>

namespace {
QMutex warningMutex;
QStringList warnings;
QtMessageHandler previousHandler = nullptr;
bool installed = false;

void collectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Binding and script errors name their document ("file:..." or "qrc:...").
    const QLatin1String category(context.category ? context.category : "");
    const bool fromQml = category == QLatin1String("qml") || category == QLatin1String("js")
                         || category.startsWith(QLatin1String("qt.qml"))
                         || message.contains(QLatin1String("file:"))
                         || message.contains(QLatin1String("qrc:"))
                         || message.contains(QLatin1String(".qml"));
    // QtInfoMsg sorts after QtFatalMsg in the enum, so the levels are named.
    const bool warningOrWorse = type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg;
    if (warningOrWorse && fromQml) {
        // The lock covers only the append and is released before the previous handler runs.
        QMutexLocker lock(&warningMutex);
        warnings.append(message);
    }
    if (previousHandler)
        previousHandler(type, context, message);
}
} // namespace

void QmlWarningLog::install()
{
    // A second installation would store collectWarnings as its own previous handler, and the first
    // message would then recurse without end.
    if (installed)
        return;
    previousHandler = qInstallMessageHandler(collectWarnings);
    installed = true;
}

QStringList QmlWarningLog::take()
{
    QMutexLocker lock(&warningMutex);
    return std::exchange(warnings, {});
}
