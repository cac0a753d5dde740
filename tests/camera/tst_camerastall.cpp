// A slow or stuck camera never freezes the screen: with the simulated camera hanging in a
// live-view download, in a property read or in a slow connect started from the status card, the
// GUI thread keeps ticking and live view comes back by itself. Also: a camera already on P at
// connect is caught, each live-view change is reported once, and a capture without a session
// folder lands in an absolute folder.
//
// A hanging property write asked from the GUI thread, by a page or through the local API (the
// real bridge over a loopback socket), takes the request at once; the outcome arrives later,
// and the API answers with it.
//
// The hang lasts 45 s as on a real camera that stops answering (BOOTH_TEST_HANG_MS overrides
// it); the tests do not wait for it to end, since the library abandons the stuck call.

#include "apppaths.h"
#include "cameraanswer.h"
#include "cameracontroller.h"
#include "camerasdk.h"
#include "canonsdkadapter.h"
#include "httpbridge.h"
#include "liveviewimageprovider.h"
#include "simcamera.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

constexpr int kGuiStallLimitMs = 200;
// The controller's frame watchdog: more than 15 s without a frame, noticed on its 5 s tick, then
// a reconnect.
constexpr int kWatchdogMs = 25000;

int hangMs()
{
    const int value = qEnvironmentVariableIntValue("BOOTH_TEST_HANG_MS");
    return value > 0 ? value : 45000;
}

// Ticks every 10 ms on the GUI thread and keeps the largest gap between two ticks. A thread of
// its own ticks beside it: on a machine loaded with other work it sees the scheduler's delays
// too, which the GUI thread's gaps are allowed on top of the limit (a blocked GUI thread stalls
// for the whole call, seconds, far beyond either).
class GuiStallMeter : public QObject
{
public:
    GuiStallMeter()
    {
        m_timer.setInterval(10);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.elapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_clock.start();
        m_timer.start();
        m_reference = std::thread([this] {
            QElapsedTimer clock;
            clock.start();
            qint64 last = 0;
            while (!m_stop.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                const qint64 now = clock.elapsed();
                m_referenceLongest.store(std::max(m_referenceLongest.load(), now - last));
                last = now;
            }
        });
    }
    ~GuiStallMeter() override
    {
        m_stop.store(true);
        m_reference.join();
    }
    // Also counts a stall still going on (the timer has not ticked since).
    qint64 longestGapMs() const { return std::max(m_longest, m_clock.elapsed() - m_last); }
    qint64 allowedGapMs() const { return kGuiStallLimitMs + 2 * m_referenceLongest.load(); }
    QString report() const
    {
        return QStringLiteral("GUI gap %1 ms, allowed %2 ms (reference thread's gap %3 ms)")
            .arg(longestGapMs())
            .arg(allowedGapMs())
            .arg(m_referenceLongest.load());
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    std::thread m_reference;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_referenceLongest{0};
};

// One request to the bridge over a loopback socket; the GUI thread keeps running meanwhile.
// Returns the answer's JSON body (empty when none came).
QJsonObject askBridge(quint16 port, const QByteArray &request, int timeoutMs = 15000)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    QByteArray received;
    bool sent = false;
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (!sent && socket.state() == QAbstractSocket::ConnectedState) {
            socket.write(request);
            sent = true;
        }
        QTest::qWait(10);
        received += socket.readAll();
        if (sent && socket.state() == QAbstractSocket::UnconnectedState)
            break;
    }
    const int end = received.indexOf("\r\n\r\n");
    return end < 0 ? QJsonObject() : QJsonDocument::fromJson(received.mid(end + 4)).object();
}

QByteArray postIso(const QString &value)
{
    const QByteArray body = "{\"value\":\"" + value.toUtf8() + "\"}";
    return "POST /api/camera/iso HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: "
           + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

SimCamera::Settings simSettings()
{
    SimCamera::Settings settings;
    settings.captureDelayMs = 100;
    settings.captureWidth = 640;
    settings.captureHeight = 400;
    return settings;
}

} // namespace

class TestCameraStall : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void hangingCallKeepsGuiTicking_data();
    void hangingCallKeepsGuiTicking();
    void reconnectFromCardWithSlowConnect();
    void cameraOnProgramModeAtConnect();
    void oneSignalPerLiveViewChange();
    void captureWithoutSessionFolderIsAbsolute_data();
    void captureWithoutSessionFolderIsAbsolute();

private:
    bool connectWithLiveView();
    bool framesFlow(int count, int timeoutMs);

    std::unique_ptr<CameraController> m_controller;
    std::unique_ptr<LiveViewImageProvider> m_provider;
};

void TestCameraStall::init()
{
    QSettings(AppPaths::settingsOrganization(), AppPaths::settingsApplication()).clear();
    SimCamera::configure(simSettings());
    m_provider = std::make_unique<LiveViewImageProvider>();
    m_controller = std::make_unique<CameraController>();
    m_controller->setLiveViewImageProvider(m_provider.get());
    m_controller->addLiveViewViewer();
}

