#include "papersize.h"

#include "layoutanalyzer.h"

QSize PaperSize::detect(const QSize &imageSize, const QString &resolution,
                        const QString &printerHint)
{
    // The analyser keeps no state; a short-lived one per query is cheap.
    const LayoutAnalyzer analyzer;
    return analyzer.detectPaperSize(imageSize, resolution, printerHint);
}
