#pragma once

#include "spoolerbackend.h"

// The Linux spooler: printers are CUPS destinations. A device lays out its page
// as the photo driver would (DriverModel), renders each finished document to a
// one-page PDF of that page size at the device resolution and submits it as
// one CUPS job, with the cut switch as the job option "ExCut2inch" (1 or 0),
// the resolution as "printer-resolution" and the page as "media".
class CupsSpooler : public SpoolerBackend
{
public:
    QString name() const override { return QStringLiteral("cups"); }
    bool enumeratePrinters(QList<SpoolerPrinterEntry> *printers) override;
    std::unique_ptr<SpoolerPrinter> openPrinter(const QString &printerName) override;
};
