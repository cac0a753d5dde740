/*
 * Carries camera news as small typed records, each derived from BaseEvent, whose constructor fixes
 * the kind that belongs to the type. IEventListener has one method per record type, so a receiver
 * gets the concrete record without a cast.
 */
#pragma once

// Internal event records: what the SDK's callbacks, the device session and the file downloader
// report, handed by the dispatcher to the library's internal listeners.

#include "camerasdk.h"

#include <cstdint>
#include <string>

namespace CameraApp {

// The numbers are written out and skip 4, so adding a kind does not shift the others.
enum EventKind : uint32_t {
    EventObject = 0,
    EventProperty = 1,
    EventState = 2,
    EventDownloadProgress = 3,
    EventConnection = 5,
};

struct BaseEvent
{
    BaseEvent(uint32_t type, uint32_t event)
        : type(type)
        , event(event)
    {
    }
    virtual ~BaseEvent() = default;
    uint32_t type;
    uint32_t event; // the SDK's event code; 0 for the library's own records
};

struct ObjectEvent : BaseEvent
{
    ObjectEvent(uint32_t event, EdsBaseRef ref)
        : BaseEvent(EventObject, event)
        , ref(ref)
    {
    }
    // Stored as it is given: the record neither retains nor releases it.
    EdsBaseRef ref;
};

struct PropertyEvent : BaseEvent
{
    PropertyEvent(uint32_t event, uint32_t propertyId, uint32_t param)
        : BaseEvent(EventProperty, event)
        , propertyId(propertyId)
        , param(param)
    {
    }
    uint32_t propertyId;
    // For a changed property, CameraFacade caches this as the new value.
    uint32_t param;
};

struct StateEvent : BaseEvent
{
    StateEvent(uint32_t event, uint32_t data)
        : BaseEvent(EventState, event)
        , data(data)
    {
    }
    // Its meaning depends on the event code; for a capture error CameraFacade reads it as the
    // SDK's error code.
    uint32_t data;
};

struct DownloadProgressEvent : BaseEvent
{
    DownloadProgressEvent(std::string path, uint32_t percent, bool complete, bool ok)
        : BaseEvent(EventDownloadProgress, 0)
        , path(std::move(path))
        , percent(percent)
        , complete(complete)
        , ok(ok)
    {
    }
    std::string path;
    uint32_t percent;
    // A finished file has both this and `ok` set; CameraFacade reports other combinations as
    // progress.
    bool complete;
    bool ok;
    uint32_t shot = 0; // the shutter release whose file this is (DownloadedFile::shot)
};

struct ConnectionEvent : BaseEvent
{
    ConnectionEvent(bool connected, std::string cameraName)
        : BaseEvent(EventConnection, 0)
        , connected(connected)
        , cameraName(std::move(cameraName))
    {
    }
    bool connected;
    std::string cameraName;
};

// All methods are pure virtual, so a listener gives an empty body to those it ignores, as
// CameraFacade does for object events.
class IEventListener
{
public:
    virtual ~IEventListener() = default;
    virtual void onObjectEvent(const ObjectEvent &event) = 0;
    virtual void onPropertyEvent(const PropertyEvent &event) = 0;
    virtual void onStateEvent(const StateEvent &event) = 0;
    virtual void onDownloadProgressEvent(const DownloadProgressEvent &event) = 0;
    virtual void onConnectionEvent(const ConnectionEvent &event) = 0;
};

} // namespace CameraApp
