#pragma once

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWaitCondition>

#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <thread>

// Writes app_settings rows on a thread of its own, through a second connection to the database
// file, so that no caller waits for the disk on the GUI thread. Writes that arrive while one is
// being committed are committed together in one transaction (one sync of the write-ahead log for
// the lot); a write is reported done only after its transaction is on disk, so a kill at any
// moment loses no write that was reported.
//
// Threads: enqueue() and writeAndWait() may be called from any thread; the connection belongs to
// the writer thread alone. Writes are committed in the order they were queued.
class SettingsWriter
{
public:
    // Runs on the writer thread after a write is committed, in commit order, before the write is
    // reported done: the owner keeps its cache in step here.
    using CommittedFunction = std::function<void(const QString &key, const QString &value)>;

    // Reports of queued writes are posted to `receiver` (an object on the thread of the
    // writers' contexts, outliving this writer) and run there.
    SettingsWriter(const QString &databasePath, const QString &connectionName, QObject *receiver,
                   CommittedFunction committed);
    // Finishes every queued write, then closes the connection.
    ~SettingsWriter();
    SettingsWriter(const SettingsWriter &) = delete;
    SettingsWriter &operator=(const SettingsWriter &) = delete;

    // Opens the connection on the writer thread; false (and no thread left) when it cannot.
    bool start();

    // Queues the write and returns at once; done(ok) runs on the receiver's thread after the
    // commit (or the failure). Nothing runs when context (an object of that thread) is gone.
    void enqueue(const QString &key, const QString &value, QObject *context,
                 std::function<void(bool)> done);
    // Queues the write and waits until it is committed or failed.
    bool writeAndWait(const QString &key, const QString &value);

    // Most writes one transaction takes.
    static constexpr int kMaxBatch = 256;

private:
    struct Item
    {
        QString key;
        QString value;
        QString updatedAt;
        QPointer<QObject> context;
        std::function<void(bool)> done;
        std::shared_ptr<std::promise<bool>> waiter;
    };

    void run();
    bool openConnection();
    void writeBatch(std::deque<Item> &batch);
    bool writeOne(const Item &item);
    void finish(Item &item, bool ok);

    QString m_path;
    QString m_connectionName;
    QObject *m_receiver = nullptr; // outlives this writer
    CommittedFunction m_committed;
    std::thread m_thread;

    QMutex m_mutex; // guards the members below
    QWaitCondition m_wake;
    std::deque<Item> m_queue;
    bool m_stopping = false;
    bool m_opened = false; // the writer thread has tried to open its connection
    bool m_openOk = false;
};
