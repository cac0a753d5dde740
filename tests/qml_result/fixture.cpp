/*
 * Makes test photos and frame layouts, turns strips into print sheets, and reads sheets back to
 * find where the QR code and the date landed on each printed piece. To know where they should be,
 * readPieces() sends a marker strip with the same positions through the same compositor and cuts
 * both sheets alike. The helpers in the unnamed namespace do the cutting, the pixel search and the
 * decoding, the last through the external zbarimg program. Methods that return a path give an
 * empty string on failure.
 */
#include "fixture.h"

#include "eventmanager.h"
#include "imagecompositor.h"
#include "qrrenderer.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QTransform>
#include <QUrl>

QString Fixture::makePhoto(const QString &name, int width, int height, const QString &color,
                           const QString &label)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(color));
    QPainter painter(&image);
    // The frame is a darker shade of the fill and grows with the picture: 15 pixels at a width of
    // 600, never under 2.
    painter.setPen(QPen(QColor(color).darker(180), qMax(2, width / 40)));
    painter.drawRect(image.rect().adjusted(1, 1, -2, -2));
    QFont font;
    // A third of the height, for example 100 pixels at 300. The lower limit also keeps the size
    // above zero, which QFont does not accept.
    font.setPixelSize(qMax(8, height / 3));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(image.rect(), Qt::AlignCenter, label);
    painter.end();
    const QString path = m_dir.filePath(name);
    return image.save(path) ? path : QString();
}

// Each entry of slotRects is a map with x, y, width and height, where a missing key counts as 0.
// Slots are numbered from 1 in the order given.
QString Fixture::makeLayout(const QString &folder, const QString &name, int width, int height,
                            const QVariantList &slotRects, bool withSize)
{
    QDir().mkpath(folder);
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(QStringLiteral("#f4e3c1")));
    QPainter painter(&image);
    painter.setPen(QPen(QColor(QStringLiteral("#8a5a2b")), 6));
    painter.drawRect(image.rect().adjusted(3, 3, -4, -4));
    // In Clear mode the fills below erase down to alpha 0. In the default mode a transparent fill
    // would change nothing and the slots would stay covered. The border is drawn before, so a slot
    // that reaches it cuts through it.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    QJsonArray slotArray;
    int id = 1;
    for (const QVariant &v : slotRects) {
        const QVariantMap m = v.toMap();
        const QRect r(m.value(QStringLiteral("x")).toInt(), m.value(QStringLiteral("y")).toInt(),
                      m.value(QStringLiteral("width")).toInt(),
                      m.value(QStringLiteral("height")).toInt());
        painter.fillRect(r, Qt::transparent);
        slotArray.append(QJsonObject{{QStringLiteral("id"), id++},
                                     {QStringLiteral("x"), r.x()},
                                     {QStringLiteral("y"), r.y()},
                                     {QStringLiteral("width"), r.width()},
                                     {QStringLiteral("height"), r.height()}});
    }
    painter.end();
    const QString png = QDir(folder).filePath(name + QStringLiteral(".png"));
    if (!image.save(png))
        return QString();
    QJsonObject side{{QStringLiteral("slot_count"), slotArray.size()},
                     {QStringLiteral("slots"), slotArray}};
    if (withSize) {
        side.insert(QStringLiteral("width"), width);
        side.insert(QStringLiteral("height"), height);
    }
    QFile json(QDir(folder).filePath(name + QStringLiteral(".json")));
    // The picture is already on disk at this point, so a failure here leaves a PNG without its
    // side file.
    if (!json.open(QIODevice::WriteOnly))
        return QString();
    json.write(QJsonDocument(side).toJson());
    return png;
}

bool Fixture::fileExists(const QString &path) const
{
    const QString local = path.startsWith(QLatin1String("file:")) ? QUrl(path).toLocalFile() : path;
    return QFileInfo::exists(local);
}

QString Fixture::makeBroken(const QString &name)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    // The file exists and can be read but holds no image data, so loading it as a picture fails
    // whatever its name ends in.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write("not a picture") <= 0)
        return QString();
    return path;
}

