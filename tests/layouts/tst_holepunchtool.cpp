/*
 * Checks the path from a tap on a coloured area to a committed layout with transparent windows.
 * The tests paint flat boxes on a white frame, save it to a temporary folder, open it as a
 * session, seed regions by colour and then look at the region list, the rendered result or the
 * files a commit leaves. A session must be started before seeding, a region must exist before a
 * commit, and the caller ends the session. The static fill, closing and radius functions are also
 * tested directly, and the image provider on its own. Tests share no tool or folder, so each can
 * run alone.
 */
#include "holepunchimageprovider.h"
#include "holepunchtool.h"
#include "layoutanalyzer.h"
#include "layoutmetadata.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// qRgb() sets alpha to 255, so boxes in these colours are opaque and are not taken for holes.
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kGreen = qRgb(0, 255, 0);
const QRgb kBlue = qRgb(0, 0, 255);

// A white frame with filled rectangles of other colours.
QImage whiteFrame(const QSize &size, const QList<QPair<QRect, QRgb>> &boxes = {})
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(qRgba(255, 255, 255, 255));
    QPainter painter(&image);
    // Source mode writes the colour and its alpha as they are instead of blending them with the
    // white below. Later boxes replace earlier ones where they overlap.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const auto &box : boxes)
        painter.fillRect(box.first, QColor::fromRgba(box.second));
    return image;
}

// Counts the non-zero bytes of an Alpha8 mask, which holds one byte per pixel.
int punchedCount(const QImage &mask)
{
    int count = 0;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            count += mask.constScanLine(y)[x] ? 1 : 0;
    return count;
}

// Reference closing by brute force: max then min over the clipped square.
QImage bruteClose(const QImage &mask, int r)
{
    const int w = mask.width();
    const int h = mask.height();
    // Reads 0 outside the image, so the maximum below sees nothing punched beyond the edges.
    auto at = [](const QImage &m, int x, int y) -> int {
        if (x < 0 || y < 0 || x >= m.width() || y >= m.height())
            return 0;
        return m.constScanLine(y)[x];
    };
    // Work on the padded plane so the closing is not cut at the edges.
    QImage padded(w + 2 * r, h + 2 * r, QImage::Format_Alpha8);
    // A new QImage holds undefined bytes, and the copy below sets only the inner w x h part, so
    // the margin of r pixels has to be cleared here.
    padded.fill(0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            padded.scanLine(y + r)[x + r] = mask.constScanLine(y)[x];
    QImage dilated(padded.size(), QImage::Format_Alpha8);
    for (int y = 0; y < padded.height(); ++y)
        for (int x = 0; x < padded.width(); ++x) {
            // Dilation: one set pixel anywhere in the square of side 2r + 1 sets the output pixel.
            int v = 0;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx)
                    v = qMax(v, at(padded, x + dx, y + dy));
            dilated.scanLine(y)[x] = quint8(v);
        }
    QImage out(w, h, QImage::Format_Alpha8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Erosion starts from the highest value and takes the minimum, so the pixel stays set
            // only if the whole square was set by the dilation.
            int v = 255;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) {
                    // Adding r moves from mask to padded coordinates. For x = 0 and r = 2 the
                    // square covers padded columns 0 to 4, with the pixel itself at column 2.
                    const int px = x + r + dx;
                    const int py = y + r + dy;
                    if (px < 0 || py < 0 || px >= padded.width() || py >= padded.height())
                        continue; // outside the line: takes no part
                    v = qMin(v, int(dilated.constScanLine(py)[px]));
                }
            out.scanLine(y)[x] = quint8(v);
        }
    return out;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data is not a
// test itself: it fills the table for the slot of the same name, which then runs once per row.
class TestHolePunchTool : public QObject
{
    Q_OBJECT

private slots:
    void floodFill_data();
    void floodFill();
    void capIsExact();
    void seedErrors_data();
    void seedErrors();
    void existingWindowsBecomeRegions();
    void mergeClosesGap();
    void mergeErrorsChangeNothing();
    void clearRestartsIds();
    void closingMatchesBruteForce();
    void morphRadius_data();
    void morphRadius();
    void previewCheckerboard();
    void commitProducesDetectedSlots();
    void secondCommitStartsFromPunchedPicture();
    void commitOverKeptOriginal();
    void commitFailures();
    void errorMessages();
    void provider();
};

