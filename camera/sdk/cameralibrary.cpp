/*
 * Gives callers a plain, mostly bool-returning camera API over one CameraFacade. Calls go down
 * through shared copies of the per-connection objects; many failures leave their text, and often a
 * code, for getLastError and getLastErrorCode. Events come up the other way: Impl is the facade's
 * callback target, turns callbacks into CameraEvent records and passes them to the registered
 * listeners. initialize links that event path and so belongs before connect, while enumeration can
 * start the SDK by itself. stateMutex guards the error, the last image path and the save
 * directory, and is released before listeners run.
 */
#include "cameralibrary.h"

#include "cameradevice.h"
#include "camerafacade.h"
#include "cameralog.h"
#include "capturecontroller.h"
#include "filedownloader.h"
#include "icameracallback.h"
#include "liveviewcontroller.h"
#include "timedcall.h"
#include "valuetables.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace CameraApp {

// The facade keeps a raw pointer to this object as its callback target, so it must outlive every
// callback. The instance that instance() hands out is never deleted, which gives it that lifetime.
class CameraLibrary::Impl : public ICameraCallback
{
public:
    ~Impl() override = default;

    void onConnected(const std::string &cameraName) override
    {
        deliver(Connected, "Connected to " + cameraName);
    }
    void onDisconnected() override { deliver(Disconnected, "Camera disconnected"); }
    void onPropertyChanged(uint32_t propertyId, uint32_t value) override
    {
        CameraEvent event;
        event.type = PropertyChanged;
        event.message = "Property changed";
        event.propertyId = propertyId;
        event.value = value;
        deliver(event);
    }
    // Descriptor changes raise no event. getPropertyValues asks for the descriptor at each call,
    // so there is no list kept here to refresh.
    void onPropertyDescChanged(uint32_t, const PropertyDescriptor &) override {}
    void onShutterFired(uint32_t shot) override
    {
        CameraEvent event;
        event.type = ShutterFired;
        event.message = "Shutter fired — downloading image";
        event.shot = shot;
        deliver(event);
    }
    void onPictureMade(uint32_t shot) override
    {
        CameraEvent event;
        event.type = PictureMade;
        event.message = "Picture made — transfer requested";
        event.shot = shot;
        deliver(event);
    }
    // The file name travels in data and the number in both percent and the text: 42 gives
    // "Downloading: 42%".
    void onDownloadProgress(const std::string &fileName, uint32_t percent) override
    {
        CameraEvent event;
        event.type = DownloadProgress;
        event.message = "Downloading: " + std::to_string(percent) + "%";
        event.percent = static_cast<int32_t>(percent);
        event.data = fileName;
        deliver(event);
    }
    // The path is stored before the event goes out, so a listener that calls getLastImagePath from
    // its handler already gets this image. The inner block ends the lock first: the mutex is not
    // recursive, and that same call would otherwise deadlock.
    void onImageSaved(const SavedImage &image) override
    {
        {
            std::lock_guard<std::mutex> lock(stateMutex);
            lastImagePath = image.path;
        }
        CameraEvent event;
        event.type = ImageSaved;
        event.message = "Image saved: " + image.path;
        event.data = image.path;
        event.shot = image.shot;
        deliver(event);
    }
    // Stores the bare text and the code, then sends the event with the "Capture error: " prefix.
    // As with a saved image, the lock ends before delivery so a listener may read the last error.
    void onCaptureError(uint32_t code, const std::string &text, uint32_t shot) override
    {
        {
            std::lock_guard<std::mutex> lock(stateMutex);
            lastError = text;
            lastErrorCode = code;
        }
        CameraEvent event;
        event.type = CaptureError;
        event.message = "Capture error: " + text;
        event.shot = shot;
        deliver(event);
    }
    // The direct callback gets the bytes, and only when there are some. The NewFrame event is a
    // bare notice without image data, and it is sent even for an empty frame.
    void onLiveViewFrame(const unsigned char *data, size_t size) override
    {
        if (frameCallback && data && size)
            frameCallback(data, size);
        deliver(NewFrame, "New live view frame");
    }
    void onLiveViewStateChanged(bool started) override
    {
        if (started)
            deliver(LiveViewStarted, "Live view started");
        else
            deliver(LiveViewStopped, "Live view stopped");
    }
    // Replaces the text only. lastErrorCode keeps the value of the last failure that came with a
    // code, so the two can stem from different failures.
    void onError(const std::string &text) override { setLastErrorText(text); }
    void setLastErrorText(const std::string &text) override
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        lastError = text;
    }

    void deliver(CameraEventType type, const std::string &message)
    {
        CameraEvent event;
        event.type = type;
        event.message = message;
        deliver(event);
    }
    void deliver(const CameraEvent &event)
    {
        // Listeners run one after another, in the order they were added, on the thread that raised
        // the event. A slow listener therefore holds up the ones behind it and the caller.
        for (ICameraEventListener *listener : listeners)
            if (listener)
                listener->onCameraEvent(event);
    }

    // Records a failed result: its message and code.
    void record(const Result &result)
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        lastError = result.message;
        lastErrorCode = result.code;
    }
    void recordText(const std::string &text) { setLastErrorText(text); }

    // The device when it exists and is connected; otherwise records "Camera not connected".
    std::shared_ptr<CameraDevice> connectedDevice()
    {
        // The shared copy keeps the object alive for the caller, but not the connection: another
        // thread may still disconnect after this check, and the later operation then has to report
        // it.
        std::shared_ptr<CameraDevice> device = facade.device();
        if (!device || !device->isConnected()) {
            recordText("Camera not connected");
            return nullptr;
        }
        return device;
    }

    // A connected device with an open session, recording what is missing.
    std::shared_ptr<CameraDevice> sessionDevice()
    {
        // When there is no connected device, connectedDevice has already recorded the text. Only
        // the closed session is recorded here, and that one also sets kNotConnectedCode.
        std::shared_ptr<CameraDevice> device = connectedDevice();
        if (device && !device->isSessionOpen()) {
            record(CameraFacade::notConnectedResult());
            return nullptr;
        }
        return device;
    }

    // Reads the flag from the device's cache under its mutex, without a call to the camera. No
    // device counts as live view off.
    bool evfActive(const std::shared_ptr<CameraDevice> &device)
    {
        if (!device)
            return false;
        std::lock_guard<std::mutex> lock(device->mutex());
        return device->cache().evfActive;
    }

    // Runs one live-view operation (focus, lens, zoom) while live view is on,
    // recording why it could not run or what went wrong.
    template <typename Operation> bool withLiveView(Operation operation)
    {
        // A missing device also ends here, as "Live view not active". The controller is fetched in
        // a second step, so a disconnect between the two can still leave it null; that case
        // becomes the not-connected result instead of a call through a null pointer.
        if (!evfActive(facade.device())) {
            recordText("Live view not active");
            return false;
        }
        std::shared_ptr<LiveViewController> liveView = facade.liveViewController();
        const Result result = liveView ? operation(*liveView) : CameraFacade::notConnectedResult();
        if (!result.ok())
            record(result);
        return result.ok();
    }

    CameraFacade facade;
    // Not owned: a listener must be removed before it is destroyed, or the next event calls into a
    // dead object.
    std::vector<ICameraEventListener *> listeners;
    mutable std::mutex stateMutex; // lastError, lastErrorCode, lastImagePath, saveDirectory
    std::string lastError;
    uint32_t lastErrorCode = 0;
    std::string lastImagePath;
    // The folder as the caller gave it, kept apart from the connection so that connect can apply
    // it to each new downloader.
    std::string saveDirectory = "./image/";
    // May be empty, in which case frames are announced by events alone.
    FrameCallback frameCallback;
};

