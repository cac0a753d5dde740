/*
 * Draws a list of stickers onto a strip picture in memory and saves the result as a JPEG beside
 * the source. Stickers are painted in list order, so later ones cover earlier ones. One that
 * cannot be read is skipped, and the file is written even if none was drawn; an empty list, an
 * unreadable strip or a failed save gives back the path passed in.
 */
#include "stickeroverlay.h"

#include "imagefiles.h"
#include "compositionlog.h"

#include <QDebug>
#include <QImage>
#include <QPainter>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace {

// Values beyond these are off the strip anyway; holding them keeps a broken
// record from asking for a sticker bigger than memory or a NaN transform.
constexpr double kMaxPosition = 16.0;
constexpr int kMaxSideFactor = 2; // times the strip's longer side

// The fallback serves a missing key and NaN or infinity; a value with no numeric form converts to
// 0 instead.
double number(const QVariantMap &map, const char *key, double fallback, double limit)
{
    const double value = map.value(QLatin1String(key), fallback).toDouble();
    if (!std::isfinite(value))
        return fallback;
    return std::clamp(value, -limit, limit);
}

} // namespace

QString StickerOverlay::apply(const QString &stripPath, const QVariantList &stickers)
{
    if (stickers.isEmpty())
        return stripPath;
    const QString path = ImageFiles::overlaySourcePath(stripPath);
    QImage strip = ImageFiles::read(path);
    if (strip.isNull()) {
        qCWarning(CompositionLog::eventManager).noquote()
            << "applyStickersToStrip: cannot load strip" << path;
        return stripPath;
    }
    strip = strip.convertToFormat(QImage::Format_ARGB32);
    const int w = strip.width();
    const int h = strip.height();
    const int maxSide = kMaxSideFactor * std::max(w, h);

    QPainter painter(&strip);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    for (const QVariant &element : stickers) {
        const QVariantMap map = element.toMap();
        const QString stickerPath =
            ImageFiles::overlaySourcePath(map.value(QStringLiteral("path")).toString());
        QImage sticker = ImageFiles::read(stickerPath);
        if (sticker.isNull()) {
            qCWarning(CompositionLog::eventManager).noquote()
                << "applyStickersToStrip: skip missing sticker" << stickerPath;
            continue;
        }
        sticker = sticker.convertToFormat(QImage::Format_ARGB32);
        const double xNorm = number(map, "xNorm", 0.5, kMaxPosition);
        const double yNorm = number(map, "yNorm", 0.5, kMaxPosition);
        const double wNorm = number(map, "wNorm", 0.2, kMaxPosition);
        const double rotDeg = number(map, "rotDeg", 0.0, 1e9);
        // The width is a share of the strip's width and the height follows the sticker's aspect:
        // 0.2 of a 1200-pixel strip is 240, and a 500x250 sticker then gets 120. The lower bound
        // of 1 covers zero and negative widths.
        const int tw = std::clamp(ImageFiles::roundPixels(wNorm * w), 1, maxSide);
        const int th = std::clamp(
            ImageFiles::roundPixels(double(tw) * sticker.height() / sticker.width()), 1, maxSide);
        const QImage scaled = sticker.scaled(tw, th, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        painter.save();
        // Moving the origin first makes the rotation turn the sticker about its centre, which is
        // the point xNorm and yNorm give.
        painter.translate(xNorm * w, yNorm * h);
        if (std::fabs(rotDeg) > 1e-12)
            painter.rotate(rotDeg);
        // Centred by the real scaled size, which can be below tw by th when a side was clamped and
        // the aspect kept.
        painter.drawImage(QPointF(-scaled.width() * 0.5, -scaled.height() * 0.5), scaled);
        painter.restore();
    }
    painter.end();

    const QString output = ImageFiles::besideSource(path, QStringLiteral("_stk."),
                                                    QStringLiteral("jpg"));
    if (!ImageFiles::writeImage(strip, output, QByteArray(), 100)) {
        qCWarning(CompositionLog::eventManager).noquote()
            << "applyStickersToStrip: failed to save" << output;
        return stripPath;
    }
    return ImageFiles::fileUrl(output);
}
