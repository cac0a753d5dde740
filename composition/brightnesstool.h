#pragma once

#include <QString>

// Measures how light a region of a picture is and lightens or darkens whole
// finished pictures.
class BrightnessTool
{
public:
    // Mean luma (0.299 R + 0.587 G + 0.114 B) / 255 over a step-4 grid of the
    // region centred at (xNorm, yNorm) of size (wNorm, hNorm); 0.5 when
    // nothing can be measured.
    static double sampleRegion(const QString &imagePath, double xNorm, double yNorm, double wNorm,
                               double hNorm);

    // Adds trunc(brightness x 255) to every channel and writes
    // "<base>_bright.<suffix>"; returns its file URL or stripPath unchanged.
    static QString applyToStrip(const QString &stripPath, float brightness);

    static constexpr int kSampleStep = 4;
};
