// CameraController: live-view decoding, capture and captured files, recordings, webcam path.

#include "cameracontroller.h"

#include "apppaths.h"
#include "capturefile.h"
#include "guardedcamerasdk.h"
#include "liveviewdecoder.h"
#include "liveviewimageprovider.h"
#include "webcamliveview.h"

#include "icamerasdk.h"
#include "cameracontrollerlog.h"

#include <QBuffer>
#include <QColor>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QImageReader>
#include <QCameraDevice>
#include <QMediaDevices>
#include <QMutexLocker>
#include <QPainter>
#include <QPointer>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace {

// Carries live-view frames and captures from the camera or a webcam to the screen and to disk.
// Camera frames land in a one-frame slot; the decode thread takes the newest, publishes it through
// the image provider and offers it to recording queues, each drained by its own writer thread. A
// capture gets a number that ties together its visit, its watchdog deadline and its result
// signals; camera captures run one at a time, with a short queue behind. Work done on pool or
// worker threads returns to the controller's thread by queued calls, because the capture
// bookkeeping lives there.
constexpr uint32_t kPropertyAEMode = 0x436;
constexpr int kAEModeManual = 3;
// At most this many decoded frames wait for a channel's writer. offerFrame drops a frame offered
// to a full queue, so a slow disk costs recorded frames rather than unbounded memory or a blocked
// decode thread.
constexpr int kSlotQueueBound = 90;
constexpr int kTimelapseQueueBound = 600;
constexpr int kRecordJpegQuality = 85;
constexpr int kSnapshotJpegQuality = 85;
// The frame rate is averaged over at least this long. For example, 150 frames in 5010 ms give 150
// * 1000 / 5010 = 29, as the integer division rounds down.
constexpr int kFpsWindowMs = 5000;
// Pacing leaves this margin for the hand-off and skips sleeps too short to be worth it.
constexpr int kPacingMarginMs = 2;
// A computed pause must exceed this. At 60 fps a frame gets 1000 / 60 = 16 ms; after 10 ms of work
// and the 2 ms margin, 4 ms remain and the loop goes straight on.
constexpr int kPacingMinimumSleepMs = 5;

// The highest number among the session's photos already in the folder ("<session>_photo_NNN"
// with any ending), so a session's numbering goes on after a restart; 0 when there are none.
int lastSessionPhotoNumber(const QDir &folder, const QString &sessionId)
{
    // The separator is part of the prefix, so a session "A1" does not pick up the files of "A12".
    const QString prefix = sessionId + QStringLiteral("_photo_");
    int last = 0;
    const QStringList names = folder.entryList(QDir::Files);
    for (const QString &name : names) {
        if (!name.startsWith(prefix))
            continue;
        // Counting stops at the first character that is no digit: both "S_photo_012.jpg" and
        // "S_photo_012_1700.jpg" give 12. A name with no digits after the prefix yields an empty
        // string, which toInt() turns into 0 and max() ignores.
        int digits = 0;
        while (prefix.size() + digits < name.size() && name.at(prefix.size() + digits).isDigit())
            ++digits;
        last = std::max(last, name.mid(prefix.size(), digits).toInt());
    }
    return last;
}

} // namespace

// ---- live view ----

void CameraController::setLiveViewImageProvider(LiveViewImageProvider *provider)
{
    {
        // The lock covers the pointer and the handler together, since the decode thread uses the
        // provider under the same mutex in publishFrame. The replaced provider loses its handler:
        // forgetLiveViewProvider clears whatever is current, so the old one's destruction would
        // otherwise drop the new one.
        std::lock_guard<std::mutex> lock(m_providerMutex);
        if (m_liveViewProvider && m_liveViewProvider != provider)
            m_liveViewProvider->setDestroyedHandler({});
        m_liveViewProvider = provider;
        if (provider)
            provider->setDestroyedHandler([this] { forgetLiveViewProvider(); });
    }
    if (m_webcamView)
        m_webcamView->setProvider(provider);
}

// Runs as the provider's destroyed handler. Taking the mutex makes it wait for a setFrame or
// requestImage call in progress here, and later frames then find a null pointer and skip the
// provider.
void CameraController::forgetLiveViewProvider()
{
    {
        std::lock_guard<std::mutex> lock(m_providerMutex);
        m_liveViewProvider = nullptr;
    }
    if (m_webcamView)
        m_webcamView->setProvider(nullptr);
}

// Gives the last published picture, not a fresh one: it is already scaled and mirrored as the
// viewers see it. The result is empty when there is no provider or no real picture yet.
QByteArray CameraController::latestFrameJpeg() const
{
    QImage image;
    {
        // Held for the request only. The JPEG encoding below works on the local image, so it does
        // not hold up publishFrame on the decode thread.
        std::lock_guard<std::mutex> lock(m_providerMutex);
        if (!m_liveViewProvider)
            return {};
        QSize size;
        image = m_liveViewProvider->requestImage(QStringLiteral("frame"), &size, {});
    }
    // An image one pixel wide counts as no frame, just like a null one.
    if (image.isNull() || image.width() <= 1)
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", kSnapshotJpegQuality);
    return bytes;
}

// Viewers are counted, not identified, so each add needs exactly one matching remove. May be
// called from any thread: the counter is atomic, and the resume logic, which touches plain members
// and a timer, is handed to the controller's thread.
void CameraController::addLiveViewViewer()
{
    const int count = m_viewerCount.fetch_add(1) + 1;
    m_decodeCondition.notify_one();
    qCDebug(CameraLog::liveView) << "viewer added — active viewers =" << count;
    if (onControllerThread())
        resumeWatchedLiveView();
    else
        QMetaObject::invokeMethod(
            this, [this] { resumeWatchedLiveView(); }, Qt::QueuedConnection);
}

void CameraController::removeLiveViewViewer()
{
    // fetch_sub returns the count before the call. A result of 2 means one viewer remains and
    // nothing more happens; 1 means the last one just left and the unwatched check runs; 0 or less
    // means a remove without an add, and the counter is put back to 0.
    const int previous = m_viewerCount.fetch_sub(1);
    if (previous <= 0) {
        m_viewerCount.store(0);
        qCWarning(CameraLog::liveView) << "removeLiveViewViewer() called with no active viewer";
        return;
    }
    qCDebug(CameraLog::liveView) << "viewer removed — active viewers =" << previous - 1;
    if (previous == 1) {
        if (onControllerThread())
            checkUnwatchedLiveView();
        else
            QMetaObject::invokeMethod(
                this, [this] { checkUnwatchedLiveView(); }, Qt::QueuedConnection);
    }
}

// Asks for the stop without the waiting time that checkUnwatchedLiveView normally grants. With
// viewers still present the request stays pending in m_stopOnceUnwatched until the last one
// leaves; resumeWatchedLiveView withdraws it when a viewer is added.
void CameraController::stopLiveViewOnceUnwatched()
{
    if (!onControllerThread()) {
        QMetaObject::invokeMethod(
            this, [this] { stopLiveViewOnceUnwatched(); }, Qt::QueuedConnection);
        return;
    }
    m_stopOnceUnwatched = true;
    checkUnwatchedLiveView();
}

// Decides between three outcomes: watched, inactive or webcam-based views cancel the timer, a
// pending stop request ends the view at once, and otherwise the timer starts. A timer already
// running is left alone, so repeated checks do not push the stop further away.
void CameraController::checkUnwatchedLiveView()
{
    const bool unwatched = m_viewerCount.load() < 1 && m_liveViewActive.load()
                           && !m_useWebcamLiveView && m_cameraType != QLatin1String("Webcam");
    if (!unwatched) {
        m_unwatchedLiveViewTimer->stop();
    } else if (m_stopOnceUnwatched) {
        m_unwatchedLiveViewTimer->stop();
        stopUnwatchedLiveView();
    } else if (!m_unwatchedLiveViewTimer->isActive()) {
        m_unwatchedLiveViewTimer->start();
    }
}

