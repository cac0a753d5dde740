/*
 * Keeps the visits now running, routes banknotes and bank transfers to them, and books money that
 * comes too late as owed back. Notes go to the visit last returned by visit(), or to the one that
 * ended last when none is taking cash. Transfers start with issueReference(), which stores a
 * reference and wakes the background timer; checkTransfers() then asks the payment service, and
 * onTransactions() matches the reply against the waiting references. recover() settles what an
 * earlier run left open and belongs before the first visit, since it also releases voucher holds
 * without naming a visit.
 */
#include "visitbook.h"

#include "billacceptor.h"
#include "databasemanager.h"
#include "guestvisit.h"
#include "paymentcalculator.h"
#include "paymentslog.h"
#include "paymentsservice.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QUrl>

#include <memory>

namespace {

const QString kOpen = QStringLiteral("open");

} // namespace

VisitBook::VisitBook(DatabaseManager *database, PaymentsService *payments, QObject *parent)
    : QObject(parent)
    , m_database(database)
    , m_payments(payments)
    , m_random([] { return QRandomGenerator::global()->generate(); })
{
    m_backgroundTimer.setInterval(kBackgroundPollMs);
    // A reference drops out of the match window just by ageing, with no call to
    // referencesChanged(), so the timer looks for itself and stops when nothing waits.
    connect(&m_backgroundTimer, &QTimer::timeout, this, [this] {
        if (!anyReferenceWaiting()) {
            m_backgroundTimer.stop();
            return;
        }
        checkTransfers();
    });
}

VisitBook::~VisitBook()
{
    // A question still out is dropped without an answer: nothing is booked
    // while the book goes.
    if (QNetworkReply *reply = m_reply) {
        // abort() emits finished(), so the connection is cut first; otherwise onTransactions()
        // would run on a book that is being destroyed.
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
    }
}

void VisitBook::setBackgroundPollInterval(int ms)
{
    // An interval of 0 would fire on each pass of the event loop, so 1 ms is the floor.
    m_backgroundTimer.setInterval(qMax(1, ms));
}

void VisitBook::setBillAcceptor(BillAcceptor *acceptor)
{
    if (!acceptor)
        return;
    // Each call adds its own connections, so pass an acceptor once; a second call with the same
    // one would report its notes twice. Overpayments are marked "loose", which keeps them apart
    // from the "order" notes that onTransactions() takes off an amount due.
    connect(acceptor, &BillAcceptor::billAccepted, this,
            [this](int denomination, int) { onNote(denomination, QStringLiteral("order")); });
    connect(acceptor, &BillAcceptor::overpaymentReceived, this,
            [this](int denomination, int) { onNote(denomination, QStringLiteral("loose")); });
}

void VisitBook::onNote(int amount, const QString &kind)
{
    if (GuestVisit *visit = find(m_cashVisitId)) {
        visit->creditNote(amount, kind);
        return;
    }
    // No visit takes money: the note is owed back under the visit that
    // ended last, on a row of its own, at once.
    const QString owner = !m_lastEndedVisitId.isEmpty() ? m_lastEndedVisitId : m_cashVisitId;
    if (owner.isEmpty() || !m_database) {
        qCWarning(PaymentsLog::billAcceptor).noquote()
            << "Note" << amount << "VND stacked before any visit; no visit to book it under";
        return;
    }
    const QVariantMap info = m_database->visitInfo(owner);
    GuestVisit late(owner, info.value(QStringLiteral("event_id")).toInt(),
                    info.value(QStringLiteral("event_name")).toString(), this, m_database,
                    m_payments);
    // A local object ends with this scope, so no parent may own it as well.
    late.setParent(nullptr);
    // The visit is opened again for this one note and settled straight after the credit, rather
    // than left open until recover() runs.
    m_database->openVisit(owner, info.value(QStringLiteral("event_id")).toInt(),
                          info.value(QStringLiteral("event_name")).toString());
    late.creditNote(amount, QStringLiteral("loose"));
    const GuestVisit::Settled settled = late.settle(QStringLiteral("note after the visit"));
    qCWarning(PaymentsLog::billAcceptor).noquote()
        << "Note stacked outside a payment:" << settled.cashOwedBack
        << "VND; booked as owed back for visit" << owner;
}

