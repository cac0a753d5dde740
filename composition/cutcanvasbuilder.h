#pragma once

#include "printerfamily.h"

#include <QString>

// Turns a finished strip on disk into the cut sheet of the printer family.
class CutCanvasBuilder
{
public:
    // Writes "collage_cut_<stamp>.jpg" (JPEG 100) into outputFolder, or beside
    // the strip when it is empty; returns the sheet's plain path or "".
    static QString composeCutCanvas(const QString &stripPath, const QString &outputFolder,
                                    PrinterFamily::Families families);
    static constexpr int kJpegQuality = 100;
};