void CameraController::stopUnwatchedLiveView()
{
    // The conditions are tested again because a viewer may have come, or the view may have ended
    // or changed source, since the stop was decided.
    if (m_viewerCount.load() > 0 || !m_liveViewActive.load() || m_useWebcamLiveView
        || m_cameraType == QLatin1String("Webcam"))
        return;
    if (m_clientLiveView.load()) {
        // The client shows it where no page of ours does; it ends it with its own stop.
        qCDebug(CameraLog::liveView) << "no page shows live view: kept, a client started it";
        return;
    }
    qCDebug(CameraLog::liveView) << "no page shows live view: stopped until one does";
    // Marks this stop as automatic, which is what lets resumeWatchedLiveView start the view again.
    // A stop asked for through stopLiveView directly leaves the mark unset, so a new viewer does
    // not undo it.
    m_liveViewStoppedUnwatched = true;
    stopLiveView();
}

// Called when a viewer is added, possibly through a queued call. The count is therefore read again
// here: a viewer that has already left must neither withdraw a pending stop nor start the camera.
void CameraController::resumeWatchedLiveView()
{
    m_unwatchedLiveViewTimer->stop();
    if (m_viewerCount.load() > 0)
        m_stopOnceUnwatched = false;
    if (!m_liveViewStoppedUnwatched || m_viewerCount.load() < 1)
        return;
    // Cleared before the start and also when the camera is gone, so one automatic stop leads to at
    // most one automatic restart.
    m_liveViewStoppedUnwatched = false;
    if (m_cameraConnected.load() && !m_liveViewActive.load()) {
        qCDebug(CameraLog::liveView) << "a page shows live view again: starting it";
        startLiveView();
    }
}

// The client mark goes up before the start, so stopUnwatchedLiveView leaves the view running even
// with no viewer counted. It stays up, also after a failed start, until stopLiveViewForClient
// lowers it.
bool CameraController::startLiveViewForClient()
{
    m_clientLiveView.store(true);
    return startLiveView();
}

bool CameraController::stopLiveViewForClient()
{
    m_clientLiveView.store(false);
    return stopLiveView();
}

// The atomic feeds the decode path and the mirroring of captured files; the webcam view keeps its
// own copy and has to be told. A frame already waiting keeps the mode it arrived with.
void CameraController::setMirrorMode(bool enabled)
{
    m_mirrorMode.store(enabled);
    if (m_webcamView)
        m_webcamView->setMirror(enabled);
    emit mirrorModeChanged(enabled);
}

void CameraController::setMaxLiveViewWidth(int width)
{
    m_maxLiveViewWidth.store(width);
    if (m_webcamView)
        m_webcamView->setMaxWidth(width);
    qDebug() << "CameraController: maxLiveViewWidth =" << width;
}

// The value reaches three places: the atomic that paces decodeLoop, the webcam view if it exists,
// and the camera library. decodeLoop paces only for 1 to 60; with other values it adds no pause of
// its own.
void CameraController::setTargetLiveViewFps(int fps)
{
    m_targetLiveViewFps.store(fps);
    if (m_webcamView)
        m_webcamView->setTargetFps(fps);
    m_sdk->setLiveViewTargetFps(fps);
    qDebug() << "CameraController: targetLiveViewFps =" << fps;
}

// Receives one encoded frame and only copies it, leaving the decoding to the decode thread so the
// delivering thread is held up briefly. There is a single slot: a frame not yet taken is
// overwritten, so a slow decoder skips frames instead of falling behind.
void CameraController::onSdkLiveViewFrame(const unsigned char *data, size_t size)
{
    if (!data || size == 0)
        return;
    {
        std::lock_guard<std::mutex> lock(m_decodeMutex);
        // resize() keeps the allocation when shrinking, so the steady state does not allocate.
        m_pendingJpeg.resize(qsizetype(size));
        memcpy(m_pendingJpeg.data(), data, size);
        // Stored with the frame under the same lock, so the picture is shown with the mirror
        // setting that held when it arrived.
        m_pendingMirror = m_mirrorMode.load();
        m_hasPendingFrame = true;
    }
    m_decodeCondition.notify_one();
}

void CameraController::startDecodeThread()
{
    if (m_decodeRunning.load())
        return;
    // A previous decode thread that ended on its own is joined before a new one starts.
    if (m_decodeThread.joinable())
        m_decodeThread.join();
    {
        // Drops what an earlier run left behind, so the new thread does not show an old picture.
        // The running flag must be set before the thread is created, because decodeLoop leaves as
        // soon as it finds the flag down.
        std::lock_guard<std::mutex> lock(m_decodeMutex);
        m_pendingJpeg.clear();
        m_hasPendingFrame = false;
        m_decodeRunning.store(true);
    }
    m_decodeThread = std::thread([this] { decodeLoop(); });
    qDebug() << "CameraController: JPEG decode thread started";
}

void CameraController::stopDecodeThread()
{
    if (!m_decodeRunning.load())
        return;
    {
        // The flag changes under the mutex although it is atomic. Otherwise the change could fall
        // between the loop's check of its condition and its going to sleep, the wake-up would be
        // lost and the join below would wait on a sleeping thread.
        std::lock_guard<std::mutex> lock(m_decodeMutex);
        m_decodeRunning.store(false);
        m_hasPendingFrame = false;
    }
    m_decodeCondition.notify_all();
    if (m_decodeThread.joinable()) {
        if (m_decodeThread.get_id() == std::this_thread::get_id()) {
            // Asked from inside the decode thread (a directly connected frameReady receiver):
            // the loop ends by itself once this call returns; it must not join itself.
            m_decodeThread.detach();
        } else {
            m_decodeThread.join();
        }
    }
    qDebug() << "CameraController: JPEG decode thread stopped";
}

// The provider gets the picture first and the signal follows, so a receiver that asks the provider
// finds this frame or a newer one. The signal carries an empty image and serves only as a notice.
// It is emitted outside the lock, because a directly connected receiver may call back into
// latestFrameJpeg, which takes the same mutex.
void CameraController::publishFrame(const QImage &image)
{
    {
        std::lock_guard<std::mutex> lock(m_providerMutex);
        if (m_liveViewProvider)
            m_liveViewProvider->setFrame(image);
    }
    emit frameReady(QImage());
}

