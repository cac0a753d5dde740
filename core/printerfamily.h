#pragma once

#include <QFlags>
#include <QRegularExpression>
#include <QString>

// Printer families that composition, printing and the stamps treat
// differently, decided from the spooler name of the printer. This is the one
// rule for the whole program (the pages read it through PrinterConfig): a name
// belongs to a family when it holds the family's name itself, in any letter
// case, with nothing, spaces or hyphens between its letters and its digits
// ("QW410", "QW-410", "qw 410", "DNP_QW410 on host"), and its digits are not
// the start of a longer number ("QW4100" is not a QW410). Digits alone never
// decide: "DS-RX1 on 192.168.4.10" and "RX1 driver v4.1.0" are no QW410 and
// "DS-RX1 10.0.80.50" no L8050. A name may belong to both families, so the
// value passed around is a set of families (`Families`), empty for every
// other printer.
namespace PrinterFamily {

enum Family {
    Qw410 = 0x1,
    L8050 = 0x2,
};
Q_DECLARE_FLAGS(Families, Family)

// "QW410", "QW-410", "qw 410".
inline bool isQw410(const QString &printerName)
{
    static const QRegularExpression rule(QStringLiteral("QW[ -]*410(?![0-9])"),
                                         QRegularExpression::CaseInsensitiveOption);
    return rule.match(printerName).hasMatch();
}

// "L8050", "L-8050", "l 8050"; the L is not the end of a longer word.
inline bool isL8050(const QString &printerName)
{
    static const QRegularExpression rule(QStringLiteral("(?<![A-Z])L[ -]*8050(?![0-9])"),
                                         QRegularExpression::CaseInsensitiveOption);
    return rule.match(printerName).hasMatch();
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
