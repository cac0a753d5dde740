/*
 * Moves property values between the camera and the device's cache. Each SDK call is wrapped in a
 * lambda that co-owns its buffers and, where it needs it, the cache, so a call that ends after its
 * caller gave up still writes to live memory. The 32-bit read and write go through the command
 * queue once one is set and otherwise through callWithRetry; string and descriptor reads always
 * use callWithRetry, raw transfers always retryOnBusy. Callers' output arguments change only on
 * success. The cache mutex is taken only around map accesses, never during an SDK call, so a slow
 * camera does not block cache readers.
 */
#include "cameraproperties.h"

#include "cameralog.h"
#include "commandqueue.h"
#include "timedcall.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace CameraApp {

void setCachedValue(DeviceCache &cache, uint32_t propertyId, uint32_t value)
{
    std::lock_guard<std::mutex> lock(cache.mutex);
    cache.values[propertyId] = value;
}

// Returns false and leaves value untouched if the property has never been cached, so callers can
// tell "unknown" from a stored 0.
bool getCachedValue(DeviceCache &cache, uint32_t propertyId, uint32_t &value)
{
    std::lock_guard<std::mutex> lock(cache.mutex);
    auto it = cache.values.find(propertyId);
    if (it == cache.values.end())
        return false;
    value = it->second;
    return true;
}

// Returns a copy made under the lock. A property that was never cached gives an empty string, the
// same as one cached empty.
std::string getCachedString(DeviceCache &cache, uint32_t propertyId)
{
    std::lock_guard<std::mutex> lock(cache.mutex);
    auto it = cache.strings.find(propertyId);
    return it == cache.strings.end() ? std::string() : it->second;
}

namespace {

// Bytes offered to the SDK for a string property, including the terminating null: at most 255
// characters are kept.
constexpr uint32_t kStringSize = 256;

std::string hexId(uint32_t id)
{
    return "0x" + hex8(id);
}

} // namespace

// The queue pointer starts out null, so 32-bit reads and writes go directly to the SDK until
// setCommandQueue is called.
CameraProperties::CameraProperties(EdsCameraRef cameraRef, std::shared_ptr<DeviceCache> cache,
                                   std::function<bool()> bootWindowActive)
    : m_cameraRef(cameraRef)
    , m_cache(std::move(cache))
    , m_bootWindowActive(std::move(bootWindowActive))
{
}

Result CameraProperties::getUInt32(uint32_t propertyId, uint32_t &value)
{
    const EdsCameraRef ref = m_cameraRef;
    const std::shared_ptr<DeviceCache> cache = m_cache;
    auto holder = std::make_shared<EdsUInt32>(0);
    // Captures by value only, never the caller's reference or this object. The cache is refreshed
    // inside the call, so even a result that arrives too late for the caller still updates it.
    auto body = [ref, cache, holder, propertyId]() {
        EdsUInt32 read = 0;
        const EdsError code = EdsGetPropertyData(ref, propertyId, 0, sizeof read, &read);
        if (code == EDS_ERR_OK) {
            *holder = read;
            setCachedValue(*cache, propertyId, read);
        }
        return code;
    };
    // Loads the atomic pointer once, so the test and the call use the same queue even if another
    // thread changes it in between.
    if (CommandQueue *queue = m_commandQueue) {
        // Queued commands carry the id in hexadecimal, direct calls in decimal: ISO speed appears
        // as GetUInt32(0x00000402) here and as GetProperty(1026) below.
        const EdsError code = queue->submitAndWait(CommandPropertyRead, 2,
                                                   "GetUInt32(0x" + hex8(propertyId) + ")", body);
        if (code == EDS_ERR_OK)
            value = *holder;
        return makeError(code, "GetProperty");
    }
    const Result result = callWithRetry("GetProperty(" + std::to_string(propertyId) + ")", body,
                                        true);
    if (result.ok())
        value = *holder;
    return result;
}

