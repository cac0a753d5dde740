// The money arithmetic of a paid print order: prices, vouchers, cash and
// change, what is still due, the revenue rows of every way a payment ends,
// and the transfer confirmation.
#include "paymentcalculator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using Row = PaymentCalculator::RevenueRow;
using Order = PaymentCalculator::Order;

Q_DECLARE_METATYPE(Order)
Q_DECLARE_METATYPE(QList<PaymentCalculator::RevenueRow>)

namespace {

const QString kTable =
    QStringLiteral(R"([{"qty":1,"price":30000},{"qty":2,"price":"50000"},{"qty":3,"price":0},)"
                   R"({"qty":4,"price":80000},{"qty":5,"price":90000}])");

Order order(const QString &outcome, int copies, int due, int cash, int overpaid = 0,
            const QString &code = QString(), const QString &source = QString())
{
    Order o;
    o.transferAmount = 0;
    o.outcome = outcome;
    o.copies = copies;
    o.amountDue = due;
    o.cash = cash;
    o.overpaid = overpaid;
    o.voucherCode = code;
    o.source = source;
    return o;
}

// A transfer-paid order whose transfer brought in `transferred`.
Order transferOrder(int due, int cash, int transferred, int overpaid = 0)
{
    Order o = order(QStringLiteral("transfer"), 1, due, cash, overpaid);
    o.transferAmount = transferred;
    return o;
}

QString describe(const QList<Row> &rows)
{
    QStringList out;
    for (const Row &r : rows)
        out << QStringLiteral("%1/%2/%3/%4/%5/%6/%7/%8")
                   .arg(r.printCount)
                   .arg(r.amountRequired)
                   .arg(r.cashReceived)
                   .arg(r.transferAmount)
                   .arg(r.changeAmount)
                   .arg(r.paymentMethod, r.source, r.note);
    return out.join(QStringLiteral(" | "));
}

} // namespace

class tst_PaymentCalculator : public QObject
{
    Q_OBJECT
private slots:
    void priceForCopies_data();
    void priceForCopies();
    void defaultCopiesError_data();
    void defaultCopiesError();
    void perPhotoTotal_data();
    void perPhotoTotal();
    void applyVoucher_data();
    void applyVoucher();
    void revenueRows_data();
    void revenueRows();
    void transferConfirmed_data();
    void transferConfirmed();
    void findTransfer_data();
    void findTransfer();
    void transferArrival_data();
    void transferArrival();
    void storedPriceTexts_data();
    void storedPriceTexts();
    void storedPriceTables_data();
    void storedPriceTables();
};

void tst_PaymentCalculator::priceForCopies_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("option4");
    QTest::addColumn<int>("copies");
    QTest::addColumn<int>("price");
    QTest::addColumn<bool>("matched");
    QTest::newRow("first option") << kTable << false << 1 << 30000 << true;
    QTest::newRow("price as text") << kTable << false << 2 << 50000 << true;
    QTest::newRow("price 0") << kTable << false << 3 << 0 << true;
    QTest::newRow("fourth off") << kTable << false << 4 << 0 << false;
    QTest::newRow("fourth on") << kTable << true << 4 << 80000 << true;
    QTest::newRow("fifth never") << kTable << true << 5 << 0 << false;
    QTest::newRow("not JSON: defaults at 0") << QStringLiteral("{") << false << 2 << 0 << true;
    QTest::newRow("empty array: defaults at 0") << QStringLiteral("[]") << false << 3 << 0 << true;
    QTest::newRow("same qty twice: the first")
        << QStringLiteral(R"([{"qty":2,"price":1},{"qty":2,"price":2}])") << false << 2 << 1
        << true;
}

void tst_PaymentCalculator::priceForCopies()
{
    QFETCH(QString, table);
    QFETCH(bool, option4);
    QFETCH(int, copies);
    const PaymentCalculator::PriceLookup found = PaymentCalculator::priceForCopies(table, option4,
                                                                                   copies);
    QTEST(found.price, "price");
    QTEST(found.matched, "matched");
}

