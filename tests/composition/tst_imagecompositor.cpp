/*
 * Qt Test cases that compose photo strips and print sheets from generated pictures, then check
 * sizes, single pixels, whole pictures or file bytes against values worked out by hand or built
 * independently with a plain painter. Small solid or split photos go through rendering, two-up and
 * three-up sheets, file writing and the higher-level collage operations, so a wrong crop, scale or
 * offset shows as a wrong colour at a known point. The tests share one temporary folder and the
 * process-wide buffer pool and decode store. File names must therefore stay distinct between
 * tests, and tests that measure the pool or the decodes empty them first.
 */
#include "collageoperations.h"
#include "cutcanvasbuilder.h"
#include "fixtures.h"
#include "imagecompositor.h"
#include "imagefiles.h"
#include "jpegslotdecoder.h"
#include "pixelbufferpool.h"
#include "sheetjpegwriter.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstdio>

using namespace fixtures;

namespace {

// The four photo windows of a 2x6 strip frame at 600 dpi (1181 x 3543).
const QList<QRect> kStripWindows{QRect(80, 80, 1021, 760), QRect(80, 920, 1021, 760),
                                 QRect(80, 1760, 1021, 760), QRect(80, 2600, 1021, 760)};

// Each photo colour has a different dominant channel, so a probe tells the photos apart even after
// JPEG coding. The frame is blue like the third photo but 60 levels darker in that channel, so a
// probe tolerance near 60 could no longer separate the two.
const QColor kRed(230, 20, 20);
const QColor kGreen(20, 200, 40);
const QColor kBlue(20, 30, 220);
const QColor kFrame(20, 40, 160);

int roundHalfAway(double v)
{
    return int(std::round(v));
}

// Paper sizes by layout aspect, as the layout analyser gives them.
QSize paperFor(const QSize &size, bool dpi600, bool qw410)
{
    // Width over height. The bounds are tested in rising order, so each case needs only its upper
    // limit; a size such as 591 x 1772 gives 0.33 and falls in the first one.
    const double a = double(size.width()) / size.height();
    // QW410 papers have one resolution, so dpi600 has no effect in this branch. 600 x 1200 has
    // aspect 0.5 and picks the middle case; the same aspect in the general branch below would pick
    // a 2:3 paper instead.
    if (qw410) {
        if (a <= 0.38)
            return {600, 1800};
        if (a <= 0.58)
            return {600, 1200};
        return a > 1.0 ? QSize(1800, 1200) : QSize(1200, 1800);
    }
    // The larger size of each pair is about twice the smaller one but not exactly: 1772 * 2 is
    // 3544, not 3543. That is why enlargement factors between them come out slightly below 2.
    if (a <= 0.45)
        return dpi600 ? QSize(1181, 3543) : QSize(591, 1772);
    if (a <= 1.1)
        return dpi600 ? QSize(2362, 3543) : QSize(1181, 1772);
    if (a <= 2.0)
        return dpi600 ? QSize(3543, 2362) : QSize(1772, 1181);
    return dpi600 ? QSize(3543, 1181) : QSize(1772, 591);
}

// The sheet a collage of this layout must end as, written from the sheet
// rules: cut sheets per family and aspect, else the single sheet enlarged to
// its 600 dpi paper and snapped to 4x6 near that aspect.
QSize expectedSheet(const QSize &layout, bool qw410, bool cut)
{
    const int w = layout.width();
    const int h = layout.height();
    // Floating point division is essential: with integers each portrait layout would give 0.
    const double a = double(w) / h;
    // Cut sheets carry several copies of the strip. On QW410 three strips lie side by side and are
    // turned a quarter, so 600 x 1200 becomes 1200 wide and 3 * 600 = 1800 high. Elsewhere a strip
    // wider than 2:1 is stacked twice, 3543 x 1181 giving 3543 x 2362, and the remaining layouts
    // share the 4x6 sheet.
    if (cut) {
        if (qw410)
            return {h, 3 * w};
        if (a > 2.0)
            return {w, 2 * h};
        return {2480, 3688};
    }
    // A narrow QW410 strip is doubled sideways even without a cut: 600 x 1800 becomes 1200 x 1800.
    // This test must come before the next one, which returns the other QW410 layouts unchanged.
    if (qw410 && a <= 0.38)
        return {2 * w, h};
    if (qw410)
        return layout;
    const QSize paper = paperFor(layout, true, false);
    // The smaller of the two ratios keeps the whole picture on the paper. For 591 x 1772 they are
    // 1.99831 and 1.99944, so the width decides and the canvas becomes 1181 x 3541, two rows short
    // of the paper.
    double f = std::min(double(paper.width()) / w, double(paper.height()) / h);
    // A gain of one percent or less is not worth resampling, and a layout larger than its paper is
    // not shrunk here either, since a factor below 1 also ends as 1.
    if (f <= 1.01)
        f = 1.0;
    const QSize canvas(roundHalfAway(w * f), roundHalfAway(h * f));
    // Snapping depends on the aspect, not on the size. 1181 x 1772 grows to 2361 x 3543, aspect
    // 0.666, which is within 0.05 of 0.672 and becomes 2480 x 3688; a strip of aspect 0.33 keeps
    // its own canvas.
    if (std::fabs(double(canvas.width()) / canvas.height() - 2480.0 / 3688.0) < 0.05)
        return {2480, 3688};
    return canvas;
}

// Leaves one buffer of this picture size in the pool, filled with a colour no test draws, so
// the next picture of that size shows it wherever nothing is painted.
void poisonPool(const QSize &size)
{
    // Emptying the pool first leaves no other buffer that the next request of this size could get.
    // The filled buffer goes back to the pool when the local image is destroyed at the end of the
    // function, so the caller must not clear the pool afterwards.
    PixelBufferPool::clear();
    QImage stale = PixelBufferPool::image(size, QImage::Format_RGB32);
    stale.fill(QColor(255, 0, 255));
}

// Four slots laid out proportionally inside any layout.
QList<QRect> fourSlots(const QSize &size)
{
    // Each slot takes 40 % of the width and height. The columns start at 5 % and 50 %, and so do
    // the rows, so the slots never touch. For 600 x 1800 they are 240 x 720 at x 30 and 300, y 90
    // and 900.
    const int w = size.width();
    const int h = size.height();
    const int sw = w * 4 / 10;
    const int sh = h * 4 / 10;
    return {QRect(w / 20, h / 20, sw, sh), QRect(w / 2, h / 20, sw, sh),
            QRect(w / 20, h / 2, sw, sh), QRect(w / 2, h / 2, sw, sh)};
}

} // namespace

// Qt Test finds the test functions through the private slots: initTestCase runs once before the
// others, and a function ending in _data fills the table whose rows are then fed to the function
// of the same name. Several of those tables use the photo paths, so the paths have to be set in
// initTestCase and not in a single test.
class tst_ImageCompositor : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void decodeBudget_data();
    void decodeBudget();
    void slotPlacement_data();
    void slotPlacement();
    void panAndZoom_data();
    void panAndZoom();
    void backgroundColour_data();
    void backgroundColour();
    void fitOrPadTolerance();
    void stackedTwoUpCells();
    void sideBySideCellsMatch();
    void bandsPaintLikeOnePainter_data();
    void bandsPaintLikeOnePainter();
    void sheetFileAsQtWritesIt_data();
    void sheetFileAsQtWritesIt();
    void cutSheetFileAsBefore();
    void threeUpTurnedClockwise();
    void qw410SideBySideBands();
    void cutCanvasFromStrip_data();
    void cutCanvasFromStrip();
    void printStripSize_data();
    void printStripSize();
    void printStripGivesTheSameSheet_data();
    void printStripGivesTheSameSheet();
    void stackedBandMatchesTheUpperPiece_data();
    void stackedBandMatchesTheUpperPiece();
    void printsAsStrip_data();
    void printsAsStrip();
    void sheetSizes_data();
    void sheetSizes();
    void singleSheetFraming();
    void singleSheetHookAndEnlargement();
    void digitalStrip_data();
    void digitalStrip();
    void printStripStraightFromPhotos_data();
    void printStripStraightFromPhotos();
    void cutSheetWithPrintStrip_data();
    void cutSheetWithPrintStrip();
    void preparedCutSheetTakesNoNewBuffers();
    void shotReplacedAfterPreparing();
    void upscaleFactorTable_data();
    void upscaleFactorTable();
    void failures_data();
    void failures();

private:
    // Holds everything the tests write and is deleted together with the test object. Files stay
    // between tests and table rows, which some tests use to avoid writing a large input twice.
    QTemporaryDir m_dir;
    // Paths of the three solid photos, set once and then only read.
    QString m_red;
    QString m_green;
    QString m_blue;
};

void tst_ImageCompositor::initTestCase()
{
    // A failure here makes Qt Test skip the remaining functions, which would otherwise all fail
    // for lack of a folder to write to.
    QVERIFY(m_dir.isValid());
    ImageFiles::ensureAllocationLimit();
    // One landscape, one portrait and one square photo, the last as JPEG and the others as PNG.
    // Filling a slot with them thus cuts in different directions and goes through both file
    // formats.
    m_red = writeSolid(m_dir.path(), QStringLiteral("red.png"), QSize(120, 90), kRed);
    m_green = writeSolid(m_dir.path(), QStringLiteral("green.png"), QSize(90, 120), kGreen);
    m_blue = writeSolid(m_dir.path(), QStringLiteral("blue.jpg"), QSize(100, 100), kBlue, "JPG");
}

void tst_ImageCompositor::decodeBudget_data()
{
    QTest::addColumn<QSize>("photo");
    QTest::addColumn<QSize>("slot");
    QTest::addColumn<double>("zoom");
    // For a 500 x 700 slot the budget is 650 x 910. A 6000 x 4000 photo needs the factor
    // max(650/6000, 910/4000) = 0.2275 to cover it, hence 1365 x 910: the height is met exactly
    // and the width exceeds its budget.
    QTest::addColumn<QSize>("decoded");
    // Budget = round(slot x zoom x 1.3), then the photo's aspect covering it.
    QTest::newRow("camera photo, zoom 1")
        << QSize(6000, 4000) << QSize(500, 700) << 1.0 << QSize(1365, 910);
    // The zoom doubles the budget to 1300 x 1820, so the decoded size doubles as well. A decode
    // that ignored the zoom would have to be enlarged when the guest zooms in.
    QTest::newRow("camera photo, zoom 2")
        << QSize(6000, 4000) << QSize(500, 700) << 2.0 << QSize(2730, 1820);
    QTest::newRow("zoom below 1 counts as 1")
        << QSize(6000, 4000) << QSize(500, 700) << 0.5 << QSize(1365, 910);
    // The photo is smaller than its budget of 650 x 910, and decoding does not enlarge, so the
    // original size comes back.
    QTest::newRow("small photo decoded whole")
        << QSize(600, 400) << QSize(500, 700) << 1.0 << QSize(600, 400);
    // With one slot side at 0 there is no budget to work from; the result has to be the full
    // picture rather than an empty one.
    QTest::newRow("no slot size: whole file")
        << QSize(800, 600) << QSize(0, 700) << 1.0 << QSize(800, 600);
}