namespace {

QString localOf(const QString &path)
{
    return path.startsWith(QLatin1String("file:")) ? QUrl(path).toLocalFile() : path;
}

// The pages speak of the QW410 family as a flag; the builders take the family.
PrinterFamily::Families familiesOf(bool qw410)
{
    return qw410 ? PrinterFamily::Qw410 : PrinterFamily::Families();
}

// The pieces of a sheet as the printer cuts it, each upright like the strip:
// QW410 sheets hold three strips turned a quarter turn, stacked sheets of a
// wide strip are cut 84 px above the middle, other two-up sheets in the middle.
QList<QImage> piecesOf(const QImage &sheet, bool cut, bool qw410, int stripW, int stripH)
{
    // An uncut sheet is one single piece.
    if (!cut)
        return {sheet};
    if (qw410) {
        QTransform back;
        // The quarter turn back makes the strips stand side by side. A sheet 1200 wide and 1801
        // high becomes 1801 wide, giving pieces of 600, 600 and 601: the last one takes the
        // remainder of the division.
        back.rotate(-90);
        const QImage canvas = sheet.transformed(back);
        const int w = canvas.width() / 3;
        return {canvas.copy(0, 0, w, canvas.height()), canvas.copy(w, 0, w, canvas.height()),
                canvas.copy(2 * w, 0, canvas.width() - 2 * w, canvas.height())};
    }
    // A strip counts as wide when its width is more than twice its height; the height test
    // prevents a division by zero. An 1800x600 strip has the ratio 3, so a sheet 2400 high is
    // split at 1200 - 84 = 1116 into pieces of 1116 and 1284.
    if (stripH > 0 && double(stripW) / stripH > 2.0) {
        const int split = sheet.height() / 2 - 84;
        return {sheet.copy(0, 0, sheet.width(), split),
                sheet.copy(0, split, sheet.width(), sheet.height() - split)};
    }
    // With an odd width the right piece is one pixel wider, so no column is lost.
    const int split = sheet.width() / 2;
    return {sheet.copy(0, 0, split, sheet.height()),
            sheet.copy(split, 0, sheet.width() - split, sheet.height())};
}

QVariantMap boxMap(const QRect &r)
{
    // An empty map lets a test tell "nothing found" from a box at 0,0.
    if (r.isNull())
        return {};
    return {{QStringLiteral("x"), r.x()},
            {QStringLiteral("y"), r.y()},
            {QStringLiteral("w"), r.width()},
            {QStringLiteral("h"), r.height()}};
}

// Bounding box of the pixels that pass the test, outside `skip` and, when
// given, inside `within`; rows and columns with fewer than two such pixels
// (JPEG noise) do not count.
template <typename Test>
QRect boxOf(const QImage &image, Test test, const QRect &skip = QRect(),
            const QRect &within = QRect())
{
    // With one known format each scan line can be read as QRgb values, whatever format the file
    // had.
    const QImage img = image.convertToFormat(QImage::Format_RGB32);
    QVector<int> rows(img.height()), cols(img.width());
    for (int y = 0; y < img.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            // A null rectangle means no restriction, for `skip` as well as for `within`.
            if (!skip.isNull() && skip.contains(x, y))
                continue;
            if (!within.isNull() && !within.contains(x, y))
                continue;
            if (test(line[x])) {
                ++rows[y];
                ++cols[x];
            }
        }
    }
    int top = -1, bottom = -1, left = -1, right = -1;
    // Rows and columns are judged separately by their counts. A 6x6 dot adds 6 to each row and
    // column it touches and is found; a line one pixel wide adds only 1 to each row, so it gives
    // no box at all.
    for (int y = 0; y < rows.size(); ++y)
        if (rows[y] >= 2) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    for (int x = 0; x < cols.size(); ++x)
        if (cols[x] >= 2) {
            if (left < 0)
                left = x;
            right = x;
        }
    if (top < 0 || left < 0)
        return QRect();
    // Both corners belong to the rectangle: left 10 and right 15 make a width of 6.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

bool isWhite(QRgb c)
{
    // The limit leaves room for JPEG noise, yet the marker strip's background #c0d8f0 fails it
    // with a red of 192.
    return qRed(c) >= 225 && qGreen(c) >= 225 && qBlue(c) >= 225;
}

bool isDark(QRgb c)
{
    // All three channels must be low, so a strong pure colour such as bright red does not count as
    // dark.
    return qRed(c) < 90 && qGreen(c) < 90 && qBlue(c) < 90;
}

// What zbarimg reads in a picture ("" when nothing).
QString decode(const QImage &piece, const QString &path)
{
    piece.save(path);
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), path});
    // This is also false when zbarimg could not be started. The text differs from an empty result,
    // so a tool problem is not mistaken for a piece without a code.
    if (!zbar.waitForFinished(kZbarCutOffMs))
        return QStringLiteral("<zbarimg did not finish>");
    QByteArray out = zbar.readAllStandardOutput();
    // Only the final line break is removed; with several codes in the picture, the breaks between
    // them remain.
    if (out.endsWith('\n'))
        out.chop(1);
    return QString::fromUtf8(out);
}

} // namespace

