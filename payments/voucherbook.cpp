/*
 * Checks whether a voucher may pay an order, holds it while a guest pays, records its use and
 * creates new codes. A voucher normally passes through validate, then reserve if payment is still
 * to come, then redeem or release. validate writes nothing, so its answer can be out of date by
 * the time redeem runs; the final decision lies in the database update that redeem calls. The
 * rules on uses, dates and amounts sit in static functions that read no stored state and take the
 * time as an argument. The database pointer is the main shared state, and without it lookups fail
 * or come back empty.
 */
#include "voucherbook.h"

#include "databasemanager.h"
#include "paymentslog.h"

#include <QDate>
#include <QDebug>
#include <QRandomGenerator>

namespace {

// These texts also serve as result codes. validate compares what rejection returned with
// kWrongCode and kUnreadableDate to set "known" and to log, so those two must stay different from
// the other messages.
const QString kWrongCode = QStringLiteral("Sai mã voucher");
const QString kNoUsesLeft = QStringLiteral("Voucher đã hết lượt sử dụng");
const QString kAlreadyUsed = QStringLiteral("Voucher này đã được sử dụng");
const QString kNotYetValid = QStringLiteral("Voucher chưa tới giờ hiệu lực");
const QString kExpired = QStringLiteral("Voucher đã hết hạn sử dụng");
const QString kUnreadableDate =
    QStringLiteral("Voucher không dùng được: hạn sử dụng lưu sai — vui lòng báo nhân viên");
const QString kSignInFirst = QStringLiteral("Vui lòng đăng nhập trước khi tạo voucher");

const QString kCash = QStringLiteral("cash");
const QString kDiscount = QStringLiteral("discount");
const QString kPrint = QStringLiteral("print");

constexpr int kCodeDigits = 4;

// The key is the name of the success flag the caller's map uses: "valid" for validate, "ok" for
// createVip. One helper thus gives both the same failure shape.
QVariantMap failure(const QString &key, const QString &message)
{
    return QVariantMap{{key, false}, {QStringLiteral("error"), message}};
}

} // namespace

const QString VoucherBook::kHeldElsewhere = QStringLiteral("Voucher đang được dùng ở lượt khác");

// The database must outlive this object, which keeps the bare pointer. Each draw of the default
// source asks the global generator anew, so no generator state is held here.
VoucherBook::VoucherBook(DatabaseManager *database)
    : m_database(database)
    , m_random([] { return QRandomGenerator::global()->generate(); })
{
}

// The source must be callable, since generate calls it without a test.
void VoucherBook::setRandomSource(RandomSource source)
{
    m_random = std::move(source);
}

// Inner blanks go too, so " ab-00 12" becomes "AB-0012". Only spaces and tabs are removed; a line
// break would stay and the lookup would miss.
QString VoucherBook::normaliseForValidation(const QString &code)
{
    QString normalised = code.toUpper();
    normalised.remove(QLatin1Char(' '));
    normalised.remove(QLatin1Char('\t'));
    return normalised;
}

// The time comes in as an argument, so one call judges all dates against the same instant. A
// missing field reads as 0, false or an empty text, which means not reusable, not used, or no
// bound.
QString VoucherBook::rejection(const VoucherInfo &voucher, int requiredAmount, const QDateTime &now,
                               const QString &expiryDate)
{
    if (!voucher.value(QStringLiteral("found")).toBool())
        return kWrongCode;

    if (voucher.value(QStringLiteral("is_reusable")).toBool()) {
        // A reusable voucher never sets `used`; only its count runs out.
        const int maxUses = voucher.value(QStringLiteral("max_uses")).toInt();
        // A max_uses of 0 means no limit. With max_uses 3, a uses_count of 2 passes and 3 is
        // refused.
        if (maxUses >= 1 && maxUses <= voucher.value(QStringLiteral("uses_count")).toInt())
            return kNoUsesLeft;
    } else if (voucher.value(QStringLiteral("used")).toBool()) {
        return kAlreadyUsed;
    }

    // A bound or expiry that does not read refuses the voucher: ignoring it
    // would make the voucher valid for ever.
    const QString validFrom = voucher.value(QStringLiteral("valid_from")).toString();
    // Both window bounds are inclusive: a voucher is still accepted at exactly valid_from and at
    // exactly valid_until. An empty bound leaves that side open.
    if (!validFrom.isEmpty()) {
        const QDateTime from = QDateTime::fromString(validFrom, Qt::ISODate);
        if (!from.isValid())
            return kUnreadableDate;
        if (now < from)
            return kNotYetValid;
    }
    const QString validUntil = voucher.value(QStringLiteral("valid_until")).toString();
    if (!validUntil.isEmpty()) {
        const QDateTime until = QDateTime::fromString(validUntil, Qt::ISODate);
        if (!until.isValid())
            return kUnreadableDate;
        if (now > until)
            return kExpired;
    }

    // With no booth-wide date set, lastDay stays null and the check below is skipped. Only days
    // are compared, so an expiry of 2030-05-10 accepts vouchers until the end of that day.
    QDate lastDay;
    if (!readExpiryDate(expiryDate, &lastDay))
        return kUnreadableDate;
    if (lastDay.isValid() && lastDay < now.date())
        return kExpired;

    // A cash voucher pays an order only when it covers it exactly.
    if (voucher.value(QStringLiteral("type")).toString() == kCash && requiredAmount >= 0
        && voucher.value(QStringLiteral("value")).toInt() != requiredAmount)
        return kWrongCode;
    return QString();
}

