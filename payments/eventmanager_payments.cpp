// EventManager's voucher, staff and revenue operations. The rules live in the
// payments library (VoucherBook, StaffAccounts, ShiftResolver, RevenueLog);
// this file keeps the signed-in member and sends the copies to the cloud.
#include "eventmanager.h"

#include "apppaths.h"
#include "databasemanager.h"
#include "paymentcalculator.h"
#include "revenuelog.h"
#include "shiftresolver.h"
#include "staffaccounts.h"
#include "voucherbook.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>

#if __has_include("dynamodbclient.h")
#include "dynamodbclient.h"
// Set only when the client's header is on the include path. logRevenue compiles its first cloud
// copy under this macro, so a build without the client still works and keeps just the local row.
#define PAYMENTS_HAVE_DYNAMO_CLIENT 1
#endif
#if __has_include("websyncclient.h")
#include "websyncclient.h"
// Guards both places that use m_webSyncClient, the usage copy in redeemVoucher and the sale copy
// in logRevenue. Code touching that client elsewhere needs the same guard to build without the
// header.
#define PAYMENTS_HAVE_WEB_SYNC 1
#endif
#if __has_include("machineidentity.h")
#include "machineidentity.h"
// Matters only inside the DynamoDB block of logRevenue, where it adds a first source for the
// machine id. Without it the id comes from the database alone.
#define PAYMENTS_HAVE_MACHINE_IDENTITY 1
#endif

// ---------------------------------------------------------------------------
// Vouchers

QVariantMap EventManager::validateVoucher(const QString &code, int requiredAmount)
{
    // The voucher operations here build a short-lived VoucherBook over the shared database
    // pointer, so no voucher state survives between calls in this class.
    return VoucherBook(m_databaseManager).validate(code, requiredAmount);
}

