/*
 * Drives the camera through a guarded SDK object and keeps the texts, lists and states that the
 * program shows. Requests made on the controller's thread do their camera calls on a one-thread
 * worker; the results return as queued calls, which change the properties and emit
 * requestFinished. Connecting uses the same worker, so stopping live view, connecting and starting
 * it again run in the order asked. A watchdog timer reconnects with growing pauses, and leaves
 * this to a retry timer while the mode dial is off M. The texts and lists are shared between
 * threads under m_textMutex.
 */
#include "cameracontroller.h"

#include "apppaths.h"
#include "cameraeventbridge.h"
#include "guardedcamerasdk.h"
#include "liveviewimageprovider.h"
#include "platformshims.h"
#include "webcamliveview.h"

#include "icamerasdk.h"
#include "canonsdkadapter.h"
#include "cameracontrollerlog.h"

#include <QDateTime>
#include <QDebug>
#include <QMutexLocker>
#include <QSettings>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

constexpr int kWatchdogBaseMs = 5000;
constexpr int kWatchdogMaxMs = 40000;
// Compared only when the watchdog ticks, every 5 s while the camera is connected, so a stall is
// noticed roughly 15 to 20 s after the last frame.
constexpr qint64 kEvfStuckMs = 15000;
// How long live view runs with no page showing it before the camera stops streaming: long
// enough that going from one live page to the next never stops it.
constexpr int kUnwatchedLiveViewMs = 10000;
// For this long after a Canon connect, a connection that seems lost is not reported;
// postBootRefresh() then looks again.
constexpr int kBootWindowMs = 2500;
constexpr int kModeRetryMs = 5000;
constexpr int kLiveViewAfterDialMs = 500;
constexpr int kAEModeManual = 3;
// The code of "Color Temp" in the white balance table; postBootRefresh() puts the camera in this
// mode.
constexpr int kWhiteBalanceColorTemp = 9;
constexpr uint32_t kImageQualityLargeFineJpeg = 0x0013ff0f;
constexpr uint32_t kPropertyAEMode = 0x436;
constexpr uint32_t kPropertyIso = 0x402;
constexpr uint32_t kPropertyAperture = 0x405;
constexpr uint32_t kPropertyShutterSpeed = 0x406;
constexpr uint32_t kPropertyExposureCompensation = 0x407;
constexpr uint32_t kPropertyWhiteBalance = 0x106;
constexpr int kCaptureWatchdogMs = 6000;
// How long shutting down waits for the camera in all (live view stopped, session closed, SDK
// ended); calls still stuck in the camera then are left behind, so the program always ends.
constexpr int kShutdownCameraMs = 1500;

// Not a member, because the destructor sets it and it has to be readable once the controller is
// gone.
std::atomic<bool> g_cameraCallsLeftBehind{false};

// The platform settings store under the program's own identity, so keys persist across runs.
#define CAMERA_PLATFORM_SETTINGS(name) \
    QSettings name(AppPaths::settingsOrganization(), AppPaths::settingsApplication())

ICameraSDK *defaultCameraSdk()
{
    return &CanonSDKAdapter::instance();
}

// Codes count eighths of a stop, with thirds rounded to the nearest eighth: "+1" is 8, "+1/3" is 3
// (2.67) and "+2/3" is 5 (5.33), so "+1 1/3" is 11.
struct ExposureRow
{
    const char *text;
    int code;
};

const ExposureRow kExposureRows[] = {
    {"+3", 24},     {"+2 2/3", 21},  {"+2 1/3", 19},  {"+2", 16},      {"+1 2/3", 13},
    {"+1 1/3", 11}, {"+1", 8},       {"+2/3", 5},     {"+1/3", 3},     {"0", 0},
    {"-1/3", -3},   {"-2/3", -5},    {"-1", -8},      {"-1 1/3", -11}, {"-1 2/3", -13},
    {"-2", -16},    {"-2 1/3", -19}, {"-2 2/3", -21}, {"-3", -24},
};

struct WhiteBalanceRow
{
    const char *text;
    int code;
};

// Names in two languages lead to the same codes: "Auto" and "Tự động" are both 0. The texts are
// UTF-8 and must be compared through fromUtf8; a Latin-1 comparison would miss the accented ones.
const WhiteBalanceRow kWhiteBalanceRows[] = {
    {"Auto", 0},
    {"Daylight", 1},
    {"Shade", 2},
    {"Cloudy", 3},
    {"Tungsten", 4},
    {"Fluorescent", 5},
    {"Flash", 6},
    {"Custom", 8},
    {"Color Temp", 9},
    {"AWB White", 15},
    {"Tự động", 0},
    {"Ánh sáng ban ngày", 1},
    {"Bóng râm", 2},
    {"Có mây", 3},
    {"Đèn dây tóc", 4},
    {"Đèn huỳnh quang", 5},
    {"Đèn Flash", 6},
    {"Tùy chỉnh 1", 8},
    {"Nhiệt độ màu", 9},
    {"Dưới nước", 11},
    {"Tùy chỉnh", 17},
    {"Tự động (ưu tiên ấm)", 18},
    {"Tự động (ưu tiên trắng)", 19},
    {"Tự động (ưu tiên tự nhiên)", 20},
    {"Tùy chỉnh 2", 32},
    {"Tùy chỉnh 3", 33},
    {"Đèn huỳnh quang ấm", 34},
    {"Đèn huỳnh quang lạnh", 35},
    {"Đèn huỳnh quang ban ngày", 36},
    {"CT (tùy chỉnh)", 48},
    {"Đèn huỳnh quang TL84", 256},
    {"Đèn huỳnh quang CWF", 257},
    {"Đèn huỳnh quang D50", 258},
    {"Đèn huỳnh quang D65", 259},
};

// Text that is not a whole decimal number counts as 0, so "Auto" and "1/125" both give 0. Callers
// cannot tell this from a real "0".
int intOrZero(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

// The comparison is exact, and whatever does not match becomes Canon: a stored "webcam" in lower
// case selects Canon, not the webcam.
QString normalisedCameraType(const QString &type)
{
    if (type == QLatin1String("Canon") || type == QLatin1String("Sony")
        || type == QLatin1String("Nikon") || type == QLatin1String("Webcam"))
        return type;
    return QStringLiteral("Canon");
}

} // namespace

// ---- construction and destruction ----

CameraController::CameraController(QObject *parent)
    : CameraController(defaultCameraSdk(), parent)
{
}

// A null sdk selects the default adapter. m_sdk points at the guarded wrapper, so the camera calls
// here pass through it. Members are initialised in the order they are declared, so m_guardedSdk
// has to be declared before m_sdk.
CameraController::CameraController(ICameraSDK *sdk, QObject *parent)
    : QObject(parent)
    , m_guardedSdk(std::make_unique<GuardedCameraSdk>(sdk ? sdk : defaultCameraSdk()))
    , m_sdk(m_guardedSdk.get())
{
    construct();
}

