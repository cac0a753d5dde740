// The whole camera controller on the simulated camera, through the program's one camera adapter:
// connect, power cycle and reconnect, busy retries, exposure round trips, mode dial, capture
// into the session folder, live view into the "live" provider, recordings, shut-down during
// live view and during a transfer, and no camera at all.

#include "apppaths.h"
#include "cameraanswer.h"
#include "cameracontroller.h"
#include "capturehandover.h"
#include "camerasdk.h"
#include "liveviewimageprovider.h"
#include "simcamera.h"
#include "testframes.h"
#include "valuetables.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

SimCamera::Settings simSettings()
{
    SimCamera::Settings settings;
    settings.captureDelayMs = 100;
    settings.captureWidth = 640;
    settings.captureHeight = 400;
    return settings;
}

uint32_t isoCode(int number)
{
    uint32_t code = 0;
    CameraApp::isoCodeForNumber(number, code);
    return code;
}

double apertureNumber(const QString &text)
{
    QString digits = text;
    digits.remove(QRegularExpression("[^0-9.]"));
    return digits.toDouble();
}

// Generous limit for a wait on an event: the simulated camera's threads and
// the frame decoding run seconds late on a loaded machine.
constexpr int kEventWaitMs = 60000;

} // namespace

class TestCameraSim : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void connectOnStartAndReconnectAfterPowerCycle();
    void exposureRoundTrips();
    void modeDialAwayFromManualAndBack();
    void captureIntoSessionFolder();
    void latePhotoKeepsItsCapture();
    void failedReleaseEndsOnlyItsCapture();
    void photosStayWithTheirVisit();
    void liveViewReachesProvider();
    void unwatchedLiveViewStopsAndResumes();
    void liveViewStopsOnceUnwatchedWhenAsked();
    void clientLiveViewOutlivesUnwatchedGrace();
    void recordingsKeepEveryTakenFrame();
    void shutdownDuringLiveViewAndTransfer();
    void noCameraOrRefusedSession_data();
    void noCameraOrRefusedSession();

private:
    // Connects in the background as start-up does and waits until live view runs.
    bool connectWithLiveView();

    std::unique_ptr<CameraController> m_controller;
};

void TestCameraSim::init()
{
    QSettings settings(AppPaths::settingsOrganization(), AppPaths::settingsApplication());
    settings.clear();
    SimCamera::configure(simSettings());
    m_controller = std::make_unique<CameraController>();
}

void TestCameraSim::cleanup()
{
    m_controller.reset();
    SimCamera::clearFaults();
}

bool TestCameraSim::connectWithLiveView()
{
    return ::connectWithLiveView(*m_controller, kEventWaitMs);
}

void TestCameraSim::connectOnStartAndReconnectAfterPowerCycle()
{
    m_controller->addLiveViewViewer(); // a page shows it throughout
    QVERIFY(connectWithLiveView());
    QCOMPARE(m_controller->cameraModel(), QString("SimCam DX-1"));
    QVERIFY(!m_controller->isoList().isEmpty());
    QVERIFY(!m_controller->apertureList().isEmpty());
    QVERIFY(SimCamera::isLiveViewOn(0));

    QTest::qWait(2700); // the boot window after a connect ignores disconnects
    // The GUI thread keeps ticking every 10 ms through the power cycle and the reconnect.
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, clock.elapsed() - lastTick);
        lastTick = clock.elapsed();
    });
    ticker.start(10);
    SimCamera::powerOff(0);
    QTRY_VERIFY_WITH_TIMEOUT(!m_controller->isConnected(), kEventWaitMs);

    // Back on: the camera-added notification or the watchdog reconnects by itself.
    QSignalSpy finished(m_controller.get(), &CameraController::connectFinished);
    SimCamera::powerOn(0);
    auto *watchdog = m_controller->findChild<QTimer *>("watchdogTimer");
    QVERIFY(watchdog);
    watchdog->setInterval(300);
    QTRY_VERIFY_WITH_TIMEOUT(m_controller->isConnected(), kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_controller->isLiveViewActive(), kEventWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(watchdog->interval(), 5000, kEventWaitMs);
    QVERIFY(SimCamera::isLiveViewOn(0));
    QVERIFY2(longestGap < 200, qPrintable(QString::number(longestGap)));
}

