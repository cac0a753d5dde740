// User accounts: registration and login checks with their messages, the
// remembered login in the platform settings store, and nothing secret logged.
#include "apppaths.h"
#include "logger.h"
#include "databasemanager.h"
#include "storagetestutil.h"
#include "userauthmanager.h"

#include <QCryptographicHash>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace storagetest;

namespace {
// At file scope because the message handler is a plain function and has no object to keep the
// lines in.
QStringList g_messages;
void captureMessage(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    g_messages << Logger::taggedMessage(context, message); // as the log writes it
}

// Gives lower-case hex. Accounts are stored with the upper-case form, so callers add toUpper()
// except where they want a digest that does not match.
QString sha256(const QString &text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Every call makes a new QSettings on the same store, so a check reads what is stored at that
// moment. QSettings cannot be copied, so the object has to be built directly in the return
// statement.
QSettings store()
{
    return QSettings(AppPaths::settingsOrganization(), AppPaths::settingsApplication());
}
} // namespace

// Every test function, and every data row of one, gets a new database and an empty remembered
// login from init. The checks compare three things that have to agree: what UserAuthManager
// returns and reports, what the users table holds, and what the settings store remembers for the
// next start.
class tst_UserAuthManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void registration_data();
    void registration();
    void login_data();
    void login();
    void wrongPinKeepsCurrentUser();
    void rememberedLogin();
    void noPinOrHashInLog();

private:
    QTemporaryDir m_dir;
    QString m_path;
    DatabaseManager *m_db = nullptr;
    // The same test object serves all rows, so the number keeps growing and each row gets its own
    // file: u1.db, u2.db and so on.
    int m_counter = 0;
};

void tst_UserAuthManager::initTestCase()
{
    // The platform store must never be a developer's own: point it at a
    // private folder before the first QSettings is made.
    qputenv("XDG_CONFIG_HOME", m_dir.filePath("config").toUtf8());
}

void tst_UserAuthManager::init()
{
    // Removes the whole group, phone and name together. A login remembered by an earlier row would
    // otherwise make the checks for an empty store fail.
    store().remove("userAuth");
    m_path = m_dir.filePath(QStringLiteral("u%1.db").arg(++m_counter));
    m_db = new DatabaseManager;
    QVERIFY(m_db->initialize(m_path));
}

void tst_UserAuthManager::cleanup()
{
    delete m_db;
    m_db = nullptr;
}

void tst_UserAuthManager::registration_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("pin");
    // An empty message stands for success; registration() chooses its set of checks by it.
    QTest::addColumn<QString>("message");
    const QString nameMissing = "Vui lòng nhập họ và tên.";
    const QString nameShort = "Họ và tên phải có ít nhất 2 ký tự.";
    const QString badPhone = "Số điện thoại không hợp lệ (10 chữ số, bắt đầu bằng 0).";
    const QString badPin = "Mật khẩu phải gồm đúng 6 chữ số.";
    QTest::newRow("ok") << "Nguyễn An"
                        << "0912345678"
                        << "123456"
                        << "";
    QTest::newRow("blanks trimmed") << "  An  "
                                    << " 0912345678 "
                                    << "123456"
                                    << "";
    QTest::newRow("empty name") << "   "
                                << "0912345678"
                                << "123456" << nameMissing;
    // Three characters as typed but one after trimming, so the minimum of two has to be applied to
    // the trimmed name.
    QTest::newRow("one letter") << " Á "
                                << "0912345678"
                                << "123456" << nameShort;
    QTest::newRow("nine digits") << "An"
                                 << "091234567"
                                 << "123456" << badPhone;
    QTest::newRow("eleven digits") << "An"
                                   << "09123456789"
                                   << "123456" << badPhone;
    QTest::newRow("no leading 0") << "An"
                                  << "1912345678"
                                  << "123456" << badPhone;
    // Ten characters, the last an Arabic-Indic digit. QChar::isDigit would accept it, so the phone
    // check must be limited to 0 to 9.
    QTest::newRow("non-ASCII digits") << "An"
                                      << "091234567٣"
                                      << "123456" << badPhone;
    QTest::newRow("five-digit PIN") << "An"
                                    << "0912345678"
                                    << "12345" << badPin;
    QTest::newRow("seven-digit PIN") << "An"
                                     << "0912345678"
                                     << "1234567" << badPin;
    QTest::newRow("blank in PIN") << "An"
                                  << "0912345678"
                                  << "123 456" << badPin;
    // Name and phone are trimmed but the PIN is not, so this counts as seven characters and is
    // refused.
    QTest::newRow("blank around PIN") << "An"
                                      << "0912345678"
                                      << " 123456" << badPin;
    // The number belongs to the account that registration() inserts before each row.
    QTest::newRow("phone taken") << "An"
                                 << "0900000000"
                                 << "123456"
                                 << "Số điện thoại này đã được đăng ký.";
}

