#pragma once

#include <QLoggingCategory>

// The payments subsystem's log categories. Each one is named after the tag its
// lines carry: the logger prints "[" + name + "] " before the message, and
// logging rules switch a tag on or off by that name.
namespace PaymentsLog {
Q_DECLARE_LOGGING_CATEGORY(billAcceptor)
Q_DECLARE_LOGGING_CATEGORY(employee)
Q_DECLARE_LOGGING_CATEGORY(payment)
Q_DECLARE_LOGGING_CATEGORY(voucher)
} // namespace PaymentsLog
