/*
 * Tests the helpers and the service that turn a photo on disk into a smoothed preview or strip, or
 * read a colour from it. initTestCase saves a generated photo in a temporary directory and makes
 * the service that later tests share. The preview tests start a job, wait for its signal through a
 * QSignalSpy and look at the file the signal names. Expected pictures come from calling
 * BeautyProcessor directly, with a small tolerance for JPEG loss.
 */
#include "beautyoperations.h"
#include "beautyprocessor.h"
#include "beautyservice.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <cmath>

namespace {

// Left half skin tone, right half blue, with a fixed pattern of noise. The same size gives the
// same pixels on each call, so a test can call this again to get its starting picture back.
QImage face(int width = 120, int height = 90)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The remainder is 0 to 22, so n runs from -11 to 11 and no channel leaves 0 to 255;
            // red on the left stays between 200 and 210.
            const int n = ((x * 37 + y * 91) % 23) - 11;
            image.setPixel(
                x, y, x < width / 2 ? qRgb(205 + n / 2, 140 + n, 115 + n) : qRgb(40, 70 + n, 190));
        }
    return image;
}

} // namespace

class tst_BeautyOperations : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void clampUnit_data();
    void clampUnit();
    void parseSkinColors();
    void sampleImageColor_data();
    void sampleImageColor();
    void previewWritesBesideThePhoto();
    void previewOverloadsAndDefaults();
    void previewClampsAndSkipsBadColours();
    void previewOfMissingPhoto();
    void stripBeautification();

private:
    QString waitForPreview(QSignalSpy &spy);
    // Previews land beside their photo, so the files written by these tests go away with this
    // directory.
    QTemporaryDir m_dir;
    QString m_photo;
    BeautyService *m_service = nullptr;
};

void tst_BeautyOperations::initTestCase()
{
    m_photo = m_dir.filePath("shot 1.png");
    QVERIFY(face().save(m_photo));
    m_service = new BeautyService(this);
}

void tst_BeautyOperations::clampUnit_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<float>("expected");
    QTest::newRow("inside") << 0.3f << 0.3f;
    QTest::newRow("above one") << 1.5f << 1.0f;
    QTest::newRow("negative") << -0.2f << 0.0f;
    QTest::newRow("zero") << 0.0f << 0.0f;
    QTest::newRow("NaN") << std::nanf("") << 0.0f;
    QTest::newRow("infinite") << INFINITY << 1.0f;
}

void tst_BeautyOperations::clampUnit()
{
    QFETCH(float, value);
    QFETCH(float, expected);
    QCOMPARE(BeautyOperations::clampUnit(value), expected);
}

void tst_BeautyOperations::parseSkinColors()
{
    // Hex and named colours both count. An unknown word, a five-digit hex string and an empty one
    // are dropped instead of being kept as invalid colours, and the order stays.
    const QList<QColor> colors =
        BeautyOperations::parseSkinColors({"#c88c6e", "banana", "red", "#12345", ""});
    QCOMPARE(colors.size(), 2);
    QCOMPARE(colors.at(0).name(), QString("#c88c6e"));
    QCOMPARE(colors.at(1).name(), QString("#ff0000"));
}

void tst_BeautyOperations::sampleImageColor_data()
{
    QTest::addColumn<float>("relX");
    QTest::addColumn<float>("relY");
    QTest::addColumn<QString>("expected");
    QTest::newRow("last column") << 1.0f << 0.0f << "#0000ff";
    QTest::newRow("left of the image") << -0.5f << 0.0f << "#ff0000";
    QTest::newRow("below the image") << 0.0f << 7.0f << "#00ff00";
    QTest::newRow("half-transparent red") << 0.5f << 0.0f << "#ff0000";
    QTest::newRow("NaN reads as 0") << std::nanf("") << 0.0f << "#ff0000";
}

