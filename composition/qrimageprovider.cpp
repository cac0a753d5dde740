/*
 * Turns the percent-encoded id of an image request into a QR picture, with a one-pixel white
 * picture standing in when the text is empty or cannot be encoded, so the caller does not get a
 * null image.
 */
#include "qrimageprovider.h"

#include "qrrenderer.h"

#include <QUrl>

QrImageProvider::QrImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

QImage QrImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    const QString text = QUrl::fromPercentEncoding(id.toUtf8());
    // The requested width decides, then the height, then the default.
    int side = kDefaultSide;
    if (requestedSize.width() >= 1)
        side = requestedSize.width();
    else if (requestedSize.height() >= 1)
        side = requestedSize.height();

    QImage image;
    if (!text.isEmpty())
        image = QrRenderer::renderText(text, side);
    if (image.isNull()) {
        // A white pixel: shows as nothing on the light QR cards of the pages.
        image = QImage(1, 1, QImage::Format_ARGB32);
        image.fill(Qt::white);
    }
    // Reports the real size, which may differ from the request: 512 with 29 modules gives 493.
    if (size)
        *size = image.size();
    return image;
}
