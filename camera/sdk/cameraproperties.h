#pragma once

#include "camerasdk.h"
#include "devicecache.h"
#include "propertydescriptor.h"
#include "result.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace CameraApp {

class CommandQueue;

// Reads and writes the properties of one device session: as queued commands once the facade
// has wired the command queue in, before that directly with busy retries and a 3 s limit per
// attempt. Every successful read or write updates the device's caches.
class CameraProperties
{
public:
    CameraProperties(EdsCameraRef cameraRef, std::shared_ptr<DeviceCache> cache,
                     std::function<bool()> bootWindowActive);

    void setCommandQueue(CommandQueue *queue) { m_commandQueue = queue; }
    CommandQueue *commandQueue() const { return m_commandQueue; }
    EdsCameraRef cameraRef() const { return m_cameraRef; }

    Result getUInt32(uint32_t propertyId, uint32_t &value);
    Result setUInt32(uint32_t propertyId, uint32_t value);
    Result getString(uint32_t propertyId, std::string &text);
    Result getDescriptor(uint32_t propertyId, PropertyDescriptor &descriptor);
    Result loadAllProperties();

    // Raw writes and reads of size bytes through the busy-retry loop (the white-balance shift).
    Result setRaw(uint32_t propertyId, const std::string &operation, const void *data,
                  uint32_t size);
    Result getRaw(uint32_t propertyId, const std::string &operation, void *data, uint32_t size);

private:
    EdsCameraRef m_cameraRef;
    std::shared_ptr<DeviceCache> m_cache;
    std::function<bool()> m_bootWindowActive;
    std::atomic<CommandQueue *> m_commandQueue{nullptr};
};

} // namespace CameraApp
