/*
 * Opens one webcam and turns its frames into a live picture and stills. start builds the camera,
 * capture session and sink, and stop takes them down again; start calls stop first, so at most one
 * device is open. Each frame that passes the rate limit is mirrored if asked, kept at full size in
 * m_latestFrame and then published in reduced form. captureStill takes its picture from
 * m_latestFrame under m_frameMutex and does not touch the camera objects, which lets it run on
 * another thread. File names for stills are reserved in a set shared by the whole process.
 */
#include "webcamliveview.h"

#include "capturefile.h"
#include "liveviewdecoder.h"
#include "liveviewimageprovider.h"

#include <QCamera>
#include <QCameraDevice>
#include <QCameraFormat>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSet>
#include <QVideoSink>

namespace {

// Stills being written right now, by full path. Stills taken in the same millisecond (a burst
// through the local API, two pool threads) must never share a name: the second write would
// replace the first photo while both are reported.
QMutex g_stillNamesMutex;
// Guarded by g_stillNamesMutex; a path stays here only while its file is being written.
QSet<QString> g_stillNamesInUse;

// Picks a name no file and no other still being written has, and holds it until released.
QString reserveStillPath(const QDir &dir, const QString &stamp)
{
    QMutexLocker locker(&g_stillNamesMutex);
    // The first try has no number and the next one starts at 2: WEBCAM_<stamp>.jpg, then
    // WEBCAM_<stamp>_2.jpg.
    for (int n = 1;; ++n) {
        const QString name = n == 1 ? QStringLiteral("WEBCAM_%1.jpg").arg(stamp)
                                    : QStringLiteral("WEBCAM_%1_%2.jpg").arg(stamp).arg(n);
        const QString path = dir.filePath(name);
        // Both tests are needed: the set knows names whose files do not exist yet, the disk knows
        // finished ones. Test and insert happen under one lock, so two threads cannot pick the
        // same name.
        if (!g_stillNamesInUse.contains(path) && !QFileInfo::exists(path)) {
            g_stillNamesInUse.insert(path);
            return path;
        }
    }
}

void releaseStillPath(const QString &path)
{
    QMutexLocker locker(&g_stillNamesMutex);
    g_stillNamesInUse.remove(path);
}

} // namespace

WebcamLiveView::WebcamLiveView(QObject *parent)
    : QObject(parent)
{
}

WebcamLiveView::~WebcamLiveView()
{
    stop();
}

// The list comes from the same call that start uses, so a position in it is the index start
// expects, as long as no device is plugged in or removed in between.
QStringList WebcamLiveView::availableDevices()
{
    QStringList names;
    const QList<QCameraDevice> devices = QMediaDevices::videoInputs();
    for (const QCameraDevice &device : devices)
        names << device.description();
    qDebug() << "WebcamLiveView: found" << names.size() << "device(s) (Qt Multimedia)";
    return names;
}

