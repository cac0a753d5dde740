// EventManager's voucher, staff and revenue operations end to end: a real
// database, and a loopback peer standing in for both the booth web service and
// DynamoDB, so that the copies each operation sends can be checked. The
// copies are wired as the program wires them.
#include "logcapture.h"
#include "../cloud/fakemachinestore.h"
#include "../cloud/loopbackhttpserver.h"
#include "../events/eventtestfixture.h"
#include "cloudcopies.h"
#include "configmanager.h"
#include "dynamodbclient.h"
#include "eventmanager.h"
#include "logger.h"
#include "machineidentity.h"
#include "websyncclient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

// Joins the captured lines before searching, so a fragment matches anywhere in a line. init()
// clears the capture, which limits a match to what the current test logged.
bool logged(const QString &text)
{
    return LogCapture::lines().join(QLatin1Char('\n')).contains(text);
}

// The one identifier that init() puts in the fake store. A DynamoDB item carrying it took its key
// from the identity object, while STOREDHWID000001 further down can only have come from the
// database.
const QString kHwid = QStringLiteral("ABCDEF0123456789");

} // namespace

// The server and the loaded configuration last for the whole run, while init() builds the
// database, store, identity, clients and manager anew before each test. Tests act through the
// manager, then check its answers, the database behind it and the requests that reached the
// server.
class tst_EventManagerPayments : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void signInState();
    void employeeAccountsThroughTheManager();
    void vouchersNeedASignedInMember();
    void vouchersAreStampedAndScoped();
    void redeemReportsEachUseOnce();
    void revenueRowsAndTheirCopies();
    void revenueWithoutMachineIdentity();
    void revenueScopeFollowsTheSignedInMember();
    void failedRevenueInsertSendsNothing();

private:
    // Requests to one web-service path, or DynamoDB PutItem bodies for "dynamo".
    QList<QJsonObject> bodiesFor(const QByteArray &path) const
    {
        // Results keep the order in which the server lists its requests. A body that is not a JSON
        // object still adds an empty entry, so size() counts requests, not well-formed bodies.
        QList<QJsonObject> bodies;
        for (const LoopbackHttpServer::Request &request : m_server->requests()) {
            // DynamoDB names its operation in the x-amz-target header, not in the path, so the
            // header is what separates these writes from web-service calls arriving at the same
            // server.
            const bool dynamo = request.headers.value("x-amz-target").endsWith("PutItem");
            if ((path == "dynamo" && dynamo) || (!dynamo && request.target == path))
                bodies << QJsonDocument::fromJson(request.body).object();
        }
        return bodies;
    }
    // Lets queued network work run long enough for a request that is not coming.
    void settle() { QTest::qWait(300); }

    // Gives the signed-in id: above 0 for an employee, -1 for the admin. A refused sign-in gives
    // 0, because the manager keeps the previous member signed in and her id would look like
    // success.
    int signInAs(const QString &name, const QString &password)
    {
        // employeeLogin() answers with an error message, so an empty string means success.
        if (!m_manager->employeeLogin(name, password).isEmpty())
            return 0;
        return m_manager->currentEmployeeId();
    }

    // The order of these members matters: each object is handed raw pointers to ones declared
    // above it. Destruction runs from the bottom up, so the manager goes before the clients, and
    // the clients before the identity and store.
    std::unique_ptr<LoopbackHttpServer> m_server;
    EventTestFixture m_fixture;
    std::unique_ptr<FakeMachineStore> m_store;
    std::unique_ptr<MachineIdentity> m_identity;
    std::unique_ptr<WebSyncClient> m_client;
    std::unique_ptr<DynamoDBClient> m_dynamo;
    std::unique_ptr<EventManager> m_manager;

    // A new manager whose sales and voucher uses are copied to the peer under
    // identity (none: the stored identifier only).
    void makeManager(MachineIdentity *identity)
    {
        // The new manager is built before the old one is destroyed, and both work on the same
        // database. Rows and accounts therefore survive the switch, but a sign-in has to be made
        // again.
        m_manager = std::make_unique<EventManager>(m_fixture.db());
        m_manager->setWebSyncClient(m_client.get());
        m_manager->setMachineIdentity(identity);
        // The copies hang on this manager's own payments service, so the wiring has to be repeated
        // for each new manager. The database is passed along for the stored identifier that stands
        // in when identity is null.
        CloudCopies::connectPayments(m_manager->paymentsService(), m_client.get(), m_dynamo.get(),
                                     identity, m_fixture.db());
    }
};