void CameraController::construct()
{
    m_threadPool = new QThreadPool(this);
    m_threadPool->setMaxThreadCount(2);
    // The single thread is what keeps camera jobs in order: a job starts only when the one queued
    // before it has ended. A second thread would let a connect overtake the stop asked before it.
    m_cameraWorker = new QThreadPool(this);
    m_cameraWorker->setMaxThreadCount(1);
    // The worker waits on the camera for seconds at a time; it is kept, not re-created per job.
    m_cameraWorker->setExpiryTimeout(-1);

    m_eventBridge = new CameraEventBridge(this);

    m_sdk->addEventListener(m_eventBridge);
    m_sdk->setLogCallback([](const std::string &line) {
        qCDebug(CameraLog::edsdk) << QString::fromStdString(line);
    });
    // The callbacks hold a bare pointer to this controller, so the destructor has to clear them.
    // This one may come on a thread of the camera library; connectAsync() moves the request to the
    // controller's thread itself.
    m_sdk->setCameraAddedCallback([this] {
        qDebug() << "CameraController: camera hotplug detected — reconnecting";
        connectAsync();
    });
    m_sdk->setLiveViewFrameCallback([this](const unsigned char *data, size_t size) {
        onSdkLiveViewFrame(data, size);
    });

    m_watchdogTimer = new QTimer(this);
    m_watchdogTimer->setObjectName(QStringLiteral("watchdogTimer"));
    m_watchdogTimer->setInterval(kWatchdogBaseMs);
    connect(m_watchdogTimer, &QTimer::timeout, this, &CameraController::onWatchdogTimeout);

    m_unwatchedLiveViewTimer = new QTimer(this);
    m_unwatchedLiveViewTimer->setObjectName(QStringLiteral("unwatchedLiveViewTimer"));
    m_unwatchedLiveViewTimer->setSingleShot(true);
    m_unwatchedLiveViewTimer->setInterval(kUnwatchedLiveViewMs);
    connect(m_unwatchedLiveViewTimer, &QTimer::timeout, this,
            &CameraController::stopUnwatchedLiveView);
    // The flag changes on the camera worker too: looked at on this thread.
    connect(this, &CameraController::isLiveViewActiveChanged, this,
            &CameraController::checkUnwatchedLiveView, Qt::QueuedConnection);

    m_captureWatchdogTimer = new QTimer(this);
    m_captureWatchdogTimer->setObjectName(QStringLiteral("captureWatchdogTimer"));
    m_captureWatchdogTimer->setSingleShot(true);
    m_captureWatchdogTimer->setInterval(kCaptureWatchdogMs);
    connect(m_captureWatchdogTimer, &QTimer::timeout, this,
            &CameraController::onCaptureWatchdogTimeout);
    // Only the watched capture's own photo or failure stops the watchdog and ends the capture
    // (finishCapture, reportCaptureFailure): a late photo of an earlier capture never does.

    // The live-view width and frame rate are app settings: the window shell
    // applies the stored ones at start (setMaxLiveViewWidth, setTargetLiveViewFps).
    CAMERA_PLATFORM_SETTINGS(settings);
    // The lower bound keeps the division below from dividing by zero. The interval is cut to whole
    // milliseconds: 15 frames a second give 66 ms, 60 give 16 ms.
    const int recordFps =
        std::clamp(settings.value(QStringLiteral("record_target_fps"), 15).toInt(), 1, 60);
    m_slotChannel.intervalMs = 1000 / recordFps;
    m_timelapseChannel.intervalMs = 250;
    m_cameraType = normalisedCameraType(
        settings.value(QStringLiteral("camera_type"), QStringLiteral("Canon")).toString());
    m_useWebcamLiveView =
        settings.value(QStringLiteral("liveview_source"), QStringLiteral("sdk")).toString()
        == QLatin1String("webcam");
    // Both indexes are -1 when nothing is stored.
    m_selectedWebcamIndex = settings.value(QStringLiteral("liveview_webcam_index"), -1).toInt();
    m_webcamCaptureIndex = settings.value(QStringLiteral("webcam_device_index"), -1).toInt();

    m_sdk->setPreferredCameraType(m_cameraType.toStdString());
    // Until a session names its folder, captures land in an absolute default folder.
    m_sdk->setSaveDirectory((defaultCaptureFolder() + QLatin1Char('/')).toStdString());
    qDebug() << "CameraController: preferred camera type =" << m_cameraType
             << "| webcam mode =" << (m_useWebcamLiveView ? "true" : "false");

    if (!m_watchdogTimer->isActive())
        m_watchdogTimer->start();
}

CameraController::~CameraController()
{
    // Set before anything else: from here on runOnCameraWorker() drops new jobs and connectAsync()
    // starts nothing, so the queues emptied below do not fill again from there.
    m_destroying.store(true);
    m_sdk->removeEventListener(m_eventBridge);
    m_watchdogTimer->stop();
    m_captureWatchdogTimer->stop();
    // The camera gets a bounded time for all of the shut-down: past it, the calls still stuck
    // in the camera are given up and every later one fails at once, so the waits below end.
    m_guardedSdk->setDeadline(std::chrono::steady_clock::now()
                              + std::chrono::milliseconds(kShutdownCameraMs));
    // The calls below reach the camera from this thread, so it opens the same scope that
    // runOnCameraWorker() opens around its jobs.
    GuardedCameraSdk::Scope cameraCalls;

    // Camera operations still queued are dropped; the one running ends within the library's
    // call limits or at the deadline. The rest of the shut-down then runs here, as nothing is
    // left to report to.
    m_cameraWorker->clear();
    // When this returns no worker job is running, so live view can be stopped directly here
    // without crossing a start or stop on the worker.
    m_cameraWorker->waitForDone();
    if (m_liveViewActive.load() || m_decodeRunning.load())
        stopCameraLiveView();

    m_slotChannel.recording.store(false);
    stopWriter(m_slotChannel);
    m_timelapseChannel.recording.store(false);
    stopWriter(m_timelapseChannel);

    stopDecodeThread();

    // Queued connect attempts and shutter tasks would use the camera after its shutdown:
    // drop those not started and let the running ones finish first.
    m_threadPool->clear();
    m_threadPool->waitForDone();

    // Both pools are idle by now. The session is closed before the SDK is ended, and the deadline
    // set above covers both calls.
    m_sdk->disconnectCamera();
    m_sdk->shutdown();
    if (m_guardedSdk->abandonedCalls()) {
        g_cameraCallsLeftBehind.store(true);
        qWarning() << "CameraController: the camera did not answer within" << kShutdownCameraMs
                   << "ms of shutting down; its stuck calls were left behind";
    }
    // The adapter outlives the controller: nothing of ours may be called back any more.
    m_sdk->setLiveViewFrameCallback({});
    m_sdk->setLogCallback({});
    m_sdk->setCameraAddedCallback({});

    {
        // A provider that outlives the controller is left without the destroyed handler, and the
        // pointer is dropped under the same lock.
        std::lock_guard<std::mutex> lock(m_providerMutex);
        if (m_liveViewProvider)
            m_liveViewProvider->setDestroyedHandler({});
        m_liveViewProvider = nullptr;
    }

    // Deleted by hand although the pools are children of this object: QObject deletes children
    // only after the members of this class, the guarded SDK among them, are already gone.
    delete m_threadPool;
    m_threadPool = nullptr;
    delete m_cameraWorker;
    m_cameraWorker = nullptr;
    delete m_webcamView;
    m_webcamView = nullptr;
    delete m_eventBridge;
    m_eventBridge = nullptr;
}