void TestCameraSim::exposureRoundTrips()
{
    QVERIFY(m_controller->connectToServer());
    QTRY_VERIFY_WITH_TIMEOUT(m_controller->isConnected(), kEventWaitMs);

    // Lists come in brightness order: ISO rises, the f-number falls.
    const QStringList isoList = m_controller->isoList();
    QVERIFY(isoList.size() >= 2);
    for (int i = 1; i < isoList.size(); ++i)
        QVERIFY2(isoList[i].toInt() > isoList[i - 1].toInt(), qPrintable(isoList.join(',')));
    const QStringList apertures = m_controller->apertureList();
    QVERIFY(apertures.size() >= 2);
    for (int i = 1; i < apertures.size(); ++i)
        QVERIFY2(apertureNumber(apertures[i]) < apertureNumber(apertures[i - 1]),
                 qPrintable(apertures.join(',')));

    QVERIFY(cameraAnswer(*m_controller, m_controller->setIso(isoList.last())));
    QCOMPARE(SimCamera::propertyValue(0, kEdsPropID_ISOSpeed), isoCode(isoList.last().toInt()));
    QCOMPARE(m_controller->iso(), isoList.last());

    // A busy camera is retried by the library: the write still lands.
    SimCamera::failNext("EdsSetPropertyData", EDS_ERR_DEVICE_BUSY, 2);
    QVERIFY(cameraAnswer(*m_controller, m_controller->setIso(isoList.first())));
    QCOMPARE(SimCamera::propertyValue(0, kEdsPropID_ISOSpeed), isoCode(isoList.first().toInt()));

    QVERIFY(cameraAnswer(*m_controller, m_controller->setAperture(apertures.first())));
    QCOMPARE(m_controller->aperture(), apertures.first());
    const QStringList evs = m_controller->exposureCompensationList();
    QVERIFY(!evs.isEmpty());
    QVERIFY(cameraAnswer(*m_controller, m_controller->setExposureCompensation(evs.last())));
    QCOMPARE(m_controller->exposureCompensation(), evs.last());

    // A value outside the allowed ones is refused and the old text stays.
    const QString before = m_controller->iso();
    QVERIFY(!cameraAnswer(*m_controller, m_controller->setIso("12345")));
    QCOMPARE(m_controller->iso(), before);

    // A change on the camera body reaches the property through the event bridge.
    QSignalSpy isoSpy(m_controller.get(), &CameraController::currentIsoChanged);
    SimCamera::changeProperty(0, kEdsPropID_ISOSpeed, isoCode(isoList[1].toInt()));
    QTRY_COMPARE_WITH_TIMEOUT(m_controller->iso(), isoList[1], kEventWaitMs);
}

