/*
 * Joins one camera device with its downloader, capture and live view controllers, and turns the
 * library's internal events into calls on m_callback. connect() builds the set and
 * disconnectCamera() takes it apart, both under m_facadeMutex in the calls made here.
 * m_objectsMutex guards just the pointers and the save folder and is held briefly, so accessors
 * stay quick during a long connect. They return shared pointers, which keep an object alive for a
 * caller while another thread disconnects.
 */
#include "camerafacade.h"

#include "cameradevice.h"
#include "cameralog.h"
#include "capturecontroller.h"
#include "filedownloader.h"
#include "icameracallback.h"
#include "liveviewcontroller.h"

namespace CameraApp {

// Allocated once and not deleted, so it stays usable while static objects are destroyed at program
// exit.
std::mutex &sdkStateMutex()
{
    static std::mutex *mutex = new std::mutex;
    return *mutex;
}

// One flag for the whole process. Hold sdkStateMutex() while reading or changing it, as shutdown()
// does.
bool &sdkInitialized()
{
    static bool *initialized = new bool(false);
    return *initialized;
}

// The queue starts with the facade and not with a camera, so successive connections share it.
CameraFacade::CameraFacade()
{
    m_queue.start();
    logDebug("CameraFacade::ctor: CommandQueue started");
}

// The queue stops before shutdown() dismantles the controllers that were given a pointer to it.
// Whatever pointers are left at the end are moved out under the lock and released after it, so no
// destructor of theirs runs while m_objectsMutex is held.
CameraFacade::~CameraFacade()
{
    m_queue.stop();
    shutdown();
    // A callback that copied the listener list before shutdown removed this facade may still
    // be inside it; let it finish before the members go.
    m_dispatcher.waitForCallbacks();
    std::shared_ptr<LiveViewController> liveView;
    std::shared_ptr<CaptureController> capture;
    std::shared_ptr<FileDownloader> downloader;
    std::shared_ptr<CameraDevice> device;
    {
        std::lock_guard<std::mutex> lock(m_objectsMutex);
        liveView = std::move(m_liveView);
        capture = std::move(m_capture);
        downloader = std::move(m_downloader);
        device = std::move(m_device);
    }
}

// "photos" becomes "photos/", while "photos/" and a path ending in a backslash stay unchanged. An
// empty folder stays empty, since adding the separator would turn it into the root.
std::string CameraFacade::withSeparator(const std::string &folder)
{
    if (folder.empty() || folder.back() == '/' || folder.back() == '\\')
        return folder;
    return folder + "/";
}

// Null when no camera is held. While connect() runs it can already return the device although the
// controllers are still null.
std::shared_ptr<CameraDevice> CameraFacade::device() const
{
    std::lock_guard<std::mutex> lock(m_objectsMutex);
    return m_device;
}

std::shared_ptr<FileDownloader> CameraFacade::downloader() const
{
    std::lock_guard<std::mutex> lock(m_objectsMutex);
    return m_downloader;
}

std::shared_ptr<CaptureController> CameraFacade::captureController() const
{
    std::lock_guard<std::mutex> lock(m_objectsMutex);
    return m_capture;
}

std::shared_ptr<LiveViewController> CameraFacade::liveViewController() const
{
    std::lock_guard<std::mutex> lock(m_objectsMutex);
    return m_liveView;
}

// Stores the folder as given; connect() hands it, with a separator at its end, to the downloader
// it creates.
void CameraFacade::setSaveFolder(const std::string &folder)
{
    std::lock_guard<std::mutex> lock(m_objectsMutex);
    m_saveFolder = folder;
}

std::string CameraFacade::saveFolder() const
{
    std::lock_guard<std::mutex> lock(m_objectsMutex);
    return m_saveFolder;
}

// Replaces whatever was connected before. m_facadeMutex is held throughout, retries and pauses of
// open() included, which is why onStateEvent() does not wait for it.
Result CameraFacade::connect(const CameraInfo &info, SaveTarget saveTarget)
{
    std::lock_guard<std::mutex> facadeLock(m_facadeMutex);
    disconnectCamera();

    auto device = std::make_shared<CameraDevice>(info, m_dispatcher);
    {
        std::lock_guard<std::mutex> lock(m_objectsMutex);
        // Published before open() so that events arriving meanwhile find the device, and
        // onPropertyEvent() can ask it about the boot window.
        m_device = device;
    }
    const Result opened = device->open(saveTarget);
    if (!opened.ok()) {
        std::lock_guard<std::mutex> lock(m_objectsMutex);
        // The local pointer still holds the device here, so its destructor does not run under
        // m_objectsMutex.
        m_device.reset();
        return opened;
    }

    auto downloader = std::make_shared<FileDownloader>(&m_dispatcher);
    downloader->setSaveFolder(withSeparator(saveFolder()));
    auto capture = std::make_shared<CaptureController>(device, downloader);
    auto liveView = std::make_shared<LiveViewController>(device);

    device->setCommandQueue(&m_queue);
    capture->setCommandQueue(&m_queue);
    liveView->setCommandQueue(&m_queue);
    logDebug("CameraFacade::connect: CommandQueue wired to sub-controllers");
    // The callback pointer is read when the shutter fires and copied once, so the null check and
    // the call use the same value. The lambda holds a plain `this`, so the facade has to outlive
    // its use.
    capture->setShutterFiredCallback([this](uint32_t shot) {
        if (ICameraCallback *target = m_callback)
            target->onShutterFired(shot);
    });
    capture->setPictureMadeCallback([this](uint32_t shot) {
        if (ICameraCallback *target = m_callback)
            target->onPictureMade(shot);
    });
    // The controllers become visible when their queue and callbacks are set, so no caller gets a
    // half-wired one. open() has dispatched its connection event earlier, so the accessors can
    // still return null while that event is handled.
    std::lock_guard<std::mutex> lock(m_objectsMutex);
    m_downloader = downloader;
    m_capture = capture;
    m_liveView = liveView;
    return {};
}

// Does not take m_facadeMutex; connect(), shutdown() and onStateEvent() hold it around the call.
// The pointers are moved out first, so other threads see no camera at once and the slow closing
// runs without m_objectsMutex. Returns success when nothing was connected.
Result CameraFacade::disconnectCamera()
{
    std::shared_ptr<LiveViewController> liveView;
    std::shared_ptr<CaptureController> capture;
    std::shared_ptr<FileDownloader> downloader;
    std::shared_ptr<CameraDevice> device;
    {
        std::lock_guard<std::mutex> lock(m_objectsMutex);
        liveView = std::move(m_liveView);
        capture = std::move(m_capture);
        downloader = std::move(m_downloader);
        device = std::move(m_device);
        m_liveView.reset();
        m_capture.reset();
        m_downloader.reset();
        m_device.reset();
    }
    if (liveView) {
        // Live view ends while the session is still open, as the device is closed further down.
        liveView->stop();
        liveView.reset();
    }
    capture.reset();
    downloader.reset();
    if (!device)
        return {};
    // Closed explicitly to get the result, which the device's destructor could not return.
    const Result closed = device->close();
    device.reset();
    return closed;
}

// The camera goes first, while this facade is still a listener, so the event from close() can
// reach onDisconnected(). The facade mutex is released before the SDK's is taken, so the two are
// not held together.
void CameraFacade::shutdown()
{
    {
        std::lock_guard<std::mutex> facadeLock(m_facadeMutex);
        disconnectCamera();
    }
    m_dispatcher.removeListener(this);
    std::lock_guard<std::mutex> lock(sdkStateMutex());
    if (sdkInitialized()) {
        const EdsError code = EdsTerminateSDK();
        // Cleared even if terminating failed, so a repeated shutdown() does not call
        // EdsTerminateSDK again.
        sdkInitialized() = false;
        if (code != EDS_ERR_OK)
            makeError(code, "EdsTerminateSDK");
        else
            logInfo("EDSDK terminated");
    }
}

void CameraFacade::onObjectEvent(const ObjectEvent &) {}

// If the lock was obtained it is held during the callbacks below, so they must not call connect()
// or shutdown() on this thread: the mutex is not recursive.
void CameraFacade::onStateEvent(const StateEvent &event)
{
    ICameraCallback *target = m_callback;
    if (!target)
        return;
    // Never wait here: a connect in flight may hold the mutex for tens of seconds, and this
    // runs on the thread that delivers the SDK's events.
    std::unique_lock<std::mutex> facadeLock(m_facadeMutex, std::try_to_lock);
    switch (event.event) {
    case kEdsStateEvent_Shutdown:
        // Set before the disconnect, so the text is there when onDisconnected() arrives. Closing
        // the device dispatches a connection event too, so the target can be told of one shutdown
        // more than once.
        target->setLastErrorText("Camera is shutting down");
        if (facadeLock.owns_lock()) {
            disconnectCamera();
            target->onDisconnected();
        } else {
            logWarning("CameraFacade::onStateEvent: Shutdown while connect/disconnect in flight "
                       "— skipping EdsCloseSession to avoid cross-thread EDSDK deadlock");
            target->onDisconnected();
        }
        break;
    case kEdsStateEvent_WillSoonShutDown:
        if (!facadeLock.owns_lock()) {
            logWarning("CameraFacade::onStateEvent: WillShutdown while connect/disconnect in "
                       "flight — skipping ExtendShutDownTimer to avoid cross-thread EDSDK "
                       "deadlock");
            return;
        }
        if (std::shared_ptr<CameraDevice> current = device())
            current->extendShutdownTimer();
        break;
    case kEdsStateEvent_CaptureError: {
        // The camera refused the release it got last: that shot makes no file.
        const std::shared_ptr<CaptureController> capture = captureController();
        // Without a capture controller the shot is 0, the number for no release of ours.
        const uint32_t shot = capture ? capture->takeFailedShot() : 0;
        target->onCaptureError(event.data, errorToString(event.data), shot);
        break;
    }
    default:
        break;
    }
}

// Drops events while no device is held, and during the boot window, when open() loads the
// properties itself.
void CameraFacade::onPropertyEvent(const PropertyEvent &event)
{
    ICameraCallback *target = m_callback;
    std::shared_ptr<CameraDevice> current = device();
    if (!current || !target)
        return;
    if (current->isBootWindowActive()) {
        logTagged("CameraFacade::onPropertyEvent",
                  "[Filtered] PropertyEvent propId=" + std::to_string(event.propertyId)
                      + " during boot window - skipping redundant property read");
        return;
    }
    if (event.event == kEdsPropertyEvent_PropertyChanged) {
        setCachedValue(current->cache(), event.propertyId, event.param);
        // The cache is updated before this test: an ISO event with value 0 is cached but not
        // reported, while exposure compensation 0 is passed on.
        if (event.param == 0
            && (event.propertyId == kEdsPropID_ISOSpeed || event.propertyId == kEdsPropID_Av
                || event.propertyId == kEdsPropID_Tv))
            return;
        target->onPropertyChanged(event.propertyId, event.param);
    } else if (event.event == kEdsPropertyEvent_PropertyDescChanged) {
        // This event names just the property, so its descriptor is fetched through the device's
        // properties before the target is told.
        PropertyDescriptor descriptor;
        current->properties().getDescriptor(event.propertyId, descriptor);
        target->onPropertyDescChanged(event.propertyId, descriptor);
    }
}

void CameraFacade::onDownloadProgressEvent(const DownloadProgressEvent &event)
{
    ICameraCallback *target = m_callback;
    if (!target)
        return;
    // A download that completed without success goes to onDownloadProgress(), so onImageSaved()
    // stands for a file that arrived.
    if (event.complete && event.ok)
        target->onImageSaved(SavedImage{event.path, event.shot});
    else
        target->onDownloadProgress(event.path, event.percent);
}

void CameraFacade::onConnectionEvent(const ConnectionEvent &event)
{
    ICameraCallback *target = m_callback;
    if (!target)
        return;
    if (event.connected)
        target->onConnected(event.cameraName);
    else
        target->onDisconnected();
}

// Does nothing without a connected camera. The local pointer keeps the controller alive during the
// call even if another thread disconnects.
void CameraFacade::startLiveViewStreaming()
{
    std::shared_ptr<LiveViewController> liveView = liveViewController();
    if (!liveView)
        return;
    liveView->startStreaming([this](const LiveViewFrame &frame) {
        if (ICameraCallback *target = m_callback)
            target->onLiveViewFrame(frame.bytes(), frame.size());
    });
}

} // namespace CameraApp