void TestHolePunchTool::floodFill_data()
{
    // Each row gives its values in this column order. The types must match the QFETCH lines in
    // floodFill() exactly, as Qt Test does not convert between them.
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QPoint>("seed");
    QTest::addColumn<int>("tolerance");
    QTest::addColumn<QRect>("bounds");
    QTest::addColumn<int>("pixels"); // -1: failure expected
    QTest::addColumn<QString>("error");

    // The box has 100 * 80 = 8000 pixels. The 20 x 80 strip that some rows put against its right
    // edge adds 1600, which gives 9600 when both are filled.
    const QRect box(50, 60, 100, 80);
    QTest::newRow("drawn rectangle") << whiteFrame(QSize(300, 400), {{box, qRgb(200, 30, 30)}})
                                     << QPoint(70, 70) << 15 << box << 8000 << "";
    // A near colour joins at 15 % (distance 60 <= 114.75) but not at 0 %.
    QTest::newRow("near colour joins")
        << whiteFrame(QSize(300, 400),
                      {{box, qRgb(200, 30, 30)}, {QRect(150, 60, 20, 80), qRgb(220, 50, 50)}})
        << QPoint(70, 70) << 15 << QRect(50, 60, 120, 80) << 9600 << "";
    // The strip differs by 1 in the red channel only, which is already too much at tolerance 0.
    QTest::newRow("tolerance 0 exact colour only")
        << whiteFrame(QSize(300, 400),
                      {{box, qRgb(200, 30, 30)}, {QRect(150, 60, 20, 80), qRgb(201, 30, 30)}})
        << QPoint(70, 70) << 0 << box << 8000 << "";
    // The same picture as the row above must give the same result, so a tolerance below zero is
    // treated as 0 and not refused.
    QTest::newRow("negative tolerance is 0")
        << whiteFrame(QSize(300, 400),
                      {{box, qRgb(200, 30, 30)}, {QRect(150, 60, 20, 80), qRgb(201, 30, 30)}})
        << QPoint(70, 70) << -20 << box << 8000 << "";
    // A horizontal ramp: column x has grey 2x; from x = 0 at 10 % (76.5) the
    // fill reaches grey 76, column 38.
    QImage ramp(200, 100, QImage::Format_ARGB32);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            ramp.setPixel(x, y, qRgb(qMin(255, 2 * x), qMin(255, 2 * x), qMin(255, 2 * x)));
    // The distance is the sum of the three channel differences, taken from the seed's colour.
    // Column x is 3 * 2x = 6x away from black: column 12 gives 72, within 76.5, and column 13
    // gives 78. So 13 columns of 100 rows are filled, 1300 pixels. Comparing neighbours instead
    // would let the fill run on, since they differ by only 6.
    QTest::newRow("gradient edge")
        << ramp << QPoint(0, 50) << 10 << QRect(0, 0, 13, 100) << 1300 << "";
    // The seed is the box's last pixel, so the fill has to run left and up from it and stop at the
    // picture's edges.
    QTest::newRow("touches the border")
        << whiteFrame(QSize(300, 400), {{QRect(0, 0, 100, 50), kBlue}}) << QPoint(99, 49) << 15
        << QRect(0, 0, 100, 50) << 5000 << "";
    // The seed hits the white background: 120000 - 8000 = 112000 pixels, more than the 102000 that
    // 85 % of the frame allows.
    QTest::newRow("above the early stop")
        << whiteFrame(QSize(300, 400), {{box, qRgb(200, 30, 30)}}) << QPoint(5, 5) << 15 << QRect()
        << -1 << "TOLERANCE_TOO_HIGH";
    // White is 3 * 255 = 765 away from black, exactly the limit at 100 %, so the whole frame joins
    // and passes the cap.
    QTest::newRow("tolerance 100")
        << whiteFrame(QSize(300, 400), {{box, qRgb(0, 0, 0)}}) << QPoint(70, 70) << 100 << QRect()
        << -1 << "TOLERANCE_TOO_HIGH";
    // The cap is trunc(0.85) = 0 here, so even the seed pixel alone is too much.
    QTest::newRow("1x1 frame") << whiteFrame(QSize(1, 1)) << QPoint(0, 0) << 0 << QRect() << -1
                               << "TOLERANCE_TOO_HIGH";
}

