/*
 * Defines the categories declared in the header, each with the tag its lines carry.
 */
#include "lookslog.h"

#include "logcategory.h"

namespace LooksLog {
BOOTH_LOGGING_CATEGORY(beautyProcessor, "BeautyProcessor")
BOOTH_LOGGING_CATEGORY(filterManager, "FilterManager")
BOOTH_LOGGING_CATEGORY(lut3d, "LUT3D")
BOOTH_LOGGING_CATEGORY(stickerManager, "StickerManager")
} // namespace LooksLog
