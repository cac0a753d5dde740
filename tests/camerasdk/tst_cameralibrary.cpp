// The library API: preconditions, last error, property operations with their texts and the
// camera events, against the simulated camera.

#include "cameralibrary.h"
#include "eventrecorder.h"
#include "logcapture.h"
#include "minitest.h"
#include "simtestutil.h"

#include <filesystem>

using namespace CameraApp;
using namespace simtest;
namespace fs = std::filesystem;

namespace {

// The library is a single instance, so its connection, listeners and last error carry over from
// one case to the next. Each case has to set up the state it relies on.
CameraLibrary &api()
{
    return CameraLibrary::instance();
}

// Static because the library keeps the listener registered across cases; an object local to one
// case would be gone by the next.
EventRecorder &recorder()
{
    static EventRecorder instance;
    return instance;
}

// Counts the writes of one property in the simulator's journal. Tests compare the number before
// and after a call to see whether that call really reached the camera.
int writesOf(EdsPropertyID id)
{
    int n = 0;
    for (const auto &entry : SimCamera::journal())
        if (entry.call == "EdsSetPropertyData" && entry.argument == id)
            ++n;
    return n;
}

// The same count for reads, which tells a value fetched from the camera from one taken out of the
// cache.
int readsOf(EdsPropertyID id)
{
    int n = 0;
    for (const auto &entry : SimCamera::journal())
        if (entry.call == "EdsGetPropertyData" && entry.argument == id)
            ++n;
    return n;
}

// Starts a case from a known state. The old session is closed before the simulator is configured
// again, and registering the recorder once more has no effect if it is already known.
void connectFresh()
{
    api().disconnect();
    SimCamera::configure(fastSettings());
    api().addEventListener(&recorder());
    CHECK(api().initialize());
    // Cleared before connect() and not after it, so that the Connected event of this connection is
    // kept and counts as exactly one.
    recorder().clear();
    CHECK(api().connect(0));
}

} // namespace

// Has to be the first case that uses the library: it expects one initialisation line and one
// registration line, and both would be missing if an earlier case had already done that work.
TEST_CASE(beforeConnecting)
{
    SleepRecorder sleeps;
    LogCapture logs;
    SimCamera::configure(fastSettings());
    api().addEventListener(&recorder());
    api().addEventListener(&recorder());
    api().addEventListener(nullptr);
    CHECK(api().initialize());
    CHECK(api().initialize());
    CHECK_EQ(logs.count("EDSDK initialized successfully"), 1);
    // Three registrations give one line, since the duplicate and the null listener are ignored.
    CHECK_EQ(logs.count("Event được đăng ký (listener="), 1);

    CHECK(!api().isConnected());
    CHECK(api().getCameraModel().empty());
    // Values other than 0 show that a failed getWBShift sets both outputs to 0. It does so without
    // recording an error, unlike acquireUILock below.
    int32_t a = 5;
    int32_t b = 6;
    CHECK(!api().getWBShift(a, b));
    CHECK(a == 0 && b == 0);
    CHECK(api().getLastError().empty());
    // Stopping a live view that is not running succeeds but sends no LiveViewStopped event.
    CHECK(api().stopLiveView());
    CHECK_EQ(recorder().count(LiveViewStopped), 0);
    CHECK(!api().acquireUILock());
    CHECK_EQ(api().getLastError(), std::string("Camera not connected"));
    // This refusal sets only a text and leaves the code at 0, whereas an invalid camera index
    // below also sets kNotConnectedCode.
    CHECK_EQ(api().getLastErrorCode(), 0u);
    CHECK(!api().setISO(100));
    CHECK(!api().startAutoFocus());
    CHECK_EQ(api().getLastError(), std::string("Live view not active"));

    struct Row
    {
        const char *name;
        int index;
    };
    const Row rows[] = {{"negative", -1}, {"one past the end", 1}};
    for (const Row &row : rows) {
        ROW(row.name);
        CHECK(!api().connect(row.index));
        CHECK_EQ(api().getLastError(), std::string("Invalid camera index"));
        CHECK_EQ(api().getLastErrorCode(), kNotConnectedCode);
    }
    // Clears the row name, so that a later failure is not reported under the last row of the
    // table.
    ROW("");
    SimCamera::Settings none = fastSettings();
    none.cameraCount = 0;
    SimCamera::configure(none);
    CHECK(!api().connect(0));
    CHECK(logs.has("No cameras detected", LogWarning));
    CHECK_EQ(api().getCameraCount(), 0);
    // The failed connects must have released every camera and list reference they obtained.
    CHECK_EQ(SimCamera::liveObjects(), 0);
}

