#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QImage>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class CameraEventBridge;
struct CameraSettingsSnapshot;
class GuardedCameraSdk;
class ICameraSDK;
class LiveViewImageProvider;
class QThreadPool;
class QTimer;
class WebcamLiveView;

// One decoded live-view frame waiting for its recording writer. It carries its destination so
// that a frame always lands in the recording it was taken for.
struct RecordedFrame
{
    QImage image;
    qint64 elapsedMs = 0;
    int index = 0;
    QString folder;
    QString manifestPath;
};

// One recording channel (slot or timelapse). The GUI thread starts and stops recordings, the
// decode thread offers frames, the channel's writer thread writes them. `mutex` guards every
// member below it; the two flags are atomics read without it.
struct RecordingChannel
{
    std::atomic<bool> recording{false};
    std::thread writerThread;
    std::atomic<bool> writerRunning{false};

    std::mutex mutex;
    std::condition_variable condition;
    std::deque<RecordedFrame> queue;
    QString folder;
    QString manifestPath;
    int nextIndex = 0;
    QElapsedTimer clock;
    int intervalMs = 66;
    qint64 lastTakenMs = -1;
    // The writer holds a taken frame outside the lock; a new start waits for it (frameWritten)
    // so that a frame of a previous take never lands in a folder that was just recreated.
    bool frameInHand = false;
    std::condition_variable frameWritten;
};

// The one object through which the UI and the local HTTP bridge reach the camera: connection
// with reconnect and watchdogs, exposure settings, live-view decoding for the "live" image
// provider, capture with its watchdog, slot and timelapse recordings, and the webcam path.
class CameraController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged)
    Q_PROPERTY(bool isLiveViewActive READ isLiveViewActive NOTIFY isLiveViewActiveChanged)
    Q_PROPERTY(QString cameraModel READ cameraModel NOTIFY cameraModelChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged)
    Q_PROPERTY(QString cameraType READ cameraType WRITE setCameraType NOTIFY cameraTypeChanged)
    Q_PROPERTY(QStringList availableSources READ availableSources CONSTANT)
    Q_PROPERTY(bool isConnecting READ isConnecting NOTIFY isConnectingChanged)
    Q_PROPERTY(int liveViewFps READ liveViewFps NOTIFY liveViewFpsChanged)
    Q_PROPERTY(bool useWebcamLiveView READ useWebcamLiveView NOTIFY useWebcamLiveViewChanged)
    Q_PROPERTY(QStringList webcamList READ webcamList NOTIFY webcamListChanged)
    Q_PROPERTY(int selectedWebcamIndex READ selectedWebcamIndex NOTIFY selectedWebcamIndexChanged)
    Q_PROPERTY(int webcamCaptureIndex READ webcamCaptureIndex NOTIFY webcamCaptureIndexChanged)
    Q_PROPERTY(bool mirrorMode READ mirrorMode WRITE setMirrorMode NOTIFY mirrorModeChanged)
    Q_PROPERTY(bool afEnabled READ afEnabled WRITE setAfEnabled NOTIFY afEnabledChanged)
    Q_PROPERTY(int frameDropCount READ frameDropCount NOTIFY frameDropCountChanged)
    Q_PROPERTY(int bufferHealth READ bufferHealth NOTIFY bufferHealthChanged)
    Q_PROPERTY(bool cameraInVideoMode READ cameraInVideoMode NOTIFY cameraInVideoModeChanged)
    Q_PROPERTY(int cameraAEMode READ cameraAEMode NOTIFY cameraAEModeChanged)
    Q_PROPERTY(QString iso READ iso WRITE setIso NOTIFY currentIsoChanged)
    Q_PROPERTY(QStringList isoList READ isoList NOTIFY isoListChanged)
    Q_PROPERTY(QString aperture READ aperture WRITE setAperture NOTIFY currentApertureChanged)
    Q_PROPERTY(QStringList apertureList READ apertureList NOTIFY apertureListChanged)
    Q_PROPERTY(QString shutterSpeed READ shutterSpeed WRITE setShutterSpeed NOTIFY
                   currentShutterSpeedChanged)
    Q_PROPERTY(QStringList shutterSpeedList READ shutterSpeedList NOTIFY shutterSpeedListChanged)
    Q_PROPERTY(QString whiteBalance READ whiteBalance WRITE setWhiteBalance NOTIFY
                   currentWhiteBalanceChanged)
    Q_PROPERTY(QStringList whiteBalanceList READ whiteBalanceList NOTIFY whiteBalanceListChanged)
    Q_PROPERTY(QString exposureCompensation READ exposureCompensation WRITE setExposureCompensation
                   NOTIFY currentExposureCompensationChanged)
    Q_PROPERTY(QStringList exposureCompensationList READ exposureCompensationList NOTIFY
                   exposureCompensationListChanged)
    Q_PROPERTY(QString colorTemperature READ colorTemperature WRITE setColorTemperature NOTIFY
                   currentColorTemperatureChanged)
    Q_PROPERTY(QStringList colorTemperatureList READ colorTemperatureList NOTIFY
                   colorTemperatureListChanged)
    Q_PROPERTY(int pictureStyle READ pictureStyle NOTIFY pictureStyleChanged)
    Q_PROPERTY(int wbShiftBa READ wbShiftBa NOTIFY wbShiftChanged)
    Q_PROPERTY(int wbShiftMg READ wbShiftMg NOTIFY wbShiftChanged)
    // No capture is being shot, waits its turn or waits for its file: a capture asked now is
    // pressed at once (a countdown may wait for this, so that no shot fires after its count).
    Q_PROPERTY(bool captureReady READ captureReady NOTIFY captureReadyChanged)

