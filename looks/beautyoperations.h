#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

// The work behind the event manager's beauty operations: the retouched
// preview of one photo, the softened strip and the colour picker. All
// static; the preview render is safe on any thread (it touches no shared
// state), the others run on the caller's thread.
class BeautyOperations
{
public:
    // Tolerance the callers give to lighten and whiten.
    static constexpr float kMatchTolerance = 0.35f;
    // Preview defaults for arguments the UI leaves out.
    static constexpr float kDefaultSharpness = 0.35f;

    // Above 1 becomes 1; not above 0 (NaN included) becomes 0.
    static float clampUnit(float value);
    // A "file:" URL or a plain path to a local path with native separators.
    static QString normalizePath(const QString &urlOrPath);
    // Texts that name a colour ("#rrggbb", named colours), in order; others dropped.
    static QList<QColor> parseSkinColors(const QStringList &texts);
    // Name of an output beside the input: prefix + local time + ".jpg".
    static QString timestampedSibling(const QString &localInput, const QString &prefix);

    // Smooths, lightens and whitens a copy of the photo and writes
    // "beauty_preview_<time>.jpg" beside it. Arguments already clamped and
    // parsed. Returns the written file's local path, or "".
    static QString renderPreview(const QString &localPath, float intensity,
                                 const QList<QColor> &skinColors, float brighten, float whiten,
                                 float sharpness);
    // Softens the whole strip and writes "beauty_strip_<time>.jpg" beside
    // it. Returns the plain path, or "".
    static QString beautifyStrip(const QString &stripPath, float intensity);
    // "#rrggbb" of the pixel at the relative position, or "".
    static QString sampleImageColor(const QString &imagePath, float relX, float relY);
};
