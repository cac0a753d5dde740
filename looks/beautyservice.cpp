/*
 * Takes retouching requests, clamps and converts preview arguments on the calling thread and
 * leaves the pixel work to BeautyOperations. A preview runs on the global pool and comes back as a
 * queued signal, while strip softening and colour sampling run to the end on the calling thread
 * and return their result directly. The shorter preview overloads fill in defaults and lead to the
 * full one, so clamping and path handling sit in one place.
 */
#include "beautyservice.h"

#include "apppaths.h"
#include "beautyoperations.h"

#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

BeautyService::BeautyService(QObject *parent)
    : QObject(parent)
{
}

void BeautyService::applyBeautyPreviewAsync(const QString &imagePath, float intensity,
                                            const QStringList &skinColors, float brighten,
                                            float whiten, float sharpness)
{
    // Everything the job needs is worked out here and captured by value, so the worker never reads
    // the caller's arguments.
    const float clampedIntensity = BeautyOperations::clampUnit(intensity);
    const float clampedBrighten = BeautyOperations::clampUnit(brighten);
    const float clampedWhiten = BeautyOperations::clampUnit(whiten);
    const float clampedSharpness = BeautyOperations::clampUnit(sharpness);
    const QString localPath = BeautyOperations::normalizePath(imagePath);
    const QList<QColor> colors = BeautyOperations::parseSkinColors(skinColors);

    // The emission is queued to this object's thread; a guarded pointer keeps
    // a job that outlives the service (tests, shutdown) from touching it.
    QPointer<BeautyService> self(this);
    // Requests carry no number and are not cancelled: two quick calls both run, and their answers
    // come in the order the jobs finish.
    QThreadPool::globalInstance()->start([self, localPath, clampedIntensity, colors,
                                          clampedBrighten, clampedWhiten, clampedSharpness] {
        const QString output = BeautyOperations::renderPreview(
            localPath, clampedIntensity, colors, clampedBrighten, clampedWhiten, clampedSharpness);
        // An empty output skips the URL conversion and is still announced, so a failed render gets
        // an answer too.
        const QString url = output.isEmpty() ? QString() : AppPaths::toFileUrl(output);
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, url] {
                if (self)
                    emit self->beautyPreviewReady(url);
            },
            Qt::QueuedConnection);
    });
}

void BeautyService::applyBeautyPreviewAsync(const QString &imagePath, float intensity,
                                            const QStringList &skinColors, float brighten,
                                            float whiten)
{
    applyBeautyPreviewAsync(imagePath, intensity, skinColors, brighten, whiten,
                            BeautyOperations::kDefaultSharpness);
}

void BeautyService::applyBeautyPreviewAsync(const QString &imagePath, float intensity,
                                            const QStringList &skinColors, float brighten)
{
    applyBeautyPreviewAsync(imagePath, intensity, skinColors, brighten, 0.0f,
                            BeautyOperations::kDefaultSharpness);
}

void BeautyService::applyBeautyPreviewAsync(const QString &imagePath, float intensity,
                                            const QStringList &skinColors)
{
    applyBeautyPreviewAsync(imagePath, intensity, skinColors, 0.0f, 0.0f,
                            BeautyOperations::kDefaultSharpness);
}

void BeautyService::applyBeautyPreviewAsync(const QString &imagePath, float intensity)
{
    applyBeautyPreviewAsync(imagePath, intensity, QStringList(), 0.0f, 0.0f,
                            BeautyOperations::kDefaultSharpness);
}

// Blocks the caller until the strip is done. The intensity is passed on as given, without the
// clamping of the preview path.
QString BeautyService::applyBeautyToStrip(const QString &stripPath, float intensity)
{
    return BeautyOperations::beautifyStrip(stripPath, intensity);
}

QString BeautyService::sampleImageColor(const QString &imagePath, float relX, float relY)
{
    return BeautyOperations::sampleImageColor(imagePath, relX, relY);
}
