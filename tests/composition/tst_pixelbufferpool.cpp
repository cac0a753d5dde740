#include "pixelbufferpool.h"

#include <QImage>
#include <QTest>
#include <QThread>

#include <memory>
#include <vector>

class tst_PixelBufferPool : public QObject
{
    Q_OBJECT
private slots:
    void init() { PixelBufferPool::clear(); }
    void cleanupTestCase() { PixelBufferPool::clear(); }
    void reuse_data();
    void reuse();
    void heldPicturesKeepTheirBuffer();
    void keptBytesBounded();
    void picturesFromManyThreads();
    void refusedSizes();
};

void tst_PixelBufferPool::reuse_data()
{
    QTest::addColumn<QSize>("first");
    QTest::addColumn<QImage::Format>("firstFormat");
    QTest::addColumn<QSize>("second");
    QTest::addColumn<QImage::Format>("secondFormat");
    QTest::addColumn<bool>("sameBuffer");
    const auto rgb = QImage::Format_RGB32;
    QTest::newRow("same size") << QSize(2480, 3688) << rgb << QSize(2480, 3688) << rgb << true;
    QTest::newRow("small picture, same size")
        << QSize(150, 100) << rgb << QSize(150, 100) << rgb << true;
    QTest::newRow("same bytes, other format") << QSize(1500, 1000) << rgb << QSize(1500, 1000)
                                              << QImage::Format_ARGB32_Premultiplied << true;
    QTest::newRow("a little smaller")
        << QSize(1500, 1000) << rgb << QSize(1500, 900) << rgb << true;
    QTest::newRow("far smaller: a new buffer")
        << QSize(2480, 3688) << rgb << QSize(1021, 760) << rgb << false;
    QTest::newRow("larger: a new buffer")
        << QSize(1500, 1000) << rgb << QSize(1600, 1000) << rgb << false;
}

// A picture's buffer comes back when the picture goes and serves the next picture of a close
// size, pixels and all (nothing clears them); a far smaller picture does not take it.
void tst_PixelBufferPool::reuse()
{
    QFETCH(QSize, first);
    QFETCH(QImage::Format, firstFormat);
    QFETCH(QSize, second);
    QFETCH(QImage::Format, secondFormat);
    QFETCH(bool, sameBuffer);
    const uchar *firstBits = nullptr;
    {
        QImage image = PixelBufferPool::image(first, firstFormat);
        QCOMPARE(image.size(), first);
        QCOMPARE(image.format(), firstFormat);
        QCOMPARE(image.bytesPerLine(), QImage(first, firstFormat).bytesPerLine());
        image.fill(qRgb(200, 0, 200));
        firstBits = image.constBits();
        QCOMPARE(PixelBufferPool::keptBytes(), qint64(0));
    }
    QVERIFY(PixelBufferPool::keptBytes() >= qint64(first.width()) * first.height() * 4);
    QVERIFY(PixelBufferPool::keptBytes() <= PixelBufferPool::kMaxKeptBytes);
    const QImage image = PixelBufferPool::image(second, secondFormat);
    QCOMPARE(image.size(), second);
    QCOMPARE(image.constBits() == firstBits, sameBuffer);
    if (sameBuffer) {
        QCOMPARE(PixelBufferPool::keptBytes(), qint64(0));
        QCOMPARE(image.pixel(0, 0), qRgb(200, 0, 200)); // undefined pixels: the old ones
    }
}