public:
    // Uses the program's one camera adapter.
    explicit CameraController(QObject *parent = nullptr);
    // Uses the given camera interface (not owned; it must outlive the controller).
    explicit CameraController(ICameraSDK *sdk, QObject *parent = nullptr);
    ~CameraController() override;

    // Property getters (any thread).
    bool isConnected() const;
    bool isLiveViewActive() const;
    QString cameraModel() const;
    QString lastError() const;
    QString cameraType() const;
    QStringList availableSources() const;
    bool isConnecting() const { return m_isConnecting.load(); }
    int liveViewFps() const { return m_liveViewFps.load(); }
    bool useWebcamLiveView() const { return m_useWebcamLiveView; }
    QStringList webcamList() const { return m_webcamList; }
    int selectedWebcamIndex() const { return m_selectedWebcamIndex; }
    int webcamCaptureIndex() const { return m_webcamCaptureIndex; }
    bool mirrorMode() const { return m_mirrorMode.load(); }
    bool afEnabled() const { return m_afEnabled; }
    int frameDropCount() const { return m_frameDropCount; }
    int bufferHealth() const { return m_bufferHealth; }
    bool cameraInVideoMode() const { return m_cameraInVideoMode; }
    int cameraAEMode() const { return m_cameraAEMode; }
    QString iso() const;
    QStringList isoList() const;
    QString aperture() const;
    QStringList apertureList() const;
    QString shutterSpeed() const;
    QStringList shutterSpeedList() const;
    QString whiteBalance() const;
    QStringList whiteBalanceList() const;
    QString exposureCompensation() const;
    QStringList exposureCompensationList() const;
    QString colorTemperature() const;
    QStringList colorTemperatureList() const;
    int pictureStyle() const { return m_pictureStyle; }
    int wbShiftBa() const { return m_wbShiftBa; }
    int wbShiftMg() const { return m_wbShiftMg; }
    bool captureReady() const { return m_captureReady; }

    // Stores the "live" provider (not owned) and hands it on to the webcam view.
    void setLiveViewImageProvider(LiveViewImageProvider *provider);
    // The current live-view frame as JPEG (quality 85); empty before the first frame.
    Q_INVOKABLE QByteArray latestFrameJpeg() const;

    // Settings: the camera type used from the next connect on.
    Q_INVOKABLE void setCameraType(const QString &type);
    // Starts a background connection attempt unless one is already running.
    Q_INVOKABLE void connectAsync();

    // Webcam path.
    Q_INVOKABLE void scanWebcams();
    Q_INVOKABLE bool startWebcamLiveView(int deviceIndex);
    Q_INVOKABLE void stopWebcamLiveView();
    Q_INVOKABLE void setUseWebcamLiveView(bool use);
    Q_INVOKABLE void setWebcamCaptureIndex(int deviceIndex);

    // Live-view settings and viewers.
    Q_INVOKABLE void setMirrorMode(bool enabled);
    Q_INVOKABLE void setAfEnabled(bool enabled);
    Q_INVOKABLE void setMaxLiveViewWidth(int width);
    Q_INVOKABLE void setTargetLiveViewFps(int fps);
    Q_INVOKABLE void addLiveViewViewer();
    Q_INVOKABLE void removeLiveViewViewer();
    // The page shown next has no live view (the pages after the shots): once no page watches
    // it, live view stops at once instead of after the grace kept for page transitions. The
    // next viewer lifts this.
    Q_INVOKABLE void stopLiveViewOnceUnwatched();

    // Synchronous connect on the calling thread.
    Q_INVOKABLE bool connectToServer();
    // Camera live view: asked on the controller's thread, the camera work is queued to the
    // camera worker and the result arrives through isLiveViewActiveChanged / error (true means
    // the request was taken); on any other thread it runs there and returns the result.
    Q_INVOKABLE bool startLiveView();
    Q_INVOKABLE bool stopLiveView();
    // Live view asked by a client of the local API: it is the client's until the client stops
    // it, so it is never stopped for want of a page showing it.
    bool startLiveViewForClient();
    bool stopLiveViewForClient();
    // Starts one capture; the outcome arrives through captureCompleted/imageCaptured/error.
    // A capture asked while the camera is still busy with one waits its turn (the camera is
    // free again once it made the running capture's picture); when kMaxWaitingCaptures already
    // wait it is refused at once (error, false).
    // Without a session id the capture belongs to no guest's visit (the local API, a tool): its
    // file keeps the camera's name and counts for no session.
    Q_INVOKABLE bool takePicture();
    // A capture of the visit `sessionId`, bound to it now: its file is named and counted with
    // that session and kept in the folder set when it was asked (setSessionStoragePath),
    // whichever visit is current when it lands; it is reported by visitPhotoCaptured too.
    Q_INVOKABLE bool takePicture(const QString &sessionId);
    static constexpr int kMaxWaitingCaptures = 4;
    // The capture the last takePicture on the controller's thread started (1, 2, ...). Its
    // outcome arrives by captureShutterFired, photoCaptured and captureFailed with this number,
    // always after takePicture has returned.
    Q_INVOKABLE int lastCaptureId() const { return m_lastCaptureId; }

    // Recordings of live-view frames into numbered JPEGs with a manifest.
    Q_INVOKABLE void startSlotRecording(int slotIndex, const QString &sessionDir);
    Q_INVOKABLE void stopSlotRecording();
    Q_INVOKABLE void startTimelapseRecording(const QString &sessionDir);
    Q_INVOKABLE void stopTimelapseRecording();

    // Where captured files go, and the visit the booth serves now (for the log: a capture names
    // its session itself, see takePicture).
    Q_INVOKABLE void setSessionStoragePath(const QString &path);
    Q_INVOKABLE void setCurrentSessionId(const QString &sessionId);
    // The session a capture was asked for ("" when none, or once its photo came or it failed).
    Q_INVOKABLE QString captureSession(int captureId) const;

    // Exposure. Asked on the controller's thread, every call below that needs the camera is
    // queued to the camera worker, in the order asked: the result (true) means the request was
    // taken, the properties change and requestFinished(lastRequestId(), ok) is emitted on this
    // thread when the camera has answered. A refusal known at once (no camera) returns false.
    // On any other thread they wait for the camera and return its answer.
    Q_INVOKABLE bool setIso(const QString &iso);
    Q_INVOKABLE bool setAperture(const QString &aperture);
    Q_INVOKABLE bool setShutterSpeed(const QString &speed);
    Q_INVOKABLE bool setWhiteBalance(const QString &wb);
    Q_INVOKABLE bool setCompressionSetting(const QString &quality);
    Q_INVOKABLE bool setExposureCompensation(const QString &ev);
    Q_INVOKABLE bool setColorTemperature(const QString &kelvin);
    Q_INVOKABLE bool setCameraParameter(const QString &param, const QString &value);
    Q_INVOKABLE bool getCurrentIso();
    Q_INVOKABLE bool getCurrentAperture();
    Q_INVOKABLE bool getCurrentShutterSpeed();
    Q_INVOKABLE bool getCurrentWhiteBalance();
    Q_INVOKABLE bool getCurrentExposureCompensation();
    Q_INVOKABLE bool getCurrentColorTemperature();
    Q_INVOKABLE bool getAllCameraProperties();
    // On the controller's thread the reading is queued to the camera worker (the result is
    // whether a camera was connected to ask); elsewhere it reads at once.
    Q_INVOKABLE bool fetchCameraPropertyLists();
    Q_INVOKABLE bool setPictureStyle(int style);
    Q_INVOKABLE bool setWBShift(int ba, int mg);
    Q_INVOKABLE bool releaseUILock();
    Q_INVOKABLE bool acquireUILock();
    // The request the last call above on the controller's thread queued to the camera worker,
    // 0 when that call was answered at once.
    Q_INVOKABLE int lastRequestId() const { return m_lastRequestId; }

    // True once a controller shut down while the camera did not answer: calls are still stuck
    // in the camera library, whose own clean-up at process exit would wait for them.
    static bool cameraCallsLeftBehind();

    // Record interval of the slot channel (from record_target_fps).
    int slotRecordIntervalMs() const { return m_slotChannel.intervalMs; }

