// Staff accounts against a real database: the password hash, the admin and
// employee sign-in rules, account creation with the lowest free prefix, the
// default admin PIN setting, and lists that never carry a hash.
#include "logcapture.h"
#include "../events/eventtestfixture.h"
#include "apppaths.h"
#include "logger.h"
#include "staffaccounts.h"

#include <QCryptographicHash>
#include <QSettings>
#include <QTest>

namespace {


// The deployment's entry for the default admin PIN; a null value removes it.
void setDefaultPinEntry(const QString &value)
{
    // Opened under the program's own organization and application names, so StaffAccounts reads
    // the entry written here; QSettings objects in one process see each other's changes at once.
    QSettings settings(AppPaths::settingsOrganization(), AppPaths::settingsApplication());
    // Null and empty differ on purpose: QString() removes the entry, while "" stores an empty one,
    // which defaultAdminPinIsASetting() needs.
    if (value.isNull())
        settings.remove(StaffAccounts::defaultAdminPinSettingKey());
    else
        settings.setValue(StaffAccounts::defaultAdminPinSettingKey(), value);
}

} // namespace

// Drives StaffAccounts against a fresh database for each test and data row. Some employees are
// made through StaffAccounts itself, others are written straight to the database to set up states
// its checks would not produce, such as an upper-case hash or a blank prefix. Two things live
// outside that database and are reset separately: the default PIN entry in the settings and the
// captured log lines.
class tst_StaffAccounts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void hashPassword_data();
    void hashPassword();
    void signIn_data();
    void signIn();
    void createEmployee_data();
    void createEmployee();
    void prefixesFillTheLowestGap_data();
    void prefixesFillTheLowestGap();
    void allPrefixesTaken();
    void defaultAdminPinIsASetting();
    void unreadableSettingsNeverOpenWithTheDefault();
    void passwordsAndRenames();
    void listsCarryNoHash();
    void codePrefix();
    void noSecretIsLogged();

private:
    // Goes past the name checks and the prefix search of StaffAccounts, so a test can choose the
    // prefix. Returns the new row's id, above 0 on success; in a fresh database the first one is
    // 1.
    int addEmployee(const QString &name, const QString &prefix, const QString &password)
    {
        return m_fixture.db()->createEmployee(name, prefix, StaffAccounts::hashPassword(password));
    }

    EventTestFixture m_fixture;
    std::unique_ptr<StaffAccounts> m_staff;
};

void tst_StaffAccounts::initTestCase()
{
    // Static, so the capture outlives this function; as a plain local it would end before the
    // first test.
    static LogCapture capture; // from here to the end of the run
}

void tst_StaffAccounts::init()
{
    QVERIFY(m_fixture.setUp());
    m_staff = std::make_unique<StaffAccounts>(m_fixture.db());
    // Cleared last, so a test finds only lines written after its own setup.
    LogCapture::clear();
}

// The PIN entry is not in the database, so tearDown() does not remove it. cleanup() also runs
// after a failed test; without the reset, a 9051 left behind would break the tests that expect
// 4162.
void tst_StaffAccounts::cleanup()
{
    m_staff.reset();
    m_fixture.tearDown();
    setDefaultPinEntry(QString());
}

// The hash is SHA-256 over the UTF-8 bytes, written as lower-case hex.
void tst_StaffAccounts::hashPassword_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("hash");
    // The FIPS 180-2 test vectors, then UTF-8 input.
    QTest::newRow("abc") << "abc"
                         << "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    QTest::newRow("empty") << ""
                           << "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    // 56 bytes of text and at least 9 of padding make 65, one more than a 64-byte block holds.
    QTest::newRow("two blocks")
        << "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"
        << "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1";
    // UTF-8 of "é" is C3 A9; of "Lan" plain ASCII.
    QTest::newRow("utf-8") << QStringLiteral("é")
                           << QString::fromLatin1(
                                  QCryptographicHash::hash(QByteArray("\xC3\xA9"),
                                                           QCryptographicHash::Sha256)
                                      .toHex());
}

void tst_StaffAccounts::hashPassword()
{
    QFETCH(QString, password);
    QFETCH(QString, hash);
    QCOMPARE(StaffAccounts::hashPassword(password), hash);
}

