// The live-view decode routine: the same pictures as Qt's JPEG reader, the published sizes, and
// frames that were handed out staying as they were while the decoder reuses its buffers.

#include "liveviewdecoder.h"
#include "testframes.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <cstdlib>

namespace {

QByteArray encode(const QImage &image, int quality = 90)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", quality);
    return bytes;
}

// Smooth ramps under a seeded pattern: a frame with detail in every block.
QImage photoLike(int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb((x * 255) / width, (y * 255) / height, ((x ^ y) + seed) & 0xff);
    }
    return image;
}

// A frame whose header claims another size (SOF0 patched), the data left as it is.
QByteArray claimingSize(QByteArray jpeg, int width, int height)
{
    for (int at = 2; at + 9 < jpeg.size(); ++at) {
        if (uchar(jpeg.at(at)) == 0xff && uchar(jpeg.at(at + 1)) == 0xc0) {
            jpeg[at + 5] = char(height >> 8);
            jpeg[at + 6] = char(height & 0xff);
            jpeg[at + 7] = char(width >> 8);
            jpeg[at + 8] = char(width & 0xff);
            break;
        }
    }
    return jpeg;
}

// Largest difference of any channel between two images of the same size.
int maxChannelDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int worst = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            worst = std::max({worst, std::abs(qRed(p[col]) - qRed(q[col])),
                              std::abs(qGreen(p[col]) - qGreen(q[col])),
                              std::abs(qBlue(p[col]) - qBlue(q[col]))});
        }
    }
    return worst;
}

// Mean absolute difference per channel.
double meanDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double total = 0.0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            total += std::abs(qRed(p[col]) - qRed(q[col]))
                     + std::abs(qGreen(p[col]) - qGreen(q[col]))
                     + std::abs(qBlue(p[col]) - qBlue(q[col]));
    }
    return total / (3.0 * x.width() * x.height());
}

} // namespace

class TestLiveViewDecoder : public QObject
{
    Q_OBJECT

private slots:
    void decodesLikeQt_data();
    void decodesLikeQt();
    void publishedSizes_data();
    void publishedSizes();
    void handedOutFramesStayIntact();
    void buffersAreReused();
};

void TestLiveViewDecoder::decodesLikeQt_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<bool>("valid");
    const QByteArray colour = encode(photoLike(1024, 680, 7), 85);
    QTest::newRow("colour frame") << colour << true;
    QTest::newRow("odd size") << encode(photoLike(333, 211, 3), 85) << true;
    QTest::newRow("greyscale frame")
        << encode(photoLike(640, 480, 1).convertToFormat(QImage::Format_Grayscale8)) << true;
    QTest::newRow("truncated frame") << colour.left(colour.size() * 2 / 3) << true;
    QTest::newRow("not a picture") << QByteArray("\xff\xd8 not really a jpeg", 20) << false;
    // A damaged header must not make the decoder ask for gigabytes.
    QTest::newRow("header claims 60000 x 60000") << claimingSize(colour, 60000, 60000) << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestLiveViewDecoder::decodesLikeQt()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(bool, valid);
    const QImage decoded = LiveViewDecoder::decode(jpeg);
    QCOMPARE(!decoded.isNull(), valid);
    if (!valid)
        return;
    const QImage reference = QImage::fromData(jpeg, "JPG");
    QCOMPARE(decoded.size(), reference.size());
    QCOMPARE(decoded.format(), QImage::Format_RGB32);
    QVERIFY(maxChannelDifference(decoded, reference) <= 2);
}

void TestLiveViewDecoder::publishedSizes_data()
{
    QTest::addColumn<QSize>("frameSize");
    QTest::addColumn<int>("maxWidth");
    QTest::addColumn<bool>("mirror");
    QTest::addColumn<QSize>("expectedSize");
    QTest::newRow("scaled") << QSize(1024, 680) << 960 << false << QSize(960, 637);
    QTest::newRow("scaled mirrored") << QSize(1024, 680) << 960 << true << QSize(960, 637);
    QTest::newRow("full size") << QSize(1024, 680) << 0 << false << QSize(1024, 680);
    QTest::newRow("full size mirrored") << QSize(1024, 680) << 0 << true << QSize(1024, 680);
    QTest::newRow("narrower than the frame")
        << QSize(1024, 680) << 2000 << true << QSize(1024, 680);
    QTest::newRow("half in the DCT") << QSize(2048, 1360) << 1024 << false << QSize(1024, 680);
    QTest::newRow("DCT then nearest") << QSize(1920, 1280) << 512 << true << QSize(512, 341);
}

