#pragma once

#include "datetimeoverlay.h"
#include "printerfamily.h"

#include <QImage>
#include <QString>

#include <functional>

// What a print press asks for: the picture (the print-size strip of a cut
// sheet, or the collage), the stamps the guest placed on it, and whether a cut
// sheet is built from the stamped picture.
struct PrintSheetRequest
{
    QString imagePath;
    QImage decoded;   // imagePath's pixels when they are already in memory
    QString qrSource; // empty: no QR code
    QString qrMode;   // "2h", "2v", anything else: one code
    double qrX = 0.0;
    double qrY = 0.0;
    double qrSize = 0.0;
    bool dateTime = false;
    DateTimeOverlayRequest dateTimeRequest; // its imagePath is not used
    // "": the stamped picture is printed; "cut": the cut sheet is built from
    // the stamped strip (from nothing when no stamp took: the collage is the
    // sheet); "strip": the sheet is built in any case.
    QString sheet;
    QString sheetFolder; // "" = beside the picture
    PrinterFamily::Families families;
};

struct PrintSheetResult
{
    QString path; // plain path of the page's picture; "" = print the collage as it is
    bool qrFailed = false;
    bool dateTimeFailed = false;
    bool sheetFailed = false;
    QImage image; // the page's picture (null when path is "")
    // Writes the files the step-by-step overlays write (the "_qr" and "_dt"
    // copies, the "collage_cut" sheet), with the same names and contents;
    // empty when there is nothing (left) to write.
    std::function<void()> writeFiles;
};

// The QR and date-time stamps and the cut sheet of one print, made on pixels
// in memory in one job: the same drawing as QrOverlay, DateTimeOverlay and
// CutCanvasBuilder, without each step writing a JPEG that the next one decodes
// again. The page's picture is handed on in memory; its files are written by
// writeFiles, so that they can follow the page instead of going before it.
class PrintSheetJob
{
public:
    static PrintSheetResult run(const PrintSheetRequest &request);
};
