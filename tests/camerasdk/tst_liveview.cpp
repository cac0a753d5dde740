// The live-view pipeline against the simulated camera.

#include "cameradevice.h"
#include "camerafacade.h"
#include "icameracallback.h"
#include "liveviewcontroller.h"
#include "logcapture.h"
#include "minitest.h"
#include "simtestutil.h"

using namespace CameraApp;
using namespace simtest;
using Clock = std::chrono::steady_clock;

namespace {

// Counts frames and checks that each one is a new JPEG.
struct FrameSink
{
    std::mutex mutex;
    std::vector<uint8_t> last;
    int frames = 0;
    int repeated = 0;
    int notJpeg = 0;
    std::thread::id thread;
    std::function<void()> onFrame;

    void take(const unsigned char *data, size_t size)
    {
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> lock(mutex);
            std::vector<uint8_t> bytes(data, data + size);
            if (bytes == last)
                ++repeated;
            if (size < 2 || data[0] != 0xFF || data[1] != 0xD8)
                ++notJpeg;
            last.swap(bytes);
            ++frames;
            thread = std::this_thread::get_id();
            hook = onFrame;
        }
        if (hook)
            hook();
    }
    int count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return frames;
    }
};

struct Callback : ICameraCallback
{
    FrameSink *sink = nullptr;
    std::atomic<int> disconnected{0};
    void onConnected(const std::string &) override {}
    void onDisconnected() override { ++disconnected; }
    void onPropertyChanged(uint32_t, uint32_t) override {}
    void onPropertyDescChanged(uint32_t, const PropertyDescriptor &) override {}
    void onShutterFired(uint32_t) override {}
    void onDownloadProgress(const std::string &, uint32_t) override {}
    void onImageSaved(const SavedImage &) override {}
    void onCaptureError(uint32_t, const std::string &, uint32_t) override {}
    void onLiveViewFrame(const unsigned char *data, size_t size) override
    {
        if (sink && data && size)
            sink->take(data, size);
    }
    void onLiveViewStateChanged(bool) override {}
    void onError(const std::string &) override {}
    void setLastErrorText(const std::string &) override {}
};

struct Fixture
{
    explicit Fixture(int frameMs = 20)
    {
        SimCamera::Settings settings = fastSettings();
        settings.frameIntervalMs = frameMs;
        SimCamera::configure(settings);
        sleeps.record(false);
        callback.sink = &sink;
        facade.dispatcher().addListener(&facade);
        facade.setCallbackTarget(&callback);
        EdsCameraListRef list = nullptr;
        EdsGetCameraList(&list);
        CameraInfo info;
        EdsGetChildAtIndex(list, 0, &info.cameraRef);
        EdsRelease(list);
        connected = facade.connect(info, SaveToHost).ok();
        EdsRelease(info.cameraRef);
    }
    ~Fixture()
    {
        facade.shutdown();
        SimCamera::configure(fastSettings());
    }

    SleepRecorder sleeps;
    LogCapture logs;
    FrameSink sink;
    Callback callback;
    CameraFacade facade;
    bool connected = false;
};

} // namespace

TEST_CASE(startStopRules)
{
    Fixture f;
    CHECK(f.connected);
    auto liveView = f.facade.liveViewController();
    CHECK(liveView->start().ok());
    CHECK(SimCamera::isLiveViewOn(0));
    CHECK(liveView->start().ok());
    CHECK(f.logs.has("EVF already active, skipping init", LogWarning));
    CHECK(f.logs.has("EVF pre-alloc: persistent stream+image ready (2048 KB)"));
    // Stop removes only the computer from the output: 2 becomes 0.
    CHECK(liveView->stop().ok());
    CHECK_EQ(SimCamera::propertyValue(0, kEdsPropID_Evf_OutputDevice), 0u);
    CHECK(liveView->stop().ok());
    CHECK(f.logs.has("EVF not active, nothing to stop"));
    // A single frame without streaming carries the metadata.
    CHECK(liveView->start().ok());
    LiveViewFrame frame;
    Result result;
    for (int i = 0; i < 5 && !(result = liveView->downloadFrame(frame)).ok(); ++i) {
    }
    CHECK(result.ok());
    CHECK(frame.dataView == nullptr && frame.jpegData.size() > 100);
    CHECK(frame.histogramValid);
    CHECK_EQ(frame.coordinateSystem[0], 320);
}