void TestCameraSim::modeDialAwayFromManualAndBack()
{
    QVERIFY(connectWithLiveView());
    QTest::qWait(2700);
    SimCamera::changeProperty(0, kEdsPropID_AEModeSelect, 1);
    QTRY_VERIFY_WITH_TIMEOUT(m_controller->cameraInVideoMode(), kEventWaitMs);
    QCOMPARE(m_controller->cameraAEMode(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!m_controller->isLiveViewActive(), kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!SimCamera::isSessionOpen(0), kEventWaitMs);

    // Back on M while disconnected: the next retry connects, reads M and restarts live view.
    SimCamera::changeProperty(0, kEdsPropID_AEModeSelect, 3);
    auto *retry = m_controller->findChild<QTimer *>("modeRetryTimer");
    QVERIFY(retry);
    retry->setInterval(300);
    QTRY_VERIFY_WITH_TIMEOUT(!m_controller->cameraInVideoMode(), kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_controller->isLiveViewActive(), kEventWaitMs);
    QCOMPARE(m_controller->cameraAEMode(), 3);
}

void TestCameraSim::captureIntoSessionFolder()
{
    QVERIFY(m_controller->connectToServer());
    QTRY_VERIFY_WITH_TIMEOUT(m_controller->isConnected(), kEventWaitMs);
    QTemporaryDir dir;
    const QString folder = dir.filePath("Event/Originals");
    m_controller->setSessionStoragePath(folder);
    QVERIFY(QDir(folder).exists());
    QSignalSpy completed(m_controller.get(), &CameraController::captureCompleted);
    QSignalSpy captured(m_controller.get(), &CameraController::imageCaptured);
    QSignalSpy errors(m_controller.get(), &CameraController::error);
    for (int shot = 1; shot <= 2; ++shot) {
        QVERIFY(m_controller->takePicture("SESSION42"));
        QTRY_COMPARE_WITH_TIMEOUT(captured.count(), shot, kEventWaitMs);
        const QString path = captured.last().first().toString();
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(folder).absoluteFilePath());
        QCOMPARE(QFileInfo(path).fileName(),
                 QString("SESSION42_photo_%1.jpg").arg(shot, 3, 10, QLatin1Char('0')));
        QCOMPARE(QImage(path).size(), QSize(640, 400));
    }
    QVERIFY(completed.count() >= 2);
    QCOMPARE(errors.count(), 0);
    // The shot's arrival stops the watchdog through a queued call when the file
    // is reported from the download thread.
    QTRY_VERIFY_WITH_TIMEOUT(!m_controller->findChild<QTimer *>("captureWatchdogTimer")->isActive(),
                             5000);

    // A failed shutter press reaches the UI as an error.
    SimCamera::failNextCapture(EDS_ERR_TAKE_PICTURE_AF_NG);
    QVERIFY(m_controller->takePicture());
    QTRY_VERIFY_WITH_TIMEOUT(errors.count() >= 1, kEventWaitMs);
    QCOMPARE(errors.first().first().toString(), QString("Capture error: AF failed"));

    // After a restart the session's numbering goes on from its photos in the folder; another
    // session's photos there count for nothing.
    QFile other(QDir(folder).filePath("SESSION4_photo_009.jpg"));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();
    m_controller = std::make_unique<CameraController>();
    QVERIFY(m_controller->connectToServer());
    QTRY_VERIFY_WITH_TIMEOUT(m_controller->isConnected(), kEventWaitMs);
    m_controller->setSessionStoragePath(folder);
    QSignalSpy restarted(m_controller.get(), &CameraController::imageCaptured);
    QVERIFY(m_controller->takePicture("SESSION42"));
    QTRY_COMPARE_WITH_TIMEOUT(restarted.count(), 1, kEventWaitMs);
    QCOMPARE(QFileInfo(restarted.last().first().toString()).fileName(),
             QString("SESSION42_photo_003.jpg"));
}

