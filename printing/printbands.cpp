#include "printbands.h"

#include "pixelbufferpool.h"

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

QImage addSheetBands(const QImage &source, int dpi, QImage::Format format)
{
    if (format == QImage::Format_Invalid)
        format = source.format();
    if (source.isNull())
        return source.convertToFormat(format);
    const int w = source.width(), h = source.height();
    // A band that a single squeeze would leave out leaves it out here too.
    auto band = [](int n, int side) { return n <= 0 || n >= side ? 0 : n; };
    const double W = w, H = h;
    // A sheet-sized buffer kept from the last page (or prepared before the first): a fresh
    // one costs a page fault per page at its first touch.
    QImage result = PixelBufferPool::image(source.size(), format);
    if (result.isNull())
        return QImage();
    result.fill(edgeColour(source));
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (w > h) {
        // Top band b, then bottom band b (squeezing the top one to b(h-b)/h),
        // then the large band a at the right.
        const int a = band(largeBand(dpi), w);
        const int b = band(smallBand(dpi), h);
        const double top = b * (H - b) / H;
        const double height = (H - b) * (H - b) / H;
        painter.drawImage(QRectF(0, top, w - a, height), source, QRectF(source.rect()));
    } else {
        // The large band at the top keeps the source's own top rows; then the
        // left and right bands b, the left one squeezed to b(w-b)/w.
        const int a = band(largeBand(dpi), h);
        const int b = band(smallBand(dpi), w);
        const double left = b * (W - b) / W;
        const double width = (W - b) * (W - b) / W;
        if (a > 0)
            painter.drawImage(QRectF(left, 0, width, a), source, QRectF(0, 0, w, a));
        painter.drawImage(QRectF(left, a, width, h - a), source, QRectF(source.rect()));
    }
    painter.end();
    return result;
}

} // namespace PrintBands