void tst_EventManagerPayments::initTestCase()
{
    static LogCapture capture; // from here to the end of the run
    // One peer for the whole run: the program-wide configuration that
    // the DynamoDB client reads is loaded once.
    m_server = std::make_unique<LoopbackHttpServer>();
    // Any request gets a 200 with an empty JSON object, so no test depends on what the remote side
    // answers, only on what was sent.
    m_server->setHandler([](const LoopbackHttpServer::Request &) {
        return LoopbackHttpServer::Response{200, "{}"};
    });
    // Static, because QTemporaryDir deletes its directory when destroyed, and the key file should
    // outlast this function.
    static QTemporaryDir dir;
    const QString keyPath = dir.filePath(QStringLiteral("key.json"));
    QFile key(keyPath);
    QVERIFY(key.open(QIODevice::WriteOnly));
    // The DynamoDB endpoint and the web service's base URL are both the loopback address, so the
    // server has to exist before this file is written.
    key.write(
        QJsonDocument(
            QJsonObject{{"aws_s3_settings", QJsonObject{{"bucket_name", "b"},
                                                        {"region", "ap-southeast-1"},
                                                        {"access_key_id", "a"},
                                                        {"secret_access_key", "s"}}},
                        {"aws_dynamodb_settings", QJsonObject{{"table_name", "booth"},
                                                              {"region", "ap-southeast-1"},
                                                              {"access_key_id", "AKIAEXAMPLE"},
                                                              {"secret_access_key", "secret"},
                                                              {"endpoint", m_server->baseUrl()}}},
                        {"license_server", QJsonObject{{"base_url", m_server->baseUrl()}}}})
            .toJson());
    // Closing flushes the buffered JSON to disk; loadConfig() opens the file by path and could
    // otherwise read it incomplete.
    key.close();
    QVERIFY(ConfigManager::instance()->loadConfig(keyPath));
}

void tst_EventManagerPayments::init()
{
    QVERIFY(m_fixture.setUp());
    m_store = std::make_unique<FakeMachineStore>();
    // The row goes in before loadOrCreate(), so that the identity loads this identifier instead of
    // creating a new one. The comparison below stops the test early if it did not.
    m_store->rows << kHwid;
    m_store->tokens.insert(kHwid, QStringLiteral("tok"));
    m_identity = std::make_unique<MachineIdentity>(m_store.get());
    m_identity->loadOrCreate();
    QCOMPARE(m_identity->hwid(), kHwid);
    m_client = std::make_unique<WebSyncClient>(ConfigManager::instance(), m_store.get(),
                                               m_identity.get());
    m_dynamo = std::make_unique<DynamoDBClient>(ConfigManager::instance());
    makeManager(m_identity.get());
    // Cleared last, so that anything sent or logged during the set-up is not counted.
    // failedRevenueInsertSendsNothing() relies on this when it expects exactly zero requests.
    m_server->clear();
    LogCapture::clear();
}

void tst_EventManagerPayments::cleanup()
{
    // Reverse order of construction: the manager holds pointers to the clients and the database,
    // and the clients hold pointers to the identity and the store. The database closes last.
    m_manager.reset();
    m_dynamo.reset();
    m_client.reset();
    m_identity.reset();
    m_store.reset();
    m_fixture.tearDown();
}

