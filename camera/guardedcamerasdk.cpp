/*
 * Puts a time limit on camera calls that may hang. Inside a Scope, a guarded call runs on its own
 * detached thread while the caller waits on the shared Gate for a result or the deadline. Once a
 * wait runs past the deadline the gate is marked abandoned, and later guarded calls from such
 * threads fail at once without reaching the SDK. Threads outside a Scope call the SDK directly.
 * Callback setters, listeners and a few plain queries bypass the gate on every thread.
 */
#include "guardedcamerasdk.h"

#include "platformshims.h"

#include <system_error>
#include <thread>
#include <utility>

namespace {

// Every thread starts at false, including those that run() creates, so a guarded call made from
// inside a running SDK call goes straight through instead of starting another thread.
thread_local bool t_controllerCameraThread = false;

} // namespace

// Remembers the earlier value so that scopes can nest: an inner scope ending inside an outer one
// restores true, not false. The flag is per thread, so a Scope must end on the thread that created
// it.
GuardedCameraSdk::Scope::Scope()
    : m_previous(t_controllerCameraThread)
{
    t_controllerCameraThread = true;
}

GuardedCameraSdk::Scope::~Scope()
{
    t_controllerCameraThread = m_previous;
}

// The SDK pointer is dereferenced without a check, so it must not be null, and it must outlive
// even abandoned calls, whose detached threads still use it.
GuardedCameraSdk::GuardedCameraSdk(ICameraSDK *sdk)
    : m_sdk(sdk)
    , m_gate(std::make_shared<Gate>())
{
}

// May be called while another thread is waiting in run(): the notification makes the waiter
// measure itself against the new deadline. An abandoned gate stays abandoned, even if the new
// deadline is later.
void GuardedCameraSdk::setDeadline(Clock::time_point deadline)
{
    std::lock_guard<std::mutex> lock(m_gate->mutex);
    m_gate->deadline = deadline;
    m_gate->changed.notify_all();
}

// Tells a call that was given up from one the camera refused, since both reach the caller as
// false.
bool GuardedCameraSdk::abandonedCalls() const
{
    std::lock_guard<std::mutex> lock(m_gate->mutex);
    return m_gate->abandoned;
}

// Returns the call's result, or nullopt when it was given up. With a deadline at second 5, a call
// begun at second 3 and still running at 5 yields nullopt and marks the gate; a call at second 6
// yields nullopt without starting a thread.
template <typename Result, typename Call>
std::optional<Result> GuardedCameraSdk::run(Call call) const
{
    ICameraSDK *sdk = m_sdk;
    if (!t_controllerCameraThread)
        return call(*sdk);
    // The thread gets its own share of the gate and a plain SDK pointer, never this object, so the
    // mutex and condition stay valid for a call that ends late.
    const std::shared_ptr<Gate> gate = m_gate;
    // Reads the deadline, so the gate's mutex must be held. Without a deadline nothing is ever
    // past.
    auto past = [&gate] { return gate->deadline && Clock::now() >= *gate->deadline; };
    {
        std::lock_guard<std::mutex> lock(gate->mutex);
        if (gate->abandoned || past()) {
            gate->abandoned = true;
            return std::nullopt;
        }
    }
    // Written by the call's thread under the gate's mutex; the thread owns a share, so a call
    // that ends after its caller gave up writes into nothing anybody reads.
    auto slot = std::make_shared<std::optional<Result>>();
    try {
        // Everything is captured by copy because the caller's frame may be gone before the call
        // ends. That also leaves the caller's own copy of the call intact for the fallback below.
        std::thread([gate, slot, sdk, call]() mutable {
            // COM is set up per thread, so this new thread needs its own initialisation, undone at
            // the end only if it succeeded.
            const bool com = CameraApp::comInitialize();
            // Made without the mutex; holding it here would keep the caller from noticing the
            // deadline.
            Result value = call(*sdk);
            {
                std::lock_guard<std::mutex> lock(gate->mutex);
                *slot = std::move(value);
                gate->changed.notify_all();
            }
            if (com)
                CameraApp::comUninitialize();
        }).detach();
    } catch (const std::system_error &) {
        return call(*sdk); // no thread to be had: wait here as before
    }
    std::unique_lock<std::mutex> lock(gate->mutex);
    // Looping covers spurious wakeups, notifications meant for another call on the same gate, and
    // a deadline that moved.
    for (;;) {
        // Checked before the deadline, so a result that arrived just in time, or just late, is
        // still used.
        if (slot->has_value())
            return std::move(*slot);
        if (gate->abandoned || past()) {
            gate->abandoned = true;
            return std::nullopt;
        }
        if (gate->deadline)
            gate->changed.wait_until(lock, *gate->deadline);
        else
            gate->changed.wait(lock);
    }
}

