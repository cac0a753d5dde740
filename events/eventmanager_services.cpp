// EventManager's published operations that belong to other subsystems: each
// forwards, in one line, to that subsystem's service, which holds the work.
// The names stay on EventManager because the UI documents and the bridge call
// them there.

#include "eventmanager.h"

#include "beautyservice.h"

// ---------------------------------------------------------------------------
// Looks

void EventManager::applyBeautyPreviewAsync(const QString &imagePath, float intensity,
                                           const QStringList &skinColors, float brighten,
                                           float whiten, float sharpness)
{
    m_beautyService->applyBeautyPreviewAsync(imagePath, intensity, skinColors, brighten, whiten,
                                             sharpness);
}

void EventManager::applyBeautyPreviewAsync(const QString &imagePath, float intensity,
                                           const QStringList &skinColors, float brighten,
                                           float whiten)
{
    m_beautyService->applyBeautyPreviewAsync(imagePath, intensity, skinColors, brighten, whiten);
}

void EventManager::applyBeautyPreviewAsync(const QString &imagePath, float intensity,
                                           const QStringList &skinColors, float brighten)
{
    m_beautyService->applyBeautyPreviewAsync(imagePath, intensity, skinColors, brighten);
}

void EventManager::applyBeautyPreviewAsync(const QString &imagePath, float intensity,
                                           const QStringList &skinColors)
{
    m_beautyService->applyBeautyPreviewAsync(imagePath, intensity, skinColors);
}

void EventManager::applyBeautyPreviewAsync(const QString &imagePath, float intensity)
{
    m_beautyService->applyBeautyPreviewAsync(imagePath, intensity);
}

QString EventManager::applyBeautyToStrip(const QString &stripPath, float intensity)
{
    return m_beautyService->applyBeautyToStrip(stripPath, intensity);
}

QString EventManager::sampleImageColor(const QString &imagePath, float relX, float relY)
{
    return m_beautyService->sampleImageColor(imagePath, relX, relY);
}
