/*
 * Checks how a layout picture becomes a print-ready frame with a list of photo slots. The analyzer
 * picks a paper size from the picture's proportions, the resolution text and the printer name,
 * finds transparent windows and puts them in reading order; processLayout() chains these steps,
 * keeps the original in a .originals folder and writes a JSON side file. The metadata class maps a
 * picture's path to that side file and reads and writes it. Pictures are painted in memory, and
 * tests that need files use a temporary folder of their own. One analyzer is shared by the tests,
 * so a result must not depend on earlier calls.
 */
#include "layoutanalyzer.h"
#include "layoutmetadata.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// An opaque white frame of the given size with fully transparent holes.
QImage frameWithHoles(const QSize &size, const QList<QRect> &holes, int holeAlpha = 0)
{
    // ARGB32 is not premultiplied, so a pixel keeps its colour at any alpha and the holes differ
    // from the white frame in both.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(qRgba(255, 255, 255, 255));
    for (const QRect &hole : holes) {
        // bottom() and right() are the last row and column inside the rectangle, hence <= in both
        // loops.
        for (int y = hole.top(); y <= hole.bottom(); ++y)
            for (int x = hole.left(); x <= hole.right(); ++x)
                image.setPixel(x, y, qRgba(10, 20, 30, holeAlpha));
    }
    return image;
}

} // namespace

class TestLayoutAnalyzer : public QObject
{
    Q_OBJECT

private slots:
    void paperSize_data();
    void paperSize();
    void transparency_data();
    void transparency();
    void resizeRejectsBadTarget();
    void detectSlots_data();
    void detectSlots();
    void diagonalAreasAreSeparate();
    void largeWindowDoesNotRecurse();
    void readingOrder_data();
    void readingOrder();
    void sideFilePath_data();
    void sideFilePath();
    void sideFileRoundTrip();
    void normalise_data();
    void normalise();
    void normaliseStartsFromOriginalAndKeepsDefaults();
    void normaliseWithoutSlotsWritesNoSideFile();

private:
    LayoutAnalyzer m_analyzer;
};