void tst_ImageCompositor::decodeBudget()
{
    QFETCH(QSize, photo);
    QFETCH(QSize, slot);
    QFETCH(double, zoom);
    QFETCH(QSize, decoded);
    // The name is made from the photo size only, so the rows with the 6000 x 4000 photo share one
    // file and that costly JPEG is encoded once.
    const QString path =
        m_dir.filePath(QStringLiteral("budget_%1x%2.jpg").arg(photo.width()).arg(photo.height()));
    if (!QFileInfo::exists(path))
        writeSolid(m_dir.path(), QFileInfo(path).fileName(), photo, kGreen, "JPG");
    QCOMPARE(ImageCompositor::loadPhotoScaled(path, slot, zoom).size(), decoded);
}

void tst_ImageCompositor::slotPlacement_data()
{
    QTest::addColumn<QStringList>("photos");
    // White stands for a slot in which no photo is drawn, because the canvas under the layout is
    // white.
    QTest::addColumn<QList<QColor>>("expected"); // per slot; invalid = stays white

    const QColor white(Qt::white);
    QTest::newRow("one photo per slot")
        << QStringList{m_red, m_green, m_blue} << QList<QColor>{kRed, kGreen, kBlue};
    QTest::newRow("two photos for three slots")
        << QStringList{m_red, m_green} << QList<QColor>{kRed, kGreen, white};
    QTest::newRow("extra photos ignored")
        << QStringList{m_red, m_green, m_blue, m_red, m_red} << QList<QColor>{kRed, kGreen, kBlue};
    // An empty path keeps its position in the list. If it were dropped, the blue photo would move
    // up into the second slot and the third would stay white.
    QTest::newRow("empty entry leaves its slot white")
        << QStringList{m_red, QString(), m_blue} << QList<QColor>{kRed, white, kBlue};
}

void tst_ImageCompositor::slotPlacement()
{
    QFETCH(QStringList, photos);
    QFETCH(QList<QColor>, expected);
    const QList<QRect> rects{QRect(50, 50, 200, 300), QRect(350, 50, 200, 300),
                             QRect(50, 450, 500, 400)};
    // The empty list passed below as transforms means no pan or zoom for any slot, so each photo
    // is simply cropped to cover its slot.
    const QImage layout = layoutImage(QSize(600, 900), rects, kFrame);
    QStringList failed;
    const QImage strip = ImageCompositor::renderStrip(photos, layout, slotMaps(rects), {}, &failed);
    QCOMPARE(strip.size(), QSize(600, 900));
    QVERIFY(!strip.hasAlphaChannel()); // opaque canvas
    // Missing and empty entries are not load failures: this list must stay empty even in the rows
    // where a slot is left white.
    QVERIFY(failed.isEmpty());
    for (int i = 0; i < rects.size(); ++i) {
        // QRect::bottomRight is the last pixel inside the rectangle, not the one after it. For the
        // first slot the probes are therefore (149, 199), (51, 51) and (248, 348), all within the
        // window.
        const QRect r = rects.at(i);
        // Centre and the four corners just inside the window: the photo
        // covers its whole slot and nothing else.
        const QPoint probes[] = {r.center(), r.topLeft() + QPoint(1, 1),
                                 r.bottomRight() - QPoint(1, 1)};
        for (const QPoint &p : probes)
            QVERIFY2(near(strip.pixel(p), expected.at(i)),
                     qPrintable(QStringLiteral("slot %1 at %2,%3: %4")
                                    .arg(i)
                                    .arg(p.x())
                                    .arg(p.y())
                                    .arg(describe(strip.pixel(p)))));
        // The frame just outside the window is drawn over everything.
        QVERIFY(near(strip.pixel(r.left() - 2, r.center().y()), kFrame));
    }
}

void tst_ImageCompositor::panAndZoom_data()
{
    QTest::addColumn<QVariantMap>("transform");
    QTest::addColumn<bool>("vertical"); // split top/bottom instead of left/right
    QTest::addColumn<QPoint>("probe");  // in slot coordinates
    QTest::addColumn<QColor>("expected");

    // Builds the transform map under the keys the compositor reads. The photo moves with the sign
    // of tx and ty: positive moves it right or down, which brings its left or upper part into
    // view.
    auto t = [](double scale, double tx, double ty) {
        return QVariantMap{{QStringLiteral("scale"), scale},
                           {QStringLiteral("tx"), tx},
                           {QStringLiteral("ty"), ty}};
    };
    // Photo 400x200, left red / right blue, in a 100x200 slot: the cover crop
    // shows columns 150..249, red in the slot's left half.
    QTest::newRow("identity: left half red") << t(1.0, 0, 0) << false << QPoint(25, 100) << kRed;
    QTest::newRow("identity: right half blue") << t(1.0, 0, 0) << false << QPoint(75, 100) << kBlue;
    // The probe is 5 columns left of the colour change at slot column 50. Treating these tiny
    // values as a real transform may not move the picture enough to turn it blue.
    QTest::newRow("at the identity bounds: cover crop")
        << t(1.001, 0.001, 0.001) << false << QPoint(45, 100) << kRed;
    // Unmoved, slot column 75 shows photo column 225, which is blue. The red expected here means
    // the photo has moved by more than 25 columns; the next row checks the mirrored case at column
    // 25.
    QTest::newRow("photo moved right shows more of its left")
        << t(1.0, 0.3, 0) << false << QPoint(75, 100) << kRed;
    // Slot column 25 shows photo column 175, red, until the photo moves left far enough to bring a
    // column from 200 on to that place.
    QTest::newRow("photo moved left shows more of its right")
        << t(1.0, -0.3, 0) << false << QPoint(25, 100) << kBlue;
    // Photo 200x400, top red / bottom blue, in a 200x100 slot.
    QTest::newRow("photo moved down shows more of its top")
        << t(1.0, 0, 0.3) << true << QPoint(100, 75) << kRed;
    // Here the crop shows rows 150 to 249, so slot row 25 is photo row 175 and red when unmoved.
    // Blue proves that ty acts along the height with the same sign rule as tx.
    QTest::newRow("photo moved up shows more of its bottom")
        << t(1.0, 0, -0.3) << true << QPoint(100, 25) << kBlue;
    // With the window held at photo column 0, slot column 95 shows column 95, which is still red.
    // Without a limit the window would lie wholly outside the photo.
    QTest::newRow("far past the left limit holds the window at x 0")
        << t(1.0, 5.0, 0) << false << QPoint(95, 100) << kRed;
    QTest::newRow("far past the right limit is cut at the edge")
        << t(1.0, -5.0, 0) << false << QPoint(5, 100) << kBlue;
}

void tst_ImageCompositor::panAndZoom()
{
    QFETCH(QVariantMap, transform);
    QFETCH(bool, vertical);
    QFETCH(QPoint, probe);
    QFETCH(QColor, expected);
    // The photo is twice as large as the slot along the split direction and equal to it along the
    // other. Covering the slot thus needs no scaling, and slot pixels correspond directly to photo
    // pixels.
    const QSize photoSize = vertical ? QSize(200, 400) : QSize(400, 200);
    const QRect slot = vertical ? QRect(20, 20, 200, 100) : QRect(20, 20, 100, 200);
    // The same file name is written again for each table row, so a row always reads a photo made
    // for its own split direction.
    const QString photo = writeSplit(m_dir.path(), QStringLiteral("split.png"), photoSize, kRed,
                                     kBlue, vertical);
    const QImage layout = layoutImage(QSize(260, 260), {slot});
    const QImage strip = ImageCompositor::renderStrip({photo}, layout, slotMaps({slot}),
                                                      {transform});
    // The probe is given in slot coordinates and the strip in canvas coordinates, hence the slot's
    // corner is added.
    const QRgb got = strip.pixel(slot.topLeft() + probe);
    QVERIFY2(near(got, expected, 30), qPrintable(describe(got)));
}

void tst_ImageCompositor::backgroundColour_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QColor>("expected");

    // A new QImage has undefined pixels, so the fill is needed before single pixels are set. The
    // later pictures are copies of this one, and QImage detaches on setPixel, so the transparent
    // original stays unchanged.
    QImage clear(50, 40, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    QTest::newRow("fully transparent: white") << clear << QColor(Qt::white);
    // For a 50 x 40 picture the top centre is (25, 0). It is probed before the other points, and a
    // single opaque pixel there is enough to decide the colour.
    QImage topRed = clear;
    topRed.setPixel(25, 0, qRgba(255, 0, 0, 255));
    QTest::newRow("only the top centre opaque") << topRed << QColor(255, 0, 0);
    QImage halfAlpha = clear;
    // The top centre has alpha 127 and the bottom centre 128, so the limit for an opaque probe
    // lies between them. The colour of the bottom pixel is returned with alpha 255, not with its
    // own 128.
    halfAlpha.setPixel(25, 0, qRgba(10, 20, 30, 127));
    halfAlpha.setPixel(25, 39, qRgba(40, 50, 60, 128));
    QTest::newRow("alpha 127 skipped, 128 taken, alpha dropped") << halfAlpha << QColor(40, 50, 60);
    // With the edge probes transparent, the picture's centre at (25, 20) gives the colour. If it
    // were transparent too, the result would be white as in the first row.
    QImage centreOnly = clear;
    centreOnly.setPixel(25, 20, qRgba(1, 2, 3, 255));
    QTest::newRow("centre is the last probe") << centreOnly << QColor(1, 2, 3);
    QTest::newRow("null: white") << QImage() << QColor(Qt::white);
}

void tst_ImageCompositor::backgroundColour()
{
    QFETCH(QImage, image);
    QFETCH(QColor, expected);
    const QColor got = ImageCompositor::detectBackgroundColor(image);
    QCOMPARE(got, expected);
    // The result is used as a solid fill, so it has to be opaque even when the probed pixel was
    // not.
    QCOMPARE(got.alpha(), 255);
}

