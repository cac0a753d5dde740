#pragma once

#include "propertydescriptor.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace CameraApp {

enum ConnectionState : uint32_t {
    StateDisconnected = 0,
    StateConnecting = 1,
    StateConnected = 2,
    StateFailed = 3,
};

// What the device mutex guards: the connection state, the property caches and the live-view
// status. Held by shared ownership, because an SDK call abandoned at its time limit may still
// update a cache after its device is gone. The mutex is held for single accesses only, never
// across an SDK call.
struct DeviceCache
{
    std::mutex mutex;
    uint32_t state = StateDisconnected;
    std::map<uint32_t, uint32_t> values;
    std::map<uint32_t, std::string> strings;
    std::map<uint32_t, PropertyDescriptor> descriptors;
    bool evfActive = false;
    bool afInProgress = false;
    uint32_t lastAfCode = 0;
};

void setCachedValue(DeviceCache &cache, uint32_t propertyId, uint32_t value);
// false (and value untouched) when the value cache has no entry for the id.
bool getCachedValue(DeviceCache &cache, uint32_t propertyId, uint32_t &value);
std::string getCachedString(DeviceCache &cache, uint32_t propertyId);

} // namespace CameraApp