TEST_CASE(connectAndSetExposureWithTexts)
{
    SleepRecorder sleeps;
    connectFresh();
    CHECK(api().isConnected());
    CHECK_EQ(api().getCameraModel(), SimCamera::settings().productName);
    CHECK_EQ(recorder().count(Connected), 1);
    CHECK_EQ(recorder().ofType(Connected)[0].message,
             "Connected to " + SimCamera::settings().productName);

    struct Row
    {
        const char *name;
        // Held as a function so that the call runs when its row is reached, after ROW has named
        // it.
        std::function<bool()> call;
        bool ok;
        EdsPropertyID id;
        uint32_t value;
        const char *error;
    };
    // Text without an exact match can still be taken by its leading number as the raw value:
    // "1/45" writes 1 and "f/2.7" writes 2, while "0.7" and "abc" are refused. Kelvin values go to
    // the nearest hundred, so 5249 gives 5200 and 5250 gives 5300, and they are held between 2500
    // and 10000.
    const Row rows[] = {
        {"iso 100", [] { return api().setISO(100); }, true, kEdsPropID_ISOSpeed, 0x48, ""},
        {"iso auto", [] { return api().setISO(0); }, true, kEdsPropID_ISOSpeed, 0x00, ""},
        {"iso 300", [] { return api().setISO(300); }, false, 0, 0, "Unknown ISO value: 300"},
        {"tv 1/125", [] { return api().setShutterSpeed("1/125"); }, true, kEdsPropID_Tv, 0x70, ""},
        {"tv bulb", [] { return api().setShutterSpeed("bulb"); }, true, kEdsPropID_Tv, 0x0C, ""},
        {"tv hex", [] { return api().setShutterSpeed("0x70"); }, true, kEdsPropID_Tv, 0x70, ""},
        {"tv 1/45 prefix", [] { return api().setShutterSpeed("1/45"); }, true, kEdsPropID_Tv, 1,
         ""},
        {"tv 0.7", [] { return api().setShutterSpeed("0.7"); }, false, 0, 0,
         "Unknown shutter speed value: 0.7"},
        {"tv empty", [] { return api().setShutterSpeed(""); }, false, 0, 0,
         "Unknown shutter speed value: "},
        {"av f/2.8", [] { return api().setAperture("f/2.8"); }, true, kEdsPropID_Av, 0x20, ""},
        {"av f2.8", [] { return api().setAperture("f2.8"); }, true, kEdsPropID_Av, 0x20, ""},
        {"av 2.8", [] { return api().setAperture("2.8"); }, true, kEdsPropID_Av, 0x20, ""},
        {"av f/2.7", [] { return api().setAperture("f/2.7"); }, true, kEdsPropID_Av, 2, ""},
        {"av abc", [] { return api().setAperture("abc"); }, false, 0, 0,
         "Unknown aperture value: abc"},
        {"kelvin 5249", [] { return api().setColorTemperatureByKelvin(5249); }, true,
         kEdsPropID_ColorTemperature, 5200, ""},
        {"kelvin 5250", [] { return api().setColorTemperatureByKelvin(5250); }, true,
         kEdsPropID_ColorTemperature, 5300, ""},
        {"kelvin 1000", [] { return api().setColorTemperatureByKelvin(1000); }, true,
         kEdsPropID_ColorTemperature, 2500, ""},
        {"kelvin 20000", [] { return api().setColorTemperatureByKelvin(20000); }, true,
         kEdsPropID_ColorTemperature, 10000, ""},
        {"ev raw", [] { return api().setExposureCompensation(static_cast<uint32_t>(-8)); }, true,
         kEdsPropID_ExposureCompensation, static_cast<uint32_t>(-8), ""},
    };
    for (const Row &row : rows) {
        ROW(row.name);
        // A successful row is checked against the value in the simulator and a refused one against
        // the error text, so a call that merely returned true would not pass.
        CHECK_EQ(row.call(), row.ok);
        if (row.ok)
            CHECK_EQ(SimCamera::propertyValue(0, row.id), row.value);
        else
            CHECK_EQ(api().getLastError(), std::string(row.error));
    }
    ROW("");
    // The Kelvin rows must have switched the white balance too, since the colour temperature
    // applies only in that setting.
    CHECK_EQ(SimCamera::propertyValue(0, kEdsPropID_WhiteBalance), 9u);
    // With colour temperature already selected, only the Kelvin value is written.
    const int whiteBalanceWrites = writesOf(kEdsPropID_WhiteBalance);
    CHECK(api().setColorTemperatureByKelvin(6000));
    CHECK_EQ(writesOf(kEdsPropID_WhiteBalance), whiteBalanceWrites);

    // A failing write records its message and code.
    SimCamera::failNext("EdsSetPropertyData", EDS_ERR_INVALID_PARAMETER, 1);
    // The prepared failure applies to one write only, so it has to be the very next one.
    CHECK(!api().setWhiteBalance(3));
    CHECK_EQ(api().getLastErrorCode(), uint32_t(EDS_ERR_INVALID_PARAMETER));
    CHECK_EQ(api().getLastError(),
             std::string("SetProperty failed with ErrorCode 0x00000060: Invalid parameter"));

    // A UI-lock command the camera never answers is given up after the 3 s call limit.
    SimCamera::hangNext("EdsSendStatusCommand", 4500);
    const auto start = std::chrono::steady_clock::now();
    CHECK(!api().acquireUILock());
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
    // The lower bound allows a little less than 3 s for timing. The upper one lies below the 4500
    // ms hang, so waiting for the stuck call to finish would fail here.
    CHECK(waited >= 2900 && waited < 4000);
    // About 3000 ms have passed already, and 1600 more make 4600, just beyond the 4500 ms hang.
    // The next lock command then gets an answer.
    std::this_thread::sleep_for(std::chrono::milliseconds(1600)); // the stuck call ends
    CHECK(api().acquireUILock());
}

