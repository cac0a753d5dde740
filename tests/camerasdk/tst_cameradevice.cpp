// The device session and the property access against the simulated camera.

#include "cameradevice.h"
#include "cameralog.h"
#include "commandqueue.h"
#include "eventdispatcher.h"
#include "logcapture.h"
#include "minitest.h"
#include "simtestutil.h"

using namespace CameraApp;
using namespace simtest;
using Clock = std::chrono::steady_clock;

namespace {

// Notes what the dispatcher hands to its listeners. The fields are public and can be written on
// the SDK's delivering thread, so a test that reads them while events may still arrive takes the
// mutex itself.
struct ConnectionRecorder : IEventListener
{
    std::mutex mutex;
    std::vector<std::pair<bool, std::string>> connections;
    std::vector<std::pair<uint32_t, uint32_t>> properties;
    std::vector<std::pair<uint32_t, uint32_t>> states;
    // Overwritten by each property event, so it holds the thread of the latest one.
    std::thread::id propertyThread;

    void onObjectEvent(const ObjectEvent &) override {}
    void onPropertyEvent(const PropertyEvent &e) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        properties.push_back({e.propertyId, e.param});
        propertyThread = std::this_thread::get_id();
    }
    void onStateEvent(const StateEvent &e) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        states.push_back({e.event, e.data});
    }
    void onDownloadProgressEvent(const DownloadProgressEvent &) override {}
    void onConnectionEvent(const ConnectionEvent &e) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        connections.push_back({e.connected, e.cameraName});
    }
};

// A simulated camera, its dispatcher and a device for it.
struct Fixture
{
    // The simulator is configured before its camera is looked up, and the recorder is registered
    // before the device exists, so no event of the device can be missed.
    explicit Fixture(SimCamera::Settings settings = fastSettings())
    {
        SimCamera::configure(settings);
        EdsCameraListRef list = nullptr;
        EdsGetCameraList(&list);
        EdsGetChildAtIndex(list, 0, &info.cameraRef);
        EdsRelease(list);
        info.deviceName = "sim";
        dispatcher.addListener(&recorder);
        device = std::make_unique<CameraDevice>(info, dispatcher);
        EdsRelease(info.cameraRef); // the device keeps its own count
    }
    ~Fixture()
    {
        // The device goes first, while the dispatcher, the recorder and both hooks still exist for
        // anything its teardown reports.
        device.reset();
        // Puts the quick settings back, so that settings passed to this fixture do not carry over
        // to the next case.
        SimCamera::configure(fastSettings());
    }

    // Members are destroyed in reverse order, so the sleep hook and the log sink stay installed
    // until the dispatcher and the recorder are gone.
    SleepRecorder sleeps;
    LogCapture logs;
    // The recorder outlives the dispatcher, whose end waits out the simulator's deliveries still
    // on their way: a property event queued by the device's last write can arrive after it closed.
    ConnectionRecorder recorder;
    EventDispatcher dispatcher;
    CameraInfo info;
    std::unique_ptr<CameraDevice> device;
};

} // namespace