void TestLayoutAnalyzer::paperSize_data()
{
    // The choice depends on width divided by height: up to 0.45 a strip, up to 1.1 upright 4x6, up
    // to 2.0 6x4 on its side, above that 15x5. The rows sit on each limit and just past it.
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QString>("resolution");
    QTest::addColumn<QString>("printer");
    QTest::addColumn<QSize>("expected");

    const QString none;
    // Bounds are inclusive; the first matching row wins.
    QTest::newRow("strip 0.45 @300") << QSize(450, 1000) << "300dpi" << none << QSize(591, 1772);
    QTest::newRow("strip 0.45 @600") << QSize(450, 1000) << "600dpi" << none << QSize(1181, 3543);
    QTest::newRow("4x6 0.451") << QSize(451, 1000) << "300dpi" << none << QSize(1181, 1772);
    QTest::newRow("4x6 1.1 @300") << QSize(1100, 1000) << "300dpi" << none << QSize(1181, 1772);
    // 11001 / 10000 = 1.1001, the smallest step past the 1.1 limit that the row can express.
    QTest::newRow("6x4 1.1001") << QSize(11001, 10000) << "300dpi" << none << QSize(1772, 1181);
    QTest::newRow("6x4 2.0 @600") << QSize(2000, 1000) << "600dpi" << none << QSize(3543, 2362);
    QTest::newRow("15x5 2.0001") << QSize(20001, 10000) << "300dpi" << none << QSize(1772, 591);
    QTest::newRow("15x5 @600") << QSize(3000, 1000) << "600dpi" << none << QSize(3543, 1181);
    QTest::newRow("1200x1800 @300") << QSize(1200, 1800) << "300dpi" << none << QSize(1181, 1772);
    QTest::newRow("1200x1800 @600") << QSize(1200, 1800) << "600dpi" << none << QSize(2362, 3543);
    // The resolution text is compared with case: "600DPI" is not "600dpi" and falls back to 300,
    // as the empty text does.
    QTest::newRow("capital DPI is 300")
        << QSize(1200, 1800) << "600DPI" << none << QSize(1181, 1772);
    QTest::newRow("empty resolution") << QSize(1200, 1800) << "" << none << QSize(1181, 1772);
    // A height of 0 would divide by zero; the ratio is taken as 1.0 instead, which falls in the
    // 4x6 range.
    QTest::newRow("zero height is square")
        << QSize(1200, 0) << "300dpi" << none << QSize(1181, 1772);
    // QW410 family: fixed sizes, whatever the resolution.
    const QString qw = QStringLiteral("Photo QW410");
    // This family has its own limits: up to 0.38 gives 600 x 1800, up to 0.58 gives 600 x 1200, up
    // to 1.0 gives 1200 x 1800, and wider pictures give 1800 x 1200.
    QTest::newRow("qw 0.38") << QSize(380, 1000) << "300dpi" << qw << QSize(600, 1800);
    QTest::newRow("qw 0.58") << QSize(580, 1000) << "300dpi" << qw << QSize(600, 1200);
    QTest::newRow("qw square") << QSize(1000, 1000) << "300dpi" << qw << QSize(1200, 1800);
    QTest::newRow("qw 1.0001") << QSize(10001, 10000) << "300dpi" << qw << QSize(1800, 1200);
    QTest::newRow("qw ignores 600dpi") << QSize(1200, 1800) << "600dpi" << qw << QSize(1200, 1800);
    // The name matches in any case. The ratio 0.5 lies between 0.38 and 0.58, so the result
    // differs from the general table and shows which one was used.
    QTest::newRow("qw lower case") << QSize(500, 1000) << "600dpi"
                                   << "dnp qw410" << QSize(600, 1200);
    QTest::newRow("qw-410 with words") << QSize(500, 1000) << "600dpi"
                                       << "QW-410 (copy 1)" << QSize(600, 1200);
    // In "XP-4105" another digit follows 410, so the general table applies: 0.5 is above 0.45,
    // which gives 4x6 at 600 dpi.
    QTest::newRow("410 inside a model number is no QW410") << QSize(500, 1000) << "600dpi"
                                                           << "XP-4105" << QSize(2362, 3543);
    QTest::newRow("other printer") << QSize(500, 1000) << "600dpi"
                                   << "DS-RX1" << QSize(2362, 3543);
}

void TestLayoutAnalyzer::paperSize()
{
    QFETCH(QSize, image);
    QFETCH(QString, resolution);
    QFETCH(QString, printer);
    QFETCH(QSize, expected);
    QCOMPARE(m_analyzer.detectPaperSize(image, resolution, printer), expected);
}

void TestLayoutAnalyzer::transparency_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<bool>("expected");

    // Alpha below 10 counts as transparent. The single hole pixel is the last one of the picture,
    // so a scan that stops early would miss it.
    QTest::newRow("alpha 9") << frameWithHoles(QSize(20, 20), {QRect(19, 19, 1, 1)}, 9) << true;
    QTest::newRow("alpha 10") << frameWithHoles(QSize(20, 20), {QRect(19, 19, 1, 1)}, 10) << false;
    QImage rgb(20, 20, QImage::Format_RGB32);
    rgb.fill(Qt::black);
    QTest::newRow("no alpha channel") << rgb << false;
    QTest::newRow("null") << QImage() << false;
    // The same answer is needed when the picture arrives in another format that has an alpha
    // channel.
    QImage premultiplied = frameWithHoles(QSize(20, 20), {QRect(3, 3, 2, 2)})
                               .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QTest::newRow("premultiplied") << premultiplied << true;
}

void TestLayoutAnalyzer::transparency()
{
    QFETCH(QImage, image);
    QFETCH(bool, expected);
    QCOMPARE(m_analyzer.hasTransparentPixels(image), expected);
}

