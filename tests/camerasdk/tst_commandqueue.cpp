// The prioritised camera command queue.

#include "cameralog.h"
#include "commandqueue.h"
#include "minitest.h"
#include "simtestutil.h"

#include <condition_variable>
#include <future>

using namespace CameraApp;
using namespace simtest;
using Clock = std::chrono::steady_clock;

namespace {

// Holds the worker inside a command body until opened.
struct Gate
{
    std::mutex mutex;
    std::condition_variable changed;
    // Both flags are only ever set, never cleared, so a release() that comes before wait() is not
    // lost, and one Gate serves a single hold.
    bool open = false;
    bool entered = false;

    // Runs inside the command body: it announces that the worker has arrived, then blocks it. Both
    // directions share one condition variable, so each waiter rechecks its own flag after a
    // wake-up.
    void wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
    }
    // Once this returns, the worker is inside the blocking body, so whatever is submitted next has
    // to queue behind it.
    void waitEntered()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return entered; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
};

// Collects the names in the order the bodies run, which is what the priority test compares.
struct Order
{
    std::mutex mutex;
    std::vector<std::string> names;
    void add(const std::string &name)
    {
        std::lock_guard<std::mutex> lock(mutex);
        names.push_back(name);
    }
};

} // namespace

TEST_CASE(priorityThenSubmissionOrder)
{
    SleepRecorder sleeps;
    CommandQueue queue;
    queue.start();
    auto gate = std::make_shared<Gate>();
    auto order = std::make_shared<Order>();
    std::promise<void> allDone;
    queue.submit(CommandPropertyRead, 2, "blocker",
                 [gate, order] {
                     order->add("blocker");
                     gate->wait();
                     return EdsError(0);
                 },
                 {});
    // Without this wait the worker might not have picked up "blocker" yet, and "urgent" could run
    // ahead of it.
    gate->waitEntered();
    queue.submit(CommandPropertyRead, 2, "first",
                 [order] {
                     order->add("first");
                     return 0u;
                 },
                 {});
    // Puts a measurable distance between the submission times of the two commands with equal
    // priority, whose relative order is checked below.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    queue.submit(CommandPropertyRead, 2, "second",
                 [order] {
                     order->add("second");
                     return 0u;
                 },
                 {});
    queue.submit(
        CommandShutter, 0, "urgent",
        [order] {
            order->add("urgent");
            return 0u;
        },
        [&allDone](EdsError) {});
    // A larger number means a later turn, so priority 3 runs last although nothing else marks the
    // end. Its completion alone fulfils the promise, which may be set only once.
    queue.submit(
        CommandPropertyRead, 3, "last",
        [order] {
            order->add("last");
            return 0u;
        },
        [&allDone](EdsError) { allDone.set_value(); });
    gate->release();
    allDone.get_future().wait();
    // Reading without the mutex is fine here: the last body added its name before the completion
    // that ended the wait above.
    CHECK_EQ(order->names.size(), size_t(5));
    // The urgent command never interrupts the running one, but overtakes the waiting ones.
    const std::vector<std::string> expected = {"blocker", "urgent", "first", "second", "last"};
    for (size_t i = 0; i < expected.size(); ++i)
        CHECK_EQ(order->names[i], expected[i]);
    // Every command after the first waited for the 50 ms gap (recorded, not slept).
    const auto gaps = sleeps.sleeps();
    // Five commands have four gaps between them, and the first starts without one. Any wait from 1
    // to 50 ms is accepted, not just the full 50.
    CHECK_EQ(gaps.size(), size_t(4));
    for (int gap : gaps)
        CHECK(gap > 0 && gap <= 50);
}

