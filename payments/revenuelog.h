#pragma once

#include "revenuerecord.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

class DatabaseManager;

// The local revenue log: one `revenue_records` row per paid print order, the
// amount the booth actually received, and which rows a signed-in member may
// see. Works on the caller's thread with the caller's database (the GUI thread).
class RevenueLog
{
public:
    // The revenue tab's "no employee chosen" filter.
    static constexpr int kNoEmployeeFilter = -2;

    // What was paid, as the payment flow reports it. Money in whole dong.
    struct Sale
    {
        int eventId = 0;
        QString eventName;
        QString sessionId;
        int printCount = 0;
        int amountRequired = 0;
        int cashReceived = 0;
        int transferAmount = 0;
        int changeAmount = 0;
        QString paymentMethod; // "cash", "transfer", "voucher"; others stored as given
        QString shift;         // "" to resolve it from the time
        QString source;        // "" stands for "session"
        QString note;
    };

    explicit RevenueLog(DatabaseManager *database);

    // Cash less change, the transfer, or the whole order for a voucher; 0 for
    // any other method (compared case-sensitively) and never below 0.
    static int receivedAmount(const QString &paymentMethod, int amountRequired, int cashReceived,
                              int transferAmount, int changeAmount);
    // The employee id whose rows a member sees: their own always, except that
    // the admin (-1) sees the chosen employee's rows, or every row (< 0).
    static int visibleEmployeeId(int currentEmployeeId, int employeeFilter);
    // The row to store for a sale recorded at recordedAt ("yyyy-MM-ddTHH:mm:ss")
    // by the signed-in member; the admin's -1 is stored as 0. resolvedShift
    // stands in for an empty sale shift.
    static RevenueRecord buildRecord(const Sale &sale, int currentEmployeeId,
                                     const QString &recordedAt, const QString &resolvedShift);
    // The current local time in the stored form, without an offset.
    static QString currentRecordedAt();

    bool store(const RevenueRecord &record) const;
    QVariantList records(const QString &sortBy, int currentEmployeeId, int employeeFilter) const;
    QVariantMap summary(int currentEmployeeId) const;
    // Every row, whoever asks.
    bool clear() const;
    // The whole log, newest first; a "file:" URL is accepted as well as a path.
    bool exportCsv(const QString &filePath) const;

private:
    DatabaseManager *m_database = nullptr; // not owned
};