GuestVisit *VisitBook::visit(const QString &visitId, int eventId, const QString &eventName)
{
    if (visitId.isEmpty() || !m_database)
        return nullptr;
    GuestVisit *visit = m_visits.value(visitId);
    if (!visit) {
        // The row comes first: if the database refuses it, no object is made and the caller gets
        // null. For a visit already in the map, the event arguments are ignored.
        if (!m_database->openVisit(visitId, eventId, eventName))
            return nullptr;
        visit = new GuestVisit(visitId, eventId, eventName, this, m_database, m_payments);
        m_visits.insert(visitId, visit);
        connect(visit, &GuestVisit::transferBooked, this,
                [this, visitId](const QString &reference, int amount, bool owedBack) {
                    emit transferBooked(visitId, reference, amount, owedBack);
                });
    }
    // Fetching a visit, new or existing, also directs later notes to it. find() has no such
    // effect, so use that for a mere lookup.
    m_cashVisitId = visitId;
    m_lastEndedVisitId.clear();
    return visit;
}

GuestVisit *VisitBook::find(const QString &visitId) const
{
    return visitId.isEmpty() ? nullptr : m_visits.value(visitId);
}

void VisitBook::visitEnded(GuestVisit *visit)
{
    if (!visit)
        return;
    const QString id = visit->visitId();
    // If the map holds a different object under this id, that one must stay.
    if (m_visits.value(id) == visit)
        m_visits.remove(id);
    if (m_cashVisitId == id) {
        m_cashVisitId.clear();
        m_lastEndedVisitId = id;
    }
    // Deferred, so that the visit can still finish a method of its own that led to this call.
    visit->deleteLater();
    referencesChanged();
}

QString VisitBook::issueReference(const QString &visitId, int orderId, int amount)
{
    if (!m_database)
        return QString();
    // Six digits after the prefix: what the QR service and the banks carry
    // in the transfer text. Stored before it is shown, so it is never issued
    // again, in this run or a later one.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // Scales 32 random bits to 100000...999999: 0 gives 100000, 2147483648 gives 550000 and
        // the highest value gives 999999. The product needs 64 bits.
        const quint32 bits = m_random ? m_random() : 0;
        const int number = 100000 + int((quint64(bits) * 900000u) >> 32);
        const QString reference = QStringLiteral("SEVQR%1").arg(number);
        if (m_database->paymentReferenceKnown(reference)
            || m_database->isTransferReference(reference))
            continue;
        // A failed insert is treated like a known reference: another number is tried, up to 1000
        // attempts in all, before the caller gets "".
        if (!m_database->addPaymentReference(reference, visitId, orderId, amount,
                                             QDateTime::currentDateTimeUtc()))
            continue;
        referencesChanged();
        return reference;
    }
    qCWarning(PaymentsLog::payment) << "No fresh payment reference found";
    return QString();
}

bool VisitBook::anyReferenceWaiting()
{
    // Uses the same cutoff as onTransactions(), so polling can end once no reference is left that
    // a reply would be matched with.
    return m_database
           && !m_database
                   ->waitingPaymentReferences(
                       QDateTime::currentDateTimeUtc().addSecs(-m_matchWindowSeconds))
                   .isEmpty();
}

void VisitBook::referencesChanged()
{
    // The request carries the stored key, so without one there is no point in starting the timer.
    if (!m_payments || !m_payments->transferKeyStored())
        return;
    if (anyReferenceWaiting()) {
        if (!m_backgroundTimer.isActive())
            m_backgroundTimer.start();
    } else {
        m_backgroundTimer.stop();
    }
}

void VisitBook::checkTransfers(int timeoutMs)
{
    // m_reply marks the one request in flight. A call made meanwhile is dropped along with its
    // timeout, and the running request's transfersChecked() has to serve both callers. An early
    // return emits nothing itself.
    if (m_reply || !m_payments || !m_database)
        return;
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    const QString key = m_database->getAppSetting(QStringLiteral("payment_sepay_key"));
    QNetworkRequest request(QUrl(m_payments->paymentServiceAddress(QStringLiteral("notification"))
                                 + QStringLiteral("/userapi/transactions/list?limit=20")));
    request.setRawHeader("Authorization", "Bearer " + key.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(timeoutMs > 0 ? timeoutMs : 8000);
    QNetworkReply *reply = m_network->get(request);
    m_reply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onTransactions(reply); });
}

