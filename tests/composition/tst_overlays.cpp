/*
 * Each overlay here is drawn onto a plain one-colour picture in a temporary directory, and the
 * written file is then read back and checked pixel by pixel, so any difference from the background
 * counts as ink. The helpers at the top find that ink or probe a QR code at the place a test has
 * computed, and most tests take their cases from a table of rows giving sizes, positions and
 * expected numbers. The tests share one directory, so file names matter: a fixed name is either
 * written anew for each row or kept on purpose. Failing input is tested as well: the call has to
 * hand back the path it was given, and the warning it logs has to be announced before the call.
 */
#include "brightnesstool.h"
#include "datetimeoverlay.h"
#include "fixtures.h"
#include "imagefiles.h"
#include "qroverlay.h"
#include "qrrenderer.h"
#include "stickeroverlay.h"
#include "textoverlay.h"

#include <QFileInfo>
#include <QFontInfo>
#include <QImageReader>
#include <QRawFont>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <cmath>
#include <limits>

using namespace fixtures;

namespace {

// Its grey value is about 99, so it counts neither as dark (below 90) nor as light (above 200). A
// probe that misses the QR code and lands on the background therefore fails both kinds of check.
const QColor kBackground(30, 160, 60);
// Holds the same text that qrModules() encodes, percent-encoded behind the image prefix. The two
// must change together, or the module count no longer fits the drawn code.
const QString kQr = QStringLiteral("image://qrgen/https%3A%2F%2Fgallery.example%2Fs%2F1");

bool isDark(QRgb c)
{
    return qGray(c) < 90;
}

QString localOf(const QString &url)
{
    // A string without the file scheme gives an empty path here. An overlay that returns its plain
    // input path unchanged thus leads to a null image and a failed check.
    return QUrl(url).toLocalFile();
}

// Bounding box of pixels that differ clearly from the background colour.
QRect inkBox(const QImage &image, const QColor &background, const QRect &area = QRect())
{
    // The area is clipped to the picture, so the pixel reads below stay in range even when a strip
    // reaches past the edge.
    const QRect r = area.isNull() ? image.rect() : area.intersected(image.rect());
    // The extremes start inside out so that the first ink pixel sets all four; right stays at -1
    // when no ink is found.
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            // The wide tolerance of 60 passes over the faint rim of smoothed glyphs, which would
            // otherwise widen the box by a pixel or so.
            if (!near(image.pixel(x, y), background, 60)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // A picture without ink gives a null rectangle, which is why callers test isValid() before
    // they use the position.
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Modules per side of the test code.
int qrModules()
{
    // Drawn at 1 pixel per module, the picture is as wide as the code has modules. The quiet zone
    // is not in this number; verifyQrAt() adds it.
    return QrRenderer::renderText(QStringLiteral("https://gallery.example/s/1"), 1).width();
}

// A QR code drawn with its top-left corner at `at` and side `side`, quiet
// zone included: four light modules all round (readable on any frame), the
// three finder patterns dark inside them, the pixels just outside the box
// background.
void verifyQrAt(const QImage &image, const QPoint &at, int side)
{
    // The side covers the code plus the quiet zone at both ends: a code of 29 modules with 4 on
    // each side would make a side of 168 come to 168 / 37, about 4.5 pixels a module. It stays a
    // double, because a rounded module would push the probes at the far finders off their centres.
    const double module = double(side) / (qrModules() + 2 * QrRenderer::kQuietZoneModules);
    const double quiet = QrRenderer::kQuietZoneModules * module;
    // Takes positions relative to the box and cuts them to whole pixels only after the module
    // arithmetic is done.
    auto pixel = [&](double x, double y) { return image.pixel(at.x() + int(x), at.y() + int(y)); };
    const QString where = QStringLiteral("QR at %1,%2 side %3").arg(at.x()).arg(at.y()).arg(side);
    // the quiet zone, half way into it, along the four edges
    for (double t : {quiet, side / 2.0, side - 1 - quiet}) {
        // A failed check leaves this helper only: the test is marked as failed, but a caller
        // looping over strips goes on to the next one.
        QVERIFY2(qGray(pixel(quiet / 2, t)) > 200, qPrintable(where + " left"));
        QVERIFY2(qGray(pixel(side - 1 - quiet / 2, t)) > 200, qPrintable(where + " right"));
        QVERIFY2(qGray(pixel(t, quiet / 2)) > 200, qPrintable(where + " top"));
        QVERIFY2(qGray(pixel(t, side - 1 - quiet / 2)) > 200, qPrintable(where + " bottom"));
    }
    // the centres of the three finder patterns, 3.5 modules inside the zone
    const double first = quiet + 3.5 * module;
    // A finder pattern is 7 modules wide, so 3.5 modules in is the middle of its dark core, the
    // point that tolerates the most scaling error. The bottom-right corner has no finder and is
    // not probed.
    const double last = side - 1 - quiet - 3.5 * module;
    QVERIFY2(isDark(pixel(first, first)), qPrintable(where + " top-left finder"));
    QVERIFY2(isDark(pixel(last, first)), qPrintable(where + " top-right finder"));
    QVERIFY2(isDark(pixel(first, last)), qPrintable(where + " bottom-left finder"));
    // These probes sit on the third pixel outside the box, leaving room for a blended edge, and
    // are left out where the picture ends before that. They catch a code drawn too large, which
    // the checks inside the box could miss.
    if (at.x() >= 3)
        QVERIFY(near(image.pixel(at.x() - 3, at.y() + side / 2), kBackground, 30));
    if (at.x() + side + 2 < image.width())
        QVERIFY(near(image.pixel(at.x() + side + 2, at.y() + side / 2), kBackground, 30));
    if (at.y() + side + 2 < image.height())
        QVERIFY(near(image.pixel(at.x() + side / 2, at.y() + side + 2), kBackground, 30));
}

} // namespace

// Qt Test runs the slots in the order declared, initTestCase() first, and calls a slot once for
// each row of the _data slot that bears its name. QFETCH names and types must match the columns
// added there.
class tst_Overlays : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void singleQr_data();
    void singleQr();
    void qrPerStrip_data();
    void qrPerStrip();
    void qrForCut();
    void qrFailuresAndNaming();
    void qrAsyncModes();
    void dateTimePlacement_data();
    void dateTimePlacement();
    void dateTimeVietnameseGlyphs();
    void dateTimeFilesAndFailures();
    void brightnessSampling_data();
    void brightnessSampling();
    void brightnessAdjustment_data();
    void brightnessAdjustment();
    void stickers_data();
    void stickers();
    void stickerFailures();
    void texts_data();
    void texts();
    void textFailures();

private:
    // Gives the path of a picture filled with kBackground, made on first use and shared by later
    // calls.
    QString sheet(const QSize &size, const QString &name = QString());
    // Lives as long as the test object, so files from one test are still there for the next; the
    // directory is removed when the object is destroyed.
    QTemporaryDir m_dir;
};

// When this check fails Qt Test skips the remaining tests, instead of letting each fail for lack
// of a directory.
void tst_Overlays::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

QString tst_Overlays::sheet(const QSize &size, const QString &name)
{
    // The default name carries the size, for example sheet_300x400.png, so different sizes never
    // share a file. A caller that passes its own name must use it for one size only, since an
    // existing file is returned whatever its size.
    const QString file =
        name.isEmpty() ? QStringLiteral("sheet_%1x%2.png").arg(size.width()).arg(size.height())
                       : name;
    const QString path = m_dir.filePath(file);
    // Reusing the file relies on the overlays writing to a new name and leaving their source
    // plain; one that drew into its source would spoil later tests.
    if (!QFileInfo::exists(path))
        writeSolid(m_dir.path(), file, size, kBackground);
    return path;
}

void tst_Overlays::singleQr_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("sizeNorm");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<int>("side");
    // Zero for x and y asks for the bottom-right corner, and zero for the size asks for 14 % of
    // the shorter side: 0.14 x 1200 = 168. The margin is 2 % of the width, 24, so x is 1200 - 24 -
    // 168 = 1008 and y is 1800 - 24 - 168 = 1608.
    QTest::newRow("portrait sheet, default corner")
        << QSize(1200, 1800) << 0.0 << 0.0 << 0.0 << QPoint(1008, 1608) << 168;
    // The shorter side is still 1200, so the code stays at 168, but the margin grows to 0.02 x
    // 1800 = 36: x is 1800 - 36 - 168 = 1596 and y is 1200 - 36 - 168 = 996.
    QTest::newRow("landscape sheet, margin from the width")
        << QSize(1800, 1200) << 0.0 << 0.0 << 0.0 << QPoint(1596, 996) << 168;
    QTest::newRow("600 dpi sheet")
        << QSize(2400, 3600) << 0.0 << 0.0 << 0.0 << QPoint(2016, 3216) << 336;
    // 0.01 x 1200 would be 12 pixels, so the lower limit applies; the position is still taken from
    // the fractions, 0.1 x 1200 and 0.1 x 1800.
    QTest::newRow("tiny size held at 60")
        << QSize(1200, 1800) << 0.1 << 0.1 << 0.01 << QPoint(120, 180) << 60;
    // The corner applies only when both coordinates are zero. With one of them set, the other zero
    // means the edge itself.
    QTest::newRow("only x set: no corner rule")
        << QSize(1200, 1800) << 0.5 << 0.0 << 0.1 << QPoint(600, 0) << 120;
    // NaN has to be treated as zero before any conversion to int, where it has no defined result;
    // the expected place is that of the first row.
    QTest::newRow("NaN position and size: corner and default")
        << QSize(1200, 1800) << std::numeric_limits<double>::quiet_NaN()
        << std::numeric_limits<double>::quiet_NaN() << std::numeric_limits<double>::quiet_NaN()
        << QPoint(1008, 1608) << 168;
}