bool CameraController::cameraCallsLeftBehind()
{
    return g_cameraCallsLeftBehind.load();
}

// ---- property getters ----

bool CameraController::isConnected() const
{
    // For a webcam there is no camera session to ask about; it counts as connected while it is
    // running.
    if (m_cameraType == QLatin1String("Webcam"))
        return webcamRunning();
    // This is the state last announced, not a question to the SDK. It can lag behind
    // m_sdk->isConnected(), for example in the boot window, until reportCameraLost() clears it.
    return m_cameraConnected.load();
}

bool CameraController::isLiveViewActive() const
{
    // With the live view taken from a webcam, this follows the webcam even when the connected
    // device is a camera; isConnected() then still speaks of the camera.
    if (m_cameraType == QLatin1String("Webcam") || m_useWebcamLiveView)
        return webcamRunning();
    return m_liveViewActive.load();
}

QString CameraController::cameraModel() const
{
    // connectToServer() writes the model on the camera worker while other threads may read it
    // here.
    QMutexLocker locker(&m_textMutex);
    return m_cameraModel;
}

QString CameraController::lastError() const
{
    QMutexLocker locker(&m_textMutex);
    return m_lastError;
}

QString CameraController::cameraType() const
{
    return m_cameraType;
}

QStringList CameraController::availableSources() const
{
    // normalisedCameraType() also keeps a stored "Sony" or "Nikon"; those two are accepted but not
    // offered.
    return {QStringLiteral("Canon"), QStringLiteral("Webcam")};
}

// The returned copy is made before the locker is destroyed, so a caller keeps a whole text even if
// the camera's next answer replaces the member right after.
#define CAMERA_TEXT_GETTER(name, member) \
    QString CameraController::name() const \
    { \
        QMutexLocker locker(&m_textMutex); \
        return member; \
    }
#define CAMERA_LIST_GETTER(name, member) \
    QStringList CameraController::name() const \
    { \
        QMutexLocker locker(&m_textMutex); \
        return member; \
    }
CAMERA_TEXT_GETTER(iso, m_iso)
CAMERA_TEXT_GETTER(aperture, m_aperture)
CAMERA_TEXT_GETTER(shutterSpeed, m_shutterSpeed)
CAMERA_TEXT_GETTER(whiteBalance, m_whiteBalance)
CAMERA_TEXT_GETTER(exposureCompensation, m_exposureCompensation)
CAMERA_TEXT_GETTER(colorTemperature, m_colorTemperature)
CAMERA_LIST_GETTER(isoList, m_isoList)
CAMERA_LIST_GETTER(apertureList, m_apertureList)
CAMERA_LIST_GETTER(shutterSpeedList, m_shutterSpeedList)
CAMERA_LIST_GETTER(whiteBalanceList, m_whiteBalanceList)
CAMERA_LIST_GETTER(exposureCompensationList, m_exposureCompensationList)
CAMERA_LIST_GETTER(colorTemperatureList, m_colorTemperatureList)
#undef CAMERA_TEXT_GETTER
#undef CAMERA_LIST_GETTER

// ---- settings ----

void CameraController::setCameraType(const QString &type)
{
    const QString normalised = normalisedCameraType(type);
    // Compared after normalising: an unknown type while Canon is selected changes nothing, so
    // nothing is stored or signalled.
    if (normalised == m_cameraType)
        return;
    m_cameraType = normalised;
    // The choice is stored and told to the SDK, but no connect starts here; the next
    // connectAsync() picks its path from m_cameraType.
    writePlatformSetting(QStringLiteral("camera_type"), m_cameraType);
    m_sdk->setPreferredCameraType(m_cameraType.toStdString());
    qDebug() << "CameraController: camera type changed to" << m_cameraType
             << "- press Connect/Reconnect to use it.";
    emit cameraTypeChanged();
    if (m_cameraType == QLatin1String("Webcam"))
        scanWebcams();
}

void CameraController::setAfEnabled(bool enabled)
{
    if (enabled == m_afEnabled)
        return;
    m_afEnabled = enabled;
    emit afEnabledChanged(enabled);
}

// ---- helpers ----

void CameraController::writePlatformSetting(const QString &key, const QVariant &value)
{
    CAMERA_PLATFORM_SETTINGS(settings);
    settings.setValue(key, value);
}

qint64 CameraController::nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// The mutex is released before the signals go out, so a slot that runs directly can call
// lastError(), which takes the same mutex.
void CameraController::setLastErrorAndReport(const QString &message)
{
    {
        QMutexLocker locker(&m_textMutex);
        m_lastError = message;
    }
    emit error(message);
    emit lastErrorChanged();
}

void CameraController::setCameraModelText(const QString &model)
{
    QMutexLocker locker(&m_textMutex);
    m_cameraModel = model;
}

// Stores without signalling. Callers follow it with emitTextChanged(), when the mutex is free
// again and slots may read the properties.
void CameraController::storeText(TextProperty which, const QString &text)
{
    QMutexLocker locker(&m_textMutex);
    switch (which) {
    case TextProperty::Iso:
        m_iso = text;
        break;
    case TextProperty::Aperture:
        m_aperture = text;
        break;
    case TextProperty::ShutterSpeed:
        m_shutterSpeed = text;
        break;
    case TextProperty::WhiteBalance:
        m_whiteBalance = text;
        break;
    case TextProperty::ExposureCompensation:
        m_exposureCompensation = text;
        break;
    case TextProperty::ColorTemperature:
        m_colorTemperature = text;
        break;
    }
}

void CameraController::emitTextChanged(TextProperty which, const QString &text)
{
    switch (which) {
    case TextProperty::Iso:
        emit currentIsoChanged(text);
        break;
    case TextProperty::Aperture:
        emit currentApertureChanged(text);
        break;
    case TextProperty::ShutterSpeed:
        emit currentShutterSpeedChanged(text);
        break;
    case TextProperty::WhiteBalance:
        emit currentWhiteBalanceChanged(text);
        break;
    case TextProperty::ExposureCompensation:
        emit currentExposureCompensationChanged(text);
        break;
    case TextProperty::ColorTemperature:
        emit currentColorTemperatureChanged(text);
        break;
    }
}