void TestLayoutAnalyzer::resizeRejectsBadTarget()
{
    const QImage source = frameWithHoles(QSize(30, 40), {});
    QTest::ignoreMessage(QtWarningMsg, "LayoutAnalyzer: Invalid input for resize");
    // A target with a zero side is refused with a warning, and the source comes back in its own
    // size.
    QCOMPARE(m_analyzer.resizeImage(source, QSize(0, 100)).size(), QSize(30, 40));
    // A valid target is met exactly, even when it changes the proportions: 3:4 becomes 61 x 17.
    QCOMPARE(m_analyzer.resizeImage(source, QSize(61, 17)).size(), QSize(61, 17));
}

// An area must pass limits on width, height, box area, aspect and fill, the last being its pixels
// divided by its bounding box. The thin ring has 2 * 3000 + 2 * 2800 = 11600 of 90000 pixels,
// about 0.13, and is refused; the L shape has 45000 + 22500 = 67500, which is 0.75, and is kept.
void TestLayoutAnalyzer::detectSlots_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QList<QRect>>("holes");
    QTest::addColumn<int>("alpha");
    QTest::addColumn<QList<QRect>>("expected");

    // 60 is 5 % of 1200, and 10800 is 0.5 % of 1200 * 1800 = 2160000.
    const QSize frame(1200, 1800); // minW = minH = 60, min box area 10800
    QTest::newRow("one hole") << frame << QList<QRect>{QRect(100, 200, 400, 300)} << 0
                              << QList<QRect>{QRect(100, 200, 400, 300)};
    // Discovery order is the raster order of each area's topmost pixel.
    const QList<QRect> four{QRect(100, 100, 400, 300), QRect(700, 105, 400, 300),
                            QRect(700, 895, 400, 300), QRect(100, 900, 400, 300)};
    // Row 895 is scanned before row 900, so the lower right window comes before the lower left
    // one. detectSlots() does not sort into reading order; sortSlots() does that.
    QTest::newRow("four holes") << frame << four << 0 << four;
    // The second hole ends at column 1199 and row 1799, the last ones of the frame, so the search
    // must neither stop short nor step over the edge.
    QTest::newRow("touching the border")
        << frame << QList<QRect>{QRect(0, 0, 300, 200), QRect(900, 1600, 300, 200)} << 0
        << QList<QRect>{QRect(0, 0, 300, 200), QRect(900, 1600, 300, 200)};
    QTest::newRow("alpha 9 is a hole") << frame << QList<QRect>{QRect(10, 10, 200, 200)} << 9
                                       << QList<QRect>{QRect(10, 10, 200, 200)};
    QTest::newRow("alpha 10 is not")
        << frame << QList<QRect>{QRect(10, 10, 200, 200)} << 10 << QList<QRect>{};
    // Exactly minW x minH with enough area: 60 x 180 = 10800 = 0.5 %.
    QTest::newRow("minimum accepted")
        << frame << QList<QRect>{QRect(5, 5, 60, 180)} << 0 << QList<QRect>{QRect(5, 5, 60, 180)};
    // Its area of 59 * 400 = 23600 is large enough, so the width alone causes the refusal.
    QTest::newRow("one pixel too narrow")
        << frame << QList<QRect>{QRect(5, 5, 59, 400)} << 0 << QList<QRect>{};
    // 60 * 179 = 10740, just under 10800, while both sides meet their minimum.
    QTest::newRow("area too small")
        << frame << QList<QRect>{QRect(5, 5, 60, 179)} << 0 << QList<QRect>{};
    // 650 / 100 = 6.5 is still allowed; the next row gives 6.51 and is refused.
    QTest::newRow("aspect 6.5 accepted")
        << frame << QList<QRect>{QRect(0, 0, 650, 100)} << 0 << QList<QRect>{QRect(0, 0, 650, 100)};
    QTest::newRow("aspect above 6.5")
        << frame << QList<QRect>{QRect(0, 0, 651, 100)} << 0 << QList<QRect>{};
    // A ring of 10-pixel walls around a 300 x 300 box: fill well below 0.25.
    QTest::newRow("thin ring rejected")
        << frame
        << QList<QRect>{QRect(100, 100, 300, 10), QRect(100, 390, 300, 10),
                        QRect(100, 110, 10, 280), QRect(390, 110, 10, 280)}
        << 0 << QList<QRect>{};
    // An L shape keeps its bounding box when its fill is high enough.
    QTest::newRow("L shape") << frame
                             << QList<QRect>{QRect(100, 100, 300, 150), QRect(100, 250, 150, 150)}
                             << 0 << QList<QRect>{QRect(100, 100, 300, 300)};
}

