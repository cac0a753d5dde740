/*
 * Records each operation a page calls as a text line and lets a test play the camera's part.
 * Operations mostly just log, so no picture, recording or connection follows from them; the white
 * balance and picture style setters also store their values and signal. State changes and pictures
 * come from the set and fire methods, which leave no log entry, so the log holds page calls alone.
 * Signals are emitted directly, so slots on the same thread have normally run when a fire method
 * returns.
 */
#include "fakecameracontroller.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QPainter>

void FakeCameraController::addLiveViewViewer()
{
    // The count is not held at zero: one removal too many gives -1, which lets a test notice
    // unbalanced calls.
    ++m_viewers;
    m_calls << QStringLiteral("addLiveViewViewer");
}

void FakeCameraController::removeLiveViewViewer()
{
    --m_viewers;
    m_calls << QStringLiteral("removeLiveViewViewer");
}

void FakeCameraController::setSessionStoragePath(const QString &path)
{
    m_calls << QStringLiteral("setSessionStoragePath:") + path;
}

void FakeCameraController::setCurrentSessionId(const QString &sessionId)
{
    m_calls << QStringLiteral("setCurrentSessionId:") + sessionId;
}

bool FakeCameraController::takePicture()
{
    // Success is reported but no picture follows; the test sends one with fireImageCaptured.
    m_calls << QStringLiteral("takePicture");
    return true;
}

void FakeCameraController::startSlotRecording(int slotIndex, const QString &sessionDir)
{
    // Slot 2 in /tmp/s is logged as "startSlotRecording:2:/tmp/s". The folder is filled in last,
    // so a percent sign in it is not taken for a placeholder.
    m_calls << QStringLiteral("startSlotRecording:%1:%2").arg(slotIndex).arg(sessionDir);
}

void FakeCameraController::stopSlotRecording()
{
    m_calls << QStringLiteral("stopSlotRecording");
}

void FakeCameraController::startTimelapseRecording(const QString &sessionDir)
{
    m_calls << QStringLiteral("startTimelapseRecording:") + sessionDir;
}

void FakeCameraController::stopTimelapseRecording()
{
    m_calls << QStringLiteral("stopTimelapseRecording");
}

void FakeCameraController::connectAsync()
{
    m_calls << QStringLiteral("connectAsync");
}

bool FakeCameraController::fetchCameraPropertyLists()
{
    m_calls << QStringLiteral("fetchCameraPropertyLists");
    return true;
}

void FakeCameraController::setMaxLiveViewWidth(int width)
{
    m_calls << QStringLiteral("setMaxLiveViewWidth:%1").arg(width);
}

void FakeCameraController::setTargetLiveViewFps(int fps)
{
    m_calls << QStringLiteral("setTargetLiveViewFps:%1").arg(fps);
}

void FakeCameraController::setMirrorMode(bool enabled)
{
    m_calls << QStringLiteral("setMirrorMode:%1").arg(enabled ? 1 : 0);
}

bool FakeCameraController::setWBShift(int ba, int mg)
{
    m_calls << QStringLiteral("setWBShift:%1:%2").arg(ba).arg(mg);
    m_wbShiftBa = ba;
    m_wbShiftMg = mg;
    // Emitted even when both values are unchanged, unlike the test setters further down.
    emit wbShiftChanged();
    return true;
}

bool FakeCameraController::setPictureStyle(int style)
{
    m_calls << QStringLiteral("setPictureStyle:%1").arg(style);
    m_pictureStyle = style;
    emit pictureStyleChanged();
    return true;
}

bool FakeCameraController::connectToServer()
{
    m_calls << QStringLiteral("connectToServer");
    // Gives the state the test has set and does not change it, so a failed connection is played by
    // setConnected(false) beforehand.
    return m_connected;
}

int FakeCameraController::countCalls(const QString &prefix) const
{
    int count = 0;
    for (const QString &call : m_calls) {
        // This is a prefix match: "setMirrorMode:1" counts only switching on, but
        // "startSlotRecording:1" also counts slot 10. End the prefix with the separator to match
        // one slot.
        if (call.startsWith(prefix))
            ++count;
    }
    return count;
}

void FakeCameraController::setConnected(bool connected)
{
    // Setting the current value again emits nothing, so a test that needs the signal must really
    // change the state.
    if (m_connected == connected)
        return;
    m_connected = connected;
    emit isConnectedChanged();
}

void FakeCameraController::setConnecting(bool connecting)
{
    if (m_connecting == connecting)
        return;
    m_connecting = connecting;
    emit isConnectingChanged();
}

void FakeCameraController::setLiveViewActive(bool active)
{
    if (m_liveView == active)
        return;
    m_liveView = active;
    emit isLiveViewActiveChanged();
}

void FakeCameraController::setVideoMode(bool videoMode)
{
    if (m_videoMode == videoMode)
        return;
    m_videoMode = videoMode;
    emit cameraInVideoModeChanged();
}

void FakeCameraController::setAEMode(int mode)
{
    if (m_aeMode == mode)
        return;
    m_aeMode = mode;
    emit cameraAEModeChanged();
}

void FakeCameraController::fireImageCaptured(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(600, 400, QImage::Format_RGB32);
    // The remainder keeps the hue within 0 to 359, the range fromHsv accepts.
    image.fill(QColor::fromHsv(int(qHash(path) % 360), 120, 220));
    QPainter painter(&image);
    painter.setPen(Qt::black);
    QFont font = painter.font();
    font.setPixelSize(80);
    painter.setFont(font);
    // The last three characters of the base name label the picture, so IMG_0042.jpg shows "042".
    painter.drawText(image.rect(), Qt::AlignCenter, QFileInfo(path).baseName().right(3));
    painter.end();
    image.save(path, "JPG");
    // The file is written before the signal, so a page can load it as soon as it hears of it.
    emit imageCaptured(path);
}

void FakeCameraController::fireFrames(int count)
{
    // The frames are null images: they announce that a frame came but carry no pixels. A count of
    // zero or less emits nothing.
    for (int i = 0; i < count; ++i)
        emit frameReady(QImage());
}
