// The webcam path: format choice, frames injected into the view (throttle, mirror, scaling,
// stills), and the controller's behaviour when the machine has no video device.

#include "apppaths.h"
#include "cameracontroller.h"
#include "fakecamerasdk.h"
#include "liveviewimageprovider.h"
#include "testframes.h"
#include "webcamliveview.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <thread>
#include <vector>

namespace {

// Format_ARGB32 is laid out in memory as B, G, R, A on little-endian machines, which is what
// Format_BGRA8888 expects, so rows can be copied without swapping channels. If mapping fails, the
// result is an invalid frame.
QVideoFrame videoFrame(const QImage &source)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    QVideoFrame frame(QVideoFrameFormat(image.size(), QVideoFrameFormat::Format_BGRA8888));
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    // Rows are copied one at a time because the frame's stride may be wider than the image's; only
    // width * 4 bytes of each row are pixels.
    for (int y = 0; y < image.height(); ++y)
        memcpy(frame.bits(0) + y * frame.bytesPerLine(0), image.constScanLine(y),
               size_t(image.width()) * 4);
    frame.unmap();
    return frame;
}

// The image makes a round trip through JPEG, so its pixels are close to the drawn ones, not exact.
QImage markerImage(int width, int height)
{
    return QImage::fromData(TestFrames::jpegFrame(width, height), "JPG");
}

} // namespace

// Because this Q_OBJECT class is declared in a .cpp, the .moc include at the end is needed to link
// it.
class TestWebcamLiveView : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each data row, so settings saved by one case
    // cannot steer the next.
    void init();
    void largestFormat_data();
    void largestFormat();
    void injectedFramesArePublished_data();
    void injectedFramesArePublished();
    void throttleToTargetRate();
    void stillNeedsAFrame();
    void burstOfStillsKeepsEveryPhoto();
    void controllerWithoutVideoDevice();
};

void TestWebcamLiveView::init()
{
    QSettings settings(AppPaths::settingsOrganization(), AppPaths::settingsApplication());
    settings.clear();
}

void TestWebcamLiveView::largestFormat_data()
{
    QTest::addColumn<QList<QSize>>("sizes");
    QTest::addColumn<int>("expected");
    // The areas are 921600, 921600 and 2073600, so index 2 wins.
    QTest::newRow("largest last") << QList<QSize>{{1280, 720}, {1280, 720}, {1920, 1080}} << 2;
    QTest::newRow("equal areas, first wins") << QList<QSize>{{640, 480}, {640, 480}} << 0;
    QTest::newRow("none") << QList<QSize>{} << -1;
    // A format with zero area is never chosen, so the result is the same as for an empty list.
    QTest::newRow("no area") << QList<QSize>{{0, 0}} << -1;
}

void TestWebcamLiveView::largestFormat()
{
    QFETCH(QList<QSize>, sizes);
    QTEST(WebcamLiveView::largestFormatIndex(sizes), "expected");
}

void TestWebcamLiveView::injectedFramesArePublished_data()
{
    QTest::addColumn<bool>("mirror");
    QTest::addColumn<int>("maxWidth");
    QTest::addColumn<QSize>("published");
    // 1280 shrinks to 960, a factor of 0.75, and the height follows: 720 * 0.75 = 540.
    QTest::newRow("scaled") << false << 960 << QSize(960, 540);
    QTest::newRow("scaled mirrored") << true << 960 << QSize(960, 540);
    // A maximum width of 0 turns scaling off.
    QTest::newRow("no scaling") << true << 0 << QSize(1280, 720);
}

void TestWebcamLiveView::injectedFramesArePublished()
{
    QFETCH(bool, mirror);
    QFETCH(int, maxWidth);
    LiveViewImageProvider provider;
    WebcamLiveView view;
    view.setProvider(&provider);
    view.setMirror(mirror);
    view.setMaxWidth(maxWidth);
    view.setTargetFps(0);
    QSignalSpy ready(&view, &WebcamLiveView::frameReady);
    // The slot is called directly and publishes before returning, so the count can be checked
    // without running an event loop.
    view.onVideoFrameChanged(videoFrame(markerImage(1280, 720)));
    QCOMPARE(ready.count(), 1);
    QSize size;
    const QImage published = provider.requestImage("frame_1", &size, {});
    QTEST(published.size(), "published");
    QVERIFY(TestFrames::markerAt(published, mirror, 1280));

    // The still is the full-size frame as shown.
    QTemporaryDir dir;
    QString path;
    // The "stills" folder does not exist yet; captureStill has to create it.
    QVERIFY(view.captureStill(dir.filePath("stills"), path));
    QVERIFY(QFileInfo(path).fileName().startsWith("WEBCAM_"));
    const QImage still(path);
    QCOMPARE(still.size(), QSize(1280, 720));
    QVERIFY(TestFrames::markerAt(still, mirror, 1280));

    // An invalid frame is ignored.
    view.onVideoFrameChanged(QVideoFrame());
    QCOMPARE(ready.count(), 1);
}