// The name decides the path. "root", trimmed and in any case, is checked against the admin PIN;
// other names are trimmed and looked up exactly as written. Passwords are compared as typed on
// both paths.
void tst_StaffAccounts::signIn_data()
{
    QTest::addColumn<QString>("adminPin"); // stored "admin_pin"; "<absent>" for none
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("id"); // -1 admin, 1 Lan, 0 refused
    QTest::addColumn<QString>("signedInName");

    // Stands for no stored PIN, which must be kept apart from a stored empty one: the first falls
    // back to the default, the second does not.
    const QString absent = QStringLiteral("<absent>");
    QTest::newRow("root with the stored pin") << "2580"
                                              << "root"
                                              << "2580"
                                              << "" << -1 << "Admin";
    QTest::newRow("ROOT with blanks") << "2580"
                                      << "  ROOT\t"
                                      << "2580"
                                      << "" << -1 << "Admin";
    QTest::newRow("wrong admin pin") << "2580"
                                     << "root"
                                     << "4162"
                                     << "Mật khẩu admin không đúng" << 0 << "";
    QTest::newRow("admin pin is not trimmed") << "2580"
                                              << "root"
                                              << " 2580"
                                              << "Mật khẩu admin không đúng" << 0 << "";
    QTest::newRow("absent pin: the default") << absent << "root"
                                             << "4162"
                                             << "" << -1 << "Admin";
    // The fallback is the default PIN, not an open door: an empty password does not equal 4162.
    QTest::newRow("absent pin: empty refused") << absent << "root"
                                               << ""
                                               << "Mật khẩu admin không đúng" << 0 << "";
    // An empty stored value still counts as stored, so it is compared as it is and the default
    // plays no part.
    QTest::newRow("stored empty pin") << ""
                                      << "root"
                                      << ""
                                      << "" << -1 << "Admin";
    QTest::newRow("stored empty pin: default refused") << ""
                                                       << "root"
                                                       << "4162"
                                                       << "Mật khẩu admin không đúng" << 0 << "";
    QTest::newRow("employee") << absent << "Lan"
                              << "mk-lan"
                              << "" << 1 << "Lan";
    QTest::newRow("employee name trimmed") << absent << " Lan "
                                           << "mk-lan"
                                           << "" << 1 << "Lan";
    // Unlike "root", an employee's name keeps its case, so "lan" is somebody else.
    QTest::newRow("employee name is exact") << absent << "lan"
                                            << "mk-lan"
                                            << "Không tìm thấy nhân viên này" << 0 << "";
    QTest::newRow("employee password not trimmed") << absent << "Lan"
                                                   << " mk-lan"
                                                   << "Mật khẩu không đúng" << 0 << "";
    // The password is the right one, but the hash is compared as text and hashPassword() writes
    // lower case.
    QTest::newRow("upper-case stored hash never matches") << absent << "Hoa"
                                                          << "abc"
                                                          << "Mật khẩu không đúng" << 0 << "";
    QTest::newRow("unknown") << absent << "Minh"
                             << "x"
                             << "Không tìm thấy nhân viên này" << 0 << "";
    // An empty name has no message of its own; it goes through the lookup and is not found.
    QTest::newRow("empty name") << absent << ""
                                << ""
                                << "Không tìm thấy nhân viên này" << 0 << "";
}

void tst_StaffAccounts::signIn()
{
    QFETCH(QString, adminPin);
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, error);
    QFETCH(int, id);
    QFETCH(QString, signedInName);

    if (adminPin != QLatin1String("<absent>"))
        QVERIFY(m_fixture.db()->setAppSetting(QStringLiteral("admin_pin"), adminPin));
    // Lan must be added first: the id column expects 1 for her.
    QCOMPARE(addEmployee(QStringLiteral("Lan"), QStringLiteral("NV01"), QStringLiteral("mk-lan")),
             1);
    QCOMPARE(m_fixture.db()->createEmployee(QStringLiteral("Hoa"), QStringLiteral("NV02"),
                                            StaffAccounts::hashPassword("abc").toUpper()),
             2);

    // A refusal carries a message together with id 0 and an empty name, so the three fields are
    // checked together.
    const StaffAccounts::SignIn result = m_staff->signIn(name, password);
    QCOMPARE(result.error, error);
    QCOMPARE(result.employeeId, id);
    QCOMPARE(result.name, signedInName);
}