TEST_CASE(busyBackOffByPriority)
{
    SleepRecorder sleeps;
    struct Row
    {
        const char *name;
        int priority;
        // The codes returned by successive attempts; the last one repeats for further attempts. It
        // must not be empty, since size() - 1 would wrap around.
        std::vector<EdsError> script;
        EdsError code;
        uint32_t attempts;
        // The expected waits in ms, one fewer than the attempts, because nothing is waited for
        // after the final result.
        std::vector<int> backOff;
    };
    // At priority 2 the wait grows by half each time (200, 300, 450), and after the fourth attempt
    // the busy code itself is reported. Priority 0 keeps a flat 200, and priority 3 waits 2000. A
    // code such as 0x2003 ends the command at once.
    const Row rows[] = {
        {"priority 2 always busy", 2, {0x81}, 0x81, 4, {200, 300, 450}},
        {"priority 0 not ready twice", 0, {0xA102, 0xA102, 0}, 0, 3, {200, 200}},
        {"priority 3 busy once", 3, {0x81, 0}, 0, 2, {2000}},
        {"other failure not retried", 2, {0x2003}, 0x2003, 1, {}},
    };
    for (const Row &row : rows) {
        ROW(row.name);
        CommandQueue queue; // a fresh queue: no spacing before its first command
        queue.start();
        sleeps.clear();
        auto calls = std::make_shared<std::atomic<size_t>>(0);
        const std::vector<EdsError> script = row.script;
        std::promise<EdsError> result;
        queue.submit(
            CommandPropertyWrite, row.priority, "SetUInt32(0x00000402)",
            [calls, script] {
                // With {0xA102, 0xA102, 0} the attempts read entries 0, 1 and 2; with {0x81} all
                // four attempts read entry 0.
                const size_t i = std::min(calls->fetch_add(1), script.size() - 1);
                return script[i];
            },
            [&result](EdsError code) { result.set_value(code); });
        // get() blocks until the completion, which comes once per command and not once per
        // attempt, so the counters below are final.
        CHECK_EQ(result.get_future().get(), row.code);
        CHECK_EQ(calls->load(), size_t(row.attempts));
        CHECK_EQ(vectorText(sleeps.sleeps()), vectorText(row.backOff));
    }
}

TEST_CASE(toStringShape)
{
    Command command;
    command.name = "GetUInt32(0x00000402)";
    command.priority = 2;
    command.attempts = 4;
    // With the time points still unset, the text leaves out both durations.
    CHECK_EQ(command.toString(), std::string("[GetUInt32(0x00000402)] priority=2 attempt=4"));
    command.enqueuedAt = std::chrono::system_clock::now();
    // queue_wait is startedAt minus enqueuedAt (12 ms), and exec_time is finishedAt minus
    // startedAt (7 ms).
    command.startedAt = command.enqueuedAt + std::chrono::milliseconds(12);
    command.finishedAt = command.startedAt + std::chrono::milliseconds(7);
    CHECK_EQ(command.toString(), std::string("[GetUInt32(0x00000402)] priority=2 attempt=4"
                                             " queue_wait=12ms exec_time=7ms"));
}

TEST_CASE(hungBodyTimesOutAndQueueGoesOn)
{
    SimCamera::configure(fastSettings());
    EdsCameraRef camera = firstCamera();
    CHECK_EQ(EdsOpenSession(camera), EDS_ERR_OK);
    SimCamera::hangNext("EdsGetPropertyData", 6000);
    CommandQueue queue;
    queue.start();
    // Shared ownership matters here: the stuck call still holds this pointer after submitAndWait()
    // has given up, so a plain local could be gone by the time it is written.
    auto value = std::make_shared<EdsUInt32>(0);
    const auto start = Clock::now();
    const EdsError hung =
        queue.submitAndWait(CommandPropertyRead, 2, "GetUInt32(0x00000402)", [camera, value] {
            return EdsGetPropertyData(camera, kEdsPropID_ISOSpeed, 0, 4, value.get());
        });
    const auto elapsed = Clock::now() - start;
    CHECK_EQ(hung, kTimeoutCode);
    CHECK(elapsed >= std::chrono::milliseconds(3000));
    // The upper limit lies below the 6000 ms hang, which proves that the timeout ended the wait
    // and not the call coming back.
    CHECK(elapsed < std::chrono::milliseconds(5500));
    // The next command runs although the stuck call is still inside the camera.
    auto second = std::make_shared<EdsUInt32>(0);
    const EdsError next =
        queue.submitAndWait(CommandPropertyRead, 2, "GetUInt32(0x00000400)", [camera, second] {
            return EdsGetPropertyData(camera, kEdsPropID_AEMode, 0, 4, second.get());
        });
    CHECK_EQ(next, 0u);
    // The variable started at 0, so a 3 shows that this read really reached the camera and filled
    // its own result.
    CHECK_EQ(*second, 3u);
    EdsCloseSession(camera);
    EdsRelease(camera);
}

