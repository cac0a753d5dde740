/*
 * Draws one line of time and date on each strip of a sheet, either on a picture in memory or on a
 * file that is read, stamped and saved as a copy. The sheet is first divided into equal strips;
 * the font size and the anchor are fractions of one strip, so every copy of the line sits at the
 * same place within its own strip. The painted area is worked out before drawing starts, which
 * lets a caller keep the old pixels of that area.
 */
#include "datetimeoverlay.h"

#include "imagefiles.h"
#include "compositionlog.h"

#include <QColor>
#include <QDebug>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kTwoStackShrink = 179;
constexpr int kTwoStackMargin = 71;

// Non-finite values are caught first because clamp would let NaN through. The limit of 16 strip
// sizes still permits positions outside the strip, but keeps the product small enough for the
// conversion to int.
double safeNorm(double value, double fallback)
{
    if (!std::isfinite(value))
        return fallback;
    return std::clamp(value, -16.0, 16.0);
}

// A colour text that does not parse draws white, like the default stamp.
QColor parseColour(const QString &text)
{
    const QColor colour = QColor::fromString(text);
    return colour.isValid() ? colour : QColor(Qt::white);
}

} // namespace

QVector<QPoint> DateTimeOverlay::stripOrigins(const QSize &sheet, int numStrips, bool vertical,
                                              QSize *stripSize)
{
    // Zero or negative counts become one strip, which also keeps the divisions below from dividing
    // by zero.
    const int n = numStrips >= 1 ? numStrips : 1;
    const int w = sheet.width();
    const int h = sheet.height();
    QVector<QPoint> origins;
    if (!vertical) {
        *stripSize = QSize(w / n, h);
        // Integer division leaves spare columns at the right edge: 2480 pixels in 3 strips give a
        // width of 826, origins 0, 826 and 1652, and 2 columns unused.
        for (int i = 0; i < n; ++i)
            origins.append(QPoint(i * (w / n), 0));
    } else if (numStrips == 2) {
        // Two stacked strips are not plain halves. With a sheet height of 2480, each strip is 1240
        // - 179 = 1061 high and they start at 71 and 2480 - 71 - 1061 = 1348, leaving 71 rows free
        // at the top and the bottom.
        const int stripH = h / 2 - kTwoStackShrink;
        *stripSize = QSize(w, stripH);
        origins = {QPoint(0, kTwoStackMargin), QPoint(0, h - kTwoStackMargin - stripH)};
    } else {
        *stripSize = QSize(w, h / n);
        for (int i = 0; i < n; ++i)
            origins.append(QPoint(0, i * (h / n)));
    }
    return origins;
}

int DateTimeOverlay::pixelSize(double fontSizeNorm, int stripHeight)
{
    // A fraction of 0.03 on a strip 3688 high is 110.64, so 111 pixels. Non-finite, zero and
    // negative fractions all end at the minimum size.
    const double norm = std::isfinite(fontSizeNorm) ? std::clamp(fontSizeNorm, -1.0, 1.0) : 0.0;
    return std::max(kMinPixelSize, ImageFiles::roundPixels(norm * stripHeight));
}