void TestWebcamLiveView::throttleToTargetRate()
{
    WebcamLiveView view;
    view.setTargetFps(1);
    QSignalSpy ready(&view, &WebcamLiveView::frameReady);
    const QVideoFrame frame = videoFrame(markerImage(320, 240));
    // At 1 fps the five back-to-back frames fall within one interval: the first is published and
    // four are dropped.
    for (int i = 0; i < 5; ++i)
        view.onVideoFrameChanged(frame);
    QCOMPARE(ready.count(), 1);
    view.setTargetFps(0);
    for (int i = 0; i < 5; ++i)
        view.onVideoFrameChanged(frame);
    // With the throttle off all five frames pass, added to the earlier one: 1 + 5 = 6.
    QCOMPARE(ready.count(), 6);
}

void TestWebcamLiveView::stillNeedsAFrame()
{
    WebcamLiveView view;
    QString path;
    // Must be registered before the call; the test also fails if this warning never appears.
    QTest::ignoreMessage(QtWarningMsg, "WebcamLiveView: captureStill — chưa có frame nào");
    QVERIFY(!view.captureStill(QDir::tempPath(), path));
    QVERIFY(path.isEmpty());
}

void TestWebcamLiveView::burstOfStillsKeepsEveryPhoto()
{
    // Stills asked at once from several threads, many within one millisecond: each reported
    // path is a photo of its own, never one that a later still replaced.
    WebcamLiveView view;
    view.setTargetFps(0);
    // One tiny frame serves every still and keeps encoding short, which packs the captures closely
    // in time.
    view.onVideoFrameChanged(videoFrame(markerImage(32, 24)));
    QTemporaryDir dir;
    const QString folder = dir.filePath("stills");
    constexpr int kThreads = 8;
    constexpr int kStillsEach = 13;
    // Sized up front, with one list per thread, so the workers append without a lock and no
    // element moves.
    std::vector<QStringList> reported(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it; the references stay valid
        // because the threads are joined below.
        threads.emplace_back([&view, &folder, &reported, t] {
            for (int i = 0; i < kStillsEach; ++i) {
                QString path;
                // A failed still is left out here and shows up later as a short list, checked on
                // the main thread.
                if (view.captureStill(folder, path))
                    reported[size_t(t)].append(path);
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    QSet<QString> paths;
    for (const QStringList &list : reported) {
        QCOMPARE(list.size(), kStillsEach);
        for (const QString &path : list)
            paths.insert(path);
    }
    // The set merges duplicates, so one repeated path would give 103 instead of 8 * 13 = 104.
    QCOMPARE(paths.size(), kThreads * kStillsEach);
    QCOMPARE(QDir(folder).entryList({"WEBCAM_*.jpg"}, QDir::Files).size(), kThreads * kStillsEach);
}

void TestWebcamLiveView::controllerWithoutVideoDevice()
{
    if (!WebcamLiveView::availableDevices().isEmpty())
        QSKIP("this machine has a video device");
    WebcamLiveView view;
    QTest::ignoreMessage(QtWarningMsg, "WebcamLiveView: invalid device index 0 ( 0 available)");
    QVERIFY(!view.start(0));
    QVERIFY(!view.isActive());

    FakeCameraSdk sdk;
    CameraController controller(&sdk);
    QSignalSpy listSpy(&controller, &CameraController::webcamListChanged);
    controller.setCameraType("Webcam");
    // The list arrives asynchronously, and the signal is expected even when it is empty.
    QVERIFY(listSpy.wait(120000));
    QVERIFY(controller.webcamList().isEmpty());

    // Connecting in webcam mode succeeds without a device; the failure surfaces only when live
    // view starts.
    QVERIFY(controller.connectToServer());
    QCOMPARE(controller.cameraModel(), QString("Webcam"));
    QSignalSpy errors(&controller, &CameraController::error);
    QVERIFY(!controller.startLiveView());
    QCOMPARE(controller.lastError(),
             QString::fromUtf8("Không tìm thấy webcam nào. Vui lòng kiểm tra kết nối."));
    // The call returns true although no photo is possible; the failure arrives through the error
    // signal, and the controller then reads as disconnected.
    QVERIFY(controller.takePicture());
    QCOMPARE(errors.last().first().toString(),
             QString::fromUtf8("Webcam chưa kết nối. Vui lòng thử lại."));
    QVERIFY(!controller.isConnected());
    QVERIFY(!controller.isLiveViewActive());

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("invalid device index"));
    controller.setWebcamCaptureIndex(0);
    QCOMPARE(controller.lastError(),
             QString::fromUtf8("Không thể mở webcam vừa chọn. Vui lòng thử thiết bị khác."));

    // A DSLR with a webcam live-view source but none saved: nothing starts.
    controller.setCameraType("Canon");
    // Created after the switch to Canon, so it counts only what setUseWebcamLiveView emits: one
    // notification, although live view stays inactive.
    QSignalSpy active(&controller, &CameraController::isLiveViewActiveChanged);
    controller.setUseWebcamLiveView(true);
    QVERIFY(controller.useWebcamLiveView());
    QCOMPARE(active.count(), 1);
    QVERIFY(!controller.isLiveViewActive());
    QVERIFY(!controller.startWebcamLiveView(3));
}

QTEST_MAIN(TestWebcamLiveView)
#include "tst_webcamliveview.moc"
