/*
 * Receives the SDK's object, property and state callbacks and passes each to the listeners as an
 * event record. The SDK hands back a bare context pointer, so a process-wide registry, keyed by
 * dispatcher address, decides whether that pointer may still be used; a guard counts itself in
 * there while it works, and destruction waits for the count to reach zero. Two locks are involved:
 * the registry's mutex for lifetimes, and each dispatcher's own for its listeners and transfer
 * handler. Both are released before listeners or the handler run, so these may call back into the
 * dispatcher.
 */
#include "eventdispatcher.h"

#include "cameralog.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <sstream>
#include <thread>

namespace CameraApp {

namespace {

// Dispatchers that exist, with the number of callbacks using each. An SDK callback whose
// context is gone is ignored instead of touching freed memory (a camera can keep its handlers
// longer than the library keeps its dispatcher, for example in tests that build several), and
// a dispatcher is not destroyed while a callback is using it.
struct Registry
{
    std::mutex mutex;
    std::condition_variable released;
    std::map<void *, int> inUse;
};

Registry &registry()
{
    // Allocated once and never deleted, so a callback arriving while the process destroys its
    // statics still finds a usable mutex and map.
    static Registry *instance = new Registry;
    return *instance;
}

std::string threadText()
{
    std::ostringstream text;
    text << std::this_thread::get_id();
    return text.str();
}

// The leading space lets the tag follow the hex code directly in the log line; codes without a tag
// add nothing.
const char *eventTag(uint32_t code)
{
    switch (code) {
    case kEdsObjectEvent_DirItemCreated:
        return " [DIR_ITEM_CREATED]";
    case kEdsObjectEvent_DirItemRequestTransfer:
        return " [TRANSFER_REQUEST]";
    case kEdsStateEvent_Shutdown:
        return " [SHUTDOWN]";
    case kEdsStateEvent_WillSoonShutDown:
        return " [WILL_SHUTDOWN]";
    case kEdsStateEvent_CaptureError:
        return " [CAPTURE_ERROR]";
    default:
        return "";
    }
}

} // namespace

EventDispatcher::EventDispatcher()
{
    std::lock_guard<std::mutex> lock(registry().mutex);
    // The entry itself means "exists"; its value is the number of guards held, zero at first.
    registry().inUse[this] = 0;
}

EventDispatcher::~EventDispatcher()
{
    Registry &r = registry();
    std::unique_lock<std::mutex> lock(r.mutex);
    // The wait returns with the mutex held, and the entry is erased under that same lock, so no
    // new guard can slip in between. Members are still intact here, because they are destroyed
    // after this body ends.
    r.released.wait(lock, [&] { return r.inUse[this] == 0; });
    r.inUse.erase(this);
}

// Counts every guard, not just those of SDK callbacks: a download reporting its progress holds one
// too. Calling this from a thread that itself holds a guard on this dispatcher would wait forever.
void EventDispatcher::waitForCallbacks()
{
    Registry &r = registry();
    std::unique_lock<std::mutex> lock(r.mutex);
    r.released.wait(lock, [&] { return r.inUse[this] == 0; });
}

EventDispatcher::Guard::Guard(void *context)
{
    if (!context)
        return;
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // The context is compared as a key and not dereferenced, so a stale pointer does no harm here.
    auto it = r.inUse.find(context);
    if (it == r.inUse.end())
        return;
    ++it->second;
    m_dispatcher = static_cast<EventDispatcher *>(context);
}

EventDispatcher::Guard::~Guard()
{
    if (!m_dispatcher)
        return;
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    --r.inUse[m_dispatcher];
    // All dispatchers share one condition variable, so everyone is woken and rechecks their own
    // count. With two guards held, the first release leaves 1 and the waiter sleeps on; the second
    // leaves 0 and lets it through.
    r.released.notify_all();
}

Result EventDispatcher::registerCallbacks(EdsCameraRef camera)
{
    logTagged("EventDispatcher::registerCallbacks",
              "Registering all EDSDK callbacks for camera ref=" + pointerText(camera));
    // Passing this as the context is what lets the static handlers find their dispatcher again
    // through Guard.
    EdsError code = EdsSetObjectEventHandler(camera, kEdsObjectEvent_All, &handleObjectEvent, this);
    logResult("EventDispatcher", "SetObjectEventHandler", code);
    if (code != EDS_ERR_OK)
        return makeError(code, "EdsSetObjectEventHandler");
    code = EdsSetPropertyEventHandler(camera, kEdsPropertyEvent_All, &handlePropertyEvent, this);
    logResult("EventDispatcher", "SetPropertyEventHandler", code);
    if (code != EDS_ERR_OK)
        return makeError(code, "EdsSetPropertyEventHandler");
    code = EdsSetCameraStateEventHandler(camera, kEdsStateEvent_All, &handleStateEvent, this);
    logResult("EventDispatcher", "SetStateEventHandler", code);
    if (code != EDS_ERR_OK)
        return makeError(code, "EdsSetCameraStateEventHandler");
    logInfo("Event callbacks registered successfully");
    return {};
}

// Iterating over a copy lets a listener add or remove listeners during an event without
// invalidating the loop. A listener removed meanwhile can still be called from a copy taken
// earlier, so it must outlive that round.
std::vector<IEventListener *> EventDispatcher::listenersCopy()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_listeners;
}