// Body of the decode thread: sleeps until a frame or a stop arrives, decodes, feeds the
// recordings, publishes, then paces itself to the target rate. The pause throttles by skipping,
// since frames arriving meanwhile replace each other in the slot.
void CameraController::decodeLoop()
{
    qDebug() << "CameraController: decodeLoop() running on decode thread";
    QByteArray work;
    for (;;) {
        bool mirror = false;
        {
            std::unique_lock<std::mutex> lock(m_decodeMutex);
            m_decodeCondition.wait(lock,
                                   [this] { return m_hasPendingFrame || !m_decodeRunning.load(); });
            if (!m_decodeRunning.load()) {
                lock.unlock();
                qDebug() << "CameraController: decodeLoop() exiting";
                return;
            }
            m_hasPendingFrame = false;
            // Swapping trades the two buffers instead of copying the frame. The old work buffer
            // becomes the next one to be filled, so its allocation is reused, and the decoding
            // runs without the lock.
            work.swap(m_pendingJpeg);
            mirror = m_pendingMirror;
        }
        // The frame watchdog counts pictures, not deliveries: a camera sending only broken
        // frames shows a frozen picture and gets its live view restarted.
        if (m_viewerCount.load() < 1) {
            // Nobody watches: the frame is not decoded, its header tells it from garbage.
            if (LiveViewDecoder::hasPictureHeader(work))
                m_lastFrameMs.store(nowMs());
            continue;
        }
        if (work.isEmpty())
            continue;

        const auto started = std::chrono::steady_clock::now();
        const int maxWidth = m_maxLiveViewWidth.load();
        const bool slotRecording = m_slotChannel.recording.load();
        const bool timelapseRecording = m_timelapseChannel.recording.load();
        QImage shown;
        if (slotRecording || timelapseRecording) {
            // A recording keeps the full frame: decode it whole, then scale the shown copy.
            const QImage image = LiveViewDecoder::decode(work);
            if (image.isNull())
                continue;
            m_lastFrameMs.store(nowMs());
            // Recordings get the frame before prepare() scales and mirrors it, so neither the view
            // width nor the mirror setting affects recorded files.
            if (slotRecording)
                offerFrame(m_slotChannel, image, kSlotQueueBound);
            if (timelapseRecording)
                offerFrame(m_timelapseChannel, image, kTimelapseQueueBound);
            shown = LiveViewDecoder::prepare(image, maxWidth, mirror);
        } else {
            // Only shown: the decoder scales on the way and the full frame never exists.
            shown = LiveViewDecoder::decodeForView(work, maxWidth, mirror);
            if (shown.isNull())
                continue;
            m_lastFrameMs.store(nowMs());
        }

        publishFrame(shown);

        ++m_fpsFrameCount;
        const qint64 windowMs = m_fpsTimer.elapsed();
        if (windowMs >= kFpsWindowMs) {
            const int fps = int(qint64(m_fpsFrameCount) * 1000 / windowMs);
            m_liveViewFps.store(fps);
            qCWarning(CameraLog::liveView)
                << "FPS:" << fps << "| target:" << m_targetLiveViewFps.load()
                << "| frames:" << m_fpsFrameCount << "over" << windowMs << "ms";
            m_fpsFrameCount = 0;
            m_fpsTimer.restart();
            emit liveViewFpsChanged();
        }

        // Example with a target of 25: the frame's share is 1000 / 25 = 40 ms; after 12 ms of
        // decoding and publishing, the pause is 40 - 12 - 2 = 26 ms. The range check also keeps a
        // target of 0 out of the division.
        const int target = m_targetLiveViewFps.load();
        if (target >= 1 && target <= 60) {
            const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - started)
                                   .count();
            const qint64 sleepMs = 1000 / target - spent - kPacingMarginMs;
            if (sleepMs > kPacingMinimumSleepMs) {
                // Waits on the condition so that a stop ends the pause at once.
                std::unique_lock<std::mutex> lock(m_decodeMutex);
                m_decodeCondition.wait_for(lock, std::chrono::milliseconds(sleepMs),
                                           [this] { return !m_decodeRunning.load(); });
            }
        }
    }
}

// Chooses the source: the webcam as the camera itself, a webcam as the view beside a real camera,
// or the camera's own live view. On the controller's thread the last case returns true once the
// work is queued, so true there means asked for, not running.
bool CameraController::startLiveView()
{
    qDebug() << "CameraController: Starting live view...";
    if (m_destroying.load())
        return false;

    if (m_cameraType == QLatin1String("Webcam")) {
        WebcamLiveView *view = ensureWebcamView();
        if (view->isActive()) {
            qDebug() << "CameraController: webcam already active";
            return true;
        }
        // A negative index means none was chosen yet. The first device is then used, and it is
        // stored and announced further down only once it has opened.
        int index = m_webcamCaptureIndex;
        if (index < 0) {
            if (QMediaDevices::videoInputs().isEmpty()) {
                setLastErrorAndReport(
                    QStringLiteral("Không tìm thấy webcam nào. Vui lòng kiểm tra kết nối."));
                return false;
            }
            index = 0;
        }
        configureWebcamView();
        if (!view->start(index)) {
            setLastErrorAndReport(
                QStringLiteral("Không thể mở webcam. Vui lòng kiểm tra kết nối."));
            return false;
        }
        if (m_webcamCaptureIndex != index) {
            m_webcamCaptureIndex = index;
            emit webcamCaptureIndexChanged();
        }
        writePlatformSetting(QStringLiteral("webcam_device_index"), index);
        emit statusMessage(QStringLiteral("Live view started (webcam)"));
        emit isConnectedChanged();
        emit isLiveViewActiveChanged();
        return true;
    }

    if (m_useWebcamLiveView) {
        // This index is separate from m_webcamCaptureIndex: it picks the webcam that merely shows
        // the view while another camera takes the photos.
        const int index = m_selectedWebcamIndex;
        if (index < 0) {
            qDebug() << "CameraController: webcam mode but no device saved yet";
            return false;
        }
        WebcamLiveView *view = ensureWebcamView();
        // The camera's view is stopped first so that the two sources do not publish frames side by
        // side.
        if (m_liveViewActive.load())
            stopLiveView();
        configureWebcamView();
        if (!view->start(index))
            return false;
        m_selectedWebcamIndex = index;
        writePlatformSetting(QStringLiteral("liveview_webcam_index"), index);
        emit selectedWebcamIndexChanged();
        emit isLiveViewActiveChanged();
        return true;
    }

    if (onControllerThread()) {
        // The camera answers on the camera worker, after any stop asked before; the outcome
        // comes back by signal.
        runOnCameraWorker([this] { startCameraLiveView(); });
        return true;
    }
    return startCameraLiveView();
}

// Does the blocking part of the start and undoes its steps when a later one fails. It runs on the
// camera worker, or directly on the caller's thread when that is not the controller's. An active
// view counts as success, so a repeated request does no harm to the running one.
bool CameraController::startCameraLiveView()
{
    if (m_destroying.load())
        return false;
    if (m_liveViewActive.load()) {
        qDebug() << "Live view already active";
        return true;
    }
    uint32_t aeMode = 0;
    // Mode 0 (program AE) is a real value: only the read's result decides. The mode-dial
    // handling belongs to the controller's thread; a dial away from M stops the start here.
    if (m_sdk->getPropertyUInt32(kPropertyAEMode, aeMode)) {
        const int mode = int(aeMode);
        QMetaObject::invokeMethod(
            this, [this, mode] { handleAEModeChanged(mode); }, Qt::QueuedConnection);
        if (mode != kAEModeManual)
            return false;
    }
    if (!m_sdk->startLiveView()) {
        setLastErrorAndReport(QStringLiteral("Failed to start live view: ")
                              + QString::fromStdString(m_sdk->getLastError()));
        return false;
    }
    // The decode thread owns the frame-rate window from its start on.
    m_fpsTimer.start();
    m_fpsFrameCount = 0;
    // The decode thread runs before streaming begins, so the first delivered frame finds its
    // consumer. If streaming then fails, the thread and the library's live view are both taken
    // down again, in that order.
    startDecodeThread();
    if (!m_sdk->startLiveViewStreaming()) {
        stopDecodeThread();
        m_sdk->stopLiveView();
        setLastErrorAndReport(QStringLiteral("Failed to start live view streaming"));
        return false;
    }
    m_liveViewFps.store(0);
    m_liveViewSessionTimer.start();
    m_frameDropCount = 0;
    m_bufferHealth = 100;
    // Gives the frame watchdog a fresh starting point; the time left from an earlier session would
    // make the new one look frozen before its first frame.
    m_lastFrameMs.store(nowMs());
    qCWarning(CameraLog::liveView) << "Started | target FPS:" << m_targetLiveViewFps.load()
                                   << "| maxWidth:" << m_maxLiveViewWidth.load();
    setLiveViewActiveFlag(true);
    emit statusMessage(QStringLiteral("Live view started"));
    // Queued because m_cameraInVideoMode is a plain member of the controller's thread, while this
    // code may be running on the camera worker.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_cameraInVideoMode) {
                m_cameraInVideoMode = false;
                emit cameraInVideoModeChanged();
            }
        },
        Qt::QueuedConnection);
    return true;
}

