/*
 * Each image operation decodes a file from disk, works on that copy in memory and reports failure
 * as an empty string. The two retouching ones pass the pixels through BeautyProcessor and save a
 * JPEG under a new timestamped name in the input's folder. The strip and colour-picker calls
 * normalise their path themselves, while the preview uses its path and strengths as given, so its
 * caller prepares them first.
 */
#include "beautyoperations.h"

#include "apppaths.h"
#include "beautyprocessor.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <algorithm>

namespace {

constexpr int kJpegQuality = 92;

// trunc(extent * rel), limited to extent - 1, then raised to 0.
int pixelIndex(int extent, float rel)
{
    const float position = float(extent) * rel;
    // Written negated so that NaN lands here too. With extent 100, rel 1.0 gives 100, which is not
    // below 99, so the result is 99.
    if (!(position < float(extent - 1)))
        return position != position ? 0 : std::max(extent - 1, 0); // NaN reads as 0
    if (!(position > 0.0f))
        return 0;
    // Position now lies strictly between 0 and extent - 1, so the cast cannot overflow: 100 *
    // 0.257 gives 25.
    return int(position);
}

} // namespace

float BeautyOperations::clampUnit(float value)
{
    if (value > 1.0f)
        return 1.0f;
    if (!(value > 0.0f))
        return 0.0f;
    return value;
}

QString BeautyOperations::normalizePath(const QString &urlOrPath)
{
    return QDir::toNativeSeparators(AppPaths::toLocalPath(urlOrPath));
}

QList<QColor> BeautyOperations::parseSkinColors(const QStringList &texts)
{
    QList<QColor> colors;
    for (const QString &text : texts) {
        if (QColor::isValidColorName(text))
            colors.append(QColor::fromString(text));
    }
    // An empty result is meaningful: smoothing then covers the whole picture, while lightening and
    // whitening are skipped.
    return colors;
}

QString BeautyOperations::timestampedSibling(const QString &localInput, const QString &prefix)
{
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss_zzz"));
    return QFileInfo(QFileInfo(localInput).absoluteFilePath())
        .absoluteDir()
        .filePath(prefix + stamp + QStringLiteral(".jpg"));
}

QString BeautyOperations::renderPreview(const QString &localPath, float intensity,
                                        const QList<QColor> &skinColors, float brighten,
                                        float whiten, float sharpness)
{
    QImage image(localPath);
    if (image.isNull())
        return QString();
    BeautyProcessor::applySmoothing(image, intensity, skinColors, sharpness);
    // Runs after smoothing, so colours are matched on the smoothed pixels; whitening in turn
    // matches the lightened ones. Reordering changes the output.
    if (brighten > BeautyProcessor::kMinIntensity && !skinColors.isEmpty())
        BeautyProcessor::lightenMatchingColors(image, brighten, skinColors, kMatchTolerance);
    if (whiten > BeautyProcessor::kMinIntensity && !skinColors.isEmpty())
        BeautyProcessor::whitenMatchingColors(image, whiten, skinColors, kMatchTolerance);
    const QString output = timestampedSibling(localPath, QStringLiteral("beauty_preview_"));
    if (!image.save(output, "JPG", kJpegQuality))
        return QString();
    return output;
}

QString BeautyOperations::beautifyStrip(const QString &stripPath, float intensity)
{
    const QString localPath = normalizePath(stripPath);
    QImage image(localPath);
    if (image.isNull())
        return QString();
    // Above 1 the blend's share of the original pixel would turn negative, hence the clamp. At 0
    // the blur does nothing, yet a new file is still written.
    BeautyProcessor::skinBlur(image, clampUnit(intensity));
    const QString output = timestampedSibling(localPath, QStringLiteral("beauty_strip_"));
    if (!image.save(output, "JPG", kJpegQuality))
        return QString();
    return output;
}

QString BeautyOperations::sampleImageColor(const QString &imagePath, float relX, float relY)
{
    const QImage image(normalizePath(imagePath));
    if (image.isNull())
        return QString();
    const int x = pixelIndex(image.width(), relX);
    const int y = pixelIndex(image.height(), relY);
    // pixel() needs coordinates inside the image, which pixelIndex ensures for a non-null one.
    const QRgb pixel = image.pixel(x, y);
    return QColor::fromRgb(qRed(pixel), qGreen(pixel), qBlue(pixel)).name();
}