// Decides how camera work is done: a caller on the controller's thread must not wait for the
// camera, so its work is queued; a caller on another thread does the work itself.
bool CameraController::onControllerThread() const
{
    return QThread::currentThread() == thread();
}

// Queues a job behind the camera jobs already asked for. Once the destructor has begun, the job is
// dropped without a word, so a caller must not wait for it to run.
void CameraController::runOnCameraWorker(std::function<void()> task)
{
    if (m_destroying.load())
        return;
    m_cameraWorker->start([task = std::move(task)] {
        GuardedCameraSdk::Scope cameraCalls;
        task();
    });
}

void CameraController::disconnectCameraInBackground()
{
    runOnCameraWorker([this] {
        // Asked inside the job, not before queueing it: a job ahead in the queue may have opened
        // or closed the camera in the meantime.
        if (m_sdk->isConnected())
            m_sdk->disconnectCamera();
    });
}

bool CameraController::isInBootWindow() const
{
    // 0 means that no window is open. It closes by the clock, or when postBootRefresh() stores 0,
    // whichever comes first.
    const qint64 until = m_bootWindowUntilMs.load();
    return until != 0 && nowMs() < until;
}

// ---- connection ----

bool CameraController::connectToServer()
{
    // Blocks until the camera has answered, so connectAsync() runs it on the camera worker. A
    // failure at any step stores and reports its own message and returns false.
    qDebug() << "CameraController: Connecting to camera...";
    emit statusMessage(QStringLiteral("Connecting to camera..."));

    // Nothing is opened for a webcam at this point; connectAsync() starts its live view after this
    // returns true.
    if (m_cameraType == QLatin1String("Webcam")) {
        setCameraModelText(QStringLiteral("Webcam"));
        emit cameraModelChanged();
        emit statusMessage(QStringLiteral("Đã sẵn sàng webcam"));
        return true;
    }

    const bool comReady = CameraApp::comInitialize();
    qCDebug(CameraLog::com) << "CoInitializeEx result:"
                            << (comReady ? "initialized" : "already init / error");
    // COM is set up per thread, so it is undone on the same thread, on every way out, and only if
    // this call set it up. The guard is declared before the connect lock, so the lock is released
    // first and COM ends last.
    struct ComGuard
    {
        bool active;
        ~ComGuard()
        {
            if (active)
                CameraApp::comUninitialize();
        }
    } comGuard{comReady};

    // Keeps two connects, if called from different threads, from mixing their disconnect,
    // initialise and open steps.
    QMutexLocker connectLocker(&m_connectMutex);

    // An open session is closed first, so that the steps below start from a closed camera also
    // when this is a reconnect.
    if (m_sdk->isConnected()) {
        qDebug() << "CameraController: disconnecting previous session before re-connect";
        m_sdk->disconnectCamera();
    }
    if (!m_sdk->initialize()) {
        setLastErrorAndReport(QStringLiteral("Failed to initialize camera SDK"));
        return false;
    }
    m_sdk->setPreferredCameraType(m_cameraType.toStdString());

    std::vector<std::pair<std::string, std::string>> cameras;
    if (!m_sdk->listCameras(cameras)) {
        setLastErrorAndReport(QStringLiteral("Failed to enumerate cameras"));
        return false;
    }
    if (cameras.empty()) {
        setLastErrorAndReport(QStringLiteral("No cameras found"));
        return false;
    }
    if (cameras.size() > 1)
        qDebug() << "CameraController:" << int(cameras.size())
                 << "cameras detected — auto-selecting first.";
    if (!m_sdk->connectCamera(0)) {
        setLastErrorAndReport(QStringLiteral("Failed to connect to camera"));
        return false;
    }
    setCameraModelText(QString::fromStdString(m_sdk->getCameraModel()));
    emit cameraModelChanged();
    const QString sdkName = QString::fromStdString(m_sdk->sdkName());
    qDebug() << "CameraController: connected via" << sdkName << "SDK";

    // The result is not looked at: a camera whose lists cannot be read yet still counts as
    // connected, and a Canon camera is read again after the boot window.
    readCameraPropertyLists();

    if (sdkName == QLatin1String("Canon")) {
        // From now until the window ends, the watchdog keeps quiet about a lost connection while
        // this one settles. Other SDKs get no window and no second reading.
        m_bootWindowUntilMs.store(nowMs() + kBootWindowMs);
        // The timer must live on the controller's thread, whichever thread connects.
        QMetaObject::invokeMethod(
            this,
            [this] { QTimer::singleShot(kBootWindowMs, this, &CameraController::postBootRefresh); },
            Qt::QueuedConnection);
    }

    m_sdk->setImageQuality(kImageQualityLargeFineJpeg);
    qDebug() << "CameraController: Forced image quality to JPEG Large Fine (0x0013ff0f)";
    emit statusMessage(QStringLiteral("Connected: ") + cameraModel());
    return true;
}

void CameraController::reportCameraLost()
{
    // The exchange lets only one caller see true: the watchdog and postBootRefresh() may both find
    // the camera gone, but the loss is announced once.
    if (!m_cameraConnected.exchange(false))
        return;
    qWarning() << "CameraController: the camera is gone (its disconnect came while the "
                  "connection was still settling)";
    emit isConnectedChanged();
    emit statusMessage(QStringLiteral("✗ Camera disconnected"));
}

void CameraController::postBootRefresh()
{
    // Closed before the check below, so that from here on the watchdog reports a loss again.
    m_bootWindowUntilMs.store(0);
    // A disconnect during the boot window was ignored: a camera gone by now is reported.
    if (!m_isConnecting.load() && !m_sdk->isConnected())
        reportCameraLost();
    // The refresh reads and writes the camera: on the camera worker, never on the GUI thread.
    runOnCameraWorker([this] {
        // Looked at again, because the camera may have gone while this job waited in the queue.
        if (!m_sdk->isConnected())
            return;
        // A valid snapshot with another mode, say 0 for Auto, is switched to 9 before the lists
        // are read, so that the reading can already show the new mode. A snapshot that is not
        // valid says nothing about the mode, so nothing is written.
        const CameraSettingsSnapshot snapshot = m_sdk->getCurrentSettings();
        if (snapshot.valid && snapshot.whiteBalance != uint32_t(kWhiteBalanceColorTemp))
            m_sdk->setWhiteBalance(kWhiteBalanceColorTemp);
        qDebug() << "CameraController: Canon post-boot-window property refresh...";
        readCameraPropertyLists();
    });
}

