#pragma once

#include "printerfamily.h"

#include <QImage>
#include <QString>

// Burns the session's gallery QR code into a finished picture: one code on a
// whole picture, two placed freely on a cut canvas, or one per strip of a
// multi-strip sheet. Each writes "<base>_qr.<suffix>" (JPEG 95) beside the
// source and returns its file URL, or imagePath unchanged on any failure.
class QrOverlay
{
public:
    static QString applySingle(const QString &imagePath, const QString &qrUrl, double xNorm,
                               double yNorm, double sizeNorm);
    static QString applyForCut(const QString &imagePath, const QString &qrUrl, double x1Norm,
                               double y1Norm, double size1Norm, double x2Norm, double y2Norm,
                               double size2Norm);
    static QString applyForNStrips(const QString &imagePath, const QString &qrUrl, double xNorm,
                                   double yNorm, double sizeNorm, int n, bool vertical);

    // The same stamps drawn on a picture in memory; false (and a log line) when
    // the code cannot be made, the picture then unchanged.
    static bool stampSingle(QImage &image, const QString &qrUrl, double xNorm, double yNorm,
                            double sizeNorm);
    static bool stampNStrips(QImage &image, const QString &qrUrl, double xNorm, double yNorm,
                             double sizeNorm, int n, bool vertical);
    // "<base>_qr.<suffix>" beside the source: where the stamped copy is written.
    static QString outputPathFor(const QString &sourcePath);

    struct AsyncResult
    {
        QString path; // the answer's URL (imagePath on failure)
        bool success = false;
        QString cutPath; // plain path of the cut sheet, "qw410cut" only
    };
    // The worker part of the asynchronous overlay ("2h", "2v", "qw410cut",
    // anything else: single).
    static AsyncResult runJob(const QString &imagePath, const QString &qrUrl, const QString &mode,
                              double xNorm, double yNorm, double sizeNorm,
                              const QString &finalFolder, PrinterFamily::Families families);

    static constexpr int kJpegQuality = 95;
};