// The strip's aspect is 420 / 20 = 21 and the target's 800 / 40 = 20, a difference of 1/20. This
// checks that the limit itself still counts as within tolerance.
void tst_ImageCompositor::fitOrPadTolerance()
{
    // A difference of exactly 5 %: cover crop, no warning.
    QImage strip(420, 20, QImage::Format_ARGB32);
    strip.fill(kGreen);
    // A matching warning from here to the end of this test counts as a failure, so it has to be
    // set up before the call.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("fitOrPad")));
    const QImage covered = ImageCompositor::fitOrPad(strip, QSize(800, 40), true);
    QCOMPARE(covered.size(), QSize(800, 40));
    // The left edge is where padding would show if the strip were fitted instead of cropped; green
    // there means the strip reaches it.
    QVERIFY(near(covered.pixel(0, 20), kGreen));
}

void tst_ImageCompositor::stackedTwoUpCells()
{
    // The 15x10 landscape sheet: top cell 507 high (cover crop: 42 rows cut
    // top and bottom), bottom cell 675 high (strip unscaled between bands of
    // its background colour, with the 14.2 % warning).
    QImage strip(1772, 591, QImage::Format_ARGB32);
    // The painter then marks the 42 rows at each end that the upper cell cuts off, so its first
    // and last rows must be green while the lower cell still shows both marks.
    strip.fill(kGreen);
    QPainter p(&strip);
    p.fillRect(0, 0, 1772, 42, kRed);    // top rows, also the background probe
    p.fillRect(0, 549, 1772, 42, kBlue); // bottom rows
    p.end();
    // Has to be announced before the call, and the test also fails if the message never comes. The
    // figure follows from the lower cell: 675 / 591 = 1.142.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("fitOrPad: .*diff= 14.2 %")));
    // The offset moves the dividing line up from the middle: 1182 / 2 - 84 = 507. The lower cell
    // gets the remaining 675 rows, 84 more than the strip has, which leaves a band of 42 rows
    // above and below it.
    const QImage sheet = ImageCompositor::composeTwoUp(strip, 1772, 1182, true, 84);
    QCOMPARE(sheet.size(), QSize(1772, 1182));
    QVERIFY(near(sheet.pixel(10, 0), kGreen));   // strip row 42
    QVERIFY(near(sheet.pixel(10, 506), kGreen)); // strip row 548
    QVERIFY(near(sheet.pixel(10, 510), kRed));   // band
    // The lower strip starts at sheet row 507 + 42 = 549. Its row 300 is in the green middle and
    // row 580, checked next, in the blue mark that begins at row 549 of the strip.
    QVERIFY(near(sheet.pixel(10, 507 + 42 + 300), kGreen));
    QVERIFY(near(sheet.pixel(10, 507 + 42 + 580), kBlue));
    QVERIFY(near(sheet.pixel(10, 1181), kRed)); // band
}

void tst_ImageCompositor::sideBySideCellsMatch()
{
    // 4x6 sheet of two 1240 x 3688 cells, each the strip cover-cropped and
    // enlarged: the second cell is the same picture as the first.
    QImage strip(1181, 3543, QImage::Format_ARGB32);
    strip.fill(kRed);
    QPainter p(&strip);
    // The colour change at column 590 is near the middle of the strip, and the green block covers
    // its lower 543 rows across both colours, so a mirrored or shifted cell would put a wrong
    // colour at one of the probes.
    p.fillRect(590, 0, 591, 3543, kBlue);
    p.fillRect(0, 3000, 1181, 543, kGreen);
    p.end();
    const QImage sheet = ImageCompositor::composeTwoUp(strip, 2480, 3688, false, 0);
    QCOMPARE(sheet.size(), QSize(2480, 3688));
    // Both cells are probed at the same places relative to their left edge. Cell column 300 is
    // about strip column 286, red; column 900 is about 857, blue.
    for (const int x0 : {0, 1240}) {
        QVERIFY(near(sheet.pixel(x0 + 300, 1000), kRed));
        QVERIFY(near(sheet.pixel(x0 + 900, 1000), kBlue));
        QVERIFY(near(sheet.pixel(x0 + 300, 3600), kGreen));
    }
    // Exact equality, not a tolerance: as both cells have the same size and the same crop, their
    // pixels must be identical.
    QCOMPARE(sheet.copy(0, 0, 1240, 3688), sheet.copy(1240, 0, 1240, 3688));
}

void tst_ImageCompositor::bandsPaintLikeOnePainter_data()
{
    QTest::addColumn<QSize>("strip");
    QTest::addColumn<QSize>("sheet");
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<int>("offset");
    // With a translucent strip the result depends on what lies beneath, so these rows also show
    // whether the ground was painted white before the strip was drawn.
    QTest::addColumn<bool>("translucent"); // the strip lets the white ground through
    QTest::newRow("4x6 side by side, enlarged")
        << QSize(1181, 3543) << QSize(2480, 3688) << false << 0 << false;
    QTest::newRow("side by side, reduced")
        << QSize(1300, 3900) << QSize(2480, 3688) << false << 0 << false;
    // The strip's 700 rows exceed both cells, 507 and 675 rows high, so both are filled by
    // cropping and no background band is needed. That matters because the reference below knows
    // cropping only.
    QTest::newRow("stacked 15x10") << QSize(1772, 700) << QSize(1772, 1182) << true << 84 << false;
    QTest::newRow("translucent strip, side by side")
        << QSize(1181, 3543) << QSize(2480, 3688) << false << 0 << true;
    QTest::newRow("translucent strip, stacked")
        << QSize(1772, 700) << QSize(1772, 1182) << true << 84 << true;
}

// The sheet is painted in bands of rows on the pool: every row must come out as one painter
// over the whole sheet paints it (no seams between bands). The sheet's buffer is a recycled one
// whose old pixels must not show anywhere.
void tst_ImageCompositor::bandsPaintLikeOnePainter()
{
    QFETCH(QSize, strip);
    QFETCH(QSize, sheet);
    QFETCH(bool, vertical);
    QFETCH(int, offset);
    QFETCH(bool, translucent);
    QImage picture(strip, translucent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < strip.height(); ++y) {
        // Each channel mixes row and column differently, so neighbouring rows differ and a band
        // that starts one row too early or late gives a visible mismatch. In the translucent case
        // alpha also runs through its full range along the diagonal.
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < strip.width(); ++x)
            line[x] = qRgba((x * 7 + y) & 0xff, (y * 3) & 0xff, (x ^ y) & 0xff,
                            translucent ? (x + y) % 256 : 255);
    }
    // Has to come right before the sheet is built, since another request of the same size in
    // between could take the marked buffer away.
    poisonPool(sheet);
    // A padding warning would mean that the table row no longer takes the cropping path which the
    // reference reproduces.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("fitOrPad")));
    const QImage built = ImageCompositor::composeTwoUp(picture, sheet.width(), sheet.height(),
                                                       vertical, offset);

    QImage reference(sheet, QImage::Format_RGB32);
    reference.fill(Qt::white);
    QPainter painter(&reference);
    // The hints have to equal those used for the bands: another interpolation would change pixels,
    // and the comparison below allows no difference.
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // The same division as in the sheet builder: half the length minus the offset, for example 507
    // rows for 1182 and 84. The second cell takes whatever is left, so odd sizes lose no row or
    // column.
    const int split = vertical ? sheet.height() / 2 - offset : sheet.width() / 2 - offset;
    const QRect first = vertical ? QRect(0, 0, sheet.width(), split)
                                 : QRect(0, 0, split, sheet.height());
    const QRect second = vertical ? QRect(0, split, sheet.width(), sheet.height() - split)
                                  : QRect(split, 0, sheet.width() - split, sheet.height());
    for (const QRect &cell : {first, second}) {
        const double aspect = double(cell.width()) / cell.height();
        QRect crop;
        // A strip relatively wider than the cell loses columns, otherwise it loses rows, half on
        // each side. 1181 x 3543 for a 1240 x 3688 cell keeps 3513 rows starting at row 15.
        // std::min keeps the rounded size from going beyond the strip.
        if (double(strip.width()) / strip.height() > aspect) {
            const int w = std::min(strip.width(), int(std::round(aspect * strip.height())));
            crop = QRect((strip.width() - w) / 2, 0, w, strip.height());
        } else {
            const int h = std::min(strip.height(), int(std::round(strip.width() / aspect)));
            crop = QRect(0, (strip.height() - h) / 2, strip.width(), h);
        }
        painter.drawImage(cell, picture, crop);
    }
    painter.end();
    QCOMPARE(built.size(), sheet);
    // Compares whole pictures without tolerance. A single rounding difference at a band border is
    // the fault this test is there to find.
    QVERIFY(built == reference);
}

void tst_ImageCompositor::sheetFileAsQtWritesIt_data()
{
    QTest::addColumn<int>("dotsPerMeter");
    QTest::addColumn<QSize>("size");
    // Widths of 613 and 333 and heights of 107 and 407 are no multiple of the 8-pixel JPEG block,
    // so the partly filled blocks at the right and lower edges are compared as well.
    QTest::newRow("default 96 dpi, one band") << 3780 << QSize(613, 107);
    QTest::newRow("600 dpi, bands") << 23622 << QSize(613, 407);
    // 12000 dots per metre are exactly 120 per centimetre, so this density can be written without
    // rounding. The other two are the metric values nearest to 96 and 600 dpi.
    QTest::newRow("per cm, band rows exact") << 12000 << QSize(333, 256);
}

