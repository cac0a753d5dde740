// The voucher, staff and revenue operations. The rules live in VoucherBook,
// StaffAccounts, ShiftResolver and RevenueLog; this file keeps the signed-in
// member and runs the transfer check.
#include "paymentsservice.h"

#include "apppaths.h"
#include "databasemanager.h"
#include "paymentcalculator.h"
#include "revenuelog.h"
#include "shiftresolver.h"
#include "staffaccounts.h"
#include "voucherbook.h"
#include "paymentslog.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>

// The database pointer is stored as given and may be null: the methods here that call it directly
// test it first, while the helper classes receive it as it is. The network manager is left unmade
// until a transfer check needs it.
PaymentsService::PaymentsService(DatabaseManager *databaseManager, QObject *parent)
    : QObject(parent)
    , m_databaseManager(databaseManager)
{
}

// Nobody and the administrator are answered before the database is asked, because both ids are
// fixed markers rather than employee rows. Only a real row id reaches getEmployeeById.
QString PaymentsService::currentEmployeePrefix() const
{
    if (m_currentEmployeeId == StaffAccounts::kNobody)
        return QString();
    if (m_currentEmployeeId == StaffAccounts::kAdminId)
        return QStringLiteral("ADMIN");
    if (!m_databaseManager)
        return QString();
    // An account without a prefix, or one deleted while signed in, codes as "NV".
    const EmployeeInfo employee = m_databaseManager->getEmployeeById(m_currentEmployeeId);
    const QString prefix = employee.value(QStringLiteral("found")).toBool()
                               ? employee.value(QStringLiteral("prefix")).toString()
                               : QString();
    return prefix.isEmpty() ? QStringLiteral("NV") : prefix;
}

// ---------------------------------------------------------------------------
// Vouchers

QVariantMap PaymentsService::validateVoucher(const QString &code, int requiredAmount)
{
    // The helper object lives for this one call and works on the shared database pointer, as in
    // the other voucher, staff and revenue methods. What lasts between calls is therefore either
    // in the database or in this object's own members.
    return VoucherBook(m_databaseManager).validate(code, requiredAmount);
}