TEST_CASE(valueListsWithTexts)
{
    SleepRecorder sleeps;
    connectFresh();
    std::vector<std::string> list;
    std::string current;
    // 0x14 and 0x15 share the text "20". Both are kept, so the list stays in step with the codes
    // that have a text.
    SimCamera::setDescriptor(0, kEdsPropID_Tv, {0x14, 0x15, 0x70, 0x11});
    CHECK(api().setShutterSpeed("1/125"));
    CHECK(api().getPropertyValues(kEdsPropID_Tv, list, current));
    CHECK_EQ(list.size(), size_t(3)); // 0x11 has no text and is skipped
    CHECK(list[0] == "20" && list[1] == "20" && list[2] == "1/125");
    CHECK_EQ(current, std::string("1/125"));

    list = {"untouched"};
    CHECK(api().setImageQuality(0x0113ff0f));
    // Returns false for this property but still fills in the current value. Having no text, it
    // appears as the raw number in decimal, 18087695.
    CHECK(!api().getPropertyValues(kEdsPropID_ImageQuality, list, current));
    CHECK_EQ(current, std::to_string(0x0113ff0f));

    // A cached 0 for ISO is read again from the camera; for EV it is taken as it is.
    CHECK(api().setISO(0));
    // Taken after setISO(0) has put 0 into the cache, so any further read comes from
    // getPropertyValues.
    const int isoReads = readsOf(kEdsPropID_ISOSpeed);
    SimCamera::changeProperty(0, kEdsPropID_ISOSpeed, 0x50); // not pumped yet: cache stays 0
    CHECK(api().getPropertyValues(kEdsPropID_ISOSpeed, list, current));
    CHECK(readsOf(kEdsPropID_ISOSpeed) > isoReads);
    // 0x50 is ISO 200, the value changed on the camera; the stale 0 in the cache would have given
    // a different text.
    CHECK_EQ(current, std::string("200"));
    CHECK(api().setExposureCompensation(0));
    CHECK(api().getPropertyValues(kEdsPropID_ExposureCompensation, list, current));
    CHECK_EQ(current, std::string("0"));
    CHECK_EQ(list.front(), std::string("-3"));

    // A reading of 0 is a reading: the mode dial on P reports 0.
    uint32_t value = 99;
    // The 99 set beforehand tells a real reading of 0 from an output that was never written.
    CHECK(api().getPropertyUInt32(kEdsPropID_ExposureCompensation, value));
    CHECK_EQ(value, 0u);
    SimCamera::changeProperty(0, kEdsPropID_AEModeSelect, 0);
    value = 99;
    CHECK(api().getPropertyUInt32(kEdsPropID_AEModeSelect, value));
    CHECK_EQ(value, 0u);
    SimCamera::changeProperty(0, kEdsPropID_AEModeSelect, 3);
    CHECK(api().getPropertyUInt32(kEdsPropID_BatteryLevel, value));
    CHECK_EQ(value, 100u);
    CHECK_EQ(api().getPictureStyle(), 0x81u);
    // The two numbers are written as one raw property: the first comes back as blue-amber, the
    // second as magenta-green.
    CHECK(api().setPropertyRaw(4, -3));
    int32_t blueAmber = 0;
    int32_t magentaGreen = 0;
    CHECK(api().getWBShift(blueAmber, magentaGreen));
    CHECK(blueAmber == 4 && magentaGreen == -3);
}