// Sheets go to libjpeg without Qt's writer: written in one go the file must be the one Qt
// writes, byte for byte; written in bands with restart markers it must decode to the same
// pixels (and be that same file when it is a single band).
void tst_ImageCompositor::sheetFileAsQtWritesIt()
{
    QFETCH(int, dotsPerMeter);
    QFETCH(QSize, size);
    QImage sheet(size, QImage::Format_RGB32);
    for (int y = 0; y < sheet.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(sheet.scanLine(y));
        for (int x = 0; x < sheet.width(); ++x)
            line[x] = qRgb((x * 5) & 0xff, (y * 9) & 0xff, (x * y) & 0xff);
    }
    // The density goes into the JPEG header, so it belongs to the byte comparison. It is set
    // before either file is written, so both writers see the same values.
    sheet.setDotsPerMeterX(dotsPerMeter);
    sheet.setDotsPerMeterY(dotsPerMeter);
    const QString qtPath = m_dir.filePath(QStringLiteral("qt_writer.jpg"));
    const QString ourPath = m_dir.filePath(QStringLiteral("sheet_writer.jpg"));
    // Both writers get the same picture and the same quality, because a different quality would
    // change the quantisation tables and with them nearly the whole file.
    QVERIFY(ImageFiles::writeImage(sheet, qtPath, "JPG", 95));
    QVERIFY(SheetJpegWriter::write(sheet, ourPath, 95));
    QFile qtFile(qtPath);
    QFile ourFile(ourPath);
    QVERIFY(qtFile.open(QIODevice::ReadOnly) && ourFile.open(QIODevice::ReadOnly));
    const QByteArray qtBytes = qtFile.readAll();
    // Compared with QVERIFY rather than QCOMPARE, as a byte dump of two JPEG files would not help
    // in a failure message.
    QVERIFY(qtBytes == ourFile.readAll());

    const QString bandPath = m_dir.filePath(QStringLiteral("sheet_bands.jpg"));
    QVERIFY(SheetJpegWriter::writeInBands(sheet, bandPath, 95));
    // Restart markers change the byte stream but not the coefficients, so decoding must give
    // exactly equal pixels.
    QCOMPARE(QImage(bandPath), QImage(qtPath));
    QFile bandFile(bandPath);
    QVERIFY(bandFile.open(QIODevice::ReadOnly));
    // Checks both directions: up to kBandRows rows the banded file equals Qt's, above that it must
    // differ. The second half makes sure that tall sheets really are written in several bands.
    QCOMPARE(bandFile.readAll() == qtBytes, size.height() <= SheetJpegWriter::kBandRows);

    // A file that cannot be written is reported, and nothing half-written is left behind.
    const QString blocked = m_dir.filePath(QStringLiteral("no_such_folder/sheet.jpg"));
    // The parent folder does not exist, so opening the output fails before any data is written.
    // Both ways of writing must report that through their return value.
    QVERIFY(!SheetJpegWriter::write(sheet, blocked, 95));
    QVERIFY(!SheetJpegWriter::writeInBands(sheet, blocked, 95));
    QVERIFY(!QFileInfo::exists(blocked));
    // Taller than a JPEG header can say: refused, as Qt's writer refuses it.
    QImage tall(8, 65501, QImage::Format_RGB32);
    tall.fill(Qt::gray);
    // libjpeg accepts at most 65500 pixels per side, and this picture has one row more. Its width
    // of 8 keeps it at about 2 MB.
    const QString tallPath = m_dir.filePath(QStringLiteral("tall.jpg"));
    QVERIFY(!ImageFiles::writeImage(tall, tallPath, "JPG", 95));
    QVERIFY(!SheetJpegWriter::writeInBands(tall, tallPath, 95));
    QVERIFY(!QFileInfo::exists(tallPath));
    // The writer takes pictures without an alpha channel such as the RGB32 used above; one in
    // ARGB32 has to be converted first.
    QVERIFY(!SheetJpegWriter::accepts(QImage::Format_ARGB32));
}

// The 4x6 cut sheet is built and encoded in bands: the file decodes to the pixels of the sheet
// built in one piece and written by Qt.
void tst_ImageCompositor::cutSheetFileAsBefore()
{
    // The slot lies well inside the 600 x 1800 layout, so the sheet contains frame, photo and the
    // edges between them, and differences from the crop or the scaling would show at those edges.
    const QRect slotRect(100, 100, 400, 1600);
    const QString layout = writeLayout(m_dir.path(), QStringLiteral("cut_bands"), QSize(600, 1800),
                                       {slotRect}, true, QColor(200, 180, 20));
    const QString out = m_dir.filePath(QStringLiteral("cut_bands.jpg"));
    QVERIFY(ImageCompositor::composeWithCut({m_red}, layout, slotMaps({slotRect}), out, {},
                                            QStringLiteral("DS-RX1"), 2480, 3688));
    // Inside this test the variable hides the fixture function of the same name.
    QImage layoutImage(layout);
    // Rebuilds the sheet step by step from the public functions: the strip is rendered at layout
    // size, then set twice into cells of 1240 x 3688. The premultiplied format is part of the
    // comparison, because blending in another format can round differently.
    const QImage strip = ImageCompositor::renderStrip(
        {m_red}, layoutImage.convertToFormat(QImage::Format_ARGB32_Premultiplied),
        slotMaps({slotRect}), {});
    const QImage sheet = ImageCompositor::composeTwoUp(strip, 2480, 3688, false, 0);
    const QString reference = m_dir.filePath(QStringLiteral("cut_bands_reference.jpg"));
    // The reference needs the same quality as the composed file and is decoded from JPEG too.
    // Comparing the written sheet with the picture in memory would fail on the JPEG loss alone.
    QVERIFY(ImageFiles::writeImage(sheet, reference, "JPG", ImageCompositor::kJpegQuality));
    const QImage written(out);
    QCOMPARE(written.size(), QSize(2480, 3688));
    QVERIFY(written == QImage(reference));
}

void tst_ImageCompositor::threeUpTurnedClockwise()
{
    QImage strip(600, 1200, QImage::Format_ARGB32);
    strip.fill(kGreen);
    QPainter p(&strip);
    // The blue block marks the upper end of the strip, which makes the direction of the turn
    // visible; the same colour then fills the gaps, since the top centre is the first place probed
    // for the background.
    p.fillRect(0, 0, 600, 100, kBlue); // top of the strip; also the background
    p.end();
    // The copies are laid out on 1800 x 1200 and the result is turned clockwise, so a point (x, y)
    // ends at (1199 - y, x). The probe (1150, 300) therefore comes from (300, 49), which is 29
    // rows into the first copy and inside its blue end of about 97 rows.
    const QImage sheet = ImageCompositor::composeThreeUpRotated(strip);
    QCOMPARE(sheet.size(), QSize(1200, 1800));
    // Copies 580 x 1160 at x 21, 609 and 1198 before the quarter turn: after
    // it the first copy spans rows 21..600 and each strip's top is at the right.
    QVERIFY(near(sheet.pixel(600, 300), kGreen));
    QVERIFY(near(sheet.pixel(1150, 300), kBlue));
    // Before the turn this is x 605. The first copy ends at 21 + 580 = 601 and the second starts
    // at 609, so the probe lies in the gap of 8 between them.
    QVERIFY(near(sheet.pixel(600, 605), kBlue));   // gap between copies 1 and 2
    QVERIFY(near(sheet.pixel(600, 900), kGreen));  // second copy
    QVERIFY(near(sheet.pixel(600, 1500), kGreen)); // third copy
    QVERIFY(near(sheet.pixel(600, 5), kBlue));     // outer band
}

void tst_ImageCompositor::qw410SideBySideBands()
{
    const QColor band(200, 180, 20);
    const QRect slot(0, 0, 600, 1800);
    const QString layout = writeLayout(m_dir.path(), QStringLiteral("qw_side"), QSize(600, 1800),
                                       {QRect(100, 100, 400, 1600)}, true, band);
    const QString out = m_dir.filePath(QStringLiteral("qw_side.jpg"));
    // The printer name decides the paper: the sheet comes out at 1200 x 1800 although 2480 x 3688
    // is passed in.
    QVERIFY(ImageCompositor::composeWithCut({m_red}, layout, slotMaps({QRect(100, 100, 400, 1600)}),
                                            out, {}, QStringLiteral("Printer QW410"), 2480, 3688));
    const QImage sheet(out);
    QCOMPARE(sheet.size(), QSize(1200, 1800));
    // Copies 570 x 1710 at (30, 45) and (600, 45); the rest is the layout's colour.
    QVERIFY(near(sheet.pixel(15, 900), band, 20));
    QVERIFY(near(sheet.pixel(300, 20), band, 20));
    // The slot's centre column is 300 in the layout and 300 * 0.95 = 285 within a copy, so the
    // same distance from the left edge of each copy must hit the photo.
    QVERIFY(near(sheet.pixel(30 + 285, 900), kRed, 20));
    QVERIFY(near(sheet.pixel(600 + 285, 900), kRed, 20));
    QVERIFY(near(sheet.pixel(1185, 900), band, 20));
    Q_UNUSED(slot)
}

void tst_ImageCompositor::cutCanvasFromStrip_data()
{
    QTest::addColumn<QSize>("strip");
    QTest::addColumn<bool>("qw410");
    QTest::addColumn<QSize>("sheet");
    // 1200 x 2400 is first reduced to 600 x 1200, and three of those turned give 1200 x 1800.
    // Without the reduction the sheet would be 2400 x 3600.
    QTest::newRow("QW410 shrinks to its paper, then three up")
        << QSize(1200, 2400) << true << QSize(1200, 1800);
    QTest::newRow("QW410 small strip kept") << QSize(600, 1200) << true << QSize(1200, 1800);
    QTest::newRow("tall strip side by side on 4x6")
        << QSize(1181, 3543) << false << QSize(2480, 3688);
    // The same 600 x 1200 strip as in the QW410 row, now without that family: the printer family,
    // not the size alone, selects the arrangement.
    QTest::newRow("twice as tall as wide, side by side")
        << QSize(600, 1200) << false << QSize(2480, 3688);
    QTest::newRow("three times as wide: stacked") << QSize(1772, 591) << false << QSize(1772, 1182);
    // The strip is halved to 3543 x 1181, its 600 dpi paper, and then stacked, giving 2 * 1181 =
    // 2362 rows.
    QTest::newRow("wide and too large: shrunk first")
        << QSize(7086, 2362) << false << QSize(3543, 2362);
}

void tst_ImageCompositor::cutCanvasFromStrip()
{
    QFETCH(QSize, strip);
    QFETCH(bool, qw410);
    QFETCH(QSize, sheet);
    QImage image(strip, QImage::Format_ARGB32);
    image.fill(kGreen);
    // An empty set of families stands for a printer without special paper rules.
    const PrinterFamily::Families families = qw410 ? PrinterFamily::Qw410
                                                   : PrinterFamily::Families();
    QCOMPARE(ImageCompositor::composeCutCanvasFromStrip(image, families).size(), sheet);
}

