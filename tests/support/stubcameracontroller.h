#pragma once

#include "stubcalllog.h"

#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

// Recording stand-in of the camera controller with the members the capture and device
// pages use: every call is logged as [name, arguments...] (countCalls() matches the
// "name:arg:arg" form by prefix), properties a test sets directly or through the
// setters, and emitters that play the controller's answers. The state starts as a
// freshly created controller's (nothing connected, no live view); reset() returns to the
// state kept by keepStateForReset(). Exposure setters refuse the kinds listed in
// `refused` ("ev", "iso", "tv"); like the controller they only take the request, and the
// answer (property change, then requestFinished) follows from the event loop; `setterCalls`
// lists their calls as "kind=value".
class StubCameraController : public StubCallLog
{
    Q_OBJECT
    STUB_PROPERTY(bool, isConnected, false)
    STUB_PROPERTY(bool, isConnecting, false)
    STUB_PROPERTY(bool, isLiveViewActive, false)
    STUB_PROPERTY(bool, cameraInVideoMode, false)
    STUB_PROPERTY(int, cameraAEMode, 3)
    STUB_PROPERTY(QString, cameraModel, QString())
    STUB_PROPERTY(QString, cameraType, QStringLiteral("Canon"))
    STUB_PROPERTY(QStringList, availableSources,
                  (QStringList{QStringLiteral("Canon"), QStringLiteral("Webcam")}))
    STUB_PROPERTY(int, liveViewFps, 0)
    STUB_PROPERTY(bool, useWebcamLiveView, false)
    STUB_PROPERTY(QStringList, webcamList, QStringList())
    STUB_PROPERTY(int, selectedWebcamIndex, -1)
    STUB_PROPERTY(int, webcamCaptureIndex, -1)
    STUB_PROPERTY(bool, mirrorMode, false)
    STUB_PROPERTY(int, pictureStyle, 0x81)
    STUB_PROPERTY(QStringList, isoList, QStringList())
    STUB_PROPERTY(QStringList, apertureList, QStringList())
    STUB_PROPERTY(QStringList, shutterSpeedList, QStringList())
    STUB_PROPERTY(QString, whiteBalance, QString())
    STUB_PROPERTY(QStringList, whiteBalanceList, QStringList())
    STUB_PROPERTY(QString, colorTemperature, QString())
    STUB_PROPERTY(QStringList, colorTemperatureList, QStringList())
    STUB_PROPERTY(QString, exposureCompensation, QString())
    STUB_PROPERTY(QStringList, exposureCompensationList, QStringList())
    STUB_PROPERTY(bool, takePictureResult, true)
    STUB_PROPERTY(QStringList, refused, QStringList())
    Q_PROPERTY(QStringList setterCalls READ setterCalls)
    Q_PROPERTY(bool afEnabled MEMBER m_afEnabled NOTIFY afEnabledChanged)
    Q_PROPERTY(QString iso MEMBER m_iso NOTIFY currentIsoChanged)
    Q_PROPERTY(QString aperture MEMBER m_aperture NOTIFY currentApertureChanged)
    Q_PROPERTY(QString shutterSpeed MEMBER m_shutterSpeed NOTIFY currentShutterSpeedChanged)
    Q_PROPERTY(int wbShiftBa MEMBER m_wbShiftBa NOTIFY wbShiftChanged)
    Q_PROPERTY(int wbShiftMg MEMBER m_wbShiftMg NOTIFY wbShiftChanged)
    Q_PROPERTY(int viewerCount READ viewerCount)
public:
    explicit StubCameraController(QObject *parent = nullptr);

    bool m_afEnabled = true;
    QString m_iso;
    QString m_aperture;
    QString m_shutterSpeed;
    int m_wbShiftBa = 0;
    int m_wbShiftMg = 0;

    int viewerCount() const { return m_viewers; }
    QStringList setterCalls() const;
    // The current property values become what reset() returns to.
    void keepStateForReset();

