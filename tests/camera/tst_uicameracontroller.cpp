// CameraController against an in-process camera interface double: settings, exposure
// conversions, event bridge, watchdog back-off, mode dial, capture naming, placeholder photo,
// live-view pipeline and recordings, destruction during live view.

#include "apppaths.h"
#include "cameraanswer.h"
#include "cameracontroller.h"
#include "fakecamerasdk.h"
#include "liveviewdecoder.h"
#include "liveviewimageprovider.h"
#include "testframes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>
#include <thread>

using CameraApp::CameraEvent;

namespace {

// Fills only the fields most tests need. Callers that report a picture or a file set shot and data
// afterwards.
CameraEvent cameraEvent(CameraApp::CameraEventType type, uint32_t propertyId = 0,
                        uint32_t value = 0)
{
    CameraEvent e;
    e.type = type;
    e.propertyId = propertyId;
    e.value = value;
    return e;
}

// Declares a local QSettings of the given name on the application's own store. A CameraController
// reads its start values from there, so a test has to write them before it makes the controller.
#define PLATFORM_SETTINGS(name) \
    QSettings name(AppPaths::settingsOrganization(), AppPaths::settingsApplication())

// Delivers frames from its own thread, like the camera library's deliver thread.
class FramePump
{
public:
    // The thread starts right here, during construction. The frame is captured by value and
    // belongs to the thread, while sdk is captured by reference and has to outlive the pump.
    FramePump(FakeCameraSdk &sdk, int intervalMs, QByteArray frame = TestFrames::jpegFrame())
        : m_thread([&sdk, intervalMs, frame, this] {
            while (!m_stop.load()) {
                sdk.deliverFrame(frame);
                // Counted after the delivery returns, so sent() never includes a frame still on
                // its way into the controller.
                ++m_sent;
                std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
            }
        })
    {
    }
    // A std::thread destroyed while still joinable ends the program, so leaving the scope has to
    // stop and join it.
    ~FramePump() { stop(); }
    // May be called more than once: a test can stop the pump early and the destructor calls it
    // again, when joinable() is already false. After it returns no further frame is delivered.
    void stop()
    {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
    }
    int sent() const { return m_sent.load(); }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_sent{0};
    // Declared last on purpose of order: members are built in this sequence, so m_stop and m_sent
    // are ready before the thread begins to use them.
    std::thread m_thread;
};

// One-pixel black and white columns: the decoder's own half-size scaling averages them to grey,
// a nearest-pixel scale of the full frame keeps one colour of the two, so the published frame
// tells which path made it.
QByteArray stripedJpeg(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = (x % 2) ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A high quality keeps the one-pixel stripes distinct; with stronger compression they could
    // run together and both decode paths would look alike.
    image.save(&buffer, "JPG", 95);
    return bytes;
}

// Gives an empty list while the manifest does not exist, so a test can poll it before the writer
// has made the file. Skipping empty parts drops the piece after the last line break, which would
// count as one line too many.
QStringList manifestLines(const QString &folder)
{
    QFile file(QDir(folder).filePath(QStringLiteral("manifest.txt")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Generous limit for a wait on an event: decoding and writing frames takes
// seconds on a loaded machine.
constexpr int kEventWaitMs = 60000;

} // namespace

// The tests play both neighbours of the controller: they set the answers of the camera double,
// raise its events or pump frames into it, then check the controller's signals, properties and
// files. Qt Test calls init() before each test and each data row, so no row sees the settings or
// the double of another.
class TestCameraController : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void startupSettings_data();
    void startupSettings();
    void settingsSurviveRestart();

    void exposureConversions_data();
    void exposureConversions();
    void exposureSettersWithoutCamera();
    void whiteBalanceShiftIsClamped();
    void propertyListsDropAutoAndKeepOrder();

    void bridgePropertyTexts_data();
    void bridgePropertyTexts();
    void bridgeIgnoresDisconnectWhileConnecting();

    void watchdogBacksOff();
    void connectFailuresReportTexts_data();
    void connectFailuresReportTexts();
    void modeDialAwayFromManualAndBack();

    void captureNaming_data();
    void captureNaming();
    void placeholderPhotoWithoutCamera();
    void captureWatchdogReportsSilentCamera();
    void nextCaptureFiresOnceThePictureIsMade();

    void liveViewReachesProvider_data();
    void liveViewReachesProvider();
    void shownFrameDecodePath_data();
    void shownFrameDecodePath();
    void noDecodeWithoutViewers();
    void slotAndTimelapseRecordings();
    void recordingRefusesForeignFolders();
    void destroyDuringLiveView();
    void providerGoesFirstDuringLiveView();

private:
    // Controllers get the plain pointer. They are destroyed within their test, before init()
    // replaces the double they point to.
    std::unique_ptr<FakeCameraSdk> m_sdk;
};

// The settings are cleared before any controller exists, since a value left by an earlier test
// would change its start.
void TestCameraController::init()
{
    PLATFORM_SETTINGS(settings);
    settings.clear();
    m_sdk = std::make_unique<FakeCameraSdk>();
}

// An invalid QVariant means the key is not written at all. Intervals are whole milliseconds: 15
// frames a second give 1000 / 15 = 66. The 100 of the fast row ends at 16, which is 1000 / 60, and
// both 0 and a text that is no number end at 1000, one frame a second.
void TestCameraController::startupSettings_data()
{
    QTest::addColumn<QVariant>("cameraType");
    QTest::addColumn<QVariant>("recordFps");
    QTest::addColumn<QVariant>("source");
    QTest::addColumn<QString>("expectedType");
    QTest::addColumn<int>("expectedInterval");
    QTest::addColumn<bool>("expectedWebcam");

    QTest::newRow("defaults") << QVariant() << QVariant() << QVariant() << "Canon" << 66 << false;
    QTest::newRow("lower-case type")
        << QVariant("canon") << QVariant(15) << QVariant("sdk") << "Canon" << 66 << false;
    // The source is matched by case, unlike the camera type: "Webcam" here leaves the webcam view
    // off, "webcam" in the next row turns it on.
    QTest::newRow("unknown type") << QVariant("Fuji") << QVariant(0) << QVariant("Webcam")
                                  << "Canon" << 1000 << false;
    QTest::newRow("nikon, fast record")
        << QVariant("Nikon") << QVariant(100) << QVariant("webcam") << "Nikon" << 16 << true;
    QTest::newRow("not a number") << QVariant("Webcam") << QVariant("abc") << QVariant("sdk")
                                  << "Webcam" << 1000 << false;
}

void TestCameraController::startupSettings()
{
    QFETCH(QVariant, cameraType);
    QFETCH(QVariant, recordFps);
    QFETCH(QVariant, source);
    {
        // The inner block ends the QSettings object, and with it the writing, before the
        // controller is made and reads the store.
        PLATFORM_SETTINGS(settings);
        if (cameraType.isValid())
            settings.setValue("camera_type", cameraType);
        if (recordFps.isValid())
            settings.setValue("record_target_fps", recordFps);
        if (source.isValid())
            settings.setValue("liveview_source", source);
    }
    CameraController controller(m_sdk.get());
    QTEST(controller.cameraType(), "expectedType");
    QTEST(controller.slotRecordIntervalMs(), "expectedInterval");
    QTEST(controller.useWebcamLiveView(), "expectedWebcam");
    if (controller.cameraType() == QLatin1String("Webcam")) {
        // No webcam view exists: the webcam type reports neither connection nor live view.
        m_sdk->raise(cameraEvent(CameraApp::Connected));
        QVERIFY(!controller.isConnected());
        QVERIFY(!controller.isLiveViewActive());
    }
}

void TestCameraController::settingsSurviveRestart()
{
    {
        // This controller is gone at the end of the block, so the next one can know its values
        // only from the store.
        CameraController controller(m_sdk.get());
        QSignalSpy typeSpy(&controller, &CameraController::cameraTypeChanged);
        // Canon is the default already, and setting a value again must not emit a change.
        controller.setCameraType("Canon");
        QCOMPARE(typeSpy.count(), 0);
        controller.setCameraType("Nikon");
        QCOMPARE(typeSpy.count(), 1);
        controller.setMaxLiveViewWidth(800);
        controller.setTargetLiveViewFps(25);
        // The frame rate reaches the camera interface at once, although live view is not running.
        QCOMPARE(m_sdk->targetFps, 25);
        // Autofocus is on at the start, so only switching it off counts as a change.
        QSignalSpy afSpy(&controller, &CameraController::afEnabledChanged);
        controller.setAfEnabled(true);
        QCOMPARE(afSpy.count(), 0);
        controller.setAfEnabled(false);
        QCOMPARE(afSpy.count(), 1);
    }
    CameraController restarted(m_sdk.get());
    QCOMPARE(restarted.cameraType(), QString("Nikon"));
    PLATFORM_SETTINGS(settings);
    // The live-view width and frame rate are app settings, applied by the window
    // shell at start: the platform store does not keep a second copy.
    QVERIFY(!settings.contains("live_view_max_width"));
    QVERIFY(!settings.contains("live_view_target_fps"));
    QVERIFY(restarted.afEnabled()); // not persisted
}

// The first column picks the setter, the last is the code the camera double must receive. Texts of
// the table map to their codes, such as "-1" to -8 and "+1/3" to 3; other numbers pass as they
// are, and text that is no number becomes 0.
void TestCameraController::exposureConversions_data()
{
    QTest::addColumn<QString>("setter");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<int>("expectedCode");

    QTest::newRow("ev table") << "ev"
                              << "-1" << -8;
    QTest::newRow("ev third") << "ev"
                              << "+1/3" << 3;
    QTest::newRow("ev number") << "ev"
                               << "7" << 7;
    QTest::newRow("ev garbage") << "ev"
                                << "abc" << 0;
    QTest::newRow("wb vietnamese") << "wb" << QString::fromUtf8("Nhiệt độ màu") << 9;
    // The hexadecimal part is read as the code itself: 0x24 is 2 * 16 + 4 = 36. The next row shows
    // that the prefix may be in lower case.
    QTest::newRow("wb hex") << "wb"
                            << "WB 0x24" << 36;
    QTest::newRow("wb hex lower") << "wb"
                                  << "wb 0x10" << 16;
    QTest::newRow("wb lower auto") << "wb"
                                   << "auto" << 0;
    QTest::newRow("wb daylight") << "wb"
                                 << "Daylight" << 1;
    QTest::newRow("iso") << "iso"
                         << "800" << 800;
    QTest::newRow("iso garbage") << "iso"
                                 << "x" << 0;
    QTest::newRow("kelvin") << "ct"
                            << "5600" << 5600;
}

void TestCameraController::exposureConversions()
{
    QFETCH(QString, setter);
    QFETCH(QString, argument);
    QFETCH(int, expectedCode);
    // Set before the controller is made; without a connection the setters refuse, as
    // exposureSettersWithoutCamera shows.
    m_sdk->connected = true;
    CameraController controller(m_sdk.get());
    bool ok = false;
    int code = 0;
    if (setter == "ev") {
        QSignalSpy spy(&controller, &CameraController::currentExposureCompensationChanged);
        // The setter's return value goes through cameraAnswer, which yields the camera's own
        // verdict on the value as a bool.
        ok = cameraAnswer(controller, controller.setExposureCompensation(argument));
        code = m_sdk->lastEv;
        QCOMPARE(spy.count(), 1);
        // The property keeps the text that was asked for, not the code sent to the camera.
        QCOMPARE(controller.exposureCompensation(), argument);
    } else if (setter == "wb") {
        ok = cameraAnswer(controller, controller.setWhiteBalance(argument));
        code = m_sdk->lastWhiteBalance;
        QCOMPARE(controller.whiteBalance(), argument);
    } else if (setter == "iso") {
        ok = cameraAnswer(controller, controller.setIso(argument));
        code = m_sdk->lastIso;
    } else {
        ok = cameraAnswer(controller, controller.setColorTemperature(argument));
        code = m_sdk->lastKelvin;
    }
    QVERIFY(ok);
    QCOMPARE(code, expectedCode);

    // A rejected value keeps the previous text.
    m_sdk->setResult = false;
    QVERIFY(!cameraAnswer(controller, controller.setIso("3200")));
    QVERIFY(controller.iso() != QLatin1String("3200"));
}

// Two kinds of refusal: the first three setters return false and also report an error, the next
// three calls return false in silence. The second count of 3 proves the silence.
void TestCameraController::exposureSettersWithoutCamera()
{
    CameraController controller(m_sdk.get());
    QSignalSpy errors(&controller, &CameraController::error);
    QVERIFY(!controller.setIso("100"));
    QVERIFY(!controller.setAperture("5.6"));
    QVERIFY(!controller.setCompressionSetting("1"));
    QCOMPARE(errors.count(), 3);
    QCOMPARE(errors.first().first().toString(), QString("Camera not connected"));
    QVERIFY(!controller.setPictureStyle(130));
    QVERIFY(!controller.setWBShift(1, 1));
    QVERIFY(!controller.fetchCameraPropertyLists());
    QCOMPARE(errors.count(), 3);
    QVERIFY(!controller.setCameraParameter("ISO", "100"));
    // Unlike the calls before it, this one answers true without a camera, yet it fills in nothing:
    // the ISO text stays empty.
    QVERIFY(controller.getAllCameraProperties());
    QCOMPARE(controller.iso(), QString());
}

// Each axis is limited to -9..9 on its own, so 12 becomes 9 and -15 becomes -9. The limited values
// go to the camera and to the properties, and changing both axes emits one signal.
void TestCameraController::whiteBalanceShiftIsClamped()
{
    m_sdk->connected = true;
    CameraController controller(m_sdk.get());
    QSignalSpy spy(&controller, &CameraController::wbShiftChanged);
    QVERIFY(cameraAnswer(controller, controller.setWBShift(12, -15)));
    QCOMPARE(m_sdk->shiftBa, 9);
    QCOMPARE(m_sdk->shiftMg, -9);
    QCOMPARE(controller.wbShiftBa(), 9);
    QCOMPARE(controller.wbShiftMg(), -9);
    QCOMPARE(spy.count(), 1);
}

void TestCameraController::propertyListsDropAutoAndKeepOrder()
{
    m_sdk->connected = true;
    // The double's lists are keyed by property: 0x402 is read as ISO, 0x406 as shutter speed and
    // 0x106 as white balance, as the checks below show.
    m_sdk->lists[0x402] = {"Auto", "100", "200"};
    m_sdk->currents[0x402] = "Auto";
    m_sdk->lists[0x406] = {"bulb", "1/60", "1/125"};
    m_sdk->currents[0x406] = "1/125";
    m_sdk->lists[0x106] = {"Auto", "AWB White", "Daylight", "Color Temp"};
    m_sdk->currents[0x106] = "Auto";
    CameraController controller(m_sdk.get());
    QSignalSpy ctSpy(&controller, &CameraController::colorTemperatureListChanged);
    QThread *listsChangedOn = nullptr;
    // The direct connection runs the lambda on whichever thread emits. A queued one would run it
    // on the GUI thread in any case and hide a signal sent from the worker.
    connect(
        &controller, &CameraController::isoListChanged, &controller,
        [&] { listsChangedOn = QThread::currentThread(); }, Qt::DirectConnection);
    // Has to stand before the call that causes the warning. Qt Test also fails the test if the
    // message never comes, so this checks the warning too.
    QTest::ignoreMessage(QtWarningMsg, "CameraController: Auto ISO — display showing \"100\"");
    // Asked on the GUI thread, the camera is read on the camera worker; the properties change
    // back on the GUI thread.
    QVERIFY(controller.fetchCameraPropertyLists());
    // The colour temperature list serves as the end mark: once it has changed, the other lists are
    // checked without a further wait.
    QTRY_COMPARE_WITH_TIMEOUT(ctSpy.count(), 1, kEventWaitMs);
    QCOMPARE(listsChangedOn, QThread::currentThread());
    QCOMPARE(controller.isoList(), QStringList({"100", "200"}));
    // The camera stands on "Auto", which the shown list does not hold, so the first entry left is
    // shown in its place.
    QCOMPARE(controller.iso(), QString("100"));
    QCOMPARE(controller.shutterSpeedList(), QStringList({"1/60", "1/125"}));
    // "Auto" and "AWB White" are dropped and the rest keeps its order. The current white balance
    // still reads "Auto", unlike the ISO.
    QCOMPARE(controller.whiteBalanceList(), QStringList({"Daylight", "Color Temp"}));
    QCOMPARE(controller.whiteBalance(), QString("Auto"));
    QCOMPARE(controller.colorTemperatureList().size(), 76);
    QCOMPARE(controller.colorTemperatureList().first(), QString("2500"));
    QCOMPARE(ctSpy.count(), 1);
    QTest::ignoreMessage(QtWarningMsg, "CameraController: Auto ISO — display showing \"100\"");
    // Made after the first fetch. The ISO is announced again by the second one, which gives the
    // test something to wait for, while the unchanged colour temperature list must stay quiet.
    QSignalSpy isoSpy(&controller, &CameraController::currentIsoChanged);
    QVERIFY(controller.fetchCameraPropertyLists());
    QTRY_COMPARE_WITH_TIMEOUT(isoSpy.count(), 1, kEventWaitMs);
    // The ISO signal comes before the fetch is surely over, so a stray list signal gets a moment
    // to arrive before the count.
    QTest::qWait(50);
    QCOMPARE(ctSpy.count(), 1);
}

// Unknown codes are shown as plain numbers. Zero differs by property: it is a valid text for ISO
// but no change at all for colour temperature.
void TestCameraController::bridgePropertyTexts_data()
{
    QTest::addColumn<uint>("propertyId");
    QTest::addColumn<uint>("value");
    QTest::addColumn<QString>("expected"); // empty: no change at all

    QTest::newRow("wb unknown code") << 0x106u << 17u << "17";
    QTest::newRow("wb shade") << 0x106u << 2u << "Shade";
    QTest::newRow("iso zero") << 0x402u << 0u << "0";
    QTest::newRow("ct zero") << 0x107u << 0u << "";
    QTest::newRow("ct") << 0x107u << 5600u << "5600";
    // Event values are unsigned, so -7 travels as a very large number and has to be turned back
    // into a signed one before it is shown.
    QTest::newRow("ev negative outside table") << 0x407u << uint(-7) << "-7";
    QTest::newRow("quality ignored") << 0x100u << 5u << "";
}

void TestCameraController::bridgePropertyTexts()
{
    QFETCH(uint, propertyId);
    QFETCH(uint, value);
    QFETCH(QString, expected);
    CameraController controller(m_sdk.get());
    QSignalSpy status(&controller, &CameraController::statusMessage);
    QStringList texts;
    // The four signals carry the same single argument, so one loop can collect them all. A text
    // sent by the wrong property or sent twice would show up in the list.
    for (auto signal :
         {&CameraController::currentIsoChanged, &CameraController::currentWhiteBalanceChanged,
          &CameraController::currentColorTemperatureChanged,
          &CameraController::currentExposureCompensationChanged}) {
        connect(&controller, signal, &controller, [&texts](const QString &t) { texts << t; });
    }
    // Raised on a foreign thread, as a camera library would do. The join makes sure the event is
    // posted before the test goes on.
    std::thread library([&] {
        m_sdk->raise(cameraEvent(CameraApp::PropertyChanged, propertyId, value));
    });
    library.join();
    // Lets the queued event reach the controller on this thread; without it the list would still
    // be empty and the rows that expect nothing would prove nothing.
    QCoreApplication::processEvents();
    if (expected.isEmpty())
        QVERIFY(texts.isEmpty());
    else
        QCOMPARE(texts, QStringList{expected});
}

void TestCameraController::bridgeIgnoresDisconnectWhileConnecting()
{
    CameraController controller(m_sdk.get());
    // Raised on the controller's own thread, so the state can be checked right after the call.
    m_sdk->raise(cameraEvent(CameraApp::Connected));
    QVERIFY(controller.isConnected());
    QCOMPARE(controller.cameraModel(), QString("Fake Body"));

    // A Canon connect opens the boot window: a disconnect within it changes nothing.
    QVERIFY(controller.connectToServer());
    m_sdk->raise(cameraEvent(CameraApp::Disconnected));
    QVERIFY(controller.isConnected());

    // An unknown event type only warns.
    QTest::ignoreMessage(QtWarningMsg, "CameraEventBridge: Unknown event type 12");
    m_sdk->raise(cameraEvent(CameraApp::CameraEventType(12)));

    // With another name the second connect does not count as a Canon one and must not open a
    // window of its own; otherwise the disconnect after the wait would be ignored as well.
    m_sdk->name = "Other";
    QVERIFY(controller.connectToServer());
    QTest::qWait(2600); // the boot window of the first connect ends
    m_sdk->raise(cameraEvent(CameraApp::Disconnected));
    QVERIFY(!controller.isConnected());
}

void TestCameraController::watchdogBacksOff()
{
    // Makes the reconnects started by the ticks fail, so the interval has a reason to grow.
    m_sdk->initializeResult = false;
    CameraController controller(m_sdk.get());
    // Found by object name, so renaming the timer in the controller breaks this test.
    auto *watchdog = controller.findChild<QTimer *>("watchdogTimer");
    QVERIFY(watchdog);
    watchdog->stop(); // ticks are driven by hand
    QSignalSpy finished(&controller, &CameraController::connectFinished);
    // The first tick keeps 5000 ms, then the interval doubles up to 40000 and stays there. The
    // repeated entries at the end check the upper limit.
    const QList<int> expected{5000, 10000, 20000, 40000, 40000, 40000};
    for (int i = 0; i < expected.size(); ++i) {
        // Called by name, since the slot is not reached through the public interface. Both live on
        // this thread, so it has run when the call returns and the interval can be read at once.
        QVERIFY(QMetaObject::invokeMethod(&controller, "onWatchdogTimeout"));
        QCOMPARE(watchdog->interval(), expected[i]);
        // The attempt has to end before the next tick, because a connect asked for while another
        // runs is ignored and would never be counted.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), i + 1, kEventWaitMs);
        QCOMPARE(finished.last().first().toBool(), false);
    }
    m_sdk->connected = true;
    // A tick that finds the camera connected takes the interval from 40000 back to 5000, so a
    // later loss is noticed quickly.
    QVERIFY(QMetaObject::invokeMethod(&controller, "onWatchdogTimeout"));
    QCOMPARE(watchdog->interval(), 5000);
}

void TestCameraController::connectFailuresReportTexts_data()
{
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("text");
    QTest::newRow("init") << 0 << "Failed to initialize camera SDK";
    QTest::newRow("enumerate") << 1 << "Failed to enumerate cameras";
    QTest::newRow("none") << 2 << "No cameras found";
    QTest::newRow("refused") << 3 << "Failed to connect to camera";
}

// The failure number picks the one step that goes wrong; the steps before it succeed, so the
// connect gets exactly that far. For 1, initialising works and listing the cameras fails.
void TestCameraController::connectFailuresReportTexts()
{
    QFETCH(int, failure);
    m_sdk->initializeResult = failure != 0;
    m_sdk->listResult = failure != 1;
    // Here the listing itself succeeds but is empty, which has its own text and must not be taken
    // for a failed listing.
    if (failure == 2)
        m_sdk->cameras.clear();
    m_sdk->connectResult = failure != 3;
    CameraController controller(m_sdk.get());
    QSignalSpy errors(&controller, &CameraController::error);
    QSignalSpy finished(&controller, &CameraController::connectFinished);
    controller.connectAsync();
    // A second attempt would show up as another connectFinished or another error; both are
    // expected once.
    controller.connectAsync(); // ignored while the first runs
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kEventWaitMs);
    QCOMPARE(finished.count(), 1);
    QVERIFY(!controller.isConnecting());
    QTEST(controller.lastError(), "text");
    QCOMPARE(errors.count(), 1);
}

void TestCameraController::modeDialAwayFromManualAndBack()
{
    // The AE mode is served under 0x436. Set before the connect, because the controller reads it
    // in answer to the Connected event.
    m_sdk->values[0x436] = 0; // program AE reads as a real value, not as "no value"
    CameraController controller(m_sdk.get());
    QSignalSpy videoSpy(&controller, &CameraController::cameraInVideoModeChanged);
    m_sdk->connected = true;
    m_sdk->raise(cameraEvent(CameraApp::Connected));
    // Waited for, not checked at once, since the mode arrives some time after the event.
    QTRY_COMPARE_WITH_TIMEOUT(controller.cameraAEMode(), 0, kEventWaitMs);
    QVERIFY(controller.cameraInVideoMode());
    QTRY_COMPARE_WITH_TIMEOUT(m_sdk->disconnectCalls, 1, kEventWaitMs); // queued disconnect
    auto *retry = controller.findChild<QTimer *>("modeRetryTimer");
    QVERIFY(retry && retry->isActive());

    // Back to M: video mode ends, the retry timer stops, live view follows 500 ms later.
    m_sdk->raise(cameraEvent(CameraApp::PropertyChanged, 0x436, 3));
    QTRY_COMPARE_WITH_TIMEOUT(controller.cameraAEMode(), 3, kEventWaitMs);
    QVERIFY(!controller.cameraInVideoMode());
    QVERIFY(!retry->isActive());
    // From here on a direct read agrees with the event. A leftover 0 would tell the controller
    // that the dial is still away from M.
    m_sdk->values[0x436] = 3;
    QTRY_VERIFY_WITH_TIMEOUT(controller.isLiveViewActive(), kEventWaitMs);
    // One change into video mode and one out of it. More would mean that the state flickered on
    // the way.
    QCOMPARE(videoSpy.count(), 2);
    controller.stopLiveView();

    // Reports while not connected change nothing.
    m_sdk->connected = false;
    m_sdk->name = "Other";
    m_sdk->raise(cameraEvent(CameraApp::Disconnected));
    QVERIFY(!controller.isConnected());
    // The handler is called directly with another mode. With no connection it must leave the last
    // known mode, 3, in place.
    QMetaObject::invokeMethod(&controller, "handleAEModeChanged", Q_ARG(int, 1));
    QCOMPARE(controller.cameraAEMode(), 3);
}

// A number of shots from 0 up means that many captures come first, so 2 leads to photo_003 and 9
// to photo_010: three digits, filled with zeros. The suffix goes to lower case, and a file without
// one gets jpg.
void TestCameraController::captureNaming_data()
{
    QTest::addColumn<QString>("sessionId");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("shotsBefore");
    QTest::addColumn<QString>("expected"); // regular expression of the final name

    QTest::newRow("third shot") << "S1"
                                << "IMG_0003.JPG" << 2 << "^S1_photo_003\\.jpg$";
    QTest::newRow("upper-case raw") << "S1"
                                    << "IMG_0001.CR3" << 0 << "^S1_photo_001\\.cr3$";
    QTest::newRow("no suffix") << "S1"
                               << "IMG0001" << 0 << "^S1_photo_001\\.jpg$";
    QTest::newRow("tenth shot") << "S1"
                                << "a.jpg" << 9 << "^S1_photo_010\\.jpg$";
    // Without a session there is nothing to name the file after, so it keeps its name with even
    // the case of the suffix unchanged.
    QTest::newRow("no session") << ""
                                << "IMG_0007.JPG" << 0 << "^IMG_0007\\.JPG$";
    // -1: an earlier run left the session's first photo; -2: after one shot of this run, the
    // next name is taken by a file of another kind.
    QTest::newRow("earlier run's photo") << "S1"
                                         << "b.jpg" << -1 << "^S1_photo_002\\.jpg$";
    QTest::newRow("taken name") << "S1"
                                << "b.jpg" << -2 << "^S1_photo_002_\\d+\\.jpg$";
    // An id that would lead out of the folder is not used in a file name; the photo stays under
    // the name it came with.
    QTest::newRow("id with folder") << "../x"
                                    << "c.jpg" << 0 << "^c\\.jpg$";
}

void TestCameraController::captureNaming()
{
    QFETCH(QString, sessionId);
    QFETCH(QString, fileName);
    QFETCH(int, shotsBefore);
    QTemporaryDir dir;
    m_sdk->connected = true;
    CameraController controller(m_sdk.get());
    controller.setSessionStoragePath(dir.path());
    // The camera interface gets the folder with a slash at the end, so a file name can be put
    // straight behind it.
    QCOMPARE(QString::fromStdString(m_sdk->saveDirectory), dir.path() + "/");
    // Another visit is current: the capture is named after the visit it was asked for.
    controller.setCurrentSessionId(QStringLiteral("OTHER"));
    QSignalSpy captured(&controller, &CameraController::imageCaptured);
    // One capture of the session and its file, as the camera library reports them.
    auto shoot = [&](const QString &path) {
        // The counter is read first and then awaited one higher, because the press need not have
        // happened when takePicture returns. Only then does the shot number for the event exist.
        const uint32_t before = m_sdk->shots.load();
        controller.takePicture(sessionId);
        QTRY_COMPARE(m_sdk->shots.load(), before + 1);
        CameraEvent saved = cameraEvent(CameraApp::ImageSaved);
        saved.data = path.toStdString();
        // The shot number ties the file to the capture that asked for it, and through that to its
        // session.
        saved.shot = m_sdk->shots.load();
        std::thread library([&] { m_sdk->raise(saved); });
        library.join();
    };
    // Gives the number of earlier shots for both kinds of row: 2 runs twice, -1 gives max(-1, 0) =
    // 0 and -2 gives max(-2, 1) = 1.
    for (int i = 0; i < std::max(shotsBefore, -shotsBefore - 1); ++i) {
        QFile other(dir.filePath(QString("pre%1.jpg").arg(i)));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("x");
        other.close();
        shoot(other.fileName());
        // Waiting for each photo before the next keeps the numbering in the order of the shots.
        QTRY_COMPARE(captured.count(), i + 1);
    }
    if (shotsBefore < 0) {
        // The session's next name is taken already.
        QFile first(dir.filePath(QString("S1_photo_00%1.jpg").arg(-shotsBefore)));
        QVERIFY(first.open(QIODevice::WriteOnly));
        first.write("old");
        first.close();
    }
    const QString path = dir.filePath(fileName);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("jpegbytes");
    file.close();
    // Drops the photos of the earlier shots, so the count and first() below speak of the tested
    // one.
    captured.clear();
    shoot(path);
    QTRY_COMPARE(captured.count(), 1);
    const QString reported = captured.first().first().toString();
    QVERIFY(QFileInfo::exists(reported));
    // The renamed file has to stay in the session folder. Both sides go through QFileInfo so that
    // they are compared as absolute paths.
    QCOMPARE(QFileInfo(reported).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    const QString name = QFileInfo(reported).fileName();
    QFETCH(QString, expected);
    QVERIFY2(QRegularExpression(expected).match(name).hasMatch(), qPrintable(name));

    // A file no capture of a visit asked for (the camera's own button) keeps its name.
    QFile button(dir.filePath("IMG_0099.JPG"));
    QVERIFY(button.open(QIODevice::WriteOnly));
    button.write("x");
    button.close();
    captured.clear();
    // No shot number is set here, and that is what marks the file as one no capture asked for.
    CameraEvent pressed = cameraEvent(CameraApp::ImageSaved);
    pressed.data = button.fileName().toStdString();
    m_sdk->raise(pressed);
    QTRY_COMPARE(captured.count(), 1);
    QCOMPARE(QFileInfo(captured.first().first().toString()).fileName(), QString("IMG_0099.JPG"));

    // An empty download is an error, not a photo.
    QFile empty(dir.filePath("empty.jpg"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    QSignalSpy errors(&controller, &CameraController::error);
    // Reuses the event with a file of zero bytes, which must end in the error signal.
    pressed.data = empty.fileName().toStdString();
    m_sdk->raise(pressed);
    QTRY_COMPARE(errors.count(), 1);
}

void TestCameraController::placeholderPhotoWithoutCamera()
{
    QTemporaryDir dir;
    CameraController controller(m_sdk.get());
    // This subfolder does not exist yet; the test never creates it before the first photo.
    controller.setSessionStoragePath(dir.filePath("Originals"));
    QSignalSpy completed(&controller, &CameraController::captureCompleted);
    QSignalSpy captured(&controller, &CameraController::imageCaptured);
    // With no camera connected the request still succeeds: the controller makes a picture of its
    // own, 1920x1080, and reports it with the same signals as a real one.
    QVERIFY(controller.takePicture());
    QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, kEventWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(captured.count(), 1, kEventWaitMs);
    QCOMPARE(QFileInfo(captured.first().first().toString()).fileName(),
             QString("MOCK_IMG_0001.jpg"));
    const QImage photo(captured.first().first().toString());
    QCOMPARE(photo.size(), QSize(1920, 1080));

    controller.setCurrentSessionId("S7");
    QVERIFY(controller.takePicture("S7"));
    QTRY_COMPARE_WITH_TIMEOUT(captured.count(), 2, kEventWaitMs);
    // Photos of a session and photos without one are counted apart, so S7 begins at 0001 although
    // a photo was made before.
    QCOMPARE(QFileInfo(captured.last().first().toString()).fileName(), QString("MOCK_S7_0001.jpg"));
    // The double was never asked for a photo, so the picture did not come from the camera path.
    QCOMPARE(m_sdk->photos.load(), 0);

    // A request from another thread (the HTTP bridge) is carried out on the controller's; it
    // belongs to no visit, so the current one's numbering goes on untouched.
    std::thread bridge([&controller] { controller.takePicture(); });
    bridge.join();
    QTRY_COMPARE_WITH_TIMEOUT(captured.count(), 3, kEventWaitMs);
    // The count without a session goes on at 0002 even though S7 is current, and the following S7
    // photo is 0002 as well: neither count moved the other.
    QCOMPARE(QFileInfo(captured.last().first().toString()).fileName(),
             QString("MOCK_IMG_0002.jpg"));
    QVERIFY(controller.takePicture("S7"));
    QTRY_COMPARE_WITH_TIMEOUT(captured.count(), 4, kEventWaitMs);
    QCOMPARE(QFileInfo(captured.last().first().toString()).fileName(), QString("MOCK_S7_0002.jpg"));
}

void TestCameraController::captureWatchdogReportsSilentCamera()
{
    m_sdk->connected = true;
    CameraController controller(m_sdk.get());
    auto *watchdog = controller.findChild<QTimer *>("captureWatchdogTimer");
    QVERIFY(watchdog);
    // Checks the real limit of six seconds first, then shortens it so that the test need not wait
    // that long.
    QCOMPARE(watchdog->interval(), 6000);
    watchdog->setInterval(200);
    QSignalSpy errors(&controller, &CameraController::error);
    // With autofocus off the press goes to the double's other counter, photosNoAF, which the later
    // waits use.
    controller.setAfEnabled(false);
    QVERIFY(controller.takePicture());
    // The double takes the press but sends no file, so only the watchdog can end this capture.
    QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, kEventWaitMs);
    QCOMPARE(errors.first().first().toString(),
             QString::fromUtf8("Máy ảnh không phản hồi sau khi chụp. Vui lòng thử lại."));
    QCOMPARE(m_sdk->photosNoAF.load(), 1);

    // The photo of the capture given up comes while the next capture waits for its own: it is
    // reported as the first capture's and leaves the next one running, watchdog and all.
    QSignalSpy photos(&controller, &CameraController::photoCaptured);
    // Has to be read before the next takePicture, which puts its own id in place.
    const int givenUp = controller.lastCaptureId();
    QTemporaryDir dir;
    // Makes a small file and returns its path. It needs at least one byte, since an empty download
    // counts as an error. The local QFile closes it on return, before the event names it.
    auto fileNamed = [&dir](const QString &name) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write("x");
        return file.fileName();
    };
    QVERIFY(controller.takePicture());
    const int next = controller.lastCaptureId();
    // The second press has to be out before the late file is reported, or the two captures would
    // not overlap.
    QTRY_COMPARE(m_sdk->photosNoAF.load(), 2);
    QVERIFY(watchdog->isActive());
    CameraEvent late = cameraEvent(CameraApp::ImageSaved);
    late.data = fileNamed("late.jpg").toStdString();
    // Shot numbers count the presses from 1, so this file belongs to the capture that was given
    // up.
    late.shot = 1;
    std::thread library([&] { m_sdk->raise(late); });
    library.join();
    QTRY_COMPARE(photos.count(), 1);
    // The first argument of photoCaptured is the capture id, and it must be the old one although a
    // newer capture is waiting.
    QCOMPARE(photos.at(0).at(0).toInt(), givenUp);
    QVERIFY2(watchdog->isActive(), "a late photo stopped the next capture's watchdog");
    // Its own photo ends the capture and stops the watchdog.
    CameraEvent own = cameraEvent(CameraApp::ImageSaved);
    own.data = fileNamed("own.jpg").toStdString();
    own.shot = 2;
    m_sdk->raise(own);
    QTRY_COMPARE(photos.count(), 2);
    QCOMPARE(photos.at(1).at(0).toInt(), next);
    QTRY_VERIFY(!watchdog->isActive());
}

// The camera made the first capture's picture: the capture asked behind it is pressed at once,
// not when the first file arrives; each file still ends only its own capture and watch.
void TestCameraController::nextCaptureFiresOnceThePictureIsMade()
{
    m_sdk->connected = true;
    CameraController controller(m_sdk.get());
    auto *watchdog = controller.findChild<QTimer *>("captureWatchdogTimer");
    QVERIFY(watchdog);
    // Only the picture made frees the camera here, never the watchdog's give-up.
    watchdog->setInterval(600000);
    QSignalSpy photos(&controller, &CameraController::photoCaptured);
    QSignalSpy failures(&controller, &CameraController::captureFailed);
    QVERIFY(controller.takePicture("S1"));
    const int first = controller.lastCaptureId();
    // Autofocus is on by default, so this test counts presses in photos and not in photosNoAF.
    QTRY_COMPARE(m_sdk->photos.load(), 1);
    QVERIFY(controller.takePicture("S1")); // waits its turn
    const int second = controller.lastCaptureId();
    QTest::qWait(200); // nothing may press it yet (a negative check)
    QCOMPARE(m_sdk->photos.load(), 1);
    // PictureMade says that the shot is taken, before its file exists. It frees the camera for the
    // waiting capture but reports no photo.
    CameraEvent made = cameraEvent(CameraApp::PictureMade);
    made.shot = 1;
    std::thread library([&] { m_sdk->raise(made); });
    library.join();
    QTRY_COMPARE_WITH_TIMEOUT(m_sdk->photos.load(), 2, kEventWaitMs);
    // The second press came from the picture alone: no file has been reported yet.
    QCOMPARE(photos.count(), 0);
    QVERIFY(watchdog->isActive());

    QTemporaryDir dir;
    auto fileNamed = [&dir](const QString &name) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write("x");
        return file.fileName();
    };
    CameraEvent saved = cameraEvent(CameraApp::ImageSaved);
    saved.data = fileNamed("one.jpg").toStdString();
    saved.shot = 1;
    // Two captures are open at this point. The shot number 1 decides which of them this file ends.
    m_sdk->raise(saved);
    QTRY_COMPARE(photos.count(), 1);
    QCOMPARE(photos.at(0).at(0).toInt(), first);
    QVERIFY2(watchdog->isActive(), "the first file stopped the second capture's watch");
    saved.data = fileNamed("two.jpg").toStdString();
    saved.shot = 2;
    m_sdk->raise(saved);
    QTRY_COMPARE(photos.count(), 2);
    QCOMPARE(photos.at(1).at(0).toInt(), second);
    QTRY_VERIFY(!watchdog->isActive());
    QCOMPARE(failures.count(), 0);

    // A capture whose file never comes is given up on its own watch, and the camera library
    // stops counting a later file as its release.
    watchdog->setInterval(300);
    QVERIFY(controller.takePicture("S1"));
    const int silent = controller.lastCaptureId();
    QTRY_COMPARE(m_sdk->photos.load(), 3);
    QTRY_COMPARE_WITH_TIMEOUT(failures.count(), 1, kEventWaitMs);
    // The failure carries the id of the capture given up, so a caller with several captures can
    // tell which one is lost.
    QCOMPARE(failures.at(0).at(0).toInt(), silent);
    // This was the third press, so its shot number 3 is what the camera interface is told to stop
    // waiting for.
    QCOMPARE(m_sdk->abandonedShot.load(), 3u);
}

// The pumped frame is 1024x680. The height follows the width: 680 * 960 / 1024 = 637.5, cut to
// 637, and 512 gives 340. A width of 0 means no limit.
void TestCameraController::liveViewReachesProvider_data()
{
    QTest::addColumn<int>("maxWidth");
    QTest::addColumn<bool>("mirror");
    QTest::addColumn<QSize>("expectedSize");
    QTest::newRow("scaled") << 960 << false << QSize(960, 637);
    QTest::newRow("scaled mirrored") << 960 << true << QSize(960, 637);
    QTest::newRow("full size") << 0 << false << QSize(1024, 680);
    QTest::newRow("narrow") << 512 << true << QSize(512, 340);
}

void TestCameraController::liveViewReachesProvider()
{
    QFETCH(int, maxWidth);
    QFETCH(bool, mirror);
    LiveViewImageProvider provider;
    CameraController controller(m_sdk.get());
    controller.setLiveViewImageProvider(&provider);
    QVERIFY(controller.latestFrameJpeg().isEmpty());
    QSize size;
    // Before the first frame the provider answers with a single pixel, so the size tells whether
    // anything has been published.
    QCOMPARE(provider.requestImage("frame_1", &size, {}).size(), QSize(1, 1));
    controller.setMaxLiveViewWidth(maxWidth);
    controller.setMirrorMode(mirror);
    // Frames are decoded for the screen only while a viewer is registered; without this line the
    // wait for frameReady would run out.
    controller.addLiveViewViewer();
    QVERIFY(controller.startLiveView());
    QTRY_VERIFY_WITH_TIMEOUT(controller.isLiveViewActive(), kEventWaitMs);
    // Starting a running live view is answered with true and not treated as an error.
    QVERIFY(controller.startLiveView()); // already active
    QSignalSpy frames(&controller, &CameraController::frameReady);
    {
        FramePump pump(*m_sdk, 10);
        // The pump ends with the block, so the double delivers nothing new while the picture and
        // the JPEG are checked.
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 3, kEventWaitMs);
    }
    const QImage image = provider.requestImage("frame_2", &size, {});
    QTEST(image.size(), "expectedSize");
    // The size is the same with and without mirroring, so the marker's side is what proves the
    // setting.
    QVERIFY(TestFrames::markerAt(image, mirror));
    const QByteArray jpeg = controller.latestFrameJpeg();
    // 0xff 0xd8 is the start of a JPEG file.
    QVERIFY(jpeg.startsWith("\xff\xd8"));
    QVERIFY(controller.stopLiveView());
    QTRY_VERIFY_WITH_TIMEOUT(!controller.isLiveViewActive(), kEventWaitMs);
    QVERIFY(controller.stopLiveView());
    // The provider keeps the last frame.
    QCOMPARE(provider.requestImage("frame_3", &size, {}).size(), image.size());
}

