#include "printbands.h"

#include <QPainter>

namespace PrintBands {

int largeBand(int dpi)
{
    return qRound(dpi * 3 / 25.4);
}

int smallBand(int dpi)
{
    return qRound(dpi * 1.8 / 25.4);
}

QColor edgeColour(const QImage &image)
{
    if (image.isNull())
        return Qt::white;
    return image.pixelColor(image.width() / 2, 0);
}

namespace {

QImage squeeze(const QImage &source, int n, int limit, const QRect &target, bool keepSource)
{
    if (n <= 0 || n >= limit)
        return source.copy();
    QImage result;
    if (keepSource) {
        result = source.copy();
    } else {
        result = QImage(source.size(), source.format());
        result.fill(edgeColour(source));
    }
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, source, source.rect());
    painter.end();
    return result;
}

} // namespace

QImage addRightBand(const QImage &source, int n)
{
    const int w = source.width(), h = source.height();
    return squeeze(source, n, w, QRect(0, 0, w - n, h), false);
}

QImage addLeftBand(const QImage &source, int n)
{
    const int w = source.width(), h = source.height();
    return squeeze(source, n, w, QRect(n, 0, w - n, h), false);
}

QImage addTopBand(const QImage &source, int n)
{
    const int w = source.width(), h = source.height();
    return squeeze(source, n, h, QRect(0, n, w, h - n), false);
}

QImage addTopBandKeepingEdge(const QImage &source, int n)
{
    const int w = source.width(), h = source.height();
    return squeeze(source, n, h, QRect(0, n, w, h - n), true);
}

QImage addBottomBand(const QImage &source, int n)
{
    const int w = source.width(), h = source.height();
    return squeeze(source, n, h, QRect(0, 0, w, h - n), false);
}

QImage addSheetBands(const QImage &source, int dpi)
{
    const int a = largeBand(dpi);
    const int b = smallBand(dpi);
    if (source.width() > source.height())
        return addRightBand(addBottomBand(addTopBand(source, b), b), a);
    return addRightBand(addLeftBand(addTopBandKeepingEdge(source, a), b), b);
}

} // namespace PrintBands
