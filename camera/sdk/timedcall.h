#pragma once

#include "camerasdk.h"
#include "result.h"

#include <functional>
#include <string>

namespace CameraApp {

using SdkCallable = std::function<EdsError()>;

// The busy-retry policy: set before main and never changed.
struct RetryPolicy
{
    int maximumRetries = 10;
    int firstDelayMs = 500;
    int longestDelayMs = 5000;
    double growthFactor = 1.5;
};
const RetryPolicy &retryPolicy();

// Runs callable on a new detached thread and waits for it at most limitMs. Returns its code,
// or timeoutValue when the limit passes first; the call then stays behind on its thread, so the
// callable must own (by value or shared ownership) everything it touches.
EdsError callEdsWithTimeout(SdkCallable callable, int limitMs, EdsError timeoutValue);

// Repeats callable while the camera answers busy (0x81) or not ready (0xA102), sleeping
// 500 ms, then 1.5 times longer up to 5 s, at most ten retries.
Result retryOnBusy(const std::string &operation, const SdkCallable &callable);
// The same loop; with timeLimited each attempt is limited to 3 s and a time-out ends it.
Result callWithRetry(const std::string &operation, const SdkCallable &callable, bool timeLimited);

// Every deliberate pause of the library (retry back-off, settle times) goes through here, so
// tests can record the pauses instead of waiting for them.
using SleepFunction = std::function<void(int ms)>;
void sleepFor(int ms);
void setSleepFunction(SleepFunction function); // empty restores real sleeping

} // namespace CameraApp
