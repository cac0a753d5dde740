/*
 * Carries one guest's visit through ordering, paying and leaving, and makes sure money taken ends
 * up in revenue rows. Notes, orders and references live in the database, while the object caches
 * the current order, its reference, its paid flag and the held voucher. An order is opened by
 * setOrder, notes are recorded as they arrive, and then either bookOrder or bookTransfer writes
 * the rows, marks the notes booked and marks the order paid within one transaction. Whatever is
 * still unbooked when the visit ends is written as owed back.
 */
#include "guestvisit.h"

#include "databasemanager.h"
#include "faultpoint.h"
#include "paymentcalculator.h"
#include "paymentslog.h"
#include "paymentsservice.h"
#include "visitbook.h"

#include <QDebug>
#include <QVariantMap>

namespace {

// A transfer that arrived for an order that had ended (the guest left, or a
// stop ended it): the booth holds the money and owes it back.
const QString kLateTransferNote =
    QStringLiteral("Chuyen khoan den sau khi khach roi di, can tra lai khach: ");

// The first two are note kinds: notes counted towards the order and notes taken outside it. They
// are stored by creditNote and used again as filters when booking, so changing a string would
// orphan notes already recorded.
const QString kOrder = QStringLiteral("order");
const QString kLoose = QStringLiteral("loose");
// The order status that lets setOrder reuse an order and a transfer pay it. Orders leave it for
// "paid" or "ended".
const QString kOpen = QStringLiteral("open");

} // namespace

// The book becomes the QObject parent and so deletes the visit with itself. The database and
// payments pointers are only borrowed.
GuestVisit::GuestVisit(const QString &visitId, int eventId, const QString &eventName,
                       VisitBook *book, DatabaseManager *database, PaymentsService *payments)
    : QObject(book)
    , m_visitId(visitId)
    , m_eventId(eventId)
    , m_eventName(eventName)
    , m_book(book)
    , m_database(database)
    , m_payments(payments)
{
}

int GuestVisit::cashCredited() const
{
    // Read from the database each time instead of kept as a running total, so it drops once a
    // booking marks the notes, which is why bookings emit cashChanged.
    return m_database ? m_database->unbookedVisitNotes(m_visitId) : 0;
}

int GuestVisit::orderCopies() const
{
    if (!m_database || m_orderId <= 0)
        return 0;
    return m_database->visitOrder(m_orderId).value(QStringLiteral("copies")).toInt();
}

// Creates or changes the visit's current order and returns its id, or 0 without a database or
// after the visit has ended.
int GuestVisit::setOrder(const QString &source, int copies, int amountDue)
{
    if (!m_database || m_ended)
        return 0;
    const QString orderSource = source.isEmpty() ? QStringLiteral("session") : source;
    const QVariantMap current = m_orderId > 0 ? m_database->visitOrder(m_orderId) : QVariantMap();
    // Only an open order from the same source is changed in place. Going from 2 copies to 3 keeps
    // the id and any reference already issued; a different source or a paid order starts a new
    // one. With no order yet the map is empty, so this is false.
    const bool reuse = current.value(QStringLiteral("status")).toString() == kOpen
                       && current.value(QStringLiteral("source")).toString() == orderSource;
    if (!reuse) {
        // Ending the replaced order is what makes a late transfer for it count as owed back in
        // bookTransfer. A paid order keeps its status.
        if (m_orderId > 0 && current.value(QStringLiteral("status")).toString() == kOpen)
            m_database->setVisitOrderStatus(m_orderId, QStringLiteral("ended"));
        m_orderId = m_database->addVisitOrder(m_visitId, orderSource, copies, amountDue);
        // The reference, paid flag and transfer amount belong to the previous order. Keeping them
        // would show its reference for the new one, or make bookOrder refuse the new order as
        // already paid.
        m_reference.clear();
        m_orderPaid = false;
        m_transferAmount = 0;
    }
    // Runs for new orders too, because addVisitOrder takes no voucher code and a voucher held
    // before the order existed must reach its row.
    if (m_orderId > 0)
        m_database->updateVisitOrder(m_orderId, copies, amountDue, m_voucherCode);
    emit orderChanged();
    return m_orderId;
}

