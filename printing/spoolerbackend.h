#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <memory>

// The print spooler as the print routines see it: a small layer of our own
// over the platform's spooler (simulated, CUPS, or the Windows spooler on
// Windows). The calls mirror the steps of a spooler job: open the printer,
// fetch and edit its driver record, create a device from the record, then one
// document per copy with one page each. Results follow the platform's habit:
// a count or size, 0 or less for failure.

struct SpoolerPrinterEntry
{
    QString name;
    QString driver;
};

// Device facts of an open printer device, in device pixels (sizes in mm).
struct SpoolerDeviceCaps
{
    int physicalWidth = 0;
    int physicalHeight = 0;
    int physicalOffsetX = 0;
    int physicalOffsetY = 0;
    int logPixelsX = 0;
    int logPixelsY = 0;
    int horzRes = 0;
    int vertRes = 0;
    int horzSizeMm = 0;
    int vertSizeMm = 0;
};

struct DriverPage;
// The device facts of a page that a (simulated or CUPS) driver lays out.
SpoolerDeviceCaps capsOfDriverPage(const DriverPage &page);

// Readiness as the spooler reports it (status and attribute bits).
struct SpoolerPrinterState
{
    quint32 status = 0;
    quint32 attributes = 0;
};

constexpr quint32 kSpoolerStatusError = 0x2;
constexpr quint32 kSpoolerStatusOffline = 0x80;
constexpr quint32 kSpoolerAttributeWorkOffline = 0x400;

class SpoolerDevice
{
public:
    virtual ~SpoolerDevice() = default;
    virtual SpoolerDeviceCaps caps() const = 0;
    virtual int startDoc(const QString &documentName) = 0;
    virtual int startPage() = 0;
    // Stretches the whole image over the destination rectangle, given in
    // coordinates of the printable area (so the physical corner is at minus
    // the physical offset). The image is a 24-bit bitmap in blue-green-red
    // byte order (QImage::Format_RGB888 with red and blue exchanged) or a
    // 32-bit one (QImage::Format_RGB32). Returns the scan lines drawn.
    virtual int stretchImage(const QImage &bitmap, const QRect &destination) = 0;
    virtual int endPage() = 0;
    virtual int endDoc() = 0;
};

class SpoolerPrinter
{
public:
    virtual ~SpoolerPrinter() = default;
    // Bytes of the driver record; below 1 on failure.
    virtual int driverRecordSize() = 0;
    // Fills the record with the driver's current settings; negative on failure.
    virtual int fetchDriverRecord(QByteArray &record) = 0;
    // Bytes the printer's status record needs; 0 when the spooler gives none.
    virtual int stateSize() = 0;
    virtual bool readState(SpoolerPrinterState *state) = 0;
    // A device for the edited record; null on failure.
    virtual std::unique_ptr<SpoolerDevice> createDevice(const QByteArray &record) = 0;
};

class SpoolerBackend
{
public:
    virtual ~SpoolerBackend() = default;
    virtual QString name() const = 0;
    // Local printers in the spooler's order; false when the enumeration fails.
    virtual bool enumeratePrinters(QList<SpoolerPrinterEntry> *printers) = 0;
    // Null when no such printer can be opened.
    virtual std::unique_ptr<SpoolerPrinter> openPrinter(const QString &printerName) = 0;

    // The back-end the program uses: "simulated", "cups" or "windows", from
    // the environment variable BOOTH_PRINT_BACKEND; the platform's own spooler
    // (CUPS off Windows) when it is not set.
    static std::shared_ptr<SpoolerBackend> createDefault();
};