// On false the caller's day is left untouched. An empty text is a success that writes a null day,
// so callers must test isValid() before comparing.
bool VoucherBook::readExpiryDate(const QString &text, QDate *day)
{
    const QString trimmed = text.trimmed();
    QDate read;
    if (!trimmed.isEmpty()) {
        read = QDate::fromString(trimmed, Qt::ISODate);
        // A date with a time of day reads as its day.
        if (!read.isValid())
            read = QDateTime::fromString(trimmed, Qt::ISODate).date();
        if (!read.isValid())
            return false;
    }
    // A null pointer is allowed for a caller that only wants to know whether the text reads.
    if (day)
        *day = read;
    return true;
}

// Stricter than readExpiryDate: a date with a time of day is refused here, although the reader
// would accept it if it were already stored. Today itself is allowed, matching the day rule in
// rejection.
QString VoucherBook::expirySettingError(const QString &text, const QDate &today)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QString();
    const QDate day = QDate::fromString(trimmed, QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid() || trimmed.size() != 10)
        return QStringLiteral("Ngày hết hạn phải là ngày có thật, dạng YYYY-MM-DD (ví dụ: %1)")
            .arg(today.addYears(1).toString(QStringLiteral("yyyy-MM-dd")));
    if (day < today)
        return QStringLiteral("Ngày hết hạn đã qua — chọn từ hôm nay (%1) trở đi")
            .arg(today.toString(QStringLiteral("yyyy-MM-dd")));
    return QString();
}

int VoucherBook::codeNumber(quint32 bits)
{
    // Scales the draw instead of taking a remainder. The product needs 64 bits: 0x80000000 gives
    // 5000, and the largest draw, 0xFFFFFFFF, gives 9999, so the result stays below kCodeSpace.
    return int((quint64(bits) * kCodeSpace) >> 32);
}

// Pads to four digits: prefix "ab" and number 42 give "AB-0042". The width is a minimum, so a
// number above 9999 would come out longer, not cut.
QString VoucherBook::formatCode(const QString &prefix, int number)
{
    return prefix.toUpper() + QLatin1Char('-')
           + QStringLiteral("%1").arg(number, kCodeDigits, 10, QLatin1Char('0'));
}

// An unknown type falls back to cash without an error, whereas createVip refuses one.
QString VoucherBook::batchType(const QString &type)
{
    const QString normalised = type.trimmed().toLower();
    if (normalised == kDiscount || normalised == kPrint)
        return normalised;
    return kCash;
}

QVariantMap VoucherBook::validate(const QString &code, int requiredAmount) const
{
    // Without a database the voucher counts as not found, so rejection returns an error and the
    // method leaves before the unguarded m_database call further down.
    const VoucherInfo voucher = m_database ? m_database->getVoucher(normaliseForValidation(code))
                                           : VoucherInfo{{QStringLiteral("found"), false}};
    const QString expiry = m_database
                               ? m_database->getAppSetting(QStringLiteral("voucher_expiry_date"))
                               : QString();
    const QString error = rejection(voucher, requiredAmount, QDateTime::currentDateTime(), expiry);
    if (error == kUnreadableDate)
        qCWarning(PaymentsLog::voucher).noquote()
            << "Voucher" << voucher.value(QStringLiteral("code")).toString()
            << "refused: a date it is bound by does not read (valid_from"
            << voucher.value(QStringLiteral("valid_from")).toString() << "valid_until"
            << voucher.value(QStringLiteral("valid_until")).toString() << "voucher_expiry_date"
            << expiry << ")";
    if (!error.isEmpty()) {
        QVariantMap refused = failure(QStringLiteral("valid"), error);
        // The guest is told why a voucher that exists is refused; a code
        // that names none, or a cash voucher of another amount, stays "wrong".
        refused.insert(QStringLiteral("known"), error != kWrongCode);
        return refused;
    }
    // A guest paying the rest of an order holds the voucher: its use is taken.
    const int held =
        m_database->voucherReservations(voucher.value(QStringLiteral("code")).toString());
    const int maxUses = voucher.value(QStringLiteral("max_uses")).toInt();
    const bool reusable = voucher.value(QStringLiteral("is_reusable")).toInt() == 1;
    // A single-use voucher is blocked by one hold. A reusable one is blocked when uses and holds
    // together reach its limit: with max_uses 5 and uses_count 3, one hold still passes (4) and
    // two do not (5). A limit of 0 is never exhausted by holds.
    if (held > 0
        && (!reusable
            || (maxUses > 0
                && voucher.value(QStringLiteral("uses_count")).toInt() + held >= maxUses))) {
        QVariantMap held = failure(QStringLiteral("valid"), kHeldElsewhere);
        held.insert(QStringLiteral("known"), true);
        return held;
    }

    QVariantMap result{{QStringLiteral("valid"), true}};
    for (const char *key :
         {"code", "type", "value", "employee_id", "is_reusable", "max_uses", "uses_count"})
        result.insert(QLatin1String(key), voucher.value(QLatin1String(key)));
    return result;
}

