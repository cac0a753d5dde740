// The event dispatcher: SDK callbacks to internal records and listeners.

#include "eventdispatcher.h"
#include "logcapture.h"
#include "minitest.h"
#include "simtestutil.h"

using namespace CameraApp;
using namespace simtest;

namespace {

// Turns each event into one line of text, with numbers in decimal, so tests can compare order and
// content as strings. The mutex is there because events can arrive on a thread other than the
// test's.
struct Recorder : IEventListener
{
    std::mutex mutex;
    std::vector<std::string> calls;
    void add(const std::string &call)
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(call);
    }
    std::vector<std::string> snapshot()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
    void onObjectEvent(const ObjectEvent &e) override
    {
        // The live object count is taken while the listener runs, so the line shows whether the
        // item's reference was still held then.
        add("object " + std::to_string(e.event)
            + " refs=" + std::to_string(SimCamera::liveObjects()));
    }
    void onPropertyEvent(const PropertyEvent &e) override
    {
        add("property " + std::to_string(e.event) + " " + std::to_string(e.propertyId) + " "
            + std::to_string(e.param));
    }
    void onStateEvent(const StateEvent &e) override
    {
        add("state " + std::to_string(e.event) + " " + std::to_string(e.data));
    }
    void onDownloadProgressEvent(const DownloadProgressEvent &e) override
    {
        add("progress " + e.path + " " + std::to_string(e.percent));
    }
    void onConnectionEvent(const ConnectionEvent &e) override
    {
        add(std::string("connection ") + (e.connected ? "on " : "off ") + e.cameraName);
    }
};

} // namespace

TEST_CASE(listenersAndLogging)
{
    LogCapture logs;
    EventDispatcher dispatcher;
    Recorder recorder;
    dispatcher.addListener(&recorder);
    // Adding the same listener again has no effect: one log entry, and one call per event.
    dispatcher.addListener(&recorder);
    CHECK_EQ(logs.count("Event được đăng ký (listener="), 1);
    dispatcher.dispatchConnectionEvent(ConnectionEvent(true, "Cam"));
    CHECK_EQ(recorder.calls.size(), size_t(1)); // once, not twice
    CHECK_EQ(recorder.calls[0], std::string("connection on Cam"));

    // Records go to every listener; null contexts and unknown codes are harmless.
    CHECK_EQ(EventDispatcher::handleStateEvent(0x303, 0, nullptr), 0u);
    CHECK_EQ(EventDispatcher::handlePropertyEvent(0x101, 1, 2, nullptr), 0u);
    CHECK_EQ(EventDispatcher::handleObjectEvent(0x204, nullptr, nullptr), 0u);
    // A context that is not null but points to something other than a dispatcher must also be
    // turned away, with 0 returned and nothing recorded.
    int notADispatcher = 0;
    CHECK_EQ(EventDispatcher::handleStateEvent(0x301, 0, &notADispatcher), 0u);
    // Still only the connection event: none of the four calls above reached the listener.
    CHECK_EQ(recorder.calls.size(), size_t(1));
    CHECK_EQ(EventDispatcher::handleStateEvent(0x3FF, 7, &dispatcher), 0u);
    CHECK_EQ(EventDispatcher::handlePropertyEvent(0x1FF, 0x402, 9, &dispatcher), 0u);
    // Unknown codes are passed on unchanged when the context is valid: 0x3FF is recorded as 1023,
    // and below 0x1FF as 511 and 0x402 as 1026.
    CHECK_EQ(recorder.calls[1], std::string("state 1023 7"));
    CHECK_EQ(recorder.calls[2], std::string("property 511 1026 9"));

    CHECK_EQ(EventDispatcher::handleStateEvent(0x303, 0, &dispatcher), 0u);
    CHECK(logs.has("Event được trigger: StateEvent 0x00000303 data=0x00000000 [WILL_SHUTDOWN]"
                   " Thread đang xử lý event: "));
    CHECK(logs.has("Camera will shutdown soon - extending timer", LogInfo));

    dispatcher.removeListener(&recorder);
    dispatcher.removeListener(&recorder);
    // Unlike adding, each removal is logged, even when the listener is already gone.
    CHECK_EQ(logs.count("Event được huỷ (listener="), 2);
    dispatcher.dispatchDownloadProgressEvent(DownloadProgressEvent("x", 0, false, false));
    // The four are the connection, the two unknown codes and the shutdown notice; the progress
    // event came after the removal and is missing.
    CHECK_EQ(recorder.calls.size(), size_t(4));
}

