#pragma once

#include <QLoggingCategory>

// The camera subsystem's log categories. Each one is named after the tag its
// lines carry: the logger prints "[" + name + "] " before the message, and
// logging rules switch a tag on or off by that name.
namespace CameraLog {
Q_DECLARE_LOGGING_CATEGORY(com)
Q_DECLARE_LOGGING_CATEGORY(edsdk)
Q_DECLARE_LOGGING_CATEGORY(liveView)
} // namespace CameraLog
