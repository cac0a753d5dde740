#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

// The camera as the HTTP bridge uses it: the operations its routes answer with, typed, so a
// renamed operation is a build error. CameraControllerBridge implements it over the real
// controller; tests hand in a stand-in.
class BridgeCamera : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isConnected() const = 0;
    virtual bool isLiveViewActive() const = 0;
    virtual QString cameraModel() const = 0;
    virtual int liveViewFps() const = 0;
    virtual bool mirrorMode() const = 0;
    virtual bool afEnabled() const = 0;
    virtual QString lastError() const = 0;

    virtual QString iso() const = 0;
    virtual QStringList isoList() const = 0;
    virtual QString aperture() const = 0;
    virtual QStringList apertureList() const = 0;
    virtual QString shutterSpeed() const = 0;
    virtual QStringList shutterSpeedList() const = 0;
    virtual QString whiteBalance() const = 0;
    virtual QStringList whiteBalanceList() const = 0;
    virtual QString exposureCompensation() const = 0;
    virtual QStringList exposureCompensationList() const = 0;
    virtual QString colorTemperature() const = 0;
    virtual QStringList colorTemperatureList() const = 0;

    virtual void connectAsync() = 0;
    // Live view a client asks for stays on, shown by a page or not, until the client stops it.
    virtual bool startLiveView() = 0;
    virtual bool stopLiveView() = 0;
    virtual bool takePicture() = 0;
    virtual QByteArray latestFrameJpeg() const = 0;
    virtual void setMirrorMode(bool enabled) = 0;

    // Each returns whether the request was taken; a taken request may be answered later,
    // by requestFinished(lastRequestId(), ok).
    virtual bool getAllCameraProperties() = 0;
    virtual bool setIso(const QString &value) = 0;
    virtual bool setAperture(const QString &value) = 0;
    virtual bool setShutterSpeed(const QString &value) = 0;
    virtual bool setWhiteBalance(const QString &value) = 0;
    virtual bool setExposureCompensation(const QString &value) = 0;
    // The id of the last request taken that is answered later; 0 when answers come at once.
    virtual int lastRequestId() const = 0;

signals:
    void requestFinished(int requestId, bool ok);
};