void TestCameraSim::latePhotoKeepsItsCapture()
{
    QVERIFY(m_controller->connectToServer());
    QTRY_VERIFY_WITH_TIMEOUT(m_controller->isConnected(), kEventWaitMs);
    QTemporaryDir dir;
    // No session id: each file keeps the camera's name, which carries its shot number.
    m_controller->setSessionStoragePath(dir.path());
    QTimer *watchdog = m_controller->findChild<QTimer *>("captureWatchdogTimer");
    QVERIFY(watchdog);
    // The watchdog (6 s) outlasts the library's 3 s limit for the held download, so the camera
    // is free again when the watchdog gives the first capture up.
    QVERIFY(watchdog->interval() > 3000);
    QSignalSpy fired(m_controller.get(), &CameraController::captureShutterFired);
    QSignalSpy photos(m_controller.get(), &CameraController::photoCaptured);
    QSignalSpy failures(m_controller.get(), &CameraController::captureFailed);
    auto firedFor = [&fired](int capture) {
        for (const QList<QVariant> &arguments : fired) {
            if (arguments.at(0).toInt() == capture)
                return true;
        }
        return false;
    };

    // Both downloads are held: A's photo will come late, C's waits too. C is asked for once the
    // watchdog gave A up, so that C's own watchdog runs its whole time while A's photo lands
    // (the camera is free for C as soon as A's picture is made, so C asked at once would be
    // given up a moment after A).
    SimCamera::holdDownloads(2);
    QVERIFY(m_controller->takePicture());
    const int a = m_controller->lastCaptureId();
    QTRY_COMPARE_WITH_TIMEOUT(failures.count(), 1, kEventWaitMs);
    QCOMPARE(failures.at(0).at(0).toInt(), a); // the watchdog gave A up
    QVERIFY(m_controller->takePicture());
    const int c = m_controller->lastCaptureId();
    QVERIFY(a != c);
    QTRY_VERIFY_WITH_TIMEOUT(firedFor(c), kEventWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(SimCamera::heldDownloads(), 2, kEventWaitMs);
    QVERIFY(watchdog->isActive()); // C's

    // A's photo comes while C waits for its own: it is A's, and C keeps waiting.
    SimCamera::releaseHeldDownload();
    QTRY_COMPARE_WITH_TIMEOUT(photos.count(), 1, kEventWaitMs);
    QCOMPARE(photos.at(0).at(0).toInt(), a);
    QCOMPARE(QFileInfo(photos.at(0).at(1).toString()).fileName(), QString("IMG_0001.JPG"));
    QVERIFY2(watchdog->isActive(), "a late photo stopped the next capture's watchdog");

    SimCamera::releaseHeldDownload();
    QTRY_COMPARE_WITH_TIMEOUT(photos.count(), 2, kEventWaitMs);
    QCOMPARE(photos.at(1).at(0).toInt(), c);
    QCOMPARE(QFileInfo(photos.at(1).at(1).toString()).fileName(), QString("IMG_0002.JPG"));
    QVERIFY(!watchdog->isActive());
    QCOMPARE(failures.count(), 1); // C was never reported as failed
}

void TestCameraSim::failedReleaseEndsOnlyItsCapture()
{
    // The camera refuses one release: that capture fails, the next one asked behind it gets
    // the camera and its photo, and no error is charged to it.
    QVERIFY(m_controller->connectToServer());
    QTRY_VERIFY_WITH_TIMEOUT(m_controller->isConnected(), kEventWaitMs);
    QTemporaryDir dir;
    m_controller->setSessionStoragePath(dir.path());
    QSignalSpy photos(m_controller.get(), &CameraController::photoCaptured);
    QSignalSpy failures(m_controller.get(), &CameraController::captureFailed);
    SimCamera::failNextCapture(EDS_ERR_TAKE_PICTURE_AF_NG);
    QVERIFY(m_controller->takePicture());
    const int refused = m_controller->lastCaptureId();
    QVERIFY(m_controller->takePicture());
    const int next = m_controller->lastCaptureId();
    QTRY_COMPARE_WITH_TIMEOUT(photos.count(), 1, kEventWaitMs);
    QCOMPARE(failures.count(), 1);
    QCOMPARE(failures.at(0).at(0).toInt(), refused);
    QVERIFY(failures.at(0).at(1).toString().startsWith("Capture error: "));
    QCOMPARE(photos.at(0).at(0).toInt(), next);
}

// Visit A's photo is held until visit B shoots; meanwhile the local API and the camera's own
// button take pictures too. Each photo is named, kept and uploaded with the visit that asked
// for it (A's late one too, with no page of A's left), and the others with none.
void TestCameraSim::photosStayWithTheirVisit()
{
    QVERIFY(m_controller->connectToServer());
    QTRY_VERIFY_WITH_TIMEOUT(m_controller->isConnected(), kEventWaitMs);
    QTemporaryDir dir;
    const QString folderA = dir.filePath("A");
    const QString folderB = dir.filePath("B");
    CaptureHandover handover(m_controller.get());
    QStringList uploads;
    handover.setGuidedUpload([&uploads](const QString &session, int eventId, const QString &path,
                                        int index) {
        uploads << QString("%1 %2 %3 %4")
                       .arg(session)
                       .arg(eventId)
                       .arg(index)
                       .arg(QFileInfo(path).fileName());
    });
    handover.setSelfBoothUpload([&uploads](const QString &path, const QString &session) {
        uploads << QString("%1 self %2").arg(session, QFileInfo(path).fileName());
    });
    QSignalSpy photos(m_controller.get(), &CameraController::photoCaptured);
    QSignalSpy visitPhotos(m_controller.get(), &CameraController::visitPhotoCaptured);
    auto photoOf = [&photos](int capture) {
        for (const QList<QVariant> &arguments : photos) {
            if (arguments.at(0).toInt() == capture)
                return arguments.at(1).toString();
        }
        return QString();
    };

    // Visit A, guided: its photo is held.
    m_controller->setSessionStoragePath(folderA);
    m_controller->setCurrentSessionId("A");
    handover.routeGuided("A", 5);
    SimCamera::holdDownloads(1);
    QVERIFY(m_controller->takePicture("A"));
    const int a = m_controller->lastCaptureId();
    handover.setUploadIndex(a, 1);
    QTRY_COMPARE_WITH_TIMEOUT(SimCamera::heldDownloads(), 1, kEventWaitMs);

    // Visit B, self booth, shoots while A's photo is on its way.
    m_controller->setSessionStoragePath(folderB);
    m_controller->setCurrentSessionId("B");
    handover.routeSelfBooth("B");
    QVERIFY(m_controller->takePicture("B"));
    const int b1 = m_controller->lastCaptureId();
    QTRY_VERIFY_WITH_TIMEOUT(!photoOf(b1).isEmpty(), kEventWaitMs);
    // The local API's capture.
    QVERIFY(m_controller->takePicture());
    const int api = m_controller->lastCaptureId();
    QTRY_VERIFY_WITH_TIMEOUT(!photoOf(api).isEmpty(), kEventWaitMs);
    // The camera's own button.
    EdsCameraListRef list = nullptr;
    EdsGetCameraList(&list);
    EdsCameraRef button = nullptr;
    EdsGetChildAtIndex(list, 0, &button);
    EdsRelease(list);
    QCOMPARE(EdsSendCommand(button, kEdsCameraCommand_PressShutterButton, 3), EDS_ERR_OK);
    QCOMPARE(EdsSendCommand(button, kEdsCameraCommand_PressShutterButton, 0), EDS_ERR_OK);
    EdsRelease(button);
    QTRY_VERIFY_WITH_TIMEOUT(!photoOf(0).isEmpty(), kEventWaitMs);
    QVERIFY(m_controller->takePicture("B"));
    const int b2 = m_controller->lastCaptureId();
    QTRY_VERIFY_WITH_TIMEOUT(!photoOf(b2).isEmpty(), kEventWaitMs);

    // A's photo lands while B is current.
    SimCamera::releaseHeldDownload();
    QTRY_VERIFY_WITH_TIMEOUT(!photoOf(a).isEmpty(), kEventWaitMs);

    QCOMPARE(photoOf(a), QDir(folderA).filePath("A_photo_001.jpg"));
    QCOMPARE(photoOf(b1), QDir(folderB).filePath("B_photo_001.jpg"));
    QCOMPARE(photoOf(b2), QDir(folderB).filePath("B_photo_002.jpg"));
    QVERIFY2(QFileInfo(photoOf(api)).fileName().startsWith("IMG_"), qPrintable(photoOf(api)));
    QVERIFY2(QFileInfo(photoOf(0)).fileName().startsWith("IMG_"), qPrintable(photoOf(0)));
    QStringList visits;
    for (const QList<QVariant> &arguments : visitPhotos)
        visits << arguments.at(0).toString() + " " + QString::number(arguments.at(1).toInt());
    visits.sort();
    QCOMPARE(visits, (QStringList{QString("A %1").arg(a), QString("B %1").arg(b1),
                                  QString("B %1").arg(b2)}));
    uploads.sort();
    QCOMPARE(uploads, (QStringList{"A 5 1 A_photo_001.jpg", "B self B_photo_001.jpg",
                                   "B self B_photo_002.jpg"}));
}

void TestCameraSim::liveViewReachesProvider()
{
    LiveViewImageProvider provider;
    m_controller->setLiveViewImageProvider(&provider);
    m_controller->setMirrorMode(true);
    m_controller->setTargetLiveViewFps(10);
    m_controller->addLiveViewViewer();
    QVERIFY(connectWithLiveView());
    QSignalSpy frames(m_controller.get(), &CameraController::frameReady);
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 3, kEventWaitMs);
    QSize size;
    const QImage frame = provider.requestImage("frame_1", &size, {});
    QCOMPARE(frame.size(), QSize(960, 637));
    QCOMPARE(size, frame.size());
    // Paced to the requested 10 frames per second (the camera delivers 30).
    frames.clear();
    QTest::qWait(1500);
    QVERIFY2(frames.count() >= 3 && frames.count() <= 20,
             qPrintable(QString::number(frames.count())));
    QVERIFY(!m_controller->latestFrameJpeg().isEmpty());
    m_controller->removeLiveViewViewer();
    QVERIFY(m_controller->stopLiveView());
    QTRY_VERIFY_WITH_TIMEOUT(!SimCamera::isLiveViewOn(0), kEventWaitMs);
}

