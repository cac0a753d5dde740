/*
 * Replaces the library's sleep function with one that notes each pause, supplies small and quick
 * simulator settings, polls for conditions and fetches the first camera. A SleepRecorder installs
 * its hook when built and takes it back when destroyed, so its lifetime has to enclose the library
 * calls whose pauses a test wants to skip.
 */
#pragma once

// Helpers shared by the camera library tests.

#include "camerasdk.h"
#include "simcamera.h"
#include "timedcall.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

namespace simtest {

// Records the library's deliberate pauses instead of sleeping through them while enabled.
class SleepRecorder
{
public:
    SleepRecorder()
    {
        CameraApp::setSleepFunction([this](int ms) {
            if (m_recording) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_sleeps.push_back(ms);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            }
        });
    }
    // The hook captured this and would dangle if it stayed installed.
    ~SleepRecorder() { CameraApp::setSleepFunction({}); }

    void record(bool on) { m_recording = on; }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sleeps.clear();
    }
    std::vector<int> sleeps() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sleeps;
    }

private:
    // Atomic because the hook reads it without the mutex, on whichever thread pauses.
    std::atomic<bool> m_recording{true};
    mutable std::mutex m_mutex;
    std::vector<int> m_sleeps;
};

inline SimCamera::Settings fastSettings()
{
    SimCamera::Settings settings;
    settings.captureDelayMs = 50;
    settings.captureWidth = 320;
    settings.captureHeight = 200;
    settings.frameWidth = 320;
    settings.frameHeight = 200;
    settings.frameIntervalMs = 20;
    settings.fallbackDeliveryMs = 30;
    return settings;
}

// Waits (polling) up to timeoutMs for condition; returns whether it became true.
template <typename Condition> bool waitFor(Condition condition, int timeoutMs = 120000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the deadline, so it runs at least once even with a timeout of
    // 0.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Returns null when the list cannot be fetched. The caller owns the returned reference and has to
// release it.
inline EdsCameraRef firstCamera()
{
    EdsCameraListRef list = nullptr;
    if (EdsGetCameraList(&list) != EDS_ERR_OK)
        return nullptr;
    EdsCameraRef camera = nullptr;
    EdsGetChildAtIndex(list, 0, &camera);
    EdsRelease(list);
    return camera;
}

inline std::string vectorText(const std::vector<int> &values)
{
    std::string text;
    // {1500, 3000} becomes "1500,3000", and an empty list becomes an empty string.
    for (int v : values)
        text += (text.empty() ? "" : ",") + std::to_string(v);
    return text;
}

} // namespace simtest