// The new value enters the cache only after the camera accepted it, so a refused write leaves the
// last known value in place. It uses the same two routes as getUInt32.
Result CameraProperties::setUInt32(uint32_t propertyId, uint32_t value)
{
    const EdsCameraRef ref = m_cameraRef;
    const std::shared_ptr<DeviceCache> cache = m_cache;
    auto body = [ref, cache, propertyId, value]() {
        const EdsError code = EdsSetPropertyData(ref, propertyId, 0, sizeof value, &value);
        if (code == EDS_ERR_OK)
            setCachedValue(*cache, propertyId, value);
        return code;
    };
    if (CommandQueue *queue = m_commandQueue) {
        const EdsError code = queue->submitAndWait(CommandPropertyWrite, 2,
                                                   "SetUInt32(0x" + hex8(propertyId) + ")", body);
        return makeError(code, "SetProperty");
    }
    return callWithRetry("SetProperty(" + std::to_string(propertyId) + ")", body, true);
}

Result CameraProperties::getString(uint32_t propertyId, std::string &text)
{
    const EdsCameraRef ref = m_cameraRef;
    // Zero-filled, so a shorter answer ends at a null even if the camera does not send one.
    auto buffer = std::make_shared<std::vector<char>>(kStringSize, '\0');
    const Result result = callWithRetry(
        "GetPropertyString(" + std::to_string(propertyId) + ")",
        [ref, buffer, propertyId]() {
            return EdsGetPropertyData(ref, propertyId, 0, kStringSize, buffer->data());
        },
        true);
    if (!result.ok())
        return result;
    (*buffer)[kStringSize - 1] = '\0'; // a camera that fills all 256 bytes still ends here
    // Copies up to the first null; bytes after it are ignored.
    text = buffer->data();
    std::lock_guard<std::mutex> lock(m_cache->mutex);
    m_cache->strings[propertyId] = text;
    return result;
}

// Fetches the access flags and the list of permitted values, then caches them. A read-only
// property or an empty list is only logged and still counts as success, so callers must look at
// the descriptor itself.
Result CameraProperties::getDescriptor(uint32_t propertyId, PropertyDescriptor &descriptor)
{
    const EdsCameraRef ref = m_cameraRef;
    auto desc = std::make_shared<EdsPropertyDesc>();
    const std::string name = "GetPropertyDesc(" + hexId(propertyId) + ")";
    // The call fills a record of its own: an abandoned call never writes into what the caller
    // reads after giving up.
    const Result result = callWithRetry(
        name,
        [ref, desc, propertyId]() {
            auto own = std::make_shared<EdsPropertyDesc>();
            const EdsError code = EdsGetPropertyDesc(ref, propertyId, own.get());
            if (code == EDS_ERR_OK)
                *desc = *own;
            return code;
        },
        true);
    if (!result.ok()) {
        logWarning("GetPropertyDesc(" + hexId(propertyId) + ") FAILED: " + result.message);
        return result;
    }
    int count = desc->numElements;
    if (count < 0 || count > kEdsMaxPropertyValues) {
        // The record holds at most 128 values; a count beyond that (or negative) is the
        // camera's mistake and must not make us read past the record.
        logWarning("PropDesc " + hexId(propertyId) + ": camera reported " + std::to_string(count)
                   + " values, using "
                   + std::to_string(std::clamp(count, 0, kEdsMaxPropertyValues)));
        // For example, 200 becomes 128 and -1 becomes 0, which keeps the pointer range below
        // inside the record.
        count = std::clamp(count, 0, kEdsMaxPropertyValues);
    }
    descriptor.propertyId = propertyId;
    descriptor.access = desc->access;
    descriptor.values.assign(desc->propDesc, desc->propDesc + count);

    // The bit of value 2 marks write access: 3 & 2 is 2, writable, while 1 & 2 is 0, read-only.
    const bool writable = (desc->access & 2) != 0;
    std::string line = "PropDesc " + hexId(propertyId) + ": access=" + std::to_string(desc->access)
                       + (writable ? " [RW]" : " [RO]") + " numElements=" + std::to_string(count);
    if (!writable)
        logWarning(line + " — property is READ-ONLY on this camera/mode");
    else if (count == 0)
        logWarning(line + " — no valid values (camera mode may lock this property)");
    else
        logDebug(line);

    std::lock_guard<std::mutex> lock(m_cache->mutex);
    m_cache->descriptors[propertyId] = descriptor;
    return {};
}