void CameraController::setLiveViewActiveFlag(bool active)
{
    // The camera library reports the change too (its live-view events): whichever comes first
    // tells the UI, the other one changes nothing.
    if (m_liveViewActive.exchange(active) != active)
        emit isLiveViewActiveChanged();
}

// Has the same split as startLiveView: on the controller's thread the stop is queued and true
// means only that it was asked for. During destruction it runs directly instead, so the live view
// is down when the call returns.
bool CameraController::stopLiveView()
{
    qDebug() << "CameraController: Stopping live view...";
    if (m_cameraType == QLatin1String("Webcam")) {
        if (m_webcamView && m_webcamView->isActive()) {
            m_webcamView->stop();
            emit isLiveViewActiveChanged();
        }
        emit isConnectedChanged();
        emit statusMessage(QStringLiteral("Live view stopped"));
        return true;
    }
    if (onControllerThread() && !m_destroying.load()) {
        // Stopping waits for the library's download thread: on the camera worker.
        runOnCameraWorker([this] { stopCameraLiveView(); });
        return true;
    }
    stopCameraLiveView();
    return true;
}

void CameraController::stopCameraLiveView()
{
    // The decode thread is checked as well as the active flag, so a thread still running after the
    // flag has dropped is stopped too.
    if (m_liveViewActive.load() || m_decodeRunning.load()) {
        if (m_liveViewSessionTimer.isValid()) {
            qCWarning(CameraLog::liveView)
                << "Session ended | duration:" << m_liveViewSessionTimer.elapsed() << "ms"
                << "| final FPS:" << m_liveViewFps.load() << "| drops:" << m_frameDropCount
                << "| health:" << m_bufferHealth << "%";
        }
        // Deliveries are stopped before the decode thread, so no consumer is taken away while
        // frames still stream in. The active flag drops last, and receivers of its signal find the
        // whole chain already down.
        m_sdk->stopLiveViewStreaming();
        m_sdk->stopLiveView();
        stopDecodeThread();
        setLiveViewActiveFlag(false);
        emit statusMessage(QStringLiteral("Live view stopped"));
    } else {
        qDebug() << "Live view already stopped";
    }
}

// ---- capture ----

QString CameraController::defaultCaptureFolder()
{
    return QDir(AppPaths::instance().appDir()).absoluteFilePath(QStringLiteral("image"));
}

// The session's folder when one is set, otherwise the default. takePicture stores the answer with
// the visit, so a later change of session does not redirect photos already asked for.
QString CameraController::captureFolder() const
{
    return m_sessionStoragePath.isEmpty() ? defaultCaptureFolder() : m_sessionStoragePath;
}

// Redirects both the folder used here and the library's own save folder. An empty path makes
// captureFolder() return the default, while the library keeps the folder it had.
void CameraController::setSessionStoragePath(const QString &path)
{
    qDebug() << "CameraController: Setting session path to" << path;
    m_sessionStoragePath = path;
    if (!path.isEmpty() && !QDir(path).exists())
        QDir().mkpath(path);
    // An empty path would make the camera library save into the filesystem root.
    if (!path.isEmpty())
        m_sdk->setSaveDirectory((path + QLatin1Char('/')).toStdString());
    else
        qWarning() << "CameraController: empty session path — camera save folder unchanged";
    emit statusMessage(QStringLiteral("Session storage configured"));
}

// Changes only the current id. Captures already numbered keep the session stored with them in
// m_captureVisits.
void CameraController::setCurrentSessionId(const QString &sessionId)
{
    qDebug() << "CameraController: Session ID set to" << sessionId;
    QMutexLocker locker(&m_sessionMutex);
    m_currentSessionId = sessionId;
}

QString CameraController::captureSession(int captureId) const
{
    CaptureVisit visit;
    return captureVisit(captureId, visit) ? visit.sessionId : QString();
}

// Copies the visit out under the lock, so the caller can use it while other threads change the
// map. Returns false for number 0, which stands for no numbered capture, and for one with no
// visit; the output argument is then left untouched.
bool CameraController::captureVisit(int captureId, CaptureVisit &visit) const
{
    if (captureId == 0)
        return false;
    QMutexLocker locker(&m_sessionMutex);
    const auto found = m_captureVisits.constFind(captureId);
    if (found == m_captureVisits.cend())
        return false;
    visit = found.value();
    return true;
}

void CameraController::forgetCaptureVisit(int captureId)
{
    QMutexLocker locker(&m_sessionMutex);
    m_captureVisits.remove(captureId);
}

bool CameraController::takePicture()
{
    return takePicture(QString());
}

// Numbers the capture, binds it to its visit and picks one of three ways: webcam still,
// placeholder image or camera shutter. The result arrives later through signals carrying the
// number. The return value says only whether the request was taken on; on another thread it means
// just that it was handed over.
bool CameraController::takePicture(const QString &sessionId)
{
    // Callers on another thread (the HTTP bridge) hand the request to the controller's thread,
    // where the capture watchdog and the placeholder timers live.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, sessionId] { takePicture(sessionId); }, Qt::QueuedConnection);
        return true;
    }
    qDebug() << "CameraController: Taking picture..."
             << (sessionId.isEmpty() ? QStringLiteral("(outside any visit)") : sessionId);
    // The number is given before anything can fail, so a refused request can also be reported
    // under its own number.
    const int captureId = ++m_nextCaptureId;
    m_lastCaptureId = captureId;
    if (!sessionId.isEmpty()) {
        // Bound now: the photo is this visit's whatever visit is current when it lands.
        QMutexLocker locker(&m_sessionMutex);
        m_captureVisits.insert(captureId, CaptureVisit{sessionId, captureFolder()});
    }
    if (m_cameraType == QLatin1String("Webcam")) {
        if (!m_webcamView || !m_webcamView->isActive()) {
            reportCaptureFailure(captureId,
                                 QStringLiteral("Webcam chưa kết nối. Vui lòng thử lại."));
            return true;
        }
        emit statusMessage(QStringLiteral("Đang chụp ảnh..."));
        // Watched but not made the running capture: a webcam still does not go through the shutter
        // queue, though updateCaptureReady reports busy until the watch ends.
        watchCapture(captureId);
        emit captureCompleted();
        // After takePicture has returned, like every event of a numbered capture.
        QMetaObject::invokeMethod(
            this, [this, captureId] { emit captureShutterFired(captureId); }, Qt::QueuedConnection);
        // The members are read here, on the controller's thread, and the pool task gets its own
        // copies. A session change during the still therefore does not move its file.
        QPointer<WebcamLiveView> view = m_webcamView;
        const QString folder = captureFolder();
        m_threadPool->start([this, view, folder, captureId] {
            QString path;
            // The view lives on the GUI thread and is deleted only by the destructor, which
            // waits for this task first.
            const bool ok = view && view->captureStill(folder, path);
            QMetaObject::invokeMethod(
                this,
                [this, ok, path, captureId] {
                    // captureStill's result is not enough: the file must also exist and hold at
                    // least one byte before the capture counts as done.
                    const QFileInfo info(path);
                    if (ok && info.exists() && info.size() >= 1) {
                        finishCapture(captureId, path);
                    } else {
                        qWarning()
                            << "CameraController: Webcam capture thất bại/file rỗng:" << path;
                        reportCaptureFailure(
                            captureId,
                            QStringLiteral("Ảnh chụp bị lỗi (webcam). Vui lòng thử lại."));
                    }
                },
                Qt::QueuedConnection);
        });
        return true;
    }

    if (!m_sdk->isConnected()) {
        if (m_cameraSeen.load()) {
            // The camera was there and is gone: a placeholder would pass for a photo.
            qWarning() << "CameraController: capture refused, the camera is not connected";
            reportCaptureFailure(
                captureId, QStringLiteral("Máy ảnh đã mất kết nối. Vui lòng kiểm tra máy ảnh."));
            return false;
        }
        qDebug() << "CameraController: Camera not connected! Falling back to mock image.";
        emit statusMessage(QStringLiteral("Mock capturing image..."));
        // Imitates the timing of a camera: the shutter signals come after 200 ms and the file is
        // made 600 ms later, about 800 ms after the request.
        QTimer::singleShot(200, this, [this, captureId] {
            emit captureCompleted();
            emit captureShutterFired(captureId);
            QTimer::singleShot(600, this, [this, captureId] { createMockCapture(captureId); });
        });
        return true;
    }

    // Two shutter sequences at once would interleave their press and release, and the camera
    // would take one picture for both.
    if (m_runningCapture != 0) {
        if (m_waitingCaptures.size() >= kMaxWaitingCaptures) {
            qWarning() << "CameraController: capture refused, the camera is busy with one and"
                       << m_waitingCaptures.size() << "more wait";
            reportCaptureFailure(captureId,
                                 QStringLiteral("Máy ảnh đang bận chụp. Vui lòng thử lại."));
            return false;
        }
        // A waiting capture has no deadline yet. beginCapture starts its watch when its turn
        // comes, so time spent in the queue does not count against it.
        m_waitingCaptures.append(captureId);
        updateCaptureReady();
        qDebug() << "CameraController: capture waits its turn," << m_waitingCaptures.size()
                 << "waiting";
        return true;
    }
    beginCapture(captureId);
    return true;
}

