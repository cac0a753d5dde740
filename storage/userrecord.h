#pragma once

#include <QDateTime>
#include <QString>

// One row of the `users` table. passwordHash is the SHA-256 of the UTF-8 PIN
// as 64 upper-case hexadecimal digits.
struct UserRecord
{
    int id = 0;
    QString fullName;
    QString phone;
    QString passwordHash;
    QDateTime createdAt;
    QDateTime lastLogin; // invalid when never logged in
};
