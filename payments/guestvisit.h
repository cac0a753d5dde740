#pragma once

#include <QObject>
#include <QString>

class DatabaseManager;
class PaymentsService;
class VisitBook;

// One guest's visit, named by its session id, and the owner of the visit's
// money: its print order (copies, amount due), the order's transfer
// reference, the voucher held for it, the notes the validator credited to it,
// the transfer that paid it and its revenue rows. Every change is on disk
// when the call returns; the pages only show the visit and command it.
//
// A visit outlives every page: VisitBook keeps it until end(), and its
// references are matched after that (owed back to the guest when a transfer
// arrives for an order that had ended). Threads: GUI thread only.
class GuestVisit : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString visitId READ visitId CONSTANT)
    Q_PROPERTY(bool orderPaid READ orderPaid NOTIFY orderChanged)
    Q_PROPERTY(int orderCopies READ orderCopies NOTIFY orderChanged)
    Q_PROPERTY(int transferAmount READ transferAmount NOTIFY orderChanged)
    Q_PROPERTY(QString voucherCode READ voucherCode NOTIFY orderChanged)
    Q_PROPERTY(int cashCredited READ cashCredited NOTIFY cashChanged)

public:
    GuestVisit(const QString &visitId, int eventId, const QString &eventName, VisitBook *book,
               DatabaseManager *database, PaymentsService *payments);

    QString visitId() const { return m_visitId; }
    bool orderPaid() const { return m_orderPaid; }
    // The copies of the current order (as paid, once it is).
    int orderCopies() const;
    int transferAmount() const { return m_transferAmount; }
    QString voucherCode() const { return m_voucherCode; }
    // Notes credited to the visit that no revenue row holds yet.
    int cashCredited() const;
    int orderId() const { return m_orderId; }

    // The order the guest chose: opens one (source "session" or "reprint")
    // or updates the open one, which keeps its reference and voucher. An
    // order that was paid is done: the next call opens a new one.
    Q_INVOKABLE int setOrder(const QString &source, int copies, int amountDue);
    // The open order's transfer reference, issued at the first call and kept
    // (with its first issue time) for the order's life.
    Q_INVOKABLE QString paymentReference();
    // Holds the voucher for this visit: "" when held, else why not.
    Q_INVOKABLE QString holdVoucher(const QString &code);
    // Lets this visit's hold go (never another visit's).
    Q_INVOKABLE bool releaseVoucher();
    // Books the open order as paid by "cash", "voucher" (code: the cash
    // voucher that pays it all) or "free", with every note credited to the
    // visit; the held voucher is redeemed in the same transaction. "" when
    // booked, else why not (nothing changed then).
    Q_INVOKABLE QString bookOrder(const QString &outcome, const QString &code = QString(),
                                  int voucherValue = 0);
    // The visit is over: unbooked cash is booked as owed back, the voucher
    // hold let go, an unpaid order ended (its reference is still matched for
    // a while, as owed back). One log line.
    Q_INVOKABLE void end(const QString &reason);

    // The validator credited a note: kind "order" (inside the payment
    // page's session) or "loose" (stacked outside it). Stored at once.
    void creditNote(int amount, const QString &kind);
    // A transfer naming one of this visit's references was found: claims it,
    // redeems the held voucher and writes the rows in one transaction. An
    // open order is paid by it; anything else is owed back. False when the
    // transaction had been claimed already or the write failed.
    bool bookTransfer(const QString &transactionId, const QString &reference, int amount);

    // The settling of a visit a stop left open (no object of it runs):
    // returns the log line's figures.
    struct Settled
    {
        int cashOwedBack = 0;
        int transfersBooked = 0;
        int holdsReleased = 0;
        int ordersEnded = 0;
    };
    Settled settle(const QString &reason);

signals:
    void orderChanged();
    void cashChanged();
    // A transfer was booked under this visit; owedBack when it paid no order.
    void transferBooked(const QString &reference, int amount, bool owedBack);
    void ended();

private:
    bool writeRows(const QString &outcome, int copies, int amountDue, int transferAmount,
                   const QString &code, const QString &source, int cash, int loose);
    bool writeOwedBack(int cash, int transfer, const QString &note, const QString &source);

    QString m_visitId;
    int m_eventId = 0;
    QString m_eventName;
    VisitBook *m_book = nullptr;           // not owned (the parent)
    DatabaseManager *m_database = nullptr; // not owned
    PaymentsService *m_payments = nullptr; // not owned
    int m_orderId = 0;
    QString m_reference;
    bool m_orderPaid = false;
    int m_transferAmount = 0;
    QString m_voucherCode;
    bool m_ended = false;
};
