#include "papersize.h"

#include "layoutanalyzer.h"

bool PaperSize::isQw410Printer(const QString &printerName)
{
    return LayoutAnalyzer::isQw410Printer(printerName);
}

QSize PaperSize::detect(
    const QSize &imageSize, const QString &resolution, const QString &printerHint)
{
    // The analyser keeps no state; a short-lived one per query is cheap.
    const LayoutAnalyzer analyzer;
    return analyzer.detectPaperSize(imageSize, resolution, printerHint);
}
