// The idle page's looping background video: frames converted at the size shown, decoding only
// while shown, and an error after frames taking the video off the page.

#include "loopingvideoitem.h"

#include <QColor>
#include <QMediaPlayer>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <memory>

namespace {

// Ceiling for the waits below, in milliseconds. The QTRY macros return as soon as their condition
// holds, so a large value costs time only in a failing run.
constexpr int kWaitMs = 120000;

QString testVideo()
{
    // The build has to define BOOTH_TEST_DATA_DIR as a string literal: the two literals are joined
    // at compile time, before QStringLiteral takes them.
    return QStringLiteral(BOOTH_TEST_DATA_DIR "/video/idle_loop.mp4");
}

// Limited-range BT.709 samples of a colour (what encoders mark high-definition video with).
struct Yuv
{
    int y;
    int u;
    int v;
};

// Luma is the weighted sum of the channels; blue and red minus luma are scaled to -0.5..0.5, then
// all three are moved into the video range. White gives 235, 128, 128. Pure blue has a luma of
// 0.0722 and gives 32, 240, 118.
Yuv toYuv709(const QColor &c)
{
    const double r = c.redF(), g = c.greenF(), b = c.blueF();
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double u = (b - y) / 1.8556;
    const double v = (r - y) / 1.5748;
    // Adding 0.5 before the cut to int rounds to the nearest sample. This works because the sums
    // are positive, even where the chroma part is negative.
    return {int(16 + 219 * y + 0.5), int(128 + 224 * u + 0.5), int(128 + 224 * v + 0.5)};
}

// A 64x48 frame in the given format: four quadrants of four colours.
QVideoFrame quadrantFrame(QVideoFrameFormat::PixelFormat format, const QColor colours[4])
{
    QVideoFrameFormat frameFormat(QSize(64, 48), format);
    // Matrix and range have to agree with toYuv709, or the conversion back to RGB would use other
    // factors and miss the colours the test expects.
    frameFormat.setColorSpace(QVideoFrameFormat::ColorSpace_BT709);
    frameFormat.setColorRange(QVideoFrameFormat::ColorRange_Video);
    QVideoFrame frame(frameFormat);
    // A failed mapping gives an invalid frame, which the caller's isValid() check turns into a
    // test failure.
    if (!frame.map(QVideoFrame::WriteOnly))
        return QVideoFrame();
    // The index is 2 for the lower half plus 1 for the right half: pixel (40, 10) takes colour 1
    // and pixel (40, 30) takes colour 3.
    const auto colourAt = [&](int x, int y) { return colours[(y >= 24 ? 2 : 0) + (x >= 32)]; };
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            const QColor c = colourAt(x, y);
            // The RGB format has a single plane of 32-bit pixels, so a whole pixel is stored at
            // once and the luma and chroma steps are skipped.
            if (format == QVideoFrameFormat::Format_BGRX8888) {
                auto *line = reinterpret_cast<quint32 *>(frame.bits(0) + y * frame.bytesPerLine(0));
                line[x] = c.rgb();
                continue;
            }
            const Yuv s = toYuv709(c);
            frame.bits(0)[y * frame.bytesPerLine(0) + x] = uchar(s.y);
            // Chroma has half the resolution both ways, so only the top left pixel of a 2x2 block
            // writes it. The colour borders at x 32 and y 24 are even, so no block mixes two
            // colours.
            if (x % 2 || y % 2)
                continue;
            const int cx = x / 2, cy = y / 2;
            switch (format) {
            case QVideoFrameFormat::Format_YUV420P:
                frame.bits(1)[cy * frame.bytesPerLine(1) + cx] = uchar(s.u);
                frame.bits(2)[cy * frame.bytesPerLine(2) + cx] = uchar(s.v);
                break;
            // Same planes and sizes as YUV420P, but with V in plane 1 and U in plane 2.
            case QVideoFrameFormat::Format_YV12:
                frame.bits(1)[cy * frame.bytesPerLine(1) + cx] = uchar(s.v);
                frame.bits(2)[cy * frame.bytesPerLine(2) + cx] = uchar(s.u);
                break;
            // U and V alternate in one plane, hence the doubled column. Pixel (10, 6) has cx 5 and
            // cy 3, so its pair goes into bytes 10 and 11 of chroma row 3.
            case QVideoFrameFormat::Format_NV12:
                frame.bits(1)[cy * frame.bytesPerLine(1) + 2 * cx] = uchar(s.u);
                frame.bits(1)[cy * frame.bytesPerLine(1) + 2 * cx + 1] = uchar(s.v);
                break;
            case QVideoFrameFormat::Format_NV21:
                frame.bits(1)[cy * frame.bytesPerLine(1) + 2 * cx] = uchar(s.v);
                frame.bits(1)[cy * frame.bytesPerLine(1) + 2 * cx + 1] = uchar(s.u);
                break;
            default:
                break;
            }
        }
    }
    // The write mapping ends here so that frameToImage can map the frame for reading.
    frame.unmap();
    return frame;
}