QRect DateTimeOverlay::stamp(QImage &image, const DateTimeOverlayRequest &r, QImage *before)
{
    QSize strip;
    const QVector<QPoint> origins = stripOrigins(image.size(), r.numStrips, r.stripsVertical,
                                                 &strip);
    QFont font(QStringLiteral("Arial"));
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    // Set in pixels, not points, so the text does not depend on the resolution stored in the
    // picture.
    font.setPixelSize(pixelSize(r.fontSizeNorm, strip.height()));
    const QFontMetrics metrics(font);

    struct Segment
    {
        QString text;
        QColor colour;
    };
    const QColor time = parseColour(r.colorTime);
    const QColor day = parseColour(r.colorDay);
    const QColor month = parseColour(r.colorMonth);
    // Each separator takes the colour of the part before it, and the dash that of the time. With
    // "/" as separator the pieces read as "00:00 - 01/01/2000".
    const Segment segments[] = {
        {r.timeStr, time},
        {QStringLiteral(" - "), time},
        {r.dayStr, day},
        {r.separator, day},
        {r.monthStr, month},
        {r.separator, month},
        {r.yearStr, parseColour(r.colorYear)},
    };
    int total = 0;
    for (const Segment &s : segments)
        total += metrics.horizontalAdvance(s.text);
    // Shifts the line left by half its width so that it is centred on the anchor. The width is the
    // sum of the separate advances, the same steps the drawing loops take, so measured and drawn
    // lines agree.
    const int start = -(total / 2);
    const int anchorX = ImageFiles::truncPixels(strip.width() * safeNorm(r.xNorm, 0.5));
    const int anchorY = ImageFiles::truncPixels(strip.height() * safeNorm(r.yNorm, 0.9));
    // Glyphs may reach past their advances and the line's ascent and descent
    // (side bearings, antialiased edges): the area counted as painted is
    // padded by half the pixel size on every side.
    const int pad = std::max(4, font.pixelSize() / 2);

    QRect painted;
    for (const QPoint &origin : origins) {
        const int x0 = origin.x() + anchorX + start;
        const int y = origin.y() + anchorY;
        // The anchor is the baseline, so the box reaches up by the ascent and down by the descent,
        // with room for the shadow. Uniting the boxes also takes in the space between strips.
        painted |= QRect(x0, y - metrics.ascent(), total + kShadowOffset,
                         metrics.ascent() + metrics.descent() + kShadowOffset)
                       .adjusted(-pad, -pad, pad, pad);
    }
    painted &= image.rect();
    // Has to happen before the painter draws, as the old pixels are overwritten afterwards.
    if (before)
        *before = image.copy(painted);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setFont(font);
    for (const QPoint &origin : origins) {
        const int x0 = origin.x() + anchorX + start;
        const int y = origin.y() + anchorY;
        // The whole shadow line is drawn before any coloured text; drawn piece by piece, the
        // shadow of one part could darken the end of the part before it.
        painter.setPen(QColor(0, 0, 0, kShadowAlpha));
        int x = x0;
        for (const Segment &s : segments) {
            painter.drawText(QPoint(x + kShadowOffset, y + kShadowOffset), s.text);
            x += metrics.horizontalAdvance(s.text);
        }
        x = x0;
        for (const Segment &s : segments) {
            painter.setPen(s.colour);
            painter.drawText(QPoint(x, y), s.text);
            x += metrics.horizontalAdvance(s.text);
        }
    }
    painter.end();
    return painted;
}

QString DateTimeOverlay::outputPathFor(const QString &sourcePath)
{
    return ImageFiles::besideSource(sourcePath, QStringLiteral("_dt."), QStringLiteral("jpg"));
}

DateTimeOverlay::Result DateTimeOverlay::apply(const DateTimeOverlayRequest &r)
{
    Result result;
    // Preset to the caller's own path, so each early return hands back the unstamped picture with
    // success still false.
    result.path = r.imagePath;
    const QString path = ImageFiles::overlaySourcePath(r.imagePath);
    QImage image = ImageFiles::read(path);
    if (image.isNull()) {
        qCWarning(CompositionLog::eventManager).noquote()
            << "applyDateTimeOverlayAsync: cannot load" << path;
        return result;
    }
    // Gives the painter a 32-bit format whatever the file held; it cannot draw on indexed
    // pictures, for example.
    image = image.convertToFormat(QImage::Format_ARGB32);
    stamp(image, r);

    const QString output = outputPathFor(path);
    if (!ImageFiles::writeImage(image, output, QByteArray(), kJpegQuality)) {
        qCWarning(CompositionLog::eventManager).noquote()
            << "applyDateTimeOverlayAsync: failed to save" << output;
        return result;
    }
    result.path = ImageFiles::fileUrl(output);
    result.success = true;
    return result;
}
