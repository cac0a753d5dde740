/*
 * Defines the logging categories of the composition code, pairing each C++ name with the text name
 * it is given.
 */
#include "compositionlog.h"

#include "logcategory.h"

namespace CompositionLog {
BOOTH_LOGGING_CATEGORY(applyQrOverlayForCut, "applyQrOverlayForCut")
BOOTH_LOGGING_CATEGORY(async, "Async")
BOOTH_LOGGING_CATEGORY(eventManager, "EventManager")
BOOTH_LOGGING_CATEGORY(imageCompositor, "ImageCompositor")
BOOTH_LOGGING_CATEGORY(qrImageProvider, "QrImageProvider")
} // namespace CompositionLog