// Live view that no page shows stops streaming from the camera a while after the last
// viewer left; a viewer coming back within that while keeps it, a later one starts it again.
void TestCameraSim::unwatchedLiveViewStopsAndResumes()
{
    auto *unwatched = m_controller->findChild<QTimer *>("unwatchedLiveViewTimer");
    QVERIFY(unwatched);
    unwatched->setInterval(1500);
    m_controller->addLiveViewViewer();
    QVERIFY(connectWithLiveView());
    QSignalSpy frames(m_controller.get(), &CameraController::frameReady);
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 2, kEventWaitMs);

    // Leaving one live page for the next keeps it running.
    m_controller->removeLiveViewViewer();
    QTRY_VERIFY_WITH_TIMEOUT(unwatched->isActive(), kEventWaitMs);
    m_controller->addLiveViewViewer();
    QTRY_VERIFY_WITH_TIMEOUT(!unwatched->isActive(), kEventWaitMs);
    QVERIFY(m_controller->isLiveViewActive());

    // No page shows it: the camera stops streaming.
    m_controller->removeLiveViewViewer();
    QTRY_VERIFY_WITH_TIMEOUT(!m_controller->isLiveViewActive(), kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!SimCamera::isLiveViewOn(0), kEventWaitMs);
    QVERIFY(m_controller->isConnected());

    // A page shows it again: it starts and frames flow.
    frames.clear();
    m_controller->addLiveViewViewer();
    QTRY_VERIFY_WITH_TIMEOUT(m_controller->isLiveViewActive(), kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(SimCamera::isLiveViewOn(0), kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 2, kEventWaitMs);
    m_controller->removeLiveViewViewer();
}

