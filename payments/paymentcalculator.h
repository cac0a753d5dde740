#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

// The money arithmetic of every paid print order: prices, vouchers, cash
// received and change, what is still due, and the revenue rows a finished
// (or abandoned) payment writes. The session flow, the gallery re-print and
// the late print payment all take their figures from here, so the same
// order gives the same books wherever it is paid.
class PaymentCalculator : public QObject
{
    Q_OBJECT
public:
    // One call of EventManager::logRevenue, without the event and session.
    struct RevenueRow
    {
        int printCount = 0;
        int amountRequired = 0;
        int cashReceived = 0;
        int transferAmount = 0;
        int changeAmount = 0;
        QString paymentMethod;
        QString source;
        QString note;

        bool operator==(const RevenueRow &o) const;
    };

    // How a payment ended and what it took in. `cash` is every dong the
    // validator credited to this order, `overpaid` the notes it stacked
    // outside the validator session.
    struct Order
    {
        QString outcome; // "cash", "transfer", "voucher", "free" or "abandoned"
        int copies = 0;
        int amountDue = 0;
        int cash = 0;
        int overpaid = 0;
        // What the confirming transfer brought in; 0: the amount still due.
        int transferAmount = 0;
        QString voucherCode;
        QString source; // "session" or "reprint"
    };

    struct PriceLookup
    {
        int price = 0;
        bool matched = false;
        bool readable = true; // false: the stored table has text that is no price
    };

    struct PriceOption
    {
        int qty = 0;
        int price = 0;
    };

    // The guest's choices of a stored price table. An unreadable table (or
    // entry) gives the default choices at no price and readable false: the
    // pages then warn the operator instead of selling for nothing.
    struct PriceTable
    {
        QList<PriceOption> options;
        bool readable = true;
    };

    using QObject::QObject;

    // The one reader of prices. A price is a whole number of dong: a JSON
    // number without a fraction, or a text of digits, from 0 to INT_MAX.
    static bool readPrice(const QJsonValue &value, int *price);
    static bool readPriceText(const QString &text, int *price);
    // A stored guest price table: {qty, price} entries, the first three and
    // the fourth only when switched on; "" or [] give the default choices
    // (1, 2, 3 photos, or 2, 4, 6 for the cut defaults) at 0.
    static PriceTable readPriceTable(const QString &tableText, bool option4Enabled,
                                     bool cutDefaults = false);
    // The whole price of `copies` in a stored guest price table; an unmatched
    // count is free.
    static PriceLookup priceForCopies(const QString &tableText, bool option4Enabled, int copies);
    // A per-photo price text times the number of photos; unreadable gives 0.
    static int perPhotoTotal(const QString &unitPriceText, int photos);
    // Why a value may not be stored under a price setting ("" when it may):
    // the per-photo prices and the guest price tables must read as prices.
    static QString priceSettingError(const QString &key, const QString &value);
    // Why copies may not be the default number of prints with this stored
    // guest price table ("" when it may): the visit prices it as the table's
    // own choice for that number, so the table must read and offer it.
    static QString defaultCopiesError(const QString &tableText, bool option4Enabled, int copies);
    static int stillDue(int amountDue, int cashReceived);
    static int change(int amountDue, int cashReceived);
    static QList<RevenueRow> revenueRows(const Order &order);
    // True when one listed transaction names the reference and covers the
    // amount (the payment-notification service's transaction list). With a
    // valid issuedAt the transaction must also have arrived after the
    // reference was issued ("transaction_date", the service's local time);
    // one without a readable time does not count.
    static bool transferConfirmed(const QByteArray &replyBody, const QString &reference,
                                  int amountDue, const QDateTime &issuedAt = QDateTime());
    struct TransferMatch
    {
        bool found = false;
        QString transactionId; // the service's "id", else its date, amount and text
        int amount = 0;        // what the transaction brought in
    };
    // The first listed transaction that confirms the reference as
    // transferConfirmed does and that isUsed does not name (one that paid an
    // order before).
    static TransferMatch findTransfer(const QByteArray &replyBody, const QString &reference,
                                      int amountDue, const QDateTime &issuedAt,
                                      const std::function<bool(const QString &)> &isUsed);
    // How far the service's clock may lag behind the booth's.
    static constexpr int kTransferClockSkewSeconds = 60;

    // The same for the pages. priceTable gives {options: [{qty, price}],
    // valid, warning}; priceFor {price, matched, valid}; perPhotoAmount
    // {amount, valid, warning}. The warning is the operator's text for a
    // stored price that does not read.
    Q_INVOKABLE QVariantMap priceTable(const QString &tableText, bool option4Enabled,
                                       bool cutDefaults = false) const;
    Q_INVOKABLE QVariantMap priceFor(const QString &tableText, bool option4Enabled,
                                     int copies) const;
    Q_INVOKABLE QVariantMap perPhotoAmount(const QString &unitPriceText, int photos) const;
    // A price typed or stored (a number or a text); -1 when it is no price.
    Q_INVOKABLE int priceOf(const QVariant &value) const;
    Q_INVOKABLE int perPhotoPrice(const QString &unitPriceText, int photos) const
    {
        return perPhotoTotal(unitPriceText, photos);
    }
    // The settings' rules: defaultCopiesError, and VoucherBook's
    // expirySettingError for today.
    Q_INVOKABLE QString defaultCopiesRefusal(const QString &tableText, bool option4Enabled,
                                             int copies) const
    {
        return defaultCopiesError(tableText, option4Enabled, copies);
    }
    Q_INVOKABLE QString voucherExpiryRefusal(const QString &text) const;
    // {amountDue, copies, free}: a "discount" lowers the amount due (never
    // below 0), a "print" voucher adds copies, a "cash" voucher pays it all.
    Q_INVOKABLE QVariantMap applyVoucher(int amountDue, int copies, const QString &voucherType,
                                         int value) const;
    Q_INVOKABLE int due(int amountDue, int cashReceived) const
    {
        return stillDue(amountDue, cashReceived);
    }
    Q_INVOKABLE int changeFor(int amountDue, int cashReceived) const
    {
        return change(amountDue, cashReceived);
    }
    // The order as a map with the members of Order; a list of maps with the
    // members of RevenueRow.
    Q_INVOKABLE QVariantList revenueRowsFor(const QVariantMap &order) const;

    static const QString kPriceWarning;
    static const QString kOverpaidNote;
    static const QString kRefundNote;
    static const QString kAbandonedNote;
    static const QString kSplitNote;
};
