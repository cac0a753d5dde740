/*
 * Turns camera library events into state and signals of the CameraController it holds.
 * onCameraEvent drops events while the controller is being destroyed, then switches on the type
 * and acts in place or passes the event to a handler. Flags and signals are dealt with on the
 * calling thread, while mode-dial changes and exposure texts are queued to the controller's thread
 * with their values copied. Shot numbers tie events to captures: ShutterFired notes the pair, and
 * the picture, file and error events look the capture up by it.
 */
#include "cameraeventbridge.h"

#include "cameracontroller.h"
#include "valuetables.h"

#include "icamerasdk.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMetaObject>
#include <QMutexLocker>
#include <QThreadPool>

namespace {

// displayText and handlePropertyChanged both switch on these ids, so a property that shows a text
// needs a case in each. The AE mode has a handler of its own instead.
constexpr uint32_t kPropertyWhiteBalance = 0x106;
constexpr uint32_t kPropertyColorTemperature = 0x107;
constexpr uint32_t kPropertyIso = 0x402;
constexpr uint32_t kPropertyAperture = 0x405;
constexpr uint32_t kPropertyShutterSpeed = 0x406;
constexpr uint32_t kPropertyExposureCompensation = 0x407;
constexpr uint32_t kPropertyAEMode = 0x436;

// found tells a code with no row from a row whose text is empty, so the caller knows when to fall
// back to the bare number.
QString tableText(const std::vector<CameraApp::ValueText> &table, uint32_t value, bool &found)
{
    std::string text;
    found = CameraApp::textForCode(table, value, text);
    return found ? QString::fromStdString(text) : QString();
}

} // namespace

CameraEventBridge::CameraEventBridge(CameraController *controller)
    : m_controller(controller)
{
}

// A code the tables do not know comes out as its decimal number, so the UI still has something to
// show. An unhandled property and a colour temperature of 0 give an empty string.
QString CameraEventBridge::displayText(uint32_t propertyId, uint32_t value)
{
    bool found = false;
    switch (propertyId) {
    case kPropertyIso:
        // A row reading "Auto" is passed over even when its code matches, so that value shows as
        // its number unless another row has the same code.
        for (const CameraApp::IsoRow &row : CameraApp::isoTable()) {
            if (row.code == value && QLatin1String(row.text) != QLatin1String("Auto"))
                return QString::fromUtf8(row.text);
        }
        return QString::number(value);
    case kPropertyAperture: {
        const QString text = tableText(CameraApp::apertureTable(), value, found);
        return found ? text : QString::number(value);
    }
    case kPropertyShutterSpeed: {
        const QString text = tableText(CameraApp::shutterSpeedTable(), value, found);
        return found ? text : QString::number(value);
    }
    case kPropertyExposureCompensation: {
        const QString text = tableText(CameraApp::exposureCompensationTable(), value, found);
        // Read as signed, because compensation can be negative: without a table row, 0xFFFFFFFD
        // shows as -3 and not as 4294967293.
        return found ? text : QString::number(int32_t(value));
    }
    case kPropertyWhiteBalance:
        // Values with no name here, such as 7, show as their number.
        switch (value) {
        case 0:
            return QStringLiteral("Auto");
        case 1:
            return QStringLiteral("Daylight");
        case 2:
            return QStringLiteral("Shade");
        case 3:
            return QStringLiteral("Cloudy");
        case 4:
            return QStringLiteral("Tungsten");
        case 5:
            return QStringLiteral("Fluorescent");
        case 6:
            return QStringLiteral("Flash");
        case 8:
            return QStringLiteral("Custom");
        case 9:
            return QStringLiteral("Color Temp");
        case 15:
            return QStringLiteral("AWB White");
        default:
            return QString::number(value);
        }
    case kPropertyColorTemperature:
        // The empty text for 0 makes handlePropertyChanged keep the text stored before.
        return value == 0 ? QString() : QString::number(value);
    default:
        return QString();
    }
}

void CameraEventBridge::onCameraEvent(const CameraApp::CameraEvent &event)
{
    CameraController *c = m_controller;
    // Tested before anything else, because the handlers use the controller's members directly.
    if (!c || c->m_destroying.load())
        return;
    const QString message = QString::fromStdString(event.message);
    switch (uint32_t(event.type)) {
    case CameraApp::Connected:
        handleConnected(event);
        break;
    case CameraApp::Disconnected:
        handleDisconnected();
        break;
    case CameraApp::ShutterFired: {
        qDebug() << "CameraEventBridge: Shutter fired — emitting captureCompleted early";
        // The release was made by the shutter task of the capture now pressing (the library
        // reports it on that task's thread, before the press returns).
        const int captureId = c->m_pressingCapture.load();
        // The pair is noted before the signals go out, since the events that follow for this shot
        // find their capture through it.
        c->noteShot(event.shot, captureId);
        // Announced at the shutter and not at the file: the image itself comes later, with
        // ImageSaved.
        emit c->captureCompleted();
        emit c->captureShutterFired(captureId);
        emit c->statusMessage(QStringLiteral("📸 Saving image..."));
        break;
    }
    case CameraApp::PictureMade: {
        // The camera made the picture (an autofocus failure would have been raised by now): it
        // is free for the next capture while this one's file comes.
        const int captureId = c->shotCapture(event.shot);
        // Queued so that captureShutterDone runs on the controller's thread. The id is copied,
        // because the event need not outlive this call, and with c as the context Qt drops the
        // call if the controller is gone by then.
        QMetaObject::invokeMethod(
            c, [c, captureId] { c->captureShutterDone(captureId); }, Qt::QueuedConnection);
        break;
    }
    case CameraApp::ImageSaved:
        handleCaptureCompleted(event);
        break;
    case CameraApp::CaptureError: {
        qDebug() << "CameraEventBridge: Capture error -" << message;
        // The camera refused that release: no photo comes for its capture.
        int captureId = c->takeShotCapture(event.shot);
        // 0 means that no capture was found for the shot, as when the error comes before any
        // ShutterFired. The capture whose press is under way is then the one that failed.
        if (captureId == 0)
            captureId = c->m_pressingCapture.load();
        // The library's text reads "Capture error: …" already.
        emit c->statusMessage(QStringLiteral("✗ ") + message);
        c->reportCaptureFailure(captureId, message);
        break;
    }
    case CameraApp::LiveViewStarted:
        qDebug() << "CameraEventBridge: Live view started";
        c->setLiveViewActiveFlag(true);
        emit c->statusMessage(QStringLiteral("🎥 Live view started"));
        break;
    case CameraApp::LiveViewStopped:
        qDebug() << "CameraEventBridge: Live view stopped";
        c->setLiveViewActiveFlag(false);
        emit c->statusMessage(QStringLiteral("Live view stopped"));
        break;
    case CameraApp::NewFrame:
        // Frames need no action here; the case keeps them out of the unknown-type warning below.
        break;
    case CameraApp::PropertyChanged:
        handlePropertyChanged(event);
        break;
    case CameraApp::DownloadProgress:
        qDebug() << "CameraEventBridge: Download progress -" << event.percent << "%";
        emit c->statusMessage(QStringLiteral("Downloading: %1%").arg(event.percent));
        break;
    default:
        qWarning() << "CameraEventBridge: Unknown event type" << uint32_t(event.type);
        break;
    }
}