void TestCameraStall::cleanup()
{
    m_controller.reset();
    m_provider.reset();
    SimCamera::clearFaults();
}

bool TestCameraStall::connectWithLiveView()
{
    return ::connectWithLiveView(*m_controller, 15000);
}

bool TestCameraStall::framesFlow(int count, int timeoutMs)
{
    QSignalSpy frames(m_controller.get(), &CameraController::frameReady);
    QDeadlineTimer deadline(timeoutMs);
    while (frames.count() < count && !deadline.hasExpired())
        QTest::qWait(20);
    return frames.count() >= count;
}

void TestCameraStall::hangingCallKeepsGuiTicking_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("asker"); // who asks on the GUI thread: "window", "page", "api"
    // A frame download that never returns; three in a row, so that the library gives the
    // stream up and the controller's frame watchdog restarts live view; a property read that
    // never returns while the window refreshes the exposure lists and live view is restarted
    // (as the mode dial coming back to M or the local API does).
    QTest::newRow("live-view download") << "EdsDownloadEvfImage" << 1 << "window";
    QTest::newRow("live-view downloads, camera stops answering")
        << "EdsDownloadEvfImage" << 3 << "window";
    QTest::newRow("property read") << "EdsGetPropertyData" << 1 << "window";
    // A property write that never returns, asked by a page's setter, and by the local API,
    // which must still answer with the outcome (the write is given up: ok false).
    QTest::newRow("property write from a page") << "EdsSetPropertyData" << 1 << "page";
    QTest::newRow("property write through the local API") << "EdsSetPropertyData" << 1 << "api";
    QTest::newRow("property read through the local API") << "EdsGetPropertyData" << 1 << "api";
}

