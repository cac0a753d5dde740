/*
 * Defines the category declared in eventslog.h, under the tag "EventManager".
 */
#include "eventslog.h"

#include "logcategory.h"

namespace EventsLog {
BOOTH_LOGGING_CATEGORY(eventManager, "EventManager")
} // namespace EventsLog