TEST_CASE(streamsFreshFramesAtThePace)
{
    Fixture f(10); // the camera is faster than the requested pace
    auto liveView = f.facade.liveViewController();
    liveView->setIntervalMs(50);
    CHECK(liveView->start().ok());
    const auto start = Clock::now();
    f.facade.startLiveViewStreaming();
    CHECK(waitFor([&] { return f.sink.count() >= 8; }));
    liveView->stopStreaming();
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    const int frames = f.sink.count();
    // At most one frame per 50 ms interval (plus the first), every one new and a JPEG.
    CHECK(frames <= elapsed / 50 + 2);
    CHECK_EQ(f.sink.repeated, 0);
    CHECK_EQ(f.sink.notJpeg, 0);
    CHECK(f.sink.thread != std::this_thread::get_id());
    // The camera delivered more than was shown: newest frame wins.
    CHECK(SimCamera::framesServed(0) > static_cast<uint64_t>(frames));
    CHECK(f.logs.has("FIRST FRAME in pipeline: jpeg_size="));
    CHECK(f.logs.has("target_interval=50ms"));
    CHECK(!liveView->isStreaming());
}

TEST_CASE(badFramesAndStuckStop)
{
    Fixture f;
    auto liveView = f.facade.liveViewController();
    CHECK(liveView->start().ok());
    SimCamera::badFrames(SimCamera::BadFrame::NotJpeg, 1);
    SimCamera::badFrames(SimCamera::BadFrame::Empty, 2);
    f.facade.startLiveViewStreaming();
    CHECK(waitFor([&] { return f.sink.count() >= 3; }));
    CHECK(f.logs.has("INVALID JPEG HEADER! Expected 0xFF 0xD8, got 0x5A 0x5A", LogWarning));
    CHECK_EQ(f.sink.notJpeg, 1); // delivered all the same; empty frames are not

    // A camera that keeps failing stops the stream after 150 errors in a row.
    f.sleeps.record(true); // the 100 ms back-off pauses are recorded, not slept
    SimCamera::failNext("EdsDownloadEvfImage", EDS_ERR_INTERNAL_ERROR, 1000);
    CHECK(waitFor([&] { return !liveView->isStreaming(); }));
    CHECK(f.logs.has("EVF STUCK after 150 errors — stopping stream to allow reconnect", LogError));
    const auto pauses = f.sleeps.sleeps();
    CHECK_EQ(std::count(pauses.begin(), pauses.end(), 100), 129L); // failures 21 to 149
    CHECK(f.logs.has("Frame download ERROR #1: EVF frame skipped"));
    CHECK(f.logs.has("Frame download ERROR #50: "));
    SimCamera::clearFaults();
    liveView->stopStreaming(); // joins the finished threads
}

TEST_CASE(stopFromFrameCallbackDoesNotJoinItself)
{
    Fixture f;
    auto liveView = f.facade.liveViewController();
    CHECK(liveView->start().ok());
    std::atomic<bool> stopped{false};
    f.sink.onFrame = [&] {
        if (!stopped.exchange(true))
            liveView->stop(); // runs on the deliver thread
    };
    f.facade.startLiveViewStreaming();
    CHECK(waitFor([&] { return stopped.load(); }));
    CHECK(waitFor([&] { return f.logs.has("deliverThread stops itself"); }));
    CHECK(waitFor([&] { return f.logs.has("deliverLoop STOPPED."); }));
    CHECK(!SimCamera::isLiveViewOn(0));
}

TEST_CASE(powerOffDuringLiveView)
{
    Fixture f;
    auto liveView = f.facade.liveViewController();
    CHECK(liveView->start().ok());
    f.facade.startLiveViewStreaming();
    CHECK(waitFor([&] { return f.sink.count() >= 2; }));
    liveView.reset();
    SimCamera::powerOff(0);
    // The shut-down notification is handled on the download thread, which pumps it; the
    // connection is torn down there without that thread joining itself.
    CHECK(waitFor([&] { return f.callback.disconnected.load() >= 1; }));
    CHECK(waitFor([&] { return !f.facade.device(); }));
    CHECK(waitFor([&] { return f.logs.has("downloadLoop STOPPED."); }));
    CHECK(f.logs.has("downloadThread stops itself"));
    CHECK(waitFor([] { return SimCamera::liveObjects() == 0; }));
    const int frames = f.sink.count();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    CHECK_EQ(f.sink.count(), frames);

    // Back on: a new connection streams again.
    SimCamera::powerOn(0);
    EdsCameraListRef list = nullptr;
    EdsGetCameraList(&list);
    CameraInfo info;
    CHECK_EQ(EdsGetChildAtIndex(list, 0, &info.cameraRef), EDS_ERR_OK);
    EdsRelease(list);
    CHECK(f.facade.connect(info, SaveToHost).ok());
    EdsRelease(info.cameraRef);
    CHECK(f.facade.liveViewController()->start().ok());
    f.facade.startLiveViewStreaming();
    CHECK(waitFor([&] { return f.sink.count() >= frames + 2; }));
}