void tst_ImageCompositor::printStripSize_data()
{
    QTest::addColumn<QSize>("strip");
    QTest::addColumn<bool>("qw410");
    QTest::addColumn<QSize>("print");
    // The display strip has three times the print width, so it is reduced to a third: 10629 / 3 =
    // 3543 and 3543 / 3 = 1181.
    QTest::newRow("15x5 display strip") << QSize(10629, 3543) << false << QSize(3543, 1181);
    QTest::newRow("15x5 at 600 dpi") << QSize(3543, 1181) << false << QSize(3543, 1181);
    // Already below the print size and returned as it is; enlarging would add no detail.
    QTest::newRow("15x5 at 300 dpi") << QSize(1772, 591) << false << QSize(1772, 591);
    // The width is that of one half of the 4x6 sheet, 2480 / 2 = 1240. The height follows from the
    // 1:3 aspect as 3720, which is 32 rows more than the sheet's 3688; those are cropped when the
    // sheet is built.
    QTest::newRow("2x6 display strip") << QSize(3543, 10629) << false << QSize(1240, 3720);
    QTest::newRow("2x6 at 300 dpi") << QSize(591, 1772) << false << QSize(591, 1772);
    QTest::newRow("QW410 5x10 display strip") << QSize(1800, 3600) << true << QSize(600, 1200);
    QTest::newRow("QW410 5x10 strip") << QSize(600, 1200) << true << QSize(600, 1200);
    // An empty strip has no aspect to calculate with, so it must come back empty instead of
    // causing a division by zero.
    QTest::newRow("empty") << QSize(0, 0) << false << QSize(0, 0);
}

void tst_ImageCompositor::printStripSize()
{
    QFETCH(QSize, strip);
    QFETCH(bool, qw410);
    QFETCH(QSize, print);
    const PrinterFamily::Families families = qw410 ? PrinterFamily::Qw410
                                                   : PrinterFamily::Families();
    QCOMPARE(ImageCompositor::printStripSize(strip, families), print);
}

void tst_ImageCompositor::printStripGivesTheSameSheet_data()
{
    QTest::addColumn<QSize>("strip");
    QTest::addColumn<bool>("qw410");
    QTest::newRow("wide strip, stacked sheet") << QSize(4500, 1500) << false;
    QTest::newRow("tall strip, side by side") << QSize(2480, 7440) << false;
    QTest::newRow("QW410 strip, three up") << QSize(1200, 2400) << true;
}

// Stamps are drawn on the strip at its print size: the sheet built from that
// copy is the sheet built from the large strip, pixel for pixel up to the
// resampling.
void tst_ImageCompositor::printStripGivesTheSameSheet()
{
    QFETCH(QSize, strip);
    QFETCH(bool, qw410);
    const PrinterFamily::Families families = qw410 ? PrinterFamily::Qw410
                                                   : PrinterFamily::Families();
    QImage large(strip, QImage::Format_ARGB32);
    // The ramp covers the whole strip, so the undefined pixels of the new image are replaced. It
    // shows shifts as small colour differences, and the red block adds hard edges, where
    // resampling differs most.
    QPainter painter(&large);
    QLinearGradient ramp(0, 0, strip.width(), strip.height());
    ramp.setColorAt(0, QColor(20, 40, 200));
    ramp.setColorAt(1, QColor(240, 200, 30));
    painter.fillRect(large.rect(), ramp);
    painter.fillRect(QRect(strip.width() / 3, strip.height() / 3, strip.width() / 5,
                           strip.height() / 5),
                     Qt::darkRed);
    painter.end();
    const QSize print = ImageCompositor::printStripSize(strip, families);
    // Guards the test itself: if the strip were not reduced, both sheets would be built from the
    // same picture and the comparison would prove nothing.
    QVERIFY(print.width() < strip.width());
    // The target already has the strip's aspect apart from rounding, so the aspect may be ignored
    // here; keeping it could give a size one pixel off.
    const QImage small = large.scaled(print, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage fromLarge = ImageCompositor::composeCutCanvasFromStrip(large, families)
                                 .convertToFormat(QImage::Format_RGB32);
    const QImage fromSmall = ImageCompositor::composeCutCanvasFromStrip(small, families)
                                 .convertToFormat(QImage::Format_RGB32);
    // Must hold before the loop, which reads both pictures at the same coordinates.
    QCOMPARE(fromSmall.size(), fromLarge.size());
    qint64 difference = 0;
    int worst = 0;
    // Every third row and column is enough for a mean and takes a ninth of the time.
    for (int y = 0; y < fromLarge.height(); y += 3) {
        for (int x = 0; x < fromLarge.width(); x += 3) {
            const QRgb a = fromLarge.pixel(x, y);
            const QRgb b = fromSmall.pixel(x, y);
            const int d = std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b))
                          + std::abs(qBlue(a) - qBlue(b));
            difference += d;
            worst = std::max(worst, d);
        }
    }
    // Adding 2 before the division rounds up, in line with the loops: a width of 10 is sampled at
    // 0, 3, 6 and 9, and (10 + 2) / 3 gives 4. The limit applies to the sum of the three channels,
    // so it means about one level per channel.
    const double samples = double((fromLarge.width() + 2) / 3) * ((fromLarge.height() + 2) / 3);
    QVERIFY2(difference / samples < 3.0, qPrintable(QString::number(difference / samples)));
}

void tst_ImageCompositor::stackedBandMatchesTheUpperPiece_data()
{
    QTest::addColumn<QSize>("strip");
    QTest::newRow("strip larger than its paper") << QSize(4500, 1500);
    QTest::newRow("strip at its paper size") << QSize(3543, 1181);
    QTest::newRow("300 dpi strip") << QSize(1772, 591);
}

