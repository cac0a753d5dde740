/*
 * Checks account input, matches it against the user rows and keeps the current login in three
 * members exposed as properties. Registration, login and restore each fill the members before
 * emitting the change signal, so listeners read finished values. The first two also write the
 * phone and name to the settings store, where a restore in a later run finds them; logout clears
 * both places. No password goes into that store.
 */
#include "userauthmanager.h"

#include "apppaths.h"
#include "databasemanager.h"
#include "userrecord.h"
#include "storagelog.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSettings>

namespace {

// Compiled once, read-only afterwards.
const QRegularExpression &phonePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^0[0-9]{9}$"));
    return pattern;
}

const QRegularExpression &pinPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{6}$"));
    return pattern;
}

const QRegularExpression &digitsPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]+$"));
    return pattern;
}

const QString kGroup = QStringLiteral("userAuth");
// Both keys must stay under the group above, because clearing the session removes the whole group
// at once.
const QString kPhoneKey = QStringLiteral("userAuth/phone");
const QString kNameKey = QStringLiteral("userAuth/name");

QSettings openStore()
{
    // QSettings cannot be copied, so the temporary is returned directly; a named local would not
    // compile.
    return QSettings(AppPaths::settingsOrganization(), AppPaths::settingsApplication());
}

} // namespace

// Registration, login and restore use the pointer unchecked, so it must not be null.
UserAuthManager::UserAuthManager(DatabaseManager *database, QObject *parent)
    : QObject(parent)
    , m_database(database)
{
}

QString UserAuthManager::hashPassword(const QString &password)
{
    // Login compares this text exactly with the stored hash, so changing the case or the encoding
    // would lock out existing accounts.
    return QString::fromLatin1(
               QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256).toHex())
        .toUpper();
}

QString UserAuthManager::registerUser(const QString &fullName, const QString &phone,
                                      const QString &password)
{
    const QString name = fullName.trimmed();
    if (name.isEmpty())
        return QStringLiteral("Vui lòng nhập họ và tên.");
    if (name.size() < 2)
        return QStringLiteral("Họ và tên phải có ít nhất 2 ký tự.");
    const QString trimmedPhone = phone.trimmed();
    if (!phonePattern().match(trimmedPhone).hasMatch())
        return QStringLiteral("Số điện thoại không hợp lệ (10 chữ số, bắt đầu bằng 0).");
    if (!pinPattern().match(password).hasMatch())
        return QStringLiteral("Mật khẩu phải gồm đúng 6 chữ số.");
    // Checked ahead of the insert so that a duplicate phone gets its own message instead of the
    // general failure below.
    if (m_database->userExists(trimmedPhone))
        return QStringLiteral("Số điện thoại này đã được đăng ký.");
    if (!m_database->registerUser(name, trimmedPhone, hashPassword(password)))
        return QStringLiteral("Đăng ký thất bại. Vui lòng thử lại.");

    qCDebug(StorageLog::userAuth) << "Registered:" << name << trimmedPhone;
    m_isLoggedIn = true;
    m_userName = name;
    m_userPhone = trimmedPhone;
    m_database->updateLastLogin(trimmedPhone);
    saveSession();
    emit authStateChanged();
    return QString(QLatin1String(""));
}

QString UserAuthManager::loginUser(const QString &nameOrPhone, const QString &password)
{
    const QString input = nameOrPhone.trimmed();
    if (input.isEmpty())
        return QStringLiteral("Vui lòng nhập tên hoặc số điện thoại.");
    if (password.isEmpty())
        return QStringLiteral("Vui lòng nhập mật khẩu.");

    UserRecord user;
    bool found = false;
    // Digits are tried as a phone first, other text as a name first. The second look-up runs only
    // when the first fails, so a user named "123" can still be found.
    if (digitsPattern().match(input).hasMatch())
        found = m_database->getUserByPhone(input, user) || m_database->getUserByName(input, user);
    else
        found = m_database->getUserByName(input, user) || m_database->getUserByPhone(input, user);
    if (!found)
        return QStringLiteral("Không tìm thấy tài khoản với tên hoặc số điện thoại này.");
    if (hashPassword(password) != user.passwordHash)
        return QStringLiteral("Mật khẩu không đúng.");

    m_isLoggedIn = true;
    m_userName = user.fullName;
    m_userPhone = user.phone;
    // The row's phone is used because the input may have been a name.
    m_database->updateLastLogin(user.phone);
    saveSession();
    emit authStateChanged();
    qCDebug(StorageLog::userAuth) << "Logged in:" << m_userName << m_userPhone;
    return QString(QLatin1String(""));
}

void UserAuthManager::logout()
{
    qCDebug(StorageLog::userAuth) << "Logout:" << m_userName;
    m_isLoggedIn = false;
    m_userName.clear();
    m_userPhone.clear();
    clearSavedSession();
    emit authStateChanged();
}

bool UserAuthManager::restoreSession()
{
    QSettings store = openStore();
    const QString phone = store.value(kPhoneKey).toString();
    const QString name = store.value(kNameKey).toString();
    if (phone.isEmpty() || name.isEmpty())
        return false;

    UserRecord user;
    if (!m_database->getUserByPhone(phone, user)) {
        // No row came back, so the saved login is dropped and later starts will not try it again.
        clearSavedSession();
        return false;
    }
    m_isLoggedIn = true;
    // The row's name wins over the saved one, which served only to show that a login was stored.
    m_userName = user.fullName;
    m_userPhone = user.phone;
    emit authStateChanged();
    qCDebug(StorageLog::userAuth) << "Session restored:" << m_userName << m_userPhone;
    return true;
}

void UserAuthManager::saveSession()
{
    QSettings store = openStore();
    store.setValue(kPhoneKey, m_userPhone);
    store.setValue(kNameKey, m_userName);
    store.sync();
}

void UserAuthManager::clearSavedSession()
{
    QSettings store = openStore();
    store.remove(kGroup);
    store.sync();
}