// The last column names the expected route: decoding straight to the shown size, or decoding in
// full and scaling afterwards, which a recording needs because it stores full frames.
void TestCameraController::shownFrameDecodePath_data()
{
    QTest::addColumn<bool>("mirror");
    QTest::addColumn<QString>("recording");
    QTest::addColumn<bool>("oneStep");
    QTest::newRow("shown only") << false << "" << true;
    QTest::newRow("shown only, mirrored") << true << "" << true;
    QTest::newRow("slot recording") << false << "slot" << false;
    QTest::newRow("timelapse recording, mirrored") << true << "timelapse" << false;
}

void TestCameraController::shownFrameDecodePath()
{
    QFETCH(bool, mirror);
    QFETCH(QString, recording);
    QFETCH(bool, oneStep);
    // Exactly twice the shown size in both directions, so the decoder can use its half-size
    // scaling.
    const QByteArray jpeg = stripedJpeg(2048, 1360);
    constexpr int kShownWidth = 1024;
    // The two reference pictures come from the same functions, bytes, width and mirror setting, so
    // the published frame can be compared with them pixel by pixel.
    const QImage decodedForView = LiveViewDecoder::decodeForView(jpeg, kShownWidth, mirror);
    const QImage preparedFull = LiveViewDecoder::prepare(LiveViewDecoder::decode(jpeg), kShownWidth,
                                                         mirror);
    QCOMPARE(decodedForView.size(), QSize(1024, 680));
    QCOMPARE(preparedFull.size(), QSize(1024, 680));
    // Without this check a change in the decoder could make both pictures equal, and the final
    // comparison would pass for either route.
    QVERIFY(decodedForView != preparedFull); // the frame tells the paths apart

    LiveViewImageProvider provider;
    CameraController controller(m_sdk.get());
    controller.setLiveViewImageProvider(&provider);
    controller.setMaxLiveViewWidth(kShownWidth);
    controller.setMirrorMode(mirror);
    controller.addLiveViewViewer();
    QVERIFY(controller.startLiveView());
    const QString tag = QStringLiteral("PATH_") + recording;
    // The recording starts before the pump, so no frame of the other route can come first and be
    // the one that is checked.
    if (recording == QLatin1String("slot"))
        controller.startSlotRecording(0, AppPaths::sessionRecordingDir(tag));
    else if (recording == QLatin1String("timelapse"))
        controller.startTimelapseRecording(AppPaths::sessionTimelapseDir(tag));
    QSignalSpy frames(&controller, &CameraController::frameReady);
    {
        FramePump pump(*m_sdk, 10, jpeg);
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 3, kEventWaitMs);
    }
    QSize size;
    const QImage shown = provider.requestImage(QStringLiteral("frame"), &size, {});
    QCOMPARE(shown.size(), QSize(1024, 680));
    QVERIFY(shown == (oneStep ? decodedForView : preparedFull));
    // Both stops are called in all rows, including those where no such recording ran.
    controller.stopSlotRecording();
    controller.stopTimelapseRecording();
    controller.removeLiveViewViewer();
    controller.stopLiveView();
}

