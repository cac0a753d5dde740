#include "stripjobqueue.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#if defined(Q_OS_UNIX)
#include <pthread.h>
#include <sched.h>
#endif

namespace {

std::atomic<int> g_running{0};
// Requests waiting in every queue of the process.
std::atomic<int> g_waiting{0};

std::mutex &hookMutex()
{
    static std::mutex *const mutex = new std::mutex;
    return *mutex;
}

// Made once and never destroyed: an abandoned strip thread may still read it while the program
// ends.
std::function<void()> &hook()
{
    static auto *const instance = new std::function<void()>;
    return *instance;
}

struct Request
{
    QString sessionId;
    StripJobQueue::Job job;
    StripJobQueue::Done done;
    StripJobQueue::Urgency urgency = StripJobQueue::Urgency::Background;
};

} // namespace

// Shared by the queue and its thread; the thread holds it for as long as it runs, so a queue
// destroyed meanwhile leaves it valid.
struct StripJobQueue::State
{
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Request> waiting; // guarded by mutex
    bool threadStarted = false;  // guarded by mutex
#if defined(Q_OS_UNIX)
    pthread_t thread{}; // guarded by mutex; valid once threadStarted
#endif
    // A background job runs in the idle class now; guarded by mutex.
    bool runningIdle = false;
    // The queue, where answers go; null once it is gone (the thread then ends after its job).
    StripJobQueue *owner = nullptr; // guarded by mutex
};

namespace {

#if defined(Q_OS_UNIX)
// The thread in the idle class, or back in the ordinary one.
void setIdleClass(pthread_t thread, bool idle)
{
#if defined(SCHED_IDLE)
    sched_param param{};
    param.sched_priority = 0;
    pthread_setschedparam(thread, idle ? SCHED_IDLE : SCHED_OTHER, &param);
#else
    Q_UNUSED(thread)
    Q_UNUSED(idle)
#endif
}
#endif

void serve(const std::shared_ptr<StripJobQueue::State> &state)
{
    for (;;) {
        Request request;
        {
            std::unique_lock<std::mutex> lock(state->mutex);
            state->wake.wait(lock, [&state] { return !state->waiting.empty() || !state->owner; });
            if (!state->owner)
                return;
            request = std::move(state->waiting.front());
            state->waiting.pop_front();
            ++g_running;
            --g_waiting;
            state->runningIdle = request.urgency == StripJobQueue::Urgency::Background;
#if defined(Q_OS_UNIX)
            setIdleClass(pthread_self(), state->runningIdle);
#endif
        }
        {
            std::function<void()> before;
            {
                std::lock_guard<std::mutex> lock(hookMutex());
                before = hook();
            }
            if (before)
                before();
        }
        const QString result = request.job();
        std::unique_lock<std::mutex> lock(state->mutex);
        --g_running;
        state->runningIdle = false;
        if (!state->owner)
            return;
        // Delivered on the queue's thread; a queue destroyed before then takes its posted
        // answer with it.
        QMetaObject::invokeMethod(
            state->owner,
            [done = std::move(request.done), sessionId = request.sessionId, result]() {
                done(sessionId, result);
            },
            Qt::QueuedConnection);
    }
}

} // namespace

StripJobQueue::StripJobQueue(QObject *parent)
    : QObject(parent)
    , m_state(std::make_shared<State>())
{
    m_state->owner = this;
}

StripJobQueue::~StripJobQueue()
{
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->owner = nullptr;
        g_waiting -= int(m_state->waiting.size());
        m_state->waiting.clear();
    }
    m_state->wake.notify_all();
}

void StripJobQueue::enqueue(const QString &sessionId, Job job, Done done, Urgency urgency)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    std::deque<Request> &waiting = m_state->waiting;
    Request request{sessionId, std::move(job), std::move(done), urgency};
    auto same = waiting.end();
    if (!sessionId.isEmpty()) {
        same = std::find_if(waiting.begin(), waiting.end(),
                            [&sessionId](const Request &r) { return r.sessionId == sessionId; });
    }
    if (same != waiting.end()
        && !(urgency == Urgency::Awaited && same->urgency == Urgency::Background)) {
        *same = std::move(request);
    } else {
        if (same != waiting.end()) {
            waiting.erase(same); // moves ahead below, as an awaited one
            --g_waiting;
        }
        // An awaited strip goes ahead of the background ones waiting.
        auto at = waiting.end();
        if (urgency == Urgency::Awaited) {
            at = std::find_if(waiting.begin(), waiting.end(),
                              [](const Request &r) { return r.urgency == Urgency::Background; });
        }
        waiting.insert(at, std::move(request));
        ++g_waiting;
    }
    if (!m_state->threadStarted) {
        m_state->threadStarted = true;
        // Not joined: the queue going does not wait for a strip (see the class comment).
        std::thread thread(serve, m_state);
#if defined(Q_OS_UNIX)
        m_state->thread = thread.native_handle();
#endif
        thread.detach();
    } else if (urgency == Urgency::Awaited && m_state->runningIdle) {
        // The background strip before it must not hold it up in the idle class.
        m_state->runningIdle = false;
#if defined(Q_OS_UNIX)
        setIdleClass(m_state->thread, false);
#endif
    }
    m_state->wake.notify_all();
}

int StripJobQueue::waitingCount() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return int(m_state->waiting.size());
}

int StripJobQueue::runningCount()
{
    return g_running.load();
}

int StripJobQueue::pendingCount()
{
    return g_waiting.load() + g_running.load();
}

void StripJobQueue::setBeforeEachJob(std::function<void()> hookFunction)
{
    std::lock_guard<std::mutex> lock(hookMutex());
    hook() = std::move(hookFunction);
}
