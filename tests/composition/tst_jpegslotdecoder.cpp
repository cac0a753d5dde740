#include "jpegslotdecoder.h"
#include "pixelbufferpool.h"
#include "shotimageprovider.h"

#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <turbojpeg.h>

#include <vector>

#include <cmath>
#include <cstdio>

namespace {

// Colour ramps with a little pattern: every row and column differs, so a wrong scale, row
// order or channel order shows.
QImage ramps(const QSize &size, bool grey)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int r = x * 255 / size.width();
            const int g = y * 255 / size.height();
            const int b = ((x / 7) ^ (y / 5)) & 0x3f;
            line[x] = grey ? qRgb(r, r, r) : qRgb(r, g, 64 + b);
        }
    }
    return grey ? image.convertToFormat(QImage::Format_Grayscale8) : image;
}

// libjpeg-turbo's own decode of the file at n/8, as 0xffRRGGBB pixels.
QImage turboDecode(const QString &path, int numerator)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QImage();
    const QByteArray bytes = file.readAll();
    tjhandle handle = tjInitDecompress();
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colorspace = 0;
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    tjDecompressHeader3(handle, data, bytes.size(), &width, &height, &subsampling, &colorspace);
    const tjscalingfactor scale{numerator, 8};
    QImage image(TJSCALED(width, scale), TJSCALED(height, scale), QImage::Format_RGB32);
    const int result = tjDecompress2(handle, data, bytes.size(), image.bits(), image.width(),
                                     int(image.bytesPerLine()), image.height(), TJPF_BGRA, 0);
    const bool warning = result != 0 && tjGetErrorCode(handle) == TJERR_WARNING;
    tjDestroy(handle);
    return result == 0 || warning ? image : QImage();
}

} // namespace

class tst_JpegSlotDecoder : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void decodes_data();
    void decodes();
    void refuses_data();
    void refuses();
    void keptDecodes_data();
    void keptDecodes();
    void keptWithinBounds();
    void shotImages_data();
    void shotImages();

private:
    QTemporaryDir m_dir;
};

void tst_JpegSlotDecoder::decodes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QSize>("least");
    QTest::addColumn<QSize>("expected");
    QTest::addColumn<int>("numerator"); // the DCT scale, n/8
    // A 1200 x 800 photo: the smallest n/8 whose both sides cover the size asked for.
    QTest::newRow("a quarter covers") << "plain" << QSize(250, 160) << QSize(300, 200) << 2;
    QTest::newRow("exactly an eighth") << "plain" << QSize(150, 100) << QSize(150, 100) << 1;
    QTest::newRow("height decides") << "plain" << QSize(100, 420) << QSize(750, 500) << 5;
    QTest::newRow("larger than the photo: full size")
        << "plain" << QSize(2000, 2000) << QSize(1200, 800) << 8;
    QTest::newRow("progressive") << "progressive" << QSize(250, 160) << QSize(300, 200) << 2;
    QTest::newRow("grey") << "grey" << QSize(400, 300) << QSize(450, 300) << 3;
    QTest::newRow("cut short: still a picture")
        << "truncated" << QSize(250, 160) << QSize(300, 200) << 2;
}

// The picture is libjpeg-turbo's own decode at the chosen scale, pixel for pixel, in
// QImage::Format_RGB32; the full size comes from the header.
void tst_JpegSlotDecoder::decodes()
{
    QFETCH(QString, kind);
    QFETCH(QSize, least);
    QFETCH(QSize, expected);
    QFETCH(int, numerator);
    const QString path = m_dir.filePath(kind + QStringLiteral(".jpg"));
    if (!QFile::exists(path)) {
        QImageWriter writer(path, "jpeg");
        writer.setQuality(90);
        writer.setProgressiveScanWrite(kind == QLatin1String("progressive"));
        QVERIFY(writer.write(ramps(QSize(1200, 800), kind == QLatin1String("grey"))));
        if (kind == QLatin1String("truncated")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.resize(file.size() / 2));
        }
    }
    const QImage reference = turboDecode(path, numerator);
    QCOMPARE(reference.size(), expected);
    JpegSlotDecoder::forgetDecodes();
    PixelBufferPool::clear();
    const uchar *bits = nullptr;
    {
        QSize full;
        const QImage image = JpegSlotDecoder::decodeCovering(path, least, &full);
        QCOMPARE(full, QSize(1200, 800));
        QCOMPARE(image.size(), expected);
        QCOMPARE(image.format(), QImage::Format_RGB32);
        QVERIFY(image == reference);
        bits = image.constBits();
    }
    // Decoded again onto the buffer the first picture handed back (once the kept decode is
    // let go): the same pixels.
    JpegSlotDecoder::forgetDecodes();
    const QImage again = JpegSlotDecoder::decodeCovering(path, least);
    QCOMPARE(again.constBits(), bits);
    QVERIFY(again == reference);
}