void TestCameraStall::hangingCallKeepsGuiTicking()
{
    QFETCH(QString, call);
    QFETCH(int, count);
    QFETCH(QString, asker);
    QVERIFY(connectWithLiveView());
    QVERIFY(framesFlow(3, 5000));
    QTest::qWait(2700); // past the boot window and its property refresh

    HttpBridge bridge;
    bridge.setCameraController(m_controller.get());
    QVERIFY(bridge.start(0));
    const QString isoBefore = m_controller->iso();
    const QStringList isoList = m_controller->isoList();
    QVERIFY(isoList.size() >= 2);
    const QString isoWanted = isoList.last() != isoBefore ? isoList.last() : isoList.first();

    const bool readsProperties = asker == QLatin1String("api")
                                 && call == QLatin1String("EdsGetPropertyData");
    if (readsProperties) {
        // No colour temperature known: reading the properties asks the camera for it.
        SimCamera::changeProperty(0, kEdsPropID_ColorTemperature, 0);
        QTest::qWait(300);
    }

    GuiStallMeter meter;
    SimCamera::hangNext(call.toStdString(), hangMs(), count);
    if (asker == QLatin1String("window")) {
        if (call == QLatin1String("EdsGetPropertyData")) {
            m_controller->fetchCameraPropertyLists();
            m_controller->stopLiveView();
            m_controller->startLiveView();
        }
    } else if (asker == QLatin1String("page")) {
        QVERIFY2(!cameraAnswer(*m_controller, m_controller->setIso(isoWanted)),
                 "a write given up was reported as done");
        QCOMPARE(m_controller->iso(), isoBefore);
    } else if (call == QLatin1String("EdsSetPropertyData")) {
        const QJsonObject answer = askBridge(bridge.port(), postIso(isoWanted));
        QCOMPARE(answer.value(QStringLiteral("ok")), QJsonValue(false));
        QCOMPARE(m_controller->iso(), isoBefore);
    } else {
        QElapsedTimer asked;
        asked.start();
        const QJsonObject answer = askBridge(
            bridge.port(), "GET /api/camera/properties HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QVERIFY2(answer.contains(QStringLiteral("iso")), "the properties were not answered");
        // The answer came after the stuck reading was given up (the library's 3 s limit).
        QVERIFY2(asked.elapsed() >= 2500, "the camera was not asked for the colour temperature");
    }
    QTest::qWait(500); // the stuck call has begun
    // Each stuck download is given up at the library's 3 s call limit.
    const bool resumed = framesFlow(5, (count - 1) * 3000 + kWatchdogMs);
    qInfo("longest GUI-thread stall with a %d ms hang in %s asked by the %s: %lld ms", hangMs(),
          qPrintable(call), qPrintable(asker), meter.longestGapMs());
    QVERIFY2(resumed, "live view did not come back within the watchdog time");
    QVERIFY(m_controller->isLiveViewActive());
    QVERIFY2(meter.longestGapMs() < meter.allowedGapMs(), qPrintable(meter.report()));
    if (asker == QLatin1String("api") && call == QLatin1String("EdsSetPropertyData")) {
        // The answer is the camera's: a write it takes is reported as done.
        const QJsonObject answer = askBridge(bridge.port(), postIso(isoWanted));
        QCOMPARE(answer.value(QStringLiteral("ok")), QJsonValue(true));
        QCOMPARE(m_controller->iso(), isoWanted);
    }
}

void TestCameraStall::reconnectFromCardWithSlowConnect()
{
    QVERIFY(CanonSDKAdapter::instance().initialize());
    QQuickView view;
    view.rootContext()->setContextProperty(QStringLiteral("cameraController"), m_controller.get());
    view.setSource(QUrl::fromLocalFile(QStringLiteral(BOOTH_SOURCE_DIR)
                                       + QStringLiteral("/qml/components/StatusCard.qml")));
    QCOMPARE(view.status(), QQuickView::Ready);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QObject *card = view.rootObject();
    auto *button = card->findChild<QQuickItem *>(QStringLiteral("reconnectButton"));
    QVERIFY(button);
    QTRY_VERIFY(button->isVisible());

    // The session takes 2 s to open (within the library's 5 s limit): a slow but good connect.
    SimCamera::hangNext("EdsOpenSession", 2000);
    GuiStallMeter meter;
    const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    bool sawBusy = false;
    QDeadlineTimer deadline(15000);
    while (!(m_controller->isConnected() && m_controller->isLiveViewActive())
           && !deadline.hasExpired()) {
        sawBusy = sawBusy || card->property("busy").toBool();
        QTest::qWait(10);
    }
    const bool resumed = framesFlow(3, 5000);
    qInfo("longest GUI-thread stall during a reconnect from the card: %lld ms",
          meter.longestGapMs());
    QVERIFY2(meter.longestGapMs() < meter.allowedGapMs(), qPrintable(meter.report()));
    QVERIFY(m_controller->isConnected());
    QVERIFY2(resumed, "live view did not resume after the reconnect");
    QVERIFY2(sawBusy, "the card showed no busy state while connecting");
    QTRY_VERIFY(!card->property("busy").toBool());
}

void TestCameraStall::cameraOnProgramModeAtConnect()
{
    // The window's mode banner, driven by the controller as in the program.
    QTemporaryDir dir;
    QFile page(dir.filePath(QStringLiteral("BannerPage.qml")));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write("import QtQuick\nimport \"file:" BOOTH_SOURCE_DIR "/qml/components\"\n"
               "Item { width: 1280; height: 1024\n"
               "    CameraVideoModeBanner { objectName: \"videoModeBanner\" } }\n");
    page.close();
    QQuickView view;
    view.rootContext()->setContextProperty(QStringLiteral("cameraController"), m_controller.get());
    view.setSource(QUrl::fromLocalFile(page.fileName()));
    QCOMPARE(view.status(), QQuickView::Ready);
    view.show();
    QObject *banner = view.rootObject()->findChild<QObject *>(QStringLiteral("videoModeBanner"));
    QVERIFY(banner);
    QVERIFY(!banner->property("opened").toBool());

    SimCamera::changeProperty(0, kEdsPropID_AEModeSelect, 0); // the dial already on P
    QSignalSpy videoMode(m_controller.get(), &CameraController::cameraInVideoModeChanged);
    QSignalSpy finished(m_controller.get(), &CameraController::connectFinished);
    m_controller->connectAsync();
    QVERIFY(finished.wait(15000));
    QTRY_VERIFY_WITH_TIMEOUT(m_controller->cameraInVideoMode(), 120000);
    QCOMPARE(m_controller->cameraAEMode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(banner->property("opened").toBool(), 120000);
    QCOMPARE(videoMode.count(), 1);
    QTest::qWait(500);
    QVERIFY(!m_controller->isLiveViewActive());
    QVERIFY(!SimCamera::isLiveViewOn(0));
}

void TestCameraStall::oneSignalPerLiveViewChange()
{
    QSignalSpy changes(m_controller.get(), &CameraController::isLiveViewActiveChanged);
    QVERIFY(connectWithLiveView());
    QTest::qWait(300); // a second report of the same start would arrive by now
    QCOMPARE(changes.count(), 1);
    changes.clear();
    m_controller->stopLiveView();
    QTRY_VERIFY_WITH_TIMEOUT(!m_controller->isLiveViewActive(), 120000);
    QTest::qWait(300);
    QCOMPARE(changes.count(), 1);
}

void TestCameraStall::captureWithoutSessionFolderIsAbsolute_data()
{
    QTest::addColumn<bool>("camera");
    QTest::newRow("camera download") << true;
    QTest::newRow("placeholder without camera") << false;
}

void TestCameraStall::captureWithoutSessionFolderIsAbsolute()
{
    QFETCH(bool, camera);
    if (camera)
        QVERIFY(connectWithLiveView());
    QSignalSpy captured(m_controller.get(), &CameraController::imageCaptured);
    QVERIFY(m_controller->takePicture());
    QVERIFY(captured.wait(10000));
    const QString path = captured.first().first().toString();
    QVERIFY2(QFileInfo(path).isAbsolute(), qPrintable(path));
    QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    QVERIFY2(!path.contains(QLatin1String("/./")), qPrintable(path));
}

QTEST_MAIN(TestCameraStall)
#include "tst_camerastall.moc"
