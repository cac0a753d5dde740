#pragma once

#include "icamerasdk.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

// The camera interface as the controller uses it: forwards to the real one, but a call that may
// wait on the camera, made on a thread that runs controller camera work (see Scope), runs on a
// throw-away thread of its own while the caller waits for it. Until the deadline that
// setDeadline() sets, nothing changes but the thread; from then on the callers stop waiting
// for calls still stuck in the camera, which are left behind on their threads as the camera
// library leaves its own timed-out calls, and every later call fails at once. So shutting down
// takes a bounded time whatever the camera does.
//
// Calls on other threads (the camera library's event and frame threads, callers of their own)
// run on the calling thread as before: the library answers some of them on its own worker,
// which must not wait for another thread.
class GuardedCameraSdk : public ICameraSDK
{
public:
    using Clock = std::chrono::steady_clock;

    // Marks the current thread, for its lifetime, as one that runs controller camera work.
    class Scope
    {
    public:
        Scope();
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        bool m_previous;
    };

    // `sdk` is not owned; it must outlive every call, the abandoned ones included (the
    // program's adapter lives until the process ends).
    explicit GuardedCameraSdk(ICameraSDK *sdk);

    // From `deadline` on, calls still waiting on the camera are given up and later calls fail
    // at once (false, 0, an empty snapshot).
    void setDeadline(Clock::time_point deadline);
    // True once a call has been given up or refused because the deadline passed.
    bool abandonedCalls() const;

    std::string sdkName() const override;
    bool initialize() override;
    void shutdown() override;
    void setLogCallback(LogCallback callback) override;
    void setCameraAddedCallback(std::function<void()> callback) override;
    void addEventListener(CameraApp::ICameraEventListener *listener) override;
    void removeEventListener(CameraApp::ICameraEventListener *listener) override;
    bool listCameras(std::vector<std::pair<std::string, std::string>> &cameras) override;
    bool connectCamera(int index) override;
    void setPreferredCameraType(const std::string &type) override;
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
    CameraSettingsSnapshot getCurrentSettings() const override;
    std::string getCameraModel() const override;
    std::string getLastError() const override;
    void setSaveDirectory(const std::string &path) override;

private:
    // Shared with the throw-away threads, so that a call left behind still has it.
    struct Gate
    {
        std::mutex mutex;
        std::condition_variable changed;
        std::optional<Clock::time_point> deadline;
        bool abandoned = false;
    };

    // The call's result, or nothing when it was given up or refused.
    template <typename Result, typename Call> std::optional<Result> run(Call call) const;
    bool runBool(std::function<bool(ICameraSDK &)> call) const;

    ICameraSDK *m_sdk;
    std::shared_ptr<Gate> m_gate;
};
