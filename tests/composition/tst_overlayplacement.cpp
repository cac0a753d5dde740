// The date-time box's default place on the result page: beside the QR box,
// never over it, on every printer family and piece at the booth screens; and the
// size the page decodes the picture it shows at.
#include "imagefiles.h"
#include "overlayplacement.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QJSEngine>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <cmath>

class tst_OverlayPlacement : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rule_data();
    void rule();
    void defaultsApart_data();
    void defaultsApart();
    void shownDecodeSize_data();
    void shownDecodeSize();

private:
    QJSValue call(const char *function, const QJSValueList &args);
    QJSEngine m_engine;
};

void tst_OverlayPlacement::initTestCase()
{
    // The QR box's default place is the page's view helper: the boxes are
    // checked together as the page places them.
    QFile file(QStringLiteral(BOOTH_SOURCE_DIR "/qml/components/result/OverlayLogic.js"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString source = QString::fromUtf8(file.readAll());
    source.replace(QStringLiteral(".pragma library"), QString());
    const QJSValue result = m_engine.evaluate(source, file.fileName());
    QVERIFY2(!result.isError(), qPrintable(result.toString()));
}

QJSValue tst_OverlayPlacement::call(const char *function, const QJSValueList &args)
{
    return m_engine.globalObject().property(QLatin1String(function)).call(args);
}

struct RuleRow
{
    QSizeF strip{600, 900};
    QRectF qr; // empty: no QR box
    QSizeF box{200, 40};
    double gap = 12;
    double controlsGap = 0;
    double bandTop = 0;
    double bandBottom = 0;
    QPointF expected;
};
Q_DECLARE_METATYPE(RuleRow)

void tst_OverlayPlacement::rule_data()
{
    QTest::addColumn<RuleRow>("row");
    RuleRow r;
    r.qr = QRectF(400, 700, 100, 100);
    r.gap = 3.5;
    r.expected = QPointF(400 - 3.5 - 200, 760);
    QTest::newRow("left of the QR box, bottoms level") << r;
    r.gap = 12;
    r.expected = QPointF(188, 760);
    QTest::newRow("12 pixels apart") << r;
    r.qr = QRectF(50, 700, 100, 100);
    r.expected = QPointF(0, 700 - 12 - 40);
    QTest::newRow("no room on the left: above, held inside") << r;
    r.controlsGap = 30;
    r.expected = QPointF(0, 700 - 30 - 40);
    QTest::newRow("above, clear of the corner controls") << r;
    r.controlsGap = 0;
    r.qr = QRectF(50, 20, 100, 100);
    r.expected = QPointF(0, 20 + 100 + 12);
    QTest::newRow("no room on the left nor above: below") << r;
    r.strip = QSizeF(600, 150);
    r.qr = QRectF(10, 20, 100, 100);
    r.expected = QPointF(10 + 100 + 12, 80);
    QTest::newRow("low strip: to the right") << r;
    r = RuleRow();
    r.qr = QRectF(50, 700, 100, 100);
    r.bandTop = 660;
    r.expected = QPointF(0, 700 + 100 + 12);
    QTest::newRow("the top band leaves no room above: below") << r;
    r = RuleRow();
    r.qr = QRectF(400, 800, 100, 100);
    r.bandBottom = 60;
    r.expected = QPointF(188, 800);
    QTest::newRow("the bottom band lifts the box") << r;
    r = RuleRow();
    r.strip = QSizeF(120, 120);
    r.qr = QRectF(0, 0, 120, 120);
    r.expected = QPointF(0, 80);
    QTest::newRow("no room anywhere: the first place, held inside") << r;
    r = RuleRow();
    r.expected = QPointF(30, 774);
    QTest::newRow("no QR box: 5 % and 86 %") << r;
    r.box = QSizeF(590, 40);
    r.expected = QPointF(10, 774);
    QTest::newRow("no QR box, wide text held inside") << r;
}

void tst_OverlayPlacement::rule()
{
    QFETCH(RuleRow, row);
    const OverlayPlacement::Area area{row.strip, row.bandTop, row.bandBottom};
    const QPointF place = row.qr.isEmpty()
                              ? OverlayPlacement::dateWithoutQr(area, row.box)
                              : OverlayPlacement::dateBesideQr(area, row.qr, row.box, row.gap,
                                                               row.controlsGap);
    QCOMPARE(place, row.expected);
}

// The families and pieces, as the page shows them on the three booth screens:
// the frame as designed, whether the printer is of the QW410 family, and the
// page's design surface (main.qml's for that screen).
void tst_OverlayPlacement::defaultsApart_data()
{
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<bool>("qw410");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<QSize>("page");
    struct Piece
    {
        const char *name;
        QSize frame;
        bool qw410;
        bool cut;
    };
    const Piece pieces[] = {
        {"DS-RX1 5x15 cut", {1200, 3600}, false, true},
        {"DS-RX1 15x5 cut", {3600, 1200}, false, true},
        {"DS-RX1 6x4", {3600, 2400}, false, false},
        {"DS-RX1 4x6", {2400, 3600}, false, false},
        {"QW410 5x10 cut", {600, 1200}, true, true},
        {"QW410 5x15", {600, 1800}, true, false},
        {"QW410 6x4", {1800, 1200}, true, false},
        {"L8050 5x15", {1200, 3600}, false, false},
        {"L8050 15x5", {3600, 1200}, false, false},
        {"L8050 4x6", {2400, 3600}, false, false},
        // frames designed at 300 dpi: a larger QR and date for the strip
        {"L8050 5x15 300 dpi", {600, 1800}, false, false},
        {"L8050 15x5 300 dpi", {1800, 600}, false, false},
        {"L8050 4x6 300 dpi", {1200, 1800}, false, false},
        {"DS-RX1 5x15 cut 300 dpi", {600, 1800}, false, true},
        {"DS-RX1 15x5 cut 300 dpi", {1800, 600}, false, true},
    };
    const struct
    {
        const char *name;
        QSize page;
    } screens[] = {{"1280x1024", {1920, 1536}},
                   {"1920x1080", {1920, 1080}},
                   {"2560x1080", {1920, 823}}};
    for (const Piece &piece : pieces) {
        for (const auto &screen : screens) {
            QTest::addRow("%s at %s", piece.name, screen.name)
                << piece.frame << piece.qw410 << piece.cut << screen.page;
        }
    }
}

void tst_OverlayPlacement::defaultsApart()
{
    QFETCH(QSize, frame);
    QFETCH(bool, qw410);
    QFETCH(bool, cut);
    QFETCH(QSize, page);
    // ResultScreen: the image area beside the panel, the picture fitted in it.
    const double designPx = page.height() / 1080.0;
    const double areaW = page.width() - std::min(420.0, page.width() * 0.26) - 90;
    const double areaH = page.height() - 60;
    const QJSValue classes = call("layoutClasses",
                                  {double(frame.width()) / frame.height(), qw410, cut, cut});
    const bool twoStrips = classes.property(QStringLiteral("qw4105x15")).toBool();
    const double shownW = twoStrips ? 2.0 * frame.width() : frame.width();
    const double fit = std::min(areaW / shownW, areaH / frame.height());
    const double stripW = frame.width() * fit;
    const double stripH = frame.height() * fit;

    QJSValue meta = m_engine.newObject();
    meta.setProperty(QStringLiteral("width"), frame.width());
    meta.setProperty(QStringLiteral("height"), frame.height());
    const QJSValue qr = call("qrPlacement", {stripW, stripH, meta, classes});
    QVERIFY2(qr.isObject(), qPrintable(qr.toString()));
    const double qrSize = qr.property(QStringLiteral("size")).toNumber();
    const QRectF qrBox(qr.property(QStringLiteral("x")).toNumber(),
                       qr.property(QStringLiteral("y")).toNumber(), qrSize, qrSize);

    // The date box as ResultOverlayLayer sizes it: its text at the default
    // font, 20 and 10 design pixels of room.
    const double fraction = call("dateTimeFont", {meta, classes, 0.045}).toNumber();
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(call("dateTimePixelSize", {fraction, stripH}).toInt());
    const QFontMetricsF metrics(font);
    const QSizeF box(metrics.horizontalAdvance(QStringLiteral("23h59 - 28/12/2026"))
                         + 20 * designPx,
                     metrics.height() + 10 * designPx);
    const double gap = call("dateTimeGap", {meta, stripH, designPx}).toNumber();

    const OverlayPlacement::Area area{QSizeF(stripW, stripH), 0, 0};
    const QRectF date(OverlayPlacement::dateBesideQr(area, qrBox, box, gap, 16 + 14 * designPx),
                      box);
    const QString where = QStringLiteral("date %1,%2 %3x%4, QR %5,%6 %7 on %8x%9")
                              .arg(date.x())
                              .arg(date.y())
                              .arg(date.width())
                              .arg(date.height())
                              .arg(qrBox.x())
                              .arg(qrBox.y())
                              .arg(qrSize)
                              .arg(stripW)
                              .arg(stripH);
    QVERIFY2(QRectF(0, 0, stripW, stripH).contains(qrBox), qPrintable(where));
    QVERIFY2(QRectF(0, 0, stripW + 1e-6, stripH + 1e-6).contains(date), qPrintable(where));
    QVERIFY2(!date.intersects(qrBox.adjusted(-gap + 0.5, -gap + 0.5, gap - 0.5, gap - 0.5)),
             qPrintable(where));
}

void tst_OverlayPlacement::shownDecodeSize_data()
{
    QTest::addColumn<QSize>("natural");
    QTest::addColumn<QSizeF>("box");
    QTest::addColumn<QSize>("expected"); // invalid: the page keeps the box
    QTest::newRow("tall strip in the result area")
        << QSize(1240, 3720) << QSizeF(1410, 1020) << QSize(340, 1020);
    QTest::newRow("wide sheet in the dialog's preview")
        << QSize(3688, 2480) << QSizeF(760, 560) << QSize(760, 512);
    QTest::newRow("upright sheet, fractional box")
        << QSize(2480, 3688) << QSizeF(1409.5, 1019.5) << QSize(686, 1020);
    QTest::newRow("smaller than the box: never enlarged")
        << QSize(300, 200) << QSizeF(1410, 1020) << QSize(300, 200);
    QTest::newRow("exactly the box") << QSize(2000, 1000) << QSizeF(1000, 500) << QSize(1000, 500);
    QTest::newRow("a sliver keeps a row") << QSize(10000, 10) << QSizeF(100, 100) << QSize(100, 1);
    QTest::newRow("no picture") << QSize() << QSizeF(1410, 1020) << QSize();
    QTest::newRow("no box yet") << QSize(1240, 3720) << QSizeF(0, 1020) << QSize();
}

// The result page and the print dialog decode a picture fitted into the place it is shown
// in: given the place alone, Qt decodes it to cover the place (a tall strip at the area's
// width, several times the pixels shown, and larger than its own file).
void tst_OverlayPlacement::shownDecodeSize()
{
    QFETCH(QSize, natural);
    QFETCH(QSizeF, box);
    QFETCH(QSize, expected);
    const QSize fitted = ImageFiles::fittedSize(natural, box);
    QCOMPARE(fitted, expected);
    if (!fitted.isValid())
        return;
    QVERIFY(fitted.width() <= std::ceil(box.width()) && fitted.height() <= std::ceil(box.height()));
    QVERIFY(fitted.width() <= natural.width() && fitted.height() <= natural.height());
    // The aspect is kept to within a pixel's rounding.
    QVERIFY(std::abs(double(fitted.width()) * natural.height()
                     - double(fitted.height()) * natural.width())
            <= std::max(natural.width(), natural.height()));

    // From the file's header, as a path or a file URL; nothing for a missing file.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shown.png"));
    QImage picture(natural, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    if (qint64(natural.width()) * natural.height() <= 10000000) {
        QVERIFY(picture.save(path));
        QCOMPARE(ImageFiles::headerSize(path), natural);
        QCOMPARE(ImageFiles::headerSize(QUrl::fromLocalFile(path).toString()), natural);
    }
    QVERIFY(!ImageFiles::headerSize(dir.filePath(QStringLiteral("missing.png"))).isValid());
}

QTEST_MAIN(tst_OverlayPlacement)
#include "tst_overlayplacement.moc"
