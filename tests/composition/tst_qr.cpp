/*
 * Checks how a text or a source string becomes a QR picture, and how that picture reaches QML, a
 * session file, a print card and a saved PNG. Expected sides are whole multiples of the module
 * count, so they follow from the text and the target size. Data functions feed rows to the test of
 * the same name, and an empty warning column means that none is expected. Scratch files share one
 * temporary folder, while files placed elsewhere by the tested code are removed by the test that
 * asked for them.
 */
#include "fixtures.h"
#include "qrcardbuilder.h"
#include "qrimageprovider.h"
#include "qrrenderer.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace fixtures;

namespace {

// Measures the module count through the renderer itself: a target of 1 is below the size of any QR
// code, and the scale never drops under one pixel per module, so the width is the count, 21 for
// "hello".
int modulesOf(const QString &text)
{
    return QrRenderer::renderText(text, 1).width(); // one pixel per module
}

// What zbarimg reads from a picture; the QR gets its quiet zone first.
QString decodeWithZbar(const QImage &qr, const QString &path)
{
    // A fifth of the width is at least four modules, the quiet zone a QR code needs: the smallest
    // code has 21 modules, and 21 / 5 is 4.2. Larger codes get a wider border.
    const int border = qr.width() / 5;
    QImage framed(qr.width() + 2 * border, qr.height() + 2 * border, QImage::Format_RGB32);
    framed.fill(Qt::white);
    QPainter p(&framed);
    p.drawImage(border, border, qr);
    p.end();
    framed.save(path);
    QProcess zbar;
    // --raw leaves out the symbol type before the data, -q drops the statistics, and binary mode
    // keeps zbarimg from converting the character set, so UTF-8 text arrives byte for byte.
    zbar.start(QStringLiteral("zbarimg"),
               {QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("-Sbinary"), path});
    // Only a cut-off for a tool that hangs: on a loaded machine zbarimg
    // takes many seconds.
    if (!zbar.waitForFinished(120000))
        return QStringLiteral("<zbarimg did not finish>");
    QByteArray out = zbar.readAllStandardOutput();
    // zbarimg ends the data with a newline that is not part of the code. Only one is taken off, so
    // a text that itself ends in a newline keeps its own.
    if (out.endsWith('\n'))
        out.chop(1);
    return QString::fromUtf8(out);
}

// Black has grey 0 and white 255, so the limit of 80 leaves room for pixels that are not quite
// pure.
bool isDark(QRgb c)
{
    return qGray(c) < 80;
}

} // namespace

class tst_Qr : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void upscaleRule_data();
    void upscaleRule();
    void modulesAreExactSquaresWithoutQuietZone();
    void decodesBack_data();
    void decodesBack();
    void provider_data();
    void provider();
    void providerServesTheUi();
    void sources_data();
    void sources();
    void fileSourceReturnedAsLoaded();
    void sessionCache();
    void card();
    void cardFiles();
    void cleanEventName_data();
    void cleanEventName();

private:
    // Deleted with its contents when the test object is destroyed.
    QTemporaryDir m_dir;
};

// When this check fails, Qt Test runs none of the test functions, so they can use the folder
// without checking it again.
void tst_Qr::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

// The scale is the target divided by the modules, rounded down, but at least 1. For 512 and 21
// modules that is 24, giving 24 x 21 = 504; for 25 modules it is 20, giving 500. A target of 10
// would give 0, so it becomes 1 and the side is 21, larger than asked.
void tst_Qr::upscaleRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("target");
    QTest::addColumn<int>("modules");
    QTest::addColumn<int>("side");
    QTest::newRow("21 modules at 512") << "hello" << 512 << 21 << 504;
    QTest::newRow("25 modules at 512") << "https://example.com/" << 512 << 25 << 500;
    QTest::newRow("target below the module count") << "hello" << 10 << 21 << 21;
    QTest::newRow("exact multiple") << "hello" << 420 << 21 << 420;
}

void tst_Qr::upscaleRule()
{
    QFETCH(QString, text);
    QFETCH(int, target);
    QFETCH(int, modules);
    QFETCH(int, side);
    // Checked before the size, so that a change in the encoding shows up here and not as a wrong
    // scale.
    QCOMPARE(modulesOf(text), modules);
    const QImage image = QrRenderer::renderText(text, target);
    QCOMPARE(image.size(), QSize(side, side));
    QCOMPARE(image.format(), QImage::Format_RGB32);
}

