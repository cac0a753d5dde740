/*
 * Simulates the camera for page tests: calls from a page are logged through StubCallLog, and the
 * test decides when answers, frames, pictures and errors arrive. Each picture gets an id that
 * waits in two queues, one for the shutter and one for the image, until a fire or deliver call
 * resolves it. Exposure requests answer by themselves on the next pass of the event loop, so those
 * tests need a running loop.
 */
#include "stubcameracontroller.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QMetaProperty>
#include <QPainter>
#include <QTimer>

StubCameraController::StubCameraController(QObject *parent)
    : StubCallLog(parent)
{
    keepStateForReset();
}

void StubCameraController::keepStateForReset()
{
    // A repeated call replaces the earlier snapshot instead of adding to it.
    m_resetState.clear();
    const QMetaObject *meta = metaObject();
    // Starting at propertyOffset() skips inherited properties, so the call log is not part of the
    // snapshot. Read-only properties are left out because reset() could not write them back.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (property.isWritable())
            m_resetState.insert(QLatin1String(property.name()), property.read(this));
    }
}

void StubCameraController::reset()
{
    for (auto it = m_resetState.cbegin(); it != m_resetState.cend(); ++it)
        setProperty(it.key().toLatin1().constData(), it.value());
    m_viewers = 0;
    forgetCaptures();
    // Comes last, so that calls recorded while the properties were being restored are dropped too.
    clearCalls();
}

QStringList StubCameraController::setterCalls() const
{
    // The first names must equal those the three exposure setters pass to setExposure(). A
    // recorded setIso with "400" comes out as "iso=400", in call order.
    static const QList<QPair<QString, QString>> kinds{
        {QStringLiteral("setExposureCompensation"), QStringLiteral("ev")},
        {QStringLiteral("setIso"), QStringLiteral("iso")},
        {QStringLiteral("setShutterSpeed"), QStringLiteral("tv")}};
    QStringList found;
    for (const QVariant &call : calls()) {
        const QVariantList entry = call.toList();
        for (const auto &kind : kinds) {
            if (entry.value(0).toString() == kind.first)
                found << kind.second + QLatin1Char('=') + entry.value(1).toString();
        }
    }
    return found;
}

// Shared path of the exposure setters. True only means the request was accepted; whether it worked
// arrives later with requestFinished and the request's id.
bool StubCameraController::setExposure(const QString &call, const QString &kind,
                                       const QString &value, const char *property)
{
    record(call, {value});
    // Raised before the call returns, so the id is known before its answer can arrive.
    const int id = ++m_lastRequestId;
    // Decided now, so changing the refused kinds later does not affect a request already under
    // way.
    const bool ok = !m_refused.contains(kind);
    // The property name is captured as a bare pointer, so callers must pass a string literal,
    // which outlives the timer. With this object as context, the answer is dropped if the stub is
    // destroyed first.
    QTimer::singleShot(0, this, [this, id, ok, value, property] {
        // Written before requestFinished, so a handler of that signal reads the new value.
        if (ok)
            setProperty(property, value);
        emit requestFinished(id, ok);
    });
    return true;
}

bool StubCameraController::setExposureCompensation(const QString &value)
{
    return setExposure(QStringLiteral("setExposureCompensation"), QStringLiteral("ev"), value,
                       "exposureCompensation");
}

bool StubCameraController::setIso(const QString &value)
{
    return setExposure(QStringLiteral("setIso"), QStringLiteral("iso"), value, "iso");
}

bool StubCameraController::setShutterSpeed(const QString &value)
{
    return setExposure(QStringLiteral("setShutterSpeed"), QStringLiteral("tv"), value,
                       "shutterSpeed");
}

void StubCameraController::setCameraType(const QString &type)
{
    record(QStringLiteral("setCameraType"), {type});
    m_cameraType = type;
    emit cameraTypeChanged();
}

bool StubCameraController::connectToServer()
{
    record(QStringLiteral("connectToServer"));
    // Reports the current state and does not connect; the test does that with setConnected().
    return m_isConnected;
}

bool StubCameraController::fetchCameraPropertyLists()
{
    record(QStringLiteral("fetchCameraPropertyLists"));
    return true;
}

bool StubCameraController::startWebcamLiveView(int index)
{
    record(QStringLiteral("startWebcamLiveView"), {index});
    return true;
}