void TestCameraController::noDecodeWithoutViewers()
{
    LiveViewImageProvider provider;
    CameraController controller(m_sdk.get());
    controller.setLiveViewImageProvider(&provider);
    // Removing a viewer that was never added only warns and leaves the count at zero. At -1, the
    // later add would bring it to 0 and no frame would be decoded.
    QTest::ignoreMessage(QtWarningMsg, "removeLiveViewViewer() called with no active viewer");
    controller.removeLiveViewViewer();
    QVERIFY(controller.startLiveView());
    QSignalSpy frames(&controller, &CameraController::frameReady);
    {
        FramePump pump(*m_sdk, 5);
        // Counts what the pump has delivered, because frameReady must stay silent here and cannot
        // serve as a mark of progress.
        QTRY_VERIFY_WITH_TIMEOUT(pump.sent() >= 20, kEventWaitMs);
        // Gives a decode that was started wrongly the time to finish and be seen.
        QTest::qWait(50);
        QCOMPARE(frames.count(), 0);
        QSize size;
        QCOMPARE(provider.requestImage("frame", &size, {}).size(), QSize(1, 1));
        controller.addLiveViewViewer(); // count 1 after the clamped removal
        // The same stream that went unused now gets decoded, so a viewer can join without a
        // restart of live view.
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 1, kEventWaitMs);
        // Broken frames are dropped silently.
        m_sdk->deliverFrame(QByteArray("not a jpeg"));
    }
    controller.removeLiveViewViewer();
    controller.stopLiveView();
}

