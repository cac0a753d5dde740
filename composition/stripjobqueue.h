#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// The uncut digital strips (40 MP each) made one at a time, on a thread of their own. A strip
// nobody waits for (the one made after a visit's print) runs in the idle scheduling class: it
// gets only what the cores leave, like the other preparation. A strip a page waits for (to show
// or to print it) runs at normal priority, goes ahead of the background ones still waiting and
// lifts a background strip running before it out of the idle class, so it never waits behind
// work that other work starves.
//
// Each request belongs to a visit (its session id, recorded at the call). A request waiting for
// its turn is replaced by a newer one of the same visit (the visit's page wants the strip of its
// latest photos and moves); the requests of other visits keep their places, so every visit's
// strip is made. Requests without a session id are never taken for one another.
//
// Leaving is not held up by a strip: destroying the queue drops the requests not started and
// abandons the one running, whose thread finishes it on its own with its answer going nowhere.
// The program ends without waiting for such a thread (runningCount() says whether one is left).
class StripJobQueue : public QObject
{
    Q_OBJECT
public:
    // Runs on the strip thread; returns the strip's URL, or "" when it could not be made.
    using Job = std::function<QString()>;
    // Runs on the queue's thread once the job is done: the visit that asked, and the job's result.
    using Done = std::function<void(const QString &sessionId, const QString &result)>;

    enum class Urgency { Background, Awaited };

    explicit StripJobQueue(QObject *parent = nullptr);
    ~StripJobQueue() override;

    // Queues the visit's strip behind the running one (an awaited one ahead of the background
    // ones waiting), or in place of a waiting one of the same visit (whose answer then never
    // comes).
    void enqueue(const QString &sessionId, Job job, Done done,
                 Urgency urgency = Urgency::Background);

    // Requests waiting for their turn in this queue.
    int waitingCount() const;

    // Strip jobs running in the process, abandoned ones included.
    static int runningCount();
    // Strip jobs running or waiting in the process.
    static int pendingCount();

    // Test seam: called on the strip thread before each job (a test holds a job there).
    static void setBeforeEachJob(std::function<void()> hook);

    struct State;

private:
    std::shared_ptr<State> m_state;
};
