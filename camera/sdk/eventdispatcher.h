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
    static EdsError handlePropertyEvent(EdsPropertyEvent event, EdsPropertyID id, EdsUInt32 param,
                                        void *context);
    static EdsError handleStateEvent(EdsStateEvent event, EdsUInt32 data, void *context);

    void addListener(IEventListener *listener);
    void removeListener(IEventListener *listener);
    // Installs the transfer handler (an empty one clears it); owner names who installed it.
    void setTransferHandler(TransferHandler handler, const void *owner = nullptr);
    // Clears the handler only while it is still the one owner installed, so a controller that
    // goes away late never removes its successor's handler.
    void clearTransferHandler(const void *owner);

    // Holds a dispatcher that still exists for the guard's lifetime (its destructor waits),
    // or nothing. SDK callbacks and work that may outlive the library go through it.
    class Guard
    {
    public:
        explicit Guard(void *context);
        ~Guard();
        Guard(const Guard &) = delete;
        Guard &operator=(const Guard &) = delete;
        EventDispatcher *get() const { return m_dispatcher; }

    private:
        EventDispatcher *m_dispatcher = nullptr;
    };

    // Waits until no SDK callback is running on this dispatcher.
    void waitForCallbacks();

    void dispatchConnectionEvent(const ConnectionEvent &event);
    void dispatchDownloadProgressEvent(const DownloadProgressEvent &event);

private:
    std::vector<IEventListener *> listenersCopy();

    std::mutex m_mutex;
    std::vector<IEventListener *> m_listeners;
    TransferHandler m_transferHandler;
    const void *m_transferOwner = nullptr;
};

} // namespace CameraApp
