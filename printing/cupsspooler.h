#pragma once

#include "spoolerbackend.h"

// The Linux spooler: printers are CUPS destinations. A device lays out its page
// as the photo driver would (DriverModel), renders each finished document to a
// one-page PDF of that page size at the device resolution and submits it as
// one CUPS job, with the cut switch as the job option "ExCut2inch" (1 or 0),
// the resolution as "printer-resolution", the page as "media" and the
// record's copy count as "copies".
//
// A job accepted by CUPS is not yet a print: a document ends (EndDoc succeeds)
// only once its job has completed. A job that is stopped, canceled or aborted,
// a queue that stops while the job waits, or a job still unfinished when the
// time limit runs out ends the document as failed; a job given up on while
// CUPS still holds it is cancelled first, so it never prints later beside a
// reprint.
class CupsSpooler : public SpoolerBackend
{
public:
    // How long a job may take from submission to "completed".
    static constexpr int kDefaultJobTimeoutMs = 180000;

    QString name() const override { return QStringLiteral("cups"); }
    bool enumeratePrinters(QList<SpoolerPrinterEntry> *printers) override;
    std::unique_ptr<SpoolerPrinter> openPrinter(const QString &printerName) override;

    void setJobTimeoutMs(int ms) { m_jobTimeoutMs = ms; }
    int jobTimeoutMs() const { return m_jobTimeoutMs; }

private:
    int m_jobTimeoutMs = kDefaultJobTimeoutMs;
};