QString Fixture::makeFlat(const QString &name, int width, int height, const QString &color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(color));
    const QString path = m_dir.filePath(name);
    return image.save(path) ? path : QString();
}

QVariantMap Fixture::imageSize(const QString &path) const
{
    // A picture that cannot be loaded reports 0 by 0.
    const QImage image(localOf(path));
    return {{QStringLiteral("width"), image.width()}, {QStringLiteral("height"), image.height()}};
}

bool Fixture::saveCopy(const QString &path, const QString &target) const
{
    // The format is fixed, so the copy is a PNG whatever the target's ending says. An unreadable
    // source makes the save fail and returns false.
    return QImage(localOf(path)).save(target, "PNG");
}

QString Fixture::buildCutSheet(const QString &stripPath, bool qw410)
{
    const QImage strip(localOf(stripPath));
    if (strip.isNull())
        return QString();
    const QImage sheet = ImageCompositor::composeCutCanvasFromStrip(strip, familiesOf(qw410));
    // The counter is shared with buildSideBySide() and goes up with each sheet, so a later sheet
    // does not overwrite an earlier one of this fixture.
    const QString path = m_dir.filePath(QStringLiteral("sheet_%1.jpg").arg(++m_serial));
    return sheet.save(path, "JPG", 95) ? path : QString();
}

QString Fixture::buildSideBySide(const QString &stripPath)
{
    const QImage strip(localOf(stripPath));
    if (strip.isNull())
        return QString();
    // The background colour is taken from the strip itself, so the sheet is composed with a
    // matching colour.
    const QImage sheet = ImageCompositor::composeSideBySide(
        strip, ImageCompositor::detectBackgroundColor(strip), 30, 0, 0);
    const QString path = m_dir.filePath(QStringLiteral("pair_%1.jpg").arg(++m_serial));
    return sheet.save(path, "JPG", 95) ? path : QString();
}

