/*
 * Reads and edits a printer driver's settings record as raw little-endian bytes, and works out the
 * page a simulated photo driver would make of it. DriverModel::defaultRecord builds a starting
 * record, setCopiesAndPaper edits one, and DriverModel::pageFor turns the result into a page. The
 * flags word links these steps: pageFor uses resolution, paper size and copies only where their
 * flags are set, but reads orientation and the cut word without one.
 */
#include "devmode.h"

#include "printerfamily.h"

#include <QtEndian>

namespace DevMode {

quint16 read16(const QByteArray &buffer, int offset)
{
    // An out-of-range read gives 0, so a record too short to hold the flags word looks like one
    // with no flags set.
    if (offset < 0 || offset + 2 > buffer.size())
        return 0;
    return qFromLittleEndian<quint16>(buffer.constData() + offset);
}

quint32 read32(const QByteArray &buffer, int offset)
{
    if (offset < 0 || offset + 4 > buffer.size())
        return 0;
    return qFromLittleEndian<quint32>(buffer.constData() + offset);
}

void write16(QByteArray &buffer, int offset, quint16 value)
{
    // A write that would not fit is dropped whole; the buffer never grows.
    if (offset >= 0 && offset + 2 <= buffer.size())
        qToLittleEndian<quint16>(value, buffer.data() + offset);
}

void write32(QByteArray &buffer, int offset, quint32 value)
{
    if (offset >= 0 && offset + 4 <= buffer.size())
        qToLittleEndian<quint32>(value, buffer.data() + offset);
}

int signatureWord(const QByteArray &buffer)
{
    // Only whole words at multiples of 4 are searched; a signature at any other byte offset is not
    // found.
    const int words = buffer.size() / 4;
    for (int k = 0; k < words; ++k) {
        if (read32(buffer, 4 * k) == kSignature)
            return k;
    }
    return -1;
}

int cutWord(const QByteArray &buffer)
{
    const int signature = signatureWord(buffer);
    if (signature < 0)
        return -1;
    // The distance counts from the word before the signature, hence the -1: a signature at word 56
    // puts the switch at 56 - 1 + 30 = 85, byte 340.
    const int position = signature - 1 + kCutWordOffset;
    if (position >= buffer.size() / 4)
        return -1;
    return read32(buffer, 4 * position) != 0 ? 1 : 0;
}

void setCopiesAndPaper(QByteArray &buffer, int copies, const QSizeF &paperInches)
{
    quint32 fields = read32(buffer, kOffsetFields) | kFieldCopies;
    write16(buffer, kOffsetCopies, quint16(qBound(1, copies, 9999)));
    if (paperInches.width() > 0 && paperInches.height() > 0) {
        const double shortEdge = qMin(paperInches.width(), paperInches.height());
        const double longEdge = qMax(paperInches.width(), paperInches.height());
        // Inches to tenths of a millimetre: 4 x 6 inches is stored as 1016 and 1524, whichever
        // edge came as the width.
        write16(buffer, kOffsetPaperWidth, quint16(qRound(shortEdge * 254.0)));
        write16(buffer, kOffsetPaperLength, quint16(qRound(longEdge * 254.0)));
        fields |= kFieldPaperWidth | kFieldPaperLength;
    }
    write32(buffer, kOffsetFields, fields);
}

} // namespace DevMode

namespace {
// Private part of the simulated drivers: a version word, the signature, then
// the driver's own words; the cut switch sits 29 words after the signature.
constexpr int kPrivateSize = 160;
// 220 / 4 + 1 = 56, with the version in word 55.
constexpr int kSignatureWord = DevMode::kPublicSize / 4 + 1;
}

DriverModel::DriverModel(const QString &printerName, bool withSignature)
    : m_printerName(printerName)
    , m_inverted(!PrinterFamily::of(printerName)) // in neither family
    , m_withSignature(withSignature)
{
}

QByteArray DriverModel::defaultRecord() const
{
    QByteArray record(DevMode::kPublicSize + kPrivateSize, '\0');
    // With at most 31 UTF-16 units the 32nd, at byte 62, stays zero and ends the name.
    const QString device = m_printerName.left(31);
    for (int i = 0; i < device.size(); ++i)
        DevMode::write16(record, 2 * i, device.at(i).unicode());
    DevMode::write16(record, DevMode::kOffsetSize, DevMode::kPublicSize);
    DevMode::write16(record, DevMode::kOffsetDriverExtra, kPrivateSize);
    DevMode::write32(record, DevMode::kOffsetFields, DevMode::kFieldOrientation);
    DevMode::write16(record, DevMode::kOffsetOrientation, DevMode::kPortrait);
    DevMode::write16(record, DevMode::kOffsetPrintQuality, 300);
    DevMode::write16(record, DevMode::kOffsetYResolution, 300);
    DevMode::write32(record, 4 * (kSignatureWord - 1), 0x0100);
    // Without the signature cutWord returns -1, although the cut word itself is still written.
    if (m_withSignature)
        DevMode::write32(record, 4 * kSignatureWord, DevMode::kSignature);
    // The driver's own default: no cut.
    DevMode::write32(record, 4 * (kSignatureWord - 1 + DevMode::kCutWordOffset), 0);
    return record;
}

DriverPage DriverModel::pageFor(const QByteArray &record) const
{
    DriverPage page;
    const quint32 fields = DevMode::read32(record, DevMode::kOffsetFields);
    int dpi = 300;
    if (fields & DevMode::kFieldYResolution) {
        // Read as signed, so 0x8000 and above counts as negative and leaves 300 in place.
        const int y = static_cast<qint16>(DevMode::read16(record, DevMode::kOffsetYResolution));
        if (y > 0)
            dpi = y;
    }
    page.dpi = dpi;
    page.landscapeSetting =
        static_cast<qint16>(DevMode::read16(record, DevMode::kOffsetOrientation))
        == DevMode::kLandscape;
    page.cut = DevMode::cutWord(record);
    // At 300 dpi the default portrait record gives 1200 x 1800 pixels, or 1800 x 1200 on an
    // inverted driver.
    const bool landscapePage = m_inverted ? !page.landscapeSetting : page.landscapeSetting;
    int shortSide = kShortInches * dpi;
    int longSide = kLongInches * dpi;
    const int paperWidth = DevMode::read16(record, DevMode::kOffsetPaperWidth);
    const int paperLength = DevMode::read16(record, DevMode::kOffsetPaperLength);
    if ((fields & DevMode::kFieldPaperWidth) && (fields & DevMode::kFieldPaperLength)
        && paperWidth > 0 && paperLength > 0) {
        // Tenths of a millimetre to device pixels.
        shortSide = qRound(qMin(paperWidth, paperLength) * dpi / 254.0);
        // 1524 * 300 / 254.0 = 1800 pixels. The integer product cannot overflow: even 65535 *
        // 32767 fits an int.
        longSide = qRound(qMax(paperWidth, paperLength) * dpi / 254.0);
    }
    if (fields & DevMode::kFieldCopies) {
        const int copies = static_cast<qint16>(DevMode::read16(record, DevMode::kOffsetCopies));
        if (copies > 0)
            page.copies = copies;
    }
    page.canvas = landscapePage ? QSize(longSide, shortSide) : QSize(shortSide, longSide);
    // A small unprintable margin, as real drivers report one.
    page.offset = QPoint(dpi / 50, dpi / 50);
    return page;
}
