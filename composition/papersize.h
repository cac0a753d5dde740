#pragma once

#include <QSize>
#include <QString>

// Printer-family rule and paper pixel sizes as composition needs them.
class PaperSize
{
public:
    // True for the QW410 family: the name contains "QW410", "QW-410" or "410"
    // in any letter case.
    static bool isQw410Printer(const QString &printerName);

    // Paper size in pixels for an image of this size at the resolution text
    // ("300dpi" or "600dpi") and printer-name hint; the layout analyser's rule.
    static QSize detect(
        const QSize &imageSize, const QString &resolution, const QString &printerHint);
};