// Live view a client of the local API started is the client's: neither the grace for live view
// no page shows nor the pages after the shots stop it; the client's own stop does.
void TestCameraSim::clientLiveViewOutlivesUnwatchedGrace()
{
    auto *unwatched = m_controller->findChild<QTimer *>("unwatchedLiveViewTimer");
    QVERIFY(unwatched);
    unwatched->setInterval(300);
    QVERIFY(m_controller->connectToServer());
    QTRY_VERIFY_WITH_TIMEOUT(m_controller->isConnected(), kEventWaitMs);
    QVERIFY(m_controller->startLiveViewForClient());
    QTRY_VERIFY_WITH_TIMEOUT(m_controller->isLiveViewActive(), kEventWaitMs);
    QSignalSpy graceOver(unwatched, &QTimer::timeout);
    QTRY_VERIFY_WITH_TIMEOUT(graceOver.count() >= 1, kEventWaitMs);
    m_controller->stopLiveViewOnceUnwatched();
    // A stop would have been queued to the camera worker before this request: once it is
    // answered, any such stop has run.
    QSignalSpy answered(m_controller.get(), &CameraController::requestFinished);
    QVERIFY(m_controller->getAllCameraProperties());
    QTRY_VERIFY_WITH_TIMEOUT(answered.count() >= 1, kEventWaitMs);
    QVERIFY(m_controller->isLiveViewActive());
    QVERIFY(SimCamera::isLiveViewOn(0));

    QVERIFY(m_controller->stopLiveViewForClient());
    QTRY_VERIFY_WITH_TIMEOUT(!m_controller->isLiveViewActive(), kEventWaitMs);
}