void TestHolePunchTool::floodFill()
{
    QFETCH(QImage, image);
    QFETCH(QPoint, seed);
    QFETCH(int, tolerance);
    QFETCH(QRect, bounds);
    QFETCH(int, pixels);
    QFETCH(QString, error);

    QTemporaryDir dir;
    const QString path = dir.filePath("f.png");
    // PNG is lossless, so the session sees the same colours as the picture in memory; the rows
    // with tolerance 0 depend on that.
    QVERIFY(image.save(path));
    HolePunchTool tool;
    QVERIFY(tool.startSession(path, nullptr));
    QString code;
    const int id = tool.addSeedRegion(seed, tolerance, &code);
    // A refused seed returns -1, sets the code and must leave no region behind.
    if (pixels < 0) {
        QCOMPARE(id, -1);
        QCOMPARE(code, error);
        QCOMPARE(tool.regionCount(), 0);
        return;
    }
    // Ids count from 1 in a new session.
    QCOMPARE(id, 1);
    const QVariantMap region = tool.regions().first().toMap();
    QCOMPARE(QRect(region["x"].toInt(), region["y"].toInt(), region["width"].toInt(),
                   region["height"].toInt()),
             bounds);
    QRect filled;
    QImage mask;
    // The region map is used above for its bounds only, so the static fill is run with the same
    // seed and tolerance to get a mask whose pixels can be counted.
    QVERIFY(HolePunchTool::floodFill(image, seed, tolerance, &filled, &mask, nullptr));
    QCOMPARE(punchedCount(mask), pixels);
    // The punched result is transparent exactly there, colour kept.
    const QImage result = tool.renderResult();
    // The red value can survive at alpha 0 only in a format that is not premultiplied, so this
    // also guards the format of the rendered result.
    QCOMPARE(qAlpha(result.pixel(seed)), 0);
    QCOMPARE(qRed(result.pixel(seed)), qRed(image.pixel(seed)));
}

void TestHolePunchTool::capIsExact()
{
    // 20 x 10 frame: cap = trunc(20 * 0.85 * 10) = 170. A 170-pixel region
    // fills; 171 pixels fail.
    QImage ok = whiteFrame(QSize(20, 10), {{QRect(0, 0, 17, 10), qRgb(1, 1, 1)}});
    QRect bounds;
    QImage mask;
    QString code;
    QVERIFY(HolePunchTool::floodFill(ok, QPoint(0, 0), 0, &bounds, &mask, &code));
    QCOMPARE(punchedCount(mask), 170);
    // The copy detaches on setPixel(), so ok keeps its 170 pixels. The added pixel (17, 0) touches
    // the box's last column, 16, and makes the region 171 pixels.
    QImage over = ok;
    over.setPixel(17, 0, qRgb(1, 1, 1));
    QVERIFY(!HolePunchTool::floodFill(over, QPoint(0, 0), 0, &bounds, &mask, &code));
    QCOMPARE(code, HolePunchTool::kToleranceTooHigh);
}

// Alpha below 10 counts as transparent, so 9 is refused and 10 still fills. In the row without an
// error the area is 20 * 20 = 400 pixels, far under the cap of 8500 for this frame.
void TestHolePunchTool::seedErrors_data()
{
    QTest::addColumn<int>("alpha");
    QTest::addColumn<QPoint>("seed");
    QTest::addColumn<bool>("session");
    QTest::addColumn<QString>("error");
    QTest::newRow("alpha 9") << 9 << QPoint(5, 5) << true << "ALREADY_TRANSPARENT";
    QTest::newRow("alpha 10 fills") << 10 << QPoint(5, 5) << true << "";
    // Valid columns of the 100-pixel frame are 0 to 99, so x = 100 is the first one outside.
    QTest::newRow("outside") << 255 << QPoint(100, 5) << true << "OUT_OF_BOUNDS";
    QTest::newRow("negative") << 255 << QPoint(-1, 5) << true << "OUT_OF_BOUNDS";
    QTest::newRow("no session") << 255 << QPoint(5, 5) << false << "NO_SESSION";
}