void StubCameraController::setUseWebcamLiveView(bool use)
{
    record(QStringLiteral("setUseWebcamLiveView"), {use});
}

void StubCameraController::setWebcamCaptureIndex(int index)
{
    record(QStringLiteral("setWebcamCaptureIndex"), {index});
}

void StubCameraController::setMirrorMode(bool on)
{
    record(QStringLiteral("setMirrorMode"), {on});
    m_mirrorMode = on;
    emit mirrorModeChanged();
}

void StubCameraController::setMaxLiveViewWidth(int width)
{
    record(QStringLiteral("setMaxLiveViewWidth"), {width});
}

void StubCameraController::setTargetLiveViewFps(int fps)
{
    record(QStringLiteral("setTargetLiveViewFps"), {fps});
}

void StubCameraController::addLiveViewViewer()
{
    ++m_viewers;
    record(QStringLiteral("addLiveViewViewer"));
}

void StubCameraController::removeLiveViewViewer()
{
    // Not held at zero, so one removal too many shows as -1.
    --m_viewers;
    record(QStringLiteral("removeLiveViewViewer"));
}

void StubCameraController::stopLiveViewOnceUnwatched()
{
    record(QStringLiteral("stopLiveViewOnceUnwatched"));
}

void StubCameraController::setSessionStoragePath(const QString &path)
{
    record(QStringLiteral("setSessionStoragePath"), {path});
}

void StubCameraController::setCurrentSessionId(const QString &id)
{
    record(QStringLiteral("setCurrentSessionId"), {id});
}

bool StubCameraController::takePicture()
{
    // An empty session means a picture outside any visit; it is recorded without an argument and
    // never leads to visitPhotoCaptured.
    return takePicture(QString());
}

bool StubCameraController::takePicture(const QString &sessionId)
{
    if (sessionId.isEmpty())
        record(QStringLiteral("takePicture"));
    else
        record(QStringLiteral("takePicture"), {sessionId});
    ++m_lastCaptureId;
    // Kept by capture id, so a late picture still names the visit it was taken for, even if other
    // captures have started since.
    if (!sessionId.isEmpty())
        m_captureSessions.insert(m_lastCaptureId, sessionId);
    m_capturesUnfired.append(m_lastCaptureId);
    m_capturesInFlight.append(m_lastCaptureId);
    return m_takePictureResult;
}

void StubCameraController::fireCaptureCompleted()
{
    emit captureCompleted();
    // Oldest first: after captures 1 and 2, two calls report the shutter for 1 and then for 2.
    // With nothing waiting, only captureCompleted is sent.
    if (!m_capturesUnfired.isEmpty())
        emit captureShutterFired(m_capturesUnfired.takeFirst());
}

void StubCameraController::deliverImage(const QString &path)
{
    // Delivers for the oldest capture in flight, or with id 0 when the page has not asked for a
    // picture.
    deliverImageOf(m_capturesInFlight.isEmpty() ? 0 : m_capturesInFlight.constFirst(), path);
}

void StubCameraController::deliverImageOf(int captureId, const QString &path)
{
    // The bookkeeping is finished before any signal, so a handler that takes the next picture
    // finds the queues up to date. Leaving the unfired queue also keeps a later
    // fireCaptureCompleted() from reporting this capture.
    m_capturesUnfired.removeOne(captureId);
    m_capturesInFlight.removeOne(captureId);
    const QString sessionId = m_captureSessions.take(captureId);
    emit imageCaptured(path);
    emit photoCaptured(captureId, path);
    if (!sessionId.isEmpty())
        emit visitPhotoCaptured(sessionId, captureId, path);
}

void StubCameraController::forgetCaptures()
{
    m_capturesUnfired.clear();
    m_capturesInFlight.clear();
    m_captureSessions.clear();
}

void StubCameraController::fireError(const QString &message)
{
    emit error(message);
    // An error with no capture in flight is a general one and has no captureFailed.
    if (m_capturesInFlight.isEmpty())
        return;
    // Only the oldest capture fails; later ones keep waiting for their image.
    const int captureId = m_capturesInFlight.takeFirst();
    m_capturesUnfired.removeOne(captureId);
    emit captureFailed(captureId, message);
}