void TestLayoutAnalyzer::detectSlots()
{
    QFETCH(QSize, size);
    QFETCH(QList<QRect>, holes);
    QFETCH(int, alpha);
    QFETCH(QList<QRect>, expected);
    QCOMPARE(m_analyzer.detectSlots(frameWithHoles(size, holes, alpha)), expected);
}

void TestLayoutAnalyzer::diagonalAreasAreSeparate()
{
    // Two 300 x 300 squares touching only at one corner.
    const QImage image = frameWithHoles(QSize(1200, 1800),
                                        {QRect(100, 100, 300, 300), QRect(400, 400, 300, 300)});
    // The pixels (399, 399) and (400, 400) touch only diagonally, so areas must grow through
    // shared sides alone. With diagonal steps the result would be a single 600 x 600 box.
    const QList<QRect> expected{QRect(100, 100, 300, 300), QRect(400, 400, 300, 300)};
    QCOMPARE(m_analyzer.detectSlots(image), expected);
}

void TestLayoutAnalyzer::largeWindowDoesNotRecurse()
{
    // A nearly transparent 600-dpi frame: one area of millions of pixels and
    // a thin opaque border. Recursion would overflow the stack here.
    QImage image(2362, 3543, QImage::Format_ARGB32);
    image.fill(qRgba(0, 0, 0, 0));
    QPainter painter(&image);
    // Keeps the band fully opaque whatever lies below it.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRect(0, 0, 2362, 20), Qt::white);
    painter.end();
    const QList<QRect> found = m_analyzer.detectSlots(image);
    // The 20 opaque rows at the top leave 3543 - 20 = 3523 rows, one connected area of about 8.3
    // million pixels.
    QCOMPARE(found, QList<QRect>{QRect(0, 20, 2362, 3523)});
}

void TestLayoutAnalyzer::readingOrder_data()
{
    QTest::addColumn<QList<QRect>>("discovered");
    QTest::addColumn<QList<QRect>>("expected");

    // Takes top before left, the reverse of QRect, because the rows below are mainly about the
    // vertical distance.
    auto box = [](int top, int left) { return QRect(left, top, 100, 100); };
    // Tops 0 and 50 still share a row, so the left edge decides. One pixel more, in the next case,
    // starts a new row.
    QTest::newRow("one row by left edge")
        << QList<QRect>{box(0, 500), box(50, 0)} << QList<QRect>{box(50, 0), box(0, 500)};
    QTest::newRow("51 apart is two rows")
        << QList<QRect>{box(0, 500), box(51, 0)} << QList<QRect>{box(0, 500), box(51, 0)};
    // The distance is measured from the row's first slot, not from the previous one. Top 40 is
    // within 50 of 0 and joins it; top 80 is only 40 below its neighbour but 80 below the first,
    // so it starts the second row.
    QTest::newRow("staircase") << QList<QRect>{box(0, 500), box(40, 0), box(80, 250)}
                               << QList<QRect>{box(40, 0), box(0, 500), box(80, 250)};
    // The second row is found right slot first, as detectSlots() can return it, and must come out
    // left slot first although its top is 5 pixels lower.
    QTest::newRow("two rows of two")
        << QList<QRect>{box(100, 100), box(105, 700), box(895, 700), box(900, 100)}
        << QList<QRect>{box(100, 100), box(105, 700), box(900, 100), box(895, 700)};
    QList<QRect> many;
    QList<QRect> manySorted;
    // Prepending puts the lowest box first. With tops 200 apart each box is a row of its own, so
    // the order must be fully reversed.
    for (int i = 0; i < 20; ++i)
        many.prepend(box(i * 200, 0));
    for (int i = 0; i < 20; ++i)
        manySorted.append(box(i * 200, 0));
    QTest::newRow("twenty reversed") << many << manySorted;
}

