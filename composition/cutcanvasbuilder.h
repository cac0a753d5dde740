#pragma once

#include "printerfamily.h"

#include <QImage>
#include <QString>

// Turns a finished strip on disk into the cut sheet of the printer family.
class CutCanvasBuilder
{
public:
    // Writes "collage_cut_<stamp>.jpg" (JPEG 100) into outputFolder, or beside
    // the strip when it is empty; returns the sheet's plain path or "".
    static QString composeCutCanvas(const QString &stripPath, const QString &outputFolder,
                                    PrinterFamily::Families families);
    // The strip at the size it has inside its cut sheet
    // (ImageCompositor::printStripSize), written beside it as
    // "<base>_print.jpg" (JPEG 95), so stamps are drawn at print size; the
    // strip's own path when it is no larger than that. "" when it cannot be
    // read or the copy cannot be written. decoded, when given, gets the copy's
    // pixels as they were before they were encoded (left alone when the strip's
    // own path is returned).
    static QString printSizeStrip(const QString &stripPath, PrinterFamily::Families families,
                                  QImage *decoded = nullptr);
    static constexpr int kJpegQuality = 100;
    static constexpr int kPrintStripQuality = 95;
};