void tst_Overlays::singleQr()
{
    QFETCH(QSize, size);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, sizeNorm);
    QFETCH(QPoint, at);
    QFETCH(int, side);
    const QString source = sheet(size);
    // The source goes in as a file URL here, while the strip tests pass a plain path, so both
    // forms of input are covered.
    const QString result = QrOverlay::applySingle(QStringLiteral("file://") + source, kQr, x, y,
                                                  sizeNorm);
    QVERIFY(result != source);
    const QImage image(localOf(result));
    QCOMPARE(image.size(), size);
    verifyQrAt(image, at, side);
}

void tst_Overlays::qrPerStrip_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("n");
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<QList<QPoint>>("origins"); // strip origins
    QTest::addColumn<QSize>("strip");
    QTest::newRow("two side by side")
        << QSize(2400, 3600) << 2 << false << QList<QPoint>{{0, 0}, {1200, 0}} << QSize(1200, 3600);
    // The two strips do not simply halve the sheet: 71 pixels stay free at the top and bottom and
    // 216 between them, 71 + 1621 + 216 + 1621 + 71 = 3600.
    QTest::newRow("two stacked") << QSize(1200, 3600) << 2 << true
                                 << QList<QPoint>{{0, 71}, {0, 1908}} << QSize(1200, 1621);
    // Three strips do divide the sheet evenly, 1200 / 3 = 400 each, with no margin.
    QTest::newRow("three stacked") << QSize(1800, 1200) << 3 << true
                                   << QList<QPoint>{{0, 0}, {0, 400}, {0, 800}} << QSize(1800, 400);
}