void tst_PaymentCalculator::defaultCopiesError_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("option4");
    QTest::addColumn<int>("copies");
    QTest::addColumn<QString>("error");
    const QString unreadable =
        QStringLiteral("Bảng giá chưa cài đúng — sửa giá ở tab Tài Khoản trước");
    const auto unpriced = [](int copies, const char *offered) {
        return QStringLiteral("Chưa đặt giá cho %1 bản in — chọn 1 mốc đã đặt giá ở tab Tài "
                              "Khoản: %2")
            .arg(copies)
            .arg(QLatin1String(offered));
    };
    QTest::newRow("priced") << kTable << false << 2 << "";
    QTest::newRow("priced at 0") << kTable << false << 3 << "";
    QTest::newRow("fourth off") << kTable << false << 4 << unpriced(4, "1, 2, 3");
    QTest::newRow("fourth on") << kTable << true << 4 << "";
    QTest::newRow("fifth never") << kTable << true << 5 << unpriced(5, "1, 2, 3, 4");
    QTest::newRow("21 of three") << kTable << false << 21 << unpriced(21, "1, 2, 3");
    QTest::newRow("nothing stored: the defaults") << QString() << false << 2 << "";
    QTest::newRow("beyond the defaults") << QString() << false << 6 << unpriced(6, "1, 2, 3");
    QTest::newRow("not JSON") << QStringLiteral("{") << false << 2 << unreadable;
    QTest::newRow("a price that is no price")
        << QStringLiteral(R"([{"qty":2,"price":"2x"}])") << false << 2 << unreadable;
    QTest::newRow("same qty twice listed once")
        << QStringLiteral(R"([{"qty":2,"price":1},{"qty":2,"price":2},{"qty":0,"price":3}])")
        << false << 1 << unpriced(1, "2");
}

void tst_PaymentCalculator::defaultCopiesError()
{
    QFETCH(QString, table);
    QFETCH(bool, option4);
    QFETCH(int, copies);
    QTEST(PaymentCalculator::defaultCopiesError(table, option4, copies), "error");
}

void tst_PaymentCalculator::perPhotoTotal_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<int>("photos");
    QTest::addColumn<int>("total");
    QTest::newRow("late print") << QStringLiteral("15000") << 4 << 60000;
    QTest::newRow("spaces") << QStringLiteral(" 15000 ") << 2 << 30000;
    QTest::newRow("price 0") << QStringLiteral("0") << 4 << 0;
    QTest::newRow("unreadable") << QStringLiteral("15k") << 4 << 0;
    QTest::newRow("negative photos") << QStringLiteral("15000") << -1 << 0;
    QTest::newRow("too large") << QStringLiteral("2000000000") << 4 << 0;
}

void tst_PaymentCalculator::perPhotoTotal()
{
    QFETCH(QString, unit);
    QFETCH(int, photos);
    QTEST(PaymentCalculator::perPhotoTotal(unit, photos), "total");
}

void tst_PaymentCalculator::applyVoucher_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("due");
    QTest::addColumn<int>("copies");
    QTest::addColumn<bool>("free");
    QTest::newRow("discount with a rest") << "discount" << 10000 << 20000 << 2 << false;
    QTest::newRow("discount larger than the price") << "discount" << 50000 << 0 << 2 << true;
    QTest::newRow("print adds copies") << "print" << 3 << 30000 << 5 << false;
    QTest::newRow("cash voucher covers all") << "cash" << 40000 << 0 << 2 << true;
    QTest::newRow("negative value ignored") << "discount" << -5000 << 30000 << 2 << false;
}

void tst_PaymentCalculator::applyVoucher()
{
    QFETCH(QString, type);
    QFETCH(int, value);
    PaymentCalculator calculator;
    const QVariantMap result = calculator.applyVoucher(30000, 2, type, value);
    QTEST(result.value(QStringLiteral("amountDue")).toInt(), "due");
    QTEST(result.value(QStringLiteral("copies")).toInt(), "copies");
    QTEST(result.value(QStringLiteral("free")).toBool(), "free");
}

