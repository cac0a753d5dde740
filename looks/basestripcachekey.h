#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

// The parameters that decide the look of a composed base strip. Two requests
// with matching keys can share one strip; the filter and its intensity act
// after the strip and are not part of the key.
struct BaseStripCacheKey
{
    // Float fields closer than this count as unchanged (slider jitter).
    static constexpr float kFloatTolerance = 0.001f;

    QStringList photos;      // local paths, native separators
    QString layoutPath;      // local path
    QVariantList transforms; // SlotTransform maps as the caller gave them
    bool autoCut = false;
    QString printerHint;
    bool beautyEnabled = false;   // effective smoothing switch
    float beautyIntensity = 0.0f; // 0 when smoothing is off
    float beautySharpness = 0.5f; // 0.5 when smoothing is off
    float brighten = 0.0f;        // 0 when lightening is off
    float whiten = 0.0f;          // 0 when whitening is off
    QStringList skinColors;       // as given, unparseable texts included
    float brightness = 0.0f;      // 0 when brightness is off

    bool matches(const BaseStripCacheKey &other) const
    {
        auto near = [](float a, float b) { return qAbs(a - b) < kFloatTolerance; };
        return photos == other.photos && layoutPath == other.layoutPath
               && transforms == other.transforms && autoCut == other.autoCut
               && printerHint == other.printerHint && beautyEnabled == other.beautyEnabled
               && near(beautyIntensity, other.beautyIntensity)
               && near(beautySharpness, other.beautySharpness) && near(brighten, other.brighten)
               && near(whiten, other.whiten) && skinColors == other.skinColors
               && near(brightness, other.brightness);
    }
};