void TestHolePunchTool::seedErrors()
{
    QFETCH(int, alpha);
    QFETCH(QPoint, seed);
    QFETCH(bool, session);
    QFETCH(QString, error);
    QImage image = whiteFrame(QSize(100, 100));
    // Only this corner gets the row's alpha. The seed (5, 5) lies inside it; the rest of the frame
    // stays opaque white.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            image.setPixel(x, y, qRgba(10, 10, 10, alpha));
    QTemporaryDir dir;
    QVERIFY(image.save(dir.filePath("f.png")));
    HolePunchTool tool;
    // Without this call the tool has no picture, and the seed must be refused before its position
    // or colour matters.
    if (session)
        QVERIFY(tool.startSession(dir.filePath("f.png"), nullptr));
    QString code;
    const int id = tool.addSeedRegion(seed, 15, &code);
    if (error.isEmpty()) {
        QCOMPARE(id, 1);
    } else {
        QCOMPARE(id, -1);
        QCOMPARE(code, error);
    }
}

void TestHolePunchTool::existingWindowsBecomeRegions()
{
    QImage image = whiteFrame(QSize(1200, 1800));
    QPainter painter(&image);
    // With the default blending, painting a transparent colour would change nothing; Source mode
    // replaces the white and so cuts the holes.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRect(700, 100, 300, 300), Qt::transparent);
    painter.fillRect(QRect(100, 900, 300, 300), Qt::transparent);
    painter.end();
    QTemporaryDir dir;
    QVERIFY(image.save(dir.filePath("f.png")));
    HolePunchTool tool;
    LayoutAnalyzer analyzer;
    QVERIFY(tool.startSession(dir.filePath("f.png"), &analyzer));
    const QVariantList regions = tool.regions();
    // Each window is 300 x 300 = 90000 pixels, large enough to be detected. The upper one at y =
    // 100 gets id 1 although it lies further right.
    QCOMPARE(regions.size(), 2);
    QCOMPARE(regions.at(0).toMap()["id"].toInt(), 1);
    QCOMPARE(regions.at(0).toMap()["x"].toInt(), 700);
    QCOMPARE(regions.at(1).toMap()["y"].toInt(), 900);
    // A tap in one of the frame's own holes is refused.
    QString code;
    // The point lies in the first window, which spans columns 700 to 999 and rows 100 to 399.
    QCOMPARE(tool.addSeedRegion(QPoint(750, 150), 15, &code), -1);
    QCOMPARE(code, HolePunchTool::kAlreadyTransparent);
    // A failed start keeps the session.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("startSession: failed to load"));
    QVERIFY(!tool.startSession(dir.filePath("missing.png"), &analyzer));
    QCOMPARE(tool.regionCount(), 2);
}

void TestHolePunchTool::mergeClosesGap()
{
    // Two red boxes 10 pixels apart on a 1200 x 1800 frame (radius 24).
    const QImage image = whiteFrame(QSize(1200, 1800), {{QRect(100, 100, 200, 300), kRed},
                                                        {QRect(310, 100, 200, 300), kRed}});
    QTemporaryDir dir;
    QVERIFY(image.save(dir.filePath("f.png")));
    HolePunchTool tool;
    QVERIFY(tool.startSession(dir.filePath("f.png"), nullptr));
    // The gap covers columns 300 to 309. A closing with radius 24 uses a square 49 pixels wide, so
    // it bridges these 10 columns easily.
    QCOMPARE(tool.morphRadius(), 24);
    const int a = tool.addSeedRegion(QPoint(150, 150), 15);
    const int b = tool.addSeedRegion(QPoint(350, 150), 15);
    // The white area has 2160000 - 120000 = 2040000 pixels, above the cap of 1836000, so this seed
    // fails even at tolerance 0.
    const int c = tool.addSeedRegion(QPoint(900, 1700), 0); // white background
    QVERIFY(c < 0); // the background is above the early stop
    QVERIFY(tool.mergeRegions({a, b}));
    const QVariantList regions = tool.regions();
    QCOMPARE(regions.size(), 1);
    // The boxes took ids 1 and 2. The refused seed used up no id, and the merged region gets a new
    // one, 3, instead of keeping one of the old.
    QCOMPARE(regions.first().toMap()["id"].toInt(), 3);
    const QImage result = tool.renderResult();
    QCOMPARE(qAlpha(result.pixel(305, 250)), 0);  // the gap is punched
    QCOMPARE(qAlpha(result.pixel(305, 99)), 255); // outside the union box
    QCOMPARE(qAlpha(result.pixel(600, 250)), 255);
}