// The item in a window of its own, playing the test video.
struct VideoWindow
{
    QQuickWindow window;
    // A child of the window's content item, so it goes with the window and needs no delete.
    LoopingVideoItem *video = nullptr;

    explicit VideoWindow(const QString &file = testVideo())
    {
        // errorAfterFramesTakesTheVideoOff looks for this black once the video is no longer drawn.
        window.setColor(Qt::black);
        window.resize(320, 240);
        video = new LoopingVideoItem(window.contentItem());
        video->setSize(QSizeF(320, 240));
        video->setSource(QUrl::fromLocalFile(file));
        window.show();
    }
};

} // namespace

// Conversion is tested without a player, by passing hand-made frames to the static frameToImage.
// The other two tests play the real file in a window and follow frameCount, decoding and showing.
class TestLoopingVideoItem : public QObject
{
    Q_OBJECT

private slots:
    void framesConvertFromTheDecodersPlanes_data();
    void framesConvertFromTheDecodersPlanes();
    void decodesOnlyWhileShown_data();
    void decodesOnlyWhileShown();
    void errorAfterFramesTakesTheVideoOff();
};

void TestLoopingVideoItem::framesConvertFromTheDecodersPlanes_data()
{
    QTest::addColumn<QVideoFrameFormat::PixelFormat>("format");
    QTest::addColumn<QSize>("size");
    const QSize full(64, 48);
    // Both other sizes keep the 4:3 shape of the 64x48 frame: this one is 0.625 of it, the
    // enlarged one 1.5 times.
    const QSize shrunk(40, 30);
    const QSize enlarged(96, 72);
    QTest::newRow("planar 4:2:0") << QVideoFrameFormat::Format_YUV420P << full;
    QTest::newRow("planar 4:2:0, shrunk") << QVideoFrameFormat::Format_YUV420P << shrunk;
    QTest::newRow("planar, V first") << QVideoFrameFormat::Format_YV12 << full;
    QTest::newRow("semi-planar") << QVideoFrameFormat::Format_NV12 << full;
    QTest::newRow("semi-planar, shrunk") << QVideoFrameFormat::Format_NV12 << shrunk;
    QTest::newRow("semi-planar, V first") << QVideoFrameFormat::Format_NV21 << shrunk;
    QTest::newRow("semi-planar, enlarged") << QVideoFrameFormat::Format_NV12 << enlarged;
    QTest::newRow("planar 4:2:0, enlarged") << QVideoFrameFormat::Format_YUV420P << enlarged;
    QTest::newRow("32-bit RGB") << QVideoFrameFormat::Format_BGRX8888 << full;
    QTest::newRow("32-bit RGB, shrunk") << QVideoFrameFormat::Format_BGRX8888 << shrunk;
}

void TestLoopingVideoItem::framesConvertFromTheDecodersPlanes()
{
    QFETCH(QVideoFrameFormat::PixelFormat, format);
    QFETCH(QSize, size);
    const QColor colours[4] = {QColor(230, 30, 40), QColor(20, 200, 60), QColor(30, 60, 220),
                               QColor(240, 240, 240)};
    const QVideoFrame frame = quadrantFrame(format, colours);
    QVERIFY(frame.isValid());
    const QImage image = LoopingVideoItem::frameToImage(frame, size);
    QCOMPARE(image.size(), size);
    // The middle of each quadrant, away from the edges that shared chroma may blur.
    const QPoint points[4] = {{size.width() / 4, size.height() / 4},
                              {size.width() * 3 / 4, size.height() / 4},
                              {size.width() / 4, size.height() * 3 / 4},
                              {size.width() * 3 / 4, size.height() * 3 / 4}};
    // For the 40x30 size the points are (10, 7), (30, 7), (10, 22) and (30, 22), well away from
    // the borders at 20 and 15.
    for (int i = 0; i < 4; ++i) {
        const QColor got = image.pixelColor(points[i]);
        const QColor want = colours[i];
        const int off = std::max({std::abs(got.red() - want.red()),
                                  std::abs(got.green() - want.green()),
                                  std::abs(got.blue() - want.blue())});
        // The worst of the three channels may be 3 steps off, which leaves room for rounding to
        // 8-bit samples and back.
        QVERIFY2(off <= 3,
                 qPrintable(
                     QStringLiteral("quadrant %1: %2 for %3").arg(i).arg(got.name(), want.name())));
    }
}