void StubCameraController::startSlotRecording(int slotIndex, const QString &sessionDir)
{
    record(QStringLiteral("startSlotRecording"), {slotIndex, sessionDir});
}

void StubCameraController::startTimelapseRecording(const QString &sessionDir)
{
    record(QStringLiteral("startTimelapseRecording"), {sessionDir});
}

bool StubCameraController::setWBShift(int ba, int mg)
{
    record(QStringLiteral("setWBShift"), {ba, mg});
    m_wbShiftBa = ba;
    m_wbShiftMg = mg;
    // One signal covers both axes, so it is sent only after both are set.
    emit wbShiftChanged();
    return true;
}

bool StubCameraController::setPictureStyle(int style)
{
    record(QStringLiteral("setPictureStyle"), {style});
    m_pictureStyle = style;
    emit pictureStyleChanged();
    return true;
}

bool StubCameraController::setAfEnabled(bool on)
{
    record(QStringLiteral("setAfEnabled"), {on});
    return true;
}

int StubCameraController::countCalls(const QString &prefix) const
{
    int count = 0;
    for (const QVariant &call : calls()) {
        QStringList parts;
        for (const QVariant &part : call.toList()) {
            // Flags are written as 1 or 0, because a bool variant would otherwise turn into "true"
            // or "false".
            parts << (part.typeId() == QMetaType::Bool ? QString::number(part.toBool() ? 1 : 0)
                                                       : part.toString());
        }
        // Name and arguments are joined by colons, so setWBShift(2, -1) reads "setWBShift:2:-1". A
        // bare name counts every call that starts with it, whatever the arguments.
        if (parts.join(QLatin1Char(':')).startsWith(prefix))
            ++count;
    }
    return count;
}

QStringList StubCameraController::callNames() const
{
    QStringList names;
    for (const QVariant &call : calls())
        names << call.toList().value(0).toString();
    return names;
}

void StubCameraController::setConnected(bool connected)
{
    if (m_isConnected == connected)
        return;
    m_isConnected = connected;
    emit isConnectedChanged();
}

void StubCameraController::setConnecting(bool connecting)
{
    if (m_isConnecting == connecting)
        return;
    m_isConnecting = connecting;
    emit isConnectingChanged();
}

void StubCameraController::setLiveViewActive(bool active)
{
    if (m_isLiveViewActive == active)
        return;
    m_isLiveViewActive = active;
    emit isLiveViewActiveChanged();
}

void StubCameraController::setVideoMode(bool videoMode)
{
    if (m_cameraInVideoMode == videoMode)
        return;
    m_cameraInVideoMode = videoMode;
    emit cameraInVideoModeChanged();
}

void StubCameraController::setAEMode(int mode)
{
    if (m_cameraAEMode == mode)
        return;
    m_cameraAEMode = mode;
    emit cameraAEModeChanged();
}

void StubCameraController::announceWebcams(const QStringList &list)
{
    // Announced even when the list is unchanged, unlike the setters above.
    m_webcamList = list;
    emit webcamListChanged();
}

void StubCameraController::fireImageCaptured(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(600, 400, QImage::Format_RGB32);
    // The hue, 0 to 359, comes from the path, so different photos usually differ in colour.
    image.fill(QColor::fromHsv(int(qHash(path) % 360), 120, 220));
    QPainter painter(&image);
    painter.setPen(Qt::black);
    QFont font = painter.font();
    font.setPixelSize(80);
    painter.setFont(font);
    // Prints the end of the file name on the photo: "IMG_0012.jpg" shows "012".
    painter.drawText(image.rect(), Qt::AlignCenter, QFileInfo(path).baseName().right(3));
    // Painting has to end before the image is saved.
    painter.end();
    image.save(path, "JPG");
    // Comes after saving, so handlers can open the file at once.
    deliverImage(path);
}

void StubCameraController::fireFrames(int count)
{
    // The frames are empty images; only the number of signals counts.
    for (int i = 0; i < count; ++i)
        emit frameReady(QImage());
}

void StubCameraController::shiftWhiteBalance(int ba, int mg)
{
    // Not recorded, unlike setWBShift(), so the change does not look like a call from the page.
    m_wbShiftBa = ba;
    m_wbShiftMg = mg;
    emit wbShiftChanged();
}