// Records a timelapse together with two slots in turn, slot 1 twice, and then checks the folders
// line by line. No image provider is set, so recording has to work without one.
void TestCameraController::slotAndTimelapseRecordings()
{
    // The folders come from AppPaths because the controller refuses others, as
    // recordingRefusesForeignFolders shows.
    const QString recordings = AppPaths::sessionRecordingDir("REC1");
    const QString timelapse = AppPaths::sessionTimelapseDir("REC1");
    CameraController controller(m_sdk.get());
    controller.addLiveViewViewer();
    QVERIFY(controller.startLiveView());
    const QString slot0 = QDir(recordings).filePath("slot_0");
    const QString slot1 = QDir(recordings).filePath("slot_1");
    qint64 retakeSpan = 0;
    {
        // Each take records until its manifest holds three frames, however
        // long a loaded machine needs for them.
        FramePump pump(*m_sdk, 15);
        controller.startTimelapseRecording(timelapse);
        controller.startSlotRecording(0, recordings);
        QTRY_VERIFY_WITH_TIMEOUT(manifestLines(slot0).size() >= 3, kEventWaitMs);
        controller.stopSlotRecording();
        controller.startSlotRecording(1, recordings);
        QTRY_VERIFY_WITH_TIMEOUT(manifestLines(slot1).size() >= 3, kEventWaitMs);
        // Started just before the retake, so the span covers at least the whole second take.
        QElapsedTimer retake;
        retake.start();
        // Called while slot 1 is still recording, with no stop in between: the new take has to
        // replace the old frames and its manifest.
        controller.startSlotRecording(1, recordings); // a retake keeps only the second take
        QTRY_VERIFY_WITH_TIMEOUT(manifestLines(slot1).size() >= 3, kEventWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(manifestLines(timelapse).size() >= 3, kEventWaitMs);
        controller.stopSlotRecording();
        // Read after the stop, so no frame of the retake can carry a later time than this.
        retakeSpan = retake.elapsed();
        controller.stopTimelapseRecording();
    }
    controller.stopLiveView();

    for (const QString &folder : {slot0, slot1, timelapse}) {
        // The writer drains its queue after the stop: read the folder when
        // every frame file has its manifest line.
        QStringList lines;
        QStringList files;
        // The condition assigns both lists anew at each try, so after the wait they hold the very
        // reading that matched. Checking them separately could mix an older manifest with newer
        // files.
        QTRY_VERIFY_WITH_TIMEOUT(
            (lines = manifestLines(folder)).size() >= 3
                && (files = QDir(folder).entryList({"frame_*.jpg"}, QDir::Files, QDir::Name)).size()
                       == lines.size(),
            kEventWaitMs);
        // The shortest allowed distance between two frames: 250 ms for the timelapse and the slot
        // interval, 66 ms by default, for the others.
        const int interval = folder == timelapse ? 250 : controller.slotRecordIntervalMs();
        qint64 previous = -1;
        for (int i = 0; i < lines.size(); ++i) {
            const QStringList parts = lines[i].split(' ');
            QCOMPARE(parts.size(), 2);
            // Frames are numbered from 0 with five digits, so the first line has to name
            // frame_00000.jpg; a gap or a repeated number fails here.
            QCOMPARE(parts[0], QString("frame_%1.jpg").arg(i, 5, 10, QLatin1Char('0')));
            const QImage frame(QDir(folder).filePath(parts[0]));
            QCOMPARE(frame.size(), QSize(1024, 680)); // full resolution, not scaled
            QVERIFY(TestFrames::markerAt(frame, false));
            // The second part of a line is the frame's time in milliseconds since its recording
            // began.
            const qint64 at = parts[1].toLongLong();
            // The first frame has none before it, which the start value -1 marks.
            if (previous >= 0)
                QVERIFY2(at - previous >= interval, qPrintable(lines.join('|')));
            previous = at;
        }
        QCOMPARE(files.size(), lines.size());
    }
    // The retake started over: its manifest's times count from the retake, not
    // from the first take.
    const QStringList retake = manifestLines(slot1);
    // Had the first take's clock gone on, the last time would also include that take and exceed
    // the span measured from the retake.
    QVERIFY2(retake.last().split(' ').last().toLongLong() <= retakeSpan,
             qPrintable(retake.join('|') + " span " + QString::number(retakeSpan)));
}

// A recording clears and fills a slot folder, so it must start only inside a session's own folder.
// Files laid into the slot_0 folders show whether a refused call touched anything.
void TestCameraController::recordingRefusesForeignFolders()
{
    QTemporaryDir outside;
    QFile keep(QDir(outside.path()).filePath("slot_0/keep.txt"));
    QVERIFY(QDir().mkpath(QFileInfo(keep).absolutePath()));
    QVERIFY(keep.open(QIODevice::WriteOnly));
    keep.close();
    // The parent of a session's recording folder, which is the base shared by all sessions.
    const QString base = QFileInfo(AppPaths::sessionRecordingDir("x")).absolutePath();
    QVERIFY(QDir().mkpath(base));
    QFile baseMarker(QDir(base).filePath("slot_0/marker.txt"));
    QVERIFY(QDir().mkpath(QFileInfo(baseMarker).absolutePath()));
    QVERIFY(baseMarker.open(QIODevice::WriteOnly));
    baseMarker.close();

    CameraController controller(m_sdk.get());
    // One expected warning is used up by one message, so it is announced again before each call.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("startSlotRecording refused"));
    controller.startSlotRecording(0, outside.path());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("startSlotRecording refused"));
    controller.startSlotRecording(0, base); // the base itself is not a session folder
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("startSlotRecording refused"));
    // Begins like a valid session folder but climbs two levels, past the base. Comparing only the
    // start of the text would let it through.
    controller.startSlotRecording(0, AppPaths::sessionRecordingDir("S") + "/../..");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("startTimelapseRecording refused"));
    controller.startTimelapseRecording(outside.path());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("empty sessionDir"));
    // An empty path has a message of its own, since it would otherwise stand for the current
    // folder.
    controller.startTimelapseRecording(QString());
    QVERIFY(keep.exists());
    QVERIFY(baseMarker.exists());
    QVERIFY(QDir(outside.path()).exists());
}

