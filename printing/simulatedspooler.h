#pragma once

#include "spoolerbackend.h"

#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QString>

#include <memory>

// A spooler without hardware, for tests and for booths run without a printer.
// Each finished spooler document becomes a PNG of the physical page plus a
// JSON of the job (printer, document name, copy index, orientation, quality,
// resolution, the cut word, page size, destination rectangle). Printers and
// injected failures are set by the caller or read from the JSON file named by
// BOOTH_SIM_PRINTERS; the output folder is BOOTH_SIM_SPOOLER_DIR (default: a
// "quorlenta-sim-spooler" folder in the temporary folder).
class SimulatedSpooler : public SpoolerBackend
{
public:
    struct Printer
    {
        Printer() = default;
        // A working printer; the faults below are switched on one by one.
        Printer(const QString &printerName, const QString &driverName)
            : name(printerName)
            , driver(driverName)
        {
        }

        QString name;
        QString driver;
        quint32 status = 0;
        quint32 attributes = 0;
        bool stateSizeZero = false;  // the status size query reports nothing
        bool stateReadFails = false; // the status record cannot be read
        bool driverSignature = true; // the driver record carries the cut word
        // One of "open", "recordSize", "fetchRecord", "createDevice",
        // "startDoc", "startPage", "draw", "endPage", "endDoc"; empty for none.
        QString failAt;
        int failAtCopy = 1; // the document at which failAt strikes
    };

    explicit SimulatedSpooler(const QString &outputDir = QString());

    // Reads BOOTH_SIM_PRINTERS and BOOTH_SIM_SPOOLER_DIR; one "DS-RX1" printer
    // when no file is named.
    static std::shared_ptr<SimulatedSpooler> fromEnvironment();

    QString name() const override { return QStringLiteral("simulated"); }
    bool enumeratePrinters(QList<SpoolerPrinterEntry> *printers) override;
    std::unique_ptr<SpoolerPrinter> openPrinter(const QString &printerName) override;

    void setPrinters(const QList<Printer> &printers);
    void setEnumerationFails(bool fails);
    // Off: documents are recorded in memory only, no PNG or JSON files.
    void setWriteFiles(bool write);
    QString outputDir() const;
    // The JSON records of every finished document, oldest first.
    QList<QJsonObject> documents() const;
    void clearDocuments();
    // Held documents stop at their end until a verdict is given, in the order
    // they arrived: releaseDocument(true) sends the oldest waiting one,
    // releaseDocument(false) fails it. Ending the hold sends every waiting one.
    void setHoldDocuments(bool hold);
    int heldDocuments() const;
    void releaseDocument(bool send);
    // A held document given no verdict within ms is given up as the CUPS
    // back-end gives up a job: cancelled, it fails and never prints, and a
    // later verdict goes to the next document (0, the default: no limit).
    void setJobTimeoutMs(int ms);
    // Documents given up and cancelled so far.
    int cancelledDocuments() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};
