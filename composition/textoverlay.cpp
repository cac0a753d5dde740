/*
 * Draws text items onto a strip image and saves the result as a new file beside the one it read.
 * Positions and font size are fractions of the strip, so the same items fit any resolution. Items
 * are drawn in list order, so a later one covers an earlier one. When the image cannot be loaded
 * or saved, the caller gets its own path back and the reason is logged.
 */
#include "textoverlay.h"

#include "imagefiles.h"
#include "compositionlog.h"

#include <QColor>
#include <QDebug>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace {

// Counted in strip widths or heights: text may sit off the strip, but its coordinates stay
// bounded.
constexpr double kMaxPosition = 16.0;
// A font taller than the strip shows nothing useful and costs a huge glyph.
constexpr double kMaxFontSize = 1.0;

// The fallback serves a missing key and a NaN or infinite value; a text that is no number reads as
// 0 instead. The limit holds on both sides: -3 with limit 1 gives -1.
double number(const QVariantMap &map, const char *key, double fallback, double limit)
{
    const double value = map.value(QLatin1String(key), fallback).toDouble();
    if (!std::isfinite(value))
        return fallback;
    return std::clamp(value, -limit, limit);
}

} // namespace

QString TextOverlay::apply(const QString &stripPath, const QVariantList &texts)
{
    // Only an empty list returns here. A list whose items all have empty text still goes on to
    // write a new file.
    if (texts.isEmpty())
        return stripPath;
    const QString path = ImageFiles::overlaySourcePath(stripPath);
    QImage strip = ImageFiles::read(path);
    if (strip.isNull()) {
        qCWarning(CompositionLog::eventManager).noquote()
            << "applyTextOverlaysToStrip: cannot load strip" << path;
        return stripPath;
    }
    // QPainter cannot draw on every image format, indexed ones for example, so the strip is first
    // brought to one it supports.
    strip = strip.convertToFormat(QImage::Format_ARGB32);
    const int w = strip.width();
    const int h = strip.height();

    QPainter painter(&strip);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    for (const QVariant &element : texts) {
        // An element that is not a map gives an empty map, hence an empty text, and is skipped
        // below.
        const QVariantMap map = element.toMap();
        QString text = map.value(QStringLiteral("text")).toString();
        if (text.isEmpty())
            continue;
        // One line: line breaks become spaces.
        for (QChar &c : text) {
            if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator
                || c == QChar::ParagraphSeparator)
                c = QLatin1Char(' ');
        }
        const QString family =
            map.value(QStringLiteral("fontFamily"), QStringLiteral("Arial")).toString();
        const double fontSize = number(map, "fontSize", 0.06, kMaxFontSize);
        const QString colorHex =
            map.value(QStringLiteral("colorHex"), QStringLiteral("#ffffff")).toString();
        const double xNorm = number(map, "xNorm", 0.5, kMaxPosition);
        const double yNorm = number(map, "yNorm", 0.5, kMaxPosition);
        const double rotDeg = number(map, "rotDeg", 0.0, 1e9);
        const bool bold = map.value(QStringLiteral("bold"), false).toBool();
        const bool italic = map.value(QStringLiteral("italic"), false).toBool();

        // On a strip 1800 pixels high, 0.06 gives about 108 pixels. Zero and negative sizes end at
        // kMinPixelSize, as setPixelSize() needs a positive value.
        const int pixelSize = std::max(kMinPixelSize, ImageFiles::roundPixels(fontSize * h));
        QFont font(family);
        font.setWeight(bold ? QFont::Bold : QFont::Normal);
        font.setItalic(italic);
        font.setPixelSize(pixelSize);
        painter.setFont(font);
        // A missing colour is white by the default above, but one that cannot be parsed is drawn
        // black.
        const QColor colour = QColor::fromString(colorHex);
        painter.setPen(colour.isValid() ? colour : QColor(Qt::black));

        // Paired with restore() below; without it each item's shift and rotation would add to the
        // next one's.
        painter.save();
        // The origin moves to the item's position before rotating, so the text turns about its own
        // position and not the strip's corner.
        painter.translate(xNorm * w, yNorm * h);
        if (std::fabs(rotDeg) > 1e-12)
            painter.rotate(rotDeg);
        const QRect bounds = QFontMetrics(font).boundingRect(text);
        // The y given to drawText() is the baseline, so a quarter of the height downwards roughly
        // centres the text. Bounds of 200 x 40 start at (-100, 10).
        painter.drawText(QPointF(-bounds.width() * 0.5, bounds.height() * 0.25), text);
        painter.restore();
    }
    // Drawing must be finished before the image is written.
    painter.end();

    const QString output = ImageFiles::besideSource(path, QStringLiteral("_txt."),
                                                    QStringLiteral("jpg"));
    if (!ImageFiles::writeImage(strip, output, QByteArray(), 100)) {
        qCWarning(CompositionLog::eventManager).noquote()
            << "applyTextOverlaysToStrip: failed to save" << output;
        return stripPath;
    }
    return ImageFiles::fileUrl(output);
}
