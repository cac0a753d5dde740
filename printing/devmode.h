#pragma once

#include <QByteArray>
#include <QSize>
#include <QSizeF>
#include <QPoint>
#include <QString>

// The driver settings record (the platform's DEVMODE) as plain bytes: the
// public fields at their fixed offsets, followed by the driver's private part.
// The print paths edit the buffer the driver hands out; the simulated and CUPS
// drivers read it back to lay out the page. Everything is little-endian.
namespace DevMode {

constexpr int kPublicSize = 220;        // size of the public record
constexpr int kOffsetSize = 68;         // dmSize (16 bits)
constexpr int kOffsetDriverExtra = 70;  // dmDriverExtra (16 bits)
constexpr int kOffsetFields = 72;       // dmFields (32 bits)
constexpr int kOffsetOrientation = 76;  // dmOrientation (16 bits)
constexpr int kOffsetPaperLength = 80;  // dmPaperLength (16 bits, tenths of a millimetre)
constexpr int kOffsetPaperWidth = 82;   // dmPaperWidth (16 bits, tenths of a millimetre)
constexpr int kOffsetCopies = 86;       // dmCopies (16 bits)
constexpr int kOffsetPrintQuality = 90; // dmPrintQuality (16 bits)
constexpr int kOffsetYResolution = 96;  // dmYResolution (16 bits)

constexpr quint32 kFieldOrientation = 0x1;
constexpr quint32 kFieldPaperLength = 0x4;
constexpr quint32 kFieldPaperWidth = 0x8;
constexpr quint32 kFieldCopies = 0x100;
constexpr quint32 kFieldPrintQuality = 0x400;
constexpr quint32 kFieldYResolution = 0x2000;
constexpr qint16 kPortrait = 1;
constexpr qint16 kLandscape = 2;

// The word that opens the private part of the photo drivers, and the distance
// (in 32-bit words, counted from the word before it) of their cut switch.
constexpr quint32 kSignature = 0x4D534654;
constexpr int kCutWordOffset = 30;

quint16 read16(const QByteArray &buffer, int offset);
quint32 read32(const QByteArray &buffer, int offset);
void write16(QByteArray &buffer, int offset, quint16 value);
void write32(QByteArray &buffer, int offset, quint32 value);

// Index of the first signature word, or -1.
int signatureWord(const QByteArray &buffer);
// The cut word as the driver sees it: 1 or 0, or -1 when the record has none.
int cutWord(const QByteArray &buffer);
// Asks for one document printed `copies` times (dmCopies) on paper of the
// given size in inches, either way round (dmPaperWidth and dmPaperLength,
// the short and the long edge); an empty size leaves the driver's paper.
void setCopiesAndPaper(QByteArray &buffer, int copies, const QSizeF &paperInches);

} // namespace DevMode

// How a simulated photo printer driver lays out its page: its default record
// and the physical page it makes of an edited record. The drivers of the
// QW410 and L8050 families use the orientation field as written; the other
// photo drivers (RX1/620S class) are "inverted": their landscape setting gives
// a portrait page, because their paper is defined as a landscape 6x4 sheet.
struct DriverPage
{
    QSize canvas;  // physical page in device pixels
    QPoint offset; // physical offset of the printable area
    int dpi = 300;
    bool landscapeSetting = false; // the record's orientation field
    int cut = -1;                  // the private cut word, -1 when missing
    int copies = 1;                // times the document is printed (dmCopies)
};

class DriverModel
{
public:
    explicit DriverModel(const QString &printerName = QString(), bool withSignature = true);

    bool invertedOrientation() const { return m_inverted; }
    QByteArray defaultRecord() const;
    DriverPage pageFor(const QByteArray &record) const;

    // Paper of every simulated photo printer: 4 x 6 inches, unless the record
    // asks for another size (6 x 8 inches, for instance).
    static constexpr int kShortInches = 4;
    static constexpr int kLongInches = 6;

private:
    QString m_printerName;
    bool m_inverted = true;
    bool m_withSignature = true;
};
