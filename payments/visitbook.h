#pragma once

#include "guestvisit.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

class BillAcceptor;
class DatabaseManager;
class PaymentsService;
class QNetworkAccessManager;
class QNetworkReply;

// The open guest visits of the booth, published to the pages. It hands out
// the visit of a session id, credits each note the validator takes to the
// visit that takes cash, issues transfer references that never repeat (they
// are stored with their visit), asks the payment-notification service for
// the latest transactions and books each one that names a waiting reference
// under its visit, also after the page that showed the reference ended (for
// matchWindowSeconds after the reference was first issued, across restarts).
// At start, recover() settles every visit a stop left open.
//
// Threads: GUI thread only.
class VisitBook : public QObject
{
    Q_OBJECT

public:
    // One draw of 32 random bits; the default is the process-wide generator.
    using RandomSource = std::function<quint32()>;

    // How long after its first issue a reference is still matched.
    static constexpr int kMatchWindowSeconds = 30 * 60;
    // How often the waiting references are asked about while no page asks.
    static constexpr int kBackgroundPollMs = 10000;

    VisitBook(DatabaseManager *database, PaymentsService *payments, QObject *parent = nullptr);
    ~VisitBook() override;

    // Credits the validator's notes to the visit that takes cash.
    void setBillAcceptor(BillAcceptor *acceptor);

    // The open visit of the session id, opened (on disk) at the first call.
    // The visit asked for last is the one the validator's notes go to.
    Q_INVOKABLE GuestVisit *visit(const QString &visitId, int eventId = 0,
                                  const QString &eventName = QString());
    // The open visit of the id, or null.
    Q_INVOKABLE GuestVisit *find(const QString &visitId) const;
    // Asks the payment-notification service once for the latest transactions
    // and books every one that names a waiting reference; transfersChecked
    // follows. A question still outstanding is not asked twice.
    Q_INVOKABLE void checkTransfers(int timeoutMs = 8000);

    // The start-up pass: every visit a stop left open is settled (credited
    // cash booked as owed back, a claimed transfer booked, voucher holds
    // released, its order ended), one log line each. How many were settled.
    int recover();

    // A new reference "SEVQR" + six digits, never issued before (in any run)
    // nor named by a recorded transfer, stored under the visit's order.
    QString issueReference(const QString &visitId, int orderId, int amount);

    void setRandomSource(RandomSource source) { m_random = std::move(source); }
    void setMatchWindowSeconds(int seconds) { m_matchWindowSeconds = seconds; }
    void setBackgroundPollInterval(int ms);

    // Called by a visit that ended: it leaves the book.
    void visitEnded(GuestVisit *visit);
    // Keeps the background question going while references wait.
    void referencesChanged();

signals:
    void transferBooked(const QString &visitId, const QString &reference, int amount,
                        bool owedBack);
    void transfersChecked();

private:
    void onTransactions(QNetworkReply *reply);
    void onNote(int amount, const QString &kind);
    bool anyReferenceWaiting();

    DatabaseManager *m_database = nullptr; // not owned
    PaymentsService *m_payments = nullptr; // not owned
    QHash<QString, GuestVisit *> m_visits; // children
    QString m_cashVisitId;                 // the visit the validator's notes go to
    QString m_lastEndedVisitId;            // a loose note after it is owed back under it
    RandomSource m_random;
    int m_matchWindowSeconds = kMatchWindowSeconds;
    QTimer m_backgroundTimer;
    QNetworkAccessManager *m_network = nullptr; // child, made on the first question
    QPointer<QNetworkReply> m_reply;            // the outstanding question
};
