// The guest visit's money rules on a real database: a confirmed transfer is
// claimed and booked (with the held voucher) in one step, a transfer for an
// order that ended is booked as owed back, credited notes are on disk at once
// and settled after a stop, references never repeat, a visit lets only its
// own voucher hold go. The notification service is a loopback server whose
// transaction list each test sets; the kill cases stop a child process at a
// fault point and start again on the same database.
#include "../events/eventtestfixture.h"
#include "../qml_payments/notificationserver.h"

#include "apppaths.h"
#include "databasemanager.h"
#include "faultpoint.h"
#include "guestvisit.h"
#include "paymentsservice.h"
#include "visitbook.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

constexpr int kWaitMs = 120000;

// Bits that the reference generator turns into SEVQR<number>.
quint32 bitsFor(int number)
{
    const quint64 offset = quint64(number - 100000);
    return quint32(((offset << 32) + 900000 - 1) / 900000);
}

QString transactionsJson(const QList<QVariantList> &transactions)
{
    QJsonArray list;
    for (const QVariantList &t : transactions) {
        list.append(
            QJsonObject{{"id", t.value(0).toString()},
                        {"transaction_content", "CK " + t.value(1).toString()},
                        {"amount_in", QString::number(t.value(2).toInt())},
                        {"transaction_date",
                         QDateTime::currentDateTime().addSecs(5).toString("yyyy-MM-dd HH:mm:ss")}});
    }
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{"transactions", list}}).toJson(QJsonDocument::Compact));
}

void pointServicesAt(quint16 port)
{
    QSettings settings(AppPaths::settingsOrganization(), AppPaths::settingsApplication());
    settings.setValue("payments/notification_service_url",
                      QStringLiteral("http://127.0.0.1:%1").arg(port));
    settings.sync();
}

int scalar(DatabaseManager *, const QString &statement)
{
    QSqlQuery query(QSqlDatabase::database(EventTestFixture::connectionName()));
    if (!query.exec(statement) || !query.next())
        return -1;
    return query.value(0).toInt();
}

// The children's connection to the same file.
const QString kChildConnection = QStringLiteral("visit_child");

// A child run: opens the database at the path, does one money step of a
// visit and is stopped by the armed fault point inside it.
int runChild(const QString &scenario, const QString &path)
{
    DatabaseManager db(kChildConnection);
    if (!db.initialize(path))
        return 2;
    PaymentsService payments(&db);
    VisitBook book(&db, &payments);
    GuestVisit *visit = book.visit(QStringLiteral("session_20261218_120000_KILL"), 7, "Ev");
    if (scenario == QLatin1String("note")) {
        visit->setOrder("session", 2, 30000);
        visit->creditNote(10000, "order");
        visit->creditNote(20000, "order");
        return 0;
    }
    // transfer: the order, its voucher and reference, then questions until
    // the parent's server answers with the reference (the fault point ends
    // the process inside the booking).
    visit->holdVoucher("HOLD-1");
    visit->setOrder("session", 2, 30000);
    visit->paymentReference();
    QSignalSpy checked(&book, &VisitBook::transfersChecked);
    for (int question = 0; question < 2000 && !visit->orderPaid(); ++question) {
        book.checkTransfers(kWaitMs);
        checked.wait(kWaitMs);
        QTest::qWait(20);
    }
    return 0;
}

} // namespace