void TestHolePunchTool::mergeErrorsChangeNothing()
{
    const QImage image = whiteFrame(QSize(300, 300), {{QRect(10, 10, 50, 50), kRed},
                                                      {QRect(100, 10, 50, 50), kBlue}});
    QTemporaryDir dir;
    QVERIFY(image.save(dir.filePath("f.png")));
    HolePunchTool tool;
    QVERIFY(tool.startSession(dir.filePath("f.png"), nullptr));
    const int a = tool.addSeedRegion(QPoint(20, 20), 10);
    const int b = tool.addSeedRegion(QPoint(120, 20), 10);
    QString code;
    QVERIFY(!tool.mergeRegions({a}, &code));
    QCOMPARE(code, HolePunchTool::kInvalidMergeCount);
    // Ids are counted without duplicates, so the same id twice is only one region and gives the
    // count error.
    QVERIFY(!tool.mergeRegions({a, a}, &code));
    QCOMPARE(code, HolePunchTool::kInvalidMergeCount);
    // One unknown id refuses the whole merge; the region that does exist must stay, as the count
    // below shows.
    QVERIFY(!tool.mergeRegions({a, 99}, &code));
    QCOMPARE(code, HolePunchTool::kRegionNotFound);
    QCOMPARE(tool.regionCount(), 2);
    QVERIFY(tool.removeRegion(b));
    // The first call already took the region out, so removing it again reports false.
    QVERIFY(!tool.removeRegion(b));
    QCOMPARE(tool.regionCount(), 1);
}

void TestHolePunchTool::clearRestartsIds()
{
    const QImage image = whiteFrame(QSize(300, 300), {{QRect(10, 10, 50, 50), kRed}});
    QTemporaryDir dir;
    QVERIFY(image.save(dir.filePath("f.png")));
    HolePunchTool tool;
    QVERIFY(tool.startSession(dir.filePath("f.png"), nullptr));
    QCOMPARE(tool.addSeedRegion(QPoint(20, 20), 10), 1);
    // Seeding does not alter the picture the fill reads, so a second tap at the same point makes a
    // second, overlapping region instead of failing as already transparent.
    QCOMPARE(tool.addSeedRegion(QPoint(20, 20), 10), 2);
    // Clearing drops the regions and sets the next id back to 1 but keeps the picture loaded, so
    // seeding goes on without a new startSession().
    tool.clearRegions();
    QVERIFY(tool.hasSession());
    QCOMPARE(tool.addSeedRegion(QPoint(20, 20), 10), 1);
    // Ending the session also drops the picture, after which the preview is a null image.
    tool.endSession();
    QVERIFY(!tool.hasSession());
    QVERIFY(tool.previewImage().isNull());
}

void TestHolePunchTool::closingMatchesBruteForce()
{
    // The fixed seed gives the same masks on each run, so a failing round can be repeated.
    QRandomGenerator random(42);
    for (int round = 0; round < 6; ++round) {
        // bounded(30) gives 0 to 29, so sides run from 10 to 39 and the radius from 1 to 5. Small
        // masks keep the slow reference quick and often put set pixels close to the edges, where
        // padding matters.
        const int w = 10 + int(random.bounded(30));
        const int h = 10 + int(random.bounded(30));
        const int r = 1 + int(random.bounded(5));
        QImage mask(w, h, QImage::Format_Alpha8);
        // About one pixel in four is set, which leaves gaps both narrower and wider than the
        // square.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                mask.scanLine(y)[x] = random.bounded(4) == 0 ? 255 : 0;
        const QImage fast = HolePunchTool::closeMask(mask, r);
        const QImage slow = bruteClose(mask, r);
        // Only w bytes of each row are compared: QImage pads rows to a multiple of four bytes, and
        // the padding has no defined content.
        for (int y = 0; y < h; ++y)
            QVERIFY2(memcmp(fast.constScanLine(y), slow.constScanLine(y), std::size_t(w)) == 0,
                     qPrintable(QStringLiteral("round %1 row %2").arg(round).arg(y)));
    }
}

