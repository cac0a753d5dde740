// Time-limited SDK calls and the busy-retry loops.

#include "cameralog.h"
#include "minitest.h"
#include "simtestutil.h"
#include "timedcall.h"

#include <deque>
#include <memory>

using namespace CameraApp;
using namespace simtest;
using Clock = std::chrono::steady_clock;

namespace {

// A callable answering a scripted sequence of codes (the last repeats), counting its calls.
struct Script
{
    // Needs at least one code: the callable works out its last index as size() - 1, which wraps
    // round for an empty list.
    explicit Script(std::vector<EdsError> codes)
        : state(std::make_shared<State>())
    {
        state->codes = std::move(codes);
    }
    struct State
    {
        std::mutex mutex;
        std::vector<EdsError> codes;
        int calls = 0;
    };
    // Callables copy this pointer and not the Script, so one that is still running after the
    // Script is gone has valid state to count into.
    std::shared_ptr<State> state;

    SdkCallable callable() const
    {
        auto s = state;
        return [s]() {
            std::lock_guard<std::mutex> lock(s->mutex);
            // Calls are counted from zero and capped at the last index: with {0x81, 0xA102, 0} the
            // third call and those after it answer 0.
            const size_t i = std::min<size_t>(s->calls, s->codes.size() - 1);
            ++s->calls;
            return s->codes[i];
        };
    }
    int calls() const
    {
        // The callable may run on another thread, so the count is read under the lock it is raised
        // under.
        std::lock_guard<std::mutex> lock(state->mutex);
        return state->calls;
    }
};

} // namespace

TEST_CASE(timeLimitedCall)
{
    // A quick call yields its own code long before the deadline.
    auto start = Clock::now();
    EdsError code = callEdsWithTimeout(
        [] {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return EdsError(0x81);
        },
        3000, kTimeoutCode);
    CHECK_EQ(code, 0x81u);
    CHECK(Clock::now() - start < std::chrono::milliseconds(2500));

    // A hung call yields the time-out value at the deadline; what it writes later lands in
    // state it owns, and it finishes on its own afterwards.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    start = Clock::now();
    // The flag is captured by value as a shared pointer, because the callable runs on after this
    // call has returned.
    code = callEdsWithTimeout(
        [finished] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            *finished = true;
            return EdsError(0);
        },
        300, kTimeoutCode);
    const auto elapsed = Clock::now() - start;
    CHECK_EQ(code, kTimeoutCode);
    CHECK(elapsed >= std::chrono::milliseconds(300));
    // The bound lies below the callable's own 1500 ms, so passing it shows that the wait ended at
    // the 300 ms limit and not with the callable.
    CHECK(elapsed < std::chrono::milliseconds(1400));
    CHECK(!*finished);
    // The stuck call does not block a later one.
    CHECK_EQ(callEdsWithTimeout([] { return EdsError(7); }, 3000, kTimeoutCode), 7u);
    CHECK(waitFor([finished] { return finished->load(); }));
}

TEST_CASE(busyRetrySequence)
{
    SleepRecorder sleeps;
    // calls includes the first attempt, so sleeps holds one entry fewer: five calls have four
    // waits between them.
    struct Row
    {
        const char *name;
        std::vector<EdsError> script;
        bool timeLimited;
        uint32_t code;
        int calls;
        std::vector<int> sleeps;
        std::string message;
    };
    // Each wait is the one before times 1.5, cut to whole milliseconds and capped at 5000: 1125
    // gives 1687, 1687 gives 2530, and 3795 would give 5692 but becomes 5000. Ten waits separate
    // the eleven calls of an operation that stays busy.
    const std::vector<int> all = {500, 750, 1125, 1687, 2530, 3795, 5000, 5000, 5000, 5000};
    const Row rows[] = {
        {"busy four times then ok",
         {0x81, 0x81, 0x81, 0x81, 0},
         false,
         0,
         5,
         {500, 750, 1125, 1687},
         ""},
        {"never ready", {0xA102}, false, 0xA102, 11, all, "Op failed: Object not ready"},
        {"never ready, limited", {0xA102}, true, 0xA102, 11, all, "Op failed: Object not ready"},
        {"not open is not retried", {0x2003}, false, 0x2003, 1, {}, "Op failed: Session not open"},
        {"not open, limited", {0x2003}, true, 0x2003, 1, {}, "Op failed: Session not open"},
        {"busy then ready", {0x81, 0xA102, 0}, true, 0, 3, {500, 750}, ""},
    };
    for (const Row &row : rows) {
        ROW(row.name);
        // One recorder serves all rows, so waits left from the row before would spoil the
        // comparison.
        sleeps.clear();
        Script script(row.script);
        // Both entry points must give the same codes, messages and waits when the call answers in
        // time.
        const Result result = row.timeLimited ? callWithRetry("Op", script.callable(), true)
                                              : retryOnBusy("Op", script.callable());
        CHECK_EQ(result.code, row.code);
        CHECK_EQ(result.message, row.message);
        CHECK_EQ(script.calls(), row.calls);
        CHECK_EQ(vectorText(sleeps.sleeps()), vectorText(row.sleeps));
    }
}

TEST_CASE(timeOutIsNeverRetried)
{
    SleepRecorder sleeps;
    auto calls = std::make_shared<std::atomic<int>>(0);
    const auto start = Clock::now();
    // The callable would answer 0x81, a code that is retried, but only after 4 s. The 3 s limit
    // comes first, so the time-out is the result and the late code must not start another round.
    const Result result = callWithRetry(
        "GetProperty(1026)",
        [calls] {
            ++*calls;
            std::this_thread::sleep_for(std::chrono::milliseconds(4000));
            return EdsError(0x81);
        },
        true);
    CHECK(Clock::now() - start >= std::chrono::milliseconds(3000));
    CHECK_EQ(result.code, kTimeoutCode);
    CHECK_EQ(result.message,
             std::string("GetProperty(1026) did not respond within 3s — known Canon SDK "
                         "limitation (no software recovery). Abandoning to avoid hanging the "
                         "caller."));
    CHECK_EQ(calls->load(), 1);
    // No wait recorded means the retry loop was left at once, not merely cut short later.
    CHECK(sleeps.sleeps().empty());
}

int main(int argc, char **argv)
{
    return minitest::runAll(argc, argv);
}