bool GuardedCameraSdk::runBool(std::function<bool(ICameraSDK &)> call) const
{
    return run<bool>(std::move(call)).value_or(false);
}

std::string GuardedCameraSdk::sdkName() const
{
    return m_sdk->sdkName();
}

bool GuardedCameraSdk::initialize()
{
    return runBool([](ICameraSDK &sdk) { return sdk.initialize(); });
}

void GuardedCameraSdk::shutdown()
{
    // The returned true only gives run() a value to wait for.
    run<bool>([](ICameraSDK &sdk) {
        sdk.shutdown();
        return true;
    });
}

// Callbacks are handed over on the caller's thread, outside the deadline and even after calls were
// abandoned.
void GuardedCameraSdk::setLogCallback(LogCallback callback)
{
    m_sdk->setLogCallback(std::move(callback));
}

void GuardedCameraSdk::setCameraAddedCallback(std::function<void()> callback)
{
    m_sdk->setCameraAddedCallback(std::move(callback));
}

void GuardedCameraSdk::addEventListener(CameraApp::ICameraEventListener *listener)
{
    m_sdk->addEventListener(listener);
}

void GuardedCameraSdk::removeEventListener(CameraApp::ICameraEventListener *listener)
{
    m_sdk->removeEventListener(listener);
}

bool GuardedCameraSdk::listCameras(std::vector<std::pair<std::string, std::string>> &cameras)
{
    using List = std::vector<std::pair<std::string, std::string>>;
    // The list is built inside the call and returned by value: a reference to the caller's vector
    // could dangle once the caller has given up.
    auto listed = run<std::pair<bool, List>>([](ICameraSDK &sdk) {
        List found;
        const bool ok = sdk.listCameras(found);
        return std::make_pair(ok, std::move(found));
    });
    if (!listed) {
        cameras.clear();
        return false;
    }
    cameras = std::move(listed->second);
    return listed->first;
}

bool GuardedCameraSdk::connectCamera(int index)
{
    return runBool([index](ICameraSDK &sdk) { return sdk.connectCamera(index); });
}

void GuardedCameraSdk::setPreferredCameraType(const std::string &type)
{
    m_sdk->setPreferredCameraType(type);
}

bool GuardedCameraSdk::disconnectCamera()
{
    return runBool([](ICameraSDK &sdk) { return sdk.disconnectCamera(); });
}

// Asks the SDK directly, so the answer does not turn false merely because calls were abandoned.
bool GuardedCameraSdk::isConnected() const
{
    return m_sdk->isConnected();
}

bool GuardedCameraSdk::takePhoto()
{
    return runBool([](ICameraSDK &sdk) { return sdk.takePhoto(); });
}

bool GuardedCameraSdk::takePhotoNoAF()
{
    return runBool([](ICameraSDK &sdk) { return sdk.takePhotoNoAF(); });
}

bool GuardedCameraSdk::startLiveView()
{
    return runBool([](ICameraSDK &sdk) { return sdk.startLiveView(); });
}

bool GuardedCameraSdk::stopLiveView()
{
    return runBool([](ICameraSDK &sdk) { return sdk.stopLiveView(); });
}

bool GuardedCameraSdk::startLiveViewStreaming()
{
    return runBool([](ICameraSDK &sdk) { return sdk.startLiveViewStreaming(); });
}

bool GuardedCameraSdk::stopLiveViewStreaming()
{
    return runBool([](ICameraSDK &sdk) { return sdk.stopLiveViewStreaming(); });
}

void GuardedCameraSdk::setLiveViewFrameCallback(FrameCallback callback)
{
    m_sdk->setLiveViewFrameCallback(std::move(callback));
}

void GuardedCameraSdk::setLiveViewTargetFps(int fps)
{
    m_sdk->setLiveViewTargetFps(fps);
}

bool GuardedCameraSdk::getPropertyValues(uint32_t propertyId, std::vector<std::string> &values,
                                         std::string &current)
{
    struct Reading
    {
        bool ok = false;
        std::vector<std::string> values;
        std::string current;
    };
    auto reading = run<Reading>([propertyId](ICameraSDK &sdk) {
        Reading read;
        read.ok = sdk.getPropertyValues(propertyId, read.values, read.current);
        return read;
    });
    // When the call is given up, both outputs keep what the caller passed in.
    if (!reading)
        return false;
    values = std::move(reading->values);
    current = std::move(reading->current);
    return reading->ok;
}