// Gives the camera to this capture. The running number and the watch are set before the press is
// handed to the pool, so an event or failure queued back from the press finds both in place. The
// caller makes sure that no other capture is running.
void CameraController::beginCapture(int captureId)
{
    m_runningCapture = captureId;
    emit statusMessage(QStringLiteral("Capturing image..."));
    watchCapture(captureId);
    const bool withAutofocus = m_afEnabled;
    m_threadPool->start([this, withAutofocus, captureId] {
        GuardedCameraSdk::Scope cameraCalls;
        bool pressed = false;
        {
            std::lock_guard<std::mutex> lock(m_shutterMutex);
            // The library reports the release during the press: it belongs to this capture.
            m_pressingCapture.store(captureId);
            pressed = withAutofocus ? m_sdk->takePhoto() : m_sdk->takePhotoNoAF();
        }
        if (pressed)
            return; // the camera's events (or the watchdog) tell the rest
        // A press the camera refused raises no camera event: report it here.
        const QString reason = QString::fromStdString(m_sdk->getLastError());
        qWarning() << "CameraController: shutter press failed:" << reason;
        reportCaptureFailure(captureId, QStringLiteral("Capture error: ") + reason);
    });
}

// Frees the camera and starts the oldest waiting capture, unless the controller is being
// destroyed. The number is cleared first, as beginCapture sets the next one. Readiness is worked
// out last, so it does not flicker to ready between two queued captures.
void CameraController::endCapture()
{
    if (m_runningCapture == 0)
        return;
    m_runningCapture = 0;
    if (!m_waitingCaptures.isEmpty() && !m_destroying.load())
        beginCapture(m_waitingCaptures.takeFirst());
    updateCaptureReady();
}

// Ready means nothing running, waiting or watched. A capture whose shutter is done but whose file
// is still on its way therefore keeps it false, although takePicture would already accept another.
// The signal is sent on a change only.
void CameraController::updateCaptureReady()
{
    const bool ready = m_runningCapture == 0 && m_waitingCaptures.isEmpty()
                       && m_watchedCaptures.isEmpty();
    if (ready == m_captureReady)
        return;
    m_captureReady = ready;
    emit captureReadyChanged();
}

// Frees the camera but leaves the watch on this capture, since its file is still expected. When
// the file comes, the running number has moved on, so finishCapture does not end the capture now
// in progress.
void CameraController::captureShutterDone(int captureId)
{
    // The picture is made: the camera may take the next one while this one's file is on its
    // way, so a capture asked behind it fires at its own countdown's end.
    if (captureId != 0 && captureId == m_runningCapture)
        endCapture();
}

// Appends a deadline for the capture, replacing an earlier one for the same number. Entries share
// one waiting period, so the list stays in the order they fall due and its first entry is the next
// one to expire.
void CameraController::watchCapture(int captureId)
{
    if (captureId == 0)
        return;
    // The timer's interval holds the configured period only while nothing is watched, because
    // start() in armCaptureWatchdog overwrites it with the time remaining. It is read here, before
    // that happens, and put back when the list empties.
    if (m_watchedCaptures.isEmpty())
        m_captureWatchMs = m_captureWatchdogTimer->interval();
    unwatchCapture(captureId);
    m_watchedCaptures.append({captureId, nowMs() + m_captureWatchMs});
    armCaptureWatchdog();
}

void CameraController::unwatchCapture(int captureId)
{
    for (int i = 0; i < m_watchedCaptures.size(); ++i) {
        if (m_watchedCaptures.at(i).first == captureId) {
            m_watchedCaptures.remove(i);
            armCaptureWatchdog();
            return;
        }
    }
}

// One timer serves all watched captures by aiming at the earliest deadline. With a period of 15000
// ms and captures at 0 and 4000, the deadlines are 15000 and 19000; if the first completes at
// 5000, the timer restarts with 14000 ms.
void CameraController::armCaptureWatchdog()
{
    updateCaptureReady();
    if (m_watchedCaptures.isEmpty()) {
        m_captureWatchdogTimer->stop();
        if (m_captureWatchMs > 0)
            m_captureWatchdogTimer->setInterval(m_captureWatchMs);
        return;
    }
    const qint64 due = m_watchedCaptures.constFirst().second;
    // A deadline already past gives 0, not a negative interval, so the timer fires at the next
    // turn of the event loop.
    m_captureWatchdogTimer->start(int(std::max<qint64>(0, due - nowMs())));
}

// May be called from pool threads. The error text goes out at once, while the bookkeeping and
// captureFailed are queued to the controller's thread; a caller of takePicture thus gets its
// return value before the failure signal.
void CameraController::reportCaptureFailure(int captureId, const QString &message)
{
    emit error(message);
    QMetaObject::invokeMethod(
        this,
        [this, captureId, message] {
            // The failure was reported: the watchdog would report the same capture again.
            unwatchCapture(captureId);
            // A capture the watchdog gave up keeps its visit, because its file may still come and
            // needs the session's name and folder.
            if (!m_givenUpCaptures.contains(captureId))
                forgetCaptureVisit(captureId);
            emit captureFailed(captureId, message);
            if (captureId != 0 && captureId == m_runningCapture)
                endCapture();
        },
        Qt::QueuedConnection);
}

// Links the library's shot number to our capture number, so that later events of the shot can be
// matched. Zero on either side means unknown and is not stored.
void CameraController::noteShot(uint32_t shot, int captureId)
{
    if (shot == 0 || captureId == 0)
        return;
    std::lock_guard<std::mutex> lock(m_shotMutex);
    m_shotCaptures.insert(shot, captureId);
}

// Looks the capture up and leaves the link in place for further events of the shot;
// takeShotCapture removes it. An unknown shot gives 0, the value that stands for no capture.
int CameraController::shotCapture(uint32_t shot)
{
    if (shot == 0)
        return 0;
    std::lock_guard<std::mutex> lock(m_shotMutex);
    return m_shotCaptures.value(shot);
}

int CameraController::takeShotCapture(uint32_t shot)
{
    if (shot == 0)
        return 0;
    std::lock_guard<std::mutex> lock(m_shotMutex);
    return m_shotCaptures.take(shot);
}

