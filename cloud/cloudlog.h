#pragma once

#include <QLoggingCategory>

// The cloud subsystem's log categories. Each one is named after the tag its
// lines carry: the logger prints "[" + name + "] " before the message, and
// logging rules switch a tag on or off by that name.
namespace CloudLog {
Q_DECLARE_LOGGING_CATEGORY(dynamoDB)
Q_DECLARE_LOGGING_CATEGORY(eventManager)
Q_DECLARE_LOGGING_CATEGORY(machineIdentity)
Q_DECLARE_LOGGING_CATEGORY(s3Uploader)
Q_DECLARE_LOGGING_CATEGORY(s3Worker)
Q_DECLARE_LOGGING_CATEGORY(webSync)
Q_DECLARE_LOGGING_CATEGORY(webSyncClient)
} // namespace CloudLog