// Redeems locally first and returns that result alone; the web copy is an extra that cannot change
// it. eventId goes to the web copy and plays no part in the local redemption.
bool EventManager::redeemVoucher(const QString &code, const QString &sessionId, int paidAmount,
                                 int eventId)
{
    // The admin redeems as 0, like nobody.
    const VoucherBook::Redemption redemption = VoucherBook(m_databaseManager)
        .redeem(code, sessionId, qMax(0, m_currentEmployeeId), paidAmount);
#ifdef PAYMENTS_HAVE_WEB_SYNC
    // A copy goes out only for a redemption that succeeded and whose voucher map says it was
    // found, because the type and value sent below are read from that map.
    if (redemption.redeemed && m_webSyncClient
        && redemption.voucher.value(QStringLiteral("found")).toBool()) {
        m_webSyncClient->syncVoucherUsage(
            eventId, sessionId, code.toUpper(),
            redemption.voucher.value(QStringLiteral("type")).toString(),
            redemption.voucher.value(QStringLiteral("value")).toInt(),
            QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    }
#else
    Q_UNUSED(eventId)
#endif
    return redemption.redeemed;
}

QStringList EventManager::generateVouchers(int value, int count, const QString &validFrom,
                                           const QString &validUntil, const QString &shift,
                                           const QString &type)
{
    // Turns away kNobody alone instead of testing for a positive id, so another id, including a
    // negative one, gets through. The refusal is both an error signal for the screen and an empty
    // list for the caller.
    if (m_currentEmployeeId == StaffAccounts::kNobody) {
        qWarning() << "[Voucher] generateVouchers: chưa đăng nhập nhân viên";
        emit error(QStringLiteral("Vui lòng đăng nhập trước khi tạo voucher"));
        return QStringList();
    }
    // The prefix comes from the signed-in member's account, which is why the sign-in check has to
    // run first.
    const QString prefix = StaffAccounts(m_databaseManager).codePrefix(m_currentEmployeeId);
    return VoucherBook(m_databaseManager)
        .generate(prefix, m_currentEmployeeId, value, count, validFrom, validUntil, shift, type);
}

QVariantMap EventManager::createVipVoucher(const QString &code, const QString &type, int value,
                                           int maxUses, const QString &validFrom,
                                           const QString &validUntil, const QString &shift)
{
    // The signed-in id leads the argument list here, while generate takes it second, after the
    // prefix. No sign-in check is made at this level; the returned map is handed on as it is.
    return VoucherBook(m_databaseManager)
        .createVip(m_currentEmployeeId, code, type, value, maxUses, validFrom, validUntil,
                   shift);
}

QVariantList EventManager::getVoucherList(const QString &filter)
{
    return VoucherBook(m_databaseManager).list(filter, m_currentEmployeeId);
}

int EventManager::getVoucherCount(const QString &filter)
{
    // Takes the same filter and member id as getVoucherList. Change both calls together, or the
    // count may stop describing the list shown beside it.
    return VoucherBook(m_databaseManager).count(filter, m_currentEmployeeId);
}

bool EventManager::deleteVoucher(const QString &code)
{
    return VoucherBook(m_databaseManager).remove(code);
}

// ---------------------------------------------------------------------------
// Staff

QString EventManager::employeeLogin(const QString &name, const QString &password)
{
    // An empty error string means success, both in the result read here and in what this method
    // returns. The id and name are set together before the signal, so a slot reading them sees the
    // new member whole.
    const StaffAccounts::SignIn signIn = StaffAccounts(m_databaseManager).signIn(name, password);
    if (!signIn.error.isEmpty())
        return signIn.error; // the signed-in member stays
    m_currentEmployeeId = signIn.employeeId;
    m_currentEmployeeName = signIn.name;
    emit currentEmployeeChanged();
    return QString();
}

void EventManager::employeeLogout()
{
    // Id and name are cleared as a pair before the signal, mirroring employeeLogin. The signal
    // goes out even when nobody was signed in.
    m_currentEmployeeId = StaffAccounts::kNobody;
    m_currentEmployeeName.clear();
    emit currentEmployeeChanged();
}

bool EventManager::restoreEmployeeSession()
{
    // Nothing is restored: whoever was signed in is signed out and the answer is false, so callers
    // have to ask for a login.
    employeeLogout();
    return false;
}

QVariantList EventManager::getEmployees()
{
    return StaffAccounts(m_databaseManager).employees();
}

QString EventManager::createEmployee(const QString &fullName, const QString &password)
{
    return StaffAccounts(m_databaseManager).createEmployee(fullName, password);
}

bool EventManager::setEmployeePassword(int id, const QString &newPassword)
{
    return StaffAccounts(m_databaseManager).setPassword(id, newPassword);
}

bool EventManager::renameEmployee(int id, const QString &fullName)
{
    return StaffAccounts(m_databaseManager).rename(id, fullName);
}

bool EventManager::deleteEmployee(int id)
{
    return StaffAccounts(m_databaseManager).remove(id);
}

QString EventManager::resolveShift(const QString &isoTime)
{
    // The shift table is read from the settings on each call, so an edited table applies from the
    // next sale. Without a database the resolver gets an empty table.
    const QString shifts = m_databaseManager
                               ? m_databaseManager->getAppSetting(
                                     QStringLiteral("voucher_shifts"), QString())
                               : QString();
    return ShiftResolver::resolve(shifts, ShiftResolver::timeOrNow(isoTime));
}

QString EventManager::defaultAdminPin() const
{
    return StaffAccounts::defaultAdminPin();
}

// Picks a stored override or the built-in address for one of two known services, and returns it
// without trailing slashes so that callers can append a path starting with one.
QString EventManager::paymentServiceAddress(const QString &service) const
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
        // An unknown service name gives an empty string, not a fallback, so a mistyped name shows
        // up as a missing address.
        return QString();
    }
    const QSettings settings(AppPaths::settingsOrganization(), AppPaths::settingsApplication());
    // Trimming comes before the empty check, so a setting holding only spaces counts as unset and
    // the fallback is used.
    QString address = settings.value(key).toString().trimmed();
    if (address.isEmpty())
        address = fallback;
    // A loop, because more than one slash may have been typed: an address ending in "//" loses
    // both, and checkTransfer then adds its own path with a single slash.
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address;
}

bool EventManager::transferKeyStored() const
{
    // Tells only whether a key is present, without handing out the key. No database counts as no
    // key.
    return m_databaseManager
           && !m_databaseManager->getAppSetting(QStringLiteral("payment_sepay_key"), QString())
                   .isEmpty();
}

void EventManager::cancelTransferCheck()
{
    // The member is cleared before abort(), because abort() emits finished at once. The handler in
    // checkTransfer then sees a reply that is no longer current and returns without emitting
    // transferChecked.
    QNetworkReply *reply = m_transferReply;
    m_transferReply = nullptr;
    if (reply) {
        reply->abort();
        reply->deleteLater();
    }
}