void CameraController::connectAsync()
{
    // Callers on other threads (the hot-plug notification, the HTTP bridge) hand the request
    // to the controller's thread: stopping live view from a camera-library thread could make
    // that thread wait for itself.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, &CameraController::connectAsync, Qt::QueuedConnection);
        return;
    }
    if (m_destroying.load())
        return;
    // The exchange tests and claims in one step, so only one connect is under way. The flag comes
    // down in the call queued at the end of the job, after a failure as well as a success.
    if (m_isConnecting.exchange(true)) {
        qDebug() << "CameraController::connectAsync: already in progress, ignoring";
        return;
    }
    qDebug() << "CameraController::connectAsync: starting background connect for" << m_cameraType;
    emit isConnectingChanged();
    // The camera's live view is stopped on the camera worker, where it is known whether a
    // start asked just before has run; the webcam's on this thread.
    if (m_cameraType != QLatin1String("Webcam"))
        runOnCameraWorker([this] { stopCameraLiveView(); });
    else if (m_liveViewActive.load())
        stopLiveView();

    // On the camera worker, behind a stop asked just before; the camera's live view starts
    // there too, right after the connect, while the webcam paths start on the GUI thread.
    runOnCameraWorker([this] {
        // The call that ends the connect is posted after the ones connectToServer() posts, so
        // connectFinished is emitted when the property lists just read have been applied.
        const bool ok = connectToServer();
        if (ok) {
            if (m_cameraType == QLatin1String("Webcam") || m_useWebcamLiveView)
                QMetaObject::invokeMethod(
                    this, [this] { startLiveView(); }, Qt::QueuedConnection);
            else
                startCameraLiveView();
        }
        QMetaObject::invokeMethod(
            this,
            [this, ok] {
                // Cleared before the signals, so that a slot which asks for another connect is not
                // turned away as already in progress.
                m_isConnecting.store(false);
                emit isConnectingChanged();
                emit connectFinished(ok);
                // After a failure the attempt count stays, and the watchdog's pauses go on
                // growing.
                if (ok)
                    resetBackOff();
            },
            Qt::QueuedConnection);
    });
}

// A new interval restarts a running timer, so the next watchdog tick comes a full 5 s from here.
void CameraController::resetBackOff()
{
    m_reconnectAttempts = 0;
    m_watchdogTimer->setInterval(kWatchdogBaseMs);
}

void CameraController::backOffStep()
{
    const int n = m_reconnectAttempts;
    m_reconnectAttempts = n + 1;
    // Attempts counted from 0 give pauses of 5, 10, 20 and 40 s, and 40 s from then on. The test
    // also keeps the shift small, however long the camera stays away.
    const int interval = n < 4 ? kWatchdogBaseMs * (1 << n) : kWatchdogMaxMs;
    m_watchdogTimer->setInterval(interval);
}

void CameraController::onWatchdogTimeout()
{
    // With the dial off M the camera is disconnected on purpose and the retry timer looks after
    // it; a reconnect from here would work against that.
    if (m_cameraInVideoMode)
        return;
    if (m_cameraType != QLatin1String("Webcam")) {
        if (m_sdk->isConnected()) {
            // The camera may have come back by another way than the watchdog, such as hot-plug, so
            // the back-off ends here too.
            if (m_reconnectAttempts > 0)
                resetBackOff();
            const qint64 last = m_lastFrameMs.load();
            // A last-frame time of 0 gives nothing to measure from, so live view without a
            // recorded frame is not taken as stuck. Live view from a webcam says nothing about the
            // camera and is left out.
            if (m_liveViewActive.load() && !m_useWebcamLiveView && last > 0) {
                const qint64 elapsed = nowMs() - last;
                if (elapsed > kEvfStuckMs) {
                    qWarning() << "CameraController: EVF stuck — no frame for" << elapsed / 1000
                               << "s — forcing live view restart";
                    // The restart is a full reconnect: connectAsync() closes the session, opens it
                    // again and starts live view when that succeeds.
                    stopLiveView();
                    connectAsync();
                }
            }
            return;
        }
        // During a connect the SDK may well report no connection; that is neither a loss nor
        // another failed attempt.
        if (m_isConnecting.load())
            return;
        // Inside the boot window only the report is held back; the reconnect below is still tried.
        if (!isInBootWindow())
            reportCameraLost();
        // The step comes before the attempt, so the longer pause already holds if the attempt
        // fails; a success sets it back.
        backOffStep();
        qDebug() << "CameraController: Watchdog detected disconnection, attempting reconnect"
                 << "(attempt" << m_reconnectAttempts << ", next in" << m_watchdogTimer->interval()
                 << "ms)";
        connectAsync();
        return;
    }
    if (webcamRunning()) {
        if (m_reconnectAttempts > 0)
            resetBackOff();
        return;
    }
    if (m_isConnecting.load())
        return;
    // The webcam shares the attempt count and the pauses with the camera path above.
    backOffStep();
    qDebug() << "CameraController: Webcam watchdog — attempting reconnect"
             << "(attempt" << m_reconnectAttempts << ", next in" << m_watchdogTimer->interval()
             << "ms)";
    connectAsync();
}

void CameraController::handleAEModeChanged(int aeModeRaw)
{
    // A mode that arrives after the connection was reported lost is ignored, and the last known
    // mode stays.
    if (!m_cameraConnected.load())
        return;
    if (aeModeRaw != m_cameraAEMode) {
        m_cameraAEMode = aeModeRaw;
        emit cameraAEModeChanged();
    }
    // Only 3, manual, counts as the right dial position; every other value, such as 1 or 20, is
    // treated as video mode.
    const bool videoMode = aeModeRaw != kAEModeManual;
    if (videoMode == m_cameraInVideoMode)
        return;
    m_cameraInVideoMode = videoMode;
    emit cameraInVideoModeChanged();
    if (videoMode) {
        qWarning().noquote() << "CameraController: Mode dial không phải M (AEMode=0x"
                                    + QString::number(aeModeRaw, 16) + ")";
        if (m_liveViewActive.load())
            stopLiveView();
        // The zero timer lets this handler return before the camera is closed. If the dial is back
        // on M by then, the check drops both the disconnect and the retry timer.
        QTimer::singleShot(0, this, [this] {
            if (!m_cameraInVideoMode)
                return;
            disconnectCameraInBackground();
            startModeRetryTimer();
        });
        return;
    }
    qDebug() << "CameraController: Mode dial → M";
    // Back on M the retry timer has nothing left to do; if it went on, its next tick would only
    // stop it.
    if (m_modeRetryTimer && m_modeRetryTimer->isActive())
        m_modeRetryTimer->stop();
    if (m_liveViewActive.load())
        return;
    // Gives the camera half a second after the dial has moved before live view is asked for.
    QTimer::singleShot(kLiveViewAfterDialMs, this, [this] { startLiveView(); });
}

void CameraController::startModeRetryTimer()
{
    // Made on first use and then kept. An active timer is not started again, so repeated mode
    // reports do not keep pushing its next tick away.
    if (!m_modeRetryTimer) {
        m_modeRetryTimer = new QTimer(this);
        m_modeRetryTimer->setObjectName(QStringLiteral("modeRetryTimer"));
        m_modeRetryTimer->setInterval(kModeRetryMs);
        connect(m_modeRetryTimer, &QTimer::timeout, this, &CameraController::onModeRetryTimeout);
    }
    if (!m_modeRetryTimer->isActive())
        m_modeRetryTimer->start();
}

