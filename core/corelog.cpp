/*
 * Defines the two logging categories whose tags the logger prints.
 */
#include "corelog.h"

#include "logcategory.h"

namespace CoreLog {
BOOTH_LOGGING_CATEGORY(configManager, "ConfigManager")
BOOTH_LOGGING_CATEGORY(watchdog, "Watchdog")
} // namespace CoreLog