void tst_Qr::modulesAreExactSquaresWithoutQuietZone()
{
    const QString text = QStringLiteral("https://gallery.example/abc/7/session_1");
    const int n = modulesOf(text);
    const QImage qr = QrRenderer::renderText(text, 512);
    const int s = qr.width() / n;
    // Holds only when the division above left no remainder, which means no margin and no partly
    // drawn module.
    QCOMPARE(qr.width(), s * n);
    // Every module is one flat s x s square of pure black or pure white.
    for (int my = 0; my < n; ++my) {
        for (int mx = 0; mx < n; ++mx) {
            const QRgb first = qr.pixel(mx * s, my * s);
            QVERIFY(first == 0xFF000000 || first == 0xFFFFFFFF);
            // Looks at the four corner pixels of the module: with s = 20 the offsets are 0 and 19.
            // The max keeps the step at 1 when s is 1, as a step of 0 would loop forever.
            for (int dy = 0; dy < s; dy += std::max(1, s - 1))
                for (int dx = 0; dx < s; dx += std::max(1, s - 1))
                    QCOMPARE(qr.pixel(mx * s + dx, my * s + dy), first);
        }
    }
    // No quiet zone: the finder pattern starts in the very first pixel,
    // with its white separator ring in module 7.
    QVERIFY(isDark(qr.pixel(0, 0)));
    // The finder is seven modules wide, 0 to 6, so this is the far corner of its dark outer ring.
    QVERIFY(isDark(qr.pixel(6 * s, 6 * s)));
    QVERIFY(!isDark(qr.pixel(7 * s, 0)));
    QVERIFY(!isDark(qr.pixel(s, s)));        // the finder's inner white ring
    QVERIFY(isDark(qr.pixel(3 * s, 3 * s))); // its dark centre
}

void tst_Qr::decodesBack_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("gallery link") << "https://gallery.example.com/AB12CD/42/session_20261217";
    // Accented letters and the dash take several bytes each in UTF-8, so this row fails if the
    // text is cut to Latin-1 on the way.
    QTest::newRow("Vietnamese text") << "Quét mã để xem ảnh — Đám cưới";
    QTest::newRow("long text") << QString(900, QLatin1Char('q'));
}

void tst_Qr::decodesBack()
{
    QFETCH(QString, text);
    if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty())
        QSKIP("zbarimg (zbar-tools) is not installed");
    const QImage qr = QrRenderer::renderText(text, 800);
    QVERIFY(!qr.isNull());
    QCOMPARE(decodeWithZbar(qr, m_dir.filePath(QStringLiteral("decode.png"))), text);
}

void tst_Qr::provider_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QSize>("requested");
    QTest::addColumn<QSize>("expected");
    QTest::addColumn<QString>("warning");
    QTest::newRow("no size: 512") << "hello" << QSize(0, 0) << QSize(504, 504) << QString();
    // Sixty lowercase letters need 33 modules, more than the 10 pixels asked for, so the one pixel
    // floor applies.
    QTest::newRow("width 10 for 33 modules")
        << QString::fromLatin1(QUrl::toPercentEncoding(QString(60, QLatin1Char('a'))))
        << QSize(10, 0) << QSize(33, 33) << QString();
    QTest::newRow("height only") << "hello" << QSize(0, 300) << QSize(294, 294) << QString();
    // With nothing to encode the provider still answers with a 1 x 1 picture, not a null one.
    QTest::newRow("empty id") << "" << QSize(0, 0) << QSize(1, 1) << QString();
    // A QR code holds at most 2953 bytes, so 3000 characters cannot be encoded.
    QTest::newRow("3000 characters")
        << QString(3000, QLatin1Char('z')) << QSize(0, 0) << QSize(1, 1) << "encode failed";
}

void tst_Qr::provider()
{
    QFETCH(QString, id);
    QFETCH(QSize, requested);
    QFETCH(QSize, expected);
    QFETCH(QString, warning);
    // Must come before the request. Qt Test also fails the row when the announced warning never
    // appears.
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    QrImageProvider provider;
    QSize reported;
    const QImage image = provider.requestImage(id, &reported, requested);
    QCOMPARE(image.size(), expected);
    QCOMPARE(reported, expected);
}

