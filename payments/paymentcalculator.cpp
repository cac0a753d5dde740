/*
 * Turns price settings, an order's money and a bank service's reply into the figures that are
 * shown and booked. Setting texts go through the strict price readers into a price table, and
 * lookups and setting checks build on that table, so a malformed price comes out as an unreadable
 * flag or an error text. Order outcomes go through one splitting routine that decides which cash
 * and transfer money paid for prints and which is owed back. Transfer replies are searched for the
 * first transaction that fits an order's reference, amount and issue time. The functions at the
 * end wrap the same results in variant maps and lists. Results depend on the arguments alone,
 * except for the voucher expiry check, which also reads today's date.
 */
#include "paymentcalculator.h"

#include "voucherbook.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

const QString PaymentCalculator::kPriceWarning =
    QStringLiteral("⚠ Giá in chưa cài đúng — vui lòng báo nhân viên kiểm tra Cài Đặt");
// revenueRows appends the amount as plain digits to this and the other notes, so each text has to
// end ready for a number.
const QString PaymentCalculator::kOverpaidNote =
    QStringLiteral("Tien du ngoai phien (may da nuot, can tra lai khach bang tay): ");
// Also used for a "free" order, where cash taken beforehand is owed back in the same way.
const QString PaymentCalculator::kRefundNote =
    QStringLiteral("Tien mat da nhan truoc khi dung voucher, can tra lai khach: ");
const QString PaymentCalculator::kAbandonedNote =
    QStringLiteral("Khach bo do phien, tien mat da nhan: ");
// The number after this text is the part of the cash that paid for the order, not all the cash
// received.
const QString PaymentCalculator::kSplitNote =
    QStringLiteral("Tra truoc bang tien mat, phan con lai chuyen khoan: ");

namespace {

// A whole decimal number from a JSON number or a text ("  42 ", "+7");
// anything else is not readable.
bool readWhole(const QJsonValue &value, int *out)
{
    // A JSON number is cut toward zero, so 2.7 reads as 2; readPrice refuses such a fraction
    // instead.
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return false;
        *out = int(std::trunc(d));
        return true;
    }
    // A value that is neither number nor text gives an empty string here and fails the pattern, so
    // null, true or an object is refused.
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    const QString text = value.toString().trimmed();
    if (!whole.match(text).hasMatch())
        return false;
    // The pattern allows any number of digits, so toInt still has to report overflow; the output
    // is 0 in that case.
    bool ok = false;
    *out = text.toInt(&ok);
    return ok;
}

// A transaction amount: a number, or the leading integer of a decimal text
// ("44999.00" is 44999); 0 when unreadable.
qint64 leadingAmount(const QJsonValue &value)
{
    if (value.isDouble())
        return qint64(std::trunc(value.toDouble()));
    // Text without leading digits, or with more digits than 64 bits hold, yields 0, which cannot
    // cover an order that has an amount due.
    static const QRegularExpression lead(QStringLiteral("^\\s*([+-]?[0-9]+)"));
    const QRegularExpressionMatch m = lead.match(value.toString());
    return m.hasMatch() ? m.captured(1).toLongLong() : 0;
}

// When a transaction arrived: ISO 8601 (with or without an offset), or the
// service's "yyyy-MM-dd HH:mm:ss" in local time; invalid when unreadable.
QDateTime transactionTime(const QJsonValue &value)
{
    const QString text = value.toString().trimmed();
    // An unreadable time stays invalid, and findTransfer then rejects the transaction whenever it
    // was given an issue time to compare with.
    QDateTime time = QDateTime::fromString(text, Qt::ISODate);
    if (!time.isValid())
        time = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return time;
}

} // namespace

// The note counts too: two rows with the same money but different notes are not equal.
bool PaymentCalculator::RevenueRow::operator==(const RevenueRow &o) const
{
    return printCount == o.printCount && amountRequired == o.amountRequired
           && cashReceived == o.cashReceived && transferAmount == o.transferAmount
           && changeAmount == o.changeAmount && paymentMethod == o.paymentMethod
           && source == o.source && note == o.note;
}

// Accepts 30000 or "30000", and refuses 30000.5, -1, null and true. The output is written only on
// success, so a caller's earlier value survives a refusal.
bool PaymentCalculator::readPrice(const QJsonValue &value, int *price)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        // The range is checked before the cast because converting a double that does not fit an
        // int is undefined behaviour.
        if (!std::isfinite(d) || d != std::trunc(d) || d < 0
            || d > double(std::numeric_limits<int>::max()))
            return false;
        *price = int(d);
        return true;
    }
    return value.isString() && readPriceText(value.toString(), price);
}