// decodeForView gives what decode + prepare give (the decoder's own scaling may differ from
// the nearest pixel by a little), with the marker on the mirrored side.
void TestLiveViewDecoder::publishedSizes()
{
    QFETCH(QSize, frameSize);
    QFETCH(int, maxWidth);
    QFETCH(bool, mirror);
    QFETCH(QSize, expectedSize);
    const QByteArray jpeg = TestFrames::jpegFrame(frameSize.width(), frameSize.height());
    const QImage qtFrame = QImage::fromData(jpeg, "JPG");
    QImage qtShown = qtFrame;
    if (maxWidth >= 1 && qtFrame.width() > maxWidth)
        qtShown = qtFrame.scaled(expectedSize, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    qtShown.mirror(mirror, false);

    const QImage prepared = LiveViewDecoder::prepare(LiveViewDecoder::decode(jpeg), maxWidth,
                                                     mirror);
    const QImage shown = LiveViewDecoder::decodeForView(jpeg, maxWidth, mirror);
    QCOMPARE(prepared.size(), expectedSize);
    QCOMPARE(shown.size(), expectedSize);
    QVERIFY(TestFrames::markerAt(prepared, mirror, frameSize.width()));
    QVERIFY(TestFrames::markerAt(shown, mirror, frameSize.width()));
    QVERIFY2(meanDifference(prepared, qtShown) < 1.0,
             qPrintable(QString::number(meanDifference(prepared, qtShown))));
    QVERIFY2(meanDifference(shown, qtShown) < 2.0,
             qPrintable(QString::number(meanDifference(shown, qtShown))));

    // Any 32-bit frame (the webcam hands ARGB32) is prepared in its own format.
    const QImage argb = qtFrame.convertToFormat(QImage::Format_ARGB32);
    const QImage preparedArgb = LiveViewDecoder::prepare(argb, maxWidth, mirror);
    QCOMPARE(preparedArgb.format(), QImage::Format_ARGB32);
    QCOMPARE(preparedArgb.size(), expectedSize);
    QVERIFY(TestFrames::markerAt(preparedArgb, mirror, frameSize.width()));
}

// The provider, the scene and a recording queue keep frames while the decoder goes on: no
// later frame may be written into a buffer one of them still holds.
void TestLiveViewDecoder::handedOutFramesStayIntact()
{
    const QByteArray first = encode(photoLike(1024, 680, 11), 85);
    const QByteArray other = encode(photoLike(1024, 680, 99), 85);

    const QImage decoded = LiveViewDecoder::decode(first);
    const QImage decodedCopy = decoded.copy();
    const QImage shown = LiveViewDecoder::decodeForView(first, 960, true);
    const QImage shownCopy = shown.copy();
    const QImage prepared = LiveViewDecoder::prepare(decoded, 960, false);
    const QImage preparedCopy = prepared.copy();
    QList<QImage> queue; // as a recording queue would, for a while
    for (int i = 0; i < 20; ++i) {
        queue.append(LiveViewDecoder::decode(other));
        const QImage view = LiveViewDecoder::decodeForView(other, 960, i % 2 == 0);
        const QImage scaled = LiveViewDecoder::prepare(queue.last(), 960, i % 2 == 1);
        if (queue.size() > 3)
            queue.removeFirst();
    }
    QCOMPARE(decoded, decodedCopy);
    QCOMPARE(shown, shownCopy);
    QCOMPARE(prepared, preparedCopy);
}

// A steady live view writes into the same few buffers once nobody else holds them.
void TestLiveViewDecoder::buffersAreReused()
{
    const QByteArray jpeg = encode(photoLike(1024, 680, 5), 85);
    QSet<const uchar *> buffers;
    QImage published;
    for (int i = 0; i < 30; ++i) {
        published = LiveViewDecoder::decodeForView(jpeg, 960, false); // the provider's copy
        buffers.insert(published.constBits());
    }
    QVERIFY2(buffers.size() <= 3, qPrintable(QString::number(buffers.size())));
}

QTEST_GUILESS_MAIN(TestLiveViewDecoder)
#include "tst_liveviewdecoder.moc"
