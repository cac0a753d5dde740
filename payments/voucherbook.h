#pragma once

#include "storagemaps.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

class DatabaseManager;

// Vouchers: validation before payment, redemption after it, batch generation
// of single-use codes <PREFIX>-<NNNN>, reusable VIP codes, and the creator-scoped
// lists. Employee ids are current-employee ids (0 nobody, -1 the admin, else
// the employee's row id). Works on the caller's thread with the caller's
// database (the GUI thread).
class VoucherBook
{
public:
    // One draw of 32 random bits; the default is the process-wide generator.
    using RandomSource = std::function<quint32()>;

    // Codes per prefix: 0000 ... 9999.
    static constexpr int kCodeSpace = 10000;
    // Attempts per wanted code before generation gives up on a crowded prefix.
    static constexpr int kAttemptsPerCode = 10;

    struct Redemption
    {
        bool redeemed = false; // this call used the voucher
        VoucherInfo voucher;   // the voucher as read before the change
    };

    explicit VoucherBook(DatabaseManager *database);

    // Upper-cased with every space and tab removed, as validation looks codes up.
    static QString normaliseForValidation(const QString &code);
    // "" when the stored voucher may pay an order of requiredAmount (-1: no
    // amount) at the time now, else the message. The checks run in a fixed
    // order and the first failure wins: uses, validity window, the booth-wide
    // expiry date ("yyyy-MM-dd", the day itself still valid), amount. A
    // window bound or expiry date that does not read refuses the voucher.
    static QString rejection(const VoucherInfo &voucher, int requiredAmount, const QDateTime &now,
                             const QString &expiryDate);
    // The booth-wide expiry date as stored: "" (none, a null day) or a date
    // "yyyy-MM-dd", trimmed (an ISO date with a time reads as its day).
    // False when the text is no date.
    static bool readExpiryDate(const QString &text, QDate *day);
    // Why the owner may not store text as the booth-wide expiry date ("" when
    // they may): a real day written "yyyy-MM-dd", today or later; "" clears it.
    static QString expirySettingError(const QString &text, const QDate &today);
    // 32 random bits to a number 0 ... 9999, uniform to within 2^-32.
    static int codeNumber(quint32 bits);
    static QString formatCode(const QString &prefix, int number);
    // Trimmed and lower-cased; anything but "discount" or "print" is "cash".
    static QString batchType(const QString &type);

    // {"valid": false, "error", "known": the code names a voucher refused for
    // the reason the error gives} or {"valid": true, "code", "type", "value",
    // "employee_id", "is_reusable", "max_uses", "uses_count"}. Changes nothing.
    QVariantMap validate(const QString &code, int requiredAmount) const;
    // Holds the voucher for a session whose guest pays the rest of the order:
    // no other session can validate, hold or redeem that use meanwhile. True
    // when the session holds it (also when it did already).
    bool reserve(const QString &code, const QString &sessionId) const;
    // Lets a hold go (the visit ended unpaid); redeeming also ends it.
    bool release(const QString &code, const QString &sessionId) const;
    // Records one use while the voucher is still usable (the session's own
    // hold does not count against it).
    Redemption redeem(const QString &code, const QString &sessionId, int employeeId,
                      int paidAmount) const;
    // Up to count new single-use codes under prefix, in creation order.
    QStringList generate(const QString &prefix, int employeeId, int value, int count,
                         const QString &validFrom, const QString &validUntil, const QString &shift,
                         const QString &type) const;
    // {"ok": true, "code"} or {"ok": false, "error"}.
    QVariantMap createVip(int employeeId, const QString &code, const QString &type, int value,
                          int maxUses, const QString &validFrom, const QString &validUntil,
                          const QString &shift) const;
    QVariantList list(const QString &filter, int employeeId) const;
    int count(const QString &filter, int employeeId) const;
    // Only while the voucher has never been marked used.
    bool remove(const QString &code) const;

    static const QString kHeldElsewhere;

    // Tests replace the random source to steer the codes.
    void setRandomSource(RandomSource source);

private:
    DatabaseManager *m_database = nullptr; // not owned
    RandomSource m_random;
};
