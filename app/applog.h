#pragma once

#include <QLoggingCategory>

// The app subsystem's log categories. Each one is named after the tag its
// lines carry: the logger prints "[" + name + "] " before the message, and
// logging rules switch a tag on or off by that name.
namespace AppLog {
Q_DECLARE_LOGGING_CATEGORY(eventManager)
Q_DECLARE_LOGGING_CATEGORY(security)
Q_DECLARE_LOGGING_CATEGORY(sys)
} // namespace AppLog
