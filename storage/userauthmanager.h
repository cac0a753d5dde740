#pragma once

#include <QObject>
#include <QString>

class DatabaseManager;

// Local user accounts: a phone number and a six-digit PIN. Validates
// registrations and logins with Vietnamese messages and remembers the last
// login in the platform settings store (group "userAuth"). Published as
// "userAuth". GUI thread only. Neither a PIN nor its hash is ever logged.
class UserAuthManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLoggedIn READ isLoggedIn NOTIFY authStateChanged)
    Q_PROPERTY(QString userName READ userName NOTIFY authStateChanged)
    Q_PROPERTY(QString userPhone READ userPhone NOTIFY authStateChanged)

public:
    explicit UserAuthManager(DatabaseManager *database, QObject *parent = nullptr);

    bool isLoggedIn() const { return m_isLoggedIn; }
    QString userName() const { return m_userName; }
    QString userPhone() const { return m_userPhone; }

    // "" on success, else the message to show.
    Q_INVOKABLE QString registerUser(const QString &fullName, const QString &phone,
                                     const QString &password);
    // "" on success, else the message to show.
    Q_INVOKABLE QString loginUser(const QString &nameOrPhone, const QString &password);
    Q_INVOKABLE void logout();
    // Logs the remembered user in again when their row still exists.
    Q_INVOKABLE bool restoreSession();

signals:
    void authStateChanged();

private:
    // SHA-256 of the PIN's UTF-8 bytes as 64 upper-case hexadecimal digits.
    static QString hashPassword(const QString &password);
    void saveSession();
    void clearSavedSession();

    DatabaseManager *m_database = nullptr; // not owned
    bool m_isLoggedIn = false;
    QString m_userName;
    QString m_userPhone;
};
