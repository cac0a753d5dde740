#pragma once

#include <QString>
#include <QVariantMap>

// One row of the `revenue_records` table. Money is in whole dong.
struct RevenueRecord
{
    int id = 0; // assigned by the table; ignored on insert
    int eventId = 0;
    QString eventName; // copy of the event's name at the time of the sale
    QString sessionId;
    QString recordedAt; // "yyyy-MM-ddTHH:mm:ss"; empty means now
    int printCount = 0;
    int amountRequired = 0;
    int cashReceived = 0;
    int transferAmount = 0;
    int changeAmount = 0;
    QString paymentMethod; // "cash", "transfer" or "voucher"
    int employeeId = 0;    // 0 for the admin or nobody
    QString shift;
    QString source; // "session" or "reprint"; empty means "session"
    int receivedAmount = 0;
    QString note;
};

// Totals of the revenue log: "record_count", "total_revenue", "total_cash",
// "total_transfer", "total_change", "total_received", each a 64-bit integer.
using RevenueSummary = QVariantMap;
