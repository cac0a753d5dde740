/*
 * Cleans up the path texts and file URLs that composition receives, names output files beside
 * their source, and reads and writes the pictures. Nothing is kept between calls except Qt's
 * process-wide decode limit, which read raises before it decodes. headerSize finds a picture's
 * dimensions without decoding it, and fittedSize turns such dimensions into the size to show it
 * at. Failures come back as a null image, an invalid size or false, and nothing is logged here.
 */
#include "imagefiles.h"

#include "apppaths.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// "file:///" followed by a drive letter is a Windows path; any other rest is
// an absolute path whose leading slash belongs to it.
QString afterTripleSlash(const QString &text)
{
    const QString rest = text.mid(8);
    if (rest.size() >= 2 && rest.at(1) == QLatin1Char(':') && rest.at(0).isLetter())
        return rest;
    return QLatin1Char('/') + rest;
}

} // namespace

QString ImageFiles::stripTripleSlashUrl(const QString &text)
{
    if (text.startsWith(QLatin1String("file:///")))
        return afterTripleSlash(text);
    return text;
}

QString ImageFiles::stripFileUrl(const QString &text)
{
    if (text.startsWith(QLatin1String("file:///")))
        return afterTripleSlash(text);
    if (text.startsWith(QLatin1String("file://")))
        return text.mid(7);
    return text;
}

QString ImageFiles::overlaySourcePath(const QString &text)
{
    const QString decoded = QUrl::fromPercentEncoding(stripFileUrl(text).toUtf8());
    return QDir::toNativeSeparators(decoded);
}

QString ImageFiles::besideSource(const QString &sourcePath, const QString &marker,
                                 const QString &defaultSuffix)
{
    const QFileInfo info(sourcePath);
    QString suffix = info.suffix();
    if (suffix.isEmpty())
        suffix = defaultSuffix;
    // Only the last suffix is split off, and the marker brings the dot: "/p/a.b.jpg" with "_stk."
    // gives "/p/a.b_stk.jpg".
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + marker + suffix;
}

QString ImageFiles::fileUrl(const QString &path)
{
    if (path.isEmpty())
        return QString();
    return AppPaths::toFileUrl(QDir::fromNativeSeparators(path));
}

void ImageFiles::ensureAllocationLimit()
{
    // Qt refuses to decode pictures above 128 MB by default. Raise the limit
    // once for the process, never lowering one the program set higher.
    static const bool raised = [] {
        if (QImageReader::allocationLimit() < kAllocationLimitMB)
            QImageReader::setAllocationLimit(kAllocationLimitMB);
        return true;
    }();
    Q_UNUSED(raised)
}

QImage ImageFiles::read(const QString &path)
{
    ensureAllocationLimit();
    QImageReader reader(path);
    return reader.read();
}

bool ImageFiles::writeImage(const QImage &image, const QString &path, const QByteArray &format,
                            int quality)
{
    if (image.isNull())
        return false;
    QByteArray fmt = format;
    if (fmt.isEmpty())
        fmt = QFileInfo(path).suffix().toLower().toLatin1();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&file, fmt);
    writer.setQuality(quality);
    if (!writer.write(image)) {
        // Makes the save file drop its temporary copy, so whatever stood at path before stays as
        // it was.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QSize ImageFiles::fittedSize(const QSize &natural, const QSizeF &box)
{
    // The box tests are negated so that a NaN side, which fails every comparison, is refused as
    // well.
    if (!natural.isValid() || natural.isEmpty() || !(box.width() >= 1.0) || !(box.height() >= 1.0))
        return QSize();
    const double scale =
        std::min({box.width() / natural.width(), box.height() / natural.height(), 1.0});
    // Rounded up: the decode never comes out smaller than the place it is shown in.
    const auto side = [scale](int n) {
        // The 1e-9 keeps floating-point noise from adding a pixel to an exact result. For 1000x333
        // in a 100x100 box the scale is 0.1, which gives 100x34.
        return std::max(1, int(std::min(std::ceil(n * scale - 1e-9), double(n))));
    };
    return QSize(side(natural.width()), side(natural.height()));
}

QSize ImageFiles::headerSize(const QString &pathOrUrl)
{
    const QString path = AppPaths::toLocalPath(pathOrUrl);
    if (path.isEmpty())
        return QSize();
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    return reader.size();
}

int ImageFiles::roundPixels(double value)
{
    if (std::isnan(value))
        return 0;
    const double r = std::round(value); // half away from zero
    // Compared as doubles before the cast, because converting an out-of-range double to int is
    // undefined; infinities end up here too.
    if (r >= double(INT_MAX))
        return INT_MAX;
    if (r <= double(INT_MIN))
        return INT_MIN;
    return int(r);
}

int ImageFiles::truncPixels(double value)
{
    if (std::isnan(value))
        return 0;
    // Drops the fraction towards zero: -2.7 gives -2, where roundPixels gives -3.
    const double r = std::trunc(value);
    if (r >= double(INT_MAX))
        return INT_MAX;
    if (r <= double(INT_MIN))
        return INT_MIN;
    return int(r);
}
