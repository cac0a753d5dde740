#pragma once

#include <QLoggingCategory>

// The layouts subsystem's log categories. Each one is named after the tag its
// lines carry: the logger prints "[" + name + "] " before the message, and
// logging rules switch a tag on or off by that name.
namespace LayoutsLog {
Q_DECLARE_LOGGING_CATEGORY(eventManager)
Q_DECLARE_LOGGING_CATEGORY(holePunchTool)
Q_DECLARE_LOGGING_CATEGORY(layoutAnalyzer)
Q_DECLARE_LOGGING_CATEGORY(layoutLibrary)
} // namespace LayoutsLog