TEST_CASE(autofocusPausesAndReportsBusy)
{
    Fixture f;
    f.sleeps.record(true);
    auto liveView = f.facade.liveViewController();
    CHECK(liveView->start().ok());
    CHECK(liveView->startAF().ok());
    CHECK_EQ(vectorText(f.sleeps.sleeps()), std::string("50,100"));
    f.sleeps.clear();
    SimCamera::failNext("EdsSendCommand", EDS_ERR_DEVICE_BUSY, 3);
    const Result busy = liveView->startAF();
    CHECK_EQ(busy.code, uint32_t(EDS_ERR_DEVICE_BUSY));
    CHECK_EQ(busy.message, std::string("AF start failed"));
    CHECK_EQ(vectorText(f.sleeps.sleeps()), std::string("50,200,400,100"));
    CHECK(f.logs.has("[AF] startAF: Device busy (attempt 3/3)", LogWarning));
    std::lock_guard<std::mutex> lock(f.facade.device()->mutex());
    CHECK_EQ(f.facade.device()->cache().lastAfCode, uint32_t(EDS_ERR_DEVICE_BUSY));
    CHECK(!f.facade.device()->cache().afInProgress);
}

int main(int argc, char **argv)
{
    return minitest::runAll(argc, argv);
}

// A frame download that hangs inside the SDK is abandoned at the library's 3 s call limit and
// reported like the library's other time-outs; the stream goes on by itself with new objects,
// and stopping it never waits for the stuck call. A camera that stops answering altogether
// (three abandoned downloads in a row) stops the stream so that the owner reconnects. The
// stuck calls hang far longer than the limit, so a loaded machine cannot let one return before
// the limit ends it; "before the stuck call returned" is checked against its own hang.
TEST_CASE(stuckDownloadIsAbandoned)
{
    constexpr int kHangMs = 15000;
    Fixture f;
    auto liveView = f.facade.liveViewController();
    CHECK(liveView->start().ok());
    f.facade.startLiveViewStreaming();
    CHECK(waitFor([&] { return f.sink.count() >= 2; }));

    SimCamera::hangNext("EdsDownloadEvfImage", kHangMs);
    const auto hungAt = Clock::now();
    CHECK(waitFor([&] { return f.logs.has("EdsDownloadEvfImage did not respond within 3s"); }));
    CHECK(f.logs.has("EdsDownloadEvfImage did not respond within 3s — abandoning the frame "
                     "(underlying call left running on a leaked thread)",
                     LogWarning));
    const int frames = f.sink.count();
    CHECK(waitFor([&] { return f.sink.count() >= frames + 3; }));
    const auto resumedAfter =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - hungAt).count();
    CHECK(resumedAfter < kHangMs); // before the stuck call itself returned
    CHECK(liveView->isStreaming());

    SimCamera::hangNext("EdsDownloadEvfImage", kHangMs, 3);
    const auto secondHungAt = Clock::now();
    CHECK(waitFor([&] { return !liveView->isStreaming(); }));
    CHECK(f.logs.has("EVF STUCK after 3 errors — stopping stream to allow reconnect", LogError));
    liveView->stopStreaming();
    // Stopped before the first of the stuck calls could have returned.
    CHECK(Clock::now() - secondHungAt < std::chrono::milliseconds(kHangMs));
    // The abandoned calls end on their own and give back what they held: the last of them
    // started before the stream stopped.
    std::this_thread::sleep_until(Clock::now() + std::chrono::milliseconds(kHangMs + 600));
    CHECK(liveView->stop().ok());
}