QString GuestVisit::paymentReference()
{
    // Issued on first request and then cached, so repeated calls show the guest the same
    // reference. With no order, or a paid one, the cached value is returned and nothing new is
    // issued.
    if (!m_reference.isEmpty() || m_orderId <= 0 || m_orderPaid || !m_book)
        return m_reference;
    const QVariantMap order = m_database->visitOrder(m_orderId);
    m_reference = m_book->issueReference(m_visitId, m_orderId,
                                         order.value(QStringLiteral("amount_due")).toInt());
    return m_reference;
}

// Reserves a voucher for this visit without redeeming it; redemption waits until the order is
// booked. Returns an empty string on success and a message for the guest otherwise.
QString GuestVisit::holdVoucher(const QString &code)
{
    if (!m_database || !m_payments || m_ended)
        return QStringLiteral("Không dùng được voucher");
    const QString stored = code.trimmed().toUpper();
    // A visit holds one voucher at a time, so a different one is let go first. Entering the same
    // code again, in any letter case or with spaces around it, skips this step.
    if (!m_voucherCode.isEmpty() && m_voucherCode != stored)
        releaseVoucher();
    if (!m_payments->reserveVoucher(stored, m_visitId)) {
        // The reservation has already failed; this check only looks for a reason to show. If it
        // finds the voucher valid or gives no reason, the general message is used.
        const QVariantMap check = m_payments->validateVoucher(stored, -1);
        const QString error = check.value(QStringLiteral("error")).toString();
        return !check.value(QStringLiteral("valid")).toBool() && !error.isEmpty()
                   ? error
                   : QStringLiteral("Không dùng được voucher, vui lòng thử lại");
    }
    m_voucherCode = stored;
    if (m_orderId > 0) {
        // updateVisitOrder writes copies, amount and voucher together, so the first two are read
        // back and passed unchanged. The code has to be on the row because bookTransfer takes it
        // from there and not from the member.
        const QVariantMap order = m_database->visitOrder(m_orderId);
        m_database->updateVisitOrder(m_orderId, order.value(QStringLiteral("copies")).toInt(),
                                     order.value(QStringLiteral("amount_due")).toInt(),
                                     m_voucherCode);
    }
    emit orderChanged();
    return QString();
}

bool GuestVisit::releaseVoucher()
{
    if (m_voucherCode.isEmpty() || !m_payments)
        return false;
    const bool released = m_payments->releaseVoucher(m_voucherCode, m_visitId);
    // Logged before the member is cleared, since the message needs the code.
    qCInfo(PaymentsLog::voucher).noquote()
        << "Visit" << m_visitId << "let voucher" << m_voucherCode << "go unused";
    m_voucherCode.clear();
    emit orderChanged();
    return released;
}

// Turns one paid order into the revenue rows that PaymentCalculator splits it into. It stops at
// the first row that fails, leaving earlier rows written, so callers must hold a transaction and
// roll back on false.
bool GuestVisit::writeRows(const QString &outcome, int copies, int amountDue, int transferAmount,
                           const QString &code, const QString &source, int cash, int loose)
{
    PaymentCalculator::Order order;
    order.outcome = outcome;
    order.copies = copies;
    order.amountDue = amountDue;
    order.cash = cash;
    order.overpaid = loose;
    order.transferAmount = transferAmount;
    order.voucherCode = code;
    order.source = source;
    for (const PaymentCalculator::RevenueRow &row : PaymentCalculator::revenueRows(order)) {
        if (!m_payments->logRevenue(m_eventId, m_eventName, m_visitId, row.printCount,
                                    row.amountRequired, row.cashReceived, row.transferAmount,
                                    row.changeAmount, row.paymentMethod, QString(), row.source,
                                    row.note))
            return false;
    }
    return true;
}

