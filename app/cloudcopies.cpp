/*
 * Turns signals of the payments and layouts services into calls on the cloud clients. Both
 * functions only register handlers, so a sale announced before the call is not copied, and a
 * second call would send every copy twice. Each connection has its client as receiver and ends
 * when the client or the service is destroyed. DynamoDB and the web service hang on separate
 * connections, so a skipped copy in one leaves the other running.
 */
#include "cloudcopies.h"

#include "databasemanager.h"
#include "dynamodbclient.h"
#include "layoutsservice.h"
#include "machineidentity.h"
#include "paymentsservice.h"
#include "websyncclient.h"
#include "applog.h"

#include <QDebug>
#include <QPointer>

namespace CloudCopies {

void connectPayments(PaymentsService *payments, WebSyncClient *webSync, DynamoDBClient *dynamo,
                     MachineIdentity *identity, DatabaseManager *database)
{
    if (dynamo) {
        // Guarded: the identity may go before the payments service does.
        const QPointer<MachineIdentity> guardedIdentity(identity);
        // The identifier is looked up at each sale, not here: main connects before loadOrCreate()
        // has run, so a value taken now could still be empty.
        QObject::connect(payments, &PaymentsService::revenueStored, dynamo,
                         [dynamo, guardedIdentity, database](const RevenueLog::Sale &sale,
                                                             const QString &recordedAt) {
                             QString hwid;
                             if (guardedIdentity)
                                 hwid = guardedIdentity->hwid();
                             // Asked only when the identity is gone or has no identifier yet; with
                             // both present, the identity's wins.
                             if (hwid.isEmpty() && database)
                                 hwid = database->getHwid();
                             // Leaves this handler only; the web service copy below needs no
                             // identifier.
                             if (hwid.isEmpty()) {
                                 qCWarning(AppLog::eventManager)
                                     << "logRevenue: no HWID, skip DynamoDB sync";
                                 return;
                             }
                             // The received amount, employee, shift, source and note stay local.
                             dynamo->syncRevenueRecord(hwid, sale.eventId, sale.eventName,
                                                       sale.sessionId, recordedAt, sale.printCount,
                                                       sale.amountRequired, sale.cashReceived,
                                                       sale.transferAmount, sale.changeAmount,
                                                       sale.paymentMethod);
                         });
    }
    if (webSync) {
        QObject::connect(payments, &PaymentsService::revenueStored, webSync,
                         [webSync](const RevenueLog::Sale &sale, const QString &recordedAt) {
                             webSync->syncRevenue(sale.eventId, sale.eventName, sale.sessionId,
                                                  recordedAt, sale.printCount, sale.amountRequired,
                                                  sale.cashReceived, sale.transferAmount,
                                                  sale.paymentMethod);
                         });
        // Connected without a lambda, so the signal's arguments go to the client unchanged.
        QObject::connect(payments, &PaymentsService::voucherRedeemed, webSync,
                         &WebSyncClient::syncVoucherUsage);
    }
}

void connectLayouts(LayoutsService *layouts, WebSyncClient *webSync)
{
    if (webSync)
        QObject::connect(layouts, &LayoutsService::cloudLayoutsWanted, webSync,
                         &WebSyncClient::fetchEventLayouts);
}

} // namespace CloudCopies