// Draws a placeholder with a random light or mid-tone background and the current time, then sends
// it through finishCapture like a real photo, so the receiving side sees the same signals.
void CameraController::createMockCapture(int captureId)
{
    QImage image(1920, 1080, QImage::Format_RGB32);
    QRandomGenerator *random = QRandomGenerator::global();
    const int red = 100 + int(random->bounded(100));
    const int green = 100 + int(random->bounded(100));
    const int blue = 100 + int(random->bounded(100));
    image.fill(QColor(red, green, blue));
    {
        // The scope ends the painter before the image is saved.
        QPainter painter(&image);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 200));
        painter.drawRect(100, 100, 1720, 880);
        painter.setPen(Qt::black);
        QFont title(QStringLiteral("Arial"), 80);
        title.setWeight(QFont::Bold);
        painter.setFont(title);
        painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("VIRTUAL PHOTO"));
        QFont stamp(QStringLiteral("Arial"), 40);
        stamp.setWeight(QFont::Normal);
        painter.setFont(stamp);
        painter.drawText(
            QRect(0, 200, image.width(), image.height() - 200), Qt::AlignCenter,
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }
    CaptureVisit visit;
    const bool bound = captureVisit(captureId, visit);
    const QString folder = bound && !visit.folder.isEmpty() ? visit.folder : captureFolder();
    if (!QDir(folder).exists())
        QDir().mkpath(folder);
    int number = 0;
    {
        QMutexLocker locker(&m_sessionMutex);
        // Placeholders of a visit draw on the same counter as its real photos, so the two kinds do
        // not share a number. With the counter at 6, session "S1" gets "MOCK_S1_0007.jpg".
        number = bound ? ++m_sessionPhotoCounts[visit.sessionId] : ++m_mockCounter;
    }
    QString name = QStringLiteral("MOCK_%1_%2.jpg")
                       .arg(bound ? visit.sessionId : QStringLiteral("IMG"))
                       .arg(number, 4, 10, QLatin1Char('0'));
    // The session id names a file inside the folder only.
    if (QFileInfo(QDir(folder).filePath(name)).absolutePath()
        != QFileInfo(folder).absoluteFilePath())
        name = QStringLiteral("MOCK_IMG_%1.jpg").arg(number, 4, 10, QLatin1Char('0'));
    const QString path = QDir(folder).filePath(name);
    if (!CaptureFile::writeImage(image, path, "JPG", 90)) {
        // The capture pages wait for either a file or an error.
        qWarning() << "CameraController: Mock image could not be written to" << path;
        reportCaptureFailure(captureId,
                             QStringLiteral("Ảnh chụp bị lỗi (file rỗng). Vui lòng thử lại."));
        return;
    }
    qDebug() << "CameraController: Mock image saved to" << path;
    finishCapture(captureId, path);
}

// Names a downloaded file after its visit, mirrors it if wanted and passes it to finishCapture by
// a queued call. If the rename fails, the path stays as it was and the photo is still delivered
// under the camera's own name.
void CameraController::handleCaptureCompleted(const QString &downloadedPath, int captureId)
{
    qDebug() << "CameraEventBridge: Capture completed -" << downloadedPath;
    QString path = downloadedPath;
    // Named and counted with the visit the capture was asked for; a file of no visit of ours
    // (the camera's own button, the local API) keeps the camera's name and counts for none.
    CaptureVisit visit;
    const bool bound = captureVisit(captureId, visit) && !visit.sessionId.isEmpty();
    const QFileInfo info(path);
    if (bound && info.exists()) {
        const QString sessionId = visit.sessionId;
        // Only the text after the last dot counts, in lower case: "IMG.0001.JPG" gives "jpg". A
        // name with no dot, or ending in one, also gets "jpg".
        QString suffix = info.fileName().contains(QLatin1Char('.'))
                             ? info.fileName().section(QLatin1Char('.'), -1).toLower()
                             : QString();
        if (suffix.isEmpty())
            suffix = QStringLiteral("jpg");
        // Kept in the folder of the visit, even when a later visit changed the camera's.
        const QDir folder(visit.folder.isEmpty() ? info.absolutePath() : visit.folder);
        if (!folder.exists())
            QDir().mkpath(folder.absolutePath());
        bool counted = false;
        {
            QMutexLocker locker(&m_sessionMutex);
            counted = m_sessionPhotoCounts.contains(sessionId);
        }
        // The first photo of a session in this run numbers on from the session's files.
        const int onDisk = counted ? 0 : lastSessionPhotoNumber(folder, sessionId);
        int number = 0;
        {
            QMutexLocker locker(&m_sessionMutex);
            int &count = m_sessionPhotoCounts[sessionId];
            count = std::max(count, onDisk);
            number = ++count;
        }
        const QString padded = QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0'));
        QString target =
            folder.filePath(QStringLiteral("%1_photo_%2.%3").arg(sessionId, padded, suffix));
        // The session id names a file inside the download folder only.
        const bool staysInFolder = QFileInfo(target).absolutePath() == folder.absolutePath();
        // A name already taken gets the time in milliseconds appended, so an existing photo is not
        // the target of the rename. lastSessionPhotoNumber still reads the right number from such
        // a name, as it stops at the underscore.
        if (QFileInfo::exists(target)) {
            target = folder.filePath(QStringLiteral("%1_photo_%2_%3.%4")
                                         .arg(sessionId, padded, QString::number(nowMs()), suffix));
        }
        if (staysInFolder && QFile::rename(path, target)) {
            qDebug() << "CameraEventBridge: Renamed" << path << "->" << target;
            path = target;
        } else {
            qWarning() << "CameraEventBridge: Failed to rename" << path << "to" << target
                       << "- keeping original name";
        }
    }
    if (m_mirrorMode.load()) {
        // Decoding and rewriting a full photo takes time, so it is done on the pool. finishCapture
        // is queued afterwards whether or not the mirroring worked: an unmirrored photo is better
        // than a lost one.
        m_threadPool->start([this, path, captureId] {
            QImage image(path);
            if (!image.isNull()) {
                image.mirror(true, false);
                // Written beside and renamed over: the guest's original is never cut short.
                if (CaptureFile::writeImage(image, path))
                    qDebug() << "CameraEventBridge: Mirror applied to" << path;
                else
                    qWarning() << "CameraEventBridge: Mirror failed/unreadable:" << path;
            } else {
                qWarning() << "CameraEventBridge: Mirror failed/unreadable:" << path;
            }
            QMetaObject::invokeMethod(
                this, [this, path, captureId] { finishCapture(captureId, path); },
                Qt::QueuedConnection);
        });
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, path, captureId] { finishCapture(captureId, path); }, Qt::QueuedConnection);
}

// The common end of webcam, placeholder and camera captures. An existing, non-empty file ends the
// watch, frees the camera and drops the visit before the signals go out, so a receiver that asks
// for the next photo at once finds the bookkeeping settled.
void CameraController::finishCapture(int captureId, const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.size() < 1) {
        qWarning() << "CameraEventBridge: CAM-M2 file rỗng/lỗi, emit error:" << path;
        // Taken off the given-up list before the failure is reported, since reportCaptureFailure
        // keeps the visit of a listed capture and no further file is expected for this one.
        m_givenUpCaptures.removeOne(captureId);
        reportCaptureFailure(captureId,
                             QStringLiteral("Ảnh chụp bị lỗi (file rỗng). Vui lòng thử lại."));
        return;
    }
    if (captureId != 0 && m_givenUpCaptures.removeOne(captureId)) {
        qWarning() << "CameraController: the photo of capture" << captureId
                   << "came after the watchdog gave it up:" << path;
    }
    unwatchCapture(captureId);
    if (captureId != 0 && captureId == m_runningCapture)
        endCapture();
    CaptureVisit visit;
    // The visit is copied before it is forgotten, because visitPhotoCaptured still needs its
    // session id.
    const bool bound = captureVisit(captureId, visit);
    forgetCaptureVisit(captureId);
    emit imageCaptured(path);
    emit photoCaptured(captureId, path);
    if (bound)
        emit visitPhotoCaptured(visit.sessionId, captureId, path);
    emit statusMessage(QStringLiteral("✓ Photo saved: ") + path);
}