bool GuestVisit::writeOwedBack(int cash, int transfer, const QString &note, const QString &source)
{
    // Nothing owed counts as success, so callers can chain the result with &&.
    if (cash <= 0 && transfer <= 0)
        return true;
    // The whole sum is entered as received and again as change, with no copies and no amount
    // required, so the row nets to zero. For 50000 in cash: cash 50000, transfer 0, change 50000,
    // method "cash".
    return m_payments->logRevenue(
        m_eventId, m_eventName, m_visitId, 0, 0, cash, transfer, cash + transfer,
        transfer > 0 ? QStringLiteral("transfer") : QStringLiteral("cash"), QString(), source,
        note);
}

// Books the current order as paid by cash or by voucher; transfers go through bookTransfer.
// Returns an empty string on success, or a message with the order left unpaid.
QString GuestVisit::bookOrder(const QString &outcome, const QString &code, int voucherValue)
{
    // The paid flag keeps a second call from booking the same order twice.
    if (!m_database || !m_payments || m_orderId <= 0 || m_orderPaid)
        return QStringLiteral("Không có đơn nào đang chờ thanh toán");
    const QVariantMap order = m_database->visitOrder(m_orderId);
    const int copies = order.value(QStringLiteral("copies")).toInt();
    const int amountDue = order.value(QStringLiteral("amount_due")).toInt();
    const QString source = order.value(QStringLiteral("source")).toString();
    // The two kinds are read apart because the calculator takes them as separate sums, and before
    // markVisitNotesBooked, after which they would no longer count as unbooked.
    const int cash = m_database->unbookedVisitNotes(m_visitId, kOrder);
    const int loose = m_database->unbookedVisitNotes(m_visitId, kLoose);

    m_database->beginTransaction();
    QString refused;
    // A voucher payment uses the code passed in; any other outcome uses the voucher the visit
    // holds, if it has one.
    const QString voucher = outcome == QLatin1String("voucher") ? code.trimmed().toUpper()
                                                                : m_voucherCode;
    if (!voucher.isEmpty()) {
        // The amount recorded with the redemption is the voucher's value when it pays the order,
        // otherwise the cash in the box: with a held voucher and 50000 in notes, 50000.
        const int paid = outcome == QLatin1String("voucher") ? voucherValue : cash;
        if (!m_payments->redeemVoucher(voucher, m_visitId, paid, m_eventId)) {
            // Cash in the box is booked whatever became of the voucher; an
            // order the voucher alone pays is not paid without it.
            if (outcome == QLatin1String("cash")) {
                qCWarning(PaymentsLog::voucher).noquote()
                    << "Visit" << m_visitId << "voucher" << voucher
                    << "could not be redeemed for its paid order";
            } else {
                const QVariantMap check = m_payments->validateVoucher(voucher, -1);
                refused = check.value(QStringLiteral("error")).toString();
                if (refused.isEmpty())
                    refused = QStringLiteral("Không dùng được voucher, vui lòng thử lại");
            }
        }
    }
    // The order of the chain matters: a refusal writes no rows, and notes are marked booked only
    // after the rows holding their money are in. A false step skips the rest and leads to the
    // rollback.
    const bool written = refused.isEmpty()
                         && writeRows(outcome, copies, amountDue, 0, voucher, source, cash, loose)
                         && m_database->markVisitNotesBooked(m_visitId)
                         && m_database->setVisitOrderStatus(m_orderId, QStringLiteral("paid"));
    if (!written || !m_database->commitTransaction()) {
        m_database->rollbackTransaction();
        return refused.isEmpty() ? QStringLiteral("Không ghi được thanh toán") : refused;
    }
    // The reference stays matched: a transfer for an order paid otherwise
    // is booked as owed back.
    if (outcome == QLatin1String("voucher") || !m_voucherCode.isEmpty())
        m_voucherCode.clear();
    // The members change only after the commit, so a failed booking leaves the order payable and
    // the call can be repeated.
    m_orderPaid = true;
    qCInfo(PaymentsLog::payment).noquote()
        << "Visit" << m_visitId << "order" << m_orderId << "paid by" << outcome << "cash" << cash
        << "outside the session" << loose;
    emit orderChanged();
    emit cashChanged();
    return QString();
}

