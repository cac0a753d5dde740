/*
 * Defines the header's log categories in one translation unit, avoiding duplicate symbols.
 */
#include "videolog.h"

#include "logcategory.h"

namespace VideoLog {
BOOTH_LOGGING_CATEGORY(eventManager, "EventManager")
BOOTH_LOGGING_CATEGORY(videoCreator, "VideoCreator")
} // namespace VideoLog
