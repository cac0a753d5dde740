/*
 * Decides who may sign in at the booth and maintains the employee rows behind that decision.
 * signIn() checks the name "root" against the admin PIN and other names against the employee rows,
 * comparing hashPassword() of the input with the stored hash. createEmployee() and setPassword()
 * store hashes made by the same function, so the three must stay in step. No session is kept here:
 * signIn() hands the id back to the caller, and codePrefix() takes such an id.
 */
#include "staffaccounts.h"

#include "appsettingkeys.h"
#include "databasemanager.h"
#include "paymentslog.h"

#include <QCryptographicHash>
#include <QDebug>

namespace {

const QString kAdminSignInName = QStringLiteral("root");
const QString kAdminDisplayName = QStringLiteral("Admin");
const QString kAdminPrefix = QStringLiteral("ADMIN");
const QString kEmployeePrefixStem = QStringLiteral("NV");

constexpr int kMinPrefixDigits = 2;

} // namespace

StaffAccounts::StaffAccounts(DatabaseManager *database)
    : m_database(database)
{
}

QString StaffAccounts::defaultAdminPin()
{
    return AppSettingKeys::deploymentAdminPin();
}

QString StaffAccounts::defaultAdminPinSettingKey()
{
    return AppSettingKeys::deploymentAdminPinSettingKey();
}

QString StaffAccounts::hashPassword(const QString &password)
{
    // Lower-case hexadecimal is part of the stored form: signIn() compares the strings exactly, so
    // another encoding would lock out existing accounts.
    return QString::fromLatin1(
        QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString StaffAccounts::prefixForNumber(int number)
{
    return kEmployeePrefixStem
           + QStringLiteral("%1").arg(number, kMinPrefixDigits, 10, QLatin1Char('0'));
}

StaffAccounts::SignIn StaffAccounts::signIn(const QString &name, const QString &password) const
{
    // Starts as a refusal: employeeId stays kNobody until a check has passed, so an early return
    // with an error carries no identity.
    SignIn result;
    const QString trimmed = name.trimmed();
    if (trimmed.compare(kAdminSignInName, Qt::CaseInsensitive) == 0) {
        // Compared as stored: case-sensitive, untrimmed; a stored "" is a valid PIN.
        bool readOk = true;
        // Without a database nothing is read, so readOk keeps its initial true and the default PIN
        // is the one compared.
        const QString pin = m_database
                                ? m_database->getAppSetting(QStringLiteral("admin_pin"), &readOk)
                                : defaultAdminPin();
        // A failed read is not "no PIN stored": the default must not open the booth.
        if (!readOk) {
            qCritical() << "Sign-in refused: the admin PIN could not be read from the database";
            result.error = QStringLiteral("Không đọc được cơ sở dữ liệu — không thể đăng nhập");
            return result;
        }
        if (password != pin) {
            result.error = QStringLiteral("Mật khẩu admin không đúng");
            return result;
        }
        result.employeeId = kAdminId;
        result.name = kAdminDisplayName;
        return result;
    }

    const EmployeeInfo employee = m_database ? m_database->getEmployeeByName(trimmed)
                                             : EmployeeInfo();
    if (!employee.value(QStringLiteral("found")).toBool()) {
        result.error = QStringLiteral("Không tìm thấy nhân viên này");
        return result;
    }
    if (hashPassword(password) != employee.value(QStringLiteral("pass_hash")).toString()) {
        result.error = QStringLiteral("Mật khẩu không đúng");
        return result;
    }
    result.employeeId = employee.value(QStringLiteral("id")).toInt();
    result.name = employee.value(QStringLiteral("full_name")).toString();
    return result;
}

QString StaffAccounts::createEmployee(const QString &fullName, const QString &password) const
{
    const QString name = fullName.trimmed();
    if (name.isEmpty())
        return QStringLiteral("Vui lòng nhập họ và tên");
    // signIn() takes this name for the admin before it looks at employees, so an employee called
    // "Root" could never sign in.
    if (name.compare(kAdminSignInName, Qt::CaseInsensitive) == 0)
        return QStringLiteral("Tên 'root' dành cho admin");
    if (!m_database)
        return QStringLiteral("Tạo nhân viên thất bại");
    // signIn() looks employees up by name alone, so two accounts with one name could not be told
    // apart.
    if (m_database->getEmployeeByName(name).value(QStringLiteral("found")).toBool())
        return QStringLiteral("Đã tồn tại nhân viên cùng tên");

    // Takes the first gap: with NV01 and NV03 in use the result is NV02, so a prefix that is no
    // longer in use can be given out again. It stays empty when all 999 are taken.
    QString prefix;
    for (int number = 1; number <= kMaxPrefixNumber; ++number) {
        const QString candidate = prefixForNumber(number);
        if (!m_database->employeePrefixExists(candidate)) {
            prefix = candidate;
            break;
        }
    }
    if (prefix.isEmpty())
        return QStringLiteral("Không cấp được tiền tố mã");

    // The default is hashed now, so changing the default PIN later leaves this account's password
    // as it was.
    const QString secret = password.isEmpty() ? defaultAdminPin() : password;
    const int id = m_database->createEmployee(name, prefix, hashPassword(secret));
    if (id < 0)
        return QStringLiteral("Tạo nhân viên thất bại");
    qCDebug(PaymentsLog::employee) << "Created" << name << "prefix" << prefix << "id" << id;
    return QString();
}

bool StaffAccounts::setPassword(int id, const QString &newPassword) const
{
    if (!m_database)
        return false;
    const QString secret = newPassword.isEmpty() ? defaultAdminPin() : newPassword;
    return m_database->updateEmployeePassword(id, hashPassword(secret));
}

bool StaffAccounts::rename(int id, const QString &fullName) const
{
    // Trimmed as in createEmployee(), because signIn() trims the typed name before its lookup.
    const QString name = fullName.trimmed();
    if (name.isEmpty() || !m_database)
        return false;
    return m_database->updateEmployeeName(id, name);
}

bool StaffAccounts::remove(int id) const
{
    return m_database && m_database->deleteEmployee(id);
}

QVariantList StaffAccounts::employees() const
{
    if (!m_database)
        return QVariantList();
    QVariantList rows = m_database->getEmployees();
    // The list goes to the settings page: make sure no hash rides along.
    for (QVariant &row : rows) {
        // toMap() returns a copy, so the removal reaches the list only when the map is written
        // back.
        QVariantMap map = row.toMap();
        if (map.remove(QStringLiteral("pass_hash")) > 0)
            row = map;
    }
    return rows;
}

QString StaffAccounts::codePrefix(int employeeId) const
{
    if (employeeId == kNobody)
        return QString();
    if (employeeId == kAdminId)
        return kAdminPrefix;
    const EmployeeInfo employee = m_database ? m_database->getEmployeeById(employeeId)
                                             : EmployeeInfo();
    const QString prefix = employee.value(QStringLiteral("found")).toBool()
                               ? employee.value(QStringLiteral("prefix")).toString()
                               : QString();
    return prefix.isEmpty() ? kEmployeePrefixStem : prefix;
}