void tst_BeautyOperations::sampleImageColor()
{
    QFETCH(float, relX);
    QFETCH(float, relY);
    QFETCH(QString, expected);
    QImage image(4, 2, QImage::Format_ARGB32);
    image.fill(qRgb(255, 0, 0));
    image.setPixel(3, 0, qRgb(0, 0, 255));
    // Alpha 128 must not show in the result: the expected text is still #ff0000, neither blended
    // nor given an alpha part.
    image.setPixel(2, 0, qRgba(255, 0, 0, 128));
    image.setPixel(0, 1, qRgb(0, 255, 0));
    const QString path = m_dir.filePath("sample.png");
    QVERIFY(image.save(path));
    QCOMPARE(BeautyOperations::sampleImageColor(path, relX, relY), expected);
    QCOMPARE(m_service->sampleImageColor(QUrl::fromLocalFile(path).toString(), relX, relY),
             expected);
    QCOMPARE(m_service->sampleImageColor(m_dir.filePath("none.png"), relX, relY), QString());
}

QString tst_BeautyOperations::waitForPreview(QSignalSpy &spy)
{
    // The signal may have arrived before this call, and wait() counts new ones only, so look in
    // the spy first. Taking the entry out lets the next call on the same spy wait for the next
    // job. The timeout text differs from the empty string that a failed preview sends, so a test
    // can tell them apart.
    if (spy.isEmpty() && !spy.wait(30000))
        return QStringLiteral("<no signal>");
    return spy.takeFirst().at(0).toString();
}

void tst_BeautyOperations::previewWritesBesideThePhoto()
{
    QSignalSpy spy(m_service, &BeautyService::beautyPreviewReady);
    QThread *receivedOn = nullptr;
    connect(m_service, &BeautyService::beautyPreviewReady, this,
            [&receivedOn] { receivedOn = QThread::currentThread(); });
    m_service->applyBeautyPreviewAsync(QUrl::fromLocalFile(m_photo).toString(), 0.7f);
    const QString url = waitForPreview(spy);
    QVERIFY2(url.startsWith("file:///"), qPrintable(url));
    QCOMPARE(receivedOn, QThread::currentThread());
    // The lambda refers to the local receivedOn, while m_service lives on into later tests, so the
    // connection must not outlast this function.
    disconnect(m_service, &BeautyService::beautyPreviewReady, this, nullptr);
    const QString path = QUrl(url).toLocalFile();
    const QFileInfo info(path);
    QCOMPARE(info.absolutePath(), QFileInfo(m_photo).absolutePath());
    QVERIFY(QRegularExpression("^beauty_preview_\\d{8}_\\d{6}_\\d{3}\\.jpg$")
                .match(info.fileName())
                .hasMatch());
    // Whole-photo smoothing at 0.7 with sharpness 0.35, as JPEG.
    QImage expected = face();
    BeautyProcessor::applySmoothing(expected, 0.7f, {}, 0.35f);
    const QImage written(path);
    QCOMPARE(written.size(), expected.size());
    // JPEG changes colours most along the border between skin and blue, so grey levels are
    // compared instead, at 10 rows of 15 points, and 6 levels of loss are allowed.
    int worst = 0;
    for (int y = 10; y < 80; y += 7)
        for (int x = 10; x < 110; x += 7)
            worst = std::max(worst,
                             std::abs(qGray(written.pixel(x, y)) - qGray(expected.pixel(x, y))));
    QVERIFY2(worst <= 6, qPrintable(QString::number(worst)));
}

void tst_BeautyOperations::previewOverloadsAndDefaults()
{
    // Every form writes a preview with its defaults filled in.
    QSignalSpy spy(m_service, &BeautyService::beautyPreviewReady);
    const QStringList colours{"#cd8c73"};
    m_service->applyBeautyPreviewAsync(m_photo, 0.5f);
    m_service->applyBeautyPreviewAsync(m_photo, 0.5f, colours);
    m_service->applyBeautyPreviewAsync(m_photo, 0.5f, colours, 0.4f);
    m_service->applyBeautyPreviewAsync(m_photo, 0.5f, colours, 0.4f, 0.3f);
    m_service->applyBeautyPreviewAsync(m_photo, 0.5f, colours, 0.4f, 0.3f, 0.9f);
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 5, 30000);
    for (const QList<QVariant> &args : std::as_const(spy))
        QVERIFY(QFile::exists(QUrl(args.at(0).toString()).toLocalFile()));
}

