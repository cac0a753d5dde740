/*
 * Defines the logging categories that the header declares, pairing each with its tag.
 */
#include "paymentslog.h"

#include "logcategory.h"

namespace PaymentsLog {
BOOTH_LOGGING_CATEGORY(billAcceptor, "BillAcceptor")
BOOTH_LOGGING_CATEGORY(employee, "Employee")
BOOTH_LOGGING_CATEGORY(payment, "PAYMENT")
BOOTH_LOGGING_CATEGORY(voucher, "Voucher")
} // namespace PaymentsLog