// The band the result page keeps the stamps out of is exactly what the upper
// piece of a stacked cut sheet leaves out: a bar just inside it shows on that
// piece, a bar just outside does not, whatever the size of the strip shown.
void tst_ImageCompositor::stackedBandMatchesTheUpperPiece()
{
    QFETCH(QSize, strip);
    // The band is a share of the strip's height. At 3543 x 1181 the upper piece has 1181 - 84 =
    // 1097 rows, so 42 are cut at each end, about 0.036; at 1772 x 591 the same 42 rows are about
    // 0.071.
    const double band = ImageCompositor::cutSheetBand(strip, PrinterFamily::Families());
    QVERIFY(band > 0.0);
    // A QW410 printer gets no stacked sheet, so no part of the strip is cut away and stamps may be
    // placed anywhere.
    QCOMPARE(ImageCompositor::cutSheetBand(strip, PrinterFamily::Qw410), 0.0);
    const int edge = qRound(band * strip.height()); // first row the piece shows
    // At least 3 rows, and more on large strips, so that the bar survives when the strip is
    // reduced to its paper before stacking.
    const int bar = std::max(3, strip.height() / 200);
    // Draws the bar at the given row and mirrored at the lower end, because the piece is cropped
    // equally on both sides, and then searches the centre column of the upper piece for red.
    auto upperPieceShowsBar = [&](int top) {
        QImage image(strip, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.fillRect(QRect(0, top, strip.width(), bar), Qt::red);
        painter.fillRect(QRect(0, strip.height() - top - bar, strip.width(), bar), Qt::red);
        painter.end();
        const QImage sheet = ImageCompositor::composeCutCanvasFromStrip(image, {});
        // Repeats the division of the stacked sheet, half the height minus 84 rows. Reading on
        // into the lower piece would find the bar there, since that piece shows the whole strip.
        const int pieceHeight = sheet.height() / 2 - 84;
        for (int y = 0; y < pieceHeight; ++y) {
            const QRgb c = sheet.pixel(sheet.width() / 2, y);
            // Resampling mixes the bar with the white around it. White has green 255, so a green
            // value below 120 means that red makes up more than half of the pixel.
            if (qRed(c) > 200 && qGreen(c) < 120)
                return true;
        }
        return false;
    };
    // The bar starts 2 rows inside the visible part. The counterpart below ends 2 rows before it,
    // at edge - 3, so rounding of the edge or blending across it cannot change either result.
    QVERIFY2(upperPieceShowsBar(edge + 2), qPrintable(QStringLiteral("edge %1").arg(edge)));
    QVERIFY2(!upperPieceShowsBar(edge - bar - 2), qPrintable(QStringLiteral("edge %1").arg(edge)));
}

void tst_ImageCompositor::printsAsStrip_data()
{
    QTest::addColumn<QSize>("image");
    QTest::addColumn<bool>("qw410");
    QTest::addColumn<bool>("strip");
    // Strips are recognised by their aspect: 0.33 and 3.0 count here, while the sheets at 0.67 and
    // 1.5 do not.
    QTest::newRow("2x6 strip") << QSize(1181, 3543) << false << true;
    QTest::newRow("15x5 strip") << QSize(3543, 1181) << false << true;
    QTest::newRow("4x6 cut sheet") << QSize(2480, 3688) << false << false;
    QTest::newRow("stacked sheet") << QSize(3543, 2362) << false << false;
    QTest::newRow("4x6 portrait sheet") << QSize(1181, 1772) << false << false;
    // At aspect 0.5 this is a strip for the QW410 family, whose 1200 x 1800 sheet at 0.67 is not.
    QTest::newRow("QW410 5x10 strip") << QSize(600, 1200) << true << true;
    QTest::newRow("QW410 sheet") << QSize(1200, 1800) << true << false;
    QTest::newRow("QW410 5x15 pair sheet") << QSize(1200, 1800) << true << false;
    // A default QSize is -1 x -1, as reported for a file whose size cannot be read; it must not be
    // taken for a strip.
    QTest::newRow("unreadable") << QSize() << false << false;
}

void tst_ImageCompositor::printsAsStrip()
{
    QFETCH(QSize, image);
    QFETCH(bool, qw410);
    QFETCH(bool, strip);
    QCOMPARE(ImageCompositor::printsAsStrip(image, qw410 ? PrinterFamily::Qw410
                                                         : PrinterFamily::Families()),
             strip);
}

void tst_ImageCompositor::sheetSizes_data()
{
    QTest::addColumn<QSize>("layout");
    QTest::addColumn<QString>("printer");
    QTest::addColumn<bool>("cut");

    const QList<QSize> dpi300{{591, 1772}, {1181, 1772}, {1772, 1181}, {1772, 591}};
    const QList<QSize> dpi600{{1181, 3543}, {2362, 3543}, {3543, 2362}, {3543, 1181}};
    const QList<QSize> qw410{{600, 1800}, {600, 1200}, {1800, 1200}, {1200, 1800}};
    // Twelve layouts, each with and without a cut, make 24 rows. The cut state is part of the row
    // name because a failure would otherwise be hard to assign.
    for (const bool cut : {false, true}) {
        const char *cutText = cut ? "cut" : "no cut";
        for (const QSize &s : dpi300)
            QTest::addRow("300dpi %dx%d RX1 %s", s.width(), s.height(), cutText)
                << s << QStringLiteral("DS-RX1") << cut;
        for (const QSize &s : dpi600)
            QTest::addRow("600dpi %dx%d RX1 %s", s.width(), s.height(), cutText)
                << s << QStringLiteral("DS-RX1") << cut;
        // The lower-case name with a hyphen checks that the family is recognised in this spelling
        // too; other tests use upper case without the hyphen.
        for (const QSize &s : qw410)
            QTest::addRow("%dx%d qw-410 %s", s.width(), s.height(), cutText)
                << s << QStringLiteral("qw-410") << cut;
    }
}

void tst_ImageCompositor::sheetSizes()
{
    QFETCH(QSize, layout);
    QFETCH(QString, printer);
    QFETCH(bool, cut);
    // The name depends on the layout size only, so the rows with and without a cut share one
    // layout file.
    const QString name = QStringLiteral("sheet_%1x%2").arg(layout.width()).arg(layout.height());
    const QString layoutPath = QDir(m_dir.path()).filePath(name + QStringLiteral(".png"));
    const QList<QRect> rects = fourSlots(layout);
    if (!QFileInfo::exists(layoutPath))
        writeLayout(m_dir.path(), name, layout, rects);

    // No slot list is set: preparing the collage has to find the slots from the layout path alone.
    // That is what this test adds to those which call the compositor directly.
    CollageInput input;
    input.eventExists = true;
    input.eventId = 7;
    input.selectedLayout = QStringLiteral("file://") + layoutPath;
    input.finalPath = m_dir.filePath(QStringLiteral("Final"));
    input.autoCut = cut;
    input.printerCutMode = true;
    input.printerName = printer;
    input.photoPaths = {m_red, m_green, m_blue, m_red};
    // The order is fixed: prepare resolves the layout, printer and output path, chooseVariant
    // picks a builder from the prepared flags, and run carries it out. The result of prepare is
    // checked first because the later steps rely on it.
    const PreparedCollage collage =
        CollageOperations::prepare(input, CollageOperations::Form::WithTransforms);
    QVERIFY(collage.ok);
    const auto variant = CollageOperations::chooseVariant(collage.cut, collage.families,
                                                          collage.thin, collage.wide);
    QVERIFY(CollageOperations::run(variant, collage));
    const QSize expected = expectedSheet(layout, printer.contains(QLatin1String("410")), cut);
    // QImageReader takes the size from the file header, so the large sheets need not be decoded.
    QCOMPARE(QImageReader(collage.outputPath).size(), expected);
}

void tst_ImageCompositor::singleSheetFraming()
{
    // QW410, portrait 1200 x 1800: no enlargement, drawn at 1170 x 1755 at
    // (15, 22) on the layout's colour; no snap.
    const QColor frame(240, 200, 0);
    // The window covers the whole layout, so the photo fills the picture and what surrounds it on
    // the sheet can only come from the reduced drawing, 97.5 % of 1200 x 1800.
    const QRect window(0, 0, 1200, 1800);
    const QString layout = writeLayout(m_dir.path(), QStringLiteral("qw_frame"), QSize(1200, 1800),
                                       {window}, true, frame);
    // The frame colour must come from the layout, so give it an opaque top centre.
    QImage img(layout);
    // setPixel stores an alpha value only in a format that has alpha, so the picture is converted
    // first.
    img = img.convertToFormat(QImage::Format_ARGB32);
    // (600, 0) is the top centre, the first point probed for the background. The rest of the
    // layout is an open window, so without this pixel there would be no frame colour to find.
    img.setPixel(600, 0, QColor(frame).rgba());
    img.save(layout);
    const QString out = m_dir.filePath(QStringLiteral("qw_frame.jpg"));
    QVERIFY(ImageCompositor::compose({m_red}, layout, slotMaps({window}), out, {},
                                     QStringLiteral("QW410")));
    const QImage sheet(out);
    QCOMPARE(sheet.size(), QSize(1200, 1800));
    QVERIFY(near(sheet.pixel(5, 900), frame, 20));
    QVERIFY(near(sheet.pixel(600, 10), frame, 20));
    // The picture spans columns 15 to 1184 and rows 22 to 1776. Columns 5 and 20 and rows 1770 and
    // 1790 therefore lie on opposite sides of its edges and fix its position to within a few
    // pixels.
    QVERIFY(near(sheet.pixel(20, 900), kRed, 20));
    QVERIFY(near(sheet.pixel(600, 1770), kRed, 20));
    QVERIFY(near(sheet.pixel(600, 1790), frame, 20));
}

void tst_ImageCompositor::singleSheetHookAndEnlargement()
{
    // 300 dpi 591 x 1772 strip: enlarged by 1181/591 (about 2.0) to its 600 dpi
    // paper; the hook sees each photo at the enlarged slot size, in slot order,
    // never for an empty slot.
    const QList<QRect> rects{QRect(50, 100, 400, 500), QRect(50, 700, 400, 500),
                             QRect(50, 1300, 400, 400)};
    const QString layout = writeLayout(m_dir.path(), QStringLiteral("hook"), QSize(591, 1772),
                                       rects);
    // The ratios are 1.99831 and 1.99944 and the smaller one applies, so 400 x 500 becomes 799 x
    // 999 and the sheet 1181 x 3541.
    const double k = std::min(1181.0 / 591.0, 3543.0 / 1772.0);
    QList<QSize> seen;
    // The hook changes the picture in place. Turning it black shows later that the sheet is
    // painted with the changed picture and not with the photo as loaded.
    const auto hook = [&seen](QImage &image) {
        seen.append(image.size());
        image.fill(Qt::black);
    };
    const QString out = m_dir.filePath(QStringLiteral("hook.jpg"));
    QVERIFY(ImageCompositor::compose({m_red, QString(), m_blue}, layout, slotMaps(rects), out, {},
                                     QStringLiteral("DS-RX1"), hook));
    // Three slots but two calls, as the middle one has no photo. The third slot has another height
    // than the first, so the sizes also prove the order of the calls.
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen.at(0), QSize(roundHalfAway(400 * k), roundHalfAway(500 * k)));
    QCOMPARE(seen.at(1), QSize(roundHalfAway(400 * k), roundHalfAway(400 * k)));
    const QImage sheet(out);
    QCOMPARE(sheet.size(), QSize(roundHalfAway(591 * k), roundHalfAway(1772 * k)));
    // Slot centres in layout coordinates, (250, 350) for the first and (250, 950) for the empty
    // one, scaled like the rest of the sheet.
    const QPoint firstCentre(roundHalfAway(250 * k), roundHalfAway(350 * k));
    const QPoint emptyCentre(roundHalfAway(250 * k), roundHalfAway(950 * k));
    QVERIFY(near(sheet.pixel(firstCentre), QColor(Qt::black)));
    QVERIFY(near(sheet.pixel(emptyCentre), QColor(Qt::white)));
}

void tst_ImageCompositor::digitalStrip_data()
{
    QTest::addColumn<QSize>("layout");
    QTest::addColumn<QSize>("canvas");
    // Three times the paper width of 1181 gives 3543, and 3543 / 600 = 5.905. The canvas has about
    // 37.7 million pixels and stays under the limit.
    QTest::newRow("600x1800: x5.905") << QSize(600, 1800) << QSize(3543, 10629);
    // The same factor would give 7086 x 10629, about 75 million pixels. It is lowered to
    // sqrt(40,000,000 / (1200 * 1800)) = 4.303, which gives 5164 x 7746.
    QTest::newRow("1200x1800: lowered to 40 MP") << QSize(1200, 1800) << QSize(5164, 7746);
}

void tst_ImageCompositor::digitalStrip()
{
    QFETCH(QSize, layout);
    QFETCH(QSize, canvas);
    const QRect slot(10, 20, 500, 700);
    const QColor frame(90, 10, 90);
    const QString name = QStringLiteral("raw_%1x%2").arg(layout.width()).arg(layout.height());
    const QString layoutPath = writeLayout(m_dir.path(), name, layout, {slot}, true, frame);
    int calls = 0;
    // Counts its calls, so that a hook run once more on the finished strip would be noticed even
    // where the colours happened to look right.
    const auto invert = [&calls](QImage &image) {
        ++calls;
        image.invertPixels();
    };
    const QString out = m_dir.filePath(name + QStringLiteral(".jpg"));
    QVERIFY(ImageCompositor::composeRawFiltered({m_red}, layoutPath, slotMaps({slot}), out, {},
                                                invert));
    QCOMPARE(calls, 1);
    const QImage strip(out);
    QCOMPARE(strip.size(), canvas);
    // Taken from the expected canvas, not from a fixed factor, so the probe also fits the row
    // whose scale was lowered. (260, 370) is the centre of the slot in the layout.
    const double f = double(canvas.width()) / layout.width();
    const QPoint inside(roundHalfAway(260 * f), roundHalfAway(370 * f));
    // The hook inverted the photo only; the frame keeps its colour.
    QVERIFY(near(strip.pixel(inside),
                 QColor(255 - kRed.red(), 255 - kRed.green(), 255 - kRed.blue()), 20));
    QVERIFY(near(strip.pixel(canvas.width() - 5, canvas.height() - 5), frame, 20));
}

namespace {

// Mean absolute difference per pixel (the three channels summed) over every
// other row and column of two pictures of the same size.
double meanDifference(const QImage &a, const QImage &b)
{
    // Both pictures are read at the same coordinates, so the second must be at least as large as
    // the first.
    qint64 difference = 0;
    for (int y = 0; y < a.height(); y += 2) {
        for (int x = 0; x < a.width(); x += 2) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            difference += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q))
                          + std::abs(qBlue(p) - qBlue(q));
        }
    }
    // Adding 1 rounds the number of sampled rows and columns up, as the loops do for odd sizes.
    // Two null pictures give 0 / 0.0, which is NaN and fails a less-than check, so unreadable
    // files cannot pass as equal.
    return difference / (double((a.width() + 1) / 2) * ((a.height() + 1) / 2));
}

} // namespace