void TestLoopingVideoItem::decodesOnlyWhileShown_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("item hidden") << QStringLiteral("item");
    QTest::newRow("a parent hidden") << QStringLiteral("parent");
    QTest::newRow("playing off (covered by other pages)") << QStringLiteral("playing");
    QTest::newRow("taken out of its window") << QStringLiteral("window");
}

void TestLoopingVideoItem::decodesOnlyWhileShown()
{
    QFETCH(QString, how);
    QQuickWindow window;
    window.resize(320, 240);
    auto *parent = new QQuickItem(window.contentItem());
    auto *video = new LoopingVideoItem(parent);
    video->setSize(QSizeF(320, 240));
    video->setSource(QUrl::fromLocalFile(testVideo()));
    window.show();
    // Several frames must have come first, so that the later standstill is a change and not a
    // player that never started.
    QTRY_VERIFY_WITH_TIMEOUT(video->frameCount() > 3, kWaitMs);
    QVERIFY(video->decoding());

    // One switch for all rows. A text other than the first three takes the last branch, which
    // removes only the visual parent; the QObject parent stays, so the item lives on and can be
    // put back.
    const auto setShown = [&](bool shown) {
        if (how == QLatin1String("item"))
            video->setVisible(shown);
        else if (how == QLatin1String("parent"))
            parent->setVisible(shown);
        else if (how == QLatin1String("playing"))
            video->setPlaying(shown);
        else
            video->setParentItem(shown ? parent : nullptr);
    };
    setShown(false);
    QTRY_VERIFY_WITH_TIMEOUT(!video->decoding(), kWaitMs);
    // Paused: no frame comes any more (one on its way may still land; a playing
    // video brings about 24 in the second).
    const int frames = video->frameCount();
    QTest::qWait(1000);
    QVERIFY2(
        video->frameCount() <= frames + 2,
        qPrintable(QStringLiteral("%1 frames while hidden").arg(video->frameCount() - frames)));

    setShown(true);
    QTRY_VERIFY_WITH_TIMEOUT(video->decoding(), kWaitMs);
    // Up to two late frames were allowed while hidden, so passing frames + 3 takes at least two
    // new ones after the return.
    QTRY_VERIFY_WITH_TIMEOUT(video->frameCount() > frames + 3, kWaitMs);
    QVERIFY(video->showing());
    QVERIFY(video->errorString().isEmpty());
}

void TestLoopingVideoItem::errorAfterFramesTakesTheVideoOff()
{
    VideoWindow w;
    QTRY_VERIFY_WITH_TIMEOUT(w.video->showing(), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(w.video->frameCount() > 3, kWaitMs);
    // Made only after the video is showing, so the one change it counts is the video going off.
    QSignalSpy showing(w.video, &LoopingVideoItem::showingChanged);
    // The player reports an error after frames were drawn (a file gone or
    // damaged further on).
    auto *player = w.video->findChild<QMediaPlayer *>();
    QVERIFY(player);
    // The signal is emitted by hand in place of a real read error. The checks follow without a
    // turn of the event loop, so the item has to handle it within the emit.
    emit player->errorOccurred(QMediaPlayer::ResourceError, QStringLiteral("read error"));
    QCOMPARE(w.video->errorString(), QStringLiteral("read error"));
    QVERIFY2(!w.video->showing(), "the page keeps its picture in sight");
    QCOMPARE(showing.count(), 1);
    // Nothing of the video is drawn any more: the window's own colour shows.
    const int frames = w.video->frameCount();
    // The middle of the 320x240 window. The wait is needed because the scene may be redrawn some
    // time after showing() changed.
    QTRY_VERIFY_WITH_TIMEOUT(w.window.grabWindow().pixelColor(160, 120) == QColor(Qt::black),
                             kWaitMs);
    // At about 24 frames a second, a video still running would bring about twelve in this time.
    QTest::qWait(500);
    QCOMPARE(w.video->frameCount(), frames);
    QVERIFY(!w.video->showing());
}

QTEST_MAIN(TestLoopingVideoItem)
#include "tst_loopingvideoitem.moc"