void TestLayoutAnalyzer::readingOrder()
{
    QFETCH(QList<QRect>, discovered);
    QFETCH(QList<QRect>, expected);
    // Sorts in place; QFETCH made a local copy, so the table row itself stays unchanged.
    LayoutAnalyzer::sortSlots(discovered);
    QCOMPARE(discovered, expected);
}

void TestLayoutAnalyzer::sideFilePath_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "/ev/Layouts/party__classic.png"
                           << "/ev/Layouts/party__classic.json";
    // A file URL, as QML hands out, has to be turned into a local path first.
    QTest::newRow("url") << "file:///ev/Layouts/a.png"
                         << "/ev/Layouts/a.json";
    // Only the last suffix is replaced; the dot in the middle belongs to the name.
    QTest::newRow("two dots") << "/ev/Layouts/frame.summer.png"
                              << "/ev/Layouts/frame.summer.json";
    QTest::newRow("no dot") << "/ev/Layouts/frame"
                            << "/ev/Layouts/frame.json";
    // The only dot is in a folder name, so searching the whole path for the last dot would cut it
    // at the wrong place.
    QTest::newRow("dot in folder") << "/ev.2026/Layouts/frame"
                                   << "/ev.2026/Layouts/frame.json";
}

void TestLayoutAnalyzer::sideFilePath()
{
    QFETCH(QString, layout);
    QFETCH(QString, expected);
    // The path uses the platform's separators, so the expected text is converted too.
    QCOMPARE(LayoutMetadata::sideFilePath(layout), QDir::toNativeSeparators(expected));
}

void TestLayoutAnalyzer::sideFileRoundTrip()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    LayoutMetadata meta;
    meta.width = 1181;
    meta.height = 1772;
    meta.slotRects = {QRect(10, 20, 300, 400), QRect(500, 20, 300, 400)};
    meta.qrDefault = QJsonObject{{"x", 0.8}, {"y", 0.9}, {"size", 0.12}};
    meta.dateTimeDefault =
        QJsonObject{{"x", 0.5}, {"y", 0.95}, {"fontSize", 0.02}, {"color", "#ffffff"}};
    const QString path = dir.filePath("a.json");
    QVERIFY(LayoutMetadata::writeObject(path, meta.toJson()));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Indented with four spaces, members in name order, final line break.
    QVERIFY(bytes.endsWith("}\n"));
    // This checks the indent of both levels, and that "color" comes before the other members of
    // the inner object.
    QVERIFY(bytes.contains("\n    \"dateTimeDefault\": {\n        \"color\": \"#ffffff\","));
    QVERIFY(bytes.indexOf("\"height\"") < bytes.indexOf("\"qrDefault\""));
    // At the fifth character '_' sorts before 's', so "slot_count" precedes "slots".
    QVERIFY(bytes.indexOf("\"slot_count\": 2") < bytes.indexOf("\"slots\""));
    // The line break and the four spaces pick the top-level "width"; the slots carry members of
    // that name too, but deeper in.
    QVERIFY(bytes.indexOf("\"slots\"") < bytes.indexOf("\n    \"width\": 1181"));

    LayoutMetadata back;
    // No a.png exists here: loading needs only the side file.
    QVERIFY(LayoutMetadata::load(dir.filePath("a.png"), &back));
    QCOMPARE(back.width, 1181);
    QCOMPARE(back.height, 1772);
    QCOMPARE(back.slotRects, meta.slotRects);
    QVERIFY(back.hasQrPreset());
    QCOMPARE(back.qrSize(), 0.12);
    QCOMPARE(back.dateTimeColor(), QStringLiteral("#ffffff"));
    const QVariantList slotList = back.slotsVariantList();
    QCOMPARE(slotList.size(), 2);
    // Slot ids in the list count from 1, so the entry at index 1 has id 2.
    QCOMPARE(slotList.at(1).toMap().value("id").toInt(), 2);
    QCOMPARE(slotList.at(1).toMap().value("x").toInt(), 500);

    // A side file whose top level is an array is not metadata.
    QFile array(dir.filePath("b.json"));
    QVERIFY(array.open(QIODevice::WriteOnly));
    array.write("[1, 2]");
    array.close();
    QVERIFY(!LayoutMetadata::load(dir.filePath("b.png"), &back));
    QVERIFY(!LayoutMetadata::load(dir.filePath("missing.png"), &back));
}