void CameraController::onModeRetryTimeout()
{
    if (!m_cameraInVideoMode) {
        if (m_modeRetryTimer && m_modeRetryTimer->isActive())
            m_modeRetryTimer->stop();
        return;
    }
    if (m_isConnecting.load())
        return;
    // The ticks alternate while the dial is off M: one connects so that the camera can report its
    // mode, and a later one closes that session to try afresh. handleAEModeChanged() ends this
    // when it sees M.
    if (!m_sdk->isConnected()) {
        qDebug() << "CameraController: Mode retry — connectAsync()";
        connectAsync();
    } else {
        disconnectCameraInBackground();
    }
}

// ---- exposure ----

bool CameraController::applyText(TextProperty which, const QString &logPrefix,
                                 const QString &argument, const QString &progress,
                                 std::function<bool()> call)
{
    // Done before any way out, so a call that fails without queueing anything leaves
    // m_lastRequestId at 0 and not at the number of an older request.
    forgetLastRequest();
    qDebug() << logPrefix << argument;
    if (!m_sdk->isConnected()) {
        emit error(QStringLiteral("Camera not connected"));
        return false;
    }
    emit statusMessage(progress.arg(argument));
    // A refused value leaves the text as it was.
    return runCameraRequest(std::move(call), [this, which, argument](bool ok) {
        if (!ok)
            return;
        // Runs only when the camera has accepted the value. The text is stored as the caller wrote
        // it, not read back from the camera.
        storeText(which, argument);
        emitTextChanged(which, argument);
    });
}

void CameraController::forgetLastRequest()
{
    // Only the controller's thread touches the number; requests from other threads get none, so
    // they have nothing to forget.
    if (onControllerThread())
        m_lastRequestId = 0;
}

// Has two meanings of true. On the controller's thread the work is queued, and true says only that
// it was taken on; the outcome comes with requestFinished. On another thread work and done run
// right here, the returned value is the outcome itself, and no number or signal is given.
bool CameraController::runCameraRequest(std::function<bool()> work, std::function<void(bool)> done)
{
    if (!onControllerThread()) {
        const bool ok = work();
        if (done)
            done(ok);
        return ok;
    }
    if (m_destroying.load())
        return false;
    // Wraps from the largest int to 1, which avoids an overflow and keeps 0 free to mean that no
    // request was queued.
    m_nextRequestId = m_nextRequestId == std::numeric_limits<int>::max() ? 1 : m_nextRequestId + 1;
    const int id = m_nextRequestId;
    // Set before the job is queued. The answer arrives through the event loop, so the caller can
    // still read the number before requestFinished for it is emitted.
    m_lastRequestId = id;
    runOnCameraWorker([this, id, work = std::move(work), done = std::move(done)] {
        const bool ok = work();
        // Results come back in the order asked: the worker is one thread and the queued calls
        // keep their order.
        QMetaObject::invokeMethod(
            this,
            [this, id, ok, done] {
                if (done)
                    done(ok);
                emit requestFinished(id, ok);
            },
            Qt::QueuedConnection);
    });
    return true;
}

// "400" sends 400, while "Auto" is not a number and sends 0; once accepted, the property shows the
// text as given, "Auto".
bool CameraController::setIso(const QString &iso)
{
    return applyText(TextProperty::Iso, QStringLiteral("CameraController: Setting ISO to"), iso,
                     QStringLiteral("Setting ISO to %1..."),
                     [this, iso] { return m_sdk->setISO(intOrZero(iso)); });
}

bool CameraController::setAperture(const QString &aperture)
{
    return applyText(TextProperty::Aperture,
                     QStringLiteral("CameraController: Setting Aperture to"), aperture,
                     QStringLiteral("Setting Aperture to %1..."),
                     [this, aperture] { return m_sdk->setAperture(aperture.toStdString()); });
}

bool CameraController::setShutterSpeed(const QString &speed)
{
    return applyText(TextProperty::ShutterSpeed,
                     QStringLiteral("CameraController: Setting Shutter Speed to"), speed,
                     QStringLiteral("Setting Shutter Speed to %1..."),
                     [this, speed] { return m_sdk->setShutterSpeed(speed.toStdString()); });
}

// Reads the text in three steps: a name from the table, then the form "WB 0x" with a hexadecimal
// code, then a plain number. The code is worked out inside the job, so a text that fits none of
// them is not refused here.
bool CameraController::setWhiteBalance(const QString &wb)
{
    return applyText(
        TextProperty::WhiteBalance, QStringLiteral("CameraController: Setting White Balance to"),
        wb, QStringLiteral("Setting WB to %1..."), [this, wb] {
            int code = -1;
            for (const WhiteBalanceRow &row : kWhiteBalanceRows) {
                if (wb == QString::fromUtf8(row.text)) {
                    code = row.code;
                    break;
                }
            }
            // The prefix is five characters long, so "WB 0x0f" leaves "0f", which is 15, the code
            // of "AWB White".
            if (code < 0 && wb.startsWith(QLatin1String("WB 0x"), Qt::CaseInsensitive)) {
                bool ok = false;
                const int value = wb.mid(5).toInt(&ok, 16);
                if (ok)
                    code = value;
            }
            // "17" passes as 17; text that is no number ends as 0, the code of "Auto".
            if (code < 0)
                code = intOrZero(wb);
            return m_sdk->setWhiteBalance(code);
        });
}

// The names of the table come first: "-2/3" sends -5. Otherwise the text is taken as a code and
// not as stops: "8" sends 8, the same as "+1", and "0.5" sends 0.
bool CameraController::setExposureCompensation(const QString &ev)
{
    return applyText(TextProperty::ExposureCompensation,
                     QStringLiteral("CameraController: Setting exposure compensation to"), ev,
                     QStringLiteral("Setting EV to %1..."), [this, ev] {
                         int code = 0;
                         bool found = false;
                         for (const ExposureRow &row : kExposureRows) {
                             if (ev == QLatin1String(row.text)) {
                                 code = row.code;
                                 found = true;
                                 break;
                             }
                         }
                         if (!found)
                             code = intOrZero(ev);
                         return m_sdk->setExposureCompensation(code);
                     });
}

// The number must come without its unit: "5600" sends 5600, but "5600K" would send 0.
bool CameraController::setColorTemperature(const QString &kelvin)
{
    return applyText(TextProperty::ColorTemperature,
                     QStringLiteral("CameraController: Setting color temperature to"), kelvin,
                     QStringLiteral("Setting CT to %1K..."),
                     [this, kelvin] { return m_sdk->setColorTemperature(intOrZero(kelvin)); });
}