    // Operations the pages call.
    Q_INVOKABLE void setCameraType(const QString &type);
    Q_INVOKABLE void connectAsync() { record(QStringLiteral("connectAsync")); }
    Q_INVOKABLE bool connectToServer();
    Q_INVOKABLE bool fetchCameraPropertyLists();
    Q_INVOKABLE void scanWebcams() { record(QStringLiteral("scanWebcams")); }
    Q_INVOKABLE bool startWebcamLiveView(int index);
    Q_INVOKABLE void setUseWebcamLiveView(bool use);
    Q_INVOKABLE void setWebcamCaptureIndex(int index);
    Q_INVOKABLE void setMirrorMode(bool on);
    Q_INVOKABLE void setMaxLiveViewWidth(int width);
    Q_INVOKABLE void setTargetLiveViewFps(int fps);
    Q_INVOKABLE void addLiveViewViewer();
    Q_INVOKABLE void removeLiveViewViewer();
    Q_INVOKABLE void stopLiveViewOnceUnwatched();
    Q_INVOKABLE void setSessionStoragePath(const QString &path);
    Q_INVOKABLE void setCurrentSessionId(const QString &id);
    Q_INVOKABLE bool takePicture();
    // A capture of the visit: its photo comes by visitPhotoCaptured too.
    Q_INVOKABLE bool takePicture(const QString &sessionId);
    Q_INVOKABLE void startSlotRecording(int slotIndex, const QString &sessionDir);
    Q_INVOKABLE void stopSlotRecording() { record(QStringLiteral("stopSlotRecording")); }
    Q_INVOKABLE void startTimelapseRecording(const QString &sessionDir);
    Q_INVOKABLE void stopTimelapseRecording() { record(QStringLiteral("stopTimelapseRecording")); }
    Q_INVOKABLE bool setWBShift(int ba, int mg);
    Q_INVOKABLE bool setPictureStyle(int style);
    Q_INVOKABLE bool setAfEnabled(bool on);
    Q_INVOKABLE bool setExposureCompensation(const QString &value);
    Q_INVOKABLE bool setIso(const QString &value);
    Q_INVOKABLE bool setShutterSpeed(const QString &value);
    Q_INVOKABLE int lastRequestId() const { return m_lastRequestId; }
    // Numbered like the real controller's captures; the test's events below go to the oldest
    // capture still waiting for them, as a camera's do.
    Q_INVOKABLE int lastCaptureId() const { return m_lastCaptureId; }

    // Test controls.
    // Back to the kept state, with no calls and no viewers.
    Q_INVOKABLE void reset();
    // How many calls read "name[:arg...]" starting with prefix (bools as 1 / 0).
    Q_INVOKABLE int countCalls(const QString &prefix) const;
    // The names of the calls, in order.
    Q_INVOKABLE QStringList callNames() const;
    Q_INVOKABLE void setConnected(bool connected);
    Q_INVOKABLE void setConnecting(bool connecting);
    Q_INVOKABLE void setLiveViewActive(bool active);
    Q_INVOKABLE void setVideoMode(bool videoMode);
    Q_INVOKABLE void setAEMode(int mode);
    Q_INVOKABLE void finishConnect(bool success) { emit connectFinished(success); }
    Q_INVOKABLE void announceWebcams(const QStringList &list);
    Q_INVOKABLE void fireCaptureCompleted();
    // Announces a capture at the path; fireImageCaptured() first writes a small JPEG there.
    Q_INVOKABLE void deliverImage(const QString &path);
    Q_INVOKABLE void fireImageCaptured(const QString &path);
    // A photo for the given capture, whatever waits (a late photo).
    Q_INVOKABLE void deliverImageOf(int captureId, const QString &path);
    Q_INVOKABLE void fireError(const QString &message);
    // Captures of an earlier test that never got their events are forgotten.
    Q_INVOKABLE void forgetCaptures();
    Q_INVOKABLE void fireFrames(int count);
    Q_INVOKABLE void shiftWhiteBalance(int ba, int mg);

signals:
    void isConnectedChanged();
    void isConnectingChanged();
    void isLiveViewActiveChanged();
    void cameraInVideoModeChanged();
    void cameraAEModeChanged();
    void cameraModelChanged();
    void cameraTypeChanged();
    void availableSourcesChanged();
    void liveViewFpsChanged();
    void useWebcamLiveViewChanged();
    void webcamListChanged();
    void selectedWebcamIndexChanged();
    void webcamCaptureIndexChanged();
    void mirrorModeChanged();
    void pictureStyleChanged();
    void isoListChanged();
    void apertureListChanged();
    void shutterSpeedListChanged();
    void whiteBalanceChanged();
    void whiteBalanceListChanged();
    void colorTemperatureChanged();
    void colorTemperatureListChanged();
    void takePictureResultChanged();
    void exposureCompensationChanged();
    void exposureCompensationListChanged();
    void refusedChanged();
    void afEnabledChanged(bool enabled);
    void currentIsoChanged(const QString &iso);
    void currentApertureChanged(const QString &aperture);
    void currentShutterSpeedChanged(const QString &speed);
    void wbShiftChanged();
    void connectFinished(bool success);
    void frameReady(const QImage &frame);
    void captureCompleted();
    void imageCaptured(const QString &path);
    void captureShutterFired(int captureId);
    void photoCaptured(int captureId, const QString &path);
    void visitPhotoCaptured(const QString &sessionId, int captureId, const QString &path);
    void captureFailed(int captureId, const QString &message);
    void error(const QString &message);
    void requestFinished(int requestId, bool ok);

private:
    bool setExposure(const QString &call, const QString &kind, const QString &value,
                     const char *property);

    int m_viewers = 0;
    int m_lastRequestId = 0;
    int m_lastCaptureId = 0;
    QHash<int, QString> m_captureSessions; // captures asked for a visit
    QVector<int> m_capturesUnfired;        // taken, shutter not reported yet
    QVector<int> m_capturesInFlight;       // taken, neither photo nor error reported yet
    QVariantMap m_resetState;
};