void tst_JpegSlotDecoder::refuses_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file
    QTest::addColumn<bool>("headerRead");
    QTest::newRow("no file") << QByteArray() << false;
    QTest::newRow("a PNG") << QByteArray("\x89PNG\r\n\x1a\n0000000000000000", 24) << false;
    QTest::newRow("a JPEG marker, then nothing") << QByteArray("\xff\xd8", 2) << false;
    QTest::newRow("a JPEG marker, then noise")
        << QByteArray("\xff\xd8\x12\x34\x56\x78\x9a\xbc\xde\xf0", 10) << false;
}

// What libjpeg cannot decode gives a null picture (the caller then asks Qt's reader), never a
// crash or a picture of nothing.
void tst_JpegSlotDecoder::refuses()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, headerRead);
    const QString path =
        m_dir.filePath(QStringLiteral("refused_%1.jpg").arg(QTest::currentDataTag()));
    if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QSize full;
    QVERIFY(JpegSlotDecoder::decodeCovering(path, QSize(100, 100), &full).isNull());
    QCOMPARE(full.isValid(), headerRead);
}

void tst_JpegSlotDecoder::keptDecodes_data()
{
    // How the file changes between the two decodes; "" = it does not.
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("sameBuffer"); // the second decode is the kept picture
    QTest::newRow("unchanged: the kept picture") << QString() << true;
    QTest::newRow("another picture renamed over it") << "renamed" << false;
    QTest::newRow("rewritten in place") << "rewritten" << false;
    QTest::newRow("removed") << "removed" << false;
}

// A photo decoded once (a shot while the guest shoots) is not decoded again for the sheet, but
// a file replaced since never comes back as the picture it was.
void tst_JpegSlotDecoder::keptDecodes()
{
    QFETCH(QString, change);
    QFETCH(bool, sameBuffer);
    JpegSlotDecoder::forgetDecodes();
    const QString path = m_dir.filePath(QStringLiteral("kept_%1.jpg").arg(QTest::currentDataTag()));
    const auto write = [](const QString &target, bool grey) {
        QImageWriter writer(target, "jpeg");
        writer.setQuality(90);
        return writer.write(ramps(QSize(1200, 800), grey));
    };
    QVERIFY(write(path, false));
    const QSize least(250, 160);
    const QImage first = JpegSlotDecoder::decodeCovering(path, least);
    QCOMPARE(first.size(), QSize(300, 200));
    QVERIFY(JpegSlotDecoder::keptDecodeBytes() >= first.sizeInBytes());

    if (change == QLatin1String("renamed")) {
        const QString next = path + QStringLiteral(".new");
        QVERIFY(write(next, true));
        QVERIFY(::rename(QFile::encodeName(next).constData(), QFile::encodeName(path).constData())
                == 0);
    } else if (change == QLatin1String("rewritten")) {
        QVERIFY(write(path, true));
    } else if (change == QLatin1String("removed")) {
        QVERIFY(QFile::remove(path));
    }

    QSize full;
    const QImage second = JpegSlotDecoder::decodeCovering(path, least, &full);
    if (change == QLatin1String("removed")) {
        QVERIFY(second.isNull());
        return;
    }
    QCOMPARE(full, QSize(1200, 800));
    QCOMPARE(second.constBits() == first.constBits(), sameBuffer);
    QVERIFY(second == turboDecode(path, 2));
    // Another scale of the same file is a decode of its own.
    const QImage larger = JpegSlotDecoder::decodeCovering(path, QSize(1100, 700));
    QCOMPARE(larger.size(), QSize(1200, 800));
    QVERIFY(larger == turboDecode(path, 8));
}

