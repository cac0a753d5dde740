/*
 * Defines the storage log categories that the header declares, with their tags.
 */
#include "storagelog.h"

#include "logcategory.h"

namespace StorageLog {
BOOTH_LOGGING_CATEGORY(db, "DB")
BOOTH_LOGGING_CATEGORY(userAuth, "UserAuth")
} // namespace StorageLog
