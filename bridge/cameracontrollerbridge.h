#pragma once

#include "bridgecamera.h"

#include <QPointer>

class CameraController;

// The bridge's camera over the real controller: each operation forwards to the controller's
// operation of the same name. A child of the controller, so it goes when the controller goes.
class CameraControllerBridge : public BridgeCamera
{
    Q_OBJECT
public:
    explicit CameraControllerBridge(CameraController *controller);

    bool isConnected() const override;
    bool isLiveViewActive() const override;
    QString cameraModel() const override;
    int liveViewFps() const override;
    bool mirrorMode() const override;
    bool afEnabled() const override;
    QString lastError() const override;

    QString iso() const override;
    QStringList isoList() const override;
    QString aperture() const override;
    QStringList apertureList() const override;
    QString shutterSpeed() const override;
    QStringList shutterSpeedList() const override;
    QString whiteBalance() const override;
    QStringList whiteBalanceList() const override;
    QString exposureCompensation() const override;
    QStringList exposureCompensationList() const override;
    QString colorTemperature() const override;
    QStringList colorTemperatureList() const override;

    void connectAsync() override;
    bool startLiveView() override;
    bool stopLiveView() override;
    bool takePicture() override;
    QByteArray latestFrameJpeg() const override;
    void setMirrorMode(bool enabled) override;

    bool getAllCameraProperties() override;
    bool setIso(const QString &value) override;
    bool setAperture(const QString &value) override;
    bool setShutterSpeed(const QString &value) override;
    bool setWhiteBalance(const QString &value) override;
    bool setExposureCompensation(const QString &value) override;
    int lastRequestId() const override;

private:
    CameraController *m_controller; // the parent: outlives this object
};