TEST_CASE(transferRequestReferenceGoesToHandler)
{
    SimCamera::configure(fastSettings());
    LogCapture logs;
    EventDispatcher dispatcher;
    Recorder recorder;
    dispatcher.addListener(&recorder);
    EdsCameraRef camera = firstCamera();
    EdsOpenSession(camera);
    // Saving to the host makes the camera ask for a transfer after a shot, which is the request
    // this test follows.
    EdsUInt32 host = kEdsSaveTo_Host;
    EdsSetPropertyData(camera, kEdsPropID_SaveTo, 0, 4, &host);
    CHECK(dispatcher.registerCallbacks(camera).ok());
    CHECK(logs.has("Event callbacks registered successfully", LogInfo));

    std::vector<EdsBaseRef> handed;
    std::mutex handedMutex;
    // The handler receives the reference along with the duty to release it. It is stored first and
    // "handler" is recorded after the lock is dropped, so the two mutexes are not held together
    // here.
    dispatcher.setTransferHandler([&](EdsBaseRef ref) {
        {
            std::lock_guard<std::mutex> lock(handedMutex);
            handed.push_back(ref);
        }
        recorder.add("handler");
    });
    // 3 presses the button completely and 0 lets it go; together they take one picture.
    EdsSendCommand(camera, kEdsCameraCommand_PressShutterButton, 3);
    EdsSendCommand(camera, kEdsCameraCommand_PressShutterButton, 0);
    // Waits for the listener's line and not just for the handed reference, because listeners are
    // told after the handler. 520 is 0x208, the transfer request.
    CHECK(waitFor([&] {
        std::lock_guard<std::mutex> lock(handedMutex);
        const auto calls = recorder.snapshot();
        return handed.size() == 1 && calls.back().rfind("object 520", 0) == 0;
    }));
    // The item-created event's reference is released after its listeners; the transfer
    // request's reference goes to the handler before any listener and stays held.
    std::vector<std::string> calls;
    {
        // Property events can fall anywhere between the object events, so they are filtered out to
        // give the remaining lines fixed positions. 516 is 0x204, the created item.
        for (const std::string &call : recorder.snapshot())
            if (call.rfind("property", 0) != 0)
                calls.push_back(call);
    }
    CHECK(calls[0].rfind("object 516", 0) == 0);
    CHECK_EQ(calls[1], std::string("handler"));
    CHECK(calls[2].rfind("object 520", 0) == 0);
    CHECK_EQ(SimCamera::liveObjects(), 2); // the camera and the handed item
    // The test took over this reference through the handler, so it has to give it back.
    EdsRelease(handed[0]);

    // Without a handler the request is logged and left alone.
    dispatcher.setTransferHandler({});
    EdsSendCommand(camera, kEdsCameraCommand_PressShutterButton, 3);
    EdsSendCommand(camera, kEdsCameraCommand_PressShutterButton, 0);
    CHECK(waitFor([&] { return logs.has("No transfer handler registered!"); }));
    EdsCloseSession(camera);
    EdsRelease(camera);
    SimCamera::configure(fastSettings());
}

TEST_CASE(registrationFailureStops)
{
    SimCamera::configure(fastSettings());
    EventDispatcher dispatcher;
    EdsCameraRef camera = firstCamera();
    // Makes the property handler's registration fail, so the returned Result must carry that
    // call's name and code.
    SimCamera::failNext("EdsSetPropertyEventHandler", EDS_ERR_INTERNAL_ERROR);
    const Result result = dispatcher.registerCallbacks(camera);
    CHECK_EQ(result.code, uint32_t(EDS_ERR_INTERNAL_ERROR));
    CHECK_EQ(result.message, std::string("EdsSetPropertyEventHandler failed with ErrorCode "
                                         "0x00000002: Internal error"));
    // Registration stops at the first failure: the state handler comes after the property handler
    // and is not attempted.
    CHECK_EQ(SimCamera::callCount("EdsSetCameraStateEventHandler"), 0);
    EdsRelease(camera);
}

int main(int argc, char **argv)
{
    return minitest::runAll(argc, argv);
}
