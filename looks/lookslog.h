#pragma once

#include <QLoggingCategory>

// The looks subsystem's log categories. Each one is named after the tag its
// lines carry: the logger prints "[" + name + "] " before the message, and
// logging rules switch a tag on or off by that name.
namespace LooksLog {
Q_DECLARE_LOGGING_CATEGORY(beautyProcessor)
Q_DECLARE_LOGGING_CATEGORY(filterManager)
Q_DECLARE_LOGGING_CATEGORY(lut3d)
Q_DECLARE_LOGGING_CATEGORY(stickerManager)
} // namespace LooksLog