signals:
    void isConnectedChanged();
    void isLiveViewActiveChanged();
    void cameraModelChanged();
    void lastErrorChanged();
    void cameraTypeChanged();
    void isConnectingChanged();
    void connectFinished(bool success);
    void liveViewFpsChanged();
    void frameReady(const QImage &frame);
    void frameDropCountChanged();
    void bufferHealthChanged();
    void cameraInVideoModeChanged();
    void cameraAEModeChanged();
    void useWebcamLiveViewChanged();
    void webcamListChanged();
    void selectedWebcamIndexChanged();
    void webcamCaptureIndexChanged();
    void mirrorModeChanged(bool enabled);
    void afEnabledChanged(bool enabled);
    void error(const QString &message);
    void captureCompleted();
    void imageCaptured(const QString &path);
    // The same events for one capture by its number (lastCaptureId). A photo whose capture was
    // given up by the capture watchdog still comes as photoCaptured with that capture's number;
    // a photo no capture of ours asked for (the camera's own button) comes with 0.
    void captureShutterFired(int captureId);
    void photoCaptured(int captureId, const QString &path);
    // No photo will come for the capture (it was refused or failed), or the capture watchdog
    // gave up waiting for it (its photo may still come).
    void captureFailed(int captureId, const QString &message);
    // The photo of a capture asked for the visit `sessionId` (after photoCaptured), whatever
    // visit is current now.
    void visitPhotoCaptured(const QString &sessionId, int captureId, const QString &path);
    void statusMessage(const QString &message);
    void currentIsoChanged(const QString &iso);
    void currentApertureChanged(const QString &aperture);
    void currentShutterSpeedChanged(const QString &speed);
    void isoListChanged(const QStringList &list);
    void apertureListChanged(const QStringList &list);
    void shutterSpeedListChanged(const QStringList &list);
    void currentWhiteBalanceChanged(const QString &wb);
    void whiteBalanceListChanged(const QStringList &list);
    void currentExposureCompensationChanged(const QString &ev);
    void exposureCompensationListChanged(const QStringList &list);
    void currentColorTemperatureChanged(const QString &kelvin);
    void colorTemperatureListChanged(const QStringList &list);
    void pictureStyleChanged();
    void wbShiftChanged();
    // A queued camera request has been answered (after its property changes).
    void requestFinished(int requestId, bool ok);
    void captureReadyChanged();

