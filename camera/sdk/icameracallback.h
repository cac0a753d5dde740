#pragma once

#include "propertydescriptor.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace CameraApp {

struct SavedImage
{
    std::string path;  // full local path of the saved file
    uint32_t shot = 0; // the shutter release that made it (CameraEvent::shot)
};

// What the facade tells the library front end; CameraLibrary::Impl implements it.
class ICameraCallback
{
public:
    virtual ~ICameraCallback() = default;
    virtual void onConnected(const std::string &cameraName) = 0;
    virtual void onDisconnected() = 0;
    virtual void onPropertyChanged(uint32_t propertyId, uint32_t value) = 0;
    virtual void onPropertyDescChanged(uint32_t propertyId,
                                       const PropertyDescriptor &descriptor) = 0;
    virtual void onShutterFired(uint32_t shot) = 0;
    // The camera made the picture of our release `shot` and asks for its transfer.
    virtual void onPictureMade(uint32_t) {}
    virtual void onDownloadProgress(const std::string &fileName, uint32_t percent) = 0;
    virtual void onImageSaved(const SavedImage &image) = 0;
    virtual void onCaptureError(uint32_t code, const std::string &text, uint32_t shot) = 0;
    virtual void onLiveViewFrame(const unsigned char *data, size_t size) = 0;
    virtual void onLiveViewStateChanged(bool started) = 0;
    virtual void onError(const std::string &text) = 0;
    virtual void setLastErrorText(const std::string &text) = 0;
};

} // namespace CameraApp
