#pragma once

#include "camerasdk.h"
#include "liveviewframe.h"
#include "result.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace CameraApp {

class CameraDevice;
class CommandQueue;

// Turns the camera's viewfinder on and off and streams its JPEG frames to one consumer: a
// download thread pulls frames as fast as the camera gives them (and pumps the SDK's
// notifications), a deliver thread hands the newest one to the consumer at a fixed pace.
//
// The pipeline state lives in a shared core that both threads hold. Stopping from one of the
// pipeline's own threads (a camera shut-down notification handled on the download thread, a
// consumer stopping live view from the frame callback) therefore lets that thread run out on
// its own instead of joining itself.
class LiveViewController
{
public:
    using FrameCallback = std::function<void(const LiveViewFrame &)>;

    explicit LiveViewController(std::shared_ptr<CameraDevice> device);
    ~LiveViewController();
    LiveViewController(const LiveViewController &) = delete;
    LiveViewController &operator=(const LiveViewController &) = delete;

    Result start();
    Result stop();
    void startStreaming(FrameCallback callback);
    void stopStreaming();
    Result downloadFrame(LiveViewFrame &frame);
    Result startAF();
    Result stopAF();
    Result setZoom(uint32_t level);
    Result driveLens(uint32_t direction);

    void setIntervalMs(int32_t ms);
    int32_t intervalMs() const;
    void setCommandQueue(CommandQueue *queue) { m_commandQueue = queue; }
    bool isStreaming() const;
    bool isPipelineThread() const;

    struct Core;

private:
    Result autofocus(bool on);

    std::shared_ptr<CameraDevice> m_device;
    std::shared_ptr<Core> m_core;
    CommandQueue *m_commandQueue = nullptr;
};

} // namespace CameraApp
