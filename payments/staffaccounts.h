#pragma once

#include <QString>
#include <QVariantList>

class DatabaseManager;

// The booth's staff accounts and their sign-in rules: the admin account "root"
// checked against the app setting "admin_pin", employees checked against the
// unsalted SHA-256 hash stored in their `employees` row. Works on the caller's
// thread with the caller's database (the GUI thread).
//
// No PIN, password or hash leaves this class except the hash written to the
// database; nothing here logs one.
class StaffAccounts
{
public:
    // Current-employee ids: nobody signed in, and the admin.
    static constexpr int kNobody = 0;
    static constexpr int kAdminId = -1;
    // Prefixes NV01 ... NV999.
    static constexpr int kMaxPrefixNumber = 999;

    struct SignIn
    {
        QString error; // "" on success, else the message to show
        int employeeId = kNobody;
        QString name;
    };

    explicit StaffAccounts(DatabaseManager *database);

    // The default admin PIN: the fallback of "admin_pin" and "staff_lock_pin"
    // and the password of accounts created or reset without one. A deployment
    // setting (key "staff/default_admin_pin" of the program's settings store,
    // default 4162), kept with the settings table (AppSettingKeys).
    static QString defaultAdminPin();
    static QString defaultAdminPinSettingKey();

    // SHA-256 of the UTF-8 password, 64 lower-case hexadecimal digits, no salt.
    static QString hashPassword(const QString &password);

    // "NV" and the number, at least two digits: NV01, NV99, NV100.
    static QString prefixForNumber(int number);

    // Checks a sign-in; changes nothing.
    SignIn signIn(const QString &name, const QString &password) const;

    // Creates an account with the lowest free prefix; "" on success, else the
    // message to show. An empty password stands for the default admin PIN.
    QString createEmployee(const QString &fullName, const QString &password) const;
    // An empty password stands for the default admin PIN.
    bool setPassword(int id, const QString &newPassword) const;
    bool rename(int id, const QString &fullName) const;
    bool remove(int id) const;
    // Every account ordered by id, without any password hash.
    QVariantList employees() const;

    // The code prefix of a signed-in member: "" for nobody, "ADMIN" for the
    // admin, the row's prefix, or "NV" when that is empty or the row is gone.
    QString codePrefix(int employeeId) const;

private:
    DatabaseManager *m_database = nullptr; // not owned
};