// Asked to (the pages after the shots show none), live view stops as soon as its last viewer
// leaves, without the grace kept for page transitions; the next viewer starts it and lifts the
// request, so a later leave has its grace again.
void TestCameraSim::liveViewStopsOnceUnwatchedWhenAsked()
{
    auto *unwatched = m_controller->findChild<QTimer *>("unwatchedLiveViewTimer");
    QVERIFY(unwatched);
    unwatched->setInterval(10 * 60 * 1000);
    m_controller->addLiveViewViewer();
    QVERIFY(connectWithLiveView());
    QSignalSpy frames(m_controller.get(), &CameraController::frameReady);
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 2, kEventWaitMs);

    // Still watched: it runs on.
    m_controller->stopLiveViewOnceUnwatched();
    frames.clear();
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 2, kEventWaitMs);
    QVERIFY(m_controller->isLiveViewActive());

    m_controller->removeLiveViewViewer();
    QTRY_VERIFY_WITH_TIMEOUT(!m_controller->isLiveViewActive(), kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!SimCamera::isLiveViewOn(0), kEventWaitMs);

    // A viewer again (a retake): it runs, and leaving it now keeps the grace.
    frames.clear();
    m_controller->addLiveViewViewer();
    QTRY_VERIFY_WITH_TIMEOUT(m_controller->isLiveViewActive(), kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 2, kEventWaitMs);
    m_controller->removeLiveViewViewer();
    QTRY_VERIFY_WITH_TIMEOUT(unwatched->isActive(), kEventWaitMs);
    QVERIFY(m_controller->isLiveViewActive());
    unwatched->setInterval(10);
    QTRY_VERIFY_WITH_TIMEOUT(!m_controller->isLiveViewActive(), kEventWaitMs);
}