bool PaymentCalculator::readPriceText(const QString &text, int *price)
{
    // "30.000" or "30000d" are no prices: reading their leading digits would
    // sell for 30 dong.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    const QString trimmed = text.trimmed();
    if (!digits.match(trimmed).hasMatch())
        return false;
    // A digits-only text can still be too large: "3000000000" passes the pattern, fails here and
    // leaves the output untouched.
    bool ok = false;
    const int value = trimmed.toInt(&ok);
    if (!ok)
        return false;
    *price = value;
    return true;
}

// Reads as much of the table as it can and clears the readable flag for any bad part, so callers
// must look at the flag as well as the options.
PaymentCalculator::PriceTable PaymentCalculator::readPriceTable(
    const QString &tableText, bool option4Enabled, bool cutDefaults)
{
    PriceTable result;
    QJsonArray table;
    if (!tableText.trimmed().isEmpty()) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(tableText.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !document.isArray())
            result.readable = false;
        else
            table = document.array();
    }
    // Reached for a blank setting, an empty list and broken JSON alike. Placeholder quantities 1,
    // 2, 3 (or 2, 4, 6 with cutDefaults) are offered at price 0; only broken JSON also marks the
    // table unreadable.
    if (table.isEmpty()) {
        for (int i = 1; i <= 3; ++i)
            result.options.append({cutDefaults ? 2 * i : i, 0});
        return result;
    }
    // Without the fourth option, entries past the third are ignored, so a mistake in them does not
    // make the table unreadable here.
    const int count = std::min<int>(option4Enabled ? 4 : 3, int(table.size()));
    for (int i = 0; i < count; ++i) {
        const QJsonObject entry = table.at(i).toObject();
        PriceOption option;
        if (!table.at(i).isObject() || !readWhole(entry.value(QStringLiteral("qty")), &option.qty))
            result.readable = false;
        // A bad entry is kept with price 0 instead of being dropped, so the options after it hold
        // their positions.
        if (!readPrice(entry.value(QStringLiteral("price")), &option.price)) {
            option.price = 0;
            result.readable = false;
        }
        result.options.append(option);
    }
    return result;
}

// The first entry with the quantity wins when it is listed twice. A price of 0 is ambiguous by
// itself: the matched flag tells a listed zero from a quantity that is not in the table.
PaymentCalculator::PriceLookup PaymentCalculator::priceForCopies(const QString &tableText,
                                                                 bool option4Enabled, int copies)
{
    const PriceTable table = readPriceTable(tableText, option4Enabled);
    for (const PriceOption &option : table.options) {
        if (option.qty == copies)
            return {option.price, true, table.readable};
    }
    return {0, false, table.readable};
}

int PaymentCalculator::perPhotoTotal(const QString &unitPriceText, int photos)
{
    int unit = 0;
    if (!readPriceText(unitPriceText, &unit))
        return 0;
    // Multiplied in 64 bits so that the overflow can be seen: 30000 times 100000 photos is
    // 3000000000, above the int limit, and gives 0. A negative photo count is treated as none.
    const qint64 total = qint64(unit) * std::max(0, photos);
    return total > std::numeric_limits<int>::max() ? 0 : int(total);
}

