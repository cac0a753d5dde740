#include "papersize.h"

bool PaperSize::isQw410Printer(const QString &printerName)
{
    return printerName.contains(QLatin1String("QW410"), Qt::CaseInsensitive)
           || printerName.contains(QLatin1String("QW-410"), Qt::CaseInsensitive)
           || printerName.contains(QLatin1String("410"), Qt::CaseInsensitive);
}

QSize PaperSize::detect(const QSize &imageSize, const QString &resolution,
                        const QString &printerHint)
{
    const double aspect = imageSize.height() == 0
                              ? 1.0
                              : double(imageSize.width()) / double(imageSize.height());
    if (isQw410Printer(printerHint)) {
        if (aspect <= 0.38)
            return QSize(600, 1800);
        if (aspect <= 0.58)
            return QSize(600, 1200);
        if (aspect > 1.0)
            return QSize(1800, 1200);
        return QSize(1200, 1800);
    }
    const bool dpi600 = resolution == QLatin1String("600dpi");
    if (aspect <= 0.45)
        return dpi600 ? QSize(1181, 3543) : QSize(591, 1772);
    if (aspect <= 1.1)
        return dpi600 ? QSize(2362, 3543) : QSize(1181, 1772);
    if (aspect <= 2.0)
        return dpi600 ? QSize(3543, 2362) : QSize(1772, 1181);
    return dpi600 ? QSize(3543, 1181) : QSize(1772, 591);
}
