#pragma once

#include "cameraevent.h"
#include "camerainfo.h"
#include "liveviewframe.h"
#include "result.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace CameraApp {

// The record applySettings writes, one setter after the other.
struct CameraSettings
{
    int iso = 0;
    uint32_t whiteBalance = 0;
    uint32_t meteringMode = 0;
    uint32_t driveMode = 0;
    uint32_t imageQuality = 0;
};

// The camera library's public face: one object per process that starts the SDK, lists and
// connects cameras, forwards capture, live-view and property requests, keeps the last error
// of every failed request and delivers camera events to its listeners.
class CameraLibrary
{
public:
    using LogCallback = std::function<void(const std::string &line)>;
    using FrameCallback = std::function<void(const unsigned char *data, size_t size)>;

    static CameraLibrary &instance();
    ~CameraLibrary();
    CameraLibrary(const CameraLibrary &) = delete;
    CameraLibrary &operator=(const CameraLibrary &) = delete;

    bool initialize();
    void shutdown();

    void addEventListener(ICameraEventListener *listener);
    void removeEventListener(ICameraEventListener *listener);
    void setLogCallback(LogCallback callback);
    void setLiveViewFrameCallback(FrameCallback callback);
    void setLiveViewFrameInterval(int ms);

    Result enumerateCameras(std::vector<CameraInfo> &list);
    bool listCameras(std::vector<CameraInfo> &list);
    int getCameraCount();
    bool connect(int index);
    bool disconnect();
    bool isConnected() const;
    bool isSessionOpen() const;
    std::string getCameraModel() const;
    std::string getSaveDirectory() const;
    void setSaveDirectory(const std::string &path);
    bool acquireUILock();
    bool releaseUILock();
    bool extendShutdownTimer();
    std::mutex *propertyCacheMutex();
    // The device's cached value of a property, read under the device mutex.
    bool getCachedPropertyValue(uint32_t propertyId, uint32_t &value);
    bool getDeviceStatus();

    bool takePicture();
    bool takePictureNoAF();
    // The file of release `shot` is no longer awaited (see CaptureController::abandonShot).
    void abandonShot(uint32_t shot);
    bool bulbCapture(int ms);
    void setAutoDownload(bool on);
    std::string getLastImagePath() const;

    bool startLiveView();
    bool stopLiveView();
    bool startLiveViewStreaming();
    bool stopLiveViewStreaming();
    bool downloadLiveViewFrame(LiveViewFrame &frame);
    bool startAutoFocus();
    bool stopAutoFocus();
    bool driveLensNear();
    bool driveLensFar();

    bool setPropertyRaw(int32_t first, int32_t second);
    bool getWBShift(int32_t &first, int32_t &second);

    uint32_t getPictureStyle();
    bool getPropertyUInt32(uint32_t propertyId, uint32_t &value);
    bool getPropertyValues(uint32_t propertyId, std::vector<std::string> &list,
                           std::string &current);
    bool setISO(int iso);
    bool setShutterSpeed(const std::string &text);
    bool setAperture(const std::string &text);
    bool setWhiteBalance(uint32_t code);
    bool setColorTemperatureByKelvin(uint32_t kelvin);
    bool setExposureCompensation(uint32_t code);
    bool setPictureStyle(uint32_t code);
    bool setImageQuality(uint32_t code);
    bool setMeteringMode(uint32_t code);
    bool setDriveMode(uint32_t code);
    bool applySettings(const CameraSettings &settings);
    bool setZoomFit();
    bool setZoom5();
    bool setZoom10();

    std::string getLastError() const;
    uint32_t getLastErrorCode() const;

    class Impl;

private:
    CameraLibrary();
    bool setZoom(uint32_t level);
    bool writeProperty(uint32_t propertyId, uint32_t value);

    Impl *m_impl;
};

} // namespace CameraApp
