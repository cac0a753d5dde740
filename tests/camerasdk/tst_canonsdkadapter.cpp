// The camera through ICameraSDK alone: connect, live view, capture and download, a power-off
// and the reconnect after the camera comes back.

#include "canonsdkadapter.h"
#include "eventrecorder.h"
#include "minitest.h"
#include "simtestutil.h"

#include <filesystem>

using namespace CameraApp;
using namespace simtest;
namespace fs = std::filesystem;

namespace {

// Drives the camera through the interface against the simulated one: basic calls and listing, a
// full session with power-off and reconnect, and a reconnect made inside the camera-added
// callback. All cases share the single adapter instance, so what one sets on it can still be there
// in the next, and each starts by configuring the simulator. Frames, saved files and disconnects
// arrive after the call that caused them, so the cases wait on counters and recorded events
// instead of checking at once.
ICameraSDK &sdk()
{
    return CanonSDKAdapter::instance();
}

} // namespace

TEST_CASE(adapterBasics)
{
    SimCamera::configure(fastSettings());
    CHECK_EQ(sdk().sdkName(), std::string("Canon"));
    sdk().setPreferredCameraType("anything");
    struct Row
    {
        int fps;
        int interval;
    };
    // The interval is 1000 / fps in whole milliseconds, rounded down: 60 gives 16 and 7 gives 142.
    // Rates outside 1 to 60 fall back to 40 ms, the interval of 25 fps.
    const Row rows[] = {{30, 33}, {25, 40}, {60, 16},  {7, 142}, {1, 1000},
                        {0, 40},  {61, 40}, {100, 40}, {-1, 40}};
    for (const Row &row : rows) {
        ROW(std::to_string(row.fps));
        CHECK_EQ(CanonSDKAdapter::frameIntervalForFps(row.fps), row.interval);
    }
    ROW("");
    // With no camera connected the snapshot is marked invalid, yet colour temperature still holds
    // its default of 5200.
    const CameraSettingsSnapshot none = sdk().getCurrentSettings();
    CHECK(none.valid == 0 && none.iso == 0 && none.colorTemperature == 5200);
    // Starts at 7 to show that a failed read sets the output to 0 rather than leaving it alone.
    uint32_t value = 7;
    CHECK(!sdk().getPropertyUInt32(kEdsPropID_ISOSpeed, value));
    CHECK_EQ(value, 0u);

    // The camera-added handler is registered by the first start that finds a callback.
    CHECK(sdk().initialize());
    CHECK_EQ(SimCamera::callCount("EdsSetCameraAddedHandler"), 0);
    sdk().setCameraAddedCallback([] {});
    CHECK(sdk().initialize());
    // Another start must not register the handler twice, so the count below stays at 1.
    CHECK(sdk().initialize());
    CHECK_EQ(SimCamera::callCount("EdsSetCameraAddedHandler"), 1);

    SimCamera::Settings two = fastSettings();
    two.cameraCount = 2;
    SimCamera::configure(two);
    // The stale entry shows that listing replaces the vector's content: two cameras give two
    // entries, not three.
    std::vector<std::pair<std::string, std::string>> cameras = {{"stale", "entry"}};
    CHECK(sdk().listCameras(cameras));
    CHECK_EQ(cameras.size(), size_t(2));
    CHECK_EQ(cameras[0].first, two.productName);
    CHECK_EQ(cameras[0].second, std::string("USB:SIMCAM-0"));
    CHECK_EQ(cameras[1].second, std::string("USB:SIMCAM-1"));
    // Listing must release each reference it took, the camera list's included.
    CHECK_EQ(SimCamera::liveObjects(), 0);
    // The vector still holds two cameras here; a failed listing has to empty it, not leave old
    // entries.
    SimCamera::failNext("EdsGetCameraList", EDS_ERR_INTERNAL_ERROR);
    CHECK(!sdk().listCameras(cameras));
    CHECK(cameras.empty());
}

