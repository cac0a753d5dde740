#pragma once

#include <QLoggingCategory>

// The events subsystem's log categories. Each one is named after the tag its
// lines carry: the logger prints "[" + name + "] " before the message, and
// logging rules switch a tag on or off by that name.
namespace EventsLog {
Q_DECLARE_LOGGING_CATEGORY(eventManager)
} // namespace EventsLog
