#pragma once

#include <QFlags>
#include <QString>

// Printer families that composition, printing and the stamps treat
// differently, decided from the spooler name of the printer. This is the one
// rule for the whole program (the pages read it through PrinterConfig): letter
// case and punctuation do not count, so "QW410", "QW-410", "qw 410" and
// "DS_qw410" are one family. A name may belong to both families, so the value
// passed around is a set of families (`Families`), empty for every other
// printer.
namespace PrinterFamily {

enum Family {
    Qw410 = 0x1,
    L8050 = 0x2,
};
Q_DECLARE_FLAGS(Families, Family)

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

// Every family the printer of that spooler name belongs to.
inline Families of(const QString &printerName)
{
    Families families;
    if (isQw410(printerName))
        families |= Qw410;
    if (isL8050(printerName))
        families |= L8050;
    return families;
}

} // namespace PrinterFamily

Q_DECLARE_OPERATORS_FOR_FLAGS(PrinterFamily::Families)
