#pragma once

// The library's event surface towards the application: one plain record per event, delivered
// to every registered ICameraEventListener on the thread that raised it.

#include <cstdint>
#include <string>

namespace CameraApp {

enum CameraEventType : uint32_t {
    Connected = 0,
    Disconnected = 1,
    ShutterFired = 2,
    ImageSaved = 3,
    CaptureError = 4,
    LiveViewStarted = 5,
    LiveViewStopped = 6,
    NewFrame = 7,
    PropertyChanged = 8,
    DownloadProgress = 9,
    // The camera made a release's picture and asks for its transfer (shot): it is free for the
    // next release while the file comes.
    PictureMade = 10,
};

struct CameraEvent
{
    CameraEventType type = Connected;
    std::string message;
    uint32_t propertyId = 0;
    uint32_t value = 0;
    int32_t percent = 0;
    std::string data;
    // The library's number of the shutter release the event belongs to (shutter fired, image
    // saved, capture error): the camera names no request, so this is how a file finds the
    // capture that asked for it. 0 when no release of ours made it (the camera's own button).
    uint32_t shot = 0;
};

class ICameraEventListener
{
public:
    virtual ~ICameraEventListener() = default;
    // Called on library threads, never on the UI thread; must return quickly.
    virtual void onCameraEvent(const CameraEvent &event) = 0;
};

} // namespace CameraApp