// Follows one session from open to close and checks that repeating either call is harmless: a
// second open reports its own code without reaching the SDK, and a second close succeeds silently.
TEST_CASE(openAndClose)
{
    Fixture f;
    const Result opened = f.device->open(SaveToHost);
    CHECK_EQ(opened.code, 0u);
    CHECK(opened.message.empty());
    CHECK(f.device->isConnected());
    CHECK(f.device->isSessionOpen());
    CHECK(f.device->isBootWindowActive());
    // open() also locks the camera's UI and, for SaveToHost, sets the save target and announces
    // the host's capacity once.
    CHECK(SimCamera::isUiLocked(0));
    CHECK_EQ(SimCamera::propertyValue(0, kEdsPropID_SaveTo), uint32_t(kEdsSaveTo_Host));
    CHECK_EQ(SimCamera::callCount("EdsSetCapacity"), 1);
    CHECK_EQ(vectorText(f.sleeps.sleeps()), std::string("1000")); // stabilisation only
    CHECK_EQ(f.recorder.connections.size(), size_t(1));
    CHECK(f.recorder.connections[0].first);
    CHECK_EQ(f.recorder.connections[0].second, SimCamera::settings().productName);
    CHECK(f.logs.has("Connected to " + SimCamera::settings().productName + " (Body: SIM100000)",
                     LogInfo));
    // Inside the boot window only the critical properties were read, and no descriptors.
    CHECK(f.logs.has("Boot window active - loading only critical properties"));
    CHECK(f.logs.has("Boot window active - deferring descriptor loading"));
    CHECK_EQ(SimCamera::callCount("EdsGetPropertyDesc"), 0);

    // A second open makes no SDK call.
    const int opens = SimCamera::callCount("EdsOpenSession");
    const Result again = f.device->open(SaveToHost);
    CHECK_EQ(again.code, uint32_t(EDS_ERR_SESSION_ALREADY_OPEN));
    CHECK_EQ(again.message, std::string("Session already open"));
    CHECK_EQ(SimCamera::callCount("EdsOpenSession"), opens);

    const Result closed = f.device->close();
    CHECK(closed.ok());
    CHECK(!f.device->isSessionOpen());
    CHECK_EQ(f.device->connectionState(), uint32_t(StateDisconnected));
    CHECK(!SimCamera::isSessionOpen(0));
    CHECK_EQ(f.recorder.connections.size(), size_t(2));
    CHECK(!f.recorder.connections[1].first);
    // close() also empties the cache, so a disconnected device does not go on reporting the old
    // camera's name.
    CHECK(getCachedString(f.device->cache(), kEdsPropID_ProductName).empty());
    // Closing a closed device: success, no SDK call and no event.
    CHECK(f.device->close().ok());
    CHECK_EQ(f.recorder.connections.size(), size_t(2));
}

TEST_CASE(openRetriesAndFailures)
{
    struct Row
    {
        const char *name;
        EdsError code;
        int count;
        uint32_t result;
        std::string sleeps;
    };
    // open() makes up to three attempts. Two failures wait 1500 and 3000 ms, then the third
    // attempt succeeds and the usual 1000 ms stabilisation pause follows. A third failure ends
    // without a further wait, and a code other than busy or port in use is not retried at all.
    const Row rows[] = {
        {"port in use twice", EDS_ERR_COMM_PORT_IS_IN_USE, 2, 0, "1500,3000,1000"},
        {"busy twice", EDS_ERR_DEVICE_BUSY, 2, 0, "1500,3000,1000"},
        {"busy three times", EDS_ERR_DEVICE_BUSY, 3, EDS_ERR_DEVICE_BUSY, "1500,3000"},
        {"other code at once", EDS_ERR_DEVICE_NOT_FOUND, 1, EDS_ERR_DEVICE_NOT_FOUND, ""},
    };
    for (const Row &row : rows) {
        ROW(row.name);
        Fixture f;
        // Only the next row.count calls fail, so with a count of 2 the third attempt goes through
        // to the simulator.
        SimCamera::failNext("EdsOpenSession", row.code, row.count);
        const Result result = f.device->open(SaveToHost);
        CHECK_EQ(result.code, row.result);
        CHECK_EQ(vectorText(f.sleeps.sleeps()), row.sleeps);
        // A failed open leaves StateFailed rather than StateDisconnected, so the two can be told
        // apart.
        CHECK_EQ(f.device->connectionState(),
                 uint32_t(row.result == 0 ? StateConnected : StateFailed));
        if (row.code == EDS_ERR_DEVICE_BUSY)
            CHECK(f.logs.has("EdsOpenSession retry 2/3 in 1500 ms (prev: Device busy)",
                             LogWarning));
        if (row.result) {
            CHECK(!f.device->isSessionOpen());
            CHECK_EQ(result.message, "EdsOpenSession failed with ErrorCode 0x" + hex8(row.code)
                                         + ": " + errorToString(row.code));
        }
    }
}