// Books an incoming transfer, either as payment for its order or as money owed back. True means it
// was booked one way or the other, not that an order was paid.
bool GuestVisit::bookTransfer(const QString &transactionId, const QString &reference, int amount)
{
    if (!m_database || !m_payments)
        return false;
    // The order is found through the reference, not through m_orderId, because the money may
    // belong to an earlier order. If the guest has since moved to another source, that order is
    // "ended" and the transfer is owed back.
    const QVariantMap ref = m_database->paymentReference(reference);
    const int orderId = ref.value(QStringLiteral("order_id")).toInt();
    const QVariantMap order = m_database->visitOrder(orderId);
    const bool paysOrder = !m_ended && orderId > 0
                           && order.value(QStringLiteral("status")).toString() == kOpen;
    const QString source = order.value(QStringLiteral("source")).toString().isEmpty()
                               ? QStringLiteral("session")
                               : order.value(QStringLiteral("source")).toString();

    m_database->beginTransaction();
    // The claim shares the transaction with the rows, so a failed booking also undoes the claim.
    // If the claim is refused, both branches are skipped and the method returns false.
    bool ok = m_database->claimTransfer(transactionId, reference, amount);
    FaultPoint::reach("visit-transfer-claimed");
    if (ok && paysOrder) {
        // Notes already in the box go into the same booking. With 20000 in notes before a
        // transfer, leaving them out would mark them booked below with no row for them.
        const int cash = m_database->unbookedVisitNotes(m_visitId, kOrder);
        const int loose = m_database->unbookedVisitNotes(m_visitId, kLoose);
        const QString voucher = order.value(QStringLiteral("voucher_code")).toString();
        // A voucher that cannot be redeemed any more does not stop the
        // transfer from being booked: the order is paid by it all the same.
        if (!voucher.isEmpty() && !m_payments->redeemVoucher(voucher, m_visitId, amount, m_eventId))
            qCWarning(PaymentsLog::voucher).noquote()
                << "Visit" << m_visitId << "voucher" << voucher
                << "could not be redeemed for its paid order";
        FaultPoint::reach("visit-transfer-voucher-redeemed");
        ok = writeRows(QStringLiteral("transfer"), order.value(QStringLiteral("copies")).toInt(),
                       order.value(QStringLiteral("amount_due")).toInt(), amount, QString(), source,
                       cash, loose)
             && m_database->markVisitNotesBooked(m_visitId)
             && m_database->setVisitOrderStatus(orderId, QStringLiteral("paid"))
             && m_database->setPaymentReferenceStatus(reference, QStringLiteral("paid"));
    } else if (ok) {
        // No copies and no order payment are written here. A late 50000 becomes a row with 50000
        // transferred and 50000 change, its note ending in "50000", and the reference is marked so
        // that it no longer waits.
        ok = writeOwedBack(0, amount, kLateTransferNote + QString::number(amount), source)
             && m_database->setPaymentReferenceStatus(reference, QStringLiteral("owed_back"));
    }
    if (!ok || !m_database->commitTransaction()) {
        m_database->rollbackTransaction();
        return false;
    }
    if (paysOrder) {
        // The cached state describes the current order only, so it is left alone when the paid
        // order is another one.
        if (orderId == m_orderId) {
            m_orderPaid = true;
            m_transferAmount = amount;
            m_voucherCode.clear();
        }
        qCInfo(PaymentsLog::payment).noquote()
            << "Visit" << m_visitId << "transfer" << transactionId << "pays" << reference << amount;
    } else {
        qCWarning(PaymentsLog::payment).noquote()
            << "Visit" << m_visitId << "transfer" << transactionId << "for" << reference
            << "arrived after its order ended:" << amount << "VND booked as owed back";
    }
    emit orderChanged();
    emit cashChanged();
    // Sent after the commit; the last argument is true when the money is owed back instead of
    // paying an order.
    emit transferBooked(reference, amount, !paysOrder);
    return true;
}

