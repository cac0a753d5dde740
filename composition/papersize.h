#pragma once

#include <QSize>
#include <QString>

// Paper pixel sizes as composition needs them.
class PaperSize
{
public:
    // Paper size in pixels for an image of this size at the resolution text
    // ("300dpi" or "600dpi") and printer-name hint; the layout analyser's rule.
    static QSize detect(const QSize &imageSize, const QString &resolution,
                        const QString &printerHint);
};