private slots:
    void onWatchdogTimeout();
    void handleAEModeChanged(int aeModeRaw);
    void onModeRetryTimeout();
    void onCaptureWatchdogTimeout();

private:
    friend class CameraEventBridge;

    enum class TextProperty {
        Iso,
        Aperture,
        ShutterSpeed,
        WhiteBalance,
        ExposureCompensation,
        ColorTemperature
    };

    void construct();
    void setLastErrorAndReport(const QString &message);
    void setCameraModelText(const QString &model);
    void storeText(TextProperty which, const QString &text);
    void emitTextChanged(TextProperty which, const QString &text);
    bool applyText(TextProperty which, const QString &logPrefix, const QString &argument,
                   const QString &progress, std::function<bool()> call);
    bool snapshotGetter(TextProperty which);
    void applySnapshot(TextProperty which, const CameraSettingsSnapshot &snapshot);
    // On the controller's thread: queues `work` to the camera worker and returns true; `done`
    // then runs with its result back on this thread, followed by requestFinished. Elsewhere
    // both run at once and the result is returned.
    bool runCameraRequest(std::function<bool()> work, std::function<void(bool)> done);
    void forgetLastRequest();
    bool isInBootWindow() const;
    // The adapter has lost the camera while the UI still shows it connected (its disconnect
    // came in the boot window and was ignored): the UI is told now.
    void reportCameraLost();
    void startModeRetryTimer();
    void postBootRefresh();
    // Queues camera work to the camera worker, unless the controller is going away.
    void runOnCameraWorker(std::function<void()> task);
    bool onControllerThread() const;
    // Reads the lists on the calling thread; they are applied on the controller's thread.
    struct PropertyListsReading;
    bool readCameraPropertyLists();
    void applyPropertyLists(const PropertyListsReading &reading);
    void disconnectCameraInBackground();
    void backOffStep();
    void resetBackOff();
    static qint64 nowMs();
    static void writePlatformSetting(const QString &key, const QVariant &value);

    // Live view (decode thread and hand-off).
    void onSdkLiveViewFrame(const unsigned char *data, size_t size);
    void startDecodeThread();
    void stopDecodeThread();
    void decodeLoop();
    void publishFrame(const QImage &image);
    void forgetLiveViewProvider();
    // The camera side of live view; they run on the camera worker (or the destructor).
    bool startCameraLiveView();
    void stopCameraLiveView();
    // Arms or disarms the stop of live view that no page shows; the stop itself; the start
    // again for a new viewer. On the controller's thread.
    void checkUnwatchedLiveView();
    void stopUnwatchedLiveView();
    void resumeWatchedLiveView();
    // Stores the flag and emits isLiveViewActiveChanged only when it really changes.
    void setLiveViewActiveFlag(bool active);

    // Capture.
    // Where captures go before a session names its folder: the camera library's documented
    // "./image/", taken in the program's own folder, never the working directory.
    static QString defaultCaptureFolder();
    QString captureFolder() const;
    void createMockCapture(int captureId);
    // Controller's thread: reports the file of a capture and ends that capture.
    void finishCapture(int captureId, const QString &path);
    // The camera made the capture's picture (controller's thread): it is free for the next one.
    void captureShutterDone(int captureId);
    // The capture watchdog: each capture is watched from its start until its photo or failure,
    // however many wait for their files at once (controller's thread).
    void watchCapture(int captureId);
    void unwatchCapture(int captureId);
    void armCaptureWatchdog();
    void updateCaptureReady();
    // The visit a capture was asked for; any thread.
    struct CaptureVisit
    {
        QString sessionId;
        QString folder;
    };
    bool captureVisit(int captureId, CaptureVisit &visit) const;
    void forgetCaptureVisit(int captureId);
    void handleCaptureCompleted(const QString &downloadedPath, int captureId);
    // One camera capture at a time: the shutter of the next waiting request is pressed when
    // the running one has ended in its photo, an error or the watchdog's give-up (controller's
    // thread).
    void beginCapture(int captureId);
    void endCapture();
    // Any thread: no photo comes for the capture. Reports the error and, on the controller's
    // thread, captureFailed; ends the capture when it is the running one.
    void reportCaptureFailure(int captureId, const QString &message);
    // Camera library threads: the capture a shutter release of the library belongs to.
    void noteShot(uint32_t shot, int captureId);
    int takeShotCapture(uint32_t shot);
    int shotCapture(uint32_t shot);

    // Recording.
    void startRecording(RecordingChannel &channel, const QString &folder, bool slot, int slotIndex);
    void offerFrame(RecordingChannel &channel, const QImage &image, int queueBound);
    void writerLoop(RecordingChannel &channel, bool slot);
    static void writeRecordedFrame(const RecordedFrame &frame, bool slot);
    void stopWriter(RecordingChannel &channel);
    bool recordingFolderAllowed(const QString &folder, bool slot) const;

    // Webcam.
    WebcamLiveView *ensureWebcamView();
    void configureWebcamView();
    bool webcamRunning() const;

    // Every camera call goes through the guard, so that shutting down can stop waiting for a
    // camera that no longer answers.
    std::unique_ptr<GuardedCameraSdk> m_guardedSdk;
    ICameraSDK *m_sdk = nullptr;
    CameraEventBridge *m_eventBridge = nullptr;
    QThreadPool *m_threadPool = nullptr;
    // One thread that does every camera operation that may wait for the camera (connect, live
    // view start and stop, disconnect, property refresh) in the order asked, so the GUI thread
    // never waits for the camera and a stop asked before a connect runs before it.
    QThreadPool *m_cameraWorker = nullptr;

    // Connection and mode.
    std::atomic<bool> m_cameraConnected{false};
    // A camera has been connected in this run: from then on a capture without it is an error,
    // never the placeholder of a booth that has no camera.
    std::atomic<bool> m_cameraSeen{false};
    std::atomic<bool> m_isConnecting{false};
    QString m_cameraType = QStringLiteral("Canon");
    std::atomic<qint64> m_bootWindowUntilMs{0};
    QMutex m_connectMutex;
    QTimer *m_watchdogTimer = nullptr;
    int m_reconnectAttempts = 0;
    std::atomic<qint64> m_lastFrameMs{0};
    int m_cameraAEMode = -1;
    bool m_cameraInVideoMode = false;
    QTimer *m_modeRetryTimer = nullptr;

    // Texts written on pool and library threads and read by the UI: guarded by m_textMutex.
    mutable QMutex m_textMutex;
    QString m_cameraModel;
    QString m_lastError;
    QString m_iso, m_aperture, m_shutterSpeed, m_whiteBalance, m_exposureCompensation,
        m_colorTemperature;
    QStringList m_isoList, m_apertureList, m_shutterSpeedList, m_whiteBalanceList,
        m_exposureCompensationList, m_colorTemperatureList;
    int m_pictureStyle = 129;
    int m_wbShiftBa = 0;
    int m_wbShiftMg = 0;

    // Live view.
    std::atomic<bool> m_liveViewActive{false};
    std::atomic<int> m_liveViewFps{0};
    int m_frameDropCount = 0;
    int m_bufferHealth = 100;
    bool m_useWebcamLiveView = false;
    std::atomic<int> m_maxLiveViewWidth{960};
    std::atomic<int> m_targetLiveViewFps{30};
    std::atomic<int> m_viewerCount{0};
    // Live view that no page shows is stopped a while after the last viewer leaves (or after
    // a start nobody watches); the next viewer starts it again. Controller thread only.
    QTimer *m_unwatchedLiveViewTimer = nullptr;
    bool m_liveViewStoppedUnwatched = false;
    bool m_stopOnceUnwatched = false; // controller thread
    // A client of the local API started live view and has not stopped it (any thread).
    std::atomic<bool> m_clientLiveView{false};
    std::atomic<bool> m_mirrorMode{false};
    bool m_afEnabled = true;
    // Set on the GUI thread, read by the decode thread: providerMutex guards the pointer and is
    // held while a frame is published, so the provider cannot go away in the middle.
    mutable std::mutex m_providerMutex;
    LiveViewImageProvider *m_liveViewProvider = nullptr;

    // Decode hand-off: the library's deliver thread fills the pending buffer, the decode thread
    // swaps it out. decodeMutex guards pendingJpeg, pendingMirror and hasPendingFrame only.
    std::thread m_decodeThread;
    std::atomic<bool> m_decodeRunning{false};
    std::mutex m_decodeMutex;
    std::condition_variable m_decodeCondition;
    QByteArray m_pendingJpeg;
    bool m_pendingMirror = false;
    bool m_hasPendingFrame = false;
    // Owned by the decode thread.
    int m_fpsFrameCount = 0;
    QElapsedTimer m_fpsTimer;
    QElapsedTimer m_liveViewSessionTimer;

    // Webcam.
    QStringList m_webcamList;
    int m_selectedWebcamIndex = -1;
    int m_webcamCaptureIndex = -1;
    WebcamLiveView *m_webcamView = nullptr;

    // Capture. sessionMutex guards currentSessionId, captureVisits and sessionPhotoCounts.
    QString m_sessionStoragePath;
    mutable QMutex m_sessionMutex;
    QString m_currentSessionId;
    QHash<int, CaptureVisit> m_captureVisits; // captures asked for a visit, until they end
    QHash<QString, int> m_sessionPhotoCounts; // photos named per session so far
    int m_mockCounter = 0;                    // placeholder photos outside any visit
    QTimer *m_captureWatchdogTimer = nullptr;
    // Watched captures with their deadlines (ms since epoch), earliest first; the timer runs for
    // the first. A watch lasts the timer's interval as it was when nothing was watched.
    QVector<QPair<int, qint64>> m_watchedCaptures;
    int m_captureWatchMs = 0;
    bool m_captureReady = true;
    // Camera captures (controller's thread only): one runs, the others wait their turn. A
    // capture keeps its number from the request to its photo or failure.
    int m_nextCaptureId = 0;
    int m_lastCaptureId = 0;
    int m_runningCapture = 0;       // the camera capture being shot, 0 when none
    QVector<int> m_waitingCaptures; // asked while another ran, in the order asked
    QVector<int> m_givenUpCaptures; // given up by the watchdog; their photos may still come
    // The capture whose shutter is being pressed (set by the shutter task), and the camera
    // library's release numbers of the captures whose photo has not come (any thread).
    std::atomic<int> m_pressingCapture{0};
    std::mutex m_shotMutex;
    QHash<uint32_t, int> m_shotCaptures;
    // Held by a shutter task for its press and release, so two sequences never interleave even
    // when a late photo ended a capture whose press still runs.
    std::mutex m_shutterMutex;

    // Recording.
    RecordingChannel m_slotChannel;
    RecordingChannel m_timelapseChannel;

    // Requests queued from the controller's thread (touched on that thread only).
    int m_lastRequestId = 0;
    int m_nextRequestId = 0;

    std::atomic<bool> m_destroying{false};
};