// What is kept stays within its bound, a picture larger than kMaxKeptPicture is never kept, and
// forgetDecodes lets everything go.
void tst_JpegSlotDecoder::keptWithinBounds()
{
    JpegSlotDecoder::forgetDecodes();
    // 2400 x 1800 at 8/8 is 17 MB: ten of them pass the bound.
    const QString base = m_dir.filePath(QStringLiteral("bound_%1.jpg"));
    for (int i = 0; i < 10; ++i) {
        const QString path = base.arg(i);
        QImageWriter writer(path, "jpeg");
        writer.setQuality(50);
        QVERIFY(writer.write(ramps(QSize(2400, 1800), i % 2 == 0)));
        QVERIFY(!JpegSlotDecoder::decodeCovering(path, QSize(2400, 1800)).isNull());
        QVERIFY(JpegSlotDecoder::keptDecodeBytes() <= JpegSlotDecoder::kMaxKeptBytes);
    }
    QVERIFY(JpegSlotDecoder::keptDecodeBytes() > JpegSlotDecoder::kMaxKeptBytes / 2);
    // The most recent is kept, the oldest went first.
    const QImage newest = JpegSlotDecoder::decodeCovering(base.arg(9), QSize(2400, 1800));
    QCOMPARE(JpegSlotDecoder::decodeCovering(base.arg(9), QSize(2400, 1800)).constBits(),
             newest.constBits());

    JpegSlotDecoder::forgetDecodes();
    QCOMPARE(JpegSlotDecoder::keptDecodeBytes(), 0);
    const QString large = m_dir.filePath(QStringLiteral("bound_large.jpg"));
    QImageWriter writer(large, "jpeg");
    writer.setQuality(50);
    QVERIFY(writer.write(ramps(QSize(3200, 2800), false))); // 35.8 MB decoded
    QVERIFY(!JpegSlotDecoder::decodeCovering(large, QSize(3200, 2800)).isNull());
    QCOMPARE(JpegSlotDecoder::keptDecodeBytes(), 0);
}

void tst_JpegSlotDecoder::shotImages_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QSize>("asked"); // the Image's source size
    QTest::addColumn<QSize>("expected");
    QTest::addColumn<bool>("keptFirst"); // the print's decode is kept before the page asks
    // A 1200 x 800 shot: covered with its aspect, never enlarged.
    QTest::newRow("a window's size") << "jpeg" << QSize(300, 180) << QSize(300, 200) << false;
    QTest::newRow("from the print's kept decode")
        << "jpeg" << QSize(300, 180) << QSize(300, 200) << true;
    QTest::newRow("height only") << "jpeg" << QSize(0, 100) << QSize(150, 100) << false;
    QTest::newRow("larger than the shot")
        << "jpeg" << QSize(2000, 2000) << QSize(1200, 800) << true;
    QTest::newRow("no size asked") << "jpeg" << QSize() << QSize(1200, 800) << false;
    QTest::newRow("not a JPEG: Qt's reader")
        << "png" << QSize(300, 180) << QSize(300, 200) << false;
}

// The pages' shots come through the "shot" provider: from the decode the print keeps when one
// covers the size asked for, at the size Qt's own reader would give, with the same picture.
void tst_JpegSlotDecoder::shotImages()
{
    QFETCH(QString, format);
    QFETCH(QSize, asked);
    QFETCH(QSize, expected);
    QFETCH(bool, keptFirst);
    JpegSlotDecoder::forgetDecodes();
    const QString path = m_dir.filePath(QStringLiteral("shot %1.%2")
                                            .arg(QTest::currentDataTag())
                                            .arg(format == QLatin1String("png") ? "png" : "jpg"));
    const QImage original = ramps(QSize(1200, 800), true);
    QVERIFY(original.save(path, format.toLatin1().constData(), 95));
    if (keptFirst)
        QVERIFY(!JpegSlotDecoder::decodeCovering(path, QSize(450, 300)).isNull());
    const QString source = ShotImageProvider::sourceFor(QUrl::fromLocalFile(path).toString());
    QVERIFY(source.startsWith(QLatin1String("image://shot/")));
    ShotImageProvider provider;
    QSize size;
    const QImage shown = provider.requestImage(source.mid(13), &size, asked);
    QCOMPARE(shown.size(), expected);
    QCOMPARE(size, expected);
    // The same picture as the file scaled: the ramp runs along x.
    const QImage reference = QImage(path).scaled(expected, Qt::IgnoreAspectRatio,
                                                 Qt::SmoothTransformation);
    for (const QPoint &at : {QPoint(expected.width() / 4, expected.height() / 2),
                             QPoint(expected.width() * 3 / 4, expected.height() / 2)})
        QVERIFY2(std::abs(qRed(shown.pixel(at)) - qRed(reference.pixel(at))) <= 8,
                 qPrintable(QStringLiteral("%1 against %2")
                                .arg(qRed(shown.pixel(at)))
                                .arg(qRed(reference.pixel(at)))));
    // A file that is gone shows nothing.
    QVERIFY(QFile::remove(path));
    QVERIFY(provider.requestImage(source.mid(13), &size, asked).isNull());
}

QTEST_GUILESS_MAIN(tst_JpegSlotDecoder)
#include "tst_jpegslotdecoder.moc"