TEST_CASE(stopDropsPendingCommands)
{
    CommandQueue queue;
    queue.start();
    auto gate = std::make_shared<Gate>();
    auto ran = std::make_shared<std::atomic<int>>(0);
    auto completed = std::make_shared<std::atomic<int>>(0);
    queue.submit(
        CommandPropertyRead, 2, "blocker",
        [gate] {
            gate->wait();
            return 0u;
        },
        [completed](EdsError) { ++*completed; });
    gate->waitEntered();
    queue.submit(
        CommandPropertyRead, 2, "dropped",
        [ran] {
            ++*ran;
            return 0u;
        },
        [completed](EdsError) { ++*completed; });
    // stop() waits for the running body, so this thread cannot open the gate itself. The 100 ms
    // let stop() begin first; if the gate opened earlier, the worker could go on to "dropped".
    std::thread opener([gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        gate->release();
    });
    const auto start = Clock::now();
    queue.stop();
    opener.join();
    CHECK(Clock::now() - start < std::chrono::milliseconds(3000));
    CHECK_EQ(ran->load(), 0);
    CHECK_EQ(completed->load(), 1); // the running one finished, the queued one never ran
    // A waiting submitter of a stopped queue is not left hanging.
    CHECK_EQ(queue.submitAndWait(CommandPropertyRead, 2, "late", [] { return 0u; }),
             kNotConnectedCode);
}

TEST_CASE(stopFromTwoThreadsAtOnce)
{
    // Shutting the camera down can stop one queue from two threads at once (the owner and a
    // disconnect handler). Both must return, only after the worker is gone, without joining it
    // twice; a completion that stops its own queue must not wait for itself.
    for (int round = 0; round < 20; ++round) {
        auto queue = std::make_unique<CommandQueue>();
        queue->start();
        auto gate = std::make_shared<Gate>();
        auto finished = std::make_shared<std::atomic<bool>>(false);
        queue->submit(CommandPropertyRead, 2, "blocker",
                      [gate, finished] {
                          gate->wait();
                          // Keeps the body busy a little after the gate opens, so a stop() that
                          // returns without waiting for the worker finds finished still false and
                          // is counted.
                          std::this_thread::sleep_for(std::chrono::milliseconds(5));
                          *finished = true;
                          return 0u;
                      },
                      {});
        gate->waitEntered();
        std::atomic<int> returnedEarly{0};
        auto stopper = [&] {
            queue->stop();
            if (!*finished)
                ++returnedEarly;
        };
        std::thread a(stopper);
        std::thread b(stopper);
        // Gives both threads time to enter stop() while the worker is still held at the gate,
        // which is the overlap under test.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        gate->release();
        a.join();
        b.join();
        CHECK_EQ(returnedEarly.load(), 0);
        queue.reset(); // the destructor stops once more
    }
    CommandQueue selfStopping;
    selfStopping.start();
    std::promise<void> done;
    selfStopping.submit(
        CommandPropertyRead, 2, "stops its queue", [] { return 0u; },
        [&](EdsError) {
            selfStopping.stop();
            done.set_value();
        });
    // The promise is set after stop() returns inside the completion, so a ready future proves that
    // stop() did not wait for its own thread.
    CHECK(done.get_future().wait_for(std::chrono::seconds(5)) == std::future_status::ready);
}

int main(int argc, char **argv)
{
    return minitest::runAll(argc, argv);
}