void tst_StaffAccounts::createEmployee_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error");
    QTest::newRow("new") << "  Trần Thị Mai "
                         << "";
    QTest::newRow("blank name") << "  "
                                << "Vui lòng nhập họ và tên";
    // Sign-in takes "root" in any case for the admin, so an employee of that name could never get
    // in by it.
    QTest::newRow("root") << "Root"
                          << "Tên 'root' dành cho admin";
    QTest::newRow("root with blanks") << " ROOT "
                                      << "Tên 'root' dành cho admin";
    QTest::newRow("same name") << "Lan"
                               << "Đã tồn tại nhân viên cùng tên";
    QTest::newRow("same name after trimming") << " Lan"
                                              << "Đã tồn tại nhân viên cùng tên";
    // Duplicates are compared exactly, as sign-in does, so both names can exist side by side.
    QTest::newRow("names differ by case") << "lan"
                                          << "";
}

void tst_StaffAccounts::createEmployee()
{
    QFETCH(QString, name);
    QFETCH(QString, error);
    // Lan gives the duplicate cases something to meet and takes NV01, which makes NV02 the next
    // free prefix.
    QCOMPARE(addEmployee(QStringLiteral("Lan"), QStringLiteral("NV01"), QStringLiteral("x")), 1);

    QCOMPARE(m_staff->createEmployee(name, QStringLiteral("mật khẩu ")), error);
    const QVariantList rows = m_fixture.db()->getEmployees();
    // A refused creation must leave Lan as the only row.
    QCOMPARE(rows.size(), error.isEmpty() ? 2 : 1);
    if (!error.isEmpty())
        return;
    const EmployeeInfo created = m_fixture.db()->getEmployeeByName(name.trimmed());
    QVERIFY(created.value("found").toBool());
    QCOMPARE(created.value("prefix").toString(), QStringLiteral("NV02"));
    // The password is hashed as given, trailing blank included.
    QCOMPARE(created.value("pass_hash").toString(),
             StaffAccounts::hashPassword(QStringLiteral("mật khẩu ")));
    // The name goes in untrimmed again, and the trailing blank of the password is needed to match
    // the stored hash.
    QCOMPARE(m_staff->signIn(name, QStringLiteral("mật khẩu ")).error, QString());
}

// The new employee gets the lowest number whose prefix is not in use. Numbers are padded to two
// digits and grow to three after 99.
void tst_StaffAccounts::prefixesFillTheLowestGap_data()
{
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("expected");
    QTest::newRow("first") << QStringList() << "NV01";
    QTest::newRow("gap") << QStringList{"NV01", "NV02", "NV04"} << "NV03";
    QStringList upTo99;
    for (int n = 1; n <= 99; ++n)
        upTo99 << StaffAccounts::prefixForNumber(n);
    QTest::newRow("three digits after NV99") << upTo99 << "NV100";
    // None of these is the text "NV01", so that prefix is still free; "NV1" does not stand for the
    // same number.
    QTest::newRow("other prefixes do not count") << QStringList{"NV1", "AB01", "nv02x"} << "NV01";
}

void tst_StaffAccounts::prefixesFillTheLowestGap()
{
    QFETCH(QStringList, taken);
    QFETCH(QString, expected);
    // One transaction around the inserts, up to 99 of them, so that they are committed together.
    // It is closed before createEmployee() is called.
    QVERIFY(m_fixture.exec(QStringLiteral("BEGIN")));
    for (const QString &prefix : taken)
        QVERIFY(addEmployee(QStringLiteral("Staff ") + prefix, prefix, QStringLiteral("x")) > 0);
    QVERIFY(m_fixture.exec(QStringLiteral("COMMIT")));
    QCOMPARE(m_staff->createEmployee(QStringLiteral("Mới"), QStringLiteral("x")), QString());
    QCOMPARE(m_fixture.db()->getEmployeeByName(QStringLiteral("Mới")).value("prefix").toString(),
             expected);
}

// Two failures in turn: no prefix left to give, then a prefix found but the row not written.
void tst_StaffAccounts::allPrefixesTaken()
{
    QVERIFY(m_fixture.exec(QStringLiteral("BEGIN")));
    // Uses up the numbers from 1 to the maximum. The ids run along with them in the fresh
    // database, so row 5 holds prefix number 5.
    for (int n = 1; n <= StaffAccounts::kMaxPrefixNumber; ++n)
        QVERIFY(addEmployee(QStringLiteral("Staff %1").arg(n), StaffAccounts::prefixForNumber(n),
                            QStringLiteral("x"))
                > 0);
    QVERIFY(m_fixture.exec(QStringLiteral("COMMIT")));
    QCOMPARE(m_staff->createEmployee(QStringLiteral("Mới"), QStringLiteral("x")),
             QStringLiteral("Không cấp được tiền tố mã"));

    // A failed insert reports its own message.
    QVERIFY(m_fixture.exec(QStringLiteral("DELETE FROM employees WHERE id = 5")));
    // The delete has freed number 5, so the prefix search succeeds again and the failure falls on
    // the insert. It had to come before this line, as it writes too.
    QVERIFY(m_fixture.makeReadOnly());
    QCOMPARE(m_staff->createEmployee(QStringLiteral("Mới"), QStringLiteral("x")),
             QStringLiteral("Tạo nhân viên thất bại"));
}

