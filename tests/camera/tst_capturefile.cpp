// Pictures the booth keeps are replaced whole or not at all: a write that fails leaves the
// capture that was there, byte for byte, and no temporary file beside it.
#include "capturefile.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

// Runs CaptureFile::writeImage over an existing JPEG in a fresh temporary folder, once per failing
// data row and once with a valid picture, then checks both the file at that path and the folder's
// whole listing.
class tst_CaptureFile : public QObject
{
    Q_OBJECT

private slots:
    void failedWriteKeepsTheCapture_data();
    void failedWriteKeepsTheCapture();
    void goodWriteReplacesTheCapture();
};

void tst_CaptureFile::failedWriteKeepsTheCapture_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QByteArray>("format");
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // Each row breaks one input only: here the format is valid but a null image has nothing to
    // encode, and in the next the picture is good but the format is unknown.
    QTest::newRow("empty image") << QImage() << QByteArray("JPG");
    QTest::newRow("format no writer knows") << picture << QByteArray("nosuchformat");
}

void tst_CaptureFile::failedWriteKeepsTheCapture()
{
    QFETCH(QImage, image);
    QFETCH(QByteArray, format);
    QTemporaryDir dir;
    const QString path = dir.filePath("IMG_0001.JPG");
    QImage capture(320, 200, QImage::Format_RGB32);
    capture.fill(Qt::blue);
    QVERIFY(capture.save(path, "JPG"));
    QFile before(path);
    QVERIFY(before.open(QIODevice::ReadOnly));
    // Read before the call under test, since the comparison below needs the exact bytes as first
    // saved.
    const QByteArray bytes = before.readAll();
    before.close();

    QVERIFY(!CaptureFile::writeImage(image, path, format));
    QFile after(path);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), bytes);
    // QDir::Hidden makes a leftover whose name starts with a dot show up too.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"IMG_0001.JPG"});
}

void tst_CaptureFile::goodWriteReplacesTheCapture()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("IMG_0001.JPG");
    QImage old(320, 200, QImage::Format_RGB32);
    old.fill(Qt::blue);
    QVERIFY(old.save(path, "JPG"));
    QImage mirrored(640, 400, QImage::Format_RGB32);
    mirrored.fill(Qt::green);
    QVERIFY(CaptureFile::writeImage(mirrored, path, "JPG", 90));
    // The size tells new from old: 320x200 here would mean the first picture is still in place.
    QCOMPARE(QImage(path).size(), QSize(640, 400));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"IMG_0001.JPG"});
}

QTEST_GUILESS_MAIN(tst_CaptureFile)
#include "tst_capturefile.moc"
