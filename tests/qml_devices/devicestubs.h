/*
 * Drives the device pages without hardware in two separate halves. Calls from a page are recorded
 * and mostly change nothing else, while the answers a real device would give come only when a test
 * invokes one of the emitting methods. A page's request and its outcome can therefore be checked
 * apart, including the time in between. A test sets up the starting state through the properties
 * before the page acts.
 */
#pragma once

// Recording stand-ins for the camera controller and the printer manager: the
// members the device pages use, every call appended to `calls` as
// [name, arguments...], and emitters so a test can play the device's answers.
#include "stubcalllog.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>

// The extra parentheses around the availableSources default keep its comma from splitting the
// macro's arguments. The change signals are declared by hand at the end of the class, so a new
// property needs its signal added there too.
class CameraStub : public StubCallLog
{
    Q_OBJECT
    STUB_PROPERTY(bool, isConnected, false)
    STUB_PROPERTY(bool, isConnecting, false)
    STUB_PROPERTY(bool, isLiveViewActive, false)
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
    STUB_PROPERTY(bool, afEnabled, true)
    STUB_PROPERTY(int, wbShiftBa, 0)
    STUB_PROPERTY(int, wbShiftMg, 0)
    STUB_PROPERTY(int, pictureStyle, 0x81)
    STUB_PROPERTY(QString, iso, QString())
    STUB_PROPERTY(QStringList, isoList, QStringList())
    STUB_PROPERTY(QString, aperture, QString())
    STUB_PROPERTY(QStringList, apertureList, QStringList())
    STUB_PROPERTY(QString, shutterSpeed, QString())
    STUB_PROPERTY(QStringList, shutterSpeedList, QStringList())
    STUB_PROPERTY(QString, whiteBalance, QString())
    STUB_PROPERTY(QStringList, whiteBalanceList, QStringList())
    STUB_PROPERTY(QString, colorTemperature, QString())
    STUB_PROPERTY(QStringList, colorTemperatureList, QStringList())
    STUB_PROPERTY(bool, takePictureResult, true)
public:
    using StubCallLog::StubCallLog;

    // Unlike most setters here, this one also stores the value and notifies, so bindings on
    // cameraType follow a page's choice. The signal goes out even when the type is unchanged.
    Q_INVOKABLE void setCameraType(const QString &type)
    {
        record("setCameraType", {type});
        m_cameraType = type;
        emit cameraTypeChanged();
    }
    // Only records the request; the page stays waiting until the test calls finishConnect().
    Q_INVOKABLE void connectAsync() { record("connectAsync"); }
    Q_INVOKABLE bool connectToServer()
    {
        record("connectToServer");
        return true;
    }
    Q_INVOKABLE void scanWebcams() { record("scanWebcams"); }
    Q_INVOKABLE bool startWebcamLiveView(int index)
    {
        record("startWebcamLiveView", {index});
        return true;
    }
    // The property keeps its old value after this call, so a test checks the recorded call and not
    // useWebcamLiveView.
    Q_INVOKABLE void setUseWebcamLiveView(bool use) { record("setUseWebcamLiveView", {use}); }
    Q_INVOKABLE void setWebcamCaptureIndex(int index)
    {
        record("setWebcamCaptureIndex", {index});
    }
    Q_INVOKABLE void setMirrorMode(bool on)
    {
        record("setMirrorMode", {on});
        m_mirrorMode = on;
        emit mirrorModeChanged();
    }
    Q_INVOKABLE void setMaxLiveViewWidth(int width) { record("setMaxLiveViewWidth", {width}); }
    Q_INVOKABLE void setTargetLiveViewFps(int fps) { record("setTargetLiveViewFps", {fps}); }
    // No viewer count is kept; to see whether a page balances adding and removing, compare the two
    // kinds of entry in the call log.
    Q_INVOKABLE void addLiveViewViewer() { record("addLiveViewViewer"); }
    Q_INVOKABLE void removeLiveViewViewer() { record("removeLiveViewViewer"); }
    Q_INVOKABLE void setSessionStoragePath(const QString &path)
    {
        record("setSessionStoragePath", {path});
    }
    Q_INVOKABLE void setCurrentSessionId(const QString &id)
    {
        record("setCurrentSessionId", {id});
    }
    // Returns whatever takePictureResult holds, so a test can have the shot refused by setting it
    // to false first. Even on true no picture follows until deliverImage() or fail() is called.
    Q_INVOKABLE bool takePicture()
    {
        record("takePicture");
        return m_takePictureResult;
    }
    // Reports success but leaves wbShiftBa and wbShiftMg alone: setWBShift(2, -3) logs the name
    // with 2 and -3, and the properties move only through shiftWhiteBalance().
    Q_INVOKABLE bool setWBShift(int ba, int mg)
    {
        record("setWBShift", {ba, mg});
        return true;
    }
    Q_INVOKABLE bool setPictureStyle(int style)
    {
        record("setPictureStyle", {style});
        return true;
    }
    Q_INVOKABLE bool setAfEnabled(bool on)
    {
        record("setAfEnabled", {on});
        return true;
    }

    // Plays the controller's answers.
    Q_INVOKABLE void finishConnect(bool success) { emit connectFinished(success); }
    // The list is stored before the signal, so a handler that reads webcamList already sees the
    // new entries.
    Q_INVOKABLE void announceWebcams(const QStringList &list)
    {
        m_webcamList = list;
        emit webcamListChanged();
    }
    Q_INVOKABLE void deliverImage(const QString &path) { emit imageCaptured(path); }
    Q_INVOKABLE void fail(const QString &message) { emit error(message); }
    // Both values are stored before the first signal, so a handler of any of the three never sees
    // a new ba beside an old mg. After (2, -3), the handler of wbShiftBaChanged already reads -3
    // for wbShiftMg.
    Q_INVOKABLE void shiftWhiteBalance(int ba, int mg)
    {
        m_wbShiftBa = ba;
        m_wbShiftMg = mg;
        emit wbShiftBaChanged();
        emit wbShiftMgChanged();
        emit wbShiftChanged();
    }

signals:
    void isConnectedChanged();
    void isConnectingChanged();
    void isLiveViewActiveChanged();
    void cameraModelChanged();
    void cameraTypeChanged();
    void availableSourcesChanged();
    void liveViewFpsChanged();
    void useWebcamLiveViewChanged();
    void webcamListChanged();
    void selectedWebcamIndexChanged();
    void webcamCaptureIndexChanged();
    void mirrorModeChanged();
    void afEnabledChanged();
    void wbShiftBaChanged();
    void wbShiftMgChanged();
    void wbShiftChanged();
    void pictureStyleChanged();
    void isoChanged();
    void isoListChanged();
    void apertureChanged();
    void apertureListChanged();
    void shutterSpeedChanged();
    void shutterSpeedListChanged();
    void whiteBalanceChanged();
    void whiteBalanceListChanged();
    void colorTemperatureChanged();
    void colorTemperatureListChanged();
    void takePictureResultChanged();
    void connectFinished(bool success);
    void imageCaptured(const QString &path);
    void error(const QString &message);
    void frameReady();
};