namespace {

// Can be called any number of times. The lock covers both the test and the start, so two threads
// cannot start the SDK twice, and the flag is set only on success, so a failed start is tried
// again by the next call.
Result startSdk()
{
    std::lock_guard<std::mutex> lock(sdkStateMutex());
    if (sdkInitialized())
        return {};
    const EdsError code = EdsInitializeSDK();
    if (code != EDS_ERR_OK)
        return makeError(code, "EdsInitializeSDK");
    sdkInitialized() = true;
    logInfo("EDSDK initialized successfully");
    return {};
}

// Needed wherever a list is dropped, because the records do not release their references
// themselves. Clearing each reference makes a second pass over the same list harmless; the records
// stay in it.
void releaseAll(std::vector<CameraInfo> &list)
{
    for (CameraInfo &info : list) {
        if (info.cameraRef)
            EdsRelease(info.cameraRef);
        info.cameraRef = nullptr;
    }
}

// strtoul with base 0 on the longest valid prefix; true when a number in 1..255 was read.
bool parseCode(const std::string &text, uint32_t &code)
{
    // The code is written only on success. Base 0 follows C notation: "0x5D" gives 93, "010" is
    // octal 8, "12abc" gives 12. "0", "300" and "abc" are refused, and so is "-5", which wraps to
    // a huge unsigned number.
    if (text.empty())
        return false;
    // strtoul sets errno on overflow but does not clear it, so an ERANGE left by an earlier call
    // would make a good number look out of range.
    errno = 0;
    char *end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 0);
    if (end == text.c_str() || errno == ERANGE || value < 1 || value > 255)
        return false;
    code = static_cast<uint32_t>(value);
    return true;
}

} // namespace

