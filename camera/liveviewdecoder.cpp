#include "liveviewdecoder.h"

namespace LiveViewDecoder {

QImage decode(const QByteArray &jpeg)
{
    QImage image;
    if (jpeg.isEmpty() || !image.loadFromData(jpeg, "JPG"))
        return {};
    return image;
}

QImage prepare(const QImage &frame, int maxWidth, bool mirror)
{
    QImage image = frame;
    if (maxWidth >= 1 && image.width() > maxWidth) {
        const int height = int(qint64(image.height()) * maxWidth / image.width());
        image = image.scaled(maxWidth, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    if (mirror)
        image.mirror(true, false);
    return image;
}

} // namespace LiveViewDecoder
