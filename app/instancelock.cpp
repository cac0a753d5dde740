#include "instancelock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cstdio>

InstanceLock::InstanceLock(const QString &dataFolder)
    : m_dataFolder(dataFolder)
    , m_lock(std::make_unique<QLockFile>(lockFilePath()))
{
    // A holder is never taken for gone because of the lock's age: only a process that no
    // longer runs gives it up.
    m_lock->setStaleLockTime(0);
}

InstanceLock::~InstanceLock() = default;

QString InstanceLock::lockFilePath() const
{
    return QDir(m_dataFolder).filePath(QStringLiteral("quorlenta.lock"));
}

bool InstanceLock::acquire(const QString &appLogPath)
{
    QDir().mkpath(m_dataFolder);
    if (m_lock->tryLock(0))
        return true;
    if (m_lock->error() != QLockFile::LockFailedError) {
        // No lock file can be made (the folder is missing, not writable or not a folder): the
        // database step that follows reports the folder, and nothing else can run on it.
        const QByteArray text = QStringLiteral("Cannot take the lock of the data folder %1 (%2)")
                                    .arg(QDir::toNativeSeparators(m_dataFolder),
                                         QDir::toNativeSeparators(lockFilePath()))
                                    .toLocal8Bit();
        std::fprintf(stderr, "%s\n", text.constData());
        std::fflush(stderr);
        return true;
    }
    qint64 pid = 0;
    QString host;
    QString application;
    m_lock->getLockInfo(&pid, &host, &application);
    const QString message = QStringLiteral("Another instance of the program is already running "
                                           "on the data folder %1 (process %2): this one exits")
                                .arg(QDir::toNativeSeparators(m_dataFolder))
                                .arg(pid);
    const QByteArray text = message.toLocal8Bit();
    std::fprintf(stderr, "%s\n", text.constData());
    std::fflush(stderr);
    // The running program's log is only appended to: this start neither rotates nor empties it.
    QFile log(appLogPath);
    if (!appLogPath.isEmpty()
        && log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        log.write((QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz"))
                   + QStringLiteral(" [ERROR] ") + message + QLatin1Char('\n'))
                      .toUtf8());
    }
    return false;
}
