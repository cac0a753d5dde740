/*
 * Defines the log categories with the tags their lines print.
 */
#include "applog.h"

#include "logcategory.h"

namespace AppLog {
BOOTH_LOGGING_CATEGORY(eventManager, "EventManager")
BOOTH_LOGGING_CATEGORY(security, "Security")
BOOTH_LOGGING_CATEGORY(sys, "SYS")
} // namespace AppLog