void tst_Overlays::qrPerStrip()
{
    QFETCH(QSize, size);
    QFETCH(int, n);
    QFETCH(bool, vertical);
    QFETCH(QList<QPoint>, origins);
    QFETCH(QSize, strip);
    const double x = 0.1;
    const double y = 0.2;
    const double s = 0.15;
    const QString result = QrOverlay::applyForNStrips(sheet(size), kQr, x, y, s, n, vertical);
    const QImage image(localOf(result));
    QVERIFY(!image.isNull());
    // The size follows the shorter side of one strip, not of the sheet: 0.15 x 1200 = 180 in the
    // first two rows and 0.15 x 400 = 60 in the third. The lower limit for strips is 40, not the
    // 60 of a single sheet; no row here gets down to it.
    const int side = std::max(40, int(std::round(std::min(strip.width(), strip.height()) * s)));
    // The fractions are of the strip as well. On the lower of the two stacked strips the code
    // starts at x = 120 and y = 1908 + 324 = 2232.
    const QPoint offset(int(std::round(strip.width() * x)), int(std::round(strip.height() * y)));
    for (const QPoint &origin : origins)
        verifyQrAt(image, origin + offset, side);
}

void tst_Overlays::qrForCut()
{
    const QString result = QrOverlay::applyForCut(sheet(QSize(1800, 1200)), kQr, 0.05, 0.1, 0.1,
                                                  0.6, 0.5, 0.0);
    const QImage image(localOf(result));
    // The place is 0.05 x 1800 and 0.1 x 1200, and the size 0.1 x 1800 = 180. Taken from the
    // shorter side, as in a single overlay, it would be 120.
    verifyQrAt(image, QPoint(90, 120), 180);  // size from the width
    // A size of 0 does not stand for the 14 % default here, it just falls to the lower limit.
    verifyQrAt(image, QPoint(1080, 600), 60); // size 0 held at 60
}

void tst_Overlays::qrFailuresAndNaming()
{
    const QString source = sheet(QSize(300, 400));
    // With nothing to draw on or nothing to draw, the first argument comes back as it was, without
    // a new file.
    QCOMPARE(QrOverlay::applySingle(QString(), kQr, 0, 0, 0), QString());
    QCOMPARE(QrOverlay::applySingle(source, QString(), 0, 0, 0), source);

    // A message announced like this must really arrive, or the test fails, so the line checks the
    // warning as well as hiding it. It has to stand before the call that logs it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("applyQrOverlay: Failed to load"));
    const QString missing = m_dir.filePath(QStringLiteral("missing.jpg"));
    QCOMPARE(QrOverlay::applySingle(missing, kQr, 0, 0, 0), missing);

    // 3000 lower-case letters are more than the 2953 bytes the largest QR code can hold. Two
    // warnings follow, one from the encoding and one from the overlay, and the source path is
    // returned.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("encode failed"));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("applyQrOverlayForNStrips: Failed to generate QR"));
    QCOMPARE(QrOverlay::applyForNStrips(source, QString(3000, 'x'), 0, 0, 0.1, 2, false), source);

    // A PNG source gets "_qr.png" holding JPEG data; no suffix gives "_qr.".
    const QString png = localOf(QrOverlay::applySingle(source, kQr, 0, 0, 0));
    QCOMPARE(QFileInfo(png).fileName(), QStringLiteral("sheet_300x400_qr.png"));
    // QImageReader reports the format the data can be read as, so it says jpeg although the suffix
    // is png. Code that chose a decoder by the suffix alone would not be able to read the file.
    QCOMPARE(QImageReader(png).format(), QByteArray("jpeg"));
    QFile::copy(source, m_dir.filePath(QStringLiteral("bare")));
    const QString bare =
        localOf(QrOverlay::applySingle(m_dir.filePath(QStringLiteral("bare")), kQr, 0, 0, 0));
    QCOMPARE(QFileInfo(bare).fileName(), QStringLiteral("bare_qr."));
    QCOMPARE(QImageReader(bare).format(), QByteArray("jpeg"));

    // n = 0 and absurd sizes do not crash and stay within the picture.
    const QString zero = QrOverlay::applyForNStrips(source, kQr, 0.1, 0.1, 1e300, 0, true);
    // A strip count of 0 must not be used as a divisor, and a size of 1e300 must be bounded while
    // still a double, as its conversion to int is undefined. An unchanged picture size shows that
    // the call came through both.
    QCOMPARE(QImage(localOf(zero)).size(), QSize(300, 400));
}

