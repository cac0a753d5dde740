#pragma once

#include <QLoggingCategory>

// The composition subsystem's log categories. Each one is named after the tag its
// lines carry: the logger prints "[" + name + "] " before the message, and
// logging rules switch a tag on or off by that name.
namespace CompositionLog {
Q_DECLARE_LOGGING_CATEGORY(applyQrOverlayForCut)
Q_DECLARE_LOGGING_CATEGORY(async)
Q_DECLARE_LOGGING_CATEGORY(eventManager)
Q_DECLARE_LOGGING_CATEGORY(imageCompositor)
Q_DECLARE_LOGGING_CATEGORY(qrImageProvider)
} // namespace CompositionLog