void TestCameraSim::recordingsKeepEveryTakenFrame()
{
    m_controller->addLiveViewViewer();
    QVERIFY(connectWithLiveView());
    const QString recordings = AppPaths::sessionRecordingDir("SIMREC");
    const QString timelapse = AppPaths::sessionTimelapseDir("SIMREC");
    const QString slot = QDir(recordings).filePath("slot_0");
    const auto manifestLines = [](const QString &folder) {
        QFile manifest(QDir(folder).filePath("manifest.txt"));
        if (!manifest.open(QIODevice::ReadOnly | QIODevice::Text))
            return QStringList();
        return QString::fromUtf8(manifest.readAll()).split('\n', Qt::SkipEmptyParts);
    };
    m_controller->startTimelapseRecording(timelapse);
    m_controller->startSlotRecording(0, recordings);
    // Both record until each has three frames, however long that takes.
    QTRY_VERIFY_WITH_TIMEOUT(manifestLines(slot).size() >= 3, kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(manifestLines(timelapse).size() >= 3, kEventWaitMs);
    m_controller->stopSlotRecording();
    m_controller->stopTimelapseRecording();
    for (const QString &folder : {slot, timelapse}) {
        // The writers drain their queues: read the folder when every frame
        // file has its manifest line.
        QStringList lines;
        QStringList files;
        QTRY_VERIFY2_WITH_TIMEOUT(
            (lines = manifestLines(folder)).size() >= 3
                && (files = QDir(folder).entryList({"frame_*.jpg"}, QDir::Files, QDir::Name)).size()
                       == lines.size(),
            qPrintable(folder), kEventWaitMs);
        // No frame of those taken was dropped: the numbers have no gap.
        for (int i = 0; i < files.size(); ++i)
            QCOMPARE(files[i], QString("frame_%1.jpg").arg(i, 5, 10, QLatin1Char('0')));
        QCOMPARE(QImage(QDir(folder).filePath(files.first())).size(), QSize(1024, 680));
    }
}

void TestCameraSim::shutdownDuringLiveViewAndTransfer()
{
    SimCamera::Settings settings = simSettings();
    settings.transferMs = 1500;
    SimCamera::configure(settings);
    LiveViewImageProvider provider;
    m_controller->setLiveViewImageProvider(&provider);
    m_controller->addLiveViewViewer();
    QVERIFY(connectWithLiveView());
    QTemporaryDir dir;
    m_controller->setSessionStoragePath(dir.path());
    m_controller->startTimelapseRecording(AppPaths::sessionTimelapseDir("SIMDOWN"));
    QSignalSpy frames(m_controller.get(), &CameraController::frameReady);
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 2, kEventWaitMs);
    QVERIFY(m_controller->takePicture());
    QTest::qWait(400); // the download is under way
    m_controller.reset();
    QVERIFY(!SimCamera::isLiveViewOn(0));
    QVERIFY(!SimCamera::isSessionOpen(0));
    // A new controller can use the camera again.
    m_controller = std::make_unique<CameraController>();
    QVERIFY(m_controller->connectToServer());
}

void TestCameraSim::noCameraOrRefusedSession_data()
{
    QTest::addColumn<int>("cameras");
    QTest::addColumn<QString>("failingCall");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no camera") << 0 << QString() << "No cameras found";
    QTest::newRow("session refused") << 1 << "EdsOpenSession"
                                     << "Failed to connect to camera";
}

void TestCameraSim::noCameraOrRefusedSession()
{
    QFETCH(int, cameras);
    QFETCH(QString, failingCall);
    SimCamera::Settings settings = simSettings();
    settings.cameraCount = cameras;
    SimCamera::configure(settings);
    if (!failingCall.isEmpty())
        SimCamera::failNext(failingCall.toStdString(), EDS_ERR_COMM_PORT_IS_IN_USE, 100);
    QSignalSpy errors(m_controller.get(), &CameraController::error);
    QSignalSpy finished(m_controller.get(), &CameraController::connectFinished);
    m_controller->connectAsync();
    QVERIFY(finished.wait(kEventWaitMs));
    QCOMPARE(finished.first().first().toBool(), false);
    QTEST(m_controller->lastError(), "expected");
    QVERIFY(!m_controller->isConnected());
    QVERIFY(errors.count() >= 1);

    // Capture still yields a photo: the placeholder.
    QTemporaryDir dir;
    m_controller->setSessionStoragePath(dir.path());
    QSignalSpy captured(m_controller.get(), &CameraController::imageCaptured);
    QVERIFY(m_controller->takePicture("NOCAM"));
    QVERIFY(captured.wait(kEventWaitMs));
    QCOMPARE(QFileInfo(captured.first().first().toString()).fileName(),
             QString("MOCK_NOCAM_0001.jpg"));
}

QTEST_MAIN(TestCameraSim)
#include "tst_camerasim.moc"