void tst_StaffAccounts::defaultAdminPinIsASetting()
{
    QCOMPARE(StaffAccounts::defaultAdminPin(), QStringLiteral("4162"));
    // An empty password is replaced by the default PIN before hashing, so the account does not
    // open with an empty one.
    QCOMPARE(m_staff->createEmployee(QStringLiteral("Lan"), QString()), QString());
    QCOMPARE(m_fixture.db()->getEmployeeByName("Lan").value("pass_hash").toString(),
             StaffAccounts::hashPassword(QStringLiteral("4162")));

    // The deployment changes the default: every use follows.
    setDefaultPinEntry(QStringLiteral("9051"));
    // m_staff was made before the entry changed and still follows it below, so the default is read
    // when it is needed, not kept from construction.
    QCOMPARE(StaffAccounts::defaultAdminPin(), QStringLiteral("9051"));
    QCOMPARE(m_staff->signIn(QStringLiteral("root"), QStringLiteral("4162")).error,
             QStringLiteral("Mật khẩu admin không đúng"));
    QCOMPARE(m_staff->signIn(QStringLiteral("root"), QStringLiteral("9051")).employeeId,
             StaffAccounts::kAdminId);
    QCOMPARE(m_staff->createEmployee(QStringLiteral("Hoa"), QString()), QString());
    QCOMPARE(m_fixture.db()->getEmployeeByName("Hoa").value("pass_hash").toString(),
             StaffAccounts::hashPassword(QStringLiteral("9051")));
    const int lan = m_fixture.db()->getEmployeeByName("Lan").value("id").toInt();
    // Lan was created under 4162. An empty new password takes the default in force now, so she
    // signs in with 9051 afterwards.
    QVERIFY(m_staff->setPassword(lan, QString()));
    QCOMPARE(m_staff->signIn(QStringLiteral("Lan"), QStringLiteral("9051")).employeeId, lan);

    // An empty entry never makes the fallback an empty PIN.
    setDefaultPinEntry(QStringLiteral(""));
    QCOMPARE(StaffAccounts::defaultAdminPin(), QStringLiteral("4162"));
}

void tst_StaffAccounts::unreadableSettingsNeverOpenWithTheDefault()
{
    // The settings table cannot be read: that is not "no PIN stored".
    QVERIFY(m_fixture.exec(QStringLiteral("ALTER TABLE app_settings RENAME TO app_settings_lost")));
    // Signs in with the default PIN on purpose: if a failed read were taken for an absent PIN,
    // this very password would open the admin account.
    const StaffAccounts::SignIn refused = m_staff->signIn(QStringLiteral("root"),
                                                          StaffAccounts::defaultAdminPin());
    QCOMPARE(refused.employeeId, 0);
    QVERIFY(!refused.error.isEmpty());
    // The log must tell a failed read from a wrong PIN.
    QVERIFY(!LogCapture::lines().filter(QStringLiteral("admin PIN could not be read")).isEmpty());
    // Readable again: the next read tries afresh and the default applies.
    QVERIFY(m_fixture.exec(QStringLiteral("ALTER TABLE app_settings_lost RENAME TO app_settings")));
    // The same object recovers, so the failed read was not remembered.
    QCOMPARE(m_staff->signIn(QStringLiteral("root"), StaffAccounts::defaultAdminPin()).employeeId,
             StaffAccounts::kAdminId);
}

