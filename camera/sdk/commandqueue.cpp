/*
 * Runs camera commands one after another on a single worker thread, taking the lowest priority
 * number first and the oldest among equals. A command is submitted with or without waiting, is
 * given a time limit and is retried while the camera reports busy. Its completion then runs on the
 * worker. Stopping ends the worker and throws away what is still queued, which releases waiting
 * callers with a not-connected code.
 */
#include "commandqueue.h"

#include "cameralog.h"
#include "result.h"
#include "timedcall.h"

#include <algorithm>
#include <future>

namespace CameraApp {

namespace {

constexpr int kCommandLimitMs = 3000;
constexpr int kMaxAttempts = 4;
constexpr int kSpacingMs = 50;
// The stop flag changes without the queue's mutex, so its wake-up can fall just before the worker
// starts to wait. This limit means the worker then notices within about 100 ms.
constexpr int kIdleWaitMs = 100;

using SystemClock = std::chrono::system_clock;

long long wholeMs(SystemClock::duration d)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

} // namespace

std::string Command::toString() const
{
    std::string text = "[" + name + "]" + " priority=" + std::to_string(priority)
                       + " attempt=" + std::to_string(attempts);
    const SystemClock::time_point unset{};
    if (startedAt != unset) {
        const long long wait = wholeMs(startedAt - enqueuedAt);
        // The system clock can be set back between the two readings, so a negative duration is
        // left out instead of printed. The same holds for the execution time.
        if (wait >= 0)
            text += " queue_wait=" + std::to_string(wait) + "ms";
    }
    if (finishedAt != unset && startedAt != unset) {
        const long long exec = wholeMs(finishedAt - startedAt);
        if (exec >= 0)
            text += " exec_time=" + std::to_string(exec) + "ms";
    }
    return text;
}

// Answers whether a runs after b, so the top of the heap is the command to run next: priority 0
// comes before priority 3. The sequence number settles equal time stamps, which a coarse clock can
// produce.
bool CommandQueue::Later::operator()(const std::shared_ptr<Command> &a,
                                     const std::shared_ptr<Command> &b) const
{
    if (a->priority != b->priority)
        return a->priority > b->priority;
    if (a->enqueuedAt != b->enqueuedAt)
        return a->enqueuedAt > b->enqueuedAt;
    return a->sequence > b->sequence;
}

CommandQueue::~CommandQueue()
{
    stop();
}

void CommandQueue::start()
{
    // A queue that is already running keeps its worker; assigning over a joinable std::thread
    // would end the program.
    if (m_running.exchange(true))
        return;
    // stop takes the same mutex, so it sees the thread and its id together or neither of them.
    std::lock_guard<std::mutex> lock(m_stopMutex);
    m_worker = std::thread(&CommandQueue::workerLoop, this);
    m_workerId = m_worker.get_id();
}

void CommandQueue::stop()
{
    // Cleared before the wake-up, so that the worker finds the flag down when it looks. Joining
    // may still take a while, since a command in progress is not interrupted.
    m_running = false;
    m_wake.notify_all();
    // The owner and a disconnect handler can stop one queue at the same moment. The first
    // caller takes the worker and joins it; a later one waits until that join is over (so a
    // destructor never frees what the worker still uses), except the worker itself, which
    // must never wait for its own end.
    std::thread worker;
    {
        std::unique_lock<std::mutex> lock(m_stopMutex);
        if (m_worker.joinable()) {
            worker = std::move(m_worker);
            m_joining = true;
        } else if (m_workerId != std::this_thread::get_id()) {
            m_joined.wait(lock, [this] { return !m_joining; });
        }
    }
    if (worker.joinable()) {
        if (worker.get_id() == std::this_thread::get_id()) {
            // A completion asked to stop its own queue: the worker leaves its loop by itself.
            worker.detach();
        } else {
            worker.join();
        }
        std::lock_guard<std::mutex> lock(m_stopMutex);
        m_joining = false;
        m_joined.notify_all();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Dropped commands do not get their completion called. Destroying one destroys its promise,
    // and that is what wakes a caller blocked in submitAndWait.
    while (!m_heap.empty())
        m_heap.pop();
}

void CommandQueue::submit(uint32_t type, int32_t priority, const std::string &name,
                          std::function<EdsError()> body, std::function<void(EdsError)> completion)
{
    auto command = std::make_shared<Command>();
    command->type = type;
    command->priority = priority;
    command->name = name;
    command->body = std::move(body);
    command->completion = std::move(completion);
    command->enqueuedAt = SystemClock::now();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Numbered under the lock, so no two commands share a sequence number.
        command->sequence = m_nextSequence++;
        m_heap.push(std::move(command));
    }
    m_wake.notify_one();
}

// Must not be called from a completion: that runs on the worker, which would then wait for a
// command only it can run. The wait has no limit of its own and includes the commands that go
// first.
EdsError CommandQueue::submitAndWait(uint32_t type, int32_t priority, const std::string &name,
                                     std::function<EdsError()> body)
{
    if (!m_running) {
        // A stopped queue would never call the completion.
        return makeError(kNotConnectedCode, name).code;
    }
    auto promise = std::make_shared<std::promise<EdsError>>();
    std::future<EdsError> future = promise->get_future();
    submit(type, priority, name, std::move(body),
           [promise](EdsError code) { promise->set_value(code); });
    // The queue drops pending commands only when it stops; the promise then breaks.
    try {
        return future.get();
    } catch (const std::future_error &) {
        return kNotConnectedCode;
    }
}

size_t CommandQueue::pendingCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The command being executed has already left the heap and is not counted.
    return m_heap.size();
}

