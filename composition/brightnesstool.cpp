/*
 * Reads a picture from disk and either measures its lightness or shifts it pixel by pixel, keeping
 * no state between calls. Sampling writes nothing and falls back to a neutral 0.5; the strip
 * adjustment saves a new picture beside its source and answers with that file's URL. A failure
 * reaches the caller only as the fallback value or as the path it passed in.
 */
#include "brightnesstool.h"

#include "imagefiles.h"

#include <QDebug>
#include <QImage>

#include <algorithm>
#include <cmath>

double BrightnessTool::sampleRegion(const QString &imagePath, double xNorm, double yNorm,
                                    double wNorm, double hNorm)
{
    constexpr double kUnknown = 0.5;
    if (!std::isfinite(xNorm) || !std::isfinite(yNorm) || !std::isfinite(wNorm)
        || !std::isfinite(hNorm))
        return kUnknown;
    QImage image = ImageFiles::read(ImageFiles::overlaySourcePath(imagePath));
    if (image.isNull())
        return kUnknown;
    image = image.convertToFormat(QImage::Format_RGB32);
    const int w = image.width();
    const int h = image.height();
    const double a = wNorm * 0.5;
    const double b = hNorm * 0.5;
    // Clamped to the picture, so a region hanging over an edge is measured by its visible part.
    // With w = 800, xNorm = 0.5 and wNorm = 0.25 the columns run from 300 to 500, which is 51
    // samples at step 4.
    const int x0 = std::max(0, ImageFiles::truncPixels((xNorm - a) * w));
    const int x1 = std::min(w - 1, ImageFiles::truncPixels((xNorm + a) * w));
    const int y0 = std::max(0, ImageFiles::truncPixels((yNorm - b) * h));
    const int y1 = std::min(h - 1, ImageFiles::truncPixels((yNorm + b) * h));
    if (x0 >= x1 || y0 >= y1)
        return kUnknown;
    double sum = 0.0;
    int count = 0;
    for (int y = y0; y <= y1; y += kSampleStep) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = x0; x <= x1; x += kSampleStep) {
            const QRgb p = line[x];
            sum += (0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p)) / 255.0;
            ++count;
        }
    }
    return count > 0 ? sum / count : kUnknown;
}

QString BrightnessTool::applyToStrip(const QString &stripPath, float brightness)
{
    if (!std::isfinite(brightness) || std::fabs(brightness) < 0.01f)
        return stripPath;
    QString path = ImageFiles::stripFileUrl(stripPath);
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QImage image = ImageFiles::read(path);
    if (image.isNull()) {
        qWarning().noquote() << "applyBrightnessToStrip: cannot load" << path;
        return stripPath;
    }
    // Unpremultiplied ARGB lets the shift act on the plain colour values while alpha is carried
    // over.
    image = image.convertToFormat(QImage::Format_ARGB32);
    // Clamped while still a float, because converting an out-of-range float to int is undefined. A
    // brightness of 0.1 gives 25.5, hence a delta of 25.
    const float scaled = std::trunc(brightness * 255.0f);
    const int delta = int(std::clamp(scaled, -255.0f, 255.0f));
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            line[x] = qRgba(std::clamp(qRed(p) + delta, 0, 255),
                            std::clamp(qGreen(p) + delta, 0, 255),
                            std::clamp(qBlue(p) + delta, 0, 255), qAlpha(p));
        }
    }
    const QString output = ImageFiles::besideSource(path, QStringLiteral("_bright."),
                                                    QStringLiteral("jpg"));
    if (!ImageFiles::writeImage(image, output, QByteArray(), 95)) {
        qWarning().noquote() << "applyBrightnessToStrip: save failed" << output;
        return stripPath;
    }
    return ImageFiles::fileUrl(output);
}