// In these rows "backup" is true just where the picture is rescaled; a refused picture and one
// that already fits leave no original behind.
void TestLayoutAnalyzer::normalise_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QString>("resolution");
    QTest::addColumn<QString>("printer");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QSize>("final");
    QTest::addColumn<bool>("backup");
    QTest::addColumn<bool>("warning");

    QTest::newRow("1200x1800 @300") << QSize(1200, 1800) << "300dpi"
                                    << "" << true << QSize(1181, 1772) << true << false;
    // The picture has to grow by 2362 / 1200, almost twice, so a warning is expected although the
    // layout is accepted.
    QTest::newRow("1200x1800 @600") << QSize(1200, 1800) << "600dpi"
                                    << "" << true << QSize(2362, 3543) << true << true;
    // Both sides reach about 97 % of the 600 dpi size (2300 / 2362 and 3450 / 3543), so the larger
    // size is used despite the 300 dpi setting.
    QTest::newRow("600 upgrade") << QSize(2300, 3450) << "300dpi"
                                 << "" << true << QSize(2362, 3543) << true << false;
    // The width reaches 2240 / 2362 = 94.8 %, the height 3400 / 3543 = 96 %. One side below 95 %
    // is enough to stay at 300 dpi.
    QTest::newRow("no upgrade below 95%") << QSize(2240, 3400) << "300dpi"
                                          << "" << true << QSize(1181, 1772) << true << false;
    QTest::newRow("qw410 never upgrades") << QSize(2300, 3450) << "600dpi"
                                          << "QW410" << true << QSize(1200, 1800) << true << false;
    QTest::newRow("low resolution") << QSize(800, 1200) << "300dpi"
                                    << "" << true << QSize(1181, 1772) << true << true;
    // A square falls in the 4x6 range, but its proportions are too far from 1181 x 1772 to be
    // stretched, so the file stays as it was.
    QTest::newRow("aspect refused") << QSize(1000, 1000) << "300dpi"
                                    << "" << false << QSize(1000, 1000) << false << false;
    QTest::newRow("exact size") << QSize(1181, 1772) << "300dpi"
                                << "" << true << QSize(1181, 1772) << false << false;
}