void tst_EventManagerPayments::signInState()
{
    // The spy counts across the whole test: 1 after the admin signs in, 2 after Lan, 4 after two
    // sign-outs, 5 when root returns and 6 after the session restore.
    QSignalSpy changed(m_manager.get(), &EventManager::currentEmployeeChanged);
    // Read by name through the meta-object, the way QML reaches it, so a property that is renamed
    // or dropped fails here even if the C++ getter remains.
    QCOMPARE(m_manager->property("isLoggedIn").toBool(), false);
    QCOMPARE(m_manager->createEmployee(QStringLiteral("Lan"), QStringLiteral("mk")), QString());

    // The shell's start-up sign-in: "root" with the default admin PIN.
    QCOMPARE(m_manager->defaultAdminPin(), QStringLiteral("4162"));
    // The spaces and capitals show that the sign-in name is trimmed and matched without regard to
    // case.
    QCOMPARE(m_manager->employeeLogin(QStringLiteral(" ROOT "), m_manager->defaultAdminPin()),
             QString());
    QCOMPARE(changed.count(), 1);
    // The admin's id is -1, while 0 means that nobody is signed in. A check such as id > 0 would
    // therefore shut the admin out.
    QCOMPARE(m_manager->property("currentEmployeeId").toInt(), -1);
    QCOMPARE(m_manager->property("currentEmployeeName").toString(), QStringLiteral("Admin"));
    QCOMPARE(m_manager->property("currentEmployeePrefix").toString(), QStringLiteral("ADMIN"));
    QCOMPARE(m_manager->property("isAdmin").toBool(), true);
    QCOMPARE(m_manager->property("isLoggedIn").toBool(), true);

    // A failed sign-in changes nothing and says nothing.
    QCOMPARE(m_manager->employeeLogin(QStringLiteral("root"), QStringLiteral("0000")),
             QStringLiteral("Mật khẩu admin không đúng"));
    QCOMPARE(m_manager->employeeLogin(QStringLiteral("Lan"), QStringLiteral("sai")),
             QStringLiteral("Mật khẩu không đúng"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_manager->currentEmployeeId(), -1);

    // An employee replaces the admin without a sign-out in between.
    QCOMPARE(m_manager->employeeLogin(QStringLiteral("Lan"), QStringLiteral("mk")), QString());
    QCOMPARE(changed.count(), 2);
    QVERIFY(m_manager->currentEmployeeId() > 0);
    QCOMPARE(m_manager->currentEmployeeName(), QStringLiteral("Lan"));
    QCOMPARE(m_manager->currentEmployeePrefix(), QStringLiteral("NV01"));
    QCOMPARE(m_manager->isAdmin(), false);

    // Deleting the account keeps her signed in; her prefix falls back to "NV".
    QVERIFY(m_manager->deleteEmployee(m_manager->currentEmployeeId()));
    QVERIFY(m_manager->isLoggedIn());
    QCOMPARE(m_manager->currentEmployeePrefix(), QStringLiteral("NV"));

    // Every sign-out notifies, even when nobody was signed in.
    m_manager->employeeLogout();
    m_manager->employeeLogout();
    QCOMPARE(changed.count(), 4);
    QCOMPARE(m_manager->isLoggedIn(), false);
    QCOMPARE(m_manager->currentEmployeeName(), QString());
    QCOMPARE(m_manager->currentEmployeePrefix(), QString());
    QVERIFY(m_manager->employeeLogin("root", "4162").isEmpty());
    // Restoring does not bring a session back: it answers false, signs root out and notifies once
    // more, which leaves the id at 0.
    QCOMPARE(m_manager->restoreEmployeeSession(), false);
    QCOMPARE(changed.count(), 6);
    QCOMPARE(m_manager->currentEmployeeId(), 0);

    // The stored PIN replaces the default once it is set.
    QVERIFY(m_manager->setAppSetting(QStringLiteral("admin_pin"), QStringLiteral("8531")));
    QVERIFY(!m_manager->employeeLogin("root", "4162").isEmpty());
    QVERIFY(m_manager->employeeLogin("root", "8531").isEmpty());
    // Both secrets passed through the manager in this test, the PIN in setAppSetting() and the
    // password in createEmployee() and employeeLogin(). Neither the PIN nor the password's hash
    // may show up in the log.
    QVERIFY(!logged(QStringLiteral("8531")));
    QVERIFY(!logged(EventManager::hashPassword(QStringLiteral("mk"))));
}

void tst_EventManagerPayments::employeeAccountsThroughTheManager()
{
    // The well-known SHA-256 digest of "abc" in lower-case hex. It pins algorithm and encoding
    // together: a change to either would no longer match hashes that are already stored.
    QCOMPARE(EventManager::hashPassword(QStringLiteral("abc")),
             QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    QCOMPARE(m_manager->createEmployee(QStringLiteral("Lan"), QString()), QString());
    QCOMPARE(m_manager->createEmployee(QStringLiteral("Hoa"), QStringLiteral("p")), QString());
    QCOMPARE(m_manager->createEmployee(QStringLiteral("root"), QStringLiteral("p")),
             QStringLiteral("Tên 'root' dành cho admin"));

    const QVariantList employees = m_manager->getEmployees();
    // Two rows, because the refused "root" account left nothing behind.
    QCOMPARE(employees.size(), 2);
    for (const QVariant &row : employees)
        QVERIFY(!row.toMap().contains(QStringLiteral("pass_hash")));
    // Counts on Lan, who was created first, leading the list even though Hoa sorts before her by
    // name. The password change and sign-in below would fail on the wrong row.
    const int lan = employees.at(0).toMap().value("id").toInt();

    // An account made without a password opens with the default admin PIN.
    QCOMPARE(m_manager->employeeLogin("Lan", m_manager->defaultAdminPin()), QString());
    QVERIFY(m_manager->setEmployeePassword(lan, QStringLiteral("mới")));
    QCOMPARE(m_manager->employeeLogin("Lan", "mới"), QString());
    // A new name is trimmed before it is stored, and a blank one is refused without touching the
    // row, so the sign-in as "Lan Anh" still works afterwards.
    QVERIFY(m_manager->renameEmployee(lan, QStringLiteral(" Lan Anh ")));
    QVERIFY(!m_manager->renameEmployee(lan, QStringLiteral(" ")));
    QCOMPARE(m_manager->employeeLogin("Lan Anh", "mới"), QString());
    QVERIFY(!m_manager->deleteEmployee(4242));

    // Shifts come from the booth-wide setting.
    QVERIFY(m_manager->setAppSetting("voucher_shifts",
                                     R"([{"name":"Sáng","start":"06:00","end":"14:00"}])"));
    // A shift includes its start and excludes its end: 09:15 falls within 06:00 to 14:00, while
    // 14:00 itself belongs to no shift and gives an empty name.
    QCOMPARE(m_manager->resolveShift("2026-03-14T09:15:00"), QStringLiteral("Sáng"));
    QCOMPARE(m_manager->resolveShift("2026-03-14T14:00:00"), QString());
}

void tst_EventManagerPayments::vouchersNeedASignedInMember()
{
    QSignalSpy errors(m_manager.get(), &EventManager::error);
    // The refusal arrives in two forms: generateVouchers() returns an empty list and emits
    // error(), while createVipVoucher() puts the same message in its result map.
    QCOMPARE(m_manager->generateVouchers(15000, 3), QStringList());
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().first().toString(),
             QStringLiteral("Vui lòng đăng nhập trước khi tạo voucher"));
    QVERIFY(logged(QStringLiteral("[Voucher] generateVouchers: chưa đăng nhập nhân viên")));
    QCOMPARE(m_manager->createVipVoucher("VIP1", "print", 1),
             QVariantMap({{"ok", false},
                          {"error", QStringLiteral("Vui lòng đăng nhập trước khi tạo voucher")}}));
    // Asked of the database directly, since the manager's own count depends on who is signed in.
    QCOMPARE(m_fixture.db()->countVouchers("all", -1), 0);
}

void tst_EventManagerPayments::vouchersAreStampedAndScoped()
{
    QCOMPARE(m_manager->createEmployee(QStringLiteral("Lan"), QStringLiteral("mk")), QString());

    QVERIFY(m_manager->employeeLogin("root", "4162").isEmpty());
    const QStringList adminCodes = m_manager->generateVouchers(15000, 3);
    QCOMPARE(adminCodes.size(), 3);
    for (const QString &code : adminCodes) {
        // The code is the signed-in member's prefix, a dash and four digits, so the member has to
        // be known before a code can be made.
        QVERIFY2(QRegularExpression("^ADMIN-[0-9]{4}$").match(code).hasMatch(), qPrintable(code));
        // Vouchers made by the admin are stored under -1, unlike the admin's redemptions and
        // revenue rows, which are stored under 0. A query across these tables has to allow for
        // both.
        QCOMPARE(m_fixture.db()->getVoucher(code).value("employee_id").toInt(), -1);
        QCOMPARE(m_fixture.db()->getVoucher(code).value("type").toString(), "cash");
    }
    QVERIFY(logged(QStringLiteral("[Voucher] Generated")));
    // A chosen code is trimmed and upper-cased before it is stored, and the negative last argument
    // does not make the call fail.
    QCOMPARE(m_manager->createVipVoucher(" vip2026 ", "Print", 2, -5).value("code").toString(),
             QStringLiteral("VIP2026"));

    const int lan = signInAs("Lan", "mk");
    QVERIFY(lan > 0);
    const QStringList lanCodes = m_manager->generateVouchers(20000, 2, "", "", "Sáng", "discount");
    QCOMPARE(lanCodes.size(), 2);
    for (const QString &code : lanCodes) {
        QVERIFY2(code.startsWith(QStringLiteral("NV01-")), qPrintable(code));
        QCOMPARE(m_fixture.db()->getVoucher(code).value("employee_id").toInt(), lan);
    }

    // Lan sees her own; the admin sees everyone's.
    QCOMPARE(m_manager->getVoucherCount("all"), 2);
    QCOMPARE(m_manager->getVoucherList("unused").size(), 2);
    QVERIFY(m_manager->employeeLogin("root", "4162").isEmpty());
    // Three generated by the admin, one VIP voucher and two of Lan's make 6; the deletion below
    // brings it to 5.
    QCOMPARE(m_manager->getVoucherCount("all"), 6);
    QCOMPARE(m_manager->getVoucherList("all").first().toMap().keys().contains("found"), false);

    // Validation and deletion both accept the code in lower case, as a guest or employee might
    // type it.
    QVERIFY(
        m_manager->validateVoucher(adminCodes.first().toLower(), 15000).value("valid").toBool());
    QVERIFY(m_manager->deleteVoucher(adminCodes.first().toLower()));
    QCOMPARE(m_manager->getVoucherCount("all"), 5);
}

void tst_EventManagerPayments::redeemReportsEachUseOnce()
{
    QVERIFY(m_manager->employeeLogin("root", "4162").isEmpty());
    // Inserted directly, because generateVouchers() picks its own digits and the report below is
    // compared with a fixed code.
    QVERIFY(m_fixture.db()->insertVoucher("ADMIN-0427", "cash", 50000, -1, "", "", "", false, 0));

    // Typed in lower case, yet the report and the row carry ADMIN-0427. The second attempt fails
    // because a single-use voucher is spent by the first.
    QVERIFY(m_manager->redeemVoucher("admin-0427", "S-1", 50000, 12));
    QVERIFY(!m_manager->redeemVoucher("ADMIN-0427", "S-2", 50000, 12));
    QTRY_COMPARE(bodiesFor("/api/cms/vouchers").size(), 1);
    // The wait above ends as soon as one report is in. Waiting on and counting again catches a
    // second report, which the refused redemption must not send.
    settle();
    QCOMPARE(bodiesFor("/api/cms/vouchers").size(), 1);

    const QJsonObject report = bodiesFor("/api/cms/vouchers").first();
    QCOMPARE(report.value("voucher_code").toString(), QStringLiteral("ADMIN-0427"));
    QCOMPARE(report.value("voucher_type").toString(), QStringLiteral("cash"));
    QCOMPARE(report.value("voucher_value").toInt(), 50000);
    QCOMPARE(report.value("event_id").toInt(), 12);
    QCOMPARE(report.value("session_id").toString(), QStringLiteral("S-1"));
    const QDateTime redeemedAt = QDateTime::fromString(report.value("redeemed_at").toString(),
                                                       Qt::ISODate);
    // The suffix marks the time as UTC. A local time sent with a Z would miss the window below by
    // its zone offset: at UTC+7 that is 25200 seconds against the 600 allowed.
    QVERIFY(report.value("redeemed_at").toString().endsWith(QLatin1Char('Z')));
    QVERIFY(qAbs(redeemedAt.secsTo(QDateTime::currentDateTimeUtc())) < 600);

    // The admin redeems as 0.
    const VoucherInfo stored = m_fixture.db()->getVoucher("ADMIN-0427");
    QCOMPARE(stored.value("used_by_emp_id").toInt(), 0);
    QCOMPARE(stored.value("session_id").toString(), QStringLiteral("S-1"));
    QCOMPARE(m_manager->validateVoucher("ADMIN-0427").value("error").toString(),
             QStringLiteral("Voucher này đã được sử dụng"));
}

void tst_EventManagerPayments::revenueRowsAndTheirCopies()
{
    QVERIFY(m_manager->setAppSetting("voucher_shifts",
                                     R"([{"name":"Cả ngày","start":"00:00","end":"00:00"}])"));
    QVERIFY(m_manager->employeeLogin("root", "4162").isEmpty());
    // Sale of 40000 paid with 50000 in cash, 10000 given back. No shift or source is passed, so
    // the row shows what the manager fills in.
    QVERIFY(m_manager->logRevenue(3, QStringLiteral("Cưới"), "S-9", 2, 40000, 50000, 0, 10000,
                                  "cash"));
    QTRY_COMPARE(bodiesFor("dynamo").size(), 1);
    QTRY_COMPARE(bodiesFor("/api/cms/revenue").size(), 1);

    const QVariantList rows = m_manager->getRevenueRecords();
    QCOMPARE(rows.size(), 1);
    const QVariantMap row = rows.first().toMap();
    QCOMPARE(row.value("employee_id").toInt(), 0);
    // Here this equals cash less change, 50000 - 10000. The reprint further down has 30000 with no
    // cash or transfer at all, so the column is not simply worked out from the money handed over.
    QCOMPARE(row.value("received_amount").toInt(), 40000);
    // Equal start and end times cover the whole day, so the shift is found whatever the clock says
    // when the test runs.
    QCOMPARE(row.value("shift").toString(), QStringLiteral("Cả ngày"));
    QCOMPARE(row.value("source").toString(), QStringLiteral("session"));
    const QString recordedAt = row.value("recorded_at").toString();
    // Whole seconds and no zone suffix. Both copies are compared with this same string, so a row
    // and its copies can be matched by it.
    QVERIFY2(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$")
                 .match(recordedAt)
                 .hasMatch(),
             qPrintable(recordedAt));

    // DynamoDB gets the amounts as passed, under the machine identity.
    const QJsonObject item = bodiesFor("dynamo").first().value("Item").toObject();
    QCOMPARE(item.value("hwid").toObject().value("S").toString(), kHwid);
    QCOMPARE(item.value("recorded_at").toObject().value("S").toString(), recordedAt);
    // DynamoDB sends numbers as text inside an "N" wrapper, hence the comparison with a string.
    QCOMPARE(item.value("change_amount").toObject().value("N").toString(), "10000");
    QVERIFY(!item.contains("received_amount"));

    // The web service gets everything but the change.
    const QJsonObject copy = bodiesFor("/api/cms/revenue").first();
    QCOMPARE(copy.value("event_id").toInt(), 3);
    QCOMPARE(copy.value("event_name").toString(), QStringLiteral("Cưới"));
    QCOMPARE(copy.value("cash_received").toInt(), 50000);
    QCOMPARE(copy.value("recorded_at").toString(), recordedAt);
    QVERIFY(!copy.contains("change_amount"));

    // A given shift and source are kept.
    QVERIFY(m_manager->logRevenue(3, "Cưới", "", 1, 30000, 0, 0, 0, "voucher", "Tối", "reprint",
                                  "ADMIN-0427"));
    // The argument sets the sort column and does not filter. Both rows have a transfer of 0, so
    // this counts on the newer row coming first in a tie.
    const QVariantMap reprint = m_manager->getRevenueRecords("transfer").first().toMap();
    QCOMPARE(reprint.value("shift").toString(), QStringLiteral("Tối"));
    QCOMPARE(reprint.value("source").toString(), QStringLiteral("reprint"));
    QCOMPARE(reprint.value("received_amount").toInt(), 30000);
    QCOMPARE(reprint.value("note").toString(), QStringLiteral("ADMIN-0427"));
}

void tst_EventManagerPayments::revenueWithoutMachineIdentity()
{
    // No identity object and no stored machine: only the DynamoDB copy is skipped.
    makeManager(nullptr);
    // Nobody is signed in, and the sale is still recorded; unlike making vouchers, logging revenue
    // does not require a member.
    QVERIFY(m_manager->logRevenue(1, "Tiệc", "S-1", 1, 20000, 0, 20000, 0, "transfer"));
    QTRY_COMPARE(bodiesFor("/api/cms/revenue").size(), 1);
    QVERIFY(logged(QStringLiteral("[EventManager] logRevenue: no HWID, skip DynamoDB sync")));
    settle();
    QCOMPARE(bodiesFor("dynamo").size(), 0);
    QCOMPARE(m_manager->getRevenueRecords().size(), 1);

    // The stored identifier stands in for the identity object.
    QVERIFY(m_fixture.db()->addMachine(QStringLiteral("STOREDHWID000001"), "booth"));
    QVERIFY(m_manager->logRevenue(1, "Tiệc", "S-2", 1, 20000, 0, 20000, 0, "transfer"));
    // One item, not two: the earlier sale is not sent later once an identifier exists.
    QTRY_COMPARE(bodiesFor("dynamo").size(), 1);
    QCOMPARE(bodiesFor("dynamo")
                 .first()
                 .value("Item")
                 .toObject()
                 .value("hwid")
                 .toObject()
                 .value("S")
                 .toString(),
             QStringLiteral("STOREDHWID000001"));
}

void tst_EventManagerPayments::revenueScopeFollowsTheSignedInMember()
{
    QCOMPARE(m_manager->createEmployee(QStringLiteral("Lan"), QStringLiteral("a")), QString());
    QCOMPARE(m_manager->createEmployee(QStringLiteral("Hoa"), QStringLiteral("b")), QString());
    const int lan = signInAs("Lan", "a");
    // The four amounts double from 10000 to 80000, so any mix of rows gives a different sum and a
    // wrong scope cannot hit the expected total by chance.
    QVERIFY(m_manager->logRevenue(1, "E", "L1", 1, 10000, 10000, 0, 0, "cash"));
    QVERIFY(m_manager->logRevenue(1, "E", "L2", 1, 20000, 20000, 0, 0, "cash"));
    const int hoa = signInAs("Hoa", "b");
    QVERIFY(m_manager->logRevenue(1, "E", "H1", 1, 40000, 0, 40000, 0, "transfer"));
    QVERIFY(signInAs("root", "4162") == -1);
    QVERIFY(m_manager->logRevenue(1, "E", "A1", 1, 80000, 80000, 0, 0, "cash"));

    // Keeps the order of the rows, so one comparison checks both which rows came back and how they
    // were sorted.
    const auto sessions = [](const QVariantList &rows) {
        QStringList ids;
        for (const QVariant &row : rows)
            ids << row.toMap().value("session_id").toString();
        return ids;
    };
    // The admin: everything, one employee, or the admin's own rows (stored as 0).
    QCOMPARE(sessions(m_manager->getRevenueRecords("cash")), QStringList({"A1", "L2", "L1", "H1"}));
    QCOMPARE(sessions(m_manager->getRevenueRecords("cash", lan)), QStringList({"L2", "L1"}));
    // An explicit 0 picks the rows stored for the admin, while leaving the argument out covers
    // everybody. Passing 0 to mean "no filter" would hide the employees' sales.
    QCOMPARE(sessions(m_manager->getRevenueRecords("cash", 0)), QStringList({"A1"}));
    QCOMPARE(m_manager->getRevenueSummary().value("total_revenue").toLongLong(), 150000);

    // An employee: her own rows, whatever she asks for.
    QCOMPARE(signInAs("Hoa", "b"), hoa);
    QCOMPARE(sessions(m_manager->getRevenueRecords("cash", -1)), QStringList({"H1"}));
    QCOMPARE(sessions(m_manager->getRevenueRecords("time", lan)), QStringList({"H1"}));
    QCOMPARE(m_manager->getRevenueSummary().value("total_transfer").toLongLong(), 40000);

    // The export and the clear cover the whole log, whoever asks.
    const QString csv = m_fixture.tempPath("revenue.csv");
    QVERIFY(m_manager->exportRevenueToCSV(csv));
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // A header line and four sales, each ended by CRLF. Hoa is signed in and could list just one
    // of them.
    QCOMPARE(file.readAll().count("\r\n"), 5);
    QVERIFY(m_manager->clearRevenueRecords());
    // Back to the admin before counting: an empty list for Hoa would prove no more than that her
    // own row was gone.
    QVERIFY(signInAs("root", "4162") == -1);
    QCOMPARE(m_manager->getRevenueRecords().size(), 0);
}

void tst_EventManagerPayments::failedRevenueInsertSendsNothing()
{
    // The read-only database is what makes the call fail, since a sale without a signed-in member
    // is otherwise accepted.
    QVERIFY(m_fixture.makeReadOnly());
    QVERIFY(!m_manager->logRevenue(1, "E", "S", 1, 10000, 10000, 0, 0, "cash"));
    settle();
    // Counts requests of any kind, so neither DynamoDB nor the web service may hear of a sale that
    // has no row behind it.
    QCOMPARE(m_server->requests().size(), 0);
}

QTEST_GUILESS_MAIN(tst_EventManagerPayments)
#include "tst_eventmanagerpayments.moc"
