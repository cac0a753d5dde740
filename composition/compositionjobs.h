#pragma once

#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

// Runs one-off composition and overlay jobs on the global pool and hands each
// result back on this object's thread (the GUI thread) through a
// QFutureWatcher. A job owns copies of its inputs and must not touch objects
// of the GUI thread. Destroying the object waits for jobs still running and
// drops their answers.
class CompositionJobs : public QObject
{
    Q_OBJECT
public:
    explicit CompositionJobs(QObject *parent = nullptr);
    ~CompositionJobs() override;

    // job: T() run on a pool thread; done: void(T) run on this object's
    // thread after the job has finished.
    template <typename T, typename Job, typename Done> void start(Job job, Done done)
    {
        auto *watcher = new QFutureWatcher<T>(this);
        connect(watcher, &QFutureWatcherBase::finished, this,
                [this, watcher, done = std::move(done)]() {
                    m_watchers.removeOne(watcher);
                    watcher->deleteLater();
                    done(watcher->result());
                    if (m_watchers.isEmpty())
                        emit settled();
                });
        m_watchers.append(watcher);
        watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), std::move(job)));
    }

    int pendingCount() const { return m_watchers.size(); }

signals:
    // The last job running has answered: none is left.
    void settled();

private:
    QList<QFutureWatcherBase *> m_watchers;
};
