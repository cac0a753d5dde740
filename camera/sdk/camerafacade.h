#pragma once

#include "camerainfo.h"
#include "cameraevents.h"
#include "commandqueue.h"
#include "eventdispatcher.h"
#include "result.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace CameraApp {

class CameraDevice;
class CaptureController;
class FileDownloader;
class ICameraCallback;
class LiveViewController;

// The library's hub: owns the command queue and the event dispatcher for the life of the
// process, builds the per-connection objects (device, downloader, capture and live-view
// controllers) on connect and tears them down on disconnect, and answers the SDK's events.
//
// The per-connection objects are held by shared ownership and handed out as copies taken
// under a small lock, so an event handler or a caller that is using one while another thread
// disconnects never sees it destroyed underneath.
class CameraFacade : public IEventListener
{
public:
    CameraFacade();
    ~CameraFacade() override;
    CameraFacade(const CameraFacade &) = delete;
    CameraFacade &operator=(const CameraFacade &) = delete;

    static Result notConnectedResult() { return {kNotConnectedCode, "Camera not connected"}; }

    Result connect(const CameraInfo &info, SaveTarget saveTarget);
    // The caller holds facadeMutex().
    Result disconnectCamera();
    void shutdown();

    void onObjectEvent(const ObjectEvent &event) override;
    void onPropertyEvent(const PropertyEvent &event) override;
    void onStateEvent(const StateEvent &event) override;
    void onDownloadProgressEvent(const DownloadProgressEvent &event) override;
    void onConnectionEvent(const ConnectionEvent &event) override;

    void setCallbackTarget(ICameraCallback *target) { m_callback = target; }
    ICameraCallback *callbackTarget() const { return m_callback; }
    CommandQueue &commandQueue() { return m_queue; }
    EventDispatcher &dispatcher() { return m_dispatcher; }
    std::mutex &facadeMutex() { return m_facadeMutex; }

    std::shared_ptr<CameraDevice> device() const;
    std::shared_ptr<FileDownloader> downloader() const;
    std::shared_ptr<CaptureController> captureController() const;
    std::shared_ptr<LiveViewController> liveViewController() const;

    void setSaveFolder(const std::string &folder);
    std::string saveFolder() const;
    // Streams live view to the callback target's onLiveViewFrame.
    void startLiveViewStreaming();

    static std::string withSeparator(const std::string &folder);

private:
    CommandQueue m_queue;
    std::atomic<ICameraCallback *> m_callback{nullptr};
    EventDispatcher m_dispatcher;
    std::mutex m_facadeMutex;
    mutable std::mutex m_objectsMutex; // guards the four pointers and the folder below
    std::shared_ptr<CameraDevice> m_device;
    std::shared_ptr<FileDownloader> m_downloader;
    std::shared_ptr<CaptureController> m_capture;
    std::shared_ptr<LiveViewController> m_liveView;
    std::string m_saveFolder = "./image/";
};

// The process-wide record of whether the SDK is started, shared by the library API and the
// facade's shutdown.
std::mutex &sdkStateMutex();
bool &sdkInitialized();

} // namespace CameraApp