bool CommandQueue::isWorkerThread() const
{
    return m_workerId == std::this_thread::get_id();
}

void CommandQueue::workerLoop()
{
    while (m_running) {
        std::shared_ptr<Command> command;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_heap.empty() && m_running) {
                m_wake.wait_for(lock, std::chrono::milliseconds(kIdleWaitMs));
                if (m_heap.empty())
                    continue;
            }
            // The flag is tested again after the wait, so a command still queued at a stop is left
            // for stop to discard.
            if (!m_running)
                return;
            command = m_heap.top();
            m_heap.pop();
        }
        // Runs without the lock, so other threads can submit meanwhile and a completion may submit
        // a follow-up command.
        executeCommand(command);
    }
}

void CommandQueue::executeCommand(const std::shared_ptr<Command> &command)
{
    const SystemClock::time_point unset{};
    // Keeps 50 ms between the end of one command and the start of the next: if 20 ms have passed,
    // it sleeps for 30. A clock set back gives a negative span, which counts as 0 and costs the
    // full 50. Unspaced commands skip the pause, but their end still counts for the command after
    // them.
    if (command->type != CommandUnspaced && m_lastFinished != unset) {
        const long long passed = wholeMs(SystemClock::now() - m_lastFinished);
        if (passed < kSpacingMs)
            sleepFor(static_cast<int>(kSpacingMs - std::max(0LL, passed)));
    }
    command->startedAt = SystemClock::now();
    int busyDelay = 200;
    for (;;) {
        ++command->attempts;
        // The call thread holds its own reference: it may outlive this attempt.
        std::shared_ptr<Command> holder = command;
        command->result = callEdsWithTimeout(
            [holder]() { return holder->body ? holder->body() : EDS_ERR_INVALID_POINTER; },
            kCommandLimitMs, kTimeoutCode);
        const EdsError code = command->result;
        // A timed-out command is not tried again, since the first call may still be running and
        // reach the camera later.
        if (code == kTimeoutCode) {
            log(LogWarning,
                "CommandQueue::executeCommand: '" + command->name
                    + "' did not respond within 3s — abandoning to avoid blocking the whole camera "
                      "command queue (underlying call left running on a leaked thread)");
            break;
        }
        // Only the busy and not-ready codes lead to a retry, and the fourth attempt is final.
        // Other errors are reported at once.
        if (code == EDS_ERR_OK || (code != EDS_ERR_DEVICE_BUSY && code != EDS_ERR_OBJECT_NOTREADY)
            || command->attempts >= kMaxAttempts)
            break;
        // With four attempts there are at most three pauses: 200 ms each at priority 0, 2 s each
        // at priority 3, and 200, 300 and 450 ms at other priorities. The worker sleeps through
        // them, so the commands behind are held up as well.
        if (command->priority == 0) {
            sleepFor(200);
        } else if (command->priority == 3) {
            sleepFor(2000);
        } else {
            sleepFor(busyDelay);
            busyDelay = std::min(2000, static_cast<int>(busyDelay * 1.5));
        }
    }
    command->finishedAt = SystemClock::now();
    m_lastFinished = command->finishedAt;
    if (command->result != EDS_ERR_OK)
        log(LogWarning,
            "[CommandQueue::exec] " + command->toString() + " => ERROR 0x" + hex8(command->result));
    else
        log(LogDebug, "[CommandQueue::exec] " + command->toString() + " => OK");
    // Called once, after the last attempt, with the final code; a timeout is reported this way
    // too.
    if (command->completion)
        command->completion(command->result);
}

} // namespace CameraApp
