// The filtered composition preview of FilterManager: compose the strip with
// per-photo retouching (reusing the last base strip when its parameters
// match), then apply the chosen filter.

#include "filtermanager.h"

#include "beautyoperations.h"
#include "beautyprocessor.h"
#include "imagecompositor.h"
#include "layoutlibrary.h"
#include "lut3d.h"
#include "lutcache.h"
#include "lookslog.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>

#include <cmath>
#include <cstdio>

namespace {

// An adjustment at or below this value counts as off. Brightness is compared by its absolute value
// because it can be negative.
constexpr float kSwitchThreshold = 0.005f;
constexpr float kSkinMatchTolerance = 0.35f;

// The layout's side file: the path up to its last "." plus ".json".
QString sideFilePath(const QString &layoutPath)
{
    const int dot = layoutPath.lastIndexOf(QLatin1Char('.'));
    // A dot before the last separator belongs to a folder name. In "/a.b/frame" the dot is at 2
    // and the slash at 4, so ".json" is appended to the whole path instead of cutting it to
    // "/a.json". Both kinds of separator are looked for.
    const int slash = std::max(layoutPath.lastIndexOf(QLatin1Char('/')),
                               layoutPath.lastIndexOf(QLatin1Char('\\')));
    if (dot < 0 || dot < slash)
        return layoutPath + QStringLiteral(".json");
    return layoutPath.left(dot) + QStringLiteral(".json");
}

// An unusable side file and one without a "slots" array both give an empty list, which the caller
// treats as a failure.
QVariantList readSlots(const QString &layoutPath)
{
    // A side file whose slots leave the picture is refused and the frame analysed again.
    QJsonObject object;
    if (!LayoutLibrary::readUsableSideFile(layoutPath, &object))
        return QVariantList();
    return object.value(QStringLiteral("slots")).toArray().toVariantList();
}

// Moves source over target in one step where the platform allows it.
bool replaceFile(const QString &source, const QString &target)
{
    // On POSIX systems rename replaces an existing target atomically, so a reader sees either the
    // old or the new file. Where it refuses an existing target, the fallback removes the target
    // first, which leaves a short gap without a file. After a false return callers must not count
    // on the old target still being there.
    if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData())
        == 0) {
        return true;
    }
    QFile::remove(target);
    return QFile::rename(source, target);
}

} // namespace

// All that one request needs, copied into its pool task. The key describes the base strip alone:
// filter and intensity stay outside it because they are applied afterwards, so changing just those
// reuses the composed strip.
struct FilterManager::CompositionJob
{
    QStringList photos;
    QString cubePath; // "" without a filter
    QString layoutPath;
    QVariantList slotList;
    QString baseStripPath;
    // Stays empty without a filter; the base strip is then the result.
    QString outputPath;
    QVariantList transforms;
    bool autoCut = false;
    QString printerHint;
    int generation = 0;
    float intensity = 1.0f;
    PhotoAdjustments adjustments;
    BaseStripCacheKey key;
};