bool CameraController::setCompressionSetting(const QString &quality)
{
    forgetLastRequest();
    qDebug() << "CameraController: Setting compression to" << quality;
    if (!m_sdk->isConnected()) {
        emit error(QStringLiteral("Camera not connected"));
        return false;
    }
    // Read as a decimal number, so the code has to be written that way; a text starting with "0x"
    // gives 0. No property holds the quality, so there is nothing to do on completion.
    const uint32_t code = uint32_t(intOrZero(quality));
    return runCameraRequest([this, code] { return m_sdk->setImageQuality(code); }, {});
}

bool CameraController::setCameraParameter(const QString &param, const QString &value)
{
    forgetLastRequest();
    qDebug() << "CameraController: Setting parameter" << param << "=" << value;
    // The names must match exactly. An unknown one returns false with no error signal and no
    // request number; exposure compensation and colour temperature have no name here.
    if (param == QLatin1String("iso"))
        return setIso(value);
    if (param == QLatin1String("aperture"))
        return setAperture(value);
    if (param == QLatin1String("shutter"))
        return setShutterSpeed(value);
    if (param == QLatin1String("wb"))
        return setWhiteBalance(value);
    return false;
}

// The value is not returned: it is stored as a text and sent with that text's change signal, once
// the camera has answered. An invalid snapshot leaves the text as it was.
bool CameraController::snapshotGetter(TextProperty which)
{
    forgetLastRequest();
    // Without an open camera the snapshot is not valid: nothing to ask.
    if (onControllerThread() && !m_sdk->isConnected())
        return false;
    // Shared by the job that fills it on the worker and the completion that reads it later on the
    // controller's thread, as this function has returned by then. The completion is posted after
    // the write, so the two do not overlap.
    auto snapshot = std::make_shared<CameraSettingsSnapshot>();
    return runCameraRequest(
        [this, snapshot] {
            *snapshot = m_sdk->getCurrentSettings();
            return snapshot->valid != 0;
        },
        [this, which, snapshot](bool ok) {
            if (ok)
                applySnapshot(which, *snapshot);
        });
}

void CameraController::applySnapshot(TextProperty which, const CameraSettingsSnapshot &snapshot)
{
    uint32_t value = 0;
    switch (which) {
    case TextProperty::Iso:
        value = snapshot.iso;
        break;
    case TextProperty::Aperture:
        value = snapshot.aperture;
        break;
    case TextProperty::ShutterSpeed:
        value = snapshot.shutterSpeed;
        break;
    case TextProperty::WhiteBalance:
        value = snapshot.whiteBalance;
        break;
    case TextProperty::ExposureCompensation:
        value = snapshot.exposureCompensation;
        break;
    case TextProperty::ColorTemperature:
        value = snapshot.colorTemperature;
        break;
    }
    // The text is the camera's number in decimal, not a name from the tables: a white balance of 9
    // becomes "9", where the setter would have stored "Color Temp".
    const QString text = QString::number(value);
    storeText(which, text);
    emitTextChanged(which, text);
}

bool CameraController::getCurrentIso()
{
    return snapshotGetter(TextProperty::Iso);
}
bool CameraController::getCurrentAperture()
{
    return snapshotGetter(TextProperty::Aperture);
}
bool CameraController::getCurrentShutterSpeed()
{
    return snapshotGetter(TextProperty::ShutterSpeed);
}
bool CameraController::getCurrentWhiteBalance()
{
    return snapshotGetter(TextProperty::WhiteBalance);
}
bool CameraController::getCurrentExposureCompensation()
{
    return snapshotGetter(TextProperty::ExposureCompensation);
}
bool CameraController::getCurrentColorTemperature()
{
    return snapshotGetter(TextProperty::ColorTemperature);
}

// Returns true whatever happens. Without a camera no signal follows and the request number stays
// 0; with one, requestFinished tells whether the snapshot was valid.
bool CameraController::getAllCameraProperties()
{
    forgetLastRequest();
    if (onControllerThread() && !m_sdk->isConnected())
        return true;
    // One reading of the camera serves the six texts: a camera that stops answering costs one
    // call limit, not six.
    auto snapshot = std::make_shared<CameraSettingsSnapshot>();
    runCameraRequest(
        [this, snapshot] {
            *snapshot = m_sdk->getCurrentSettings();
            return snapshot->valid != 0;
        },
        [this, snapshot](bool ok) {
            if (!ok)
                return;
            for (TextProperty which :
                 {TextProperty::Iso, TextProperty::Aperture, TextProperty::ShutterSpeed,
                  TextProperty::WhiteBalance, TextProperty::ExposureCompensation,
                  TextProperty::ColorTemperature})
                applySnapshot(which, *snapshot);
        });
    return true;
}

// On the controller's thread true means that the reading was queued; on another thread it means
// that at least one list was read.
bool CameraController::fetchCameraPropertyLists()
{
    forgetLastRequest();
    if (!m_sdk->isConnected())
        return false;
    if (onControllerThread()) {
        runCameraRequest([this] { return readCameraPropertyLists(); }, {});
        return true;
    }
    return readCameraPropertyLists();
}

// What one reading of the camera's property lists found; taken on the camera worker, applied
// to the properties on the controller's thread.
struct CameraController::PropertyListsReading
{
    // One list with its current value. While read is false the property keeps what it had, so a
    // failed reading does not empty a list that was good before.
    struct List
    {
        List(TextProperty property)
            : which(property)
        {
        }

        TextProperty which;
        bool read = false;
        QStringList values;
        QString current;
    };
    // Colour temperature is not among them: applyPropertyLists() makes that list itself and takes
    // the current value from the snapshot.
    List lists[5] = {{TextProperty::Iso},
                     {TextProperty::ShutterSpeed},
                     {TextProperty::Aperture},
                     {TextProperty::WhiteBalance},
                     {TextProperty::ExposureCompensation}};
    CameraSettingsSnapshot snapshot;
    uint32_t pictureStyle = 0;
    bool shiftRead = false;
    int32_t shiftBa = 0;
    int32_t shiftMg = 0;
};

// Waits for the camera several times, so it belongs on the camera worker. It only collects; the
// properties change in applyPropertyLists().
bool CameraController::readCameraPropertyLists()
{
    if (!m_sdk->isConnected())
        return false;
    qDebug() << "CameraController: Fetching property lists from camera...";

    auto reading = std::make_shared<PropertyListsReading>();
    bool anyRead = false;
    for (PropertyListsReading::List &entry : reading->lists) {
        uint32_t propertyId = kPropertyIso;
        switch (entry.which) {
        case TextProperty::Iso:
            propertyId = kPropertyIso;
            break;
        case TextProperty::ShutterSpeed:
            propertyId = kPropertyShutterSpeed;
            break;
        case TextProperty::Aperture:
            propertyId = kPropertyAperture;
            break;
        case TextProperty::WhiteBalance:
            propertyId = kPropertyWhiteBalance;
            break;
        case TextProperty::ExposureCompensation:
            propertyId = kPropertyExposureCompensation;
            break;
        case TextProperty::ColorTemperature:
            continue;
        }
        std::vector<std::string> values;
        std::string current;
        // A property the camera does not give is passed over and the others are still read; one
        // success is enough for a true result.
        if (!m_sdk->getPropertyValues(propertyId, values, current))
            continue;
        anyRead = true;
        entry.read = true;
        for (const std::string &value : values)
            entry.values << QString::fromStdString(value);
        entry.current = QString::fromStdString(current);
    }
    reading->snapshot = m_sdk->getCurrentSettings();
    reading->pictureStyle = m_sdk->getPictureStyle();
    reading->shiftRead = m_sdk->getWBShift(reading->shiftBa, reading->shiftMg);

    // The properties change on the controller's thread only, after the camera has answered.
    if (onControllerThread())
        applyPropertyLists(*reading);
    else
        QMetaObject::invokeMethod(
            this, [this, reading] { applyPropertyLists(*reading); }, Qt::QueuedConnection);
    // The apply call was posted before runCameraRequest() posts its completion, so requestFinished
    // is emitted when the new lists are already in place.
    return anyRead;
}

