#pragma once

#include <QLoggingCategory>

// The printing subsystem's log categories. Each one is named after the tag its
// lines carry: the logger prints "[" + name + "] " before the message, and
// logging rules switch a tag on or off by that name.
namespace PrintingLog {
Q_DECLARE_LOGGING_CATEGORY(cupsSpooler)
Q_DECLARE_LOGGING_CATEGORY(printerConfig)
Q_DECLARE_LOGGING_CATEGORY(printerManager)
Q_DECLARE_LOGGING_CATEGORY(simulatedSpooler)
Q_DECLARE_LOGGING_CATEGORY(tryPrintOnePrinterSilent)
} // namespace PrintingLog
