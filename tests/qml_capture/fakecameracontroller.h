/*
 * Gives QML pages a camera object whose state lives in plain members and changes only when a page
 * or test asks. Pages read the properties and call the operations, which append to one shared call
 * log; tests then read that log, or move the state and emit signals through the test controls. A
 * typical test clears the log, acts on the page, counts the calls by prefix and fires the signal a
 * camera would have sent. Clearing the log leaves the viewer count and all other state as they
 * were.
 */
#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

// Stand-in of the camera controller with the members the capture pages and camera notices
// use. Tests change its state and fire its signals; every call a page makes is logged.
class FakeCameraController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged)
    Q_PROPERTY(bool isConnecting READ isConnecting NOTIFY isConnectingChanged)
    Q_PROPERTY(bool isLiveViewActive READ isLiveViewActive NOTIFY isLiveViewActiveChanged)
    Q_PROPERTY(bool cameraInVideoMode READ cameraInVideoMode NOTIFY cameraInVideoModeChanged)
    Q_PROPERTY(int cameraAEMode READ cameraAEMode NOTIFY cameraAEModeChanged)
    Q_PROPERTY(bool afEnabled READ afEnabled NOTIFY afEnabledChanged)
    Q_PROPERTY(QString iso MEMBER m_iso NOTIFY currentIsoChanged)
    Q_PROPERTY(QString aperture MEMBER m_aperture NOTIFY currentApertureChanged)
    Q_PROPERTY(QString shutterSpeed MEMBER m_shutterSpeed NOTIFY currentShutterSpeedChanged)
    Q_PROPERTY(QString cameraModel MEMBER m_cameraModel CONSTANT)
    Q_PROPERTY(QString cameraType MEMBER m_cameraType NOTIFY cameraTypeChanged)
    Q_PROPERTY(int wbShiftBa MEMBER m_wbShiftBa NOTIFY wbShiftChanged)
    Q_PROPERTY(int wbShiftMg MEMBER m_wbShiftMg NOTIFY wbShiftChanged)
    Q_PROPERTY(int pictureStyle MEMBER m_pictureStyle NOTIFY pictureStyleChanged)
    Q_PROPERTY(QStringList isoList MEMBER m_isoList CONSTANT)
    Q_PROPERTY(QStringList calls READ calls)
    Q_PROPERTY(int viewerCount READ viewerCount)

public:
    using QObject::QObject;

    bool isConnected() const { return m_connected; }
    bool isConnecting() const { return m_connecting; }
    bool isLiveViewActive() const { return m_liveView; }
    bool cameraInVideoMode() const { return m_videoMode; }
    int cameraAEMode() const { return m_aeMode; }
    // Fixed at true: no member or setter stands behind it, so a test cannot switch it off.
    bool afEnabled() const { return true; }
    // The property has no change signal, so a QML binding to it does not update; read it again
    // after each action.
    QStringList calls() const { return m_calls; }
    // Additions minus removals. It should be back at its earlier value once a page has released
    // its live view.
    int viewerCount() const { return m_viewers; }

    // Operations the pages call.
    Q_INVOKABLE void addLiveViewViewer();
    Q_INVOKABLE void removeLiveViewViewer();
    Q_INVOKABLE void setSessionStoragePath(const QString &path);
    Q_INVOKABLE void setCurrentSessionId(const QString &sessionId);
    Q_INVOKABLE bool takePicture();
    Q_INVOKABLE void startSlotRecording(int slotIndex, const QString &sessionDir);
    Q_INVOKABLE void stopSlotRecording();
    Q_INVOKABLE void startTimelapseRecording(const QString &sessionDir);
    Q_INVOKABLE void stopTimelapseRecording();
    Q_INVOKABLE void connectAsync();
    // Returns true without touching isoList, which keeps its four starting values.
    Q_INVOKABLE bool fetchCameraPropertyLists();
    Q_INVOKABLE void setMaxLiveViewWidth(int width);
    Q_INVOKABLE void setTargetLiveViewFps(int fps);
    Q_INVOKABLE void setMirrorMode(bool enabled);
    Q_INVOKABLE bool setWBShift(int ba, int mg);
    Q_INVOKABLE bool setPictureStyle(int style);
    Q_INVOKABLE bool connectToServer();

    // Test controls.
    Q_INVOKABLE void clearCalls() { m_calls.clear(); }
    // Counts log entries that begin with the prefix, so a bare operation name covers all its
    // arguments. "connect" would count connectAsync and connectToServer together.
    Q_INVOKABLE int countCalls(const QString &prefix) const;
    Q_INVOKABLE void setConnected(bool connected);
    Q_INVOKABLE void setConnecting(bool connecting);
    Q_INVOKABLE void setLiveViewActive(bool active);
    Q_INVOKABLE void setVideoMode(bool videoMode);
    Q_INVOKABLE void setAEMode(int mode);
    // Emits the completion signal alone. No file is written and imageCaptured is not sent, so a
    // test can play the two events in either order or leave one out.
    Q_INVOKABLE void fireCaptureCompleted() { emit captureCompleted(); }
    // Writes a small JPEG at the path and announces it.
    Q_INVOKABLE void fireImageCaptured(const QString &path);
    // Passes the text on as an error signal and changes no state; the camera stays connected
    // unless the test also says otherwise.
    Q_INVOKABLE void fireError(const QString &message) { emit error(message); }
    Q_INVOKABLE void fireFrames(int count);

signals:
    void isConnectedChanged();
    void isConnectingChanged();
    void isLiveViewActiveChanged();
    void cameraInVideoModeChanged();
    void cameraAEModeChanged();
    void afEnabledChanged(bool enabled);
    // iso is a MEMBER property, so moc's generated setter emits this signal with the new value
    // when QML assigns a different one. Aperture and shutter speed work the same way.
    void currentIsoChanged(const QString &iso);
    void currentApertureChanged(const QString &aperture);
    void currentShutterSpeedChanged(const QString &speed);
    void frameReady(const QImage &frame);
    void cameraTypeChanged();
    void wbShiftChanged();
    void pictureStyleChanged();
    void captureCompleted();
    void imageCaptured(const QString &path);
    void error(const QString &message);

private:
    // Entries stand in call order, as the bare name or as the name followed by colon-separated
    // arguments.
    QStringList m_calls;
    int m_viewers = 0;
    // A fresh object is already connected with live view on, so setConnected(true) as a first step
    // emits nothing. To test connecting, set it to false first.
    bool m_connected = true;
    bool m_connecting = false;
    bool m_liveView = true;
    bool m_videoMode = false;
    // Calling setAEMode(3) on a fresh object is likewise silent.
    int m_aeMode = 3;
    QString m_iso = QStringLiteral("400");
    QString m_aperture = QStringLiteral("f/5.6");
    QString m_shutterSpeed = QStringLiteral("1/125");
    QString m_cameraModel = QStringLiteral("Test camera");
    QString m_cameraType = QStringLiteral("Canon");
    int m_wbShiftBa = 0;
    int m_wbShiftMg = 0;
    // The log writes this number in decimal, so setting 0x81 is recorded as "setPictureStyle:129".
    int m_pictureStyle = 0x81;
    // The list includes the starting iso "400", so a page that looks up the current value finds
    // it, at index 2.
    QStringList m_isoList{QStringLiteral("100"), QStringLiteral("200"), QStringLiteral("400"),
                          QStringLiteral("800")};
};