// Fills the cache by best effort. The results of the single reads are ignored, so one unsupported
// property does not stop the rest, and the return value is success in either case. value and text
// are scratch; the readers store what they fetch in the cache.
Result CameraProperties::loadAllProperties()
{
    uint32_t value = 0;
    std::string text;
    // An empty std::function throws when called, so it is tested first; without one, the full load
    // runs.
    if (m_bootWindowActive && m_bootWindowActive()) {
        logTagged("CameraProperties::loadAllProperties",
                  "Boot window active - loading only critical properties");
        // The boot window gets 4 reads instead of the 17 of the full load.
        for (uint32_t id : {kEdsPropID_BatteryLevel, kEdsPropID_AvailableShots})
            getUInt32(id, value);
        for (uint32_t id : {kEdsPropID_ProductName, kEdsPropID_BodyIDEx})
            getString(id, text);
        logInfo("Loaded critical properties for "
                + getCachedString(*m_cache, kEdsPropID_ProductName) + " (boot window)");
        return {};
    }
    for (uint32_t id :
         {kEdsPropID_AEMode, kEdsPropID_Tv, kEdsPropID_Av, kEdsPropID_ISOSpeed,
          kEdsPropID_MeteringMode, kEdsPropID_ExposureCompensation, kEdsPropID_ImageQuality,
          kEdsPropID_WhiteBalance, kEdsPropID_ColorTemperature, kEdsPropID_DriveMode,
          kEdsPropID_BatteryLevel, kEdsPropID_AvailableShots, kEdsPropID_Evf_OutputDevice,
          kEdsPropID_Evf_AFMode, kEdsPropID_SaveTo})
        getUInt32(id, value);
    // Must come before the log line, which takes the product name from the cache.
    for (uint32_t id : {kEdsPropID_ProductName, kEdsPropID_BodyIDEx})
        getString(id, text);
    logInfo("Loaded all properties for " + getCachedString(*m_cache, kEdsPropID_ProductName));
    return {};
}

// Copies the bytes first, so the caller's buffer need only live until this returns, even if it is
// a local variable. data must point to at least size readable bytes. The cache is not updated.
Result CameraProperties::setRaw(uint32_t propertyId, const std::string &operation, const void *data,
                                uint32_t size)
{
    const EdsCameraRef ref = m_cameraRef;
    auto bytes = std::make_shared<std::vector<uint8_t>>(static_cast<const uint8_t *>(data),
                                                        static_cast<const uint8_t *>(data) + size);
    return retryOnBusy(operation, [ref, bytes, propertyId]() {
        return EdsSetPropertyData(ref, propertyId, 0, static_cast<EdsUInt32>(bytes->size()),
                                  bytes->data());
    });
}

// Reads into a zeroed buffer of its own and copies it out only on success, so a failed read leaves
// data unchanged. data must have room for size bytes, since all of them are copied, including
// zeros the camera did not overwrite. The cache is not updated.
Result CameraProperties::getRaw(uint32_t propertyId, const std::string &operation, void *data,
                                uint32_t size)
{
    const EdsCameraRef ref = m_cameraRef;
    auto bytes = std::make_shared<std::vector<uint8_t>>(size, 0);
    const Result result = retryOnBusy(operation, [ref, bytes, propertyId]() {
        return EdsGetPropertyData(ref, propertyId, 0, static_cast<EdsUInt32>(bytes->size()),
                                  bytes->data());
    });
    if (result.ok())
        std::memcpy(data, bytes->data(), size);
    return result;
}

} // namespace CameraApp