void VisitBook::onTransactions(QNetworkReply *reply)
{
    reply->deleteLater();
    // Only the current request may book anything; a reply that is no longer m_reply is just
    // released.
    if (reply != m_reply)
        return;
    m_reply = nullptr;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        qCWarning(PaymentsLog::payment).noquote()
            << "Transfer question failed:" << status << reply->errorString();
        // Sent on failure too, so that a listener waiting for the check to end is not left
        // hanging. The references are untouched and can be matched by a later check.
        emit transfersChecked();
        return;
    }
    const QByteArray body = reply->readAll();
    const QDateTime since = QDateTime::currentDateTimeUtc().addSecs(-m_matchWindowSeconds);
    for (const QVariant &item : m_database->waitingPaymentReferences(since)) {
        const QVariantMap ref = item.toMap();
        const QString reference = ref.value(QStringLiteral("reference")).toString();
        const QString visitId = ref.value(QStringLiteral("visit_id")).toString();
        const QVariantMap order =
            m_database->visitOrder(ref.value(QStringLiteral("order_id")).toInt());
        const bool open = order.value(QStringLiteral("status")).toString() == kOpen
                          && find(visitId) != nullptr;
        // An open order is paid by a transfer that covers what the notes
        // credited to it leave due; a transfer for an ended order is owed
        // back whatever it brought.
        int due = 1;
        // With 50000 due and 20000 in notes, the transfer must bring 30000. Notes of 60000 would
        // give -10000, so the floor of 1 applies.
        if (open)
            due = qMax(1, order.value(QStringLiteral("amount_due")).toInt()
                              - m_database->unbookedVisitNotes(visitId, QStringLiteral("order")));
        QDateTime issuedAt =
            QDateTime::fromString(ref.value(QStringLiteral("issued_at")).toString(), Qt::ISODate);
        // issueReference() stores UTC. setTimeSpec() only relabels the clock reading as UTC, and
        // toLocalTime() below does the shift: 08:00 becomes 15:00 at UTC+7.
        issuedAt.setTimeSpec(Qt::UTC);
        const PaymentCalculator::TransferMatch match = PaymentCalculator::findTransfer(
            body, reference, due, issuedAt.toLocalTime(),
            [this](const QString &id) { return m_database->isTransferUsed(id); });
        if (!match.found)
            continue;
        if (GuestVisit *visit = find(visitId)) {
            visit->bookTransfer(match.transactionId, reference, match.amount);
            continue;
        }
        // The visit ended (in this run or before a stop): booked under it as
        // owed back, by a visit object that lives for this booking only.
        const QVariantMap info = m_database->visitInfo(visitId);
        GuestVisit ended(visitId, info.value(QStringLiteral("event_id")).toInt(),
                         info.value(QStringLiteral("event_name")).toString(), this, m_database,
                         m_payments);
        ended.setParent(nullptr);
        // A live visit reports through the connection made in visit(). This temporary one has
        // none, so the signal is sent by hand, and only if the booking succeeded.
        if (ended.bookTransfer(match.transactionId, reference, match.amount))
            emit transferBooked(visitId, reference, match.amount, true);
    }
    emit transfersChecked();
}

int VisitBook::recover()
{
    if (!m_database)
        return 0;
    int settledVisits = 0;
    for (const QString &visitId : m_database->openVisitIds()) {
        // A visit in the map belongs to this run and is still in use, so it must not be settled
        // here.
        if (m_visits.contains(visitId))
            continue;
        const QVariantMap info = m_database->visitInfo(visitId);
        GuestVisit left(visitId, info.value(QStringLiteral("event_id")).toInt(),
                        info.value(QStringLiteral("event_name")).toString(), this, m_database,
                        m_payments);
        left.setParent(nullptr);
        const GuestVisit::Settled settled = left.settle(QStringLiteral("left open by a stop"));
        qCWarning(PaymentsLog::payment).noquote()
            << QStringLiteral("Visit %1 left open by the last run settled: %2 VND cash owed back, "
                              "%3 claimed transfers booked as owed back, %4 voucher holds "
                              "released, %5 unpaid orders ended")
                   .arg(visitId)
                   .arg(settled.cashOwedBack)
                   .arg(settled.transfersBooked)
                   .arg(settled.holdsReleased)
                   .arg(settled.ordersEnded);
        // A note that comes in before this run's first visit is then owed back under the last
        // visit settled here.
        m_lastEndedVisitId = visitId;
        ++settledVisits;
    }
    // Holds no visit owns (an older run kept them outside the visits).
    if (const int dropped = m_database->releaseAllVoucherReservations(); dropped > 0)
        qCWarning(PaymentsLog::voucher)
            << "Released" << dropped << "voucher holds of visits a previous run never ended";
    // References from the earlier run may still be inside the match window, so polling resumes
    // without a new one being issued.
    referencesChanged();
    return settledVisits;
}
