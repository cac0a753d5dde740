// The payments service on its own: what it announces for the cloud copies,
// and the signed-in member it keeps. No cloud object is involved; the copies
// themselves are checked through the program's wiring in
// tst_eventmanagerpayments.
#include "../events/eventtestfixture.h"
#include "paymentsservice.h"

#include <QSignalSpy>
#include <QTest>

// Runs PaymentsService over a real database and listens to its signals. Each test makes its own
// service as a local, so the member starts as nobody and the service is gone before cleanup()
// tears the database down.
class tst_PaymentsService : public QObject
{
    Q_OBJECT
private slots:
    void init() { QVERIFY(m_fixture.setUp()); }
    void cleanup() { m_fixture.tearDown(); }
    void storedSaleIsAnnouncedAsPassed();
    void failedStoreAnnouncesNothing();
    void redeemedVoucherIsAnnouncedOnce();
    void signInChangesTheMember();

private:
    EventTestFixture m_fixture;
};

void tst_PaymentsService::storedSaleIsAnnouncedAsPassed()
{
    PaymentsService service(m_fixture.db());
    QList<RevenueLog::Sale> sales;
    QStringList times;
    // Sender and context live in one thread, so the lambda runs inside logRevenue() and both lists
    // are filled when it returns.
    connect(&service, &PaymentsService::revenueStored, this,
            [&](const RevenueLog::Sale &sale, const QString &recordedAt) {
                sales << sale;
                times << recordedAt;
            });
    QVERIFY(service.logRevenue(7, "Tiệc", "S-9", 2, 50000, 60000, 0, 10000, "cash", QString(),
                               "reprint", "note"));
    QCOMPARE(sales.size(), 1);
    const RevenueLog::Sale &sale = sales.first();
    QCOMPARE(sale.eventId, 7);
    QCOMPARE(sale.sessionId, QStringLiteral("S-9"));
    QCOMPARE(sale.cashReceived, 60000);
    QCOMPARE(sale.changeAmount, 10000);
    QCOMPARE(sale.paymentMethod, QStringLiteral("cash"));
    QVERIFY(!times.first().isEmpty());
    // Nobody has signed in, yet the service finds the row it has just stored.
    QCOMPARE(service.getRevenueRecords(QStringLiteral("time"), -2).size(), 1);
}

void tst_PaymentsService::failedStoreAnnouncesNothing()
{
    PaymentsService service(m_fixture.db());
    int announced = 0;
    connect(&service, &PaymentsService::revenueStored, this, [&] { ++announced; });
    // Turned read-only only now, so the store itself is what fails. Announcing a sale without its
    // row would give the cloud a copy of nothing.
    QVERIFY(m_fixture.makeReadOnly());
    QVERIFY(!service.logRevenue(1, "E", "S", 1, 10000, 10000, 0, 0, "cash", QString(), "session",
                                QString()));
    QCOMPARE(announced, 0);
}

void tst_PaymentsService::redeemedVoucherIsAnnouncedOnce()
{
    PaymentsService service(m_fixture.db());
    QSignalSpy redeemed(&service, &PaymentsService::voucherRedeemed);
    QVERIFY(m_fixture.db()->insertVoucher("ADMIN-0427", "cash", 30000, -1, "", "", "", false, 0));
    QVERIFY(service.redeemVoucher(QStringLiteral("admin-0427"), QStringLiteral("S-1"), 30000, 5));
    // The first redemption matched the code in lower case and used it up; this refused one must
    // not add a signal.
    QVERIFY(!service.redeemVoucher(QStringLiteral("ADMIN-0427"), QStringLiteral("S-2"), 30000, 5));
    QCOMPARE(redeemed.size(), 1);
    // The arguments come in the signal's order, not the call's: the 5 passed last to
    // redeemVoucher() is first here, and the code is in upper case as stored.
    const QList<QVariant> args = redeemed.first();
    QCOMPARE(args.at(0).toInt(), 5);
    QCOMPARE(args.at(1).toString(), QStringLiteral("S-1"));
    QCOMPARE(args.at(2).toString(), QStringLiteral("ADMIN-0427"));
    QCOMPARE(args.at(3).toString(), QStringLiteral("cash"));
    QCOMPARE(args.at(4).toInt(), 30000);
}

void tst_PaymentsService::signInChangesTheMember()
{
    PaymentsService service(m_fixture.db());
    QSignalSpy changed(&service, &PaymentsService::currentEmployeeChanged);
    QCOMPARE(service.currentEmployeePrefix(), QString());
    // employeeLogin() returns an error text, so empty means signed in.
    QVERIFY(!service.employeeLogin("root", "wrong").isEmpty());
    QCOMPARE(changed.size(), 0);
    QVERIFY(service.employeeLogin("root", service.defaultAdminPin()).isEmpty());
    QCOMPARE(service.currentEmployeeId(), -1);
    QCOMPARE(service.currentEmployeePrefix(), QStringLiteral("ADMIN"));
    service.employeeLogout();
    QCOMPARE(service.currentEmployeeId(), 0);
    // The admin's sign-in and the sign-out count; the refused PIN did not.
    QCOMPARE(changed.size(), 2);
}

QTEST_GUILESS_MAIN(tst_PaymentsService)
#include "tst_paymentsservice.moc"