class TestGuestVisit : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(m_fixture.setUp());
        m_server = std::make_unique<NotificationServer>();
        QVERIFY(m_server->listen());
        pointServicesAt(m_server->port());
        QVERIFY(m_fixture.db()->setAppSetting("payment_sepay_key", "loopback-key"));
        m_payments = std::make_unique<PaymentsService>(m_fixture.db());
        m_book = std::make_unique<VisitBook>(m_fixture.db(), m_payments.get());
    }

    void cleanup()
    {
        m_book.reset();
        m_payments.reset();
        m_server.reset();
        m_fixture.tearDown();
    }

    // What a transfer books on an open order: the row carries what the
    // transfer brought in (more than due is owed back), cash credited before
    // it is on its own row, and the held voucher is spent by the paid order.
    void transferPaysTheOpenOrder_data()
    {
        QTest::addColumn<int>("due");
        QTest::addColumn<int>("cash");
        QTest::addColumn<int>("transfer");
        QTest::addColumn<int>("rowTransfer");
        QTest::addColumn<int>("rowChange");
        QTest::addColumn<int>("rowRequired");

        QTest::newRow("exact") << 30000 << 0 << 30000 << 30000 << 0 << 30000;
        QTest::newRow("more than due") << 30000 << 0 << 50000 << 50000 << 20000 << 30000;
        QTest::newRow("rest after a note") << 30000 << 10000 << 20000 << 20000 << 0 << 20000;
    }

    void transferPaysTheOpenOrder()
    {
        QFETCH(int, due);
        QFETCH(int, cash);
        QFETCH(int, transfer);
        QFETCH(int, rowTransfer);
        QFETCH(int, rowChange);
        QFETCH(int, rowRequired);

        QVERIFY(m_fixture.db()->insertVoucher("HOLD-1", "print", 1, -1, QString(), QString(),
                                              QString(), false, 0));
        GuestVisit *visit = m_book->visit("session_20261218_120000_AAAA", 7, "Ev");
        QVERIFY(visit);
        QCOMPARE(visit->holdVoucher("HOLD-1"), QString());
        visit->setOrder("session", 3, due);
        if (cash > 0)
            visit->creditNote(cash, "order");
        const QString reference = visit->paymentReference();
        QVERIFY(reference.startsWith("SEVQR"));
        m_server->setReply(200, transactionsJson({{"70012", reference, transfer}}));

        QSignalSpy booked(m_book.get(), &VisitBook::transferBooked);
        QSignalSpy checked(m_book.get(), &VisitBook::transfersChecked);
        m_book->checkTransfers(kWaitMs);
        QVERIFY(checked.wait(kWaitMs));
        QCOMPARE(booked.count(), 1);
        QCOMPARE(booked.at(0).at(2).toInt(), transfer);
        QCOMPARE(booked.at(0).at(3).toBool(), false);
        QVERIFY(visit->orderPaid());
        QCOMPARE(visit->transferAmount(), transfer);

        auto *db = m_fixture.db();
        QCOMPARE(scalar(db, "SELECT COUNT(*) FROM used_transfers WHERE transaction_id = '70012'"),
                 1);
        QCOMPARE(scalar(db, "SELECT transfer_amount FROM revenue_records "
                            "WHERE payment_method = 'transfer'"),
                 rowTransfer);
        QCOMPARE(scalar(db, "SELECT change_amount FROM revenue_records "
                            "WHERE payment_method = 'transfer'"),
                 rowChange);
        QCOMPARE(scalar(db, "SELECT amount_required FROM revenue_records "
                            "WHERE payment_method = 'transfer'"),
                 rowRequired);
        QCOMPARE(scalar(db, "SELECT COALESCE(SUM(cash_received), 0) FROM revenue_records"), cash);
        QCOMPARE(scalar(db, "SELECT used FROM vouchers WHERE code = 'HOLD-1'"), 1);
        QCOMPARE(db->voucherReservations("HOLD-1"), 0);
        // Every dong that came in is booked once.
        QCOMPARE(scalar(db, "SELECT SUM(cash_received + transfer_amount) FROM revenue_records"),
                 cash + transfer);

        // Asked again, the same transaction books nothing more.
        m_book->checkTransfers(kWaitMs);
        QVERIFY(checked.wait(kWaitMs));
        QCOMPARE(booked.count(), 1);
        QCOMPARE(scalar(db, "SELECT COUNT(*) FROM revenue_records WHERE transfer_amount > 0"), 1);
    }

    // A reference keeps its first issue time for the order's life: a
    // transfer made after it was issued pays the order when the guest comes
    // back to it minutes later, one made before it never does.
    void referenceKeepsItsFirstIssueTime_data()
    {
        QTest::addColumn<int>("transferAgeSeconds");
        QTest::addColumn<bool>("pays");
        QTest::newRow("made after the issue") << 120 << true;
        QTest::newRow("made before the issue") << 400 << false;
    }

    void referenceKeepsItsFirstIssueTime()
    {
        QFETCH(int, transferAgeSeconds);
        QFETCH(bool, pays);
        GuestVisit *visit = m_book->visit("session_20261218_120000_TIME", 7, "Ev");
        visit->setOrder("session", 1, 30000);
        const QString reference = visit->paymentReference();
        QVERIFY(m_fixture.exec("UPDATE payment_references SET issued_at = '"
                               + QDateTime::currentDateTimeUtc().addSecs(-180).toString(Qt::ISODate)
                               + "'"));
        // The guest went back and chose the same order again.
        visit->setOrder("session", 1, 30000);
        QCOMPARE(visit->paymentReference(), reference);
        const QJsonObject t{{"id", "70100"},
                            {"transaction_content", "CK " + reference},
                            {"amount_in", "30000"},
                            {"transaction_date", QDateTime::currentDateTime()
                                                     .addSecs(-transferAgeSeconds)
                                                     .toString("yyyy-MM-dd HH:mm:ss")}};
        m_server->setReply(
            200, QString::fromUtf8(QJsonDocument(QJsonObject{{"transactions", QJsonArray{t}}})
                                       .toJson(QJsonDocument::Compact)));
        QSignalSpy checked(m_book.get(), &VisitBook::transfersChecked);
        m_book->checkTransfers(kWaitMs);
        QVERIFY(checked.wait(kWaitMs));
        QCOMPARE(visit->orderPaid(), pays);
    }

    // The transfer arrives after the guest left (the visit ended), in this run
    // or after a restart: booked under its visit as owed back, never lost and
    // never paying another order.
    void lateTransferIsOwedBack_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::newRow("same run") << false;
        QTest::newRow("after a restart") << true;
    }

    void lateTransferIsOwedBack()
    {
        QFETCH(bool, restart);
        QVERIFY(m_fixture.db()->insertVoucher("HOLD-1", "discount", 5000, -1, QString(), QString(),
                                              QString(), false, 0));
        const QString visitId = "session_20261218_120000_LATE";
        GuestVisit *visit = m_book->visit(visitId, 7, "Ev");
        QCOMPARE(visit->holdVoucher("HOLD-1"), QString());
        visit->setOrder("session", 2, 30000);
        const QString reference = visit->paymentReference();
        visit->end("back to the start");
        QCOMPARE(m_fixture.db()->voucherReservations("HOLD-1"), 0);
        if (restart) {
            m_book = std::make_unique<VisitBook>(m_fixture.db(), m_payments.get());
            QCOMPARE(m_book->recover(), 0);
        }
        // A new visit's order never takes the old reference's transfer.
        GuestVisit *next = m_book->visit("session_20261218_120100_NEXT", 7, "Ev");
        next->setOrder("session", 2, 30000);
        QVERIFY(next->paymentReference() != reference);

        m_server->setReply(200, transactionsJson({{"70013", reference, 30000}}));
        QSignalSpy booked(m_book.get(), &VisitBook::transferBooked);
        QSignalSpy checked(m_book.get(), &VisitBook::transfersChecked);
        m_book->checkTransfers(kWaitMs);
        QVERIFY(checked.wait(kWaitMs));
        QCOMPARE(booked.count(), 1);
        QCOMPARE(booked.at(0).at(0).toString(), visitId);
        QCOMPARE(booked.at(0).at(3).toBool(), true);
        QVERIFY(!next->orderPaid());
        auto *db = m_fixture.db();
        QCOMPARE(scalar(db, "SELECT COUNT(*) FROM revenue_records WHERE session_id = '" + visitId
                                + "' AND transfer_amount = 30000 AND change_amount = 30000 "
                                  "AND print_count = 0"),
                 1);
        QCOMPARE(scalar(db, "SELECT COUNT(*) FROM used_transfers WHERE transaction_id = '70013'"),
                 1);
        // The voucher was never spent: the order it was held for was not paid.
        QCOMPARE(scalar(db, "SELECT COALESCE(used, 0) FROM vouchers WHERE code = 'HOLD-1'"), 0);
    }

    // References never repeat: not within a run, not after a restart, never
    // one a recorded transfer named, for the visits' and the service's own.
    void referencesNeverRepeat_data()
    {
        QTest::addColumn<QString>("case_");
        QTest::newRow("drawn twice in a run") << "run";
        QTest::newRow("issued before a restart") << "restart";
        QTest::newRow("named by a recorded transfer") << "used";
    }

    void referencesNeverRepeat()
    {
        // The draws: 395440 twice, then 395441.
        QFETCH(QString, case_);
        QList<quint32> draws{bitsFor(395440), bitsFor(395440), bitsFor(395441)};
        auto source = [&draws] { return draws.isEmpty() ? bitsFor(999999) : draws.takeFirst(); };
        m_book->setRandomSource(source);
        GuestVisit *visit = m_book->visit("session_20261218_120000_REFS", 7, "Ev");
        visit->setOrder("session", 1, 10000);
        if (case_ == "used") {
            QVERIFY(m_fixture.db()->claimTransfer("old-1", "SEVQR395440", 10000));
            QCOMPARE(visit->paymentReference(), QString("SEVQR395441"));
            return;
        }
        QCOMPARE(visit->paymentReference(), QString("SEVQR395440"));
        if (case_ == "restart") {
            m_book = std::make_unique<VisitBook>(m_fixture.db(), m_payments.get());
            draws = {bitsFor(395440), bitsFor(395441)};
            m_book->setRandomSource(source);
            QCOMPARE(m_book->recover(), 1);
        }
        GuestVisit *other = m_book->visit("session_20261218_120100_REF2", 7, "Ev");
        other->setOrder("session", 1, 10000);
        QCOMPARE(other->paymentReference(), QString("SEVQR395441"));
    }

    void serviceReferencesNeverRepeat_data()
    {
        QTest::addColumn<QString>("case_");
        QTest::newRow("drawn twice in a run") << "run";
        QTest::newRow("given to a visit") << "visit";
        QTest::newRow("named by a recorded transfer") << "used";
    }

    void serviceReferencesNeverRepeat()
    {
        QFETCH(QString, case_);
        QList<quint32> draws{bitsFor(512345), bitsFor(512345), bitsFor(512346)};
        m_payments->setReferenceRandomSource([&draws] {
            return draws.isEmpty() ? bitsFor(999999) : draws.takeFirst();
        });
        if (case_ == "used") {
            QVERIFY(m_fixture.db()->claimTransfer("old-2", "SEVQR512345", 10000));
            QCOMPARE(m_payments->newPaymentReference(), QString("SEVQR512346"));
            return;
        }
        if (case_ == "visit") {
            // A visit's stored reference counts like one issued in this run.
            GuestVisit *visit = m_book->visit("session_20261218_120000_SVC", 7, "Ev");
            visit->setOrder("session", 1, 10000);
            m_book->setRandomSource([] { return bitsFor(512345); });
            QCOMPARE(visit->paymentReference(), QString("SEVQR512345"));
            draws.removeFirst();
            QCOMPARE(m_payments->newPaymentReference(), QString("SEVQR512346"));
            return;
        }
        QCOMPARE(m_payments->newPaymentReference(), QString("SEVQR512345"));
        QCOMPARE(m_payments->newPaymentReference(), QString("SEVQR512346"));
    }

    // The service's transfer check answers with what the transaction
    // brought in, not what was due.
    void checkTransferAnswersTheAmountBroughtIn()
    {
        m_server->setReply(200, transactionsJson({{"80001", "SEVQR700001", 50000}}));
        QSignalSpy checked(m_payments.get(), &PaymentsService::transferChecked);
        m_payments->checkTransfer("SEVQR700001", 30000, kWaitMs);
        QVERIFY(checked.wait(kWaitMs));
        QCOMPARE(checked.at(0).at(1).toBool(), true);
        QCOMPARE(checked.at(0).at(2).toInt(), 50000);
    }

    // A visit lets only its own hold go: another visit's hold on a reusable
    // voucher keeps counting against its uses.
    void releaseLetsOnlyTheVisitsHoldGo()
    {
        QVERIFY(m_fixture.db()->insertVoucher("VIP-2", "discount", 5000, -1, QString(), QString(),
                                              QString(), true, 2));
        GuestVisit *a = m_book->visit("session_20261218_120000_VA", 7, "Ev");
        GuestVisit *b = m_book->visit("session_20261218_120000_VB", 7, "Ev");
        QCOMPARE(a->holdVoucher("VIP-2"), QString());
        QCOMPARE(b->holdVoucher("VIP-2"), QString());
        QVERIFY(a->releaseVoucher());
        QCOMPARE(m_fixture.db()->voucherReservations("VIP-2"), 1);
        GuestVisit *c = m_book->visit("session_20261218_120000_VC", 7, "Ev");
        GuestVisit *d = m_book->visit("session_20261218_120000_VD", 7, "Ev");
        QCOMPARE(c->holdVoucher("VIP-2"), QString());
        QVERIFY(d->holdVoucher("VIP-2") != QString());
        // The same through the service the pages reach.
        QVERIFY(m_payments->releaseVoucher("VIP-2", "session_20261218_120000_VC"));
        QCOMPARE(m_fixture.db()->voucherReservations("VIP-2"), 1);
    }

    // Notes are on disk as they are credited and booked once: with the paid
    // order, or owed back when the visit ends without one.
    void creditedNotesAreBookedOnce_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<int>("printRows");
        QTest::addColumn<int>("change");
        QTest::newRow("paid by cash") << "cash" << 1 << 10000;
        QTest::newRow("visit ended") << "end" << 0 << 40000;
    }

    void creditedNotesAreBookedOnce()
    {
        QFETCH(QString, ending);
        QFETCH(int, printRows);
        QFETCH(int, change);
        GuestVisit *visit = m_book->visit("session_20261218_120000_CASH", 7, "Ev");
        visit->setOrder("session", 2, 30000);
        visit->creditNote(20000, "order");
        visit->creditNote(20000, "order");
        QCOMPARE(visit->cashCredited(), 40000);
        auto *db = m_fixture.db();
        QCOMPARE(scalar(db, "SELECT SUM(amount) FROM visit_notes WHERE visit_id = "
                            "'session_20261218_120000_CASH'"),
                 40000);
        if (ending == "cash")
            QCOMPARE(visit->bookOrder("cash"), QString());
        visit->end("visit finished");
        QCOMPARE(scalar(db, "SELECT COUNT(*) FROM revenue_records WHERE print_count > 0"),
                 printRows);
        QCOMPARE(scalar(db, "SELECT SUM(cash_received) FROM revenue_records"), 40000);
        QCOMPARE(scalar(db, "SELECT SUM(change_amount) FROM revenue_records"), change);
        QCOMPARE(m_book->recover(), 0);
        QCOMPARE(scalar(db, "SELECT SUM(cash_received) FROM revenue_records"), 40000);
    }

    // A stop at a fault point inside a visit's money step, then a start on
    // the same database: every dong is booked once (or still claimable),
    // holds are let go, the next start changes nothing.
    void stopInsideAMoneyStep_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QByteArray>("point");
        QTest::newRow("after a note") << "note" << QByteArray("visit-note-recorded");
        QTest::newRow("after the claim") << "transfer" << QByteArray("visit-transfer-claimed");
        QTest::newRow("after the redemption")
            << "transfer" << QByteArray("visit-transfer-voucher-redeemed");
    }

    void stopInsideAMoneyStep()
    {
        QFETCH(QString, scenario);
        QFETCH(QByteArray, point);
        auto *db = m_fixture.db();
        QVERIFY(db->insertVoucher("HOLD-1", "print", 1, -1, QString(), QString(), QString(), false,
                                  0));
        // The child draws from the process-wide generator: the reference is
        // read back from the file once it is stored, and answered then.
        m_server->setReply(200, "{\"transactions\":[]}");
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("GUESTVISIT_CHILD", scenario);
        environment.insert("GUESTVISIT_DB", m_fixture.tempPath("photobooth.db"));
        environment.insert("BOOTH_FAULT_POINT", point);
        environment.insert("QT_LOGGING_RULES", "*.debug=false");
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        QSignalSpy finished(&child, &QProcess::finished);
        // A transfer naming every reference the child may draw: the server
        // answers with the stored one as soon as it is there.
        QTimer answer;
        answer.setInterval(20);
        connect(&answer, &QTimer::timeout, this, [this] {
            QSqlQuery query(QSqlDatabase::database(EventTestFixture::connectionName()));
            if (query.exec("SELECT reference FROM payment_references") && query.next())
                m_server->setReply(200,
                                   transactionsJson({{"90001", query.value(0).toString(), 30000}}));
        });
        answer.start();
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(finished.wait(kWaitMs) || child.state() == QProcess::NotRunning);
        answer.stop();
        QCOMPARE(child.exitCode(), FaultPoint::kExitCode);

        // The restart: a new book on the same file settles the visit.
        m_book = std::make_unique<VisitBook>(db, m_payments.get());
        QCOMPARE(m_book->recover(), 1);
        QCOMPARE(db->voucherReservations("HOLD-1"), 0);
        QCOMPARE(db->openVisitIds(), QStringList());
        if (scenario == "note") {
            QCOMPARE(scalar(db, "SELECT COUNT(*) FROM revenue_records WHERE session_id = "
                                "'session_20261218_120000_KILL' AND cash_received = 10000 "
                                "AND change_amount = 10000"),
                     1);
        } else {
            // The claim went with the cut transaction: the transfer is still
            // the guest's, and the next question books it as owed back.
            QCOMPARE(scalar(db, "SELECT COUNT(*) FROM used_transfers"), 0);
            QCOMPARE(scalar(db, "SELECT COUNT(*) FROM revenue_records"), 0);
            QCOMPARE(scalar(db, "SELECT COALESCE(used, 0) FROM vouchers WHERE code = 'HOLD-1'"), 0);
            QSignalSpy checked(m_book.get(), &VisitBook::transfersChecked);
            m_book->checkTransfers(kWaitMs);
            QVERIFY(checked.wait(kWaitMs));
            QCOMPARE(scalar(db, "SELECT COUNT(*) FROM used_transfers"), 1);
            QCOMPARE(scalar(db, "SELECT COUNT(*) FROM revenue_records WHERE transfer_amount = "
                                "30000 AND change_amount = 30000"),
                     1);
        }
        // A second start changes nothing.
        const int rows = scalar(db, "SELECT COUNT(*) FROM revenue_records");
        m_book = std::make_unique<VisitBook>(db, m_payments.get());
        QCOMPARE(m_book->recover(), 0);
        QCOMPARE(scalar(db, "SELECT COUNT(*) FROM revenue_records"), rows);
    }

private:
    EventTestFixture m_fixture;
    std::unique_ptr<NotificationServer> m_server;
    std::unique_ptr<PaymentsService> m_payments;
    std::unique_ptr<VisitBook> m_book;
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString scenario = qEnvironmentVariable("GUESTVISIT_CHILD");
    if (!scenario.isEmpty())
        return runChild(scenario, qEnvironmentVariable("GUESTVISIT_DB"));
    TestGuestVisit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_guestvisit.moc"