void GuestVisit::creditNote(int amount, const QString &kind)
{
    if (!m_database || amount <= 0)
        return;
    // Only a note of the order kind is tied to the order id; other kinds get 0. Either way it
    // stays on the visit, and booking collects notes by visit and kind.
    m_database->recordVisitNote(m_visitId, kind == kOrder ? m_orderId : 0, amount, kind);
    qCInfo(PaymentsLog::billAcceptor).noquote()
        << "Note" << amount << "VND credited to visit" << m_visitId << "(" + kind + ")";
    FaultPoint::reach("visit-note-recorded");
    emit cashChanged();
}

GuestVisit::Settled GuestVisit::settle(const QString &reason)
{
    Settled settled;
    if (!m_database || !m_payments)
        return settled;
    m_database->beginTransaction();
    // A transfer claimed for one of the visit's references that no row holds.
    for (const QVariant &item : m_database->waitingPaymentReferences(QDateTime())) {
        const QVariantMap ref = item.toMap();
        // The list covers waiting references of other visits as well, so they are filtered out
        // here.
        if (ref.value(QStringLiteral("visit_id")).toString() != m_visitId)
            continue;
        const QString reference = ref.value(QStringLiteral("reference")).toString();
        const QVariantMap claim = m_database->transferClaim(reference);
        if (claim.isEmpty())
            continue;
        const int amount = claim.value(QStringLiteral("amount")).toInt();
        writeOwedBack(0, amount, kLateTransferNote + QString::number(amount),
                      QStringLiteral("session"));
        m_database->setPaymentReferenceStatus(reference, QStringLiteral("owed_back"));
        ++settled.transfersBooked;
    }
    // Asked without a kind, unlike in the booking methods, so both kinds go into one owed-back
    // row. Notes of an order paid earlier are already marked booked and do not count again.
    settled.cashOwedBack = m_database->unbookedVisitNotes(m_visitId);
    if (settled.cashOwedBack > 0) {
        writeOwedBack(settled.cashOwedBack, 0,
                      PaymentCalculator::kAbandonedNote + QString::number(settled.cashOwedBack),
                      QStringLiteral("session"));
        m_database->markVisitNotesBooked(m_visitId);
    }
    // Holds are released by visit id in the database, not through m_voucherCode, which is why the
    // member is cleared separately below.
    settled.holdsReleased = m_database->releaseVoucherHoldsOf(m_visitId);
    for (const QVariant &item : m_database->visitOrders(m_visitId, kOpen)) {
        m_database->setVisitOrderStatus(item.toMap().value(QStringLiteral("id")).toInt(),
                                        QStringLiteral("ended"));
        ++settled.ordersEnded;
    }
    m_database->closeVisit(m_visitId);
    if (!m_database->commitTransaction())
        m_database->rollbackTransaction();
    // From here setOrder and holdVoucher refuse, and a transfer that still arrives is booked as
    // owed back.
    m_ended = true;
    m_voucherCode.clear();
    Q_UNUSED(reason)
    return settled;
}

void GuestVisit::end(const QString &reason)
{
    // A second call returns without settling or signalling again. settle sets the flag before the
    // signals go out, so a slot that calls end() once more stops here.
    if (m_ended)
        return;
    const Settled settled = settle(reason);
    qCInfo(PaymentsLog::payment).noquote()
        << QStringLiteral("Visit %1 ended (%2): %3 VND cash owed back, %4 voucher holds released, "
                          "%5 unpaid orders ended")
               .arg(m_visitId, reason)
               .arg(settled.cashOwedBack)
               .arg(settled.holdsReleased)
               .arg(settled.ordersEnded);
    emit cashChanged();
    emit orderChanged();
    emit ended();
    if (m_book)
        m_book->visitEnded(this);
}