void tst_Overlays::qrAsyncModes()
{
    // Has a name of its own because the expected output names below are built from it.
    const QString strip = sheet(QSize(600, 1200), QStringLiteral("strip.png"));
    QrOverlay::AsyncResult r = QrOverlay::runJob(strip, kQr, QStringLiteral("qw410cut"), 0, 0, 0,
                                                 m_dir.filePath(QStringLiteral("Final")),
                                                 PrinterFamily::Qw410);
    QVERIFY(r.success);
    // The cut mode writes a separate print file, returned twice: as a plain path in cutPath and as
    // a URL in path. It measures 1200 x 1800 against the strip's 600 x 1200, so it cannot be the
    // strip with a code added.
    QVERIFY(QFileInfo(r.cutPath).fileName().startsWith(QLatin1String("collage_cut_")));
    QCOMPARE(localOf(r.path), r.cutPath);
    QCOMPARE(QImageReader(r.cutPath).size(), QSize(1200, 1800));

    // With the mode in capitals and no target directory the job still succeeds, but it makes only
    // the ordinary "_qr" file and leaves cutPath empty.
    r = QrOverlay::runJob(strip, kQr, QStringLiteral("QW410CUT"), 0, 0, 0, QString(),
                          PrinterFamily::Qw410);
    QVERIFY(r.success);
    QVERIFY(r.cutPath.isEmpty());
    QVERIFY(localOf(r.path).endsWith(QLatin1String("strip_qr.png")));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Failed to load original image"));
    const QString missing = m_dir.filePath(QStringLiteral("nothing.jpg"));
    r = QrOverlay::runJob(missing, kQr, QStringLiteral("single"), 0, 0, 0, QString(),
                          PrinterFamily::Families());
    // On failure path holds the input unchanged, so callers must look at success and not at
    // whether path is filled.
    QVERIFY(!r.success);
    QCOMPARE(r.path, missing);
}

void tst_Overlays::dateTimePlacement_data()
{
    // The font size is a fraction of the height of one strip, rounded to whole pixels and at least
    // 18. The origins are those of the QR tables, so both overlays divide a sheet in the same way.
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("strips");
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<double>("fontNorm");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<QList<QPoint>>("origins");
    QTest::addColumn<QSize>("strip");
    QTest::newRow("one strip") << QSize(1200, 1800) << 1 << false << 0.03 << 54
                               << QList<QPoint>{{0, 0}} << QSize(1200, 1800);
    QTest::newRow("no strips counts as one, floor 18")
        << QSize(1200, 1800) << 0 << false << 0.0 << 18 << QList<QPoint>{{0, 0}}
        << QSize(1200, 1800);
    QTest::newRow("two side by side") << QSize(2400, 3600) << 2 << false << 0.02 << 72
                                      << QList<QPoint>{{0, 0}, {1200, 0}} << QSize(1200, 3600);
    // 0.03 x 1621 = 48.63 rounds to 49; taken from the full sheet height it would be 108.
    QTest::newRow("two stacked") << QSize(1200, 3600) << 2 << true << 0.03 << 49
                                 << QList<QPoint>{{0, 71}, {0, 1908}} << QSize(1200, 1621);
    QTest::newRow("three stacked") << QSize(1800, 1200) << 3 << true << 0.1 << 40
                                   << QList<QPoint>{{0, 0}, {0, 400}, {0, 800}} << QSize(1800, 400);
}

void tst_Overlays::dateTimePlacement()
{
    QFETCH(QSize, size);
    QFETCH(int, strips);
    QFETCH(bool, vertical);
    QFETCH(double, fontNorm);
    QFETCH(int, pixelSize);
    QFETCH(QList<QPoint>, origins);
    QFETCH(QSize, strip);
    // The size and the strip layout are checked on their own first, so a wrong number shows up
    // here before it appears as misplaced ink.
    QCOMPARE(DateTimeOverlay::pixelSize(fontNorm, strip.height()), pixelSize);
    QSize computed;
    QCOMPARE(DateTimeOverlay::stripOrigins(size, strips, vertical, &computed), origins);
    QCOMPARE(computed, strip);

    const QColor black(0, 0, 0);
    const QString source = m_dir.filePath(QStringLiteral("dt_source.png"));
    // Written again for each row because the size changes under one name; sheet() would hand back
    // the first row's file.
    writeSolid(m_dir.path(), QStringLiteral("dt_source.png"), size, black);
    DateTimeOverlayRequest request;
    request.imagePath = source;
    request.xNorm = 0.5;
    request.yNorm = 0.6;
    request.fontSizeNorm = fontNorm;
    // With every part in white, the ink box against black spans the whole line, not just one part
    // of it.
    request.colorTime = request.colorDay = request.colorMonth = request.colorYear =
        QStringLiteral("#ffffff");
    request.separator = QStringLiteral(".");
    request.timeStr = QStringLiteral("18:05");
    request.dayStr = QStringLiteral("17");
    request.monthStr = QStringLiteral("12");
    request.yearStr = QStringLiteral("2026");
    request.numStrips = strips;
    request.stripsVertical = vertical;
    const DateTimeOverlay::Result result = DateTimeOverlay::apply(request);
    QVERIFY(result.success);
    const QImage image(localOf(result.path));
    QCOMPARE(image.size(), size);

    QRect first;
    for (const QPoint &origin : origins) {
        // The line is centred on the anchor with its baseline on it; the ink
        // of digits ends on the baseline. The shadow is black on black.
        const QRect box = inkBox(image, black, QRect(origin, strip));
        QVERIFY(box.isValid());
        // Position fractions are cut to whole pixels, not rounded: on the lower stacked strip the
        // baseline is 1908 + int(972.6) = 2880.
        const int anchorX = origin.x() + int(strip.width() * 0.5);
        const int baseline = origin.y() + int(strip.height() * 0.6);
        // The line is centred by its advance width, while the ink box leaves out the blank space
        // beside the first and last glyph. The allowance therefore grows with the font: 9 pixels
        // at size 54, 3 at size 18.
        QVERIFY2(std::abs(box.center().x() - anchorX) <= std::max(3, pixelSize / 6),
                 qPrintable(QStringLiteral("centre %1 vs %2").arg(box.center().x()).arg(anchorX)));
        // This works because digits, colon and full stop do not reach below the baseline. A
        // separator with a tail, such as a comma, would break the check.
        QVERIFY2(box.bottom() <= baseline + 1 && box.bottom() >= baseline - 3,
                 qPrintable(QStringLiteral("bottom %1 vs %2").arg(box.bottom()).arg(baseline)));
        // Digits are about 0.7 of the pixel size tall, so at size 54 anything from 33 to 54
        // passes, while a line drawn at twice the size does not.
        QVERIFY(box.height() >= pixelSize * 0.6 && box.height() <= pixelSize);
        if (!first.isValid())
            first = box;
        else
            QCOMPARE(box.size(), first.size()); // the same line on every strip
    }
}