TEST_CASE(wholeSessionThroughTheInterface)
{
    SimCamera::configure(fastSettings());
    EventRecorder events;
    // Atomic because callbacks may run on another thread while the case reads the counters.
    std::atomic<int> added{0};
    std::atomic<int> frames{0};
    // Registered by address, so the recorder must be removed again before this case returns.
    sdk().addEventListener(&events);
    sdk().setCameraAddedCallback([&] { ++added; });
    sdk().setLiveViewFrameCallback([&](const unsigned char *data, size_t size) {
        // Counts only frames that begin with the JPEG marker FF D8. The pointer and size are
        // tested before the bytes are read.
        if (data && size > 2 && data[0] == 0xFF && data[1] == 0xD8)
            ++frames;
    });
    CHECK(sdk().initialize());
    const fs::path folder = fs::current_path() / "session";
    fs::remove_all(folder);
    sdk().setSaveDirectory(folder.string());

    CHECK(sdk().connectCamera(0));
    CHECK(sdk().isConnected());
    CHECK_EQ(sdk().getCameraModel(), SimCamera::settings().productName);
    CHECK(sdk().setISO(400));
    CHECK(sdk().setShutterSpeed("1/60"));
    CHECK(sdk().setAperture("f/5.6"));
    const CameraSettingsSnapshot snapshot = sdk().getCurrentSettings();
    CHECK_EQ(snapshot.valid, 1u);
    // The snapshot holds the camera's own codes, not the values passed in: ISO 400 reads back as
    // 0x58, 1/60 as 0x68 and f/5.6 as 0x30.
    CHECK_EQ(snapshot.iso, 0x58u);
    CHECK_EQ(snapshot.shutterSpeed, 0x68u);
    CHECK_EQ(snapshot.aperture, 0x30u);
    CHECK_EQ(snapshot.colorTemperature, 5200u); // read from the camera: not cached yet

    sdk().setLiveViewTargetFps(30);
    CHECK(sdk().startLiveView());
    CHECK(sdk().startLiveViewStreaming());
    CHECK(waitFor([&] { return frames.load() >= 3; }));

    CHECK(sdk().takePhoto());
    // takePhoto returns before the file exists; the ImageSaved event carries its path.
    CHECK(waitFor([&] { return events.count(ImageSaved) == 1; }));
    const std::string path = events.ofType(ImageSaved)[0].data;
    CHECK_EQ(fs::path(path).parent_path(), folder);
    CHECK(fs::file_size(path) > 1000);

    // Power off while live view streams: the program keeps running and reports it.
    SimCamera::powerOff(0);
    CHECK(waitFor([&] { return events.count(Disconnected) >= 1; }));
    // The event and the connection state are waited for separately, as one may change before the
    // other.
    CHECK(waitFor([&] { return !sdk().isConnected(); }));
    CHECK_EQ(sdk().getLastError(), std::string("Camera is shutting down"));
    CHECK(waitFor([] { return SimCamera::liveObjects() == 0; }));
    // The refused photo replaces the shutdown text with its own error, so the earlier text has to
    // be checked first.
    CHECK(!sdk().takePhoto());
    CHECK_EQ(sdk().getLastError(), std::string("Camera not connected"));

    // Back on: the hot-plug callback fires and the camera connects again.
    SimCamera::powerOn(0);
    CHECK(waitFor([&] { return added.load() == 1; }));
    CHECK(sdk().connectCamera(0));
    // The counter still includes frames from before the power-off; only three beyond this mark
    // prove that the new stream works.
    const int before = frames.load();
    CHECK(sdk().startLiveView());
    CHECK(sdk().startLiveViewStreaming());
    CHECK(waitFor([&] { return frames.load() >= before + 3; }));
    CHECK(sdk().stopLiveView());
    CHECK(sdk().disconnectCamera());
    sdk().removeEventListener(&events);
    sdk().setLiveViewFrameCallback({});
    sdk().shutdown();
    CHECK(waitFor([] { return SimCamera::liveObjects() == 0; }));
}

TEST_CASE(reconnectFromTheHotPlugCallbackDuringLiveView)
{
    // The camera-added notification can be delivered on the live-view download thread; a
    // reconnect made right there must not make that thread join itself.
    SimCamera::Settings settings = fastSettings();
    // Camera 1 keeps streaming while camera 0 is switched off and on, so a live-view thread is
    // running when the notification comes.
    settings.cameraCount = 2;
    SimCamera::configure(settings);
    std::atomic<int> reconnects{0};
    std::atomic<int> frames{0};
    // Connecting here replaces the streaming connection from inside the callback. Only a
    // successful connect is counted, so the wait below covers the result as well as the call.
    sdk().setCameraAddedCallback([&] {
        if (sdk().connectCamera(0))
            ++reconnects;
    });
    sdk().setLiveViewFrameCallback([&](const unsigned char *, size_t) { ++frames; });
    CHECK(sdk().initialize());
    CHECK(sdk().connectCamera(1)); // the second camera streams
    CHECK(sdk().startLiveView());
    CHECK(sdk().startLiveViewStreaming());
    CHECK(waitFor([&] { return frames.load() >= 2; }));
    SimCamera::powerOff(0); // the first camera was not in use: nothing to report
    SimCamera::powerOn(0);
    CHECK(waitFor([&] { return reconnects.load() == 1; }));
    CHECK(sdk().isConnected());
    CHECK_EQ(sdk().getCameraModel(), settings.productName);
    // Both callbacks capture locals of this case, so they are cleared before it ends.
    sdk().setCameraAddedCallback({});
    sdk().setLiveViewFrameCallback({});
    sdk().shutdown();
    CHECK(waitFor([] { return SimCamera::liveObjects() == 0; }));
}

int main(int argc, char **argv)
{
    return minitest::runAll(argc, argv);
}