// Gives up overdue captures but keeps their visits and remembers them in m_givenUpCaptures, so a
// late file is still named for its visit and delivered by finishCapture. A capture can therefore
// report a failure first and a photo afterwards.
void CameraController::onCaptureWatchdogTimeout()
{
    // Every watched capture whose time is up is given up, oldest first.
    const qint64 now = nowMs();
    QVector<int> due;
    while (!m_watchedCaptures.isEmpty() && m_watchedCaptures.constFirst().second <= now)
        due.append(m_watchedCaptures.takeFirst().first);
    if (due.isEmpty() && !m_watchedCaptures.isEmpty()) {
        // Woken a little early: a timer's accuracy.
        armCaptureWatchdog();
        return;
    }
    armCaptureWatchdog();
    for (int captureId : qAsConst(due)) {
        qWarning() << "CameraController: Capture watchdog timeout — camera did not send the "
                      "transfer-request event within"
                   << m_captureWatchMs << "ms after shutter (capture" << captureId << ")";
        const QString message =
            QStringLiteral("Máy ảnh không phản hồi sau khi chụp. Vui lòng thử lại.");
        emit error(message);
        // The camera library stops waiting for the release's transfer: a later file is never
        // counted as this release. A transfer already asked for still comes under this
        // capture's number, never as another capture's.
        uint32_t shot = 0;
        {
            std::lock_guard<std::mutex> lock(m_shotMutex);
            // The map goes from shot to capture, so the reverse lookup has to walk it. The library
            // is called after the lock is released, so an event handler that needs the map is not
            // blocked by that call.
            for (auto it = m_shotCaptures.cbegin(); it != m_shotCaptures.cend(); ++it) {
                if (it.value() == captureId)
                    shot = it.key();
            }
        }
        if (shot != 0)
            m_sdk->abandonShot(shot);
        m_givenUpCaptures.append(captureId);
        emit captureFailed(captureId, message);
        // The capture is given up: the next one waiting gets the camera.
        if (captureId == m_runningCapture)
            endCapture();
    }
}

// ---- recording ----

bool CameraController::recordingFolderAllowed(const QString &folder, bool slot) const
{
    // Starting a recording deletes its folder: only folders strictly inside the per-user
    // recording base qualify, so a wrong argument can never wipe another folder.
    const QString sample = slot ? AppPaths::sessionRecordingDir(QStringLiteral("x"))
                                : AppPaths::sessionTimelapseDir(QStringLiteral("x"));
    const QString base = QDir::cleanPath(QFileInfo(sample).absolutePath());
    const QString target = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // The added slash makes the match end at a folder boundary: for a base "/rec" it accepts
    // "/rec/a" but refuses "/rec" itself and "/recent/a".
    if (!target.startsWith(base + QLatin1Char('/')))
        return false;
    // A link inside the base could point anywhere.
    for (QString step = target; step.size() > base.size(); step = QFileInfo(step).absolutePath()) {
        if (QFileInfo(step).isSymLink())
            return false;
    }
    return true;
}

void CameraController::startSlotRecording(int slotIndex, const QString &sessionDir)
{
    if (sessionDir.isEmpty()) {
        qWarning() << "CameraController: startSlotRecording with empty sessionDir — skip";
        return;
    }
    const QString folder = QDir(sessionDir).filePath(QStringLiteral("slot_%1").arg(slotIndex));
    // Both paths are checked: the session folder must lie inside the base on its own account, and
    // the slot folder below it is the one that startRecording deletes.
    if (!recordingFolderAllowed(sessionDir, true) || !recordingFolderAllowed(folder, true)) {
        qWarning() << "CameraController: startSlotRecording refused: not inside the session "
                      "recordings folder:"
                   << folder;
        return;
    }
    startRecording(m_slotChannel, folder, true, slotIndex);
}

// Stops taking new frames only. Frames already queued are still written, and the writer thread
// stays for the next recording until stopWriter ends it.
void CameraController::stopSlotRecording()
{
    m_slotChannel.recording.store(false);
}

void CameraController::startTimelapseRecording(const QString &sessionDir)
{
    if (sessionDir.isEmpty()) {
        qWarning() << "CameraController: startTimelapseRecording with empty sessionDir — skip";
        return;
    }
    if (!recordingFolderAllowed(sessionDir, false)) {
        qWarning() << "CameraController: startTimelapseRecording refused: not inside the "
                      "session timelapse folder:"
                   << sessionDir;
        return;
    }
    startRecording(m_timelapseChannel, sessionDir, false, 0);
}

void CameraController::stopTimelapseRecording()
{
    m_timelapseChannel.recording.store(false);
}

// Restarts a channel on an emptied folder. The order matters: the flag goes down so no frame is
// taken, the queue is cleared and the frame in hand awaited so nothing is written into the folder
// during deletion, and the flag goes up once the folder exists and a writer runs.
void CameraController::startRecording(RecordingChannel &channel, const QString &folder, bool slot,
                                      int slotIndex)
{
    channel.recording.store(false);
    const QString manifestPath = QDir(folder).filePath(QStringLiteral("manifest.txt"));
    {
        std::unique_lock<std::mutex> lock(channel.mutex);
        channel.folder = folder;
        channel.manifestPath = manifestPath;
        channel.nextIndex = 0;
        // Minus one means no frame taken yet, which lets offerFrame accept the first one without
        // waiting for an interval.
        channel.lastTakenMs = -1;
        channel.clock.restart();
        channel.queue.clear();
        // A retake recreates the same folder: the frame the writer holds must be on disk first.
        channel.frameWritten.wait(lock, [&channel] { return !channel.frameInHand; });
    }
    QDir dir(folder);
    if (dir.exists())
        dir.removeRecursively();
    QDir().mkpath(folder);
    // The writer outlives single recordings and is created only when none runs. It holds a
    // reference to the channel, so the channel must exist until stopWriter has ended the thread.
    if (!channel.writerRunning.load()) {
        if (channel.writerThread.joinable())
            channel.writerThread.join();
        channel.writerRunning.store(true);
        channel.writerThread = std::thread([this, &channel, slot] { writerLoop(channel, slot); });
    }
    channel.recording.store(true);
    if (slot)
        qDebug() << "CameraController: startSlotRecording slot" << slotIndex << "->" << folder;
    else
        qDebug() << "CameraController: startTimelapseRecording ->" << folder;
}

// Runs on the decode thread and never waits for the disk: a frame too early for the interval or
// meeting a full queue is dropped. Queuing the QImage shares its pixels rather than copying them.
void CameraController::offerFrame(RecordingChannel &channel, const QImage &image, int queueBound)
{
    {
        std::lock_guard<std::mutex> lock(channel.mutex);
        // Checked under the lock: a start clears the flag until its folder exists again.
        if (!channel.recording.load())
            return;
        const qint64 reading = channel.clock.isValid() ? channel.clock.elapsed() : 0;
        // With an interval of 100 ms and the last frame taken at 1000, a frame at 1080 is skipped
        // and one at 1100 is taken.
        if (channel.lastTakenMs >= 0 && reading - channel.lastTakenMs < channel.intervalMs)
            return;
        if (int(channel.queue.size()) >= queueBound)
            return;
        // The frame carries its own folder and manifest path, so the writer needs no channel state
        // while it writes. The index grows only for accepted frames, so drops leave no gaps in the
        // numbering.
        channel.queue.push_back(RecordedFrame{image, reading, channel.nextIndex, channel.folder,
                                              channel.manifestPath});
        ++channel.nextIndex;
        channel.lastTakenMs = reading;
    }
    channel.condition.notify_one();
}