// The rows fit a fiftieth of the width, rounded and kept between 3 and 40. 1200 gives 24 and 591
// gives 11.82, so 12; 100 gives 2, raised to 3, and 2362 gives 47.24, cut to 40.
void TestHolePunchTool::morphRadius_data()
{
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<int>("radius");
    QTest::newRow("1200x1800") << QSize(1200, 1800) << 24;
    QTest::newRow("591x1772") << QSize(591, 1772) << 12;
    QTest::newRow("100 wide") << QSize(100, 900) << 3;
    QTest::newRow("2362x3543") << QSize(2362, 3543) << 40;
}

void TestHolePunchTool::morphRadius()
{
    QFETCH(QSize, frame);
    QFETCH(int, radius);
    QCOMPARE(HolePunchTool::morphRadiusFor(frame), radius);
}

// Transparent pixels are shown as a checkerboard. The square indices noted below fit a side of 12
// pixels: 5 / 12 = 0, 13 / 12 = 1 and 40 / 12 = 3. An even sum of column and row index gives the
// light colour, an odd sum the dark one.
void TestHolePunchTool::previewCheckerboard()
{
    QImage image = whiteFrame(QSize(48, 48), {{QRect(0, 0, 30, 30), kRed}});
    image.setPixel(40, 40, qRgba(0, 0, 0, 0)); // a hole of the frame itself
    QTemporaryDir dir;
    QVERIFY(image.save(dir.filePath("f.png")));
    HolePunchTool tool;
    QVERIFY(tool.startSession(dir.filePath("f.png"), nullptr));
    QImage preview = tool.previewImage();
    QCOMPARE(preview.pixel(5, 5), qRgba(255, 0, 0, 255));       // no region yet
    QCOMPARE(preview.pixel(40, 40), qRgba(235, 235, 238, 255)); // (3 + 3) even
    // The red box has 900 of 2304 pixels, below the cap of 1958, so the fill succeeds and the box
    // turns into checkerboard.
    QVERIFY(tool.addSeedRegion(QPoint(5, 5), 10) > 0);
    preview = tool.previewImage();
    QCOMPARE(preview.pixel(5, 5), qRgba(235, 235, 238, 255));   // square (0, 0)
    QCOMPARE(preview.pixel(13, 5), qRgba(200, 200, 205, 255));  // square (1, 0)
    QCOMPARE(preview.pixel(13, 13), qRgba(235, 235, 238, 255)); // square (1, 1)
    // A white pixel outside the region must keep its colour and stay opaque.
    QCOMPARE(preview.pixel(35, 5), qRgba(255, 255, 255, 255));
}

void TestHolePunchTool::commitProducesDetectedSlots()
{
    // The frame already has the 300 dpi paper size, so the commit does not rescale it and the
    // slots must equal the painted boxes to the pixel.
    const QImage image = whiteFrame(QSize(1181, 1772), {{QRect(100, 150, 400, 500), kRed},
                                                        {QRect(650, 150, 400, 500), kBlue}});
    QTemporaryDir dir;
    const QString png = dir.filePath("frame.png");
    const QString json = dir.filePath("frame.json");
    QVERIFY(image.save(png));
    HolePunchTool tool;
    LayoutAnalyzer analyzer;
    QVERIFY(tool.startSession(png, &analyzer));
    QCOMPARE(tool.regionCount(), 0);
    // The right box is seeded first on purpose: the saved slots are expected from left to right,
    // whatever the order of the taps.
    QVERIFY(tool.addSeedRegion(QPoint(700, 200), 15) > 0);
    QVERIFY(tool.addSeedRegion(QPoint(200, 200), 15) > 0);
    QString message;
    QVERIFY2(tool.commit(&analyzer, png, json, "300dpi", QString(), &message), qPrintable(message));
    QVERIFY(tool.hasSession()); // the caller ends the session

    LayoutMetadata meta;
    // load() takes the picture's path and reads the side file next to it.
    QVERIFY(LayoutMetadata::load(png, &meta));
    QCOMPARE(meta.slotRects, (QList<QRect>{QRect(100, 150, 400, 500), QRect(650, 150, 400, 500)}));
    // Looks at the written PNG itself, so the holes have to be in the picture and not just in the
    // side file.
    QCOMPARE(analyzer.detectSlots(QImage(png)).size(), 2);
}

