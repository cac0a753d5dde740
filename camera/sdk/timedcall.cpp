/*
 * Runs SDK calls with retries while the device is busy and, on request, a time limit. Both retry
 * entry points share one loop, which turns the final code into a Result and logs failures. A
 * limited attempt runs on its own detached thread while the caller waits on shared state; when
 * time runs out the call is abandoned, not stopped.
 */
#include "timedcall.h"

#include "cameralog.h"
#include "platformshims.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace CameraApp {

namespace {

const RetryPolicy kRetryPolicy;
constexpr int kCallLimitMs = 3000;

SleepFunction &sleepFunction()
{
    // Allocated once and never deleted, so it stays usable during static destruction at exit.
    static SleepFunction *function = new SleepFunction;
    return *function;
}

// Owned jointly by the waiting caller and the worker thread, so a late worker still has valid
// state to write to.
struct CallState
{
    std::mutex mutex;
    std::condition_variable finished;
    EdsError result;
    bool done = false;
};

bool isBusy(EdsError code)
{
    return code == EDS_ERR_DEVICE_BUSY || code == EDS_ERR_OBJECT_NOTREADY;
}

Result busyLoop(const std::string &operation, const SdkCallable &callable, bool timeLimited)
{
    const RetryPolicy &policy = retryPolicy();
    int attempt = 0;
    int delay = policy.firstDelayMs;
    for (;;) {
        const EdsError code = timeLimited ? callEdsWithTimeout(callable, kCallLimitMs, kTimeoutCode)
                                          : callable();
        // A timeout ends the loop at once; only busy codes are retried.
        if (timeLimited && code == kTimeoutCode) {
            const std::string text =
                operation
                + " did not respond within 3s — known Canon SDK limitation (no software "
                  "recovery). Abandoning to avoid hanging the caller.";
            log(LogWarning, text);
            return {kTimeoutCode, text};
        }
        if (code == EDS_ERR_OK)
            return {};
        // The first call isn't counted as a retry: a maximum of 3 allows four calls.
        if (!isBusy(code) || attempt >= policy.maximumRetries) {
            const std::string text = operation + " failed: " + errorToString(code);
            log(LogError, text);
            return {code, text};
        }
        ++attempt;
        logDebug(operation + " busy, retry " + std::to_string(attempt) + "/"
                 + std::to_string(policy.maximumRetries) + " in " + std::to_string(delay) + "ms");
        sleepFor(delay);
        // The delay grows by the factor, cut to whole milliseconds, up to the cap.
        delay = std::min(policy.longestDelayMs, static_cast<int>(delay * policy.growthFactor));
    }
}

} // namespace

const RetryPolicy &retryPolicy()
{
    return kRetryPolicy;
}

// The callable may still be running after this returns, so it must own whatever it uses and not
// refer to the caller's locals.
EdsError callEdsWithTimeout(SdkCallable callable, int limitMs, EdsError timeoutValue)
{
    auto shared = std::make_shared<CallState>();
    shared->result = timeoutValue;
    std::thread([shared, callable = std::move(callable)]() {
        // COM is set up per thread, hence here, and undone only if this call reported success.
        const bool com = comInitialize();
        const EdsError code = callable ? callable() : EDS_ERR_INVALID_POINTER;
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->result = code;
            shared->done = true;
        }
        shared->finished.notify_one();
        if (com)
            comUninitialize();
    }).detach();

    std::unique_lock<std::mutex> lock(shared->mutex);
    // The predicate covers spurious wakeups and a worker that finished before the wait began. On
    // timeout, result still holds timeoutValue.
    shared->finished.wait_for(lock, std::chrono::milliseconds(std::max(0, limitMs)),
                              [&] { return shared->done; });
    return shared->result;
}

Result retryOnBusy(const std::string &operation, const SdkCallable &callable)
{
    return busyLoop(operation, callable, false);
}

Result callWithRetry(const std::string &operation, const SdkCallable &callable, bool timeLimited)
{
    return busyLoop(operation, callable, timeLimited);
}

void sleepFor(int ms)
{
    if (ms <= 0)
        return;
    // An installed function replaces the real sleep; an empty one restores it.
    if (const SleepFunction &function = sleepFunction()) {
        function(ms);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void setSleepFunction(SleepFunction function)
{
    sleepFunction() = std::move(function);
}

} // namespace CameraApp
