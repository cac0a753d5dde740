/*
 * Defines the abstract boundary behind which interchangeable camera back ends can sit; its
 * signatures use standard types, the snapshot struct below and the listener type from
 * cameraevent.h. Commands go in as virtual calls. Data comes back in three ways: through return
 * values and out-parameters, through std::function callbacks for log lines, added cameras and
 * live-view frames, and through registered event listeners. Two operations have empty default
 * bodies, so an implementation may leave them out; the other operations are pure.
 */
#pragma once

#include "cameraevent.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// The camera's raw property values at one moment (texts come from the value tables).
struct CameraSettingsSnapshot
{
    // A default-constructed snapshot reads as "no device": while this is 0, the zeros below are
    // not settings.
    uint32_t valid = 0; // 1 when a camera device exists
    uint32_t iso = 0;
    uint32_t aperture = 0;
    uint32_t shutterSpeed = 0;
    uint32_t whiteBalance = 0;
    uint32_t exposureCompensation = 0;
    uint32_t colorTemperature = 0;
};

// The boundary between the camera controller and the camera device library.
class ICameraSDK
{
public:
    using LogCallback = std::function<void(const std::string &line)>;
    using FrameCallback = std::function<void(const unsigned char *data, size_t size)>;

    virtual ~ICameraSDK() = default;
    virtual std::string sdkName() const = 0;
    virtual bool initialize() = 0;
    virtual void shutdown() = 0;
    virtual void setLogCallback(LogCallback callback) = 0;
    virtual void setCameraAddedCallback(std::function<void()> callback) = 0;
    // The raw pointer carries no ownership in its type; removeEventListener() takes the same
    // pointer to end the registration.
    virtual void addEventListener(CameraApp::ICameraEventListener *listener) = 0;
    virtual void removeEventListener(CameraApp::ICameraEventListener *listener) = 0;
    virtual bool listCameras(std::vector<std::pair<std::string, std::string>> &cameras) = 0;
    virtual bool connectCamera(int index) = 0;
    // Optional hint: an implementation that has no choice of types can leave the empty body in
    // place.
    virtual void setPreferredCameraType(const std::string &) {}
    virtual bool disconnectCamera() = 0;
    virtual bool isConnected() const = 0;
    virtual bool takePhoto() = 0;
    virtual bool takePhotoNoAF() = 0;
    // The caller gave up waiting for the file of release `shot` (as told by the shutter-fired
    // event): a later transfer is never counted as that release.
    virtual void abandonShot(uint32_t) {}
    virtual bool startLiveView() = 0;
    virtual bool stopLiveView() = 0;
    virtual bool startLiveViewStreaming() = 0;
    virtual bool stopLiveViewStreaming() = 0;
    // The callback receives a bare pointer and a size, with no ownership, so a receiver that needs
    // the bytes later should copy them.
    virtual void setLiveViewFrameCallback(FrameCallback callback) = 0;
    virtual void setLiveViewTargetFps(int fps) = 0;
    virtual bool getPropertyValues(uint32_t propertyId, std::vector<std::string> &values,
                                   std::string &current) = 0;
    virtual bool setISO(int iso) = 0;
    virtual bool setShutterSpeed(const std::string &label) = 0;
    virtual bool setAperture(const std::string &label) = 0;
    virtual bool setWhiteBalance(int code) = 0;
    virtual bool setColorTemperature(int kelvin) = 0;
    virtual bool setExposureCompensation(int code) = 0;
    virtual bool setImageQuality(uint32_t code) = 0;
    virtual bool setPictureStyle(int code) = 0;
    virtual uint32_t getPictureStyle() = 0;
    // Takes the same blue-amber and magenta-green pair that getWBShift() reads back, not a
    // property id and a value.
    virtual bool setPropertyRaw(int32_t blueAmber, int32_t magentaGreen) = 0;
    virtual bool getWBShift(int32_t &blueAmber, int32_t &magentaGreen) = 0;
    virtual bool getPropertyUInt32(uint32_t propertyId, uint32_t &value) const = 0;
    virtual bool releaseUILock() = 0;
    virtual bool acquireUILock() = 0;
    virtual CameraSettingsSnapshot getCurrentSettings() const = 0;
    virtual std::string getCameraModel() const = 0;
    virtual std::string getLastError() const = 0;
    virtual void setSaveDirectory(const std::string &path) = 0;
};