// A copy shares the buffer, which comes back only when the last copy goes; writing to a
// shared copy detaches it onto memory of its own.
void tst_PixelBufferPool::heldPicturesKeepTheirBuffer()
{
    QImage image = PixelBufferPool::image(QSize(400, 300), QImage::Format_RGB32);
    image.fill(Qt::red);
    const uchar *bits = image.constBits();
    QImage copy = image;
    image = QImage();
    QCOMPARE(PixelBufferPool::keptBytes(), qint64(0));
    QImage other = copy;
    other.fill(Qt::blue); // detaches
    QVERIFY(other.constBits() != bits);
    QCOMPARE(copy.pixel(10, 10), QColor(Qt::red).rgb());
    QCOMPARE(PixelBufferPool::keptBytes(), qint64(0));
    copy = QImage();
    QVERIFY(PixelBufferPool::keptBytes() > 0);
    QCOMPARE(PixelBufferPool::image(QSize(400, 300), QImage::Format_RGB32).constBits(), bits);
}

// The pool never keeps more than its bound, the oldest going first, and never a buffer above
// the largest it keeps.
void tst_PixelBufferPool::keptBytesBounded()
{
    const QSize sheet(2480, 3688); // about 35 MiB
    {
        std::vector<QImage> held;
        for (int i = 0; i < 8; ++i)
            held.push_back(PixelBufferPool::image(sheet, QImage::Format_RGB32));
        for (const QImage &image : held)
            QVERIFY(!image.isNull());
    }
    QVERIFY(PixelBufferPool::keptBytes() > 0);
    QVERIFY(PixelBufferPool::keptBytes() <= PixelBufferPool::kMaxKeptBytes);
    const qint64 kept = PixelBufferPool::keptBytes();
    {
        // The digital strip's size.
        const QImage huge = PixelBufferPool::image(QSize(3543, 10629), QImage::Format_RGB32);
        QVERIFY(!huge.isNull());
    }
    QCOMPARE(PixelBufferPool::keptBytes(), kept);
    PixelBufferPool::clear();
    QCOMPARE(PixelBufferPool::keptBytes(), qint64(0));
}

// Pool threads take and drop pictures at once, and the last copy of a picture may go on
// another thread than the one that took it.
void tst_PixelBufferPool::picturesFromManyThreads()
{
    constexpr int kThreads = 6;
    constexpr int kRounds = 200;
    std::vector<std::unique_ptr<QThread>> threads;
    std::vector<QImage> handedOver(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back(QThread::create([t, &handedOver] {
            for (int round = 0; round < kRounds; ++round) {
                QImage image = PixelBufferPool::image(QSize(64 + (round % 3) * 8, 64),
                                                      QImage::Format_RGB32);
                image.fill(qRgb(t, round & 0xff, 0));
                if (image.pixel(3, 3) != qRgb(t, round & 0xff, 0))
                    qFatal("a picture's buffer was shared with another");
            }
            handedOver[size_t(t)] = PixelBufferPool::image(QSize(100, 100), QImage::Format_RGB32);
        }));
        threads.back()->start();
    }
    for (auto &thread : threads)
        QVERIFY(thread->wait(60000));
    handedOver.clear(); // dropped on this thread
    QVERIFY(PixelBufferPool::keptBytes() > 0);
    QVERIFY(PixelBufferPool::keptBytes() <= PixelBufferPool::kMaxKeptBytes);
}

void tst_PixelBufferPool::refusedSizes()
{
    QVERIFY(PixelBufferPool::image(QSize(0, 10), QImage::Format_RGB32).isNull());
    QVERIFY(PixelBufferPool::image(QSize(10, -1), QImage::Format_RGB32).isNull());
    QVERIFY(PixelBufferPool::image(QSize(10, 10), QImage::Format_Invalid).isNull());
    // Larger than a picture's byte count can say.
    QVERIFY(PixelBufferPool::image(QSize(60000, 60000), QImage::Format_RGB32).isNull());
    // A format of another depth lays its rows out as QImage does.
    const QImage grey = PixelBufferPool::image(QSize(13, 5), QImage::Format_Grayscale8);
    QCOMPARE(grey.bytesPerLine(), QImage(13, 5, QImage::Format_Grayscale8).bytesPerLine());
}

QTEST_GUILESS_MAIN(tst_PixelBufferPool)
#include "tst_pixelbufferpool.moc"
