/*
 * Opens and closes the EDSDK session of one camera, sending the session calls through
 * callEdsWithTimeout so that a driver call that hangs costs a bounded wait. open() registers
 * callbacks, opens the session, lets the firmware settle, locks the camera's UI, sets where
 * pictures go and fills the property cache before it reports the connection. A failure in the
 * first two of these steps ends open() with an error; later ones are logged and passed over. The
 * state lives in the cache shared with m_properties and is guarded by the cache's mutex, while the
 * session flag and opening time are atomics read without it.
 */
#include "cameradevice.h"

#include "cameralog.h"
#include "eventdispatcher.h"
#include "timedcall.h"

#include <chrono>

namespace CameraApp {

namespace {

constexpr int kOpenLimitMs = 5000;
// The warnings in lockUi() and close() spell this limit out as 3s, so change them together.
constexpr int kCallLimitMs = 3000;
// Longer than kStabilizationMs, so the window is still running when open() comes back from its
// settling pause.
constexpr int kBootWindowMs = 2000;
constexpr int kOpenTries = 3;
// Added to the pause after each failed try, so the waits grow: 1500 ms, then 3000 ms.
constexpr int kOpenRetryStepMs = 1500;
constexpr int kStabilizationMs = 1000;
constexpr int kUiLockTries = 10;
constexpr int kUiLockBusyPauseMs = 500;

long long nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

const char *kOpenTag = "CameraDevice::open";
const char *kCloseTag = "CameraDevice::close";

} // namespace

// m_cache has to be built before m_properties, which takes a share of it. The lambda reads
// m_sessionOpen and m_sessionOpenedAtMs, which are declared after m_properties, so it must not be
// called until construction has finished. It holds `this`, which stays valid because the class
// cannot be copied.
CameraDevice::CameraDevice(const CameraInfo &info, EventDispatcher &dispatcher)
    : m_info(info)
    , m_dispatcher(dispatcher)
    , m_cache(std::make_shared<DeviceCache>())
    , m_properties(info.cameraRef, m_cache, [this] { return isBootWindowActive(); })
    , m_capacity{0x7fffffff, 4096, 1}
{
    // The device keeps its own count on the camera reference: the enumeration that found it
    // releases its references once the connection is made.
    if (m_info.cameraRef)
        EdsRetain(m_info.cameraRef);
}

// The session is closed before the reference is given up, because close() still passes that
// reference to the SDK. After an explicit close() the flag is false and just the release remains.
CameraDevice::~CameraDevice()
{
    if (m_sessionOpen)
        close();
    if (m_info.cameraRef)
        EdsRelease(m_info.cameraRef);
}

void CameraDevice::setCommandQueue(CommandQueue *queue)
{
    m_properties.setCommandQueue(queue);
}

// With a session opened at 10000 ms this is true up to 11999 and false from 12000. Without an open
// session it is false whatever the time.
bool CameraDevice::isBootWindowActive() const
{
    return m_sessionOpen && nowMs() - m_sessionOpenedAtMs < kBootWindowMs;
}

uint32_t CameraDevice::connectionState() const
{
    std::lock_guard<std::mutex> lock(m_cache->mutex);
    return m_cache->state;
}

// Takes the cache's mutex, which is not recursive, so a caller must not already hold it.
void CameraDevice::setState(uint32_t state)
{
    std::lock_guard<std::mutex> lock(m_cache->mutex);
    m_cache->state = state;
}

// Blocks the calling thread through all steps, pauses included. A second call on an open session
// returns an error and leaves the state as it was.
Result CameraDevice::open(SaveTarget saveTarget)
{
    logTagged(kOpenTag, "Kết nối camera='" + m_info.deviceName + "' port='" + m_info.portName
                            + "' saveTarget=" + std::to_string(saveTarget));
    if (m_sessionOpen) {
        logTagged(kOpenTag, "Session already open, returning error");
        return {EDS_ERR_SESSION_ALREADY_OPEN, "Session already open"};
    }
    setState(StateConnecting);

    logTagged(kOpenTag, "Step 1: Registering event callbacks...");
    // Registered ahead of the session, so the handlers are in place for events raised while it
    // opens.
    const Result registered = m_dispatcher.registerCallbacks(m_info.cameraRef);
    if (!registered.ok()) {
        logTagged(kOpenTag, "FAILED at registerCallbacks: " + registered.message);
        setState(StateFailed);
        return registered;
    }

    logTagged(kOpenTag, "Step 2: Mở session (EdsOpenSession)...");
    // The lambdas take the reference by value: after a timeout the call may still be running on
    // its own thread when this method has returned.
    const EdsCameraRef ref = m_info.cameraRef;
    int delay = 0;
    for (int attempt = 1;; ++attempt) {
        const EdsError code = callEdsWithTimeout([ref] { return EdsOpenSession(ref); },
                                                 kOpenLimitMs, kTimeoutCode);
        logResult(kOpenTag, "Trạng thái camera trả về từ SDK (EdsOpenSession)", code);
        if (code == EDS_ERR_OK)
            break;
        // Just these two answers can pass with time; another error, or a third failed try, ends
        // the attempt.
        const bool retryable = code == EDS_ERR_COMM_PORT_IS_IN_USE || code == EDS_ERR_DEVICE_BUSY;
        if (!retryable || attempt >= kOpenTries) {
            setState(StateFailed);
            return makeError(code, "EdsOpenSession");
        }
        // Tries 1 and 2 are followed by waits of 1500 and 3000 ms, so three busy answers cost 4.5
        // s of pauses before the error is returned.
        delay += kOpenRetryStepMs;
        logWarning("EdsOpenSession retry " + std::to_string(attempt + 1) + "/"
                   + std::to_string(kOpenTries) + " in " + std::to_string(delay)
                   + " ms (prev: " + errorToString(code) + ")");
        sleepFor(delay);
    }

    // Stored before the flag: a thread that sees the session open then also sees its opening time,
    // and isBootWindowActive() does not measure from an older one.
    m_sessionOpenedAtMs = nowMs();
    m_sessionOpen = true;
    logTagged(kOpenTag, "Session opened, waiting 1 second for camera firmware stabilization...");
    sleepFor(kStabilizationMs);
    logInfo("Stabilization complete at T+" + std::to_string(nowMs() - m_sessionOpenedAtMs) + "ms");

    logTagged(kOpenTag, "Step 4: UILock (should succeed immediately now)...");
    const Result uiLock = lockUi();
    if (!uiLock.ok())
        logWarning("UILock failed (non-fatal)");

    logTagged(kOpenTag, "Step 5: SetSaveTarget...");
    const Result saveTo = m_properties.setUInt32(kEdsPropID_SaveTo, saveTarget);
    if (!saveTo.ok())
        logWarning("SetSaveTarget failed: " + saveTo.message);

    // The camera is told of free space on the host just when pictures are to be sent there; saving
    // to the card alone skips this.
    if (saveTarget == SaveToHost || saveTarget == SaveToBoth) {
        logTagged(kOpenTag, "Step 6: SetCapacity...");
        const EdsCapacity capacity = m_capacity;
        const EdsError code = callEdsWithTimeout(
            [ref, capacity] { return EdsSetCapacity(ref, capacity); }, kCallLimitMs, kTimeoutCode);
        logResult(kOpenTag, "EdsSetCapacity", code);
        if (code != EDS_ERR_OK)
            logWarning("SetCapacity failed");
    }

    logTagged(kOpenTag, "Step 7: Loading properties...");
    // Comes before the connection event, whose product name is read from the cache.
    m_properties.loadAllProperties();

    logTagged(kOpenTag, "Step 8: Loading descriptors...");
    // About 1000 ms of the 2000 ms window are gone after the settling pause. If the steps since
    // then took less than the other 1000 ms, the descriptors are not read here.
    if (isBootWindowActive()) {
        logTagged("CameraProperties::loadAllDescriptors",
                  "Boot window active - deferring descriptor loading");
    } else {
        PropertyDescriptor descriptor;
        for (uint32_t id :
             {kEdsPropID_AEMode, kEdsPropID_Tv, kEdsPropID_Av, kEdsPropID_ISOSpeed,
              kEdsPropID_MeteringMode, kEdsPropID_ExposureCompensation, kEdsPropID_ImageQuality,
              kEdsPropID_WhiteBalance, kEdsPropID_DriveMode, kEdsPropID_Evf_AFMode})
            m_properties.getDescriptor(id, descriptor);
    }

    // Set before the event goes out, so a listener that asks isConnected() gets true.
    setState(StateConnected);
    const std::string productName = getCachedString(*m_cache, kEdsPropID_ProductName);
    m_dispatcher.dispatchConnectionEvent(ConnectionEvent(true, productName));
    logInfo("Connected to " + productName
            + " (Body: " + getCachedString(*m_cache, kEdsPropID_BodyIDEx) + ")");
    return {};
}

// Repeats the lock while the camera answers busy, up to ten times with 500 ms between, so a camera
// that stays busy adds 5 s of pauses. Success, a timeout or another error ends the loop at once,
// and the last code is returned.
Result CameraDevice::lockUi()
{
    const EdsCameraRef ref = m_info.cameraRef;
    EdsError code = EDS_ERR_OK;
    for (int tries = 1; tries <= kUiLockTries; ++tries) {
        code = callEdsWithTimeout(
            [ref] { return EdsSendStatusCommand(ref, kEdsCameraStatusCommand_UILock, 0); },
            kCallLimitMs, kTimeoutCode);
        if (code == kTimeoutCode) {
            logWarning("CameraDevice::open: UILock did not respond within 3s — EDSDK call "
                       "appears stuck (known Canon SDK limitation, no software recovery). "
                       "Abandoning UILock for this attempt; the underlying call is left "
                       "running on a leaked thread.");
            break;
        }
        if (code != EDS_ERR_DEVICE_BUSY)
            break;
        logTagged(kOpenTag, "UILock busy, retry " + std::to_string(tries));
        sleepFor(kUiLockBusyPauseMs);
    }
    logResult(kOpenTag, "UILock", code);
    return {code, code == EDS_ERR_OK ? std::string() : errorToString(code)};
}

// Returns success when no session is open, so it can be called again. A failed unlock does not
// stop the closing, and an error from EdsCloseSession is returned after the local state has been
// cleaned up.
Result CameraDevice::close()
{
    logTagged(kCloseTag, "Đóng session...");
    if (!m_sessionOpen) {
        logTagged(kCloseTag, "Session not open, nothing to close");
        return {};
    }
    const EdsCameraRef ref = m_info.cameraRef;
    logTagged(kCloseTag, "UIUnLock...");
    EdsError code = callEdsWithTimeout(
        [ref] { return EdsSendStatusCommand(ref, kEdsCameraStatusCommand_UIUnLock, 0); },
        kCallLimitMs, kTimeoutCode);
    if (code == kTimeoutCode)
        logWarning("CameraDevice::close: UIUnLock did not respond within 3s — abandoning, "
                   "continuing to EdsCloseSession anyway");

    logTagged(kCloseTag, "Đóng session (EdsCloseSession)...");
    code = callEdsWithTimeout([ref] { return EdsCloseSession(ref); }, kCallLimitMs, kTimeoutCode);
    if (code == kTimeoutCode)
        logWarning("CameraDevice::close: EdsCloseSession did not respond within 3s — known "
                   "Canon SDK limitation (no software recovery). Abandoning close; treating "
                   "session as closed on our side regardless so the app can continue.");
    logResult(kCloseTag, "Trạng thái camera trả về (EdsCloseSession)", code);

    // Cleared even when the SDK call failed or timed out, so the destructor does not try again and
    // open() is not refused.
    m_sessionOpen = false;
    setState(StateDisconnected);
    // Must precede the clearing below, which wipes the product name. The mutex is not held yet, so
    // a listener may call connectionState().
    m_dispatcher.dispatchConnectionEvent(
        ConnectionEvent(false, getCachedString(*m_cache, kEdsPropID_ProductName)));
    {
        // Emptied under one lock, so a reader that takes it does not find old values beside new
        // state. The cache object itself stays, as m_properties shares it.
        std::lock_guard<std::mutex> lock(m_cache->mutex);
        m_cache->state = StateDisconnected;
        m_cache->values.clear();
        m_cache->strings.clear();
        m_cache->descriptors.clear();
        m_cache->evfActive = false;
        m_cache->afInProgress = false;
        m_cache->lastAfCode = 0;
    }
    if (code != EDS_ERR_OK)
        return makeError(code, "EdsCloseSession");
    logInfo("Camera session closed");
    return {};
}

// Each attempt made by retryOnBusy has its own 3 s limit, and both lambdas copy the reference so
// that neither depends on this object.
Result CameraDevice::extendShutdownTimer()
{
    const EdsCameraRef ref = m_info.cameraRef;
    return retryOnBusy("ExtendTimer", [ref] {
        return callEdsWithTimeout(
            [ref] { return EdsSendCommand(ref, kEdsCameraCommand_ExtendShutDownTimer, 0); },
            kCallLimitMs, kTimeoutCode);
    });
}

} // namespace CameraApp