// The controller goes while a foreign thread delivers a frame about every 2 ms and a timelapse is
// being written. Its destructor has to unhook itself from the double before its parts are gone.
void TestCameraController::destroyDuringLiveView()
{
    LiveViewImageProvider provider;
    auto controller = std::make_unique<CameraController>(m_sdk.get());
    controller->setLiveViewImageProvider(&provider);
    controller->addLiveViewViewer();
    QVERIFY(controller->startLiveView());
    controller->startTimelapseRecording(AppPaths::sessionTimelapseDir("DESTROY"));
    FramePump pump(*m_sdk, 2);
    QSignalSpy frames(controller.get(), &CameraController::frameReady);
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 3, kEventWaitMs);
    controller.reset(); // frames keep arriving from the pump while it goes
    // The pump keeps delivering after the controller is gone; a callback left behind would now run
    // into a destroyed object.
    QTest::qWait(30);
    pump.stop();
    // Both ways back into the controller, the frame callback and the event listener, have to be
    // cleared, and the camera interface shut down once.
    QVERIFY(!m_sdk->frameCallback);
    QVERIFY(!m_sdk->listener);
    QCOMPARE(m_sdk->shutdownCalls, 1);
}

void TestCameraController::providerGoesFirstDuringLiveView()
{
    // At shut-down the UI engine, which owns the provider, goes before the controller.
    auto *provider = new LiveViewImageProvider;
    CameraController controller(m_sdk.get());
    controller.setLiveViewImageProvider(provider);
    controller.addLiveViewViewer();
    QVERIFY(controller.startLiveView());
    FramePump pump(*m_sdk, 1);
    QSignalSpy frames(&controller, &CameraController::frameReady);
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 3, kEventWaitMs);
    delete provider;
    const int before = frames.count();
    // More than three further frames, so that ones already decoded at the moment of the delete
    // cannot satisfy the wait.
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() > before + 3,
                             kEventWaitMs); // decoding goes on with nowhere to publish
    // The latest JPEG depends on the provider: with it gone the answer is empty, not an old frame.
    QVERIFY(controller.latestFrameJpeg().isEmpty());
    // The pump is stopped first, so no frame arrives while live view is being ended.
    pump.stop();
    controller.stopLiveView();

    // A provider that outlives the controller is left without a handler.
    LiveViewImageProvider survivor;
    {
        // Here the order is the other way round: the controller ends with the block and has to
        // take its handler off the provider, which is destroyed only afterwards.
        CameraController shortLived(m_sdk.get());
        shortLived.setLiveViewImageProvider(&survivor);
    }
}

QTEST_MAIN(TestCameraController)
#include "tst_uicameracontroller.moc"
