#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

// One program per data folder: a second program on the same folder would share the running one's
// database, logs and camera downloads (and its start-up clean-ups would take the running one's
// work). The lock is a file in the data folder, held while the program runs; one that a killed
// program left is taken over, since its process is gone.
class InstanceLock
{
public:
    // The exit code of a start that found the folder in use.
    static constexpr int kExitCode = 3;

    explicit InstanceLock(const QString &dataFolder);
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // Takes the lock. When another live program holds it, says so on stderr and in the log
    // file at `appLogPath` (appended to, so the running program's log keeps its lines) and
    // returns false. A lock that cannot be made at all (no usable data folder) is only noted on
    // stderr: the program's own checks of the folder then end the start.
    bool acquire(const QString &appLogPath);

    QString lockFilePath() const;

private:
    QString m_dataFolder;
    std::unique_ptr<QLockFile> m_lock;
};