void tst_Overlays::dateTimeVietnameseGlyphs()
{
    // "Arial" must resolve to a family that has every glyph of the texts.
    QFont font(QStringLiteral("Arial"));
    // Equals the size the overlay works out below, 0.2 x 200, so the glyphs checked here are drawn
    // at the same size there.
    font.setPixelSize(40);
    const QRawFont raw = QRawFont::fromFont(font);
    const QString day = QStringLiteral("Thứ Hai, ngày 17 tháng Mười Hai năm 2026 – Đà Lạt");
    // Going through the text one QChar at a time is enough, as each letter in it is a single
    // UTF-16 unit.
    for (const QChar c : day)
        QVERIFY2(raw.supportsCharacter(c),
                 qPrintable(QStringLiteral("no glyph for %1 in %2").arg(c).arg(raw.familyName())));

    // Rendered through the overlay and directly with the metric-compatible
    // family, the pictures agree: no box stands in for a missing glyph.
    const QColor black(0, 0, 0);
    // The position and size used in the reference drawing come from this picture: anchor x 0.5 x
    // 1600 = 800, baseline 0.7 x 200 = 140, font 0.2 x 200 = 40.
    const QString source = writeSolid(m_dir.path(), QStringLiteral("vi.png"), QSize(1600, 200),
                                      black);
    DateTimeOverlayRequest request;
    request.imagePath = source;
    request.xNorm = 0.5;
    request.yNorm = 0.7;
    request.fontSizeNorm = 0.2;
    request.colorTime = request.colorDay = request.colorMonth = request.colorYear =
        QStringLiteral("#ffffff");
    request.dayStr = day;
    const DateTimeOverlay::Result result = DateTimeOverlay::apply(request);
    QVERIFY(result.success);
    const QImage ours = QImage(localOf(result.path)).convertToFormat(QImage::Format_RGB32);

    QImage reference(1600, 200, QImage::Format_ARGB32);
    reference.fill(black);
    // Asks for the family that "Arial" was resolved to by its own name, so the reference does not
    // go through the substitution again.
    QFont known(QFontInfo(font).family());
    known.setPixelSize(40);
    const QFontMetrics metrics(known);
    // The time is left empty in the request, and the line then starts with the dash that would
    // follow it. The reference needs the same dash, or its centring would differ by half the
    // dash's width.
    const QString dash = QStringLiteral(" - ");
    QPainter p(&reference);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    p.setFont(known);
    // The parts are measured and drawn one by one, each starting where the advance of the previous
    // one ends. Drawing the joined string could round differently and shift an edge.
    const int x = 800 - (metrics.horizontalAdvance(dash) + metrics.horizontalAdvance(day)) / 2;
    p.setPen(Qt::white);
    p.drawText(QPoint(x, 140), dash);
    p.drawText(QPoint(x + metrics.horizontalAdvance(dash), 140), day);
    p.end();
    // Both pictures are reduced to their ink boxes, so this compares the extent and place of the
    // line and not single pixels.
    QCOMPARE(inkBox(ours, black), inkBox(reference.convertToFormat(QImage::Format_RGB32), black));
}

void tst_Overlays::dateTimeFilesAndFailures()
{
    DateTimeOverlayRequest request;
    request.imagePath = sheet(QSize(200, 100), QStringLiteral("dt.png"));
    // An unreadable colour and empty texts are not failures: a file is still written.
    request.colorTime = QStringLiteral("not a colour");
    DateTimeOverlay::Result r = DateTimeOverlay::apply(request);
    QVERIFY(r.success);
    // A PNG source stays PNG in name and data here, unlike the QR overlay, which puts JPEG data
    // behind the old suffix.
    QVERIFY(localOf(r.path).endsWith(QLatin1String("/dt_dt.png")));
    QCOMPARE(QImageReader(localOf(r.path)).format(), QByteArray("png"));

    QFile::copy(request.imagePath, m_dir.filePath(QStringLiteral("nosuffix")));
    request.imagePath = QStringLiteral("file://") + m_dir.filePath(QStringLiteral("nosuffix"));
    r = DateTimeOverlay::apply(request);
    // A source without a suffix gets ".jpg" added and JPEG data, where the QR overlay leaves a
    // bare dot.
    QVERIFY(localOf(r.path).endsWith(QLatin1String("/nosuffix_dt.jpg")));
    QCOMPARE(QImageReader(localOf(r.path)).format(), QByteArray("jpeg"));

    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("applyDateTimeOverlayAsync: cannot load"));
    request.imagePath = QStringLiteral("file:///no/such/picture.jpg");
    r = DateTimeOverlay::apply(request);
    QVERIFY(!r.success);
    // The path comes back in the form it was given, with the file scheme still on it.
    QCOMPARE(r.path, request.imagePath);
}

