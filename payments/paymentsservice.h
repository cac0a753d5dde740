#pragma once

#include "revenuelog.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

class DatabaseManager;
class QNetworkAccessManager;
class QNetworkReply;

// The voucher, staff and revenue operations the UI reaches through
// EventManager. The rules live in VoucherBook, StaffAccounts, ShiftResolver
// and RevenueLog; this object keeps the signed-in member, runs the transfer
// check and announces each stored sale and redeemed voucher, so that whoever
// wires the program can copy them to the cloud.
//
// Threads: GUI thread only.
class PaymentsService : public QObject
{
    Q_OBJECT

public:
    explicit PaymentsService(DatabaseManager *databaseManager, QObject *parent = nullptr);

    // The signed-in member: 0 nobody, -1 the administrator, else the employee row id.
    int currentEmployeeId() const { return m_currentEmployeeId; }
    QString currentEmployeeName() const { return m_currentEmployeeName; }
    // Voucher code prefix of the signed-in member: "" for nobody, "ADMIN" for
    // the administrator, else the account's prefix ("NV" when it has none).
    QString currentEmployeePrefix() const;

    // Vouchers. Lists, counts and creations are those of the signed-in
    // member; the admin sees every creator's vouchers.
    // {"valid": true, ...} or {"valid": false, "error"}; changes nothing.
    QVariantMap validateVoucher(const QString &code, int requiredAmount);
    // Records one use and announces it by voucherRedeemed; false when the
    // voucher was not usable any more.
    bool redeemVoucher(const QString &code, const QString &sessionId, int paidAmount, int eventId);
    // Holds the voucher for the session's unpaid order, or lets the hold go.
    bool reserveVoucher(const QString &code, const QString &sessionId);
    bool releaseVoucher(const QString &code, const QString &sessionId);
    // Up to count single-use codes <PREFIX>-<NNNN> of the signed-in member.
    QStringList generateVouchers(int value, int count, const QString &validFrom,
                                 const QString &validUntil, const QString &shift,
                                 const QString &type);
    // One reusable voucher; {"ok": true, "code"} or {"ok": false, "error"}.
    QVariantMap createVipVoucher(const QString &code, const QString &type, int value, int maxUses,
                                 const QString &validFrom, const QString &validUntil,
                                 const QString &shift);
    // filter: "unused", "used", anything else for all.
    QVariantList getVoucherList(const QString &filter);
    int getVoucherCount(const QString &filter);
    // Only a voucher never marked used.
    bool deleteVoucher(const QString &code);

    // Staff. Sign-ins return "" or the message to show.
    QString employeeLogin(const QString &name, const QString &password);
    void employeeLogout();
    // Nothing is remembered between runs: signs out and returns false.
    bool restoreEmployeeSession();
    // Every account without its password hash.
    QVariantList getEmployees();
    QString createEmployee(const QString &fullName, const QString &password);
    bool setEmployeePassword(int id, const QString &newPassword);
    bool renameEmployee(int id, const QString &fullName);
    bool deleteEmployee(int id);
    // The name of the work shift containing the time (now when it does not parse).
    QString resolveShift(const QString &isoTime);
    // The deployment's default admin PIN.
    QString defaultAdminPin() const;
    // Base address, without a trailing "/", of the bank-transfer QR image
    // service ("qr_image") or the payment-notification service
    // ("notification"): a settings-store entry, else the public service; ""
    // for any other name.
    QString paymentServiceAddress(const QString &service) const;
    // Whether a payment-notification key is stored; the key itself never
    // leaves C++.
    bool transferKeyStored() const;
    // Asks the payment-notification service once for the latest incoming
    // transactions and answers with transferChecked. A request still
    // outstanding is dropped; one that takes longer than timeoutMs is aborted.
    // With a valid issuedAt only a transaction that arrived after the
    // reference was issued counts.
    // A transaction that confirms is recorded as used at once (in the
    // database): it never confirms another reference or a later check.
    void checkTransfer(const QString &reference, int amountDue, int timeoutMs,
                       const QDateTime &issuedAt = QDateTime());
    // A reference for one payment attempt, never the same twice in a run and
    // never one a recorded transfer already named or a visit was given.
    QString newPaymentReference();
    // Tests replace the reference's random source (32 bits a draw).
    void setReferenceRandomSource(std::function<quint32()> source)
    {
        m_referenceRandom = std::move(source);
    }
    void cancelTransferCheck();
    // SHA-256 of the UTF-8 password as 64 lower-case hexadecimal digits.
    static QString hashPassword(const QString &password);

    // Revenue log. Stores one row and announces it by revenueStored; true
    // when the row was stored.
    bool logRevenue(int eventId, const QString &eventName, const QString &sessionId, int printCount,
                    int amountRequired, int cashReceived, int transferAmount, int changeAmount,
                    const QString &paymentMethod, const QString &shift, const QString &source,
                    const QString &note);
    // An employee sees their own rows; the admin all, or employeeFilter's.
    QVariantList getRevenueRecords(const QString &sortBy, int employeeFilter);
    QVariantMap getRevenueSummary();
    // The whole log, whoever is signed in.
    bool clearRevenueRecords();
    bool exportRevenueToCSV(const QString &filePath);

signals:
    void currentEmployeeChanged();
    void error(const QString &message);
    // The answer of checkTransfer; also sent (not confirmed) when the request
    // failed. amount is what the confirming transaction brought in (0 when
    // not confirmed).
    void transferChecked(const QString &reference, bool confirmed, int amount);
    // A use of a known voucher was recorded; usedAt is UTC, ISO 8601.
    void voucherRedeemed(int eventId, const QString &sessionId, const QString &code,
                         const QString &type, int value, const QString &usedAt);
    // A sale's row was stored; the sale as the payment flow reported it.
    void revenueStored(const RevenueLog::Sale &sale, const QString &recordedAt);

private:
    DatabaseManager *m_databaseManager = nullptr;       // not owned
    QNetworkAccessManager *m_transferNetwork = nullptr; // child, made on the first check
    QNetworkReply *m_transferReply = nullptr;           // the outstanding check
    QSet<QString> m_issuedReferences;
    std::function<quint32()> m_referenceRandom;
    int m_currentEmployeeId = 0;
    QString m_currentEmployeeName;
};
