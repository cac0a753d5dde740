// The controller on the simulated camera when the camera goes wrong in ways the UI must see: a
// camera unplugged while its new connection settles, and a live view that delivers only frames
// that nothing can decode.

#include "apppaths.h"
#include "cameraanswer.h"
#include "cameracontroller.h"
#include "liveviewimageprovider.h"
#include "simcamera.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

class TestCameraRecovery : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void unpluggedWhileSettlingIsReported();
    void undecodableFramesRestartLiveView_data();
    void undecodableFramesRestartLiveView();

private:
    std::unique_ptr<LiveViewImageProvider> m_provider;
    std::unique_ptr<CameraController> m_controller;
};

void TestCameraRecovery::init()
{
    QSettings(AppPaths::settingsOrganization(), AppPaths::settingsApplication()).clear();
    SimCamera::Settings settings;
    settings.captureDelayMs = 100;
    SimCamera::configure(settings);
    m_provider = std::make_unique<LiveViewImageProvider>();
    m_controller = std::make_unique<CameraController>();
    m_controller->setLiveViewImageProvider(m_provider.get());
}

void TestCameraRecovery::cleanup()
{
    m_controller.reset();
    m_provider.reset();
    SimCamera::clearFaults();
    SimCamera::powerOn(0);
}

void TestCameraRecovery::unpluggedWhileSettlingIsReported()
{
    QSignalSpy finished(m_controller.get(), &CameraController::connectFinished);
    m_controller->connectAsync();
    QVERIFY(finished.wait(15000));
    QVERIFY(finished.first().first().toBool());
    QTRY_VERIFY(m_controller->isConnected());

    // Unplugged at once, within the time after a connect in which disconnects are ignored,
    // and left off: the UI learns of it once that time is over.
    SimCamera::powerOff(0);
    QTRY_VERIFY_WITH_TIMEOUT(!m_controller->isConnected(), 10000);

    // The booth had a camera: a capture is a camera error, never the placeholder photo.
    QSignalSpy captured(m_controller.get(), &CameraController::imageCaptured);
    QSignalSpy errors(m_controller.get(), &CameraController::error);
    QVERIFY(!m_controller->takePicture());
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().first().toString(),
             QString::fromUtf8("Máy ảnh đã mất kết nối. Vui lòng kiểm tra máy ảnh."));
    QVERIFY(!captured.wait(1500)); // the placeholder came 800 ms after the request
}

void TestCameraRecovery::undecodableFramesRestartLiveView_data()
{
    QTest::addColumn<int>("viewers"); // pages showing live view (0: frames are not decoded)
    QTest::newRow("watched") << 1;
    QTest::newRow("nobody watching") << 0;
}

void TestCameraRecovery::undecodableFramesRestartLiveView()
{
    QFETCH(int, viewers);
    for (int i = 0; i < viewers; ++i)
        m_controller->addLiveViewViewer();
    QVERIFY(connectWithLiveView(*m_controller, 15000));
    auto *watchdog = m_controller->findChild<QTimer *>("watchdogTimer");
    QVERIFY(watchdog);
    watchdog->setInterval(300);
    // Live view that no page shows stops after a while; here it must stream long enough for
    // the stall to show, so frames are counted by their header alone.
    auto *unwatched = m_controller->findChild<QTimer *>("unwatchedLiveViewTimer");
    QVERIFY(unwatched);
    unwatched->setInterval(10 * 60 * 1000);

    // The camera keeps delivering, but nothing it sends is a picture: the picture is frozen,
    // so the frame watchdog restarts live view after its 15 s (a reconnect).
    SimCamera::badFrames(SimCamera::BadFrame::NotJpeg, 1000000);
    QSignalSpy reconnected(m_controller.get(), &CameraController::connectFinished);
    QVERIFY2(reconnected.wait(40000), "live view was not restarted");
}

QTEST_MAIN(TestCameraRecovery)
#include "tst_camerarecovery.moc"
