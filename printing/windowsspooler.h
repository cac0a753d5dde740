#pragma once

#include <QtGlobal>

#ifdef Q_OS_WIN
#include "spoolerbackend.h"

// The Windows print spooler and GDI behind the spooler layer. Only built on
// Windows; the Linux build uses the simulated or the CUPS spooler.
class WindowsSpooler : public SpoolerBackend
{
public:
    QString name() const override { return QStringLiteral("windows"); }
    bool enumeratePrinters(QList<SpoolerPrinterEntry> *printers) override;
    std::unique_ptr<SpoolerPrinter> openPrinter(const QString &printerName) override;
};
#endif
