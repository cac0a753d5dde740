/*
 * Defines the camera subsystem's three log categories with their tags.
 */
#include "cameracontrollerlog.h"

#include "logcategory.h"

namespace CameraLog {
BOOTH_LOGGING_CATEGORY(com, "COM")
BOOTH_LOGGING_CATEGORY(edsdk, "EDSDK")
BOOTH_LOGGING_CATEGORY(liveView, "LiveView")
} // namespace CameraLog
