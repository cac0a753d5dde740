/*
 * Passes the HTTP bridge's camera calls straight to the real controller and sends the controller's
 * answers back as the bridge's own signal. Nothing is cached, converted or checked on the way, so
 * values, refusals and request ids reach the bridge as the controller gives them. A request's
 * return value comes back at once, while its later outcome travels through the signal connected in
 * the constructor.
 */
#include "cameracontrollerbridge.h"

#include "cameracontroller.h"

// The controller becomes the QObject parent and so deletes this object. It must not be null, since
// the methods use the pointer without a check.
CameraControllerBridge::CameraControllerBridge(CameraController *controller)
    : BridgeCamera(controller)
    , m_controller(controller)
{
    // A signal-to-signal connection, made before any request can pass through this object, so the
    // id and result are relayed unchanged.
    connect(m_controller, &CameraController::requestFinished, this, &BridgeCamera::requestFinished);
}

bool CameraControllerBridge::isConnected() const
{
    return m_controller->isConnected();
}
bool CameraControllerBridge::isLiveViewActive() const
{
    return m_controller->isLiveViewActive();
}
QString CameraControllerBridge::cameraModel() const
{
    return m_controller->cameraModel();
}
int CameraControllerBridge::liveViewFps() const
{
    return m_controller->liveViewFps();
}
bool CameraControllerBridge::mirrorMode() const
{
    return m_controller->mirrorMode();
}
bool CameraControllerBridge::afEnabled() const
{
    return m_controller->afEnabled();
}
QString CameraControllerBridge::lastError() const
{
    return m_controller->lastError();
}

// The value and its list are separate reads of the controller, so a change between two calls can
// show in one and not the other.
QString CameraControllerBridge::iso() const
{
    return m_controller->iso();
}
QStringList CameraControllerBridge::isoList() const
{
    return m_controller->isoList();
}
QString CameraControllerBridge::aperture() const
{
    return m_controller->aperture();
}
QStringList CameraControllerBridge::apertureList() const
{
    return m_controller->apertureList();
}
QString CameraControllerBridge::shutterSpeed() const
{
    return m_controller->shutterSpeed();
}
QStringList CameraControllerBridge::shutterSpeedList() const
{
    return m_controller->shutterSpeedList();
}
QString CameraControllerBridge::whiteBalance() const
{
    return m_controller->whiteBalance();
}
QStringList CameraControllerBridge::whiteBalanceList() const
{
    return m_controller->whiteBalanceList();
}
QString CameraControllerBridge::exposureCompensation() const
{
    return m_controller->exposureCompensation();
}
QStringList CameraControllerBridge::exposureCompensationList() const
{
    return m_controller->exposureCompensationList();
}
QString CameraControllerBridge::colorTemperature() const
{
    return m_controller->colorTemperature();
}
QStringList CameraControllerBridge::colorTemperatureList() const
{
    return m_controller->colorTemperatureList();
}

void CameraControllerBridge::connectAsync()
{
    m_controller->connectAsync();
}
bool CameraControllerBridge::startLiveView()
{
    // Goes to the controller's client variant, not a method of the same name; stopLiveView uses
    // the matching one, so the two must stay a pair.
    return m_controller->startLiveViewForClient();
}
bool CameraControllerBridge::stopLiveView()
{
    return m_controller->stopLiveViewForClient();
}
bool CameraControllerBridge::takePicture()
{
    return m_controller->takePicture();
}
QByteArray CameraControllerBridge::latestFrameJpeg() const
{
    return m_controller->latestFrameJpeg();
}
void CameraControllerBridge::setMirrorMode(bool enabled)
{
    m_controller->setMirrorMode(enabled);
}

bool CameraControllerBridge::getAllCameraProperties()
{
    return m_controller->getAllCameraProperties();
}
bool CameraControllerBridge::setIso(const QString &value)
{
    return m_controller->setIso(value);
}
bool CameraControllerBridge::setAperture(const QString &value)
{
    return m_controller->setAperture(value);
}
bool CameraControllerBridge::setShutterSpeed(const QString &value)
{
    return m_controller->setShutterSpeed(value);
}
bool CameraControllerBridge::setWhiteBalance(const QString &value)
{
    return m_controller->setWhiteBalance(value);
}
bool CameraControllerBridge::setExposureCompensation(const QString &value)
{
    return m_controller->setExposureCompensation(value);
}
int CameraControllerBridge::lastRequestId() const
{
    // Read it right after a request is taken, because the next taken request may replace it.
    return m_controller->lastRequestId();
}