void tst_PaymentCalculator::revenueRows_data()
{
    QTest::addColumn<Order>("order");
    QTest::addColumn<QString>("rows");
    const QString over = PaymentCalculator::kOverpaidNote;
    const QString refund = PaymentCalculator::kRefundNote;
    QTest::newRow("cash exact") << order("cash", 2, 30000, 30000)
                                << "2/30000/30000/0/0/cash/session/";
    QTest::newRow("cash overpaid")
        << order("cash", 2, 30000, 50000) << "2/30000/50000/0/20000/cash/session/";
    QTest::newRow("cash with notes outside the session")
        << order("cash", 2, 30000, 30000, 10000)
        << "2/30000/40000/0/10000/cash/session/" + over + "10000";
    QTest::newRow("transfer") << order("transfer", 1, 45000, 0)
                              << "1/45000/0/45000/0/transfer/session/";
    QTest::newRow("partial cash then transfer")
        << order("transfer", 1, 30000, 20000)
        << "1/10000/0/10000/0/transfer/session/ | 0/20000/20000/0/0/cash/session/"
               + PaymentCalculator::kSplitNote + "20000";
    QTest::newRow("cash voucher") << order("voucher", 2, 30000, 0, 0, "V1")
                                  << "2/30000/0/0/0/voucher/session/Voucher: V1";
    QTest::newRow("partial cash then cash voucher")
        << order("voucher", 2, 30000, 20000, 0, "V1")
        << "2/30000/0/0/0/voucher/session/Voucher: V1 | 0/0/20000/0/20000/cash/session/" + refund
               + "20000";
    QTest::newRow("voucher larger than the price: no row") << order("free", 2, 0, 0) << "";
    QTest::newRow("partial cash then free voucher")
        << order("free", 2, 0, 10000) << "0/0/10000/0/10000/cash/session/" + refund + "10000";
    QTest::newRow("abandoned with cash")
        << order("abandoned", 2, 30000, 20000)
        << "0/0/20000/0/20000/cash/session/" + PaymentCalculator::kAbandonedNote + "20000";
    QTest::newRow("abandoned with cash and a note outside the session")
        << order("abandoned", 2, 30000, 20000, 10000)
        << "0/0/30000/0/30000/cash/session/" + PaymentCalculator::kAbandonedNote + "20000; " + over
               + "10000";
    QTest::newRow("abandoned without cash") << order("abandoned", 2, 30000, 0) << "";
    QTest::newRow("reprint in cash") << order("cash", 4, 50000, 100000, 0, QString(), "reprint")
                                     << "4/50000/100000/0/50000/cash/reprint/";
    QTest::newRow("late print by transfer")
        << order("transfer", 4, 60000, 0) << "4/60000/0/60000/0/transfer/session/";
    QTest::newRow("price 0 paid by transfer")
        << order("transfer", 1, 0, 0) << "1/0/0/0/0/transfer/session/";
    // The transfer is booked at what it brought in; cash above what that
    // leaves due is owed back, never counted as paid.
    const QString split = PaymentCalculator::kSplitNote;
    QTest::newRow("transfer of the whole price, a note fed after it")
        << transferOrder(30000, 10000, 30000)
        << "1/30000/0/30000/0/transfer/session/ | 0/0/10000/0/10000/cash/session/" + split + "0";
    QTest::newRow("transfer of the rest after part cash")
        << transferOrder(30000, 20000, 10000)
        << "1/10000/0/10000/0/transfer/session/ | 0/20000/20000/0/0/cash/session/" + split
               + "20000";
    QTest::newRow("transfer of the rest, cash above it owed back")
        << transferOrder(30000, 30000, 10000)
        << "1/10000/0/10000/0/transfer/session/ | 0/20000/30000/0/10000/cash/session/" + split
               + "20000";
    QTest::newRow("transfer above the price")
        << transferOrder(30000, 0, 40000) << "1/30000/0/40000/10000/transfer/session/";
    QTest::newRow("transfer-paid with a note outside the session")
        << transferOrder(30000, 0, 30000, 10000)
        << "1/30000/0/30000/0/transfer/session/ | 0/0/10000/0/10000/cash/session/" + over + "10000";
}

void tst_PaymentCalculator::revenueRows()
{
    QFETCH(Order, order);
    QTEST(describe(PaymentCalculator::revenueRows(order)), "rows");
}

void tst_PaymentCalculator::transferConfirmed_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("less than due") << QByteArray(
        R"({"transactions":[{"transaction_content":"CK SEVQR179F3C","amount_in":"44999.00"}]})")
                                   << false;
    QTest::newRow("more than due, lower case")
        << QByteArray(R"({"transactions":[{"transaction_content":"x","amount_in":99000},)"
                      R"({"transaction_content":"ck sevqr179f3c","amount_in":"46000"}]})")
        << true;
    QTest::newRow("data and content")
        << QByteArray(R"({"data":[{"content":"SEVQR179F3C","amount":45000}]})") << true;
    QTest::newRow("wrong reference") << QByteArray(
        R"({"transactions":[{"transaction_content":"SEVQR179F3D","amount_in":45000}]})")
                                     << false;
    QTest::newRow("not a list") << QByteArray(R"({"transactions":{}})") << false;
    QTest::newRow("not JSON") << QByteArray("<html>") << false;
}

