/*
 * Holds the one definition of each category that cloudlog.h declares, so every cloud source file
 * logs through the same object.
 */
#include "cloudlog.h"

#include "logcategory.h"

namespace CloudLog {
BOOTH_LOGGING_CATEGORY(dynamoDB, "DynamoDB")
BOOTH_LOGGING_CATEGORY(eventManager, "EventManager")
BOOTH_LOGGING_CATEGORY(machineIdentity, "MachineIdentity")
BOOTH_LOGGING_CATEGORY(s3Uploader, "S3Uploader")
BOOTH_LOGGING_CATEGORY(s3Worker, "S3Worker")
BOOTH_LOGGING_CATEGORY(webSync, "WebSync")
BOOTH_LOGGING_CATEGORY(webSyncClient, "WebSyncClient")
} // namespace CloudLog
