#pragma once

#include <QLoggingCategory>

// The video subsystem's log categories. Each one is named after the tag its
// lines carry: the logger prints "[" + name + "] " before the message, and
// logging rules switch a tag on or off by that name.
namespace VideoLog {
Q_DECLARE_LOGGING_CATEGORY(eventManager)
Q_DECLARE_LOGGING_CATEGORY(videoCreator)
} // namespace VideoLog