void EventManager::checkTransfer(const QString &reference, int amountDue, int timeoutMs)
{
    // At most one check is in flight: a new one drops the previous, whose caller gets no
    // transferChecked for it.
    cancelTransferCheck();
    if (!m_transferNetwork)
        m_transferNetwork = new QNetworkAccessManager(this);
    const QString key = m_databaseManager ? m_databaseManager->getAppSetting(
                                                QStringLiteral("payment_sepay_key"), QString())
                                          : QString();
    QNetworkRequest request(QUrl(paymentServiceAddress(QStringLiteral("notification"))
                                 + QStringLiteral("/userapi/transactions/list?limit=20")));
    request.setRawHeader("Authorization", "Bearer " + key.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Zero or a negative timeout becomes 8000 ms; 3000 stays 3000. A reply that stalls past the
    // limit is aborted by Qt and reaches the handler below as an error.
    request.setTransferTimeout(timeoutMs > 0 ? timeoutMs : 8000);
    QNetworkReply *reply = m_transferNetwork->get(request);
    m_transferReply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply, reference, amountDue] {
        reply->deleteLater();
        if (reply != m_transferReply)
            return; // cancelled or replaced
        // Cleared before the signal at the end, so a slot that starts the next check from
        // transferChecked does not cancel this finished reply.
        m_transferReply = nullptr;
        bool confirmed = false;
        // With no HTTP answer at all, as when the host cannot be reached, the attribute is unset
        // and converts to 0, so the failure is logged as HTTP 0.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() == QNetworkReply::OperationCanceledError
            || reply->error() == QNetworkReply::TimeoutError) {
            qWarning().noquote() << "[PAYMENT] SePay poll treo >8s — huỷ, thử lại nhịp sau";
        } else if (status != 200) {
            qWarning() << "[PAYMENT] SePay API error HTTP" << status;
        } else {
            // This parse serves only to log malformed JSON; the document is discarded and
            // transferConfirmed gets the raw bytes.
            const QByteArray body = reply->readAll();
            QJsonParseError parseError;
            QJsonDocument::fromJson(body, &parseError);
            if (parseError.error != QJsonParseError::NoError)
                qWarning().noquote() << "[PAYMENT] JSON parse error:" << parseError.errorString();
            else
                confirmed = PaymentCalculator::transferConfirmed(body, reference, amountDue);
        }
        // Sent after failures too, so false means "not confirmed by this check" and not that the
        // money will never come. The caller may simply ask again.
        emit transferChecked(reference, confirmed);
    });
}

QString EventManager::hashPassword(const QString &password)
{
    return StaffAccounts::hashPassword(password);
}

// ---------------------------------------------------------------------------
// Revenue log

bool EventManager::logRevenue(int eventId, const QString &eventName, const QString &sessionId,
                              int printCount, int amountRequired, int cashReceived,
                              int transferAmount, int changeAmount,
                              const QString &paymentMethod, const QString &shift,
                              const QString &source, const QString &note)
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
    // Taken once and shared by the shift lookup, the local row and both cloud copies, so they all
    // carry the same time for one sale.
    const QString recordedAt = RevenueLog::currentRecordedAt();
    // The lookup runs only when the caller named no shift; otherwise this stays empty and the
    // caller's shift travels inside the sale.
    const QString resolvedShift = shift.isEmpty() ? resolveShift(recordedAt) : QString();
    const RevenueRecord record =
        RevenueLog::buildRecord(sale, m_currentEmployeeId, recordedAt, resolvedShift);
    // The local row is the condition for everything after it: if it cannot be stored, no cloud
    // copy is sent and the caller gets false.
    if (!RevenueLog(m_databaseManager).store(record))
        return false;

    // Both copies are fire-and-forget: their failures never undo the local row.
#ifdef PAYMENTS_HAVE_DYNAMO_CLIENT
    if (m_dynamoClient) {
        // The machine's own identity is asked first and the database's id fills in when that is
        // empty. With neither, this copy is skipped, yet the web copy below still goes out and the
        // result stays true.
        QString hwid;
#ifdef PAYMENTS_HAVE_MACHINE_IDENTITY
        if (m_machineIdentity)
            hwid = m_machineIdentity->hwid();
#endif
        if (hwid.isEmpty() && m_databaseManager)
            hwid = m_databaseManager->getHwid();
        if (hwid.isEmpty()) {
            qWarning() << "[EventManager] logRevenue: no HWID, skip DynamoDB sync";
        } else {
            // The received amount, employee, shift, source and note stay local.
            m_dynamoClient->syncRevenueRecord(hwid, eventId, eventName, sessionId, recordedAt,
                                              printCount, amountRequired, cashReceived,
                                              transferAmount, changeAmount, paymentMethod);
        }
    }
#endif
#ifdef PAYMENTS_HAVE_WEB_SYNC
    if (m_webSyncClient) {
        // Needs no machine id, and unlike the copy above leaves out the change amount.
        m_webSyncClient->syncRevenue(eventId, eventName, sessionId, recordedAt, printCount,
                                     amountRequired, cashReceived, transferAmount,
                                     paymentMethod);
    }
#endif
    return true;
}

QVariantList EventManager::getRevenueRecords(const QString &sortBy, int employeeFilter)
{
    // Both ids are plain ints, the signed-in member first and the chosen filter second; swapping
    // them would still compile.
    return RevenueLog(m_databaseManager).records(sortBy, m_currentEmployeeId, employeeFilter);
}

QVariantMap EventManager::getRevenueSummary()
{
    return RevenueLog(m_databaseManager).summary(m_currentEmployeeId);
}

bool EventManager::clearRevenueRecords()
{
    return RevenueLog(m_databaseManager).clear();
}

bool EventManager::exportRevenueToCSV(const QString &filePath)
{
    return RevenueLog(m_databaseManager).exportCsv(filePath);
}