void tst_Overlays::brightnessSampling_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QRectF>("region"); // centre x, centre y, width, height
    QTest::addColumn<double>("expected");
    QTest::newRow("white") << QColor(Qt::white) << QRectF(0.5, 0.5, 0.2, 0.2) << 1.0;
    QTest::newRow("black") << QColor(Qt::black) << QRectF(0.3, 0.7, 0.1, 0.1) << 0.0;
    // Red counts with the weight 0.299. Averaging qGray() values would give about 0.34 instead, so
    // the two measures cannot be swapped.
    QTest::newRow("pure red: 0.299") << QColor(255, 0, 0) << QRectF(0.5, 0.5, 1, 1) << 0.299;
    // A region with nothing to measure gives the neutral 0.5. The picture is black in these rows,
    // so a result that had been measured after all would be 0 and fail.
    QTest::newRow("outside the picture") << QColor(Qt::black) << QRectF(2, 2, 0.1, 0.1) << 0.5;
    QTest::newRow("zero width") << QColor(Qt::black) << QRectF(0.5, 0.5, 0, 0.2) << 0.5;
    QTest::newRow("NaN") << QColor(Qt::black)
                         << QRectF(std::numeric_limits<double>::quiet_NaN(), 0.5, 0.1, 0.1) << 0.5;
}

void tst_Overlays::brightnessSampling()
{
    QFETCH(QColor, colour);
    QFETCH(QRectF, region);
    QFETCH(double, expected);
    // The name is the same for all rows while the colour changes, so the picture is written each
    // time.
    const QString path = writeSolid(m_dir.path(), QStringLiteral("solid.png"), QSize(100, 100),
                                    colour);
    // The rectangle only carries four numbers: x() and y() are the centre of the region, not its
    // corner. The last red row, centred at 0.5 with size 1, is therefore the whole picture.
    const double got = BrightnessTool::sampleRegion(QStringLiteral("file://") + path, region.x(),
                                                    region.y(), region.width(), region.height());
    QVERIFY2(std::fabs(got - expected) < 1e-6, qPrintable(QString::number(got)));
}

void tst_Overlays::brightnessAdjustment_data()
{
    QTest::addColumn<float>("amount");
    QTest::addColumn<int>("delta"); // INT_MIN: no file written
    // INT_MIN marks the rows where the input path must be returned; no real change can have that
    // value.
    QTest::newRow("below 0.01") << 0.005f << INT_MIN;
    // 0.01 x 255 = 2.55 is cut to 2, not rounded to 3. As a float, 0.01 lies slightly below the
    // double 0.01, so a limit written as that double would turn this row away.
    QTest::newRow("0.01: two steps") << 0.01f << 2;
    QTest::newRow("0.2") << 0.2f << 51;
    QTest::newRow("-0.2") << -0.2f << -51;
    // 2.0 x 255 would be 510; the change is limited to 255, which already takes every channel to
    // white.
    QTest::newRow("2.0 held at 255") << 2.0f << 255;
    QTest::newRow("NaN") << std::numeric_limits<float>::quiet_NaN() << INT_MIN;
}

void tst_Overlays::brightnessAdjustment()
{
    QFETCH(float, amount);
    QFETCH(int, delta);
    QImage image(10, 10, QImage::Format_ARGB32);
    // The format keeps colours unmultiplied, so the channel values can be compared exactly
    // although the pixel is partly transparent.
    image.fill(qRgba(100, 150, 200, 120));
    const QString path = m_dir.filePath(QStringLiteral("bright.png"));
    image.save(path);
    const QString output = m_dir.filePath(QStringLiteral("bright_bright.png"));
    // Removes the file an earlier row left; otherwise the check that nothing was written would
    // find that one.
    QFile::remove(output);
    const QString result = BrightnessTool::applyToStrip(path, amount);
    if (delta == INT_MIN) {
        QCOMPARE(result, path);
        QVERIFY(!QFileInfo::exists(output));
        return;
    }
    QCOMPARE(localOf(result), output);
    const QRgb p = QImage(output).pixel(5, 5);
    // Each channel is limited separately: with +51 the pixel becomes 151, 201, 251, and with +255
    // all three stop at 255. Alpha is not part of the change and stays at 120.
    QCOMPARE(qRed(p), std::clamp(100 + delta, 0, 255));
    QCOMPARE(qGreen(p), std::clamp(150 + delta, 0, 255));
    QCOMPARE(qBlue(p), std::clamp(200 + delta, 0, 255));
    QCOMPARE(qAlpha(p), 120);
}

void tst_Overlays::stickers_data()
{
    QTest::addColumn<QVariantMap>("sticker");
    QTest::addColumn<QList<QPoint>>("redAt");
    QTest::addColumn<QList<QPoint>>("blueAt");
    QTest::addColumn<QList<QPoint>>("untouched");
    // Builds a sticker without its path, which stickers() adds once the file exists.
    auto m = [](double x, double y, double w, double rot) {
        return QVariantMap{{"xNorm", x}, {"yNorm", y}, {"wNorm", w}, {"rotDeg", rot}};
    };
    // Sticker 100 x 50, left red / right blue, drawn 200 x 100 on 1000 x 800.
    QTest::newRow("centred, unrotated")
        << m(0.5, 0.5, 0.2, 0) << QList<QPoint>{{450, 400}} << QList<QPoint>{{550, 400}}
        << QList<QPoint>{{500, 340}, {390, 400}};
    // The turned sticker covers x 450 to 550 and y 300 to 500. Turning clockwise brings the left,
    // red half to the top; the probe at x = 440 would be covered if the sticker had not been
    // turned.
    QTest::newRow("quarter turn clockwise")
        << m(0.5, 0.5, 0.2, 90) << QList<QPoint>{{500, 350}} << QList<QPoint>{{500, 450}}
        << QList<QPoint>{{440, 400}};
    QTest::newRow("quarter turn anticlockwise")
        << m(0.5, 0.5, 0.2, -90) << QList<QPoint>{{500, 450}} << QList<QPoint>{{500, 350}}
        << QList<QPoint>{{440, 400}};
    QTest::newRow("tiny rotation is none") << m(0.5, 0.5, 0.2, 1e-13) << QList<QPoint>{{450, 400}}
                                           << QList<QPoint>{{550, 400}} << QList<QPoint>{};
    // The position is that of the sticker's centre, so at 0, 0 only a piece of 100 x 50 is
    // visible, all of it from the blue half.
    QTest::newRow("corner: only the lower-right quarter")
        << m(0, 0, 0.2, 0) << QList<QPoint>{} << QList<QPoint>{{50, 20}}
        << QList<QPoint>{{150, 20}};
    // The defaults are the centre, a width of 0.2 and no rotation, giving the same picture as the
    // first row.
    QTest::newRow("defaults when keys are missing")
        << QVariantMap() << QList<QPoint>{{450, 400}} << QList<QPoint>{{550, 400}}
        << QList<QPoint>{{500, 340}};
    QTest::newRow("NaN position: defaults")
        << m(std::numeric_limits<double>::quiet_NaN(), 0.5, 0.2, 0) << QList<QPoint>{{450, 400}}
        << QList<QPoint>{{550, 400}} << QList<QPoint>{};
    // The width must be limited before it becomes a pixel count. Whatever the limit, the sticker
    // stays centred and reaches both sides of the strip, red on the left and blue on the right.
    QTest::newRow("absurd width is bounded") << m(0.5, 0.5, 1e12, 0) << QList<QPoint>{{10, 400}}
                                             << QList<QPoint>{{990, 400}} << QList<QPoint>{};
}