EdsError EventDispatcher::handleStateEvent(EdsStateEvent event, EdsUInt32 data, void *context)
{
    // Must stay a named local: it keeps the dispatcher alive until the last listener has returned.
    const Guard guard(context);
    EventDispatcher *self = guard.get();
    if (!self)
        return EDS_ERR_OK;
    logTagged("EventDispatcher::handleStateEvent",
              "Event được trigger: StateEvent 0x" + hex8(event) + " data=0x" + hex8(data)
                  + eventTag(event) + " Thread đang xử lý event: " + threadText());
    const StateEvent record(event, data);
    for (IEventListener *listener : self->listenersCopy())
        listener->onStateEvent(record);
    if (event == kEdsStateEvent_WillSoonShutDown)
        logInfo("Camera will shutdown soon - extending timer");
    return EDS_ERR_OK;
}

EdsError EventDispatcher::handleObjectEvent(EdsObjectEvent event, EdsBaseRef ref, void *context)
{
    const Guard guard(context);
    EventDispatcher *self = guard.get();
    if (!self)
        return EDS_ERR_OK;
    const std::string tag = "EventDispatcher::handleObjectEvent";
    logTagged(tag, "Event được trigger: ObjectEvent 0x" + hex8(event) + " ref=" + pointerText(ref)
                       + eventTag(event) + " Thread đang xử lý event: " + threadText());
    const ObjectEvent record(event, ref);
    if (event == kEdsObjectEvent_DirItemRequestTransfer) {
        TransferHandler handler;
        {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            // Copied under the lock and called outside it, so a long transfer does not block other
            // users of the mutex, and replacing the handler meanwhile does not destroy the one
            // running.
            handler = self->m_transferHandler;
        }
        if (handler) {
            logTagged(tag, "Calling transfer handler for ref=" + pointerText(ref));
            handler(ref);
        } else {
            logTagged(tag, "No transfer handler registered!");
        }
    }
    for (IEventListener *listener : self->listenersCopy())
        listener->onObjectEvent(record);
    // A transfer request's reference belongs to the transfer handler from here on.
    if (event != kEdsObjectEvent_DirItemRequestTransfer && ref)
        EdsRelease(ref);
    return EDS_ERR_OK;
}

EdsError EventDispatcher::handlePropertyEvent(EdsPropertyEvent event, EdsPropertyID id,
                                              EdsUInt32 param, void *context)
{
    const Guard guard(context);
    EventDispatcher *self = guard.get();
    if (!self)
        return EDS_ERR_OK;
    logTagged("EventDispatcher::handlePropertyEvent",
              "Event được trigger: PropertyEvent 0x" + hex8(event) + " propId=0x" + hex8(id)
                  + " param=" + std::to_string(param)
                  + " Thread đang xử lý event: " + threadText());
    const PropertyEvent record(event, id, param);
    for (IEventListener *listener : self->listenersCopy())
        listener->onPropertyEvent(record);
    return EDS_ERR_OK;
}

void EventDispatcher::addListener(IEventListener *listener)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Adding the same listener twice changes nothing, so it gets each event once.
        if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end())
            return;
        m_listeners.push_back(listener);
    }
    logTagged("EventDispatcher::addListener",
              "Event được đăng ký (listener=" + pointerText(listener) + ")");
}

void EventDispatcher::removeListener(IEventListener *listener)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener),
                          m_listeners.end());
    }
    logTagged("EventDispatcher::removeListener",
              "Event được huỷ (listener=" + pointerText(listener) + ")");
}

void EventDispatcher::setTransferHandler(TransferHandler handler, const void *owner)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_transferHandler = std::move(handler);
    // Tested after the move, so installing an empty handler also forgets the owner.
    m_transferOwner = m_transferHandler ? owner : nullptr;
}

void EventDispatcher::clearTransferHandler(const void *owner)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A handler installed without an owner is stored with a null one, so passing null here clears
    // it.
    if (m_transferOwner != owner)
        return;
    m_transferHandler = nullptr;
    m_transferOwner = nullptr;
}

void EventDispatcher::dispatchConnectionEvent(const ConnectionEvent &event)
{
    // Runs on the calling thread and takes no guard itself; a caller that may outlive the
    // dispatcher has to hold one, as the downloader does.
    for (IEventListener *listener : listenersCopy())
        listener->onConnectionEvent(event);
}

void EventDispatcher::dispatchDownloadProgressEvent(const DownloadProgressEvent &event)
{
    for (IEventListener *listener : listenersCopy())
        listener->onDownloadProgressEvent(event);
}

} // namespace CameraApp