bool GuardedCameraSdk::setISO(int iso)
{
    return runBool([iso](ICameraSDK &sdk) { return sdk.setISO(iso); });
}

bool GuardedCameraSdk::setShutterSpeed(const std::string &label)
{
    // The label is copied into the call, since the caller's string may be destroyed while an
    // abandoned call still reads it.
    return runBool([label](ICameraSDK &sdk) { return sdk.setShutterSpeed(label); });
}

bool GuardedCameraSdk::setAperture(const std::string &label)
{
    return runBool([label](ICameraSDK &sdk) { return sdk.setAperture(label); });
}

bool GuardedCameraSdk::setWhiteBalance(int code)
{
    return runBool([code](ICameraSDK &sdk) { return sdk.setWhiteBalance(code); });
}

bool GuardedCameraSdk::setColorTemperature(int kelvin)
{
    return runBool([kelvin](ICameraSDK &sdk) { return sdk.setColorTemperature(kelvin); });
}

bool GuardedCameraSdk::setExposureCompensation(int code)
{
    return runBool([code](ICameraSDK &sdk) { return sdk.setExposureCompensation(code); });
}

bool GuardedCameraSdk::setImageQuality(uint32_t code)
{
    return runBool([code](ICameraSDK &sdk) { return sdk.setImageQuality(code); });
}

bool GuardedCameraSdk::setPictureStyle(int code)
{
    return runBool([code](ICameraSDK &sdk) { return sdk.setPictureStyle(code); });
}

// Gives 0 when the call was given up, which looks the same as a reading of 0.
uint32_t GuardedCameraSdk::getPictureStyle()
{
    return run<uint32_t>([](ICameraSDK &sdk) { return sdk.getPictureStyle(); }).value_or(0);
}

bool GuardedCameraSdk::setPropertyRaw(int32_t blueAmber, int32_t magentaGreen)
{
    return runBool([blueAmber, magentaGreen](ICameraSDK &sdk) {
        return sdk.setPropertyRaw(blueAmber, magentaGreen);
    });
}

bool GuardedCameraSdk::getWBShift(int32_t &blueAmber, int32_t &magentaGreen)
{
    struct Shift
    {
        bool ok = false;
        int32_t blueAmber = 0;
        int32_t magentaGreen = 0;
    };
    auto shift = run<Shift>([](ICameraSDK &sdk) {
        Shift read;
        read.ok = sdk.getWBShift(read.blueAmber, read.magentaGreen);
        return read;
    });
    if (!shift) {
        blueAmber = 0;
        magentaGreen = 0;
        return false;
    }
    blueAmber = shift->blueAmber;
    magentaGreen = shift->magentaGreen;
    return shift->ok;
}

bool GuardedCameraSdk::getPropertyUInt32(uint32_t propertyId, uint32_t &value) const
{
    auto read = run<std::pair<bool, uint32_t>>([propertyId](ICameraSDK &sdk) {
        uint32_t result = 0;
        const bool ok = sdk.getPropertyUInt32(propertyId, result);
        return std::make_pair(ok, result);
    });
    // The value is passed on even when the SDK reports failure; it is 0 if the call was given up
    // or the SDK wrote nothing.
    value = read ? read->second : 0;
    return read && read->first;
}

bool GuardedCameraSdk::releaseUILock()
{
    return runBool([](ICameraSDK &sdk) { return sdk.releaseUILock(); });
}

bool GuardedCameraSdk::acquireUILock()
{
    return runBool([](ICameraSDK &sdk) { return sdk.acquireUILock(); });
}

CameraSettingsSnapshot GuardedCameraSdk::getCurrentSettings() const
{
    return run<CameraSettingsSnapshot>([](ICameraSDK &sdk) { return sdk.getCurrentSettings(); })
        .value_or(CameraSettingsSnapshot());
}

std::string GuardedCameraSdk::getCameraModel() const
{
    return m_sdk->getCameraModel();
}

std::string GuardedCameraSdk::getLastError() const
{
    return m_sdk->getLastError();
}

void GuardedCameraSdk::abandonShot(uint32_t shot)
{
    // Bookkeeping only: it never waits for the camera.
    m_sdk->abandonShot(shot);
}

void GuardedCameraSdk::setSaveDirectory(const std::string &path)
{
    m_sdk->setSaveDirectory(path);
}
