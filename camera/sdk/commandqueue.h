#pragma once

#include "camerasdk.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>
#include <string>
#include <thread>
#include <vector>

namespace CameraApp {

// One camera command. The queue, its worker and a time-limited call running the body share it.
// Timing fields and attempts/result are written by the worker only.
struct Command
{
    uint32_t type = 0;
    int32_t priority = 0;
    std::string name;
    std::function<EdsError()> body;
    std::function<void(EdsError)> completion;
    std::chrono::system_clock::time_point enqueuedAt;
    std::chrono::system_clock::time_point startedAt;  // epoch = not yet
    std::chrono::system_clock::time_point finishedAt; // epoch = not yet
    uint32_t attempts = 0;
    EdsError result = 0;
    uint64_t sequence = 0; // submission order, breaks ties between equal time stamps

    std::string toString() const;
};

enum CommandType : uint32_t {
    CommandPropertyRead = 0,
    CommandPropertyWrite = 1,
    CommandUnspaced = 5,
    CommandShutter = 8,
    CommandDownload = 9,
};

// Runs camera commands one at a time on one worker thread: most urgent (smallest priority)
// first, at least 50 ms apart, each attempt limited to 3 s, busy answers retried with a
// back-off that depends on the priority.
class CommandQueue
{
public:
    CommandQueue() = default;
    ~CommandQueue();
    CommandQueue(const CommandQueue &) = delete;
    CommandQueue &operator=(const CommandQueue &) = delete;

    void start();
    // Clears the running flag, wakes the worker and joins it. Commands still queued are
    // dropped without running and without their completion.
    void stop();
    bool isRunning() const { return m_running; }

    void submit(uint32_t type, int32_t priority, const std::string &name,
                std::function<EdsError()> body, std::function<void(EdsError)> completion);
    // Submits and waits for the completion; returns the command's final code.
    EdsError submitAndWait(uint32_t type, int32_t priority, const std::string &name,
                           std::function<EdsError()> body);

    size_t pendingCount() const;
    bool isWorkerThread() const;

private:
    struct Later
    {
        bool operator()(const std::shared_ptr<Command> &a, const std::shared_ptr<Command> &b) const;
    };

    void workerLoop();
    void executeCommand(const std::shared_ptr<Command> &command);

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::priority_queue<std::shared_ptr<Command>, std::vector<std::shared_ptr<Command>>, Later>
        m_heap;
    std::atomic<bool> m_running{false};
    std::mutex m_stopMutex; // guards m_worker, m_workerId and m_joining
    std::condition_variable m_joined;
    bool m_joining = false;
    std::thread m_worker;
    std::atomic<std::thread::id> m_workerId{};
    std::chrono::system_clock::time_point m_lastFinished; // worker only
    uint64_t m_nextSequence = 0;
};

} // namespace CameraApp
