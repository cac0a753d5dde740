/*
 * Gives the declared printing categories their single definition and tag string, so several
 * sources can log through the same ones.
 */
#include "printinglog.h"

#include "logcategory.h"

namespace PrintingLog {
BOOTH_LOGGING_CATEGORY(cupsSpooler, "CupsSpooler")
BOOTH_LOGGING_CATEGORY(printerConfig, "PrinterConfig")
BOOTH_LOGGING_CATEGORY(printerManager, "PrinterManager")
BOOTH_LOGGING_CATEGORY(simulatedSpooler, "SimulatedSpooler")
BOOTH_LOGGING_CATEGORY(tryPrintOnePrinterSilent, "tryPrintOnePrinterSilent")
} // namespace PrintingLog