TEST_CASE(hungOpenAndClose)
{
    Fixture f;
    SimCamera::hangNext("EdsOpenSession", 7000);
    auto start = Clock::now();
    const Result opened = f.device->open(SaveToHost);
    // The call hangs for 7000 ms but open() gives up after about 5000. The upper bound of 6900
    // shows that it returned without waiting for the hung call.
    CHECK(Clock::now() - start >= std::chrono::milliseconds(5000));
    CHECK(Clock::now() - start < std::chrono::milliseconds(6900));
    CHECK_EQ(opened.code, kTimeoutCode);
    CHECK_EQ(f.device->connectionState(), uint32_t(StateFailed));
    CHECK_EQ(SimCamera::callCount("EdsOpenSession"), 0); // the hung call has not returned yet

    // This fixture also installs its own sleep hook and log sink in place of those of f, and it is
    // destroyed before f.
    Fixture g; // a fresh camera
    CHECK(g.device->open(SaveToHost).ok());
    SimCamera::hangNext("EdsCloseSession", 4000);
    start = Clock::now();
    const Result closed = g.device->close();
    // The close hangs for 4000 ms, so returning before 3900 shows that close() has a time limit as
    // well.
    CHECK(Clock::now() - start < std::chrono::milliseconds(3900));
    CHECK_EQ(closed.code, kTimeoutCode);
    // Unlike a timed-out open, a timed-out close still counts as disconnected and still sends the
    // connection event, although the result carries the timeout code.
    CHECK_EQ(g.device->connectionState(), uint32_t(StateDisconnected));
    CHECK(!g.recorder.connections.back().first);
    // Both abandoned calls still run on the simulated camera. Let them end before the next
    // case opens a session: a close that returns late would close that session.
    CHECK(waitFor(
        [] {
            // Calls are counted when they return, so two opens mean the hung one of f and the
            // successful one of g.
            return SimCamera::callCount("EdsOpenSession") >= 2
                   && SimCamera::callCount("EdsCloseSession") >= 1;
        },
        15000));
}

TEST_CASE(uiLockBusyIsNotFatalAndCameraOnlyHasNoCapacity)
{
    Fixture f;
    SimCamera::failNext("EdsSendStatusCommand", EDS_ERR_DEVICE_BUSY, 10);
    CHECK(f.device->open(SaveToCamera).ok());
    const auto sleeps = f.sleeps.sleeps();
    // Each of the ten prepared busy answers is followed by a 500 ms pause. These are counted
    // instead of comparing the whole list, because the other pauses of open() are recorded in it
    // too.
    CHECK_EQ(std::count(sleeps.begin(), sleeps.end(), 500), 10L);
    CHECK(f.logs.has("UILock failed (non-fatal)", LogWarning));
    // Capacity describes the host's disk space, so it is announced for SaveToHost but not for
    // SaveToCamera.
    CHECK_EQ(SimCamera::callCount("EdsSetCapacity"), 0);
}