void tst_Qr::providerServesTheUi()
{
    QQmlEngine engine;
    // The engine takes ownership of the provider, so it is not deleted here.
    engine.addImageProvider(QStringLiteral("qrgen"), new QrImageProvider);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\n"
                      "Image { source: \"image://qrgen/\" + encodeURIComponent(\"hello\") }",
                      QUrl());
    // Declared after the engine and the component, so the created object is destroyed before both.
    std::unique_ptr<QObject> image(component.create());
    QVERIFY2(image, qPrintable(component.errorString()));
    // Polls while the event loop runs, since the picture may not be ready as soon as the object is
    // created.
    QTRY_COMPARE(image->property("status").toInt(), 1); // Image.Ready
    QCOMPARE(image->property("implicitWidth").toReal(), 504.0);
}

void tst_Qr::sources_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("encodes"); // "" = null image expected
    QTest::addColumn<QString>("warning");
    // The space, "?", "&" and "=" show whether the percent encoding is undone properly: left bare,
    // the "&" would end the data item of the service request.
    const QString link = QStringLiteral("https://gallery.example/a b?x=1&y=2");
    QTest::newRow("provider source")
        << QStringLiteral("image://qrgen/") + QString::fromLatin1(QUrl::toPercentEncoding(link))
        << link << QString();
    QTest::newRow("provider prefix in capitals")
        << QStringLiteral("IMAGE://QRGEN/hello%20there") << "hello there" << QString();
    // The expected picture is the one rendered from the data item alone, so the rest of the
    // address must not be encoded.
    QTest::newRow("service request with a data item")
        << QStringLiteral("https://qr.example/v1/create?size=300x300&data=")
               + QString::fromLatin1(QUrl::toPercentEncoding(link))
        << link << QString();
    QTest::newRow("bare text") << "plain words"
                               << "plain words" << QString();
    QTest::newRow("empty") << ""
                           << "" << QString();
    QTest::newRow("provider source of nothing") << "image://qrgen/"
                                                << "" << QString();
    QTest::newRow("file: with a relative name")
        << "file:qr.png"
        << ""
        << "renderQrLocalFromUrl: cannot load QR file file:qr.png";
    QTest::newRow("too long to encode") << QString(3000, QLatin1Char('k')) << ""
                                        << "encode failed";
}

void tst_Qr::sources()
{
    QFETCH(QString, source);
    QFETCH(QString, encodes);
    QFETCH(QString, warning);
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    const QImage image = QrRenderer::renderFromSource(source, 512);
    if (encodes.isEmpty()) {
        QVERIFY(image.isNull());
        return;
    }
    QCOMPARE(image, QrRenderer::renderText(encodes, 512));
    // The same picture the provider serves for that text.
    QrImageProvider provider;
    // An invalid QSize asks for no particular size; the provider then falls back to 512, the
    // target used above, so the pictures can be equal.
    QCOMPARE(image, provider.requestImage(QString::fromLatin1(QUrl::toPercentEncoding(encodes)),
                                          nullptr, QSize()));
}

// A picture from a file is not scaled to the target: 37 x 41 stays so although 1000 is asked. The
// space in the name also shows that %20 is decoded.
void tst_Qr::fileSourceReturnedAsLoaded()
{
    const QString path = writeSolid(m_dir.path(), QStringLiteral("my qr.png"), QSize(37, 41),
                                    Qt::magenta);
    const QImage image = QrRenderer::renderFromSource(
        QStringLiteral("file://") + QString(path).replace(' ', QStringLiteral("%20")), 1000);
    QCOMPARE(image.size(), QSize(37, 41));
}

void tst_Qr::sessionCache()
{
    const QString answer = QrRenderer::cacheSessionQr(QStringLiteral("image://qrgen/hello"),
                                                      QStringLiteral("../../evil/session"));
    QVERIFY(answer.startsWith(QLatin1String("file:///")));
    const QString path = QUrl(answer).toLocalFile();
    // The slashes and dots in the session name must not move the file out of the temp folder
    // itself.
    QCOMPARE(QFileInfo(path).absolutePath(), QDir(QDir::tempPath()).absolutePath());
    QCOMPARE(QImageReader(path).size(), QSize(504, 504));
    QFile::remove(path);

    // A source with nothing to encode gives an empty answer and a warning, not a file address.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("failed to generate QR"));
    QCOMPARE(QrRenderer::cacheSessionQr(QStringLiteral("image://qrgen/"), QStringLiteral("s")),
             QString());
}