bool PaymentsService::redeemVoucher(const QString &code, const QString &sessionId, int paidAmount,
                                    int eventId)
{
    // The admin redeems as 0, like nobody.
    const VoucherBook::Redemption redemption =
        VoucherBook(m_databaseManager)
            .redeem(code, sessionId, qMax(0, m_currentEmployeeId), paidAmount);
    // A redemption can succeed without the voucher's details being found. The caller still gets
    // true then, but no signal goes out, since there would be no type or value to announce.
    if (redemption.redeemed && redemption.voucher.value(QStringLiteral("found")).toBool()) {
        // The code is announced in upper case however the guest typed it, so "ab-1" goes out as
        // "AB-1".
        emit voucherRedeemed(eventId, sessionId, code.toUpper(),
                             redemption.voucher.value(QStringLiteral("type")).toString(),
                             redemption.voucher.value(QStringLiteral("value")).toInt(),
                             QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    }
    return redemption.redeemed;
}

bool PaymentsService::reserveVoucher(const QString &code, const QString &sessionId)
{
    return VoucherBook(m_databaseManager).reserve(code, sessionId);
}

bool PaymentsService::releaseVoucher(const QString &code, const QString &sessionId)
{
    return VoucherBook(m_databaseManager).release(code, sessionId);
}

QStringList PaymentsService::generateVouchers(int value, int count, const QString &validFrom,
                                              const QString &validUntil, const QString &shift,
                                              const QString &type)
{
    // New codes need a creator for their prefix, so with nobody signed in this stops before
    // touching the database. The caller gets an empty list, and the text to show arrives through
    // the error signal.
    if (m_currentEmployeeId == StaffAccounts::kNobody) {
        qCWarning(PaymentsLog::voucher) << "generateVouchers: chưa đăng nhập nhân viên";
        emit error(QStringLiteral("Vui lòng đăng nhập trước khi tạo voucher"));
        return QStringList();
    }
    const QString prefix = StaffAccounts(m_databaseManager).codePrefix(m_currentEmployeeId);
    return VoucherBook(m_databaseManager)
        .generate(prefix, m_currentEmployeeId, value, count, validFrom, validUntil, shift, type);
}

QVariantMap PaymentsService::createVipVoucher(const QString &code, const QString &type, int value,
                                              int maxUses, const QString &validFrom,
                                              const QString &validUntil, const QString &shift)
{
    // The member's id is passed on without a sign-in check here. Unlike generateVouchers, a
    // refusal travels back in the returned map and not through the error signal.
    return VoucherBook(m_databaseManager)
        .createVip(m_currentEmployeeId, code, type, value, maxUses, validFrom, validUntil, shift);
}

QVariantList PaymentsService::getVoucherList(const QString &filter)
{
    return VoucherBook(m_databaseManager).list(filter, m_currentEmployeeId);
}

int PaymentsService::getVoucherCount(const QString &filter)
{
    return VoucherBook(m_databaseManager).count(filter, m_currentEmployeeId);
}

bool PaymentsService::deleteVoucher(const QString &code)
{
    return VoucherBook(m_databaseManager).remove(code);
}

// ---------------------------------------------------------------------------
// Staff

QString PaymentsService::employeeLogin(const QString &name, const QString &password)
{
    const StaffAccounts::SignIn signIn = StaffAccounts(m_databaseManager).signIn(name, password);
    // Success is signalled by an empty error text, so this test has to come before the members are
    // overwritten. A failed attempt during someone else's sign-in changes nothing and emits
    // nothing.
    if (!signIn.error.isEmpty())
        return signIn.error; // the signed-in member stays
    m_currentEmployeeId = signIn.employeeId;
    m_currentEmployeeName = signIn.name;
    // Emitted after both the id and the name are set, so a slot that reads them back sees the new
    // member and never a mix of old and new.
    emit currentEmployeeChanged();
    return QString();
}

// The change signal goes out even when nobody was signed in. A transfer check under way is left
// running, as it does not depend on the member.
void PaymentsService::employeeLogout()
{
    m_currentEmployeeId = StaffAccounts::kNobody;
    m_currentEmployeeName.clear();
    emit currentEmployeeChanged();
}

bool PaymentsService::restoreEmployeeSession()
{
    // Going through employeeLogout also emits currentEmployeeChanged, so listeners start from the
    // signed-out state.
    employeeLogout();
    return false;
}

QVariantList PaymentsService::getEmployees()
{
    return StaffAccounts(m_databaseManager).employees();
}

QString PaymentsService::createEmployee(const QString &fullName, const QString &password)
{
    return StaffAccounts(m_databaseManager).createEmployee(fullName, password);
}

bool PaymentsService::setEmployeePassword(int id, const QString &newPassword)
{
    return StaffAccounts(m_databaseManager).setPassword(id, newPassword);
}

bool PaymentsService::renameEmployee(int id, const QString &fullName)
{
    return StaffAccounts(m_databaseManager).rename(id, fullName);
}

bool PaymentsService::deleteEmployee(int id)
{
    // The signed-in id stays as it is even when it belongs to the deleted account;
    // currentEmployeePrefix allows for that case.
    return StaffAccounts(m_databaseManager).remove(id);
}

QString PaymentsService::resolveShift(const QString &isoTime)
{
    // The shift table is read from the settings on each call, so an edited table applies to the
    // next sale. Without a database the resolver gets an empty table.
    const QString shifts = m_databaseManager
                               ? m_databaseManager->getAppSetting(QStringLiteral("voucher_shifts"))
                               : QString();
    return ShiftResolver::resolve(shifts, ShiftResolver::timeOrNow(isoTime));
}

QString PaymentsService::defaultAdminPin() const
{
    return StaffAccounts::defaultAdminPin();
}

QString PaymentsService::paymentServiceAddress(const QString &service) const
{
    QString key;
    QString fallback;
    if (service == QLatin1String("qr_image")) {
        key = QStringLiteral("payments/qr_image_service_url");
        fallback = QStringLiteral("https://img.vietqr.io");
    } else if (service == QLatin1String("notification")) {
        key = QStringLiteral("payments/notification_service_url");
        fallback = QStringLiteral("https://my.sepay.vn");
    } else {
        return QString();
    }
    // The store is opened on each call, so a changed address is used by the next check. An entry
    // that is missing or only blanks falls back to the public service.
    const QSettings settings(AppPaths::settingsOrganization(), AppPaths::settingsApplication());
    QString address = settings.value(key).toString().trimmed();
    if (address.isEmpty())
        address = fallback;
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address;
}

bool PaymentsService::transferKeyStored() const
{
    return m_databaseManager
           && !m_databaseManager->getAppSetting(QStringLiteral("payment_sepay_key")).isEmpty();
}

void PaymentsService::cancelTransferCheck()
{
    // The member is cleared before abort(), because abort() emits finished at once. The handler in
    // checkTransfer then sees that the reply is no longer the current one and returns without
    // emitting transferChecked.
    QNetworkReply *reply = m_transferReply;
    m_transferReply = nullptr;
    if (reply) {
        reply->abort();
        reply->deleteLater();
    }
}

void PaymentsService::checkTransfer(const QString &reference, int amountDue, int timeoutMs,
                                    const QDateTime &issuedAt)
{
    // At most one check is outstanding. The earlier one is dropped silently, so its reference gets
    // no answer.
    cancelTransferCheck();
    if (!m_transferNetwork)
        m_transferNetwork = new QNetworkAccessManager(this);
    const QString key = m_databaseManager
                            ? m_databaseManager->getAppSetting(QStringLiteral("payment_sepay_key"))
                            : QString();
    QNetworkRequest request(QUrl(paymentServiceAddress(QStringLiteral("notification"))
                                 + QStringLiteral("/userapi/transactions/list?limit=20")));
    request.setRawHeader("Authorization", "Bearer " + key.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Zero or a negative value becomes 8000 ms; passing 0 on would switch Qt's timeout off and a
    // stalled request could hang.
    request.setTransferTimeout(timeoutMs > 0 ? timeoutMs : 8000);
    QNetworkReply *reply = m_transferNetwork->get(request);
    m_transferReply = reply;
    // The reference, amount and issue time are captured by value, because the caller's arguments
    // are gone by the time the reply finishes.
    connect(reply, &QNetworkReply::finished, this, [this, reply, reference, amountDue, issuedAt] {
        reply->deleteLater();
        if (reply != m_transferReply)
            return; // cancelled or replaced
        // Cleared before the signal below, so a slot may start the next check at once without
        // aborting this finished reply.
        m_transferReply = nullptr;
        PaymentCalculator::TransferMatch match;
        // Without an HTTP response the attribute is empty and reads as 0, so a failed connection
        // takes the "not 200" branch.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A deliberate cancel has already returned above, so a cancelled reply that gets here was
        // ended by the transfer timeout.
        if (reply->error() == QNetworkReply::OperationCanceledError
            || reply->error() == QNetworkReply::TimeoutError) {
            qCWarning(PaymentsLog::payment).noquote()
                << "SePay poll treo >8s — huỷ, thử lại nhịp sau";
        } else if (status != 200) {
            qCWarning(PaymentsLog::payment) << "SePay API error HTTP" << status;
        } else {
            const QByteArray body = reply->readAll();
            QJsonParseError parseError;
            // Parsed only to log a malformed body; the document is discarded and findTransfer
            // receives the raw bytes.
            QJsonDocument::fromJson(body, &parseError);
            if (parseError.error != QJsonParseError::NoError)
                qCWarning(PaymentsLog::payment).noquote()
                    << "JSON parse error:" << parseError.errorString();
            else
                match = PaymentCalculator::findTransfer(
                    body, reference, amountDue, issuedAt, [this](const QString &id) {
                        // Without a database each transaction counts as used, so none can match.
                        return !m_databaseManager || m_databaseManager->isTransferUsed(id);
                    });
        }
        // Recording the transaction is what makes it this order's: a claim
        // that loses (recorded meanwhile) confirms nothing.
        const bool confirmed = match.found && m_databaseManager
                               && m_databaseManager->claimTransfer(match.transactionId, reference,
                                                                   match.amount);
        if (confirmed)
            qCInfo(PaymentsLog::payment).noquote()
                << "Transfer" << match.transactionId << "confirms" << reference << match.amount;
        // Sent for failures too: match then keeps its defaults, and the answer is false with
        // amount 0.
        emit transferChecked(reference, confirmed, confirmed ? match.amount : 0);
    });
}

QString PaymentsService::newPaymentReference()
{
    // Six digits after the prefix: what the QR service and the banks carry in
    // the transfer text. A reference a recorded transfer named is skipped, so
    // an old transfer can never match a new attempt by its text.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const quint32 bits = m_referenceRandom ? m_referenceRandom()
                                               : QRandomGenerator::system()->generate();
        // Scales 32 random bits to 100000..999999, so there are always six digits. A draw of
        // 2147483648 gives 450000, hence SEVQR550000; the largest draw gives 999999. The product
        // needs 64 bits, as it would overflow 32.
        const QString reference =
            QStringLiteral("SEVQR%1").arg(100000 + int((quint64(bits) * 900000u) >> 32));
        // The in-memory set is asked first, which spares the database queries for a repeat within
        // this run.
        if (m_issuedReferences.contains(reference))
            continue;
        if (m_databaseManager
            && (m_databaseManager->isTransferReference(reference)
                || m_databaseManager->paymentReferenceKnown(reference)))
            continue;
        // Remembered as soon as it is handed out, so an attempt that is never paid still uses up
        // its reference.
        m_issuedReferences.insert(reference);
        return reference;
    }
    qCWarning(PaymentsLog::payment) << "No fresh payment reference found";
    // After 1000 taken draws the result is empty, which callers must treat as having no reference.
    return QString();
}

QString PaymentsService::hashPassword(const QString &password)
{
    return StaffAccounts::hashPassword(password);
}

// ---------------------------------------------------------------------------
// Revenue log

bool PaymentsService::logRevenue(int eventId, const QString &eventName, const QString &sessionId,
                                 int printCount, int amountRequired, int cashReceived,
                                 int transferAmount, int changeAmount, const QString &paymentMethod,
                                 const QString &shift, const QString &source, const QString &note)
{
    RevenueLog::Sale sale;
    sale.eventId = eventId;
    sale.eventName = eventName;
    sale.sessionId = sessionId;
    sale.printCount = printCount;
    sale.amountRequired = amountRequired;
    sale.cashReceived = cashReceived;
    sale.transferAmount = transferAmount;
    sale.changeAmount = changeAmount;
    sale.paymentMethod = paymentMethod;
    sale.shift = shift;
    sale.source = source;
    sale.note = note;
    // The time is taken once, so the shift, the stored row and the signal all refer to the same
    // moment.
    const QString recordedAt = RevenueLog::currentRecordedAt();
    // A shift given by the caller wins; the table is consulted only when it is empty.
    const QString resolvedShift = sale.shift.isEmpty() ? resolveShift(recordedAt) : QString();
    const RevenueRecord record = RevenueLog::buildRecord(sale, m_currentEmployeeId, recordedAt,
                                                         resolvedShift);
    // Storing comes before announcing, so listeners never hear of a sale whose row was not
    // written.
    if (!RevenueLog(m_databaseManager).store(record))
        return false;
    emit revenueStored(sale, recordedAt);
    return true;
}

QVariantList PaymentsService::getRevenueRecords(const QString &sortBy, int employeeFilter)
{
    // The signed-in id goes along with the filter, so the log can limit an employee to their own
    // rows.
    return RevenueLog(m_databaseManager).records(sortBy, m_currentEmployeeId, employeeFilter);
}

QVariantMap PaymentsService::getRevenueSummary()
{
    return RevenueLog(m_databaseManager).summary(m_currentEmployeeId);
}

bool PaymentsService::clearRevenueRecords()
{
    return RevenueLog(m_databaseManager).clear();
}

bool PaymentsService::exportRevenueToCSV(const QString &filePath)
{
    return RevenueLog(m_databaseManager).exportCsv(filePath);
}