// Runs the same property calls first directly and then through a command queue. Values have to
// agree on both paths, while the error texts differ.
TEST_CASE(propertyAccessDirectAndQueued)
{
    Fixture f;
    CHECK(f.device->open(SaveToHost).ok());
    CameraProperties &properties = f.device->properties();
    uint32_t value = 0;
    CHECK(properties.getUInt32(kEdsPropID_ISOSpeed, value).ok());
    CHECK_EQ(value, 0x48u);
    CHECK(properties.setUInt32(kEdsPropID_ISOSpeed, 0x58).ok());
    CHECK_EQ(SimCamera::propertyValue(0, kEdsPropID_ISOSpeed), 0x58u);
    uint32_t cached = 0;
    // A successful write updates the cache as well, so the new value is there without another
    // read.
    CHECK(getCachedValue(f.device->cache(), kEdsPropID_ISOSpeed, cached) && cached == 0x58u);

    // An unknown property: a code and a message, the value untouched.
    value = 77;
    // The direct path names the property in decimal: 0x9999 is 39321. The queued path below gives
    // the error code in hex instead and leaves the property out.
    Result unknown = properties.getUInt32(0x9999, value);
    CHECK_EQ(unknown.code, uint32_t(EDS_ERR_PROPERTIES_UNAVAILABLE));
    CHECK_EQ(unknown.message, std::string("GetProperty(39321) failed: Properties unavailable"));
    CHECK_EQ(value, 77u);

    CommandQueue queue;
    queue.start();
    // From here on the same properties object sends its calls through the queue, which the log
    // line checked below confirms.
    f.device->setCommandQueue(&queue);
    CHECK(properties.setUInt32(kEdsPropID_Av, 0x38).ok());
    CHECK(properties.getUInt32(kEdsPropID_Av, value).ok());
    CHECK_EQ(value, 0x38u);
    CHECK(f.logs.has("[CommandQueue::exec] [SetUInt32(0x00000405)] priority=2 attempt=1"));
    unknown = properties.getUInt32(0x9999, value);
    CHECK_EQ(unknown.message, std::string("GetProperty failed with ErrorCode 0x00000050: "
                                          "Properties unavailable"));
    // A wrongly sized read is refused by the camera and reported.
    uint32_t small = 0;
    // The white balance shift consists of two 32-bit values, 8 bytes in all, and this read offers
    // only 4.
    const Result mismatch = properties.getRaw(kEdsPropID_WhiteBalanceShift, "GetWBShift", &small,
                                              sizeof small);
    CHECK_EQ(mismatch.code, uint32_t(EDS_ERR_PROPERTIES_MISMATCH));
    // One positive and one negative value show that both the order and the sign survive the round
    // trip.
    int32_t shift[2] = {3, -2};
    CHECK(properties.setRaw(kEdsPropID_WhiteBalanceShift, "SetPropertyRaw", shift, sizeof shift)
              .ok());
    int32_t back[2] = {0, 0};
    CHECK(properties.getRaw(kEdsPropID_WhiteBalanceShift, "GetWBShift", back, sizeof back).ok());
    CHECK(back[0] == 3 && back[1] == -2);
    // The queue is declared after the fixture and is destroyed before it, so the device must let
    // go of the pointer first.
    f.device->setCommandQueue(nullptr);
}

TEST_CASE(descriptorsIncludingBadCounts)
{
    Fixture f;
    CHECK(f.device->open(SaveToHost).ok());
    CameraProperties &properties = f.device->properties();
    struct Row
    {
        const char *name;
        std::vector<int32_t> values;
        int32_t access;
        size_t kept;
        const char *warning;
    };
    std::vector<int32_t> many(150, 0x48);
    // A descriptor with no values is still a success with a warning. A count above 128 is cut, so
    // 150 reported values leave 128 both in the result and in the cache.
    const Row rows[] = {
        {"normal", {0x48, 0x50}, 3, 2, nullptr},
        {"no values", {}, 3, 0, "— no valid values (camera mode may lock this property)"},
        {"read only", {0x48}, 1, 1, "— property is READ-ONLY on this camera/mode"},
        {"more than 128", many, 3, 128, "camera reported 150 values, using 128"},
    };
    for (const Row &row : rows) {
        ROW(row.name);
        // Without this, a warning logged for an earlier row could satisfy the check of a later
        // one.
        f.logs.clear();
        SimCamera::setDescriptor(0, kEdsPropID_ISOSpeed, row.values, row.access);
        PropertyDescriptor descriptor;
        CHECK(properties.getDescriptor(kEdsPropID_ISOSpeed, descriptor).ok());
        CHECK_EQ(descriptor.values.size(), row.kept);
        CHECK_EQ(descriptor.access, row.access);
        if (row.warning)
            CHECK(f.logs.has(row.warning, LogWarning));
        // The cache is read directly here, so the test holds the device's mutex. The lock ends
        // with each row, before the next getDescriptor call.
        std::lock_guard<std::mutex> lock(f.device->mutex());
        CHECK_EQ(f.device->cache().descriptors[kEdsPropID_ISOSpeed].values.size(), row.kept);
    }
    PropertyDescriptor untouched;
    // The value 5 is a marker: finding it afterwards shows that a failed call leaves the caller's
    // descriptor alone.
    untouched.propertyId = 5;
    const Result failed = properties.getDescriptor(0x9999, untouched);
    CHECK_EQ(failed.code, uint32_t(EDS_ERR_PROPERTIES_UNAVAILABLE));
    CHECK_EQ(untouched.propertyId, 5u);
    CHECK(f.logs.has("GetPropertyDesc(0x00009999) FAILED: ", LogWarning));
}