CameraLibrary &CameraLibrary::instance()
{
    // Never destroyed: a call the controller gave up on (a camera that hangs, a session still
    // retrying) runs on in its own thread and may still be inside the library when the program
    // exits; the process's end stops it instead.
    static CameraLibrary *library = new CameraLibrary;
    return *library;
}

CameraLibrary::CameraLibrary()
    : m_impl(new Impl)
{
}

CameraLibrary::~CameraLibrary()
{
    delete m_impl;
}

// Starts the SDK, then links the event chain from the dispatcher to the facade and from the facade
// to Impl. If the start fails neither link is made, and the call can be repeated.
bool CameraLibrary::initialize()
{
    const Result started = startSdk();
    if (!started.ok()) {
        m_impl->record(started);
        return false;
    }
    m_impl->facade.dispatcher().addListener(&m_impl->facade);
    m_impl->facade.setCallbackTarget(m_impl);
    return true;
}

void CameraLibrary::shutdown()
{
    m_impl->facade.shutdown();
}

// Null and repeated registrations are ignored, so a listener gets each event once however often it
// was added.
void CameraLibrary::addEventListener(ICameraEventListener *listener)
{
    auto &listeners = m_impl->listeners;
    if (listener && std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

void CameraLibrary::removeEventListener(ICameraEventListener *listener)
{
    auto &listeners = m_impl->listeners;
    auto it = std::find(listeners.begin(), listeners.end(), listener);
    if (it != listeners.end())
        listeners.erase(it);
}

// Wraps the callback in a sink that drops levels below LogInfo and passes on the line without its
// level. An empty callback gives a sink that discards everything.
void CameraLibrary::setLogCallback(LogCallback callback)
{
    setLogSink([callback](int level, const std::string &line) {
        if (level >= LogInfo && callback)
            callback(line);
    });
}

void CameraLibrary::setLiveViewFrameCallback(FrameCallback callback)
{
    m_impl->frameCallback = std::move(callback);
}

// Acts on the current connection's controller only. Without one the value is dropped, not
// remembered, so it has to be set again after each connect. Negative values count as 0.
void CameraLibrary::setLiveViewFrameInterval(int ms)
{
    if (auto liveView = m_impl->facade.liveViewController())
        liveView->setIntervalMs(ms < 0 ? 0 : ms);
}

// On success the caller owns one SDK reference per record and must release them. Each error exit
// comes before the first record is added, so a failed call leaves the list empty. Errors are
// returned, not recorded; the public wrappers do that.
Result CameraLibrary::enumerateCameras(std::vector<CameraInfo> &list)
{
    list.clear();
    const Result started = startSdk();
    if (!started.ok())
        return started;
    EdsCameraListRef cameraList = nullptr;
    EdsError code = EdsGetCameraList(&cameraList);
    if (code != EDS_ERR_OK)
        return makeError(code, "EdsGetCameraList");
    EdsUInt32 count = 0;
    code = EdsGetChildCount(cameraList, &count);
    if (code != EDS_ERR_OK) {
        // The list reference is held from EdsGetCameraList on, so each later exit has to release
        // it.
        EdsRelease(cameraList);
        return makeError(code, "EdsGetChildCount(cameraList)");
    }
    if (count == 0) {
        // No camera is a success with an empty list, not an error; callers must look at the size.
        logWarning("No cameras detected");
        EdsRelease(cameraList);
        return {};
    }
    for (EdsUInt32 i = 0; i < count; ++i) {
        EdsCameraRef camera = nullptr;
        // A camera that cannot be fetched or described is skipped rather than failing the whole
        // call. Positions in the result can then differ from the SDK's: if the second of three
        // fails, the third becomes index 1.
        if (EdsGetChildAtIndex(cameraList, static_cast<EdsInt32>(i), &camera) != EDS_ERR_OK
            || !camera)
            continue;
        EdsDeviceInfo deviceInfo{};
        if (EdsGetDeviceInfo(camera, &deviceInfo) != EDS_ERR_OK) {
            EdsRelease(camera);
            continue;
        }
        // The assignments below read up to a terminating zero. Forcing one into the last byte
        // keeps them inside the array when the text fills it completely.
        deviceInfo.szDeviceDescription[sizeof deviceInfo.szDeviceDescription - 1] = '\0';
        deviceInfo.szPortName[sizeof deviceInfo.szPortName - 1] = '\0';
        CameraInfo info;
        info.deviceName = deviceInfo.szDeviceDescription;
        info.portName = deviceInfo.szPortName;
        info.deviceSubType = deviceInfo.deviceSubType;
        // Ownership of the reference passes to the record, which is why this path, unlike the
        // failed one above, does not release it.
        info.cameraRef = camera;
        list.push_back(info);
    }
    EdsRelease(cameraList);
    logInfo("Found " + std::to_string(list.size()) + " camera(s)");
    return {};
}

// The caller takes over the references in the list and must release each cameraRef when done.
bool CameraLibrary::listCameras(std::vector<CameraInfo> &list)
{
    const Result result = enumerateCameras(list);
    if (!result.ok())
        m_impl->record(result);
    return result.ok();
}

// Runs a full enumeration and releases it again just to count. A failure also returns 0; it
// differs from "no cameras" only in that it records an error.
int CameraLibrary::getCameraCount()
{
    std::vector<CameraInfo> list;
    const Result result = enumerateCameras(list);
    if (!result.ok()) {
        m_impl->record(result);
        return 0;
    }
    const int count = static_cast<int>(list.size());
    releaseAll(list);
    return count;
}

// The index refers to an enumeration made now, not to a list the caller got earlier, so plugging
// or unplugging a camera in between can shift it.
bool CameraLibrary::connect(int index)
{
    std::vector<CameraInfo> list;
    const Result enumerated = enumerateCameras(list);
    if (!enumerated.ok()) {
        // Keeps the SDK's code but replaces its message with a general one.
        m_impl->record({enumerated.code, "Failed to enumerate cameras"});
        return false;
    }
    // With two cameras 0 and 1 pass, while -1 and 2 are refused. With an empty list every index is
    // refused.
    if (index < 0 || index >= static_cast<int>(list.size())) {
        m_impl->record({kNotConnectedCode, "Invalid camera index"});
        releaseAll(list);
        return false;
    }
    const Result connected = m_impl->facade.connect(list[static_cast<size_t>(index)], SaveToHost);
    // The list's references go on success and failure alike, before the result is looked at, so
    // the connection must not depend on them.
    releaseAll(list);
    if (!connected.ok()) {
        m_impl->record(connected);
        return false;
    }
    // The downloader is built anew for each connection, so the folder chosen earlier has to be
    // handed to it again. It gets the path with a separator, the facade the path as given.
    const std::string path = getSaveDirectory();
    if (auto downloader = m_impl->facade.downloader())
        downloader->setSaveFolder(CameraFacade::withSeparator(path));
    m_impl->facade.setSaveFolder(path);
    logTagged("CameraFacade::setSaveDirectory", "Thư mục lưu ảnh: " + path);
    return true;
}

bool CameraLibrary::disconnect()
{
    // Declared outside the block so the result outlives the lock. disconnectCamera requires
    // facadeMutex to be held, while recording the error does not.
    Result closed;
    {
        std::lock_guard<std::mutex> lock(m_impl->facade.facadeMutex());
        closed = m_impl->facade.disconnectCamera();
    }
    if (!closed.ok()) {
        m_impl->record(closed);
        return false;
    }
    return true;
}

bool CameraLibrary::isConnected() const
{
    std::shared_ptr<CameraDevice> device = m_impl->facade.device();
    return device && device->isConnected();
}

bool CameraLibrary::isSessionOpen() const
{
    return isConnected();
}

// Answers from the property cache, and with an empty string when there is no device.
std::string CameraLibrary::getCameraModel() const
{
    std::shared_ptr<CameraDevice> device = m_impl->facade.device();
    return device ? getCachedString(device->cache(), kEdsPropID_ProductName) : std::string();
}

std::string CameraLibrary::getSaveDirectory() const
{
    std::lock_guard<std::mutex> lock(m_impl->stateMutex);
    return m_impl->saveDirectory;
}

// Works without a camera too: the path is stored and connect applies it later. With a connection,
// the running downloader switches at once.
void CameraLibrary::setSaveDirectory(const std::string &path)
{
    {
        std::lock_guard<std::mutex> lock(m_impl->stateMutex);
        m_impl->saveDirectory = path;
    }
    if (auto downloader = m_impl->facade.downloader())
        downloader->setSaveFolder(CameraFacade::withSeparator(path));
    m_impl->facade.setSaveFolder(path);
    logTagged("CameraFacade::setSaveDirectory", "Thư mục lưu ảnh: " + path);
}

namespace {

Result uiStatusCommand(const std::shared_ptr<CameraDevice> &device, EdsCameraStatusCommand command,
                       const std::string &operation)
{
    if (!device || !device->isSessionOpen())
        return CameraFacade::notConnectedResult();
    // Bounded like the session's own UI-lock calls: a camera that stops answering costs 3 s.
    const EdsCameraRef ref = device->cameraRef();
    // The lambda copies the reference and the command. After a timeout this function returns while
    // the SDK call may still be running, and captured references to locals would then be dangling.
    const EdsError code = callEdsWithTimeout(
        [ref, command] { return EdsSendStatusCommand(ref, command, 0); }, 3000, kTimeoutCode);
    // Success passes through here as well, so makeError must turn EDS_ERR_OK into a result that
    // ok() accepts.
    return makeError(code, operation);
}

} // namespace

// A failure records its text only; getLastErrorCode keeps its earlier value. releaseUILock does
// the same.
bool CameraLibrary::acquireUILock()
{
    logTagged("CameraDevice", "acquireUILock");
    const Result result = uiStatusCommand(m_impl->facade.device(), kEdsCameraStatusCommand_UILock,
                                          "UILock");
    if (!result.ok())
        m_impl->recordText(result.message);
    return result.ok();
}

bool CameraLibrary::releaseUILock()
{
    logTagged("CameraDevice", "releaseUILock");
    const Result result = uiStatusCommand(m_impl->facade.device(), kEdsCameraStatusCommand_UIUnLock,
                                          "UIUnLock");
    if (!result.ok())
        m_impl->recordText(result.message);
    return result.ok();
}

bool CameraLibrary::extendShutdownTimer()
{
    std::shared_ptr<CameraDevice> device = m_impl->sessionDevice();
    if (!device)
        return false;
    const Result result = device->extendShutdownTimer();
    if (!result.ok())
        m_impl->record(result);
    return result.ok();
}

// The mutex belongs to the device, and the local shared copy ends with this call, so the pointer
// must not be used beyond the connection. Null means there is no device.
std::mutex *CameraLibrary::propertyCacheMutex()
{
    std::shared_ptr<CameraDevice> device = m_impl->facade.device();
    return device ? &device->mutex() : nullptr;
}

// False covers both a missing device and a property that is not cached, and records no error.
bool CameraLibrary::getCachedPropertyValue(uint32_t propertyId, uint32_t &value)
{
    std::shared_ptr<CameraDevice> device = m_impl->facade.device();
    return device && getCachedValue(device->cache(), propertyId, value);
}

// Reports the cached live-view flag, not the connection: a connected camera with live view off
// gives false.
bool CameraLibrary::getDeviceStatus()
{
    return m_impl->evfActive(m_impl->facade.device());
}

bool CameraLibrary::takePicture()
{
    if (!m_impl->sessionDevice())
        return false;
    std::shared_ptr<CaptureController> capture = m_impl->facade.captureController();
    // A disconnect after the session check can leave no controller, so it is tested separately.
    if (!capture) {
        m_impl->record(CameraFacade::notConnectedResult());
        return false;
    }
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    logTagged(
        "CameraFacade::takePicture",
        "Thời điểm capture: "
            + std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
    // The result covers the capture request. The saved file is announced separately by an
    // ImageSaved event, which carries the path and the shot number.
    const Result result = capture->takePicture();
    if (!result.ok())
        m_impl->record(result);
    return result.ok();
}

bool CameraLibrary::takePictureNoAF()
{
    if (!m_impl->sessionDevice())
        return false;
    std::shared_ptr<CaptureController> capture = m_impl->facade.captureController();
    if (!capture) {
        m_impl->record(CameraFacade::notConnectedResult());
        return false;
    }
    const Result result = capture->takePictureNoAF();
    if (!result.ok())
        m_impl->record(result);
    return result.ok();
}

void CameraLibrary::abandonShot(uint32_t shot)
{
    if (std::shared_ptr<CaptureController> capture = m_impl->facade.captureController())
        capture->abandonShot(shot);
}

// Blocks the calling thread for the whole exposure: 5000 sleeps five seconds between start and
// end. With zero or a negative time the end command follows the start directly.
bool CameraLibrary::bulbCapture(int ms)
{
    if (!m_impl->sessionDevice())
        return false;
    std::shared_ptr<CaptureController> capture = m_impl->facade.captureController();
    if (!capture) {
        m_impl->record(CameraFacade::notConnectedResult());
        return false;
    }
    Result result = capture->bulbStart();
    if (!result.ok()) {
        m_impl->record(result);
        return false;
    }
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    // The device is fetched again because the connection may have gone during the sleep. The
    // controller is still alive through the copy held here, but the end command needs an open
    // session.
    std::shared_ptr<CameraDevice> device = m_impl->facade.device();
    result = device && device->isSessionOpen() ? capture->bulbEnd()
                                               : CameraFacade::notConnectedResult();
    if (!result.ok())
        m_impl->record(result);
    return result.ok();
}

// Applies to the current connection's controller only and is not stored, so it must be repeated
// after each connect.
void CameraLibrary::setAutoDownload(bool on)
{
    if (auto capture = m_impl->facade.captureController())
        capture->setAutoDownload(on);
}

std::string CameraLibrary::getLastImagePath() const
{
    std::lock_guard<std::mutex> lock(m_impl->stateMutex);
    return m_impl->lastImagePath;
}

bool CameraLibrary::startLiveView()
{
    if (!m_impl->sessionDevice())
        return false;
    std::shared_ptr<LiveViewController> liveView = m_impl->facade.liveViewController();
    const Result result = liveView ? liveView->start() : CameraFacade::notConnectedResult();
    if (!result.ok()) {
        m_impl->record(result);
        return false;
    }
    // The controller's start is followed by the event here, on the caller's thread and before this
    // method returns. The target is null until initialize has run.
    if (ICameraCallback *target = m_impl->facade.callbackTarget())
        target->onLiveViewStateChanged(true);
    return true;
}

bool CameraLibrary::stopLiveView()
{
    std::shared_ptr<LiveViewController> liveView = m_impl->facade.liveViewController();
    // Without a controller there is nothing to stop: the call succeeds and sends no event.
    if (!liveView)
        return true;
    const Result result = liveView->stop();
    // The stopped event goes out before the result is checked, so listeners get it even when stop
    // fails; the failure shows in the return value and the recorded error.
    if (ICameraCallback *target = m_impl->facade.callbackTarget())
        target->onLiveViewStateChanged(false);
    if (!result.ok()) {
        m_impl->record(result);
        return false;
    }
    return true;
}

bool CameraLibrary::startLiveViewStreaming()
{
    if (!m_impl->connectedDevice())
        return false;
    // Reports no result, so true means that streaming was requested, not that frames are arriving.
    // The check above asks for a connection, not for an open session.
    m_impl->facade.startLiveViewStreaming();
    return true;
}

bool CameraLibrary::stopLiveViewStreaming()
{
    if (auto liveView = m_impl->facade.liveViewController())
        liveView->stopStreaming();
    return true;
}

// Pulls a single frame, as opposed to streaming. The live-view flag is not tested here, unlike in
// the focus and zoom calls, so an inactive live view is left to the controller to report.
bool CameraLibrary::downloadLiveViewFrame(LiveViewFrame &frame)
{
    std::shared_ptr<CameraDevice> device = m_impl->facade.device();
    std::shared_ptr<LiveViewController> liveView = m_impl->facade.liveViewController();
    if (!device || !device->isConnected() || !device->isSessionOpen() || !liveView) {
        m_impl->record(CameraFacade::notConnectedResult());
        return false;
    }
    const Result result = liveView->downloadFrame(frame);
    if (!result.ok())
        m_impl->record(result);
    return result.ok();
}

bool CameraLibrary::startAutoFocus()
{
    return m_impl->withLiveView([&](LiveViewController &liveView) { return liveView.startAF(); });
}

bool CameraLibrary::stopAutoFocus()
{
    return m_impl->withLiveView([&](LiveViewController &liveView) { return liveView.stopAF(); });
}

// Moves one step per call, using the middle of the SDK's three step sizes. driveLensFar is its
// counterpart in the other direction.
bool CameraLibrary::driveLensNear()
{
    return m_impl->withLiveView([&](LiveViewController &liveView) {
        return liveView.driveLens(kEdsEvfDriveLens_Near2);
    });
}

bool CameraLibrary::driveLensFar()
{
    return m_impl->withLiveView([&](LiveViewController &liveView) {
        return liveView.driveLens(kEdsEvfDriveLens_Far2);
    });
}

// Writes the white balance shift and no other property, whatever the name suggests. Both numbers
// go out as one 8-byte block, so neither can be changed alone.
bool CameraLibrary::setPropertyRaw(int32_t first, int32_t second)
{
    std::shared_ptr<CameraDevice> device = m_impl->facade.device();
    if (!device || !device->isConnected() || !device->isSessionOpen()) {
        m_impl->recordText("Camera not connected");
        return false;
    }
    const int32_t values[2] = {first, second};
    const Result result = device->properties().setRaw(kEdsPropID_WhiteBalanceShift,
                                                      "SetPropertyRaw", values, sizeof values);
    if (!result.ok())
        m_impl->recordText(result.message);
    return result.ok();
}

// Without a connection both outputs become 0; with a closed session or a failed read they keep
// their old values. Callers should use them only after true. No error is recorded.
bool CameraLibrary::getWBShift(int32_t &first, int32_t &second)
{
    std::shared_ptr<CameraDevice> device = m_impl->facade.device();
    if (!device || !device->isConnected()) {
        first = 0;
        second = 0;
        return false;
    }
    if (!device->isSessionOpen())
        return false;
    int32_t values[2] = {0, 0};
    if (!device->properties()
             .getRaw(kEdsPropID_WhiteBalanceShift, "GetWBShift", values, sizeof values)
             .ok())
        return false;
    first = values[0];
    second = values[1];
    return true;
}

// ---- Properties ----

bool CameraLibrary::writeProperty(uint32_t propertyId, uint32_t value)
{
    // Most of the property setters end here. The value is passed on without a range check, so a
    // code that cannot be set has to come back as an error from the property layer.
    std::shared_ptr<CameraDevice> device = m_impl->sessionDevice();
    if (!device)
        return false;
    const Result result = device->properties().setUInt32(propertyId, value);
    if (!result.ok())
        m_impl->record(result);
    return result.ok();
}

// Returns 0 for a failure as well as for a reading of 0, and records nothing. getPropertyUInt32
// can tell the two apart.
uint32_t CameraLibrary::getPictureStyle()
{
    std::shared_ptr<CameraDevice> device = m_impl->facade.device();
    if (!device || !device->isConnected() || !device->isSessionOpen())
        return 0;
    uint32_t value = 0;
    return device->properties().getUInt32(kEdsPropID_PictureStyle, value).ok() ? value : 0;
}

bool CameraLibrary::getPropertyUInt32(uint32_t propertyId, uint32_t &value)
{
    value = 0;
    std::shared_ptr<CameraDevice> device = m_impl->facade.device();
    if (!device || !device->isConnected() || !device->isSessionOpen())
        return false;
    // Read into a local first, so a failed read leaves the caller's value at 0 whatever the call
    // wrote.
    uint32_t read = 0;
    if (!device->properties().getUInt32(propertyId, read).ok())
        return false;
    value = read;
    // 0 is a real reading (the mode dial on P reads 0): only a failed read is a failure.
    return true;
}

// Produces labels for the values the device's descriptor lists, plus the current one. If the
// descriptor is missing or empty it returns before touching list or current.
bool CameraLibrary::getPropertyValues(uint32_t propertyId, std::vector<std::string> &list,
                                      std::string &current)
{
    std::shared_ptr<CameraDevice> device = m_impl->connectedDevice();
    if (!device)
        return false;
    PropertyDescriptor descriptor;
    const Result described = device->isSessionOpen()
                                 ? device->properties().getDescriptor(propertyId, descriptor)
                                 : CameraFacade::notConnectedResult();
    if (!described.ok() || descriptor.values.empty())
        return false;

    uint32_t value = 0;
    const bool cached = getCachedValue(device->cache(), propertyId, value);
    // For these four properties a cached 0 is not taken at face value: it leads to a fresh read,
    // as a missing entry does, and a failed read gives 0. For other properties a cached 0 stands,
    // and a missing entry becomes 0 without asking the camera.
    if ((!cached || value == 0)
        && (propertyId == kEdsPropID_ISOSpeed || propertyId == kEdsPropID_Av
            || propertyId == kEdsPropID_Tv || propertyId == kEdsPropID_WhiteBalance)) {
        uint32_t read = 0;
        const Result result = device->isSessionOpen()
                                  ? device->properties().getUInt32(propertyId, read)
                                  : CameraFacade::notConnectedResult();
        value = result.ok() ? read : 0;
    } else if (!cached) {
        value = 0;
    }

    list.clear();
    // Codes without a text are left out, so the list can be shorter than the descriptor and
    // positions in the two need not match.
    for (int32_t code : descriptor.values) {
        std::string text;
        if (textForPropertyValue(propertyId, static_cast<uint32_t>(code), text))
            list.push_back(text);
    }
    // A property with a table shows its label, or an empty string for an unknown code. One without
    // a table shows the plain number, so 3 becomes "3".
    if (hasValueTable(propertyId)) {
        std::string text;
        current = textForPropertyValue(propertyId, value, text) ? text : std::string();
    } else {
        current = std::to_string(value);
    }
    // False here means that no listed code had a text; list and current have been overwritten by
    // then.
    return !list.empty();
}

bool CameraLibrary::setISO(int iso)
{
    uint32_t code = 0;
    // For an unknown number the connection is checked only to choose the message: without a camera
    // "Camera not connected" is recorded instead of the complaint about the value.
    if (!isoCodeForNumber(iso, code)) {
        if (!m_impl->connectedDevice())
            return false;
        m_impl->recordText("Unknown ISO value: " + std::to_string(iso));
        return false;
    }
    return writeProperty(kEdsPropID_ISOSpeed, code);
}

bool CameraLibrary::setShutterSpeed(const std::string &text)
{
    uint32_t code = 0;
    // Labels come first, so a text that is both a label and a number is taken as the label. Only
    // other texts are read as raw codes, such as "0x68" for 104.
    if (!codeForText(shutterSpeedLabelTable(), text, code) && !parseCode(text, code)) {
        if (!m_impl->connectedDevice())
            return false;
        m_impl->recordText("Unknown shutter speed value: " + text);
        return false;
    }
    return writeProperty(kEdsPropID_Tv, code);
}

bool CameraLibrary::setAperture(const std::string &text)
{
    std::string number = text;
    // "f/5.6" and "f5.6" both become "5.6". The longer prefix must be tried first, or "f/5.6"
    // would be cut to "/5.6" and match nothing. A capital F is not removed.
    if (number.size() >= 2 && number.compare(0, 2, "f/") == 0)
        number = number.substr(2);
    else if (!number.empty() && number[0] == 'f')
        number = number.substr(1);
    uint32_t code = 0;
    if (!codeForText(apertureTable(), number, code) && !parseCode(number, code)) {
        if (!m_impl->connectedDevice())
            return false;
        // Quotes the text as the caller gave it, not the shortened one.
        m_impl->recordText("Unknown aperture value: " + text);
        return false;
    }
    return writeProperty(kEdsPropID_Av, code);
}

bool CameraLibrary::setWhiteBalance(uint32_t code)
{
    return writeProperty(kEdsPropID_WhiteBalance, code);
}

bool CameraLibrary::setColorTemperatureByKelvin(uint32_t kelvin)
{
    // Limits first, then rounds to the nearest hundred: 5649 gives 5600, 5650 gives 5700, 1000
    // gives 2500 and 20000 gives 10000. Limiting first also keeps the added 50 from overflowing.
    const uint32_t k = (std::clamp<uint32_t>(kelvin, 2500, 10000) + 50) / 100 * 100;
    std::shared_ptr<CameraDevice> device = m_impl->sessionDevice();
    if (!device)
        return false;
    logInfo("setColorTemperatureByKelvin: applying real Kelvin=" + std::to_string(k));
    uint32_t whiteBalance = 0;
    const bool cached = getCachedValue(device->cache(), kEdsPropID_WhiteBalance, whiteBalance);
    // The camera must be in colour temperature mode, code 9, before the Kelvin value is sent. The
    // cached mode saves a needless write; an unknown mode is written anyway. If the switch fails,
    // the Kelvin value is not sent.
    if (!cached || whiteBalance != 9) {
        const Result switched = device->properties().setUInt32(kEdsPropID_WhiteBalance, 9);
        if (!switched.ok()) {
            logWarning("setColorTemperatureByKelvin: failed to switch WB to ColorTemp mode: "
                       + switched.message);
            m_impl->record(switched);
            return false;
        }
    }
    // If this write fails, the mode switched above stays in place; nothing is rolled back.
    const Result result = device->properties().setUInt32(kEdsPropID_ColorTemperature, k);
    if (!result.ok())
        m_impl->record(result);
    return result.ok();
}

bool CameraLibrary::setExposureCompensation(uint32_t code)
{
    return writeProperty(kEdsPropID_ExposureCompensation, code);
}

bool CameraLibrary::setPictureStyle(uint32_t code)
{
    return writeProperty(kEdsPropID_PictureStyle, code);
}

bool CameraLibrary::setImageQuality(uint32_t code)
{
    return writeProperty(kEdsPropID_ImageQuality, code);
}

bool CameraLibrary::setMeteringMode(uint32_t code)
{
    return writeProperty(kEdsPropID_MeteringMode, code);
}

bool CameraLibrary::setDriveMode(uint32_t code)
{
    return writeProperty(kEdsPropID_DriveMode, code);
}

bool CameraLibrary::applySettings(const CameraSettings &settings)
{
    // Checked once up front, so that a missing camera is reported before any of the five writes is
    // tried.
    if (!m_impl->sessionDevice())
        return false;
    // Each result goes into a local so that all five settings are tried; calls chained with &&
    // would stop at the first failure. If only the ISO fails, the other four are still applied and
    // the method returns false. With several failures the last one's text remains.
    const bool iso = setISO(settings.iso);
    const bool whiteBalance = setWhiteBalance(settings.whiteBalance);
    const bool metering = setMeteringMode(settings.meteringMode);
    const bool drive = setDriveMode(settings.driveMode);
    const bool quality = setImageQuality(settings.imageQuality);
    return iso && whiteBalance && metering && drive && quality;
}

// The level is passed on unchecked, and works only while live view is on. The three fixed-level
// calls below go through here.
bool CameraLibrary::setZoom(uint32_t level)
{
    return m_impl->withLiveView([&](LiveViewController &liveView) {
        return liveView.setZoom(level);
    });
}

bool CameraLibrary::setZoomFit()
{
    return setZoom(1);
}

bool CameraLibrary::setZoom5()
{
    return setZoom(5);
}

bool CameraLibrary::setZoom10()
{
    return setZoom(10);
}

// Success does not clear the text in these methods, so it is meaningful only right after a call
// that failed and recorded one.
std::string CameraLibrary::getLastError() const
{
    std::lock_guard<std::mutex> lock(m_impl->stateMutex);
    return m_impl->lastError;
}

// Some failures record only a text, so this number can be older than what getLastError returns.
uint32_t CameraLibrary::getLastErrorCode() const
{
    std::lock_guard<std::mutex> lock(m_impl->stateMutex);
    return m_impl->lastErrorCode;
}

} // namespace CameraApp
