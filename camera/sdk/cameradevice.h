#pragma once

#include "camerainfo.h"
#include "cameraproperties.h"
#include "devicecache.h"
#include "result.h"

#include <atomic>
#include <memory>

namespace CameraApp {

class CommandQueue;
class EventDispatcher;

// One connected camera: opens and closes the SDK session in a fixed, defensive order, keeps
// the connection state, the property caches and the time the session opened (the first 2 s
// are the boot window).
class CameraDevice
{
public:
    CameraDevice(const CameraInfo &info, EventDispatcher &dispatcher);
    ~CameraDevice();
    CameraDevice(const CameraDevice &) = delete;
    CameraDevice &operator=(const CameraDevice &) = delete;

    Result open(SaveTarget saveTarget);
    Result close();
    Result extendShutdownTimer();

    bool isBootWindowActive() const;
    bool isSessionOpen() const { return m_sessionOpen; }
    uint32_t connectionState() const;
    bool isConnected() const { return connectionState() == StateConnected; }

    const CameraInfo &info() const { return m_info; }
    EdsCameraRef cameraRef() const { return m_info.cameraRef; }
    EventDispatcher &dispatcher() { return m_dispatcher; }
    CameraProperties &properties() { return m_properties; }
    DeviceCache &cache() { return *m_cache; }
    std::mutex &mutex() { return m_cache->mutex; }

    void setCommandQueue(CommandQueue *queue);
    CommandQueue *commandQueue() const { return m_properties.commandQueue(); }

private:
    void setState(uint32_t state);
    Result lockUi();

    CameraInfo m_info;
    EventDispatcher &m_dispatcher;
    std::shared_ptr<DeviceCache> m_cache;
    CameraProperties m_properties;
    EdsCapacity m_capacity;
    std::atomic<bool> m_sessionOpen{false};
    std::atomic<long long> m_sessionOpenedAtMs{0}; // system clock, ms since 1970
};

} // namespace CameraApp
