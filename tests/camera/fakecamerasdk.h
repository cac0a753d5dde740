/*
 * Stands in for the camera library so that controller code can run with no hardware. Calls from
 * the controller land in counters and last-value fields, and their results come from fields a test
 * sets beforehand. In the other direction, a test pushes events through raise() to the registered
 * listener and frames through deliverFrame() to the registered callback. Both run on the caller's
 * thread and finish before returning. The connected flag gates neither path, so events and frames
 * can also arrive while disconnected.
 */
#pragma once

// An in-process ICameraSDK double: records what the controller asks, answers from plain fields
// and lets a test raise camera events and deliver live-view frames itself.

#include "icamerasdk.h"

#include <QByteArray>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class FakeCameraSdk : public ICameraSDK
{
public:
    std::string sdkName() const override { return name; }
    bool initialize() override { return initializeResult; }
    void shutdown() override { ++shutdownCalls; }
    void setLogCallback(LogCallback callback) override { logCallback = std::move(callback); }
    void setCameraAddedCallback(std::function<void()> callback) override
    {
        cameraAdded = std::move(callback);
    }
    void addEventListener(CameraApp::ICameraEventListener *l) override { listener = l; }
    void removeEventListener(CameraApp::ICameraEventListener *l) override
    {
        // Only the listener now registered can remove itself; a late removal by an earlier one
        // leaves its successor in place.
        if (listener == l)
            listener = nullptr;
    }
    bool listCameras(std::vector<std::pair<std::string, std::string>> &out) override
    {
        // The list is filled whatever the result, so an empty list with listResult true (no
        // camera) differs from a failed listing.
        out = cameras;
        return listResult;
    }
    bool connectCamera(int index) override
    {
        connectedIndex = index;
        // A refused connect leaves the connected flag as it was, and the index is recorded without
        // being checked against the cameras list.
        if (connectResult)
            connected = true;
        return connectResult;
    }
    bool disconnectCamera() override
    {
        ++disconnectCalls;
        connected = false;
        return true;
    }
    bool isConnected() const override { return connected; }
    // Like the camera library, a release is reported during the press with its number.
    bool takePhoto() override
    {
        ++photos;
        // The event is raised before this returns, so the listener must cope with hearing of the
        // release while its own call is still running.
        fireShutter();
        return true;
    }
    bool takePhotoNoAF() override
    {
        ++photosNoAF;
        fireShutter();
        return true;
    }
    void abandonShot(uint32_t shot) override { abandonedShot = shot; }
    // Called directly by a test, this reports a release that neither photo counter includes, while
    // still using up a shot number.
    void fireShutter()
    {
        CameraApp::CameraEvent fired;
        fired.type = CameraApp::ShutterFired;
        // Incremented first, so the first release is shot 1 and the second shot 2; 0 is never the
        // number of a first release.
        fired.shot = ++shots;
        raise(fired);
    }
    bool startLiveView() override { return startLiveViewResult; }
    bool stopLiveView() override
    {
        ++stopLiveViewCalls;
        return true;
    }
    bool startLiveViewStreaming() override { return streamingResult; }
    bool stopLiveViewStreaming() override { return true; }
    void setLiveViewFrameCallback(FrameCallback callback) override
    {
        // Waits for a frame being delivered, so once this returns the replaced callback is no
        // longer running and gets no more frames.
        std::lock_guard<std::mutex> lock(frameMutex);
        frameCallback = std::move(callback);
    }
    void setLiveViewTargetFps(int fps) override { targetFps = fps; }
    bool getPropertyValues(uint32_t id, std::vector<std::string> &values,
                           std::string &current) override
    {
        auto it = lists.find(id);
        if (it == lists.end())
            return false;
        values = it->second;
        // An id with a list but no current entry yields an empty string and still succeeds; an id
        // with no list fails and leaves both outputs untouched.
        current = currents[id];
        return true;
    }
    bool setISO(int iso) override
    {
        // Recorded before the result is returned, so a test sees the requested value even when
        // setResult refuses it. The lists, currents and snapshot do not follow.
        lastIso = iso;
        return setResult;
    }
    bool setShutterSpeed(const std::string &label) override
    {
        lastText = label;
        return setResult;
    }
    bool setAperture(const std::string &label) override
    {
        lastText = label;
        return setResult;
    }
    bool setWhiteBalance(int code) override
    {
        lastWhiteBalance = code;
        return setResult;
    }
    bool setColorTemperature(int kelvin) override
    {
        lastKelvin = kelvin;
        return setResult;
    }
    bool setExposureCompensation(int code) override
    {
        lastEv = code;
        return setResult;
    }
    bool setImageQuality(uint32_t code) override
    {
        lastQuality = code;
        return true;
    }
    bool setPictureStyle(int code) override
    {
        lastStyle = code;
        return setResult;
    }
    uint32_t getPictureStyle() override { return pictureStyle; }
    bool setPropertyRaw(int32_t ba, int32_t mg) override
    {
        shiftBa = ba;
        shiftMg = mg;
        return setResult;
    }
    bool getWBShift(int32_t &ba, int32_t &mg) override
    {
        ba = shiftBa;
        mg = shiftMg;
        return true;
    }
    bool getPropertyUInt32(uint32_t id, uint32_t &value) const override
    {
        auto it = values.find(id);
        // Unlike getPropertyValues, a missing id still overwrites the output, with 0.
        value = it == values.end() ? 0 : it->second;
        return it != values.end();
    }
    bool releaseUILock() override { return true; }
    bool acquireUILock() override { return true; }
    CameraSettingsSnapshot getCurrentSettings() const override { return snapshot; }
    std::string getCameraModel() const override { return model; }
    std::string getLastError() const override { return "fake failure"; }
    void setSaveDirectory(const std::string &path) override { saveDirectory = path; }

    // Test side.
    void raise(const CameraApp::CameraEvent &event)
    {
        if (listener)
            listener->onCameraEvent(event);
    }
    void deliverFrame(const QByteArray &jpeg)
    {
        // Held during the callback, which therefore must not replace the frame callback from
        // inside: the mutex is not recursive. The bytes belong to the caller's array, so a
        // callback that needs them later must copy them.
        std::lock_guard<std::mutex> lock(frameMutex);
        if (frameCallback)
            frameCallback(reinterpret_cast<const unsigned char *>(jpeg.constData()),
                          size_t(jpeg.size()));
    }

    std::string name = "Canon";
    std::string model = "Fake Body";
    bool initializeResult = true;
    bool listResult = true;
    bool connectResult = true;
    bool startLiveViewResult = true;
    bool streamingResult = true;
    bool setResult = true;
    std::atomic<bool> connected{false};
    std::vector<std::pair<std::string, std::string>> cameras{{"Fake Body", "USB:1"}};
    std::map<uint32_t, std::vector<std::string>> lists;
    std::map<uint32_t, std::string> currents;
    std::map<uint32_t, uint32_t> values;
    CameraSettingsSnapshot snapshot{};
    uint32_t pictureStyle = 0;
    int32_t shiftBa = 0, shiftMg = 0;

    CameraApp::ICameraEventListener *listener = nullptr;
    LogCallback logCallback;
    std::function<void()> cameraAdded;
    std::mutex frameMutex;
    FrameCallback frameCallback;
    int connectedIndex = -1, disconnectCalls = 0, shutdownCalls = 0, stopLiveViewCalls = 0;
    std::atomic<int> photos{0}, photosNoAF{0};
    std::atomic<uint32_t> shots{0};         // releases reported so far
    std::atomic<uint32_t> abandonedShot{0}; // the last release given up
    int targetFps = 0, lastIso = -1, lastWhiteBalance = -1, lastKelvin = -1, lastEv = 999;
    int lastStyle = -1;
    uint32_t lastQuality = 0;
    // lastText is shared by shutter speed and aperture, so it holds whichever was set last.
    std::string lastText, saveDirectory;
};