// Uses no SleepRecorder, so the library's pauses are real. The first change has to arrive within
// the boot window, and the later ones after it.
TEST_CASE(propertyEventsBecomeTypeEight)
{
    connectFresh();
    LogCapture logs;
    // Inside the boot window a change is dropped entirely.
    SimCamera::changeProperty(0, kEdsPropID_Tv, 0x58);
    // 1030 is 0x406, the id of Tv. Waiting for this line shows that the event was handled, since a
    // count of 0 alone could also mean that it had not arrived yet.
    CHECK(waitFor([&] { return logs.has("[Filtered] PropertyEvent propId=1030"); }));
    CHECK_EQ(recorder().count(PropertyChanged), 0);
    // Outlasts the two-second boot window.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));

    SimCamera::changeProperty(0, kEdsPropID_Tv, 0x70);
    SimCamera::changeProperty(0, kEdsPropID_ISOSpeed, 0);     // cached, not passed on
    SimCamera::changeProperty(0, kEdsPropID_WhiteBalance, 0); // passed on
    SimCamera::raiseStateEvent(0, kEdsStateEvent_WillSoonShutDown, 0);
    CHECK(waitFor([] { return recorder().count(PropertyChanged) >= 2; }));
    const auto changes = recorder().ofType(PropertyChanged);
    // ISO was changed between the other two, so had its 0 been passed on, it would stand ahead of
    // the white balance entry.
    CHECK_EQ(changes.size(), size_t(2));
    CHECK_EQ(changes[0].propertyId, uint32_t(kEdsPropID_Tv));
    CHECK_EQ(changes[0].value, 0x70u);
    CHECK_EQ(changes[0].message, std::string("Property changed"));
    CHECK_EQ(changes[1].propertyId, uint32_t(kEdsPropID_WhiteBalance));
    CHECK(recorder().threadOf(PropertyChanged) != std::this_thread::get_id());
    // Starts at 1, so that a cached 0 is distinct from an output left alone.
    uint32_t cached = 1;
    CHECK(api().getCachedPropertyValue(kEdsPropID_ISOSpeed, cached) && cached == 0);
    // No call in this case sends a command, so this one is the library's own reaction to the
    // shutdown warning.
    CHECK(waitFor([] { return SimCamera::callCount("EdsSendCommand") >= 1; }));
}