void TestLayoutAnalyzer::normalise()
{
    QFETCH(QSize, source);
    QFETCH(QString, resolution);
    QFETCH(QString, printer);
    QFETCH(bool, ok);
    QFETCH(QSize, final);
    QFETCH(bool, backup);
    QFETCH(bool, warning);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString png = dir.filePath("frame.png");
    const QString json = dir.filePath("frame.json");
    // The hole scales with the source, so it is large enough to be a slot in each row: for 1200 x
    // 1800 it is 600 x 600 at (300, 450).
    const QRect hole(source.width() / 4, source.height() / 4, source.width() / 2,
                     source.height() / 3);
    QVERIFY(frameWithHoles(source, {hole}).save(png, "PNG"));

    QString error;
    QString warningText;
    QCOMPARE(m_analyzer.processLayout(png, json, resolution, printer, &error, &warningText), ok);
    QCOMPARE(QImage(png).size(), final);
    QCOMPARE(QFile::exists(dir.filePath(".originals/frame.png")), backup);
    QCOMPARE(!warningText.isEmpty(), warning);
    // After a refusal the error text is set and no side file exists, so nothing is left to load.
    if (!ok) {
        QCOMPARE(error, QStringLiteral("Thêm frame thất bại vì sai tỉ lệ FRAME."));
        QVERIFY(!QFile::exists(json));
        return;
    }
    LayoutMetadata meta;
    QVERIFY(LayoutMetadata::load(png, &meta));
    QCOMPARE(QSize(meta.width, meta.height), final);
    QCOMPARE(meta.slotCount(), 1);
    // Rounding while rescaling must not push a slot over the picture's edge.
    QVERIFY(QRect(QPoint(0, 0), final).contains(meta.slotRects.first()));
    // 800 / 1181 and 1200 / 1772 are both about 0.677, which the message shows as 68 %.
    if (source == QSize(800, 1200) && resolution == QLatin1String("300dpi")) {
        QVERIFY2(warningText.contains(QStringLiteral("68%")), qPrintable(warningText));
        QVERIFY(warningText.contains(QStringLiteral("800x1200, cần 1181x1772")));
    }
}

void TestLayoutAnalyzer::normaliseStartsFromOriginalAndKeepsDefaults()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString png = dir.filePath("f.png");
    const QString json = dir.filePath("f.json");
    QVERIFY(frameWithHoles(QSize(1200, 1800), {QRect(100, 100, 600, 600)}).save(png, "PNG"));

    QVERIFY(m_analyzer.processLayout(png, json, "600dpi", QString()));
    QCOMPARE(QImage(png).size(), QSize(2362, 3543));

    // The operator's placements survive a re-normalisation.
    QJsonObject object;
    QVERIFY(LayoutMetadata::readObject(json, &object));
    object.insert("qrDefault", QJsonObject{{"x", 0.1}, {"y", 0.2}, {"size", 0.3}});
    // A member the metadata does not know, used below to see what a rewrite keeps.
    object.insert("extra", 1);
    QVERIFY(LayoutMetadata::writeObject(json, object));

    QVERIFY(m_analyzer.processLayout(png, json, "300dpi", QString()));
    // Starting from the 2362 x 3543 copy would meet the 95 % rule and stay at that size. Reaching
    // 1181 x 1772 shows that the run began with the 1200 x 1800 original.
    QCOMPARE(QImage(png).size(), QSize(1181, 1772));
    // Back to the original's own size would restore it unscaled; a new target
    // rescales the original once, not the scaled copy.
    const QImage original(dir.filePath(".originals/f.png"));
    QCOMPARE(original.size(), QSize(1200, 1800));

    QVERIFY(LayoutMetadata::readObject(json, &object));
    QCOMPARE(object.value("qrDefault").toObject().value("size").toDouble(), 0.3);
    // The side file is built anew and only the known placements are carried over, so an unknown
    // member disappears.
    QVERIFY(!object.contains("extra"));
    QCOMPARE(object.value("width").toInt(), 1181);
    QCOMPARE(object.value("slot_count").toInt(), 1);
}

void TestLayoutAnalyzer::normaliseWithoutSlotsWritesNoSideFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString png = dir.filePath("closed.png");
    // The picture already has the paper size, so the missing windows are the only reason for
    // processLayout() to fail.
    QVERIFY(frameWithHoles(QSize(1181, 1772), {}).save(png, "PNG"));
    QVERIFY(!m_analyzer.processLayout(png, dir.filePath("closed.json"), "300dpi", QString()));
    QVERIFY(!QFile::exists(dir.filePath("closed.json")));
    // The failure must not remove the picture itself.
    QVERIFY(QFile::exists(png));
}

QTEST_GUILESS_MAIN(TestLayoutAnalyzer)
#include "tst_layoutanalyzer.moc"
