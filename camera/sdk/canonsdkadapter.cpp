/*
 * Passes the calls of the ICameraSDK interface on to the single CameraLibrary object and hands
 * back its results, with little logic of its own. Values are reshaped where the two sides differ:
 * signed codes become unsigned, a frame rate becomes an interval, and camera records become pairs
 * of texts. The camera-added callback has to be stored before initialize runs, because that is
 * where the SDK handler gets registered. The handler later finds the adapter again through its
 * context pointer.
 */
#include "canonsdkadapter.h"

#include "camerasdk.h"
#include "cameralibrary.h"
#include "cameralog.h"

using CameraApp::CameraInfo;
using CameraApp::CameraLibrary;

CanonSDKAdapter &CanonSDKAdapter::instance()
{
    // Built on the first call; the language guarantees that threads arriving together still get
    // one object.
    static CanonSDKAdapter adapter;
    return adapter;
}

CanonSDKAdapter::CanonSDKAdapter()
    : m_library(&CameraLibrary::instance())
{
}

CanonSDKAdapter::~CanonSDKAdapter()
{
    // The library object outlives the adapter and logs while it shuts down at exit; a log
    // callback handed in through the adapter may belong to objects already gone by then.
    CameraApp::setLogSink({});
}

std::string CanonSDKAdapter::sdkName() const
{
    return "Canon";
}

uint32_t CanonSDKAdapter::cameraAddedHandler(void *context)
{
    // The context is the adapter pointer given at registration in initialize, since a static
    // function has no object of its own.
    auto *self = static_cast<CanonSDKAdapter *>(context);
    // The callback is looked up when the event arrives, so a replacement set later takes effect
    // without a new registration. An empty one is skipped, because calling an empty std::function
    // throws.
    if (self && self->m_cameraAddedCallback)
        self->m_cameraAddedCallback();
    return EDS_ERR_OK;
}

bool CanonSDKAdapter::initialize()
{
    const bool ok = m_library->initialize();
    // Registration needs a library that has started and a callback that is already set; a callback
    // stored afterwards has to wait for another successful initialize. The flag keeps repeated
    // calls from registering twice. The outcome of the registration does not affect the return
    // value.
    if (ok && m_cameraAddedCallback && !m_cameraAddedHandlerRegistered) {
        m_cameraAddedHandlerRegistered = true;
        EdsSetCameraAddedHandler(&CanonSDKAdapter::cameraAddedHandler, this);
    }
    return ok;
}

void CanonSDKAdapter::shutdown()
{
    m_library->shutdown();
}

void CanonSDKAdapter::setLogCallback(LogCallback callback)
{
    m_library->setLogCallback(std::move(callback));
}

void CanonSDKAdapter::setCameraAddedCallback(std::function<void()> callback)
{
    m_cameraAddedCallback = std::move(callback);
}

void CanonSDKAdapter::addEventListener(CameraApp::ICameraEventListener *listener)
{
    m_library->addEventListener(listener);
}

void CanonSDKAdapter::removeEventListener(CameraApp::ICameraEventListener *listener)
{
    m_library->removeEventListener(listener);
}

bool CanonSDKAdapter::listCameras(std::vector<std::pair<std::string, std::string>> &cameras)
{
    std::vector<CameraInfo> records;
    const bool ok = m_library->listCameras(records);
    // Emptied even when the listing failed, so no entries of an earlier call survive; records that
    // did arrive are still passed on.
    cameras.clear();
    for (CameraInfo &record : records) {
        cameras.emplace_back(record.deviceName, record.portName);
        // Only the texts leave this function, so the references held by the records are given back
        // here; otherwise they would leak.
        if (record.cameraRef)
            EdsRelease(record.cameraRef);
        record.cameraRef = nullptr;
    }
    return ok;
}

bool CanonSDKAdapter::connectCamera(int index)
{
    return m_library->connect(index);
}

bool CanonSDKAdapter::disconnectCamera()
{
    return m_library->disconnect();
}

bool CanonSDKAdapter::isConnected() const
{
    return m_library->isConnected();
}

bool CanonSDKAdapter::takePhoto()
{
    return m_library->takePicture();
}

bool CanonSDKAdapter::takePhotoNoAF()
{
    return m_library->takePictureNoAF();
}

bool CanonSDKAdapter::startLiveView()
{
    return m_library->startLiveView();
}

bool CanonSDKAdapter::stopLiveView()
{
    return m_library->stopLiveView();
}

bool CanonSDKAdapter::startLiveViewStreaming()
{
    return m_library->startLiveViewStreaming();
}

bool CanonSDKAdapter::stopLiveViewStreaming()
{
    return m_library->stopLiveViewStreaming();
}

void CanonSDKAdapter::setLiveViewFrameCallback(FrameCallback callback)
{
    m_library->setLiveViewFrameCallback(std::move(callback));
}

int CanonSDKAdapter::frameIntervalForFps(int fps)
{
    // The range test comes first, so a rate of 0 never reaches the division. The division drops
    // the fraction: 30 gives 33 ms and 60 gives 16 ms, while 0 or 61 gives 40 ms, which is 25
    // frames a second.
    return fps >= 1 && fps <= 60 ? 1000 / fps : 40;
}