void tst_ImageCompositor::printStripStraightFromPhotos_data()
{
    QTest::addColumn<QSize>("layout");
    QTest::addColumn<QRect>("slot");
    QTest::addColumn<QSize>("print");
    QTest::newRow("2x6 at 600 dpi")
        << QSize(1181, 3543) << QRect(80, 80, 1021, 760) << QSize(1240, 3720);
    // A layout smaller than the print size still gives a 1240 x 3720 strip, since the digital
    // strip it stands for is 3543 x 10629.
    QTest::newRow("2x6 at 200 dpi")
        << QSize(600, 1800) << QRect(10, 20, 500, 700) << QSize(1240, 3720);
}

// The strip a print and its stamps use, composed straight from the photos,
// is the 40 MP digital strip brought to its print size, up to the
// resampling, without the digital strip being made first.
void tst_ImageCompositor::printStripStraightFromPhotos()
{
    QFETCH(QSize, layout);
    QFETCH(QRect, slot);
    QFETCH(QSize, print);
    const QString name = QStringLiteral("print_%1x%2").arg(layout.width()).arg(layout.height());
    const QString layoutPath = writeLayout(m_dir.path(), name, layout, {slot}, true,
                                           QColor(90, 10, 90));
    QImage photo(1500, 1000, QImage::Format_RGB32);
    // The ramp fills the whole photo and the green block gives it sharp edges, so both a shift and
    // a wrong scale raise the mean difference.
    QPainter painter(&photo);
    QLinearGradient ramp(0, 0, photo.width(), photo.height());
    ramp.setColorAt(0, QColor(20, 40, 200));
    ramp.setColorAt(1, QColor(240, 200, 30));
    painter.fillRect(photo.rect(), ramp);
    painter.fillRect(QRect(500, 300, 400, 300), Qt::darkGreen);
    painter.end();
    const QString photoPath = m_dir.filePath(name + QStringLiteral("_photo.jpg"));
    QVERIFY(photo.save(photoPath, "JPG", 95));

    const QString digitalPath = m_dir.filePath(name + QStringLiteral("_digital.jpg"));
    // The long way round: the digital strip is composed and saved, and printSizeStrip then reduces
    // it and returns the path of the result.
    QVERIFY(ImageCompositor::composeRawFiltered({photoPath}, layoutPath, slotMaps({slot}),
                                                digitalPath, {}));
    const QString fromDigital = CutCanvasBuilder::printSizeStrip(digitalPath,
                                                                 PrinterFamily::Families());
    const QString straightPath = m_dir.filePath(name + QStringLiteral("_print.jpg"));
    // The direct way must lead to the same size and nearly the same pixels. Both results have been
    // through JPEG, and the longer way twice, so exact equality cannot be asked for.
    QVERIFY(ImageCompositor::composePrintStrip({photoPath}, layoutPath, slotMaps({slot}),
                                               straightPath, {}, PrinterFamily::Families()));
    const QImage a = QImage(fromDigital).convertToFormat(QImage::Format_RGB32);
    const QImage b = QImage(straightPath).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(a.size(), print);
    QCOMPARE(b.size(), print);
    const double difference = meanDifference(a, b);
    QVERIFY2(difference < 3.0, qPrintable(QString::number(difference)));
}

void tst_ImageCompositor::cutSheetWithPrintStrip_data()
{
    QTest::addColumn<QSize>("layout");
    QTest::addColumn<QRect>("slot");
    QTest::addColumn<bool>("qw410");
    // False means that the combined builder declines the job and the caller has to use another
    // builder.
    QTest::addColumn<bool>("made");
    QTest::newRow("2x6 at 600 dpi")
        << QSize(1181, 3543) << QRect(80, 80, 1021, 760) << false << true;
    QTest::newRow("2x6 at 200 dpi") << QSize(600, 1800) << QRect(10, 20, 500, 700) << false << true;
    QTest::newRow("15x5 strip: stacked sheet")
        << QSize(3543, 1181) << QRect(80, 80, 1000, 1000) << false << false;
    QTest::newRow("QW410 printer")
        << QSize(1181, 3543) << QRect(80, 80, 1021, 760) << true << false;
}

// A tall strip's cut sheet and its print-size strip from one decode of the
// photos: the strip is the one composePrintStrip makes, the sheet the one
// composeWithCut makes, up to the resampling (its halves show the larger
// strip 1:1 instead of the layout-size strip enlarged). Other sheets are
// left to their own builders.
void tst_ImageCompositor::cutSheetWithPrintStrip()
{
    QFETCH(QSize, layout);
    QFETCH(QRect, slot);
    QFETCH(bool, qw410);
    QFETCH(bool, made);
    // The QW410 row has the same layout size as the first row. Without the suffix it would find
    // the sheet written there, and the check that nothing was written would fail.
    const QString name = QStringLiteral("both_%1x%2%3")
                             .arg(layout.width())
                             .arg(layout.height())
                             .arg(qw410 ? QStringLiteral("_qw410") : QString());
    const QString layoutPath = writeLayout(m_dir.path(), name, layout, {slot}, true,
                                           QColor(90, 10, 90));
    QImage photo(3000, 2000, QImage::Format_RGB32);
    QPainter painter(&photo);
    QLinearGradient ramp(0, 0, photo.width(), photo.height());
    ramp.setColorAt(0, QColor(20, 40, 200));
    ramp.setColorAt(1, QColor(240, 200, 30));
    painter.fillRect(photo.rect(), ramp);
    painter.fillRect(QRect(1000, 600, 800, 600), Qt::darkGreen);
    // The circle adds thin curved lines, which react more strongly to different resampling than
    // large areas do.
    painter.setPen(QPen(Qt::white, 9));
    painter.drawEllipse(QRect(400, 300, 900, 900));
    painter.end();
    const QString photoPath = m_dir.filePath(name + QStringLiteral("_photo.jpg"));
    QVERIFY(photo.save(photoPath, "JPG", 95));
    const PrinterFamily::Families families = qw410 ? PrinterFamily::Qw410
                                                   : PrinterFamily::Families();

    const QString sheetPath = m_dir.filePath(name + QStringLiteral("_sheet.jpg"));
    const QString stripPath = m_dir.filePath(name + QStringLiteral("_sheet_print.jpg"));
    QCOMPARE(ImageCompositor::composeCutSheetWithPrintStrip(
                 {photoPath}, layoutPath, slotMaps({slot}), sheetPath, stripPath, {}, families),
             made);
    // Declining must leave no files behind, because a later step could take them for finished
    // output. There is nothing more to compare in these rows.
    if (!made) {
        QVERIFY(!QFileInfo::exists(sheetPath));
        QVERIFY(!QFileInfo::exists(stripPath));
        return;
    }
    const QString printPath = m_dir.filePath(name + QStringLiteral("_print.jpg"));
    QVERIFY(ImageCompositor::composePrintStrip({photoPath}, layoutPath, slotMaps({slot}), printPath,
                                               {}, families));
    const QString cutPath = m_dir.filePath(name + QStringLiteral("_cut.jpg"));
    // The empty printer name selects the general 4x6 sheet, the same kind the combined builder
    // makes.
    QVERIFY(ImageCompositor::composeWithCut({photoPath}, layoutPath, slotMaps({slot}), cutPath, {},
                                            QString(), ImageCompositor::kSheetWidth4x6,
                                            ImageCompositor::kSheetHeight4x6));

    const QImage strip = QImage(stripPath).convertToFormat(QImage::Format_RGB32);
    const QImage print = QImage(printPath).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(strip.size(), print.size());
    const double stripDifference = meanDifference(strip, print);
    // A tighter limit than for the sheet below, since both strips are made at the same print size
    // from the same photo.
    QVERIFY2(stripDifference < 1.0, qPrintable(QString::number(stripDifference)));

    const QImage sheet = QImage(sheetPath).convertToFormat(QImage::Format_RGB32);
    const QImage cut = QImage(cutPath).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(sheet.size(), QSize(2480, 3688));
    QCOMPARE(cut.size(), sheet.size());
    const double sheetDifference = meanDifference(sheet, cut);
    QVERIFY2(sheetDifference < 3.0, qPrintable(QString::number(sheetDifference)));
    // The sheet is what a print builds from that strip.
    const QImage fromStrip = ImageCompositor::composeCutCanvasFromStrip(strip, families)
                                 .convertToFormat(QImage::Format_RGB32);
    // Closes the circle: building a sheet from the saved strip must give the saved sheet, so a
    // print with stamps added to the strip looks like one without them. The remaining difference
    // is the additional JPEG pass of the strip.
    const double printedDifference = meanDifference(sheet, fromStrip);
    QVERIFY2(printedDifference < 1.0, qPrintable(QString::number(printedDifference)));
}

// The first sheet after a start costs what later ones do when it was prepared: after
// prepareCutSheet, composing the sheet takes no buffer from the system (the pool holds as much
// after it as before), and the sheet is the same as an unprepared one.
void tst_ImageCompositor::preparedCutSheetTakesNoNewBuffers()
{
    const QList<QRect> &windows = kStripWindows;
    const QString layoutPath = writeLayout(m_dir.path(), QStringLiteral("prepared_strip"),
                                           QSize(1181, 3543), windows, true, QColor(90, 10, 90));
    QImage photo(3000, 2000, QImage::Format_RGB32);
    QPainter painter(&photo);
    QLinearGradient ramp(0, 0, photo.width(), photo.height());
    ramp.setColorAt(0, QColor(20, 40, 200));
    ramp.setColorAt(1, QColor(240, 200, 30));
    painter.fillRect(photo.rect(), ramp);
    painter.end();
    const QString photoPath = m_dir.filePath(QStringLiteral("prepared_photo.jpg"));
    QVERIFY(photo.save(photoPath, "JPG", 95));
    // Four times the same path, one entry for each window of the strip.
    const QStringList photos(4, photoPath);
    // Writes the sheet and its strip under the given name, so the two runs differ in nothing but
    // their file names and the state of the pool and the decodes.
    const auto compose = [&](const QString &name) {
        return ImageCompositor::composeCutSheetWithPrintStrip(
            photos, layoutPath, slotMaps(windows), m_dir.filePath(name + QStringLiteral(".jpg")),
            m_dir.filePath(name + QStringLiteral("_print.jpg")), {}, PrinterFamily::Families());
    };

    // Earlier tests leave buffers and decodes behind. Both are dropped so that the first run
    // starts cold and serves as the reference.
    PixelBufferPool::clear();
    JpegSlotDecoder::forgetDecodes();
    QVERIFY(compose(QStringLiteral("unprepared")));
    // Dropped again, otherwise the buffers measured below could come from the first run instead of
    // the preparation.
    JpegSlotDecoder::forgetDecodes();
    PixelBufferPool::clear();
    // One shot so far: it stands for every window, and its decode is kept for the sheet.
    ImageCompositor::prepareCutSheet({photoPath}, layoutPath, slotMaps(windows),
                                     PrinterFamily::Families());
    QVERIFY(JpegSlotDecoder::keptDecodeBytes() > 0);
    // Has to be read between preparing and composing, as it is the value the later comparison
    // needs. One sheet alone takes 2480 * 3688 * 4 = 36,584,960 bytes, so a smaller total means
    // the sheet's buffer was not made ready.
    const qint64 prepared = PixelBufferPool::keptBytes();
    QVERIFY2(prepared
                 >= qint64(ImageCompositor::kSheetWidth4x6) * ImageCompositor::kSheetHeight4x6 * 4,
             qPrintable(QString::number(prepared)));
    // Preparation fills memory only; an output file at this point would look like a finished
    // sheet.
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("prepared.jpg"))));
    QVERIFY(compose(QStringLiteral("prepared")));
    // A buffer that had to be newly allocated would join the pool after use and raise the total.
    // An equal total means that the buffers taken came from the pool and went back to it.
    QCOMPARE(PixelBufferPool::keptBytes(), prepared);
    const QImage a(m_dir.filePath(QStringLiteral("unprepared.jpg")));
    const QImage b(m_dir.filePath(QStringLiteral("prepared.jpg")));
    QCOMPARE(a.size(), b.size());
    // No tolerance: using kept decodes and recycled buffers may change the time needed but not a
    // single pixel.
    QCOMPARE(a.convertToFormat(QImage::Format_RGB32), b.convertToFormat(QImage::Format_RGB32));
}