TEST_CASE(bootWindowEndsAndEventsFlow)
{
    Fixture f;
    // The window opens inside open() and lasts two seconds. On a loaded
    // machine open() itself may take longer than that: the window must still be
    // active while less than two seconds have passed since open() began, and
    // may end only after two seconds (less a few ms: the device counts whole
    // milliseconds of the wall clock).
    const Clock::time_point before = Clock::now();
    const auto sinceBefore = [before] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - before).count();
    };
    CHECK(f.device->open(SaveToHost).ok());
    // Sampled before the elapsed time is read. If the thread is held up in between, the check is
    // skipped instead of failing wrongly.
    const bool activeAfterOpen = f.device->isBootWindowActive();
    if (sinceBefore() < 1990)
        CHECK(activeAfterOpen);
    // waitFor sleeps for real and not through the library's sleep function, so the window runs out
    // although the fixture records pauses.
    CHECK(waitFor([&] { return !f.device->isBootWindowActive(); }, 60000));
    CHECK(sinceBefore() >= 1990);
    f.logs.clear();
    f.device->properties().loadAllProperties();
    CHECK(f.logs.has("Loaded all properties for " + SimCamera::settings().productName));
    uint32_t value = 0;
    // Only the presence of a cached value matters here; the value itself is not checked.
    CHECK(waitFor([&] { return getCachedValue(f.device->cache(), kEdsPropID_Evf_AFMode, value); },
                  60000));

    // A change on the camera body reaches the listener on the SDK's delivering thread.
    {
        // Opening and loading may have produced property events already. Dropping them makes entry
        // 0 the change raised below, and the lock is needed because events arrive on another
        // thread.
        std::lock_guard<std::mutex> lock(f.recorder.mutex);
        f.recorder.properties.clear();
    }
    SimCamera::changeProperty(0, kEdsPropID_Tv, 0x70);
    SimCamera::raiseStateEvent(0, kEdsStateEvent_WillSoonShutDown, 0);
    CHECK(waitFor(
        [&] {
            std::lock_guard<std::mutex> lock(f.recorder.mutex);
            return !f.recorder.properties.empty() && !f.recorder.states.empty();
        },
        60000));
    CHECK(f.recorder.properties[0] == std::make_pair(uint32_t(kEdsPropID_Tv), 0x70u));
    CHECK(f.recorder.propertyThread != std::this_thread::get_id());
    CHECK(f.recorder.states[0] == std::make_pair(uint32_t(kEdsStateEvent_WillSoonShutDown), 0u));
    // The device answers this state event by itself, without a call from the test.
    CHECK(waitFor([&] { return f.logs.has("Camera will shutdown soon - extending timer"); },
                  60000));

    // The shutdown timer extension, and its busy retry.
    SimCamera::failNext("EdsSendCommand", EDS_ERR_DEVICE_BUSY, 1);
    // Drops the 1000 ms pause recorded during open(), so that only the pause of the retry is left
    // to compare.
    f.sleeps.clear();
    // One busy answer costs one 500 ms pause, and the second attempt succeeds.
    CHECK(f.device->extendShutdownTimer().ok());
    CHECK_EQ(vectorText(f.sleeps.sleeps()), std::string("500"));
}

// The exit code is 0 only if at least one case ran and none failed, so a filter that matches no
// case counts as a failure.
int main(int argc, char **argv)
{
    return minitest::runAll(argc, argv);
}