// Follows one employee through a new password, renames and removal. Calls on an id without a row,
// such as 999, return false.
void tst_StaffAccounts::passwordsAndRenames()
{
    const int lan = addEmployee("Lan", "NV01", "a");
    QVERIFY(m_staff->setPassword(lan, QStringLiteral("mới")));
    QCOMPARE(m_staff->signIn(QStringLiteral("Lan"), QStringLiteral("mới")).employeeId, lan);
    QVERIFY(!m_staff->setPassword(999, QStringLiteral("x")));

    // Blanks are trimmed before the check, so this name counts as empty and is refused.
    QVERIFY(!m_staff->rename(lan, QStringLiteral("   ")));
    QVERIFY(m_staff->rename(lan, QStringLiteral("  Lan Anh ")));
    // Found under the trimmed name and with the same password, so renaming leaves the hash alone.
    QCOMPARE(m_staff->signIn(QStringLiteral("Lan Anh"), QStringLiteral("mới")).employeeId, lan);
    // Renaming checks neither "root" nor duplicates.
    QVERIFY(m_staff->rename(lan, QStringLiteral("root")));
    QVERIFY(!m_staff->rename(999, QStringLiteral("x")));

    QVERIFY(m_staff->remove(lan));
    // The row is already gone, so the second removal has nothing to delete.
    QVERIFY(!m_staff->remove(lan));
}

void tst_StaffAccounts::listsCarryNoHash()
{
    QCOMPARE(m_staff->createEmployee(QStringLiteral("Lan"), QStringLiteral("p1")), QString());
    QCOMPARE(m_staff->createEmployee(QStringLiteral("Hoa"), QStringLiteral("p2")), QString());
    // Lan comes before Hoa: the order is that of creation, not of the alphabet.
    const QVariantList rows = m_staff->employees();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).toMap().value("full_name").toString(), QStringLiteral("Lan"));
    QCOMPARE(rows.at(1).toMap().value("prefix").toString(), QStringLiteral("NV02"));
    for (const QVariant &row : rows) {
        const QVariantMap map = row.toMap();
        // Compares the full key list, so any added column fails here, not just the hash. A
        // QVariantMap returns its keys sorted, hence the alphabetical order.
        QCOMPARE(QStringList(map.keys()),
                 QStringList({"active", "created_at", "full_name", "id", "prefix"}));
    }
}

// An employee's own prefix is used if there is one. A blank prefix and an unknown id both fall
// back to plain "NV", while nobody gets an empty string.
void tst_StaffAccounts::codePrefix()
{
    const int lan = addEmployee("Lan", "NV07", "a");
    // An empty string, not a null one: Qt would bind a null QString as SQL NULL.
    const int blank = addEmployee("Blank", QStringLiteral(""), "a");
    QVERIFY(blank > 0);
    QCOMPARE(m_staff->codePrefix(StaffAccounts::kNobody), QString());
    QCOMPARE(m_staff->codePrefix(StaffAccounts::kAdminId), QStringLiteral("ADMIN"));
    QCOMPARE(m_staff->codePrefix(lan), QStringLiteral("NV07"));
    QCOMPARE(m_staff->codePrefix(blank), QStringLiteral("NV"));
    QCOMPARE(m_staff->codePrefix(4242), QStringLiteral("NV"));
}

void tst_StaffAccounts::noSecretIsLogged()
{
    QVERIFY(m_fixture.db()->setAppSetting(QStringLiteral("admin_pin"), QStringLiteral("7391")));
    // Cleared after the PIN is stored, so only the lines of the staff calls below are searched.
    LogCapture::clear();
    m_staff->signIn(QStringLiteral("root"), QStringLiteral("7391"));
    // Refused entries count as secrets too: a mistyped PIN is often close to the real one.
    m_staff->signIn(QStringLiteral("root"), QStringLiteral("8264"));
    QCOMPARE(m_staff->createEmployee(QStringLiteral("Lan"), QStringLiteral("s3cret")), QString());
    m_staff->signIn(QStringLiteral("Lan"), QStringLiteral("wr0ng"));
    // Lan is the first row of the fresh database, so her id is 1.
    m_staff->setPassword(1, QStringLiteral("n3w"));
    // Shows that the capture is receiving lines; on an empty log the search below would pass
    // without proving anything.
    QVERIFY(LogCapture::lines().join('\n').contains(QStringLiteral("[Employee] Created")));
    // The hashes are searched for as well as the plain texts, as a logged hash could be used to
    // test guesses.
    for (const QString &secret :
         {QStringLiteral("7391"), QStringLiteral("8264"), QStringLiteral("s3cret"),
          QStringLiteral("wr0ng"), QStringLiteral("n3w"), StaffAccounts::hashPassword("s3cret"),
          StaffAccounts::hashPassword("n3w")})
        QVERIFY2(!LogCapture::lines().join('\n').contains(secret), qPrintable(secret));
}

QTEST_GUILESS_MAIN(tst_StaffAccounts)
#include "tst_staffaccounts.moc"