void tst_UserAuthManager::registration()
{
    QFETCH(QString, name);
    QFETCH(QString, phone);
    QFETCH(QString, pin);
    QFETCH(QString, message);
    // Written directly through the database, so an account exists without anybody being logged in
    // or remembered. It is the one row expected after a refusal, and it makes two after a success.
    QVERIFY(m_db->registerUser("Existing", "0900000000", "X"));
    UserAuthManager auth(m_db);
    QSignalSpy changed(&auth, &UserAuthManager::authStateChanged);

    QCOMPARE(auth.registerUser(name, phone, pin), message);

    RawConnection raw(m_path);
    const int rows = scalar(raw.db(), "SELECT COUNT(*) FROM users").toInt();
    if (!message.isEmpty()) {
        // A refused registration must leave no trace: no new row, no signal, nobody logged in and
        // nothing remembered.
        QCOMPARE(rows, 1);
        QCOMPARE(changed.count(), 0);
        QVERIFY(!auth.isLoggedIn());
        QVERIFY(!store().contains("userAuth/phone"));
        return;
    }
    QCOMPARE(rows, 2);
    // Registering also logs the new user in, which is why one signal, a last login time and a
    // remembered phone are expected without a call to loginUser.
    QCOMPARE(changed.count(), 1);
    QVERIFY(auth.isLoggedIn());
    QCOMPARE(auth.userName(), name.trimmed());
    QCOMPARE(auth.userPhone(), phone.trimmed());
    UserRecord user;
    QVERIFY(m_db->getUserByPhone(phone.trimmed(), user));
    QCOMPARE(user.fullName, name.trimmed());
    QCOMPARE(user.passwordHash, sha256(pin).toUpper());
    QVERIFY(user.lastLogin.isValid());
    QCOMPARE(store().value("userAuth/phone").toString(), phone.trimmed());
    QCOMPARE(store().value("userAuth/name").toString(), name.trimmed());
}

void tst_UserAuthManager::login_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QString>("message");
    // Empty for a failed login, where it is also the value expected from userPhone() and from the
    // store.
    QTest::addColumn<QString>("phone"); // of the account logged in
    const QString notFound = "Không tìm thấy tài khoản với tên hoặc số điện thoại này.";
    const QString wrongPin = "Mật khẩu không đúng.";
    QTest::newRow("by phone") << "0901234567"
                              << "111111"
                              << ""
                              << "0901234567";
    QTest::newRow("by phone, blanks") << " 0901234567 "
                                      << "111111"
                                      << ""
                                      << "0901234567";
    QTest::newRow("by name") << "Lan"
                             << "111111"
                             << ""
                             << "0901234567";
    // Digits alone do not make the input a phone number; this account has to be found by its name.
    QTest::newRow("digit-only name") << "2024"
                                     << "222222"
                                     << ""
                                     << "0902222222";
    QTest::newRow("empty input") << "  "
                                 << "111111"
                                 << "Vui lòng nhập tên hoặc số điện thoại."
                                 << "";
    QTest::newRow("empty PIN") << "Lan"
                               << ""
                               << "Vui lòng nhập mật khẩu."
                               << "";
    // Six blanks are not an empty PIN, so they get past the "please enter" message and fail in the
    // comparison instead.
    QTest::newRow("blank PIN is checked") << "Lan"
                                          << "      " << wrongPin << "";
    QTest::newRow("unknown") << "Mai"
                             << "111111" << notFound << "";
    QTest::newRow("name case differs") << "lan"
                                       << "111111" << notFound << "";
    QTest::newRow("wrong PIN") << "Lan"
                               << "111112" << wrongPin << "";
    // The PIN is the right one, but this account was stored with a lower-case digest. The
    // comparison is exact, so the login is refused.
    QTest::newRow("lower-case digest row") << "Thu"
                                           << "333333" << wrongPin << "";
}

void tst_UserAuthManager::login()
{
    QFETCH(QString, input);
    QFETCH(QString, pin);
    QFETCH(QString, message);
    QFETCH(QString, phone);
    // Inserted through the database rather than by UserAuthManager, so the test decides the form
    // of the digest and nobody is logged in beforehand.
    QVERIFY(m_db->registerUser("Lan", "0901234567", sha256("111111").toUpper()));
    QVERIFY(m_db->registerUser("2024", "0902222222", sha256("222222").toUpper()));
    QVERIFY(m_db->registerUser("Thu", "0903333333", sha256("333333")));
    UserAuthManager auth(m_db);
    QSignalSpy changed(&auth, &UserAuthManager::authStateChanged);

    QCOMPARE(auth.loginUser(input, pin), message);
    QCOMPARE(auth.isLoggedIn(), message.isEmpty());
    // One signal for a login, none for a refusal, so listeners are not told of a change that did
    // not happen.
    QCOMPARE(changed.count(), message.isEmpty() ? 1 : 0);
    QCOMPARE(auth.userPhone(), phone);
    QCOMPARE(store().value("userAuth/phone").toString(), phone);
    if (message.isEmpty()) {
        UserRecord user;
        QVERIFY(m_db->getUserByPhone(phone, user));
        QVERIFY(user.lastLogin.isValid());
    }
}