// Returns an empty text when the value may be stored, which includes every key that is not a price
// setting.
QString PaymentCalculator::priceSettingError(const QString &key, const QString &value)
{
    int price = 0;
    if (key == QLatin1String("price_cut") || key == QLatin1String("price_nocut")) {
        if (!readPriceText(value, &price))
            return QStringLiteral("Giá tiền phải là số nguyên đồng, ví dụ 30000");
        return QString();
    }
    if (key != QLatin1String("print_options_cut") && key != QLatin1String("print_options_nocut"))
        return QString();
    // Blank is accepted because readPriceTable answers it with its default quantities.
    if (value.trimmed().isEmpty())
        return QString();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(value.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return QStringLiteral("Bảng giá phải là danh sách JSON các mục {\"qty\", \"price\"}");
    const QJsonArray table = document.array();
    // Checks the whole list, also entries that readPriceTable would skip while the fourth option
    // is off, and refuses negative quantities, which the reader lets through. The message counts
    // options from 1.
    for (int i = 0; i < table.size(); ++i) {
        const QJsonObject entry = table.at(i).toObject();
        int qty = 0;
        if (!table.at(i).isObject() || !readWhole(entry.value(QStringLiteral("qty")), &qty)
            || qty < 0)
            return QStringLiteral("Lựa chọn %1: số lượng phải là số nguyên").arg(i + 1);
        if (!readPrice(entry.value(QStringLiteral("price")), &price))
            return QStringLiteral("Lựa chọn %1: giá tiền phải là số nguyên đồng").arg(i + 1);
    }
    return QString();
}

// Returns an empty text when the table lists this number of copies. With quantities 1, 2 and 4 and
// copies 3, the message offers "1, 2, 4".
QString PaymentCalculator::defaultCopiesError(const QString &tableText, bool option4Enabled,
                                              int copies)
{
    const PriceTable table = readPriceTable(tableText, option4Enabled);
    if (!table.readable)
        return QStringLiteral("Bảng giá chưa cài đúng — sửa giá ở tab Tài Khoản trước");
    QStringList offered;
    for (const PriceOption &option : table.options) {
        if (option.qty == copies)
            return QString();
        const QString qty = QString::number(option.qty);
        // Zero, negative and repeated quantities are left out of the suggestions.
        if (option.qty > 0 && !offered.contains(qty))
            offered << qty;
    }
    return QStringLiteral("Chưa đặt giá cho %1 bản in — chọn 1 mốc đã đặt giá ở tab Tài Khoản: %2")
        .arg(copies)
        .arg(offered.join(QStringLiteral(", ")));
}

// The verdict is VoucherBook's; this only supplies today's date from the machine's clock.
QString PaymentCalculator::voucherExpiryRefusal(const QString &text) const
{
    return VoucherBook::expirySettingError(text, QDate::currentDate());
}

// With 50000 due and 20000 received, 30000 remains. Negative cash counts as none, so it cannot
// raise the debt, and overpaying gives 0.
int PaymentCalculator::stillDue(int amountDue, int cashReceived)
{
    return std::max(0, amountDue - std::max(0, cashReceived));
}

// The counterpart of stillDue: 70000 received for 50000 gives 20000, and at most one of the two is
// above zero for the same order.
int PaymentCalculator::change(int amountDue, int cashReceived)
{
    return std::max(0, cashReceived - std::max(0, amountDue));
}

// Splits an order into at most two rows: one for the sale and one for cash that did not settle it
// as a plain cash sale. On the cash row, the amount required plus the change equals the cash
// received whenever the cash covers what it was asked to pay.
QList<PaymentCalculator::RevenueRow> PaymentCalculator::revenueRows(const Order &order)
{
    const QString source = order.source.isEmpty() ? QStringLiteral("session") : order.source;
    const int cash = std::max(0, order.cash);
    const int overpaid = std::max(0, order.overpaid);
    const int due = std::max(0, order.amountDue);
    QList<RevenueRow> rows;

    // With 50000 due, 70000 inserted and 10000 stacked outside the session, the single row shows
    // 80000 received and 30000 change.
    if (order.outcome == QLatin1String("cash")) {
        RevenueRow row{
            order.copies,           due,    cash + overpaid, 0, change(due, cash) + overpaid,
            QStringLiteral("cash"), source, QString()};
        if (overpaid > 0)
            row.note = kOverpaidNote + QString::number(overpaid);
        rows << row;
        return rows;
    }

    // Every other ending books the cash on a row of its own, without
    // prints: the part that paid for the order, the part owed back, and the
    // notes the validator stacked outside its session.
    int paidByCash = 0;
    int owedBack = 0;
    QString note;
    // With 50000 due, 20000 cash and a 30000 transfer, both are used up. If the transfer brings
    // 50000, it pays everything and the 20000 cash is owed back; if it brings 60000, its own row
    // also shows 10000 change. When no transfer amount is given, it is taken to be what the cash
    // left due.
    if (order.outcome == QLatin1String("transfer")) {
        // The transfer pays what it brought in; cash pays only what that
        // leaves due, and every dong above it is owed back to the guest.
        const int transfer = order.transferAmount > 0 ? order.transferAmount : stillDue(due, cash);
        const int paidByTransfer = std::min(transfer, due);
        paidByCash = std::min(cash, due - paidByTransfer);
        owedBack = cash - paidByCash;
        rows << RevenueRow{order.copies,
                           paidByTransfer,
                           0,
                           transfer,
                           transfer - paidByTransfer,
                           QStringLiteral("transfer"),
                           source,
                           QString()};
        if (cash > 0)
            note = kSplitNote + QString::number(paidByCash);
    } else if (order.outcome == QLatin1String("voucher")
               || order.outcome == QLatin1String("free")) {
        // A voucher sale records the full amount due with no money received. A free order gets no
        // sale row, so without cash it leaves no row at all.
        if (order.outcome == QLatin1String("voucher"))
            rows << RevenueRow{order.copies,
                               due,
                               0,
                               0,
                               0,
                               QStringLiteral("voucher"),
                               source,
                               QStringLiteral("Voucher: ") + order.voucherCode};
        owedBack = cash;
        if (cash > 0)
            note = kRefundNote + QString::number(cash);
    } else if (cash > 0) {
        // Abandoned: nothing was sold; the guest's notes are in the box and
        // owed back, like the notes stacked outside the session.
        owedBack = cash;
        note = kAbandonedNote + QString::number(cash);
    }
    // Print count is 0 so that copies are not counted twice beside the sale row. With 50000 due, a
    // 40000 transfer, 20000 cash and 5000 outside the session, this row requires 10000, receives
    // 25000 and shows 15000 change.
    if (cash + overpaid > 0) {
        if (overpaid > 0)
            note += (note.isEmpty() ? QString() : QStringLiteral("; ")) + kOverpaidNote
                    + QString::number(overpaid);
        rows << RevenueRow{
            0,      paidByCash, cash + overpaid, 0, owedBack + overpaid, QStringLiteral("cash"),
            source, note};
    }
    return rows;
}

// Passes no check for used transactions, so one that was already booked still counts as a
// confirmation.
bool PaymentCalculator::transferConfirmed(const QByteArray &replyBody, const QString &reference,
                                          int amountDue, const QDateTime &issuedAt)
{
    return findTransfer(replyBody, reference, amountDue, issuedAt, nullptr).found;
}

// Returns the first transaction in the reply's order that passes every test. Amounts are not added
// up: two transfers that each fall short of the amount due do not match together.
PaymentCalculator::TransferMatch PaymentCalculator::findTransfer(
    const QByteArray &replyBody, const QString &reference, int amountDue, const QDateTime &issuedAt,
    const std::function<bool(const QString &)> &isUsed)
{
    TransferMatch match;
    const QJsonDocument doc = QJsonDocument::fromJson(replyBody);
    // An empty reference has to stop here, because every text contains the empty string and any
    // large enough transfer would match.
    if (!doc.isObject() || reference.isEmpty())
        return match;
    const QJsonObject reply = doc.object();
    // Both reply layouts are read; "transactions" takes precedence when present, even if it is not
    // a list.
    const QJsonValue list = reply.contains(QStringLiteral("transactions"))
                                ? reply.value(QStringLiteral("transactions"))
                                : reply.value(QStringLiteral("data"));
    if (!list.isArray())
        return match;
    // Both sides are put in upper case, so the letter case of the bank's text does not matter.
    const QString ref = reference.toUpper();
    for (const QJsonValue &item : list.toArray()) {
        const QJsonObject t = item.toObject();
        const QJsonValue text = t.contains(QStringLiteral("transaction_content"))
                                    ? t.value(QStringLiteral("transaction_content"))
                                    : t.value(QStringLiteral("content"));
        const QJsonValue amount = t.contains(QStringLiteral("amount_in"))
                                      ? t.value(QStringLiteral("amount_in"))
                                      : t.value(QStringLiteral("amount"));
        const int brought = leadingAmount(amount);
        if (!text.toString().toUpper().contains(ref) || brought < amountDue)
            continue;
        // Without a valid issue time, the age of a transaction is not checked. With one, arrival
        // may lie before it by up to the allowed clock skew, and a transaction with an unreadable
        // date is skipped.
        if (issuedAt.isValid()) {
            const QDateTime arrived = transactionTime(t.value(QStringLiteral("transaction_date")));
            if (!arrived.isValid() || arrived.addSecs(kTransferClockSkewSeconds) < issuedAt)
                continue;
        }
        // The service's own id names the transaction; without one, what the
        // bank told about it does.
        const QJsonValue idValue = t.value(QStringLiteral("id"));
        // Going through a 64-bit integer keeps all the digits; formatting the double directly
        // would turn 1234567 into "1.23457e+06", and different ids could become the same text.
        QString id = idValue.isDouble() ? QString::number(qint64(idValue.toDouble()))
                                        : idValue.toString();
        // Built only from what the transaction itself says, so the same one gets the same name on
        // the next poll and isUsed can recognise it. The bank's text is inserted last, so a "%2"
        // inside it is not taken for a placeholder.
        if (id.isEmpty())
            id = QStringLiteral("%1|%2|%3")
                     .arg(t.value(QStringLiteral("transaction_date")).toString())
                     .arg(brought)
                     .arg(text.toString());
        // Skips on instead of stopping, so a second transfer with the same reference can still be
        // found behind a used one.
        if (isUsed && isUsed(id))
            continue;
        match.found = true;
        match.transactionId = id;
        match.amount = brought;
        return match;
    }
    return match;
}

// The warning is empty exactly when the table is readable, while the options are filled in either
// case.
QVariantMap PaymentCalculator::priceTable(const QString &tableText, bool option4Enabled,
                                          bool cutDefaults) const
{
    const PriceTable table = readPriceTable(tableText, option4Enabled, cutDefaults);
    QVariantList options;
    for (const PriceOption &option : table.options)
        options << QVariantMap{{QStringLiteral("qty"), option.qty},
                               {QStringLiteral("price"), option.price}};
    return {{QStringLiteral("options"), options},
            {QStringLiteral("valid"), table.readable},
            {QStringLiteral("warning"), table.readable ? QString() : kPriceWarning}};
}

QVariantMap PaymentCalculator::priceFor(const QString &tableText, bool option4Enabled,
                                        int copies) const
{
    const PriceLookup found = priceForCopies(tableText, option4Enabled, copies);
    return {{QStringLiteral("price"), found.price},
            {QStringLiteral("matched"), found.matched},
            {QStringLiteral("valid"), found.readable}};
}

// Returns -1 for an unreadable price because 0 is a valid one.
int PaymentCalculator::priceOf(const QVariant &value) const
{
    int price = 0;
    return readPrice(QJsonValue::fromVariant(value), &price) ? price : -1;
}

// The valid flag separates an unreadable unit price from a real total of 0, which perPhotoTotal
// alone cannot tell apart.
QVariantMap PaymentCalculator::perPhotoAmount(const QString &unitPriceText, int photos) const
{
    int unit = 0;
    const bool valid = readPriceText(unitPriceText, &unit);
    return {{QStringLiteral("amount"), valid ? perPhotoTotal(unitPriceText, photos) : 0},
            {QStringLiteral("valid"), valid},
            {QStringLiteral("warning"), valid ? QString() : kPriceWarning}};
}

// A discount of 20000 turns 50000 into 30000 and never goes below 0; a print voucher of 3 turns 2
// copies into 5 at the same price. A cash voucher covers the whole amount or changes nothing:
// 50000 against 60000 leaves 60000 due. An unknown type changes nothing.
QVariantMap PaymentCalculator::applyVoucher(int amountDue, int copies, const QString &voucherType,
                                            int value) const
{
    const int v = std::max(0, value);
    int due = amountDue;
    int total = copies;
    if (voucherType == QLatin1String("discount"))
        due = std::max(0, amountDue - v);
    else if (voucherType == QLatin1String("print"))
        total = copies + v;
    else if (voucherType == QLatin1String("cash") && v >= amountDue)
        due = 0;
    // Free follows from the amount alone, so an order that already cost 0 is reported as free
    // whatever the voucher.
    return {{QStringLiteral("amountDue"), due},
            {QStringLiteral("copies"), total},
            {QStringLiteral("free"), due <= 0}};
}

// Missing keys read as 0 or empty text. An empty outcome is therefore booked as abandoned, and an
// empty source becomes "session".
QVariantList PaymentCalculator::revenueRowsFor(const QVariantMap &map) const
{
    Order order;
    order.outcome = map.value(QStringLiteral("outcome")).toString();
    order.copies = map.value(QStringLiteral("copies")).toInt();
    order.amountDue = map.value(QStringLiteral("amountDue")).toInt();
    order.cash = map.value(QStringLiteral("cash")).toInt();
    order.overpaid = map.value(QStringLiteral("overpaid")).toInt();
    order.transferAmount = map.value(QStringLiteral("transferAmount")).toInt();
    order.voucherCode = map.value(QStringLiteral("voucherCode")).toString();
    order.source = map.value(QStringLiteral("source")).toString();
    QVariantList list;
    for (const RevenueRow &row : revenueRows(order)) {
        list << QVariantMap{{QStringLiteral("printCount"), row.printCount},
                            {QStringLiteral("amountRequired"), row.amountRequired},
                            {QStringLiteral("cashReceived"), row.cashReceived},
                            {QStringLiteral("transferAmount"), row.transferAmount},
                            {QStringLiteral("changeAmount"), row.changeAmount},
                            {QStringLiteral("paymentMethod"), row.paymentMethod},
                            {QStringLiteral("source"), row.source},
                            {QStringLiteral("note"), row.note}};
    }
    return list;
}
