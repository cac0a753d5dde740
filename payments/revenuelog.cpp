/*
 * Turns a finished sale into a revenue row and passes rows to and from the database. buildRecord()
 * does the arithmetic and fills in defaults without touching the database, and store() writes such
 * a row; the caller supplies the time, for which currentRecordedAt() gives the right form, and the
 * shift. Reads in records() are narrowed by visibleEmployeeId(), while summary() passes the
 * signed-in id on as it is. Without a database, writes report false and reads come back empty.
 */
#include "revenuelog.h"

#include "apppaths.h"
#include "databasemanager.h"

#include <QDateTime>

#include <limits>

namespace {
// Fixed width with the largest unit first, so these strings sort as text in time order.
const QString kRecordedAtFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss");
}

RevenueLog::RevenueLog(DatabaseManager *database)
    : m_database(database)
{
}

int RevenueLog::receivedAmount(const QString &paymentMethod, int amountRequired, int cashReceived,
                               int transferAmount, int changeAmount)
{
    // Widened before the subtraction so that it cannot overflow int. 200000 cash less 50000 change
    // gives 150000; 100000 less 150000 gives -50000, which the bound below turns into 0.
    qint64 received = 0;
    if (paymentMethod == QLatin1String("cash"))
        received = qint64(cashReceived) - changeAmount;
    else if (paymentMethod == QLatin1String("transfer"))
        received = transferAmount;
    else if (paymentMethod == QLatin1String("voucher"))
        received = amountRequired;
    return int(qBound(qint64(0), received, qint64(std::numeric_limits<int>::max())));
}

int RevenueLog::visibleEmployeeId(int currentEmployeeId, int employeeFilter)
{
    // For the admin (-1), filter 7 gives 7 and filter -2 gives -1. Employee 5 gets 5 whatever the
    // filter says, so a filter cannot widen an employee's view.
    if (currentEmployeeId == -1 && employeeFilter != kNoEmployeeFilter)
        return employeeFilter;
    return currentEmployeeId;
}

RevenueRecord RevenueLog::buildRecord(const Sale &sale, int currentEmployeeId,
                                      const QString &recordedAt, const QString &resolvedShift)
{
    RevenueRecord record;
    record.eventId = sale.eventId;
    record.eventName = sale.eventName;
    record.sessionId = sale.sessionId;
    record.recordedAt = recordedAt;
    record.printCount = sale.printCount;
    record.amountRequired = sale.amountRequired;
    record.cashReceived = sale.cashReceived;
    record.transferAmount = sale.transferAmount;
    record.changeAmount = sale.changeAmount;
    record.paymentMethod = sale.paymentMethod;
    // 0 stands for the admin and for nobody alike.
    record.employeeId = qMax(0, currentEmployeeId);
    record.shift = sale.shift.isEmpty() ? resolvedShift : sale.shift;
    record.source = sale.source.isEmpty() ? QStringLiteral("session") : sale.source;
    record.receivedAmount = receivedAmount(sale.paymentMethod, sale.amountRequired,
                                           sale.cashReceived, sale.transferAmount,
                                           sale.changeAmount);
    record.note = sale.note;
    return record;
}

QString RevenueLog::currentRecordedAt()
{
    return QDateTime::currentDateTime().toString(kRecordedAtFormat);
}

bool RevenueLog::store(const RevenueRecord &record) const
{
    return m_database && m_database->logRevenueRecord(record);
}

QVariantList RevenueLog::records(const QString &sortBy, int currentEmployeeId,
                                 int employeeFilter) const
{
    if (!m_database)
        return QVariantList();
    return m_database->getRevenueRecords(sortBy,
                                         visibleEmployeeId(currentEmployeeId, employeeFilter));
}

QVariantMap RevenueLog::summary(int currentEmployeeId) const
{
    if (!m_database)
        return QVariantMap();
    return m_database->getRevenueSummary(currentEmployeeId);
}

bool RevenueLog::clear() const
{
    return m_database && m_database->clearRevenueRecords();
}

bool RevenueLog::exportCsv(const QString &filePath) const
{
    return m_database && m_database->exportRevenueToCSV(AppPaths::toLocalPath(filePath));
}