void TestHolePunchTool::secondCommitStartsFromPunchedPicture()
{
    // 1200 x 1800 is rescaled by the first commit, so a kept original exists.
    const QImage image = whiteFrame(QSize(1200, 1800), {{QRect(100, 150, 400, 500), kRed},
                                                        {QRect(100, 900, 400, 500), kBlue}});
    QTemporaryDir dir;
    const QString png = dir.filePath("frame.png");
    const QString json = dir.filePath("frame.json");
    QVERIFY(image.save(png));
    LayoutAnalyzer analyzer;
    HolePunchTool tool;
    QVERIFY(tool.startSession(png, &analyzer));
    QVERIFY(tool.addSeedRegion(QPoint(200, 200), 15) > 0);
    QVERIFY(tool.commit(&analyzer, png, json, "300dpi", QString()));
    tool.endSession();
    QCOMPARE(QImage(png).size(), QSize(1181, 1772));
    QVERIFY(QFile::exists(dir.filePath(".originals/frame.png")));

    // Reopen: the first hole is region 1; punch the second and commit.
    QVERIFY(tool.startSession(png, &analyzer));
    QCOMPARE(tool.regionCount(), 1);
    // Coordinates are now those of the rescaled picture. The blue box began at row 900 and begins
    // at 900 * 1772 / 1800 = 886 after the first commit, so (200, 1000) still falls inside it.
    QVERIFY(tool.addSeedRegion(QPoint(200, 1000), 15) > 0);
    QVERIFY(tool.commit(&analyzer, png, json, "300dpi", QString()));
    LayoutMetadata meta;
    QVERIFY(LayoutMetadata::load(png, &meta));
    // The original kept by the first commit cannot contain the second hole. Two slots therefore
    // show that the second commit worked from the newly punched picture and not from that
    // original.
    QCOMPARE(meta.slotCount(), 2);
    QCOMPARE(QImage(png).size(), QSize(1181, 1772));
}

void TestHolePunchTool::commitOverKeptOriginal()
{
    // A library layout whose kept original is an older, unpunched picture.
    QTemporaryDir dir;
    const QString png = dir.filePath("old.png");
    const QString json = dir.filePath("old.json");
    // The kept original is put in place by hand, with the same file name as the layout, where the
    // normalising step would look for it.
    QVERIFY(QDir(dir.path()).mkdir(".originals"));
    QVERIFY(whiteFrame(QSize(1200, 1800)).save(dir.filePath(".originals/old.png")));
    QVERIFY(whiteFrame(QSize(1181, 1772), {{QRect(100, 100, 500, 500), kGreen}}).save(png));
    LayoutAnalyzer analyzer;
    HolePunchTool tool;
    QVERIFY(tool.startSession(png, &analyzer));
    QVERIFY(tool.addSeedRegion(QPoint(200, 200), 15) > 0);
    QString message;
    QVERIFY2(tool.commit(&analyzer, png, json, "300dpi", QString(), &message), qPrintable(message));
    // The old original has no hole at all, so starting from it would give no slot. The box keeps
    // its exact position because the layout already has the paper size.
    QCOMPARE(analyzer.detectSlots(QImage(png)), (QList<QRect>{QRect(100, 100, 500, 500)}));
}

