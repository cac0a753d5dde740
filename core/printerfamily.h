#pragma once

#include <QString>

// Printer families that composition, printing and the stamps treat
// differently, decided from the spooler name of the printer. This is the one
// rule for the whole program (the pages read it through PrinterConfig): letter
// case and punctuation do not count, so "QW410", "QW-410", "qw 410" and
// "DS_qw410" are one family. A name may belong to both families.
namespace PrinterFamily {

// Letters and digits of the name, upper case.
inline QString normalizedName(const QString &printerName)
{
    QString out;
    out.reserve(printerName.size());
    for (const QChar c : printerName) {
        if (c.isLetterOrNumber())
            out.append(c.toUpper());
    }
    return out;
}

// Any name whose letters and digits hold "410" ("QW410", "QW-410", "qw410").
inline bool isQw410(const QString &printerName)
{
    return normalizedName(printerName).contains(QLatin1String("410"));
}

// Any name whose letters and digits hold "8050" ("L8050", "L-8050").
inline bool isL8050(const QString &printerName)
{
    return normalizedName(printerName).contains(QLatin1String("8050"));
}

} // namespace PrinterFamily