// A shot prepared while the guest shoots and then replaced (a retake renamed over it) prints as
// the new file, never as the decode made of the old one.
void tst_ImageCompositor::shotReplacedAfterPreparing()
{
    const QList<QRect> &windows = kStripWindows;
    const QString layoutPath = writeLayout(m_dir.path(), QStringLiteral("replaced_strip"),
                                           QSize(1181, 3543), windows, true, QColor(90, 10, 90));
    const QString shot = m_dir.filePath(QStringLiteral("replaced_shot.jpg"));
    // Old shot and retake have the same pixel size and quality, so the dimensions of the picture
    // do not reveal that it was replaced.
    const auto writePhoto = [](const QString &path, const QColor &colour) {
        QImage photo(3000, 2000, QImage::Format_RGB32);
        photo.fill(colour);
        return photo.save(path, "JPG", 95);
    };
    QVERIFY(writePhoto(shot, QColor(20, 40, 200)));
    // Without this, a decode kept from another test would satisfy the check after the preparation.
    JpegSlotDecoder::forgetDecodes();
    ImageCompositor::prepareCutSheet({shot}, layoutPath, slotMaps(windows),
                                     PrinterFamily::Families());
    QVERIFY(JpegSlotDecoder::keptDecodeBytes() > 0);
    const QString retake = m_dir.filePath(QStringLiteral("replaced_retake.jpg"));
    QVERIFY(writePhoto(retake, QColor(220, 30, 20)));
    // The C function replaces an existing target, which QFile::rename refuses to do. The path
    // stays the same while the file behind it changes, and a store keyed by path alone would not
    // notice that.
    QVERIFY(::rename(QFile::encodeName(retake).constData(), QFile::encodeName(shot).constData())
            == 0);

    const QString sheetPath = m_dir.filePath(QStringLiteral("replaced.jpg"));
    const QString stripPath = m_dir.filePath(QStringLiteral("replaced_print.jpg"));
    QVERIFY(ImageCompositor::composeCutSheetWithPrintStrip(QStringList(4, shot), layoutPath,
                                                           slotMaps(windows), sheetPath, stripPath,
                                                           {}, PrinterFamily::Families()));
    const QImage strip(stripPath);
    QVERIFY(!strip.isNull());
    // The first window's centre, in the print strip (the layout scaled to its width).
    const double f = double(strip.width()) / 1181.0;
    const QColor centre = strip.pixelColor(int((80 + 1021 / 2) * f), int((80 + 760 / 2) * f));
    // The retake has red 220 and blue 20, the old shot red 20 and blue 200. The limits lie far
    // from both, so JPEG loss cannot blur the answer.
    QVERIFY2(centre.red() > 180 && centre.blue() < 80, qPrintable(centre.name()));
}

void tst_ImageCompositor::upscaleFactorTable_data()
{
    QTest::addColumn<QSize>("layout");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<double>("oversample");
    QTest::addColumn<double>("factor");
    QTest::newRow("at its 600 dpi paper") << QSize(2362, 3543) << QString() << 1.0 << 1.0;
    // 2362 / 2350 is 1.005, below the limit of 1.01, so the layout is left at its own size instead
    // of being resampled for a gain nobody sees.
    QTest::newRow("0.995 of its paper: not above 1.01")
        << QSize(2350, 3525) << QString() << 1.0 << 1.0;
    QTest::newRow("300 dpi strip") << QSize(591, 1772) << QString() << 1.0 << 1181.0 / 591;
    QTest::newRow("digital 1181x3543") << QSize(1181, 3543) << QString() << 3.0 << 3.0;
    QTest::newRow("digital 3543x1181") << QSize(3543, 1181) << QString() << 3.0 << 3.0;
    // Three times the paper width over the layout's width, 3543 / 591 = 5.995. The width decides,
    // as the ratio of the heights is slightly larger.
    QTest::newRow("digital 591x1772") << QSize(591, 1772) << QString() << 3.0 << 1181.0 * 3 / 591;
    // With the hint the paper is 600 x 1800 and the factor 2; the general paper of 1181 x 3543
    // would give 3.94.
    QTest::newRow("QW410 hint uses its paper")
        << QSize(300, 900) << QStringLiteral("QW-410") << 1.0 << 2.0;
    // A size with a zero side must give the neutral factor rather than a division by zero.
    QTest::newRow("empty size") << QSize(0, 900) << QString() << 1.0 << 1.0;
}

void tst_ImageCompositor::upscaleFactorTable()
{
    QFETCH(QSize, layout);
    QFETCH(QString, hint);
    QFETCH(double, oversample);
    QFETCH(double, factor);
    // The tolerance is just tight enough to notice the wrong side being used: for 591 x 1772 the
    // two ratios differ by 0.0011.
    QVERIFY(std::fabs(ImageCompositor::upscaleFactor(layout, hint, oversample) - factor) < 1e-3);
}

void tst_ImageCompositor::failures_data()
{
    QTest::addColumn<QString>("builder");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("warning");

    const QStringList builders{QStringLiteral("compose"), QStringLiteral("cut"),
                               QStringLiteral("qw410"), QStringLiteral("horizontal"),
                               QStringLiteral("raw")};
    // Each problem is paired with the text of its warning, so a builder that fails for another
    // reason than the intended one does not pass. Five builders and five problems make 25 rows.
    const QList<QPair<QString, QString>> problems{
        {QStringLiteral("no layout"), QStringLiteral("Missing overlay or slot metadata")},
        {QStringLiteral("no slots"), QStringLiteral("Missing overlay or slot metadata")},
        {QStringLiteral("garbage layout"), QStringLiteral("Failed to load overlay")},
        {QStringLiteral("missing photo"), QStringLiteral("Unreadable photo")},
        {QStringLiteral("garbage photo"), QStringLiteral("Unreadable photo")},
    };
    for (const QString &b : builders)
        for (const auto &p : problems)
            QTest::addRow("%s: %s", qPrintable(b), qPrintable(p.first)) << b << p.first << p.second;
}

void tst_ImageCompositor::failures()
{
    QFETCH(QString, builder);
    QFETCH(QString, problem);
    QFETCH(QString, warning);
    const QRect slot(20, 20, 200, 300);
    // Starts from inputs that are all valid; the chain below then spoils exactly one of them, so
    // the failure can be traced to it.
    QString layout = writeLayout(m_dir.path(), QStringLiteral("fail"), QSize(600, 1800), {slot});
    QVariantList slotList = slotMaps({slot});
    QStringList photos{m_red};
    const QString garbage = m_dir.filePath(QStringLiteral("garbage.jpg"));
    {
        // The block closes the file before a builder opens it. Otherwise the bytes could still be
        // in the write buffer and the file would be seen as empty.
        QFile file(garbage);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, '\x5a'));
    }
    if (problem == QLatin1String("no layout"))
        layout.clear();
    else if (problem == QLatin1String("no slots"))
        slotList.clear();
    else if (problem == QLatin1String("garbage layout"))
        layout = garbage;
    else if (problem == QLatin1String("missing photo"))
        photos = {m_dir.filePath(QStringLiteral("not-there.jpg"))};
    else
        photos = {garbage};

    const QString out = m_dir.filePath(QStringLiteral("failed_%1.jpg").arg(builder));
    // The output name depends on the builder alone and is shared by its five rows, so an earlier
    // file must not decide the last check.
    QFile::remove(out);
    // The test fails if this warning does not appear. The text is escaped because it is meant
    // literally and not as a pattern.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning)));
    // An unreadable photo is reported twice, once while loading and once by the builder that gives
    // up, so both messages have to be announced.
    if (problem.contains(QLatin1String("photo")))
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("Failed to load photo")));
    // Starts as true so that the check below passes only when a builder has really returned false.
    bool ok = true;
    if (builder == QLatin1String("compose"))
        ok = ImageCompositor::compose(photos, layout, slotList, out, {}, QStringLiteral("DS-RX1"));
    else if (builder == QLatin1String("cut"))
        ok = ImageCompositor::composeWithCut(photos, layout, slotList, out, {}, QString(), 2480,
                                             3688);
    else if (builder == QLatin1String("qw410"))
        ok = ImageCompositor::composeWithCutQW410(photos, layout, slotList, out, {});
    else if (builder == QLatin1String("horizontal"))
        ok = ImageCompositor::composeWithCutHorizontal(photos, layout, slotList, out, {});
    else
        ok = ImageCompositor::composeRawFiltered(photos, layout, slotList, out, {});
    QVERIFY(!ok);
    // Failing is not enough: no output may exist either, since its presence could be read as a
    // finished sheet.
    QVERIFY(!QFileInfo::exists(out));
}

// Provides main with the application object and runs the class. The .moc include is required
// because a class with Q_OBJECT is defined in a source file, and its generated code needs that
// definition.
QTEST_MAIN(tst_ImageCompositor)
#include "tst_imagecompositor.moc"
