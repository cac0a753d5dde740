/*
 * Declares the adapter through which the application reaches the camera library by way of the
 * ICameraSDK interface. There is one shared object, obtained from instance, and its private
 * constructor prevents a second. Store the camera-added callback first, then call initialize, then
 * use the camera.
 */
#pragma once

#include "icamerasdk.h"

namespace CameraApp {
// A forward declaration is enough for the pointer member, so users of this header do not pull in
// the library's own header.
class CameraLibrary;
}

// The one ICameraSDK implementation: forwards to the camera library's front, CameraLibrary, and
// adds the camera-added handler, the name/port listing, the frame-rate mapping and the
// settings snapshot.
class CanonSDKAdapter : public ICameraSDK
{
public:
    static CanonSDKAdapter &instance();
    ~CanonSDKAdapter() override;

    std::string sdkName() const override;
    bool initialize() override;
    void shutdown() override;
    void setLogCallback(LogCallback callback) override;
    void setCameraAddedCallback(std::function<void()> callback) override;
    void addEventListener(CameraApp::ICameraEventListener *listener) override;
    void removeEventListener(CameraApp::ICameraEventListener *listener) override;
    // Replaces the contents of the list; no camera reference passes to the caller.
    bool listCameras(std::vector<std::pair<std::string, std::string>> &cameras) override;
    bool connectCamera(int index) override;
    bool disconnectCamera() override;
    bool isConnected() const override;
    bool takePhoto() override;
    bool takePhotoNoAF() override;
    void abandonShot(uint32_t shot) override;
    bool startLiveView() override;
    bool stopLiveView() override;
    bool startLiveViewStreaming() override;
    bool stopLiveViewStreaming() override;
    void setLiveViewFrameCallback(FrameCallback callback) override;
    void setLiveViewTargetFps(int fps) override;
    bool getPropertyValues(uint32_t propertyId, std::vector<std::string> &values,
                           std::string &current) override;
    bool setISO(int iso) override;
    bool setShutterSpeed(const std::string &label) override;
    bool setAperture(const std::string &label) override;
    bool setWhiteBalance(int code) override;
    bool setColorTemperature(int kelvin) override;
    bool setExposureCompensation(int code) override;
    bool setImageQuality(uint32_t code) override;
    bool setPictureStyle(int code) override;
    uint32_t getPictureStyle() override;
    bool setPropertyRaw(int32_t blueAmber, int32_t magentaGreen) override;
    bool getWBShift(int32_t &blueAmber, int32_t &magentaGreen) override;
    bool getPropertyUInt32(uint32_t propertyId, uint32_t &value) const override;
    bool releaseUILock() override;
    bool acquireUILock() override;
    // Works mainly from cached values, but may read the colour temperature directly. Check the
    // valid field before relying on the rest.
    CameraSettingsSnapshot getCurrentSettings() const override;
    std::string getCameraModel() const override;
    std::string getLastError() const override;
    void setSaveDirectory(const std::string &path) override;

    // The frame interval for a target rate: 1000 / fps for 1..60, else 40 ms.
    static int frameIntervalForFps(int fps);

private:
    CanonSDKAdapter();
    // Static so that it can be handed to the SDK as a plain function pointer; the context carries
    // the adapter.
    static uint32_t cameraAddedHandler(void *context);

    // Not owned: it points at the library's singleton and must not be deleted. It is taken from a
    // reference, so it is not null.
    CameraApp::CameraLibrary *m_library;
    std::function<void()> m_cameraAddedCallback;
    // Set at the first registration, so that a repeated initialize does not register the handler
    // again.
    bool m_cameraAddedHandlerRegistered = false;
};