void CameraEventBridge::handleConnected(const CameraApp::CameraEvent &event)
{
    CameraController *c = m_controller;
    const QString message = QString::fromStdString(event.message);
    qDebug() << "CameraEventBridge: Camera connected -" << message;
    // Flags and model text are set before the signals, so a slot run by one of them finds the new
    // state.
    c->m_cameraConnected.store(true);
    c->m_cameraSeen.store(true);
    c->setCameraModelText(QString::fromStdString(c->m_sdk->getCameraModel()));
    emit c->isConnectedChanged();
    emit c->cameraModelChanged();
    emit c->statusMessage(QStringLiteral("✓ Connected: ") + message);
    uint32_t aeMode = 0;
    // Mode 0 (program AE) is a real value: only the read's result decides.
    if (c->m_sdk->getPropertyUInt32(kPropertyAEMode, aeMode)) {
        const int mode = int(aeMode);
        // The mode read on connecting takes the same queued path as a later turn of the dial in
        // handlePropertyChanged.
        QMetaObject::invokeMethod(
            c, [c, mode] { c->handleAEModeChanged(mode); }, Qt::QueuedConnection);
    }
}

void CameraEventBridge::handleDisconnected()
{
    CameraController *c = m_controller;
    // A disconnect seen while connecting or in the boot window is dropped whole: the connected
    // flag stays as it is and no signal is sent.
    if (c->m_isConnecting.load() || c->isInBootWindow()) {
        qDebug() << "CameraEventBridge: Disconnect event ignored — reconnect in progress or in "
                    "boot window";
        return;
    }
    qDebug() << "CameraEventBridge: Camera disconnected";
    // m_cameraSeen is left set, so it still tells that a camera was connected at some time.
    c->m_cameraConnected.store(false);
    emit c->isConnectedChanged();
    emit c->statusMessage(QStringLiteral("✗ Camera disconnected"));
}

void CameraEventBridge::handlePropertyChanged(const CameraApp::CameraEvent &event)
{
    CameraController *c = m_controller;
    qDebug() << "CameraEventBridge: Property changed -" << event.propertyId << "=" << event.value;
    // The mode has no display text, so it leaves here and does not reach the mapping below.
    if (event.propertyId == kPropertyAEMode) {
        const int mode = int(event.value);
        QMetaObject::invokeMethod(
            c, [c, mode] { c->handleAEModeChanged(mode); }, Qt::QueuedConnection);
        return;
    }
    // Set by each case that goes on; any other id returns, so it is not read unset.
    CameraController::TextProperty which;
    switch (event.propertyId) {
    case kPropertyIso:
        which = CameraController::TextProperty::Iso;
        break;
    case kPropertyAperture:
        which = CameraController::TextProperty::Aperture;
        break;
    case kPropertyShutterSpeed:
        which = CameraController::TextProperty::ShutterSpeed;
        break;
    case kPropertyExposureCompensation:
        which = CameraController::TextProperty::ExposureCompensation;
        break;
    case kPropertyWhiteBalance:
        which = CameraController::TextProperty::WhiteBalance;
        break;
    case kPropertyColorTemperature:
        which = CameraController::TextProperty::ColorTemperature;
        break;
    default:
        return;
    }
    const QString text = displayText(event.propertyId, event.value);
    // A colour temperature of 0 has no text, and storing the empty one would wipe the last real
    // value.
    if (which == CameraController::TextProperty::ColorTemperature && text.isEmpty())
        return;
    // The text is made on the calling thread, and just the storing and the signal are queued. Both
    // sit in one call, with the store first, so a listener that reads the stored text gets the new
    // one.
    QMetaObject::invokeMethod(
        c,
        [c, which, text] {
            c->storeText(which, text);
            c->emitTextChanged(which, text);
        },
        Qt::QueuedConnection);
}

void CameraEventBridge::handleCaptureCompleted(const CameraApp::CameraEvent &event)
{
    CameraController *c = m_controller;
    QString path = QString::fromStdString(event.data);
    // The event's data is the file's path. The controller's method of the same name does the work,
    // once the shot number has given the capture the file belongs to.
    c->handleCaptureCompleted(path, c->takeShotCapture(event.shot));
}