int WebcamLiveView::largestFormatIndex(const QList<QSize> &resolutions)
{
    int best = -1;
    qint64 bestArea = 0;
    for (int i = 0; i < resolutions.size(); ++i) {
        // Widening to 64 bits before multiplying keeps large sizes from overflowing an int.
        const qint64 area = qint64(resolutions[i].width()) * resolutions[i].height();
        // The strict comparison keeps the first of equal areas, and a size with zero area is not
        // chosen.
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    return best;
}

bool WebcamLiveView::start(int deviceIndex)
{
    // Runs before the index check, so even a call with an invalid index ends the running camera.
    stop();
    const QList<QCameraDevice> devices = QMediaDevices::videoInputs();
    if (deviceIndex < 0 || deviceIndex >= devices.size()) {
        qWarning() << "WebcamLiveView: invalid device index" << deviceIndex << "(" << devices.size()
                   << "available)";
        return false;
    }
    m_deviceIndex = deviceIndex;
    // Zero means no frame yet, which lets the first frame of the new device through the rate
    // limit.
    m_lastFrameMs.store(0);
    const QCameraDevice device = devices.at(deviceIndex);
    m_camera = new QCamera(device, this);
    m_captureSession = new QMediaCaptureSession(this);
    m_videoSink = new QVideoSink(this);

    const QList<QCameraFormat> formats = device.videoFormats();
    QList<QSize> resolutions;
    for (const QCameraFormat &format : formats)
        resolutions << format.resolution();
    const int chosen = largestFormatIndex(resolutions);
    // Without any listed format the camera keeps its own; this value is then only used for the log
    // line below.
    QSize resolution = m_camera->cameraFormat().resolution();
    if (chosen >= 0) {
        m_camera->setCameraFormat(formats.at(chosen));
        resolution = formats.at(chosen).resolution();
    }

    m_captureSession->setCamera(m_camera);
    m_captureSession->setVideoSink(m_videoSink);
    connect(m_camera, &QCamera::errorOccurred, this,
            [this](QCamera::Error cameraError, const QString &text) {
                if (cameraError == QCamera::NoError)
                    return;
                qWarning() << "WebcamLiveView: camera error —" << text;
                // An error only clears the flag. The camera objects stay until the next stop or
                // start, so none is deleted inside its own signal.
                m_active.store(false);
            });
    connect(m_videoSink, &QVideoSink::videoFrameChanged, this,
            &WebcamLiveView::onVideoFrameChanged);

    m_camera->start();
    // Only errors raised so far show here; later ones arrive through errorOccurred.
    if (m_camera->error() == QCamera::NoError) {
        m_active.store(true);
        qDebug() << "WebcamLiveView: started device" << deviceIndex << "(" << device.description()
                 << ") resolution" << resolution;
        return true;
    }
    qWarning() << "WebcamLiveView: cannot start device" << deviceIndex << "-"
               << m_camera->errorString();
    // Comes after errorString is read, because stop deletes m_camera.
    stop();
    return false;
}

void WebcamLiveView::stop()
{
    const bool wasActive = m_active.exchange(false);
    if (m_camera)
        m_camera->stop();
    if (m_captureSession) {
        // The session is detached and deleted before the camera and sink it refers to.
        m_captureSession->setCamera(nullptr);
        m_captureSession->setVideoSink(nullptr);
    }
    delete m_captureSession;
    m_captureSession = nullptr;
    delete m_camera;
    m_camera = nullptr;
    delete m_videoSink;
    m_videoSink = nullptr;
    {
        QMutexLocker locker(&m_frameMutex);
        // Clearing the frame makes a later captureStill fail instead of saving an old picture.
        m_latestFrame = QImage();
    }
    if (wasActive)
        qDebug() << "WebcamLiveView: stopped";
}

void WebcamLiveView::onVideoFrameChanged(const QVideoFrame &frame)
{
    if (!frame.isValid())
        return;
    const int fps = m_targetFps.load();
    if (fps > 0) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const qint64 last = m_lastFrameMs.load();
        // At 30 fps the gap is 1000 / 30 = 33 ms, so a frame 20 ms after the last accepted one is
        // dropped before the conversion below. A rate of 0 or less turns the limit off.
        if (last != 0 && now - last < 1000 / fps)
            return;
        m_lastFrameMs.store(now);
    }
    QImage image = frame.toImage();
    if (image.isNull())
        return;
    if (m_mirror.load())
        image.mirror(true, false);
    {
        QMutexLocker locker(&m_frameMutex);
        // Stored after mirroring, so a still looks like the live picture, and before scaling, so
        // it has full size.
        m_latestFrame = image;
    }
    const QImage published = LiveViewDecoder::prepare(image, m_maxWidth.load(), false);
    if (m_provider)
        m_provider->setFrame(published);
    // Emitted after setFrame, so a listener that asks the provider gets the new picture.
    emit frameReady();
}

bool WebcamLiveView::captureStill(const QString &folder, QString &outPath)
{
    QImage still;
    {
        QMutexLocker locker(&m_frameMutex);
        // QImage shares its data, so this copy is cheap and stays valid when the next frame
        // replaces m_latestFrame. The slow file write then runs without holding up frames.
        still = m_latestFrame;
    }
    if (still.isNull()) {
        qWarning() << "WebcamLiveView: captureStill — chưa có frame nào";
        return false;
    }
    QDir dir(folder);
    if (!dir.exists() && !dir.mkpath(QStringLiteral("."))) {
        qWarning() << "WebcamLiveView: không tạo được thư mục lưu ảnh" << folder;
        return false;
    }
    const QString path = reserveStillPath(
        dir, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss_zzz")));
    const bool written = CaptureFile::writeImage(still, path, "JPG", 95);
    // Once written the file itself keeps the name taken.
    releaseStillPath(path);
    if (!written) {
        qWarning() << "WebcamLiveView: lưu ảnh chụp thất bại" << path;
        return false;
    }
    // Set on success only; after a failure outPath keeps its old value.
    outPath = path;
    qDebug() << "WebcamLiveView: captured still saved to" << path;
    return true;
}
