#include "shotimageprovider.h"

#include "apppaths.h"
#include "jpegslotdecoder.h"

#include <QImageReader>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

// The size covering `asked` with the picture's aspect, never larger than the picture; one side
// asked (the other 0) is matched alone; nothing asked gives the picture's size.
QSize coverSize(const QSize &picture, const QSize &asked)
{
    if (picture.isEmpty() || (asked.width() < 1 && asked.height() < 1))
        return picture;
    double ratio = 0.0;
    if (asked.width() >= 1)
        ratio = double(asked.width()) / picture.width();
    if (asked.height() >= 1)
        ratio = std::max(ratio, double(asked.height()) / picture.height());
    if (ratio >= 1.0)
        return picture;
    return QSize(std::max(1, int(std::lround(picture.width() * ratio))),
                 std::max(1, int(std::lround(picture.height() * ratio))));
}

} // namespace

ShotImageProvider::ShotImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image,
                          QQmlImageProviderBase::ForceAsynchronousImageLoading)
{
}

QImage ShotImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    const QString path = QUrl::fromPercentEncoding(id.toUtf8());
    QSize full;
    QImage picture;
    if (!path.isEmpty()) {
        // What the asked size needs of the full picture, once its size is known.
        const QSize header = QImageReader(path).size();
        const QSize least = header.isValid() ? coverSize(header, requestedSize) : requestedSize;
        picture = JpegSlotDecoder::keptCovering(path, least, &full);
        if (picture.isNull())
            picture = JpegSlotDecoder::decodeCovering(path, least, &full);
        if (picture.isNull()) {
            QImageReader reader(path);
            reader.setDecideFormatFromContent(true);
            full = reader.size();
            if (full.isValid())
                reader.setScaledSize(coverSize(full, requestedSize));
            picture = reader.read();
        }
    }
    if (picture.isNull())
        return QImage();
    const QSize target = coverSize(full.isValid() ? full : picture.size(), requestedSize);
    if (target != picture.size())
        picture = picture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (size)
        *size = picture.size();
    return picture;
}

QString ShotImageProvider::sourceFor(const QString &pathOrUrl)
{
    const QString path = AppPaths::toLocalPath(pathOrUrl);
    if (path.isEmpty())
        return QString();
    // Percent-encoded but for the slashes: the engine's messages still name the file.
    return QStringLiteral("image://shot/")
           + QString::fromLatin1(QUrl::toPercentEncoding(path, QByteArrayLiteral("/")));
}

QString ShotImages::source(const QString &pathOrUrl) const
{
    return ShotImageProvider::sourceFor(pathOrUrl);
}
