#pragma once

#include "cameraevents.h"
#include "result.h"

#include <functional>
#include <mutex>
#include <vector>

namespace CameraApp {

// Registers the SDK's three event callbacks for a camera, turns each call into an internal
// record and fans it out to the listeners; a transfer request goes to the transfer handler
// first. Listeners run without the dispatcher's mutex, on the thread that raised the event.
class EventDispatcher
{
public:
    using TransferHandler = std::function<void(EdsBaseRef)>;

    EventDispatcher();
    ~EventDispatcher();
    EventDispatcher(const EventDispatcher &) = delete;
    EventDispatcher &operator=(const EventDispatcher &) = delete;

    Result registerCallbacks(EdsCameraRef camera);

    static EdsError handleObjectEvent(EdsObjectEvent event, EdsBaseRef ref, void *context);
    static EdsError handlePropertyEvent(EdsPropertyEvent event, EdsPropertyID id,
                                        EdsUInt32 param, void *context);
    static EdsError handleStateEvent(EdsStateEvent event, EdsUInt32 data, void *context);

    void addListener(IEventListener *listener);
    void removeListener(IEventListener *listener);
    void setTransferHandler(TransferHandler handler);

    void dispatchConnectionEvent(const ConnectionEvent &event);
    void dispatchDownloadProgressEvent(const DownloadProgressEvent &event);

private:
    std::vector<IEventListener *> listenersCopy();
    static EventDispatcher *live(void *context);

    std::mutex m_mutex;
    std::vector<IEventListener *> m_listeners;
    TransferHandler m_transferHandler;
};

} // namespace CameraApp