void FilterManager::applyFilterToCompositionAsync(
    const QStringList &photoPaths, const QString &filterId, const QString &layoutPath,
    const QVariantList &transforms, bool autoCut, const QString &printerHint, float intensity,
    bool beautyEnabled, float beautyIntensity, float brightness, const QStringList &skinColors,
    float brighten, float whiten, float beautySharpness)
{
    // Raised before any check: even a request that fails at once makes all
    // earlier requests stale.
    const int generation = ++m_generation;

    // Values of switched-off adjustments are set to fixed numbers because they also go into the
    // cache key. With a beautyIntensity of 0.004 smoothing is off, and intensity 0 and sharpness
    // 0.5 are stored whatever sharpness was sent, so moving that slider does not force a new
    // composite.
    PhotoAdjustments adjust;
    adjust.smoothing = beautyEnabled && beautyIntensity > kSwitchThreshold;
    adjust.brightnessOn = std::fabs(brightness) > kSwitchThreshold;
    // Lightening and whitening depend on closeness to a target colour, and the match weight is 0
    // for an empty list, so they need colours to be on. Smoothing has no such condition: without
    // colours it covers the whole image.
    adjust.lightening = brighten > kSwitchThreshold && !skinColors.isEmpty();
    adjust.whitening = whiten > kSwitchThreshold && !skinColors.isEmpty();
    adjust.beautyIntensity = adjust.smoothing ? beautyIntensity : 0.0f;
    adjust.beautySharpness = adjust.smoothing ? beautySharpness : 0.5f;
    adjust.brighten = adjust.lightening ? brighten : 0.0f;
    adjust.whiten = adjust.whitening ? whiten : 0.0f;
    adjust.brightness = adjust.brightnessOn ? brightness : 0.0f;

    if (!adjust.any() && filterId.isEmpty()) {
        qCWarning(LooksLog::filterManager) << "applyFilterToCompositionAsync: nothing to apply";
        emit filterApplyComplete(false, QString());
        return;
    }

    QString cubePath;
    if (!filterId.isEmpty()) {
        cubePath = cubePathFor(filterId);
        if (cubePath.isEmpty() || !QFile::exists(cubePath)) {
            qCWarning(LooksLog::filterManager) << "Cube not found for filter:" << filterId;
            emit filterApplyComplete(false, QString());
            return;
        }
    }

    const QString localLayout = toLocalPath(layoutPath);
    // Used just for the warning below; readSlots works from the layout path itself.
    const QString sidePath = sideFilePath(localLayout);
    const QVariantList slotList = readSlots(localLayout);
    if (slotList.isEmpty()) {
        qCWarning(LooksLog::filterManager) << "No slots in layout JSON:" << sidePath;
        emit filterApplyComplete(false, QString());
        return;
    }

    QStringList photos;
    for (const QString &path : photoPaths)
        photos.append(QDir::toNativeSeparators(toLocalPath(path)));
    if (photos.isEmpty()) {
        qCWarning(LooksLog::filterManager) << "No photos to filter";
        emit filterApplyComplete(false, QString());
        return;
    }

    // Results go beside the first photo. The base strip has a fixed name there, so a later
    // composite in the same folder replaces it, while filtered pictures get a name with the time
    // in it.
    const QDir folder = QFileInfo(QDir::fromNativeSeparators(photos.first())).absoluteDir();
    CompositionJob job;
    job.baseStripPath = folder.filePath(QStringLiteral("filter_base_strip.jpg"));
    if (!cubePath.isEmpty()) {
        job.outputPath = folder.filePath(
            QStringLiteral("filtered_%1.jpg")
                .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss_zzz"))));
    }
    adjust.skinColors = BeautyOperations::parseSkinColors(skinColors);

    job.key.photos = photos;
    job.key.layoutPath = localLayout;
    job.key.transforms = transforms;
    job.key.autoCut = autoCut;
    job.key.printerHint = printerHint;
    job.key.beautyEnabled = adjust.smoothing;
    job.key.beautyIntensity = adjust.beautyIntensity;
    job.key.beautySharpness = adjust.beautySharpness;
    job.key.brighten = adjust.brighten;
    job.key.whiten = adjust.whiten;
    job.key.skinColors = skinColors;
    job.key.brightness = adjust.brightness;

    job.photos = photos;
    job.cubePath = cubePath;
    job.layoutPath = localLayout;
    job.slotList = slotList;
    job.transforms = transforms;
    job.autoCut = autoCut;
    job.printerHint = printerHint;
    job.generation = generation;
    job.intensity = intensity;
    job.adjustments = adjust;

    // The job is copied into the task. Going through startTask makes the destructor wait for it,
    // which keeps the captured this valid.
    startTask([this, job] { compositionTask(job); });
}

// Runs on a pool thread: load the table, find or compose the base strip, then filter it. A task
// that finds itself stale at one of the checks returns without a signal, leaving the answer to the
// newer request.
void FilterManager::compositionTask(const CompositionJob &job)
{
    const int g = job.generation;
    if (!isCurrent(g))
        return;

    // Loaded before composing, so an unreadable table fails before the expensive step. The shared
    // pointer keeps the table alive until the task ends.
    std::shared_ptr<const LUT3D> table;
    if (!job.cubePath.isEmpty()) {
        table = LutCache::instance().load(job.cubePath);
        if (!table) {
            if (isCurrent(g))
                emit filterApplyComplete(false, QString());
            return;
        }
    }

    QString strip;
    {
        // The key and the path are read under one lock so that they belong to the same rebuild.
        // The file is looked for as well, since it can be deleted while the key still matches.
        // Composing happens outside the lock, so other requests are not held up by it.
        QMutexLocker lock(&m_cacheMutex);
        if (m_cacheKey.matches(job.key) && !m_cachedStripPath.isEmpty()
            && QFile::exists(m_cachedStripPath)) {
            strip = m_cachedStripPath;
            qCDebug(LooksLog::filterManager) << "Base strip cache HIT — skipping composite";
        }
    }

    if (strip.isEmpty()) {
        qCDebug(LooksLog::filterManager) << "Base strip cache MISS — rebuilding composite";
        // Compose under a name of this request's own, so that a superseded
        // rebuild never replaces the strip a newer request has recorded.
        const QFileInfo base(job.baseStripPath);
        const QString temporary =
            base.absoluteDir().filePath(QStringLiteral("filter_base_strip.%1.part.jpg").arg(g));
        const ImageCompositor::PhotoHook hook = job.adjustments.any()
                                                    ? perPhotoAdjust(job.adjustments)
                                                    : ImageCompositor::PhotoHook();
        const bool composed =
            job.autoCut
                ? ImageCompositor::composeRawFiltered(job.photos, job.layoutPath, job.slotList,
                                                      temporary, job.transforms, hook)
                : ImageCompositor::compose(job.photos, job.layoutPath, job.slotList, temporary,
                                           job.transforms, job.printerHint, hook);
        if (!composed) {
            QFile::remove(temporary);
            if (isCurrent(g))
                emit filterApplyComplete(false, QString());
            return;
        }
        {
            // The generation check, the move and the new key form one step under the lock, which
            // keeps the file and the key describing it together. If request 8 has started by the
            // time request 7 gets here, 7 deletes its own temporary file and leaves the cache as
            // it is.
            QMutexLocker lock(&m_cacheMutex);
            if (!isCurrent(g) || !replaceFile(temporary, job.baseStripPath)) {
                // Being superseded and failing to move the file both end here, and just the second
                // is reported. The lock is released first so that a directly connected slot does
                // not run while it is held.
                const bool stale = !isCurrent(g);
                lock.unlock();
                QFile::remove(temporary);
                if (!stale) {
                    qCWarning(LooksLog::filterManager)
                        << "Cannot move the composed strip to" << job.baseStripPath;
                    emit filterApplyComplete(false, QString());
                }
                return;
            }
            m_cacheKey = job.key;
            m_cachedStripPath = job.baseStripPath;
        }
        strip = job.baseStripPath;
    }

    if (!isCurrent(g))
        return;
    // Without a filter the receiver gets the shared base strip itself, which the next rebuild in
    // this folder overwrites.
    if (!table) {
        emit filterApplyComplete(true, strip);
        return;
    }
    // Filter under a name of this request's own as well: two requests started
    // in the same millisecond share an output name, and the stale one must not
    // replace the current one's picture.
    const QFileInfo output(job.outputPath);
    // For generation 7, "filtered_x.jpg" is first written as "filtered_x.7.part.jpg".
    const QString temporary = output.absoluteDir().filePath(
        output.completeBaseName() + QStringLiteral(".%1.part.jpg").arg(g));
    const QString result = applyLutToStrip(strip, *table, job.intensity, temporary);
    if (!isCurrent(g)) {
        QFile::remove(temporary);
        return;
    }
    // No cleanup is needed here: applyLutToStrip removes its output when saving fails.
    if (result.isEmpty()) {
        emit filterApplyComplete(false, QString());
        return;
    }
    if (!replaceFile(temporary, job.outputPath)) {
        QFile::remove(temporary);
        qCWarning(LooksLog::filterManager) << "applyLutToStrip: cannot save to" << job.outputPath;
        emit filterApplyComplete(false, QString());
        return;
    }
    emit filterApplyComplete(true, job.outputPath);
}

// Each step works on the result of the one before. Lightening and whitening select pixels by
// colour, so brightness comes last; shifting the channels earlier would change what they match.
// The settings are captured by value, so the returned function does not depend on the caller's
// object.
std::function<void(QImage &)> FilterManager::perPhotoAdjust(const PhotoAdjustments &adjust)
{
    return [adjust](QImage &image) {
        if (image.isNull())
            return;
        if (adjust.smoothing) {
            BeautyProcessor::applySmoothing(image, adjust.beautyIntensity, adjust.skinColors,
                                            adjust.beautySharpness);
        }
        if (adjust.lightening) {
            BeautyProcessor::lightenMatchingColors(image, adjust.brighten, adjust.skinColors,
                                                   kSkinMatchTolerance);
        }
        if (adjust.whitening) {
            BeautyProcessor::whitenMatchingColors(image, adjust.whiten, adjust.skinColors,
                                                  kSkinMatchTolerance);
        }
        if (adjust.brightnessOn) {
            // The loop reads lines as QRgb and adds to plain colour values, which needs 32-bit
            // pixels that are not premultiplied by alpha.
            if (image.format() != QImage::Format_ARGB32)
                image.convertTo(QImage::Format_ARGB32);
            // The limits are tested on the float because converting one outside the range of int
            // is undefined. The fraction is cut towards zero: 0.5 gives 127.5 and then 127, and
            // -0.5 gives -127.
            const float scaled = 255.0f * adjust.brightness;
            int offset = scaled >= 255.0f ? 255 : (scaled <= -255.0f ? -255 : int(scaled));
            offset = std::clamp(offset, -255, 255);
            for (int y = 0; y < image.height(); ++y) {
                QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb p = line[x];
                    // Channels stop at the ends of the range instead of wrapping: with offset 51,
                    // 230 becomes 255. Alpha is kept.
                    line[x] = qRgba(std::clamp(qRed(p) + offset, 0, 255),
                                    std::clamp(qGreen(p) + offset, 0, 255),
                                    std::clamp(qBlue(p) + offset, 0, 255), qAlpha(p));
                }
            }
        }
    };
}
