#pragma once

#include <QString>

// Printer families that the print paths treat differently, decided from the
// spooler name of the printer. Both tests ignore letter case and a name may
// belong to both families.
namespace PrinterFamily {

// "QW410", "QW-410" or any name containing "410".
inline bool isQw410(const QString &printerName)
{
    return printerName.contains(QLatin1String("QW410"), Qt::CaseInsensitive)
           || printerName.contains(QLatin1String("QW-410"), Qt::CaseInsensitive)
           || printerName.contains(QLatin1String("410"), Qt::CaseInsensitive);
}

// "L8050", "L-8050" or any name containing "8050".
inline bool isL8050(const QString &printerName)
{
    return printerName.contains(QLatin1String("L8050"), Qt::CaseInsensitive)
           || printerName.contains(QLatin1String("L-8050"), Qt::CaseInsensitive)
           || printerName.contains(QLatin1String("8050"), Qt::CaseInsensitive);
}

} // namespace PrinterFamily