void tst_PaymentCalculator::transferConfirmed()
{
    QFETCH(QByteArray, body);
    QTEST(PaymentCalculator::transferConfirmed(body, QStringLiteral("SEVQR179F3C"), 45000),
          "confirmed");
}

// A transaction that paid an order (isUsed) never confirms another; the
// match names the transaction and what it brought in.
void tst_PaymentCalculator::findTransfer_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("used");
    QTest::addColumn<QString>("match"); // "id/amount", "" for none
    const QByteArray two =
        R"({"transactions":[)"
        R"({"id":71,"transaction_content":"CK SEVQR123456","amount_in":"30000"},)"
        R"({"id":"72","transaction_content":"SEVQR123456","amount_in":50000}]})";
    QTest::newRow("first unused") << two << QStringList() << "71/30000";
    QTest::newRow("first used, second matches") << two << QStringList{"71"} << "72/50000";
    QTest::newRow("both used") << two << QStringList{"71", "72"} << "";
    const QByteArray noId =
        R"({"transactions":[{"transaction_content":"SEVQR123456","amount_in":30000,)"
        R"("transaction_date":"2026-12-20 10:01:00"}]})";
    QTest::newRow("without id: named by date, amount and text")
        << noId << QStringList() << "2026-12-20 10:01:00|30000|SEVQR123456/30000";
    QTest::newRow("without id, used")
        << noId << QStringList{"2026-12-20 10:01:00|30000|SEVQR123456"} << "";
}

void tst_PaymentCalculator::findTransfer()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, used);
    const PaymentCalculator::TransferMatch match =
        PaymentCalculator::findTransfer(body, QStringLiteral("SEVQR123456"), 30000, QDateTime(),
                                        [&used](const QString &id) { return used.contains(id); });
    QTEST(match.found ? match.transactionId + QLatin1Char('/') + QString::number(match.amount)
                      : QString(),
          "match");
}

// A transfer confirms the payment whose reference was issued at `issued`
// only when it arrived after that (the service's clock may lag a little).
void tst_PaymentCalculator::transferArrival_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<bool>("confirmed");
    const QDateTime issued(QDate(2026, 12, 20), QTime(10, 0, 0));
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    QTest::newRow("after the reference") << issued.addSecs(90).toString(format) << true;
    QTest::newRow("clock lag") << issued.addSecs(-30).toString(format) << true;
    QTest::newRow("an earlier payment") << issued.addSecs(-3600).toString(format) << false;
    QTest::newRow("ISO with offset")
        << issued.addSecs(120).toOffsetFromUtc(7 * 3600).toString(Qt::ISODate) << true;
    QTest::newRow("no time") << QString() << false;
    QTest::newRow("unreadable time") << QStringLiteral("hôm qua") << false;
}

void tst_PaymentCalculator::transferArrival()
{
    QFETCH(QString, date);
    QJsonObject transaction{{QStringLiteral("transaction_content"), QStringLiteral("SEVQR123456")},
                            {QStringLiteral("amount_in"), 45000}};
    if (!date.isEmpty())
        transaction.insert(QStringLiteral("transaction_date"), date);
    const QByteArray body =
        QJsonDocument(QJsonObject{{QStringLiteral("transactions"), QJsonArray{transaction}}})
            .toJson();
    const QDateTime issued(QDate(2026, 12, 20), QTime(10, 0, 0));
    QTEST(PaymentCalculator::transferConfirmed(body, QStringLiteral("SEVQR123456"), 45000, issued),
          "confirmed");
}