void tst_Qr::card()
{
    const QImage qr = QrRenderer::renderText(QStringLiteral("https://gallery.example/1"), 700);
    const QString longName = QStringLiteral("Tiệc cưới của Minh và Lan tại nhà hàng Hoa Sen "
                                            "ngày mười bảy tháng mười hai năm hai nghìn");
    // Counts pixels darker than grey 200, so the soft edges of letters count as ink too. QRect's
    // bottom and right are the last row and column inside it, hence the <=.
    auto inkIn = [](const QImage &img, const QRect &r) {
        int dark = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (qGray(img.pixel(x, y)) < 200)
                    ++dark;
        return dark;
    };
    for (const QString &name : {QString(), QStringLiteral("Gala"), longName}) {
        const QImage card = QrCardBuilder::buildCard(qr, name);
        QCOMPARE(card.size(), QSize(1800, 1200));
        // Follows the card's layout: this code has 25 modules, 28 pixels each at 700, so side is
        // 700, left and top are 250, the code starts at x = 330 and the text column runs from 1110
        // to 1740.
        const int side = std::min(qr.width(), 700);
        const int left = (1200 - side) / 2;
        const int top = (1200 - side) / 2;
        // QR code at (L + 80, top), black finder corner, white around it.
        QVERIFY(isDark(card.pixel(left + 80 + 2, top + 2)));
        QVERIFY(!isDark(card.pixel(left + 80 - 3, top + 2)));
        QVERIFY(!isDark(card.pixel(left + 80 + 2, top - 3)));
        // Caption in its 60-pixel band, nothing just above it.
        QVERIFY(inkIn(card, QRect(left + 860, 480, 1740 - left - 860, 60)) > 200);
        QCOMPARE(inkIn(card, QRect(left + 860, 400, 1740 - left - 860, 70)), 0);
        // The name only when given, and never below its 120-pixel band.
        const int nameInk = inkIn(card, QRect(left + 860, 560, 1740 - left - 860, 120));
        QCOMPARE(nameInk > 0, !name.isEmpty());
        QCOMPARE(inkIn(card, QRect(left + 860, 680, 1740 - left - 860, 100)), 0);
    }
}

void tst_Qr::cardFiles()
{
    const QString card = QrCardBuilder::writeCardFile(QStringLiteral("image://qrgen/abc"),
                                                      QStringLiteral("Gala"));
    QVERIFY(QFileInfo(card).fileName().startsWith(QLatin1String("qr_print_")));
    QCOMPARE(QImageReader(card).size(), QSize(1800, 1200));
    QFile::remove(card);

    const QString saved = QrCardBuilder::writeSavedQr(QStringLiteral("hello"),
                                                      QStringLiteral("a/b:c"));
    QVERIFY(!saved.isEmpty());
    QCOMPARE(QFileInfo(saved).absolutePath(), QDir(QrCardBuilder::picturesFolder()).absolutePath());
    QVERIFY(QRegularExpression(QStringLiteral("^QR_a_b_c_\\d{8}_\\d{6}\\.png$"))
                .match(QFileInfo(saved).fileName())
                .hasMatch());
    // Any target from 987 to 1007 gives this side, as 48 x 21 would already be 1008.
    QCOMPARE(QImageReader(saved).size(), QSize(987, 987)); // 47 x 21
    QFile::remove(saved);
}

void tst_Qr::cleanEventName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("clean");
    QTest::newRow("slash and colon") << "a/b:c"
                                     << "a_b_c";
    QTest::newRow("only spaces") << "   "
                                 << "event";
    QTest::newRow("three question marks") << "???"
                                          << "___";
    QTest::newRow("all nine") << "\\/:*?\"<>|"
                              << "_________";
    QTest::newRow("blanks trimmed") << "  Gala 2026 "
                                    << "Gala 2026";
    QTest::newRow("dots stay inside the name") << "../x"
                                               << ".._x";
}

void tst_Qr::cleanEventName()
{
    QFETCH(QString, name);
    QFETCH(QString, clean);
    QCOMPARE(QrCardBuilder::cleanEventName(name), clean);
}

// The QML Image and the text drawn on the card need a GUI application object, which the guiless
// main would not create.
QTEST_MAIN(tst_Qr)
#include "tst_qr.moc"
