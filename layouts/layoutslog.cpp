/*
 * Defines the layout code's logging categories in one namespace, each tied to a quoted name.
 */
#include "layoutslog.h"

#include "logcategory.h"

namespace LayoutsLog {
BOOTH_LOGGING_CATEGORY(eventManager, "EventManager")
BOOTH_LOGGING_CATEGORY(holePunchTool, "HolePunchTool")
BOOTH_LOGGING_CATEGORY(layoutAnalyzer, "LayoutAnalyzer")
BOOTH_LOGGING_CATEGORY(layoutLibrary, "LayoutLibrary")
} // namespace LayoutsLog