void TestHolePunchTool::commitFailures()
{
    QTemporaryDir dir;
    const QString png = dir.filePath("f.png");
    const QImage image = whiteFrame(QSize(1181, 1772), {{QRect(10, 10, 20, 20), kRed}});
    QVERIFY(image.save(png));
    LayoutAnalyzer analyzer;
    HolePunchTool tool;
    QString message;
    // No session is open yet, so the commit is refused with its own message.
    QVERIFY(!tool.commit(&analyzer, png, dir.filePath("f.json"), "300dpi", "", &message));
    QCOMPARE(message, QStringLiteral("Không có phiên đục lỗ nào đang mở."));
    QVERIFY(tool.startSession(png, &analyzer));
    // The bytes are kept to show that a refused commit does not rewrite the file, not even with an
    // equal picture.
    QFile original(png);
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    original.close();
    // A session without any region has nothing to punch, and the check must come before the file
    // is touched.
    QVERIFY(!tool.commit(&analyzer, png, dir.filePath("f.json"), "300dpi", "", &message));
    QCOMPARE(message, QStringLiteral("Chưa chọn vùng nào để đục lỗ."));
    QFile file(png);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    file.close();
    // A 20 x 20 hole is too small to be a slot.
    QVERIFY(tool.addSeedRegion(QPoint(15, 15), 10) > 0);
    // The hole is refused when the slots are detected. The region stays in the session, and no
    // side file may be left behind.
    QVERIFY(!tool.commit(&analyzer, png, dir.filePath("f.json"), "300dpi", "", &message));
    QVERIFY(message.startsWith(QStringLiteral("Vùng đục lỗ không hợp lệ")));
    QCOMPARE(tool.regionCount(), 1);
    QVERIFY(!QFile::exists(dir.filePath("f.json")));
    // The folder does not exist, so the PNG cannot be written. The region is still too small for a
    // slot, yet the save error is expected: saving is reached before the slot check.
    QVERIFY(!tool.commit(&analyzer, dir.filePath("no/such/dir/f.png"), dir.filePath("f.json"),
                         "300dpi", "", &message));
    QCOMPARE(message, QStringLiteral("Không thể lưu file PNG đã đục lỗ."));
}

void TestHolePunchTool::errorMessages()
{
    QCOMPARE(HolePunchTool::errorMessage("TOLERANCE_TOO_HIGH"),
             QStringLiteral("Độ nhạy màu quá cao, vui lòng giảm bớt."));
    QCOMPARE(HolePunchTool::errorMessage("EMPTY_REGION"),
             QStringLiteral("Không tìm thấy vùng màu nào phù hợp tại điểm đã chọn."));
    // A code without a text of its own and a null string both give the same general message.
    QCOMPARE(HolePunchTool::errorMessage("no_session"),
             QStringLiteral("Đã có lỗi xảy ra, vui lòng thử lại."));
    QCOMPARE(HolePunchTool::errorMessage(QString()),
             QStringLiteral("Đã có lỗi xảy ra, vui lòng thử lại."));
}

void TestHolePunchTool::provider()
{
    HolePunchImageProvider provider;
    QSize size;
    // Before any picture is set, the provider returns a 1 x 1 image rather than a null one. The
    // requested 100 x 100 is ignored.
    QImage image = provider.requestImage("anything", &size, QSize(100, 100));
    QCOMPARE(size, QSize(1, 1));
    QCOMPARE(image.size(), QSize(1, 1));
    QCOMPARE(image.format(), QImage::Format_ARGB32);
    provider.setImage(whiteFrame(QSize(1200, 1800)));
    // Neither the id nor the requested size changes the answer: the picture comes back in full
    // size, and size reports the same.
    image = provider.requestImage("preview_3", &size, QSize(100, 100));
    QCOMPARE(size, QSize(1200, 1800));
    QCOMPARE(image.size(), QSize(1200, 1800));
    provider.clear();
    QCOMPARE(provider.requestImage("x", &size, QSize()).size(), QSize(1, 1));
}

// No GUI application is needed, since the tests paint plain rectangles on QImage and draw no text.
QTEST_GUILESS_MAIN(TestHolePunchTool)
#include "tst_holepunchtool.moc"