// Only the case is adjusted here; blanks are not removed as in validate. Pass the "code" that
// validate returned rather than the guest's raw input.
bool VoucherBook::reserve(const QString &code, const QString &sessionId) const
{
    return m_database && m_database->reserveVoucher(code.toUpper(), sessionId);
}

bool VoucherBook::release(const QString &code, const QString &sessionId) const
{
    return m_database && m_database->releaseVoucher(code.toUpper(), sessionId);
}

VoucherBook::Redemption VoucherBook::redeem(const QString &code, const QString &sessionId,
                                            int employeeId, int paidAmount) const
{
    Redemption result;
    if (!m_database)
        return result;
    const QString stored = code.toUpper();
    // Read before the update, so the returned voucher shows the count as it was before this use.
    // It is filled in even when the redemption then fails, so callers must look at redeemed.
    result.voucher = m_database->getVoucher(stored);
    // The update itself re-checks usability, so a second redemption fails
    // even when both callers validated the voucher first.
    result.redeemed = m_database->markVoucherUsed(stored, sessionId, employeeId, paidAmount);
    return result;
}

QStringList VoucherBook::generate(const QString &prefix, int employeeId, int value, int count,
                                  const QString &validFrom, const QString &validUntil,
                                  const QString &shift, const QString &type) const
{
    QStringList codes;
    if (!m_database || count <= 0)
        return codes;
    const QString storedType = batchType(type);
    // 64-bit so that a huge count cannot overflow the attempt limit.
    const qint64 maxAttempts = qint64(count) * kAttemptsPerCode;
    // Ends when enough codes are stored or the attempts run out, so the list may be shorter than
    // count. Asking for 50 codes allows 500 draws, and a failed insert uses up an attempt like any
    // other.
    for (qint64 attempt = 0; attempt < maxAttempts && codes.size() < count; ++attempt) {
        const QString code = formatCode(prefix, codeNumber(m_random()));
        // An existing code, used or not, is skipped: the insert leaves it alone.
        if (m_database->insertVoucher(code, storedType, value, employeeId, validFrom, validUntil,
                                      shift, false, 0))
            codes << code;
    }
    qCDebug(PaymentsLog::voucher) << "Generated" << codes.size() << storedType << "vouchers value"
                                  << value << "for emp" << employeeId << "prefix" << prefix;
    return codes;
}

// The checks run from the signed-in employee to the fields, and the first failure is returned
// before anything is written. Only 0 counts as nobody, so the admin's -1 passes.
QVariantMap VoucherBook::createVip(int employeeId, const QString &code, const QString &type,
                                   int value, int maxUses, const QString &validFrom,
                                   const QString &validUntil, const QString &shift) const
{
    const QString ok = QStringLiteral("ok");
    if (employeeId == 0)
        return failure(ok, kSignInFirst);
    const QString storedCode = code.trimmed().toUpper();
    if (storedCode.isEmpty())
        return failure(ok, QStringLiteral("Vui lòng nhập mã voucher"));
    const QString storedType = type.trimmed().toLower();
    // Cash is refused: a reusable code can only be a discount or a print voucher.
    if (storedType != kDiscount && storedType != kPrint)
        return failure(ok, QStringLiteral("Loại voucher không hợp lệ"));
    if (value < 1)
        return failure(ok, QStringLiteral("Giá trị không hợp lệ"));
    // A negative limit is stored as 0, which rejection and validate treat as unlimited.
    const int limit = qMax(0, maxUses);
    if (!m_database
        || !m_database->insertVoucher(storedCode, storedType, value, employeeId, validFrom,
                                      validUntil, shift, true, limit))
        return failure(ok, QStringLiteral("Mã voucher đã tồn tại"));
    qCDebug(PaymentsLog::voucher) << "Created VIP voucher" << storedCode << storedType << "value"
                                  << value << "maxUses" << limit << "for emp" << employeeId;
    return QVariantMap{{ok, true}, {QStringLiteral("code"), storedCode}};
}

QVariantList VoucherBook::list(const QString &filter, int employeeId) const
{
    return m_database ? m_database->getVouchers(filter, employeeId) : QVariantList();
}

int VoucherBook::count(const QString &filter, int employeeId) const
{
    return m_database ? m_database->countVouchers(filter, employeeId) : 0;
}

bool VoucherBook::remove(const QString &code) const
{
    return m_database && m_database->deleteVoucher(code.toUpper());
}