void tst_UserAuthManager::wrongPinKeepsCurrentUser()
{
    UserAuthManager auth(m_db);
    QCOMPARE(auth.registerUser("Lan", "0901234567", "111111"), QString(""));
    QVERIFY(m_db->registerUser("Mai", "0907654321", sha256("999999").toUpper()));
    // The account exists and only the PIN is wrong. The failed attempt must leave Lan logged in
    // and remembered, not log her out first.
    QCOMPARE(auth.loginUser("Mai", "000000"), QString("Mật khẩu không đúng."));
    QVERIFY(auth.isLoggedIn());
    QCOMPARE(auth.userName(), QString("Lan"));
    QCOMPARE(store().value("userAuth/name").toString(), QString("Lan"));
}

void tst_UserAuthManager::rememberedLogin()
{
    {
        UserAuthManager auth(m_db);
        // The object is destroyed at the end of the block without a logout, as when the program
        // quits, so the remembered login stays in the store.
        QCOMPARE(auth.registerUser("Lan", "0901234567", "111111"), QString(""));
    }
    {
        // A later start: nothing is restored until asked.
        UserAuthManager auth(m_db);
        QVERIFY(!auth.isLoggedIn());
        QSignalSpy changed(&auth, &UserAuthManager::authStateChanged);
        QVERIFY(auth.restoreSession());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(auth.userName(), QString("Lan"));
        QCOMPARE(auth.userPhone(), QString("0901234567"));

        auth.logout();
        QCOMPARE(changed.count(), 2);
        QVERIFY(!auth.isLoggedIn());
        QVERIFY(auth.userName().isEmpty());
        // Logging out also forgets the stored login, so there is nothing left to restore.
        QVERIFY(!auth.restoreSession());
        auth.logout(); // also when nobody is logged in
        // The count runs on through the block: 1 for the restore, 2 for the first logout, nothing
        // for the failed restore, and 3 for the second logout, which signals although nobody was
        // logged in.
        QCOMPARE(changed.count(), 3);
    }
    {
        UserAuthManager auth(m_db);
        // The logout above emptied the store, so a new login fills it again before the account is
        // deleted behind the manager's back.
        QCOMPARE(auth.loginUser("Lan", "111111"), QString(""));
        RawConnection raw(m_path);
        QVERIFY(execAll(raw.db(), {"DELETE FROM users"}));
    }
    UserAuthManager auth(m_db);
    QVERIFY(store().contains("userAuth/phone"));
    // The remembered phone no longer has an account. The restore has to fail and clear both stored
    // keys, so that the next start does not try them again.
    QVERIFY(!auth.restoreSession());
    QVERIFY(!auth.isLoggedIn());
    QVERIFY(!store().contains("userAuth/phone"));
    QVERIFY(!store().contains("userAuth/name"));
}

void tst_UserAuthManager::noPinOrHashInLog()
{
    g_messages.clear();
    // Restored by hand below, so the block in between must stay free of checks: a failing one
    // would return and leave this handler installed.
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    {
        UserAuthManager auth(m_db);
        // The calls cover both outcomes: a registration, a correct login, a wrong PIN and a
        // registration refused because the phone is taken.
        auth.registerUser("Lan", "0901234567", "864213");
        auth.logout();
        auth.loginUser("Lan", "864213");
        auth.loginUser("Lan", "864214");
        auth.registerUser("Lan", "0901234567", "864213");
    }
    qInstallMessageHandler(previous);
    const QString log = g_messages.join('\n');
    // These two checks show that messages really were captured; with an empty log the search for
    // secrets would pass without proving anything.
    QVERIFY(log.contains("[UserAuth] Registered:"));
    QVERIFY(log.contains("[UserAuth] Logged in:"));
    for (const QString &secret :
         {QString("864213"), QString("864214"), sha256("864213"), sha256("864213").toUpper()})
        QVERIFY2(!log.contains(secret, Qt::CaseInsensitive), qPrintable(secret));
}

QTEST_GUILESS_MAIN(tst_UserAuthManager)
#include "tst_userauthmanager.moc"