TEST_CASE(captureEventsAndCaptureError)
{
    SleepRecorder sleeps;
    connectFresh();
    const fs::path folder = fs::current_path() / "api-shots";
    // Removes pictures of an earlier run, so that the file found below was written by this
    // capture.
    fs::remove_all(folder);
    api().setSaveDirectory(folder.string());
    CHECK(api().takePicture());
    // ImageSaved comes last in the sequence, so once it is here the shutter and progress events
    // have been recorded too.
    CHECK(waitFor([] { return recorder().count(ImageSaved) == 1; }));
    const auto events = recorder().events();
    std::vector<CameraEventType> order;
    // Other events, such as the one for connecting, are left out, because only the order of these
    // three matters.
    for (const auto &event : events)
        if (event.type == ShutterFired || event.type == DownloadProgress
            || event.type == ImageSaved)
            order.push_back(event.type);
    CHECK(order == std::vector<CameraEventType>({ShutterFired, DownloadProgress, ImageSaved}));
    const CameraEvent progress = recorder().ofType(DownloadProgress)[0];
    CHECK_EQ(progress.message, std::string("Downloading: 0%"));
    // Progress carries the bare file name, while ImageSaved carries the full path.
    CHECK_EQ(progress.data, std::string("IMG_0001.JPG"));
    const CameraEvent saved = recorder().ofType(ImageSaved)[0];
    const std::string path = (folder / "IMG_0001.JPG").string();
    CHECK_EQ(saved.data, path);
    CHECK_EQ(saved.message, "Image saved: " + path);
    CHECK_EQ(api().getLastImagePath(), path);
    CHECK(fs::exists(path));

    SimCamera::failNextCapture(EDS_ERR_TAKE_PICTURE_AF_NG);
    // The call still returns true, because the failed focus is reported later, through the event
    // and the last error.
    CHECK(api().takePicture());
    CHECK(waitFor([] { return recorder().count(CaptureError) == 1; }));
    CHECK_EQ(recorder().ofType(CaptureError)[0].message, std::string("Capture error: AF failed"));
    CHECK_EQ(api().getLastError(), std::string("AF failed"));
    CHECK_EQ(api().getLastErrorCode(), uint32_t(EDS_ERR_TAKE_PICTURE_AF_NG));

    // A failed press without autofocus sends no release and records the failure.
    SimCamera::failNext("EdsSendCommand", EDS_ERR_DEVICE_NOT_FOUND, 1);
    // The count rises by exactly one: the press was sent, and no release followed it.
    const int commands = SimCamera::callCount("EdsSendCommand");
    CHECK(!api().takePictureNoAF());
    CHECK_EQ(SimCamera::callCount("EdsSendCommand"), commands + 1);
    CHECK_EQ(api().getLastErrorCode(), uint32_t(EDS_ERR_DEVICE_NOT_FOUND));
}

TEST_CASE(liveViewThroughTheApi)
{
    connectFresh();
    // Atomic because the callback raises it on another thread while this one polls it.
    std::atomic<int> frames{0};
    api().setLiveViewFrameCallback([&](const unsigned char *data, size_t size) {
        // FF D8 opens every JPEG, so only data that starts like a picture is counted.
        if (data && size > 2 && data[0] == 0xFF && data[1] == 0xD8)
            ++frames;
    });
    // Returns true even so, which means that true alone does not prove that frames will come.
    CHECK(api().startLiveViewStreaming()); // no live view yet: nothing is started
    CHECK(api().startLiveView());
    CHECK_EQ(recorder().count(LiveViewStarted), 1);
    CHECK(api().getDeviceStatus());
    api().setLiveViewFrameInterval(-5); // stored as 0: the default pace
    CHECK(api().startLiveViewStreaming());
    CHECK(waitFor([&] { return frames.load() >= 3; }));
    CHECK(recorder().count(NewFrame) >= 3);
    CHECK(recorder().threadOf(NewFrame) != std::this_thread::get_id());
    CHECK(api().setZoom5());
    CHECK_EQ(SimCamera::propertyValue(0, kEdsPropID_Evf_Zoom), 5u);
    CHECK(api().stopLiveView());
    CHECK_EQ(recorder().ofType(LiveViewStopped)[0].message, std::string("Live view stopped"));
    // The device status follows the live view here: true while it runs, false after it stops,
    // although the camera is still connected.
    CHECK(!api().getDeviceStatus());
    CHECK(!api().setZoomFit());
    CHECK_EQ(api().getLastError(), std::string("Live view not active"));
    // The callback refers to the local frame counter, so it is removed before the case ends.
    api().setLiveViewFrameCallback({});

    CHECK(api().disconnect());
    CHECK(recorder().count(Disconnected) >= 1);
    CHECK(!api().isConnected());
    // Polled because references can still be released shortly after disconnect() returns. Reaching
    // 0 shows that none leaked.
    CHECK(waitFor([] { return SimCamera::liveObjects() == 0; }));
    // A case that ran after this would have to call initialize() again, which connectFresh does.
    api().shutdown();
}

// Cases run in the order they are defined here, since each one registers itself during static
// initialisation. beforeConnecting depends on that order.
int main(int argc, char **argv)
{
    return minitest::runAll(argc, argv);
}