void CameraController::writerLoop(RecordingChannel &channel, bool slot)
{
    const char *name = slot ? "recordWriterLoop" : "timelapseWriterLoop";
    qDebug().noquote() << QStringLiteral("CameraController: %1() running on writer thread")
                              .arg(QLatin1String(name));
    for (;;) {
        RecordedFrame frame;
        {
            std::unique_lock<std::mutex> lock(channel.mutex);
            channel.condition.wait(lock, [&channel] {
                return !channel.queue.empty() || !channel.writerRunning.load();
            });
            if (!channel.writerRunning.load() || channel.queue.empty()) {
                // Told to stop: frames still queued are discarded.
                break;
            }
            frame = std::move(channel.queue.front());
            channel.queue.pop_front();
            // Set in the same locked step that removes the frame from the queue. Otherwise
            // startRecording could see an empty queue and nothing in hand, and delete the folder
            // while this frame is about to be written.
            channel.frameInHand = true;
        }
        // Written without the lock, so offerFrame on the decode thread does not wait for encoding
        // or disk.
        writeRecordedFrame(frame, slot);
        {
            std::lock_guard<std::mutex> lock(channel.mutex);
            channel.frameInHand = false;
        }
        channel.frameWritten.notify_all();
    }
    qDebug().noquote() << QStringLiteral("CameraController: %1() exiting").arg(QLatin1String(name));
}

// Encodes in memory first, then writes the frame file, and adds its manifest line last. A failure
// along the way is logged and leaves the line out, so a failed frame shows as a gap in the
// manifest's numbering.
void CameraController::writeRecordedFrame(const RecordedFrame &frame, bool slot)
{
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!frame.image.save(&buffer, "JPG", kRecordJpegQuality)) {
            qWarning().noquote() << QStringLiteral("CameraController: %1 encode JPEG failed, frame")
                                        .arg(slot ? QLatin1String("recordWriterLoop")
                                                  : QLatin1String("timelapseWriterLoop"))
                                 << frame.index;
            return;
        }
    }
    const QString fileName =
        QStringLiteral("frame_%1.jpg").arg(frame.index, 5, 10, QLatin1Char('0'));
    const QString path = QDir(frame.folder).filePath(fileName);
    const char *failure = slot ? "CameraController: cannot write record frame"
                               : "CameraController: cannot write timelapse frame";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning() << failure << path;
        return;
    }
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    if (!written) {
        // A manifest line never names a frame file that is not complete.
        qWarning() << failure << path;
        return;
    }
    QFile manifest(frame.manifestPath);
    if (manifest.open(QIODevice::Append | QIODevice::Text)) {
        // One line per frame with its time since the recording started: frame 42 taken at 4200 ms
        // gives "frame_00042.jpg 4200". The real times are kept because dropped frames make the
        // spacing uneven.
        manifest.write(QStringLiteral("%1 %2\n").arg(fileName).arg(frame.elapsedMs).toUtf8());
        manifest.close();
    }
}

// Ends the writer thread for good, unlike the stop methods of the recordings. It waits for the
// frame in hand to be written; frames still queued are discarded by writerLoop.
void CameraController::stopWriter(RecordingChannel &channel)
{
    if (!channel.writerThread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(channel.mutex);
        // Changed under the channel's mutex so that the writer cannot miss it between checking its
        // condition and going to sleep.
        channel.writerRunning.store(false);
    }
    channel.condition.notify_all();
    if (channel.writerThread.get_id() == std::this_thread::get_id())
        channel.writerThread.detach();
    else
        channel.writerThread.join();
}

// ---- webcam ----

bool CameraController::webcamRunning() const
{
    return m_webcamView && m_webcamView->isActive();
}

// Creates the view on first use and returns the same one afterwards. The controller is its parent,
// so it is owned here. Its frameReady is passed on with an empty image, in the same form as
// publishFrame, so receivers need not know the source.
WebcamLiveView *CameraController::ensureWebcamView()
{
    if (m_webcamView)
        return m_webcamView;
    m_webcamView = new WebcamLiveView(this);
    m_webcamView->setProvider(m_liveViewProvider);
    configureWebcamView();
    connect(
        m_webcamView, &WebcamLiveView::frameReady, this, [this] { emit frameReady(QImage()); },
        Qt::QueuedConnection);
    return m_webcamView;
}

// Carries over settings made while no webcam view existed, since the setters reach the view only
// if it is there. Called again before each start.
void CameraController::configureWebcamView()
{
    if (!m_webcamView)
        return;
    m_webcamView->setMirror(m_mirrorMode.load());
    m_webcamView->setMaxWidth(m_maxLiveViewWidth.load());
    m_webcamView->setTargetFps(m_targetLiveViewFps.load());
}

void CameraController::scanWebcams()
{
    ensureWebcamView();
    // Listing the devices is done on the pool so the controller's thread stays free. The result is
    // stored and announced back on that thread, where m_webcamList belongs.
    m_threadPool->start([this] {
        const QStringList devices = WebcamLiveView::availableDevices();
        QMetaObject::invokeMethod(
            this,
            [this, devices] {
                m_webcamList = devices;
                emit webcamListChanged();
            },
            Qt::QueuedConnection);
    });
}

// Shows the given webcam in place of the camera's live view, which is stopped first. The index is
// stored and announced only after the device has opened, so a failed start leaves the previous
// choice in place.
bool CameraController::startWebcamLiveView(int deviceIndex)
{
    WebcamLiveView *view = ensureWebcamView();
    if (m_liveViewActive.load())
        stopLiveView();
    configureWebcamView();
    if (!view->start(deviceIndex))
        return false;
    m_selectedWebcamIndex = deviceIndex;
    writePlatformSetting(QStringLiteral("liveview_webcam_index"), deviceIndex);
    emit selectedWebcamIndexChanged();
    emit isLiveViewActiveChanged();
    return true;
}

void CameraController::stopWebcamLiveView()
{
    if (webcamRunning()) {
        m_webcamView->stop();
        emit isLiveViewActiveChanged();
    }
}

void CameraController::setUseWebcamLiveView(bool use)
{
    if (use == m_useWebcamLiveView)
        return;
    // Changed before any start or stop below, because startLiveView branches on it: switching back
    // to the camera would otherwise open the webcam again.
    m_useWebcamLiveView = use;
    writePlatformSetting(QStringLiteral("liveview_source"),
                         use ? QStringLiteral("webcam") : QStringLiteral("sdk"));
    emit useWebcamLiveViewChanged();
    bool webcamStartAttempted = false;
    if (use) {
        if (m_liveViewActive.load())
            stopLiveView();
        if (m_selectedWebcamIndex >= 0) {
            webcamStartAttempted = true;
            startWebcamLiveView(m_selectedWebcamIndex);
        }
    } else {
        if (webcamRunning()) {
            m_webcamView->stop();
            emit isLiveViewActiveChanged();
        }
        startLiveView();
    }
    if (!webcamStartAttempted)
        emit isLiveViewActiveChanged();
}

// Stores the choice in any case, but opens the device only when the webcam is the camera in use
// and the index is not negative. The choice remains stored if opening fails, and the failure is
// reported.
void CameraController::setWebcamCaptureIndex(int deviceIndex)
{
    if (deviceIndex == m_webcamCaptureIndex)
        return;
    m_webcamCaptureIndex = deviceIndex;
    writePlatformSetting(QStringLiteral("webcam_device_index"), deviceIndex);
    emit webcamCaptureIndexChanged();
    if (deviceIndex < 0 || m_cameraType != QLatin1String("Webcam"))
        return;
    WebcamLiveView *view = ensureWebcamView();
    configureWebcamView();
    if (view->start(deviceIndex)) {
        emit isConnectedChanged();
        emit isLiveViewActiveChanged();
    } else {
        setLastErrorAndReport(
            QStringLiteral("Không thể mở webcam vừa chọn. Vui lòng thử thiết bị khác."));
    }
}