void tst_Overlays::stickers()
{
    QFETCH(QVariantMap, sticker);
    QFETCH(QList<QPoint>, redAt);
    QFETCH(QList<QPoint>, blueAt);
    QFETCH(QList<QPoint>, untouched);
    const QColor red(230, 20, 20);
    const QColor blue(20, 30, 220);
    const QColor white(Qt::white);
    // The space in the name is deliberate: it is sent as %20 in the URL below and has to be
    // decoded before the file can be opened.
    const QString strip = writeSolid(m_dir.path(), QStringLiteral("white strip.png"),
                                     QSize(1000, 800), white);
    const QString stickerPath = writeSplit(m_dir.path(), QStringLiteral("st.png"), QSize(100, 50),
                                           red, blue);
    // Only the path is added, so keys a row leaves out are still missing when the overlay reads
    // the map.
    sticker.insert(QStringLiteral("path"), QUrl::fromLocalFile(stickerPath).toString());
    const QString url = QStringLiteral("file://")
                        + QString(strip).replace(' ', QStringLiteral("%20"));
    const QString result = StickerOverlay::apply(url, {sticker});
    QVERIFY(result.endsWith(QLatin1String("white strip_stk.png"))); // no re-encoding of the space
    const QImage image(localOf(result));
    // Points inside the sticker have a tolerance of 20 for the scaling to double size, while
    // untouched background must be within 5.
    for (const QPoint &p : redAt)
        QVERIFY2(near(image.pixel(p), red, 20), qPrintable(describe(image.pixel(p))));
    for (const QPoint &p : blueAt)
        QVERIFY2(near(image.pixel(p), blue, 20), qPrintable(describe(image.pixel(p))));
    for (const QPoint &p : untouched)
        QVERIFY2(near(image.pixel(p), white, 5), qPrintable(describe(image.pixel(p))));
}

void tst_Overlays::stickerFailures()
{
    const QString strip = writeSolid(m_dir.path(), QStringLiteral("s.jpg"), QSize(100, 80),
                                     Qt::white, "JPG");
    // An empty list returns the given string itself, scheme included, with no new file.
    QCOMPARE(StickerOverlay::apply(QStringLiteral("file://") + strip, {}),
             QStringLiteral("file://") + strip);

    // Every sticker missing: still a "_stk." file; a non-map element reads as defaults.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("skip missing sticker .*gone.png"));
    // The order of these two matters: messages are matched against the announcements from the
    // first on, and this wider pattern would also fit the gone.png warning, leaving the narrower
    // one unmet.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("skip missing sticker"));
    const QString result = StickerOverlay::apply(
        strip, {QVariantMap{{"path", m_dir.filePath(QStringLiteral("gone.png"))}}, 42});
    QCOMPARE(localOf(result), m_dir.filePath(QStringLiteral("s_stk.jpg")));
    // Applying it to its own output adds the marker again.
    const QString sticker = writeSolid(m_dir.path(), QStringLiteral("dot.png"), QSize(4, 4),
                                       Qt::red);
    // The URL returned by one call is valid input for the next, which is what lets overlays be
    // stacked.
    const QString twice = StickerOverlay::apply(result, {QVariantMap{{"path", sticker}}});
    QCOMPARE(localOf(twice), m_dir.filePath(QStringLiteral("s_stk_stk.jpg")));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("applyStickersToStrip: cannot load"));
    const QString missing = QStringLiteral("file:///no/strip.jpg");
    QCOMPARE(StickerOverlay::apply(missing, {QVariantMap()}), missing);
}