void CameraController::applyPropertyLists(const PropertyListsReading &reading)
{
    for (const PropertyListsReading::List &entry : reading.lists) {
        if (!entry.read)
            continue;
        QStringList list = entry.values;
        QString text = entry.current;
        switch (entry.which) {
        case TextProperty::Iso: {
            list.removeAll(QStringLiteral("Auto"));
            bool ok = false;
            const int number = text.toInt(&ok);
            // The display needs a number. With the choices "Auto", "100", "200" and the current
            // value "Auto", the list becomes "100", "200" and the text "100"; with no choices left
            // it is "400". The camera itself is not changed.
            if (text == QLatin1String("Auto") || !ok || number == 0) {
                text = list.isEmpty() ? QStringLiteral("400") : list.first();
                qWarning() << "CameraController: Auto ISO — display showing" << text;
            }
            {
                QMutexLocker locker(&m_textMutex);
                m_isoList = list;
                m_iso = text;
            }
            emit isoListChanged(list);
            emit currentIsoChanged(text);
            break;
        }
        case TextProperty::ShutterSpeed:
            // Only the choices lose "bulb"; if the camera is set to it, the current text still
            // says so.
            list.removeAll(QStringLiteral("bulb"));
            {
                QMutexLocker locker(&m_textMutex);
                m_shutterSpeedList = list;
                m_shutterSpeed = text;
            }
            emit shutterSpeedListChanged(list);
            emit currentShutterSpeedChanged(text);
            break;
        case TextProperty::Aperture: {
            // The block of this case closes before the signals below, so the mutex is free when
            // the slots run.
            QMutexLocker locker(&m_textMutex);
            m_apertureList = list;
            m_aperture = text;
        }
            emit apertureListChanged(list);
            emit currentApertureChanged(text);
            break;
        case TextProperty::WhiteBalance:
            // Both automatic modes leave the choices, but a camera standing on one of them still
            // shows it as the current text.
            list.removeAll(QStringLiteral("Auto"));
            list.removeAll(QStringLiteral("AWB White"));
            {
                QMutexLocker locker(&m_textMutex);
                m_whiteBalanceList = list;
                m_whiteBalance = text;
            }
            emit whiteBalanceListChanged(list);
            emit currentWhiteBalanceChanged(text);
            break;
        case TextProperty::ExposureCompensation: {
            QMutexLocker locker(&m_textMutex);
            m_exposureCompensationList = list;
            m_exposureCompensation = text;
        }
            emit exposureCompensationListChanged(list);
            emit currentExposureCompensationChanged(text);
            break;
        case TextProperty::ColorTemperature:
            break;
        }
    }

    bool fillTemperatures = false;
    QStringList temperatures;
    {
        QMutexLocker locker(&m_textMutex);
        // Filled by the first reading and then left alone: 2500 to 10000 in steps of 100, which
        // makes 76 entries. The signal waits until the mutex is released.
        if (m_colorTemperatureList.isEmpty()) {
            for (int kelvin = 2500; kelvin <= 10000; kelvin += 100)
                m_colorTemperatureList << QString::number(kelvin);
            temperatures = m_colorTemperatureList;
            fillTemperatures = true;
        }
    }
    if (fillTemperatures)
        emit colorTemperatureListChanged(temperatures);

    if (reading.snapshot.valid)
        applySnapshot(TextProperty::ColorTemperature, reading.snapshot);

    const uint32_t style = reading.pictureStyle;
    // A style of 0 is taken as no answer and keeps the old one; an unchanged style gives no
    // signal.
    if (style != 0 && int(style) != m_pictureStyle) {
        m_pictureStyle = int(style);
        emit pictureStyleChanged();
    }
    if (reading.shiftRead && (reading.shiftBa != m_wbShiftBa || reading.shiftMg != m_wbShiftMg)) {
        m_wbShiftBa = reading.shiftBa;
        m_wbShiftMg = reading.shiftMg;
        emit wbShiftChanged();
    }
    qDebug() << "CameraController: fetchCameraPropertyLists done:"
             << "ISO" << isoList().size() << "Tv" << shutterSpeedList().size() << "Av"
             << apertureList().size() << "WB" << whiteBalanceList().size() << "EV"
             << exposureCompensationList().size();
}

bool CameraController::setPictureStyle(int style)
{
    forgetLastRequest();
    // Without a camera this returns false and emits no error, unlike the exposure setters.
    if (!m_sdk->isConnected())
        return false;
    return runCameraRequest([this, style] { return m_sdk->setPictureStyle(style); },
                            [this, style](bool ok) {
                                if (!ok)
                                    return;
                                m_pictureStyle = style;
                                emit pictureStyleChanged();
                            });
}

bool CameraController::setWBShift(int ba, int mg)
{
    forgetLastRequest();
    if (!m_sdk->isConnected())
        return false;
    // Limited to -9 to 9 on both axes: 12 becomes 9 and -20 becomes -9. The limited values are
    // what is sent, and also what is stored, so the properties match what the camera accepted.
    const int clampedBa = std::clamp(ba, -9, 9);
    const int clampedMg = std::clamp(mg, -9, 9);
    return runCameraRequest([this, clampedBa,
                             clampedMg] { return m_sdk->setPropertyRaw(clampedBa, clampedMg); },
                            [this, clampedBa, clampedMg](bool ok) {
                                if (!ok)
                                    return;
                                m_wbShiftBa = clampedBa;
                                m_wbShiftMg = clampedMg;
                                emit wbShiftChanged();
                            });
}

// There is no connection check here or in acquireUILock(): the SDK's own result decides. On the
// controller's thread that result comes with requestFinished, and true here means only that the
// call was queued.
bool CameraController::releaseUILock()
{
    forgetLastRequest();
    return runCameraRequest([this] { return m_sdk->releaseUILock(); }, {});
}

bool CameraController::acquireUILock()
{
    forgetLastRequest();
    return runCameraRequest([this] { return m_sdk->acquireUILock(); }, {});
}