// Returns one map per printed piece with the decoded text, the boxes found and the boxes expected,
// in the piece's own pixels. An unreadable sheet gives an empty list. With `halves` the sheet is
// split down its middle, and `cut` and `qw410` then affect only the marker sheet.
QVariantList Fixture::readPieces(const QString &sheetPath, bool cut, bool qw410, bool halves,
                                 int stripWidth, int stripHeight, const QString &qrSource,
                                 const QVariantMap &qrRect, const QVariantMap &dateCentre,
                                 bool nearMarks)
{
    const QImage sheet(localOf(sheetPath));
    if (sheet.isNull())
        return {};
    // The marker strip: light like the test strips, the same QR drawn into
    // the box the page showed and a dark dot at the date's centre.
    QImage marker(stripWidth, stripHeight, QImage::Format_RGB32);
    marker.fill(QColor(QStringLiteral("#c0d8f0")));
    QPainter painter(&marker);
    // Without a "size" entry this is 0 and the marker gets no QR code.
    const int side = qRound(qrRect.value(QStringLiteral("size")).toDouble());
    if (side > 0) {
        // The quiet zone is added before scaling, so `side` covers the code together with its
        // light border, which is what the white search measures.
        const QImage qr =
            QrRenderer::withQuietZone(EventManager::renderQrLocalFromUrl(qrSource, 512))
                .scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // The position is cut to whole pixels while the size is rounded: x 10.7 draws at 10, but a
        // size of 99.6 becomes 100.
        painter.drawImage(int(qrRect.value(QStringLiteral("x")).toDouble()),
                          int(qrRect.value(QStringLiteral("y")).toDouble()), qr);
    }
    if (!dateCentre.isEmpty())
        painter.fillRect(qRound(dateCentre.value(QStringLiteral("x")).toDouble()) - 3,
                         qRound(dateCentre.value(QStringLiteral("y")).toDouble()) - 3, 6, 6,
                         Qt::black);
    painter.end();
    // Going through the same composition moves and scales the marks just as it does those of a
    // real strip.
    const QImage markerSheet =
        cut ? ImageCompositor::composeCutCanvasFromStrip(marker, familiesOf(qw410)) : marker;
    const QList<QImage> printed =
        halves ? QList<QImage>{sheet.copy(0, 0, sheet.width() / 2, sheet.height()),
                               sheet.copy(sheet.width() / 2, 0, sheet.width() - sheet.width() / 2,
                                          sheet.height())}
               : piecesOf(sheet, cut, qw410, stripWidth, stripHeight);
    // With `halves`, each half is compared with a whole marker sheet, not with half of one.
    const QList<QImage> expected = halves
                                       ? QList<QImage>{markerSheet, markerSheet}
                                       : piecesOf(markerSheet, cut, qw410, stripWidth, stripHeight);
    QVariantList out;
    for (int i = 0; i < printed.size(); ++i) {
        const QImage &piece = printed.at(i);
        const QString text = decode(piece, m_dir.filePath(QStringLiteral("piece_%1.png").arg(i)));
        QRect expectedQr, expectedDate;
        if (i < expected.size()) {
            expectedQr = boxOf(expected.at(i), isWhite);
            // The dark search must leave out the QR code, whose modules are dark as well. A box
            // 200 wide is widened by 200 / 20 + 1 = 11 on each side, so that the dot is what
            // remains to be found.
            const int r = expectedQr.width() / 20 + 1;
            expectedDate = boxOf(expected.at(i), isDark,
                                 expectedQr.isNull() ? QRect() : expectedQr.adjusted(-r, -r, r, r));
        }
        // On real photos light and dark parts of the pictures are not stamps:
        // look only around the places the marks have on the marker sheet.
        QRect qrArea, dateArea;
        // The area reaches half the code's width beyond it on each side: 200 wide becomes 400,
        // clipped to the piece. If the marker shows no code, the area stays null and the whole
        // piece is searched.
        if (nearMarks && !expectedQr.isNull()) {
            const int m = expectedQr.width() / 2;
            qrArea = expectedQr.adjusted(-m, -m, m, m) & piece.rect();
        }
        if (nearMarks && !expectedDate.isNull()) {
            // The dot gives only the date's centre, not how wide its text is, so the band spans
            // the full width. For a 600x1800 piece it reaches 60 pixels above and below that
            // centre.
            const int m = qMin(piece.width(), piece.height()) / 10;
            const int y = expectedDate.center().y();
            dateArea = QRect(0, y - m, piece.width(), 2 * m) & piece.rect();
        }
        const QRect qr = boxOf(piece, isWhite, QRect(), qrArea);
        // the QR's dark rim: about one module outside its light modules
        const int reach = qr.width() / 20 + 1;
        // If no white box was found, nothing is left out of the dark search.
        const QRect skip = qr.isNull() ? QRect() : qr.adjusted(-reach, -reach, reach, reach);
        // The text is decoded from the whole piece; `nearMarks` narrows only the two boxes.
        QVariantMap row{{QStringLiteral("qr"), text},
                        {QStringLiteral("qrBox"), boxMap(qr)},
                        {QStringLiteral("dateBox"), boxMap(boxOf(piece, isDark, skip, dateArea))},
                        {QStringLiteral("width"), piece.width()},
                        {QStringLiteral("height"), piece.height()},
                        {QStringLiteral("sheetWidth"), sheet.width()},
                        {QStringLiteral("sheetHeight"), sheet.height()},
                        {QStringLiteral("markerSheetWidth"), markerSheet.width()},
                        {QStringLiteral("markerSheetHeight"), markerSheet.height()}};
        if (i < expected.size()) {
            row.insert(QStringLiteral("expectedQr"), boxMap(expectedQr));
            row.insert(QStringLiteral("expectedDate"), boxMap(expectedDate));
        }
        out.append(row);
    }
    return out;
}