// One reader for every stored price: a per-photo price setting, a price in
// a guest price table (stored as text), and the check on writing it agree.
// -1: no price; the pages warn the operator instead of selling for nothing.
void tst_PaymentCalculator::storedPriceTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("price");
    QTest::newRow("whole dong") << QStringLiteral("30000") << 30000;
    QTest::newRow("blanks around") << QStringLiteral(" 30000 ") << 30000;
    QTest::newRow("free") << QStringLiteral("0") << 0;
    QTest::newRow("thousands dot") << QStringLiteral("30.000") << -1;
    QTest::newRow("thousands comma") << QStringLiteral("30,000") << -1;
    QTest::newRow("currency letter") << QStringLiteral("30000d") << -1;
    QTest::newRow("garbage") << QStringLiteral("garbage") << -1;
    QTest::newRow("negative") << QStringLiteral("-30000") << -1;
    QTest::newRow("fraction") << QStringLiteral("30000.5") << -1;
    QTest::newRow("exponent") << QStringLiteral("3e4") << -1;
    QTest::newRow("beyond int") << QStringLiteral("2147483648") << -1;
    QTest::newRow("empty") << QString() << -1;
}

void tst_PaymentCalculator::storedPriceTexts()
{
    QFETCH(QString, text);
    QFETCH(int, price);
    const bool valid = price >= 0;
    PaymentCalculator calculator;
    QCOMPARE(calculator.priceOf(text), price);
    const QVariantMap perPhoto = calculator.perPhotoAmount(text, 2);
    QCOMPARE(perPhoto.value(QStringLiteral("valid")).toBool(), valid);
    QCOMPARE(perPhoto.value(QStringLiteral("amount")).toInt(), valid ? 2 * price : 0);
    QCOMPARE(perPhoto.value(QStringLiteral("warning")).toString().isEmpty(), valid);
    const QString table =
        QStringLiteral(R"([{"qty":1,"price":"%1"},{"qty":2,"price":50000}])").arg(text);
    const QVariantMap lookup = calculator.priceFor(table, false, 1);
    QCOMPARE(lookup.value(QStringLiteral("valid")).toBool(), valid);
    QCOMPARE(lookup.value(QStringLiteral("price")).toInt(), valid ? price : 0);
    QCOMPARE(calculator.priceTable(table, false).value(QStringLiteral("valid")).toBool(), valid);
    QCOMPARE(PaymentCalculator::priceSettingError(QStringLiteral("price_nocut"), text).isEmpty(),
             valid);
    QCOMPARE(
        PaymentCalculator::priceSettingError(QStringLiteral("print_options_cut"), table).isEmpty(),
        valid);
}

void tst_PaymentCalculator::storedPriceTables_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("options"); // qty:price, ...
    QTest::newRow("never stored") << QString() << true << "1:0,2:0,3:0";
    QTest::newRow("empty list") << QStringLiteral("[]") << true << "1:0,2:0,3:0";
    QTest::newRow("numbers") << QStringLiteral(R"([{"qty":1,"price":30000},{"qty":2,"price":5e4}])")
                             << true << "1:30000,2:50000";
    QTest::newRow("garbage") << QStringLiteral("garbage") << false << "1:0,2:0,3:0";
    QTest::newRow("not a list") << QStringLiteral(R"({"qty":1,"price":30000})") << false
                                << "1:0,2:0,3:0";
    QTest::newRow("fractional price")
        << QStringLiteral(R"([{"qty":1,"price":30000.5}])") << false << "1:0";
    QTest::newRow("entry not an object")
        << QStringLiteral(R"([{"qty":1,"price":1},7])") << false << "1:1,0:0";
}

void tst_PaymentCalculator::storedPriceTables()
{
    QFETCH(QString, table);
    QFETCH(bool, valid);
    PaymentCalculator calculator;
    const QVariantMap read = calculator.priceTable(table, false);
    QCOMPARE(read.value(QStringLiteral("valid")).toBool(), valid);
    QStringList options;
    for (const QVariant &option : read.value(QStringLiteral("options")).toList()) {
        const QVariantMap map = option.toMap();
        options << QStringLiteral("%1:%2")
                       .arg(map.value(QStringLiteral("qty")).toInt())
                       .arg(map.value(QStringLiteral("price")).toInt());
    }
    QTEST(options.join(QLatin1Char(',')), "options");
    QCOMPARE(PaymentCalculator::priceSettingError(QStringLiteral("print_options_nocut"), table)
                 .isEmpty(),
             valid);
}

QTEST_GUILESS_MAIN(tst_PaymentCalculator)
#include "tst_paymentcalculator.moc"