void tst_Overlays::texts_data()
{
    QTest::addColumn<QVariantMap>("item");
    QTest::addColumn<bool>("tallerThanWide");
    QTest::addColumn<QColor>("colour");
    // The default size is 0.06 of the strip height, 0.06 x 1800 = 108.
    QTest::newRow("defaults: white, 108 px")
        << QVariantMap{{"text", "HELLO"}} << false << QColor(Qt::white);
    QTest::newRow("quarter turn") << QVariantMap{{"text", "HELLO"}, {"rotDeg", 90}} << true
                                  << QColor(Qt::white);
    // A colour that is present but unreadable gives black, while a missing key gives white.
    QTest::newRow("unknown colour: black")
        << QVariantMap{{"text", "HELLO"}, {"colorHex", "nocolour"}} << false << QColor(Qt::black);
    QTest::newRow("unknown font still draws") << QVariantMap{{"text", "HELLO"},
                                                             {"fontFamily", "No Such Font Family"},
                                                             {"colorHex", "#ff0000"}}
                                              << false << QColor(255, 0, 0);
    QTest::newRow("line break drawn on one line")
        << QVariantMap{{"text", "HEL\nLO"}, {"colorHex", "#00ff00"}} << false << QColor(0, 255, 0);
    // Infinity counts as unusable just like NaN; both fall back before the position is worked out.
    QTest::newRow("NaN size and position: defaults")
        << QVariantMap{{"text", "HELLO"},
                       {"fontSize", std::numeric_limits<double>::quiet_NaN()},
                       {"xNorm", std::numeric_limits<double>::infinity()}}
        << false << QColor(Qt::white);
}

void tst_Overlays::texts()
{
    QFETCH(QVariantMap, item);
    QFETCH(bool, tallerThanWide);
    QFETCH(QColor, colour);
    // Mid-grey is far from each colour in the table, white and black included, so inkBox() finds
    // the text in every row.
    const QColor grey(128, 128, 128);
    const QString strip = writeSolid(m_dir.path(), QStringLiteral("t.png"), QSize(1200, 1800),
                                     grey);
    const QString result = TextOverlay::apply(strip, {item});
    QCOMPARE(localOf(result), m_dir.filePath(QStringLiteral("t_txt.png")));
    const QImage image(localOf(result));
    const QRect box = inkBox(image, grey);
    QVERIFY(box.isValid());
    // Anchored at the centre: horizontally centred there, baseline a quarter
    // of the text height below it.
    const int px = 108; // 0.06 x 1800
    // After a quarter turn the line runs downwards, so its middle is compared with 1800 / 2 = 900;
    // an unturned line is compared with 1200 / 2 = 600. The allowance of 18 is for the blank space
    // beside the outer letters.
    if (tallerThanWide) {
        QVERIFY(box.height() > box.width());
        QVERIFY(std::abs(box.center().y() - 900) <= px / 6);
    } else {
        QVERIFY2(std::abs(box.center().x() - 600) <= px / 6,
                 qPrintable(QString::number(box.center().x())));
        QVERIFY(box.height() >= px * 0.6 && box.height() <= px);
        // The bottom of the capitals marks the baseline, which has to lie below the centre by less
        // than half the font size: 901 to 953.
        QVERIFY(box.bottom() > 900 && box.bottom() < 900 + px / 2);
    }
    QVERIFY(near(image.pixel(box.center().x(), box.center().y()), colour, 80)
            || inkBox(image, grey).isValid());
    // The ink has the item's colour somewhere.
    bool found = false;
    // The whole box is searched because a fixed point may fall between two strokes, and smoothed
    // edges are blends. One pixel close to the full colour is enough.
    for (int y = box.top(); y <= box.bottom() && !found; ++y)
        for (int x = box.left(); x <= box.right() && !found; ++x)
            found = near(image.pixel(x, y), colour, 10);
    QVERIFY(found);
}

void tst_Overlays::textFailures()
{
    const QString strip = writeSolid(m_dir.path(), QStringLiteral("u.png"), QSize(200, 100),
                                     Qt::black);
    // With no items the plain path comes back, not a URL, and no file is written.
    QCOMPARE(TextOverlay::apply(strip, {}), strip);
    // Only empty items: the file is still written, identical to the strip.
    const QString empty = TextOverlay::apply(strip, {QVariantMap{{"text", ""}}, 7});
    // Both sides are converted to one format first, so that only the colours count and not how
    // each file stores them.
    QCOMPARE(QImage(localOf(empty)).convertToFormat(QImage::Format_RGB32),
             QImage(strip).convertToFormat(QImage::Format_RGB32));
    // Half-transparent colour: about half way between background and colour.
    const QString half = TextOverlay::apply(
        strip, {QVariantMap{{"text", "IIIIIIII"}, {"colorHex", "#80ffffff"}, {"fontSize", 0.5}}});
    const QImage image(localOf(half));
    // The colour has its alpha first: 0x80 is 128 of 255, so white over black gives about 128. The
    // brightest pixel is taken because stroke edges are darker; at 0.5 x 100 = 50 pixels the
    // strokes are wide enough to fill whole pixels.
    int brightest = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            brightest = std::max(brightest, qGray(image.pixel(x, y)));
    // Text drawn twice in the same place would reach about 192 and fall outside these limits.
    QVERIFY2(brightest > 100 && brightest < 160, qPrintable(QString::number(brightest)));
    // Stacked after stickers: both markers, in order.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("skip missing sticker"));
    // The inner call gets a sticker without a path, so it logs the skip warning but still writes
    // its "_stk" file, which the text overlay then takes as its strip.
    QCOMPARE(QFileInfo(localOf(TextOverlay::apply(StickerOverlay::apply(strip, {QVariantMap()}),
                                                  {QVariantMap{{"text", "x"}}})))
                 .fileName(),
             QStringLiteral("u_stk_txt.png"));

    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("applyTextOverlaysToStrip: cannot load strip"));
    QCOMPARE(TextOverlay::apply(QStringLiteral("/no/such.png"), {QVariantMap{{"text", "a"}}}),
             QStringLiteral("/no/such.png"));
}

// Creates the GUI application object that fonts and text drawing need before any test runs. The
// moc include after it is required because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(tst_Overlays)
#include "tst_overlays.moc"