void tst_BeautyOperations::previewClampsAndSkipsBadColours()
{
    // A colour list with an unknown word behaves as the valid colours alone;
    // intensity 1.5 is 1; -0.2 is 0 (a re-encoded copy, unsmoothed).
    const QString photo = m_dir.filePath("clamp.png");
    QVERIFY(face(60, 40).save(photo));
    QSignalSpy spy(m_service, &BeautyService::beautyPreviewReady);
    m_service->applyBeautyPreviewAsync(photo, 1.5f, {"#cd8c73", "skin"}, 0.6f, 0.2f, 0.5f);
    // Waiting here, before the next job starts, ties the signal to its own call. Both results go
    // through the same JPEG encoding, so equal smoothed pixels give equal files and the comparison
    // can be exact.
    const QImage withWord(QUrl(waitForPreview(spy)).toLocalFile());
    m_service->applyBeautyPreviewAsync(photo, 1.0f, {"#cd8c73"}, 0.6f, 0.2f, 0.5f);
    const QImage withoutWord(QUrl(waitForPreview(spy)).toLocalFile());
    QVERIFY(!withWord.isNull());
    QVERIFY(withWord == withoutWord);

    m_service->applyBeautyPreviewAsync(photo, -0.2f);
    const QImage untouched(QUrl(waitForPreview(spy)).toLocalFile());
    const QImage original(photo);
    QCOMPARE(untouched.size(), original.size());
    QVERIFY(std::abs(qGray(untouched.pixel(5, 5)) - qGray(original.pixel(5, 5))) <= 4);
}

void tst_BeautyOperations::previewOfMissingPhoto()
{
    QSignalSpy spy(m_service, &BeautyService::beautyPreviewReady);
    m_service->applyBeautyPreviewAsync(m_dir.filePath("missing.jpg"), 0.5f);
    // A failed job still emits, with an empty string, so the caller is not left waiting.
    QCOMPARE(waitForPreview(spy), QString());
    // Not an image at all.
    const QString text = m_dir.filePath("notes.jpg");
    QFile file(text);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("no pixels here");
    file.close();
    m_service->applyBeautyPreviewAsync(text, 0.5f);
    QCOMPARE(waitForPreview(spy), QString());
}

void tst_BeautyOperations::stripBeautification()
{
    const QString strip = m_dir.filePath("strip.png");
    QVERIFY(face(300, 200).save(strip));
    const QString result = m_service->applyBeautyToStrip(QUrl::fromLocalFile(strip).toString(),
                                                         3.0f);
    // Unlike a preview, the strip comes back from the call itself, as a plain path and not a URL.
    QVERIFY2(!result.startsWith("file:"), qPrintable(result));
    QVERIFY(
        QRegularExpression("/beauty_strip_\\d{8}_\\d{6}_\\d{3}\\.jpg$").match(result).hasMatch());
    QCOMPARE(QFileInfo(result).absolutePath(), QFileInfo(strip).absolutePath());
    QImage expected(strip);
    // The 3.0 above counts as 1.0. Column 150 of 300 is the first blue one, right at the edge
    // where blurring mixes both halves.
    BeautyProcessor::skinBlur(expected, 1.0f);
    const QImage written(result);
    QVERIFY(std::abs(qGray(written.pixel(150, 100)) - qGray(expected.pixel(150, 100))) <= 4);
    QCOMPARE(m_service->applyBeautyToStrip(m_dir.filePath("nope.png"), 0.5f), QString());
}

QTEST_GUILESS_MAIN(tst_BeautyOperations)
#include "tst_beautyoperations.moc"