void CanonSDKAdapter::setLiveViewTargetFps(int fps)
{
    m_library->setLiveViewFrameInterval(frameIntervalForFps(fps));
}

bool CanonSDKAdapter::getPropertyValues(uint32_t propertyId, std::vector<std::string> &values,
                                        std::string &current)
{
    return m_library->getPropertyValues(propertyId, values, current);
}

bool CanonSDKAdapter::setISO(int iso)
{
    return m_library->setISO(iso);
}

bool CanonSDKAdapter::setShutterSpeed(const std::string &label)
{
    return m_library->setShutterSpeed(label);
}

bool CanonSDKAdapter::setAperture(const std::string &label)
{
    return m_library->setAperture(label);
}

bool CanonSDKAdapter::setWhiteBalance(int code)
{
    return m_library->setWhiteBalance(static_cast<uint32_t>(code));
}

bool CanonSDKAdapter::setColorTemperature(int kelvin)
{
    // A negative Kelvin value is clamped up to the lowest temperature rather than wrapping
    // round to a huge unsigned number.
    return m_library->setColorTemperatureByKelvin(kelvin < 0 ? 0u : static_cast<uint32_t>(kelvin));
}

bool CanonSDKAdapter::setExposureCompensation(int code)
{
    // The cast keeps the bit pattern of a negative code: -3 arrives as 0xFFFFFFFD. It is not
    // clamped as a Kelvin value is.
    return m_library->setExposureCompensation(static_cast<uint32_t>(code));
}

bool CanonSDKAdapter::setImageQuality(uint32_t code)
{
    return m_library->setImageQuality(code);
}

bool CanonSDKAdapter::setPictureStyle(int code)
{
    return m_library->setPictureStyle(static_cast<uint32_t>(code));
}

uint32_t CanonSDKAdapter::getPictureStyle()
{
    return m_library->getPictureStyle();
}

bool CanonSDKAdapter::setPropertyRaw(int32_t blueAmber, int32_t magentaGreen)
{
    return m_library->setPropertyRaw(blueAmber, magentaGreen);
}

bool CanonSDKAdapter::getWBShift(int32_t &blueAmber, int32_t &magentaGreen)
{
    return m_library->getWBShift(blueAmber, magentaGreen);
}

bool CanonSDKAdapter::getPropertyUInt32(uint32_t propertyId, uint32_t &value) const
{
    // The caller's value is overwritten even on failure, with 0 unless the library stored
    // something first, so the return value must be checked.
    uint32_t local = 0;
    const bool ok = m_library->getPropertyUInt32(propertyId, local);
    value = local;
    return ok;
}

bool CanonSDKAdapter::releaseUILock()
{
    return m_library->releaseUILock();
}

bool CanonSDKAdapter::acquireUILock()
{
    return m_library->acquireUILock();
}

CameraSettingsSnapshot CanonSDKAdapter::getCurrentSettings() const
{
    CameraSettingsSnapshot snapshot;
    // The mutex is only tested for presence here, not locked. Without it the snapshot goes back
    // with a stand-by colour temperature and without being marked valid.
    if (!m_library->propertyCacheMutex()) {
        snapshot.colorTemperature = 5200;
        return snapshot;
    }
    uint32_t kelvin = 0;
    // A cached 0 counts as no value, just like a missing entry, and leads to a direct property
    // read. If the cache holds 0 and the read yields 5600, the snapshot gets 5600; if the read
    // fails too, it gets 0.
    if (!m_library->getCachedPropertyValue(kEdsPropID_ColorTemperature, kelvin) || kelvin == 0) {
        uint32_t read = 0;
        kelvin = m_library->getPropertyUInt32(kEdsPropID_ColorTemperature, read) ? read : 0;
    }
    snapshot.valid = 1;
    snapshot.colorTemperature = kelvin;
    // The lookup result is ignored, so a property missing from the cache shows up as 0 in a
    // snapshot that is still marked valid. The values are raw property codes, not labels.
    auto cached = [this](uint32_t id) {
        uint32_t value = 0;
        m_library->getCachedPropertyValue(id, value);
        return value;
    };
    snapshot.iso = cached(kEdsPropID_ISOSpeed);
    snapshot.aperture = cached(kEdsPropID_Av);
    snapshot.shutterSpeed = cached(kEdsPropID_Tv);
    snapshot.whiteBalance = cached(kEdsPropID_WhiteBalance);
    snapshot.exposureCompensation = cached(kEdsPropID_ExposureCompensation);
    return snapshot;
}

std::string CanonSDKAdapter::getCameraModel() const
{
    return m_library->getCameraModel();
}

std::string CanonSDKAdapter::getLastError() const
{
    return m_library->getLastError();
}

void CanonSDKAdapter::abandonShot(uint32_t shot)
{
    m_library->abandonShot(shot);
}

void CanonSDKAdapter::setSaveDirectory(const std::string &path)
{
    m_library->setSaveDirectory(path);
}
