// Vouchers against a real database: the order of the validation checks, code
// normalisation, one use per single-use voucher, generated codes, VIP codes,
// creator-scoped lists and deletion.
#include "../events/eventtestfixture.h"
#include "paymentsservice.h"
#include "visitbook.h"
#include "voucherbook.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

// These texts are compared whole with what VoucherBook returns, so a change of wording there must
// be repeated here. This one stands both for a code that names no voucher and for a cash voucher
// of another amount.
const QString kWrongCode = QStringLiteral("Sai mã voucher");
const QString kNoUsesLeft = QStringLiteral("Voucher đã hết lượt sử dụng");
const QString kAlreadyUsed = QStringLiteral("Voucher này đã được sử dụng");
const QString kNotYetValid = QStringLiteral("Voucher chưa tới giờ hiệu lực");
const QString kExpired = QStringLiteral("Voucher đã hết hạn sử dụng");
const QString kUnreadableDate =
    QStringLiteral("Voucher không dùng được: hạn sử dụng lưu sai — vui lòng báo nhân viên");

// The fixed "now" of the pure rule tests.
const QDateTime kNow(QDate(2026, 6, 15), QTime(12, 0));

// The defaults describe an unused, single-use cash voucher of 50000 with no limit and no dates. A
// test row changes just the fields it is about, so an expected refusal can be traced to that
// change.
struct VoucherRow
{
    bool found = true;
    QString type = QStringLiteral("cash");
    int value = 50000;
    bool used = false;
    bool reusable = false;
    // 0 means no limit: the "reusable, unlimited" row passes with 500 uses counted.
    int maxUses = 0;
    int usesCount = 0;
    QString validFrom;
    QString validUntil;

    // Builds the map that VoucherBook::rejection() reads. The keys are the contract here: a
    // misspelt one would read as an empty value and quietly change which check answers.
    VoucherInfo info() const
    {
        // A missing voucher carries no other key, so "found" has to be tested before any other
        // field is trusted.
        if (!found)
            return VoucherInfo{{"found", false}};
        return VoucherInfo{{"found", true},
                           {"code", "ADMIN-0427"},
                           {"type", type},
                           {"value", value},
                           {"used", used},
                           {"is_reusable", reusable},
                           {"max_uses", maxUses},
                           {"uses_count", usesCount},
                           {"valid_from", validFrom},
                           {"valid_until", validUntil},
                           {"employee_id", -1}};
    }
};

// Qt::ISODate drops the milliseconds, and a local time gets no offset: one minute after kNow
// becomes 2026-06-15T12:01:00.
QString iso(const QDateTime &time)
{
    return time.toString(Qt::ISODate);
}

} // namespace

// Lets QTest columns and QFETCH carry a VoucherRow. The macro specialises a Qt template, so it has
// to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(VoucherRow)

class tst_VoucherBook : public QObject
{
    Q_OBJECT
private slots:
    // QTest runs this before each test function and again before each data row, so a row can
    // insert the same code as the row before it without a clash.
    void init();
    void cleanup();

    void rejection_data();
    void rejection();
    void validateNormalisesTheCode_data();
    void validateNormalisesTheCode();
    void validateAgainstStoredRows();
    void unreadableExpiryRefusesWithItsReason();
    void expirySettingError_data();
    void expirySettingError();
    void redeemSingleUseOnce();
    void redeemReusableUpToItsLimit();
    void holdKeepsOtherVisitsOut_data();
    void holdKeepsOtherVisitsOut();
    void holdsAndUsedTransfersAfterARestart();
    void codeNumber_data();
    void codeNumber();
    void generatedCodes_data();
    void generatedCodes();
    void generationSkipsTakenCodes();
    void generationGivesUpOnACrowdedPrefix();
    void createVip_data();
    void createVip();
    void listsAreScopedByCreator_data();
    void listsAreScopedByCreator();
    void deleteOnlyUnused();

private:
    // Stores a voucher with no validity dates straight through the database. Going past
    // VoucherBook means the code is kept as given, so a test can store one with a blank in it.
    bool insert(const QString &code, const QString &type, int value, int employeeId,
                bool reusable = false, int maxUses = 0)
    {
        return m_fixture.db()->insertVoucher(code, type, value, employeeId, QString(), QString(),
                                             QString(), reusable, maxUses);
    }

    // Declared before m_book, which is built on this fixture's database pointer: members are
    // destroyed in reverse order, so the book goes first.
    EventTestFixture m_fixture;
    std::unique_ptr<VoucherBook> m_book;
};

void tst_VoucherBook::init()
{
    // A failure here returns before the book exists; QTest then skips the test function instead of
    // running it on a null pointer.
    QVERIFY(m_fixture.setUp());
    m_book = std::make_unique<VoucherBook>(m_fixture.db());
}

void tst_VoucherBook::cleanup()
{
    // The book goes before the database it was given. Resetting is harmless when init() stopped
    // early and the pointer is still null.
    m_book.reset();
    m_fixture.tearDown();
}

void tst_VoucherBook::rejection_data()
{
    // Values are streamed in the order of these columns. A required amount of -1 means no amount
    // is compared, expiry is the booth-wide setting as text, and an expected "" means the voucher
    // is accepted.
    QTest::addColumn<VoucherRow>("row");
    QTest::addColumn<int>("required");
    QTest::addColumn<QString>("expiry");
    QTest::addColumn<QString>("expected");

    const VoucherRow cash;
    VoucherRow discount;
    discount.type = "discount";
    discount.value = 10000;
    VoucherRow print;
    print.type = "print";
    print.value = 2;
    VoucherRow capitalCash;
    capitalCash.type = "Cash";
    VoucherRow missing;
    missing.found = false;

    QTest::newRow("cash, exact amount") << cash << 50000 << ""
                                        << "";
    QTest::newRow("cash, other amount") << cash << 60000 << "" << kWrongCode;
    QTest::newRow("cash, no amount") << cash << -1 << ""
                                     << "";
    // 0 is a real amount, unlike -1: it is compared with 50000 and refused.
    QTest::newRow("cash, free order") << cash << 0 << "" << kWrongCode;
    QTest::newRow("discount, any amount") << discount << 60000 << ""
                                          << "";
    QTest::newRow("print, any amount") << print << 1 << ""
                                       << "";
    // The type is compared case-sensitively, so "Cash" worth 50000 passes although the order asks
    // for 1.
    QTest::newRow("only exactly cash is checked") << capitalCash << 1 << ""
                                                  << "";
    QTest::newRow("not found") << missing << -1 << "" << kWrongCode;

    // For reusable vouchers the use count decides: 3 of 3 is refused, 2 of 3 passes, and the used
    // flag has no say.
    VoucherRow reusable;
    reusable.reusable = true;
    reusable.type = "discount";
    VoucherRow exhausted = reusable;
    exhausted.maxUses = 3;
    exhausted.usesCount = 3;
    VoucherRow oneLeft = exhausted;
    oneLeft.usesCount = 2;
    VoucherRow unlimited = reusable;
    unlimited.usesCount = 500;
    VoucherRow usedFlagIgnored = unlimited;
    usedFlagIgnored.used = true;
    QTest::newRow("reusable, uses exhausted") << exhausted << -1 << "" << kNoUsesLeft;
    QTest::newRow("reusable, one use left") << oneLeft << -1 << ""
                                            << "";
    QTest::newRow("reusable, unlimited") << unlimited << -1 << ""
                                         << "";
    QTest::newRow("reusable ignores used") << usedFlagIgnored << -1 << ""
                                           << "";

    VoucherRow used;
    used.used = true;
    // The amount matches the 50000 of the voucher, so nothing but the used flag can cause the
    // refusal.
    QTest::newRow("single-use, used") << used << 50000 << "" << kAlreadyUsed;

    VoucherRow notYet;
    // One minute on each side of noon: 12:01 as a start is still to come, 11:59 has begun; as an
    // end, 11:59 is over and 12:01 is not.
    notYet.validFrom = iso(kNow.addSecs(60));
    VoucherRow started;
    started.validFrom = iso(kNow.addSecs(-60));
    VoucherRow ended;
    ended.validUntil = iso(kNow.addSecs(-60));
    VoucherRow running;
    running.validUntil = iso(kNow.addSecs(60));
    VoucherRow badUntil;
    // A date that cannot be read must refuse the voucher. Treating it as no limit would let a
    // voucher run for ever because of a typing slip.
    badUntil.validUntil = "31/12/2020 23:59";
    VoucherRow badFrom;
    badFrom.validFrom = "tomorrow";
    QTest::newRow("starts in a minute") << notYet << -1 << "" << kNotYetValid;
    QTest::newRow("started a minute ago") << started << -1 << ""
                                          << "";
    QTest::newRow("ended a minute ago") << ended << -1 << "" << kExpired;
    QTest::newRow("ends in a minute") << running << -1 << ""
                                      << "";
    VoucherRow spacedUntil;
    // This form is still readable: 11:59 is a minute before kNow, so the answer is expired and not
    // the unreadable-date text.
    spacedUntil.validUntil = "2026-06-15 11:59:00";
    QTest::newRow("unreadable end refuses") << badUntil << -1 << "" << kUnreadableDate;
    QTest::newRow("unreadable start refuses") << badFrom << -1 << "" << kUnreadableDate;
    QTest::newRow("end with a blank for T") << spacedUntil << -1 << "" << kExpired;

    // The booth-wide expiry is compared by day. With kNow at noon on 2026-06-15, that date still
    // passes and 2026-06-14 is expired.
    const QString today = kNow.date().toString("yyyy-MM-dd");
    const QString yesterday = kNow.date().addDays(-1).toString("yyyy-MM-dd");
    QTest::newRow("expiry day itself valid") << cash << -1 << today << "";
    QTest::newRow("expired yesterday") << cash << -1 << yesterday << kExpired;
    QTest::newRow("expired: discount too") << discount << -1 << yesterday << kExpired;
    QTest::newRow("expiry tomorrow")
        << cash << -1 << kNow.date().addDays(1).toString("yyyy-MM-dd") << "";
    QTest::newRow("expiry with blanks around") << cash << -1 << " " + today + " "
                                               << "";
    // Blanks alone count as no setting at all, which differs from text that fails to read as a
    // date.
    QTest::newRow("expiry of blanks: none") << cash << -1 << "  "
                                            << "";
    QTest::newRow("day-first expiry refuses") << cash << -1 << "31/12/2099" << kUnreadableDate;
    QTest::newRow("expiry of letters refuses") << cash << -1 << "Wpwyqert" << kUnreadableDate;
    // The form is right but February has no 30th day, so a check of the pattern alone would not be
    // enough.
    QTest::newRow("no such day refuses") << cash << -1 << "2099-02-30" << kUnreadableDate;
    // The time part is accepted and dropped: 2026-06-14T10:00:00 counts as the 14th, which is
    // over.
    QTest::newRow("expiry with a time: its day")
        << cash << -1 << yesterday + "T10:00:00" << kExpired;
    // The amount is wrong too, 1 against 50000, so this row would give the wrong-code text if the
    // amount were checked first.
    QTest::newRow("unreadable expiry before amount") << cash << 1 << "soon" << kUnreadableDate;

    // The first failing check wins.
    VoucherRow usedAndEnded = used;
    usedAndEnded.validUntil = iso(kNow.addDays(-1));
    VoucherRow exhaustedAndEnded = exhausted;
    exhaustedAndEnded.validUntil = iso(kNow.addDays(-1));
    // Together these rows pin the order: used flag or use count, then the voucher's own dates,
    // then the booth-wide expiry, then the cash amount. Moving a check changes which reason the
    // guest is given.
    QTest::newRow("used before expired") << usedAndEnded << -1 << yesterday << kAlreadyUsed;
    QTest::newRow("exhausted before expired") << exhaustedAndEnded << -1 << "" << kNoUsesLeft;
    QTest::newRow("not yet valid before amount") << notYet << 1 << "" << kNotYetValid;
    // The booth-wide text is unreadable on purpose. Were it looked at before the voucher's own
    // end, the result would be kUnreadableDate.
    QTest::newRow("window before global expiry") << ended << -1 << "31/12/2099" << kExpired;
    QTest::newRow("used before unreadable expiry") << used << -1 << "31/12/2099" << kAlreadyUsed;
    QTest::newRow("expired before amount") << cash << 1 << yesterday << kExpired;
}

void tst_VoucherBook::rejection()
{
    QFETCH(VoucherRow, row);
    QFETCH(int, required);
    QFETCH(QString, expiry);
    QFETCH(QString, expected);
    // The rule takes the time and the setting as arguments, so these rows depend neither on the
    // clock nor on what is stored.
    QCOMPARE(VoucherBook::rejection(row.info(), required, kNow, expiry), expected);
}

void tst_VoucherBook::validateNormalisesTheCode_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("code"); // "" when not found
    QTest::newRow("as stored") << "ADMIN-0427"
                               << "ADMIN-0427";
    QTest::newRow("lower case") << "admin-0427"
                                << "ADMIN-0427";
    // Blanks and tabs are removed inside the code as well as around it: "admin- 04\t27" becomes
    // ADMIN-0427.
    QTest::newRow("blanks and a tab") << "admin- 04\t27"
                                      << "ADMIN-0427";
    QTest::newRow("surrounding blanks") << "  ADMIN-0427 \t"
                                        << "ADMIN-0427";
    // Separators are not translated, so an underscore makes it another code.
    QTest::newRow("other separator") << "ADMIN_0427"
                                     << "";
    // The typed text loses its blank and is looked up as VIP2026, which does not match the stored
    // VIP 2026.
    QTest::newRow("a stored blank is never found") << "VIP 2026"
                                                   << "";
    QTest::newRow("empty") << ""
                           << "";
}

void tst_VoucherBook::validateNormalisesTheCode()
{
    QFETCH(QString, typed);
    QFETCH(QString, code);
    QVERIFY(insert("ADMIN-0427", "cash", 50000, -1));
    // This voucher would be accepted at any amount, so the refusal of "VIP 2026" can come only
    // from the lookup of the code.
    QVERIFY(insert("VIP 2026", "discount", 5000, -1, true, 0));

    const QVariantMap result = m_book->validate(typed, 50000);
    if (code.isEmpty()) {
        // Comparing the whole map also fails on an extra or missing key, so the set of keys
        // callers receive is fixed here too.
        QCOMPARE(result, QVariantMap({{"valid", false}, {"error", kWrongCode}, {"known", false}}));
        return;
    }
    // The code returned is the stored form and not what was typed, which gives callers a text they
    // can pass on to redeem().
    QCOMPARE(result, QVariantMap({{"valid", true},
                                  {"code", code},
                                  {"type", "cash"},
                                  {"value", 50000},
                                  {"employee_id", -1},
                                  {"is_reusable", false},
                                  {"max_uses", 0},
                                  {"uses_count", 0}}));
}

void tst_VoucherBook::validateAgainstStoredRows()
{
    // validate() takes no time argument, so these dates are built around the real clock. The
    // margin of 120 seconds keeps a slow run from crossing a limit.
    const QDateTime now = QDateTime::currentDateTime();
    QVERIFY(m_fixture.db()->insertVoucher("SOON", "discount", 1000, -1, iso(now.addSecs(120)),
                                          QString(), QString(), false, 0));
    QVERIFY(m_fixture.db()->insertVoucher("OVER", "discount", 1000, -1, QString(),
                                          iso(now.addSecs(-120)), QString(), false, 0));
    QVERIFY(insert("PLAIN", "print", 2, 3));
    QCOMPARE(m_book->validate("soon", -1).value("error").toString(), kNotYetValid);
    QCOMPARE(m_book->validate("over", -1).value("error").toString(), kExpired);
    QVERIFY(m_book->validate("plain", -1).value("valid").toBool());

    // The booth-wide expiry date is read from the app settings.
    QVERIFY(m_fixture.db()->setAppSetting("voucher_expiry_date",
                                          QDate::currentDate().addDays(-1).toString("yyyy-MM-dd")));
    QCOMPARE(m_book->validate("plain", -1).value("error").toString(), kExpired);
    QVERIFY(m_fixture.db()->setAppSetting("voucher_expiry_date",
                                          QDate::currentDate().toString("yyyy-MM-dd")));
    QVERIFY(m_book->validate("plain", -1).value("valid").toBool());

    // Validation changes nothing.
    QCOMPARE(m_fixture.db()->getVoucher("PLAIN").value("used").toBool(), false);
}

void tst_VoucherBook::unreadableExpiryRefusesWithItsReason()
{
    QVERIFY(insert("PLAIN", "discount", 1000, -1));
    QVERIFY(insert("CASH", "cash", 30000, -1));
    QVERIFY(m_fixture.db()->setAppSetting("voucher_expiry_date", "31/12/2099"));
    // Must be registered before the call that logs. QTest fails the test if the warning does not
    // appear, so the log line for staff, naming the voucher and the faulty setting, is part of
    // what is checked.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("Voucher PLAIN refused: a date it is bound by does "
                                            "not read .*voucher_expiry_date 31/12/2099"));
    // "known" is true because the code names a real voucher that is refused for another reason
    // than its code or amount.
    QCOMPARE(m_book->validate("plain", -1),
             QVariantMap({{"valid", false}, {"error", kUnreadableDate}, {"known", true}}));
    // A code that names a voucher, refused: the guest is told why; a cash
    // voucher of another amount stays a wrong code.
    QVERIFY(m_fixture.db()->setAppSetting("voucher_expiry_date",
                                          QDate::currentDate().addDays(-1).toString("yyyy-MM-dd")));
    QCOMPARE(m_book->validate("plain", -1),
             QVariantMap({{"valid", false}, {"error", kExpired}, {"known", true}}));
    // An empty setting removes the booth-wide expiry. Without this step yesterday's date would
    // refuse the cash voucher before its amount is looked at.
    QVERIFY(m_fixture.db()->setAppSetting("voucher_expiry_date", ""));
    // The row exists, yet the answer is the same as for an unknown code, so it does not reveal
    // that only the amount was wrong.
    QCOMPARE(m_book->validate("cash", 20000),
             QVariantMap({{"valid", false}, {"error", kWrongCode}, {"known", false}}));
    QVERIFY(m_book->validate("cash", 30000).value("valid").toBool());
}

void tst_VoucherBook::expirySettingError_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const QString wrongForm =
        QStringLiteral("Ngày hết hạn phải là ngày có thật, dạng YYYY-MM-DD (ví dụ: 2027-06-15)");
    // The date in this text is the day handed to expirySettingError(), here that of kNow, so it
    // must follow any change of kNow.
    const QString passed =
        QStringLiteral("Ngày hết hạn đã qua — chọn từ hôm nay (2026-06-15) trở đi");
    // Empty text is a valid entry, since it is the way to switch the booth-wide expiry off.
    QTest::newRow("empty clears") << ""
                                  << "";
    QTest::newRow("today") << "2026-06-15"
                           << "";
    QTest::newRow("next year, blanks around") << " 2027-01-31 "
                                              << "";
    QTest::newRow("yesterday") << "2026-06-14" << passed;
    QTest::newRow("day first") << "31/12/2026" << wrongForm;
    QTest::newRow("letters") << "Wpwyqert" << wrongForm;
    QTest::newRow("no such day") << "2026-02-30" << wrongForm;
    // The entry form is strict: month and day need two digits each, although 2026-7-1 names a real
    // day.
    QTest::newRow("no leading zeros") << "2026-7-1" << wrongForm;
    // Entry is narrower than reading: rejection() accepts a stored date with a time after it, but
    // a new setting may not have one.
    QTest::newRow("with a time") << "2026-12-31T10:00:00" << wrongForm;
}

void tst_VoucherBook::expirySettingError()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(VoucherBook::expirySettingError(text, kNow.date()), expected);
}

void tst_VoucherBook::redeemSingleUseOnce()
{
    QVERIFY(insert("NV03-9120", "cash", 30000, 3));
    // The arguments are the code, the session, the redeeming employee and the amount paid; the
    // checks on the stored row below follow that order. Employee 7 differs from the creator, 3, so
    // mixing the two up would show.
    const VoucherBook::Redemption first = m_book->redeem("nv03-9120", "S1", 7, 30000);
    QVERIFY(first.redeemed);
    // The voucher as it was before the change.
    QCOMPARE(first.voucher.value("used").toBool(), false);
    QCOMPARE(first.voucher.value("type").toString(), QStringLiteral("cash"));

    const VoucherInfo stored = m_fixture.db()->getVoucher("NV03-9120");
    QCOMPARE(stored.value("used").toBool(), true);
    QCOMPARE(stored.value("session_id").toString(), QStringLiteral("S1"));
    QCOMPARE(stored.value("used_by_emp_id").toInt(), 7);
    QCOMPARE(stored.value("paid_amount").toInt(), 30000);

    const VoucherBook::Redemption second = m_book->redeem("NV03-9120", "S2", 0, 30000);
    QVERIFY(!second.redeemed);
    // The refused second attempt must leave the first session in place, or the record of who spent
    // the voucher would be lost.
    QCOMPARE(m_fixture.db()->getVoucher("NV03-9120").value("session_id").toString(),
             QStringLiteral("S1"));
    QCOMPARE(m_book->validate("NV03-9120", 30000).value("error").toString(), kAlreadyUsed);

    // Redemption upper-cases only: blanks are not removed.
    QVERIFY(insert("AB12", "print", 1, 3));
    // validate() strips blanks but redeem() does not, so " AB12" finds nothing here. Callers
    // should hand on the code that validate() returned.
    QVERIFY(!m_book->redeem(" AB12", "S3", 0, 0).redeemed);
    QVERIFY(!m_book->redeem("MISSING", "S3", 0, 0).redeemed);
}

void tst_VoucherBook::redeemReusableUpToItsLimit()
{
    QVERIFY(insert("VIP3", "discount", 5000, -1, true, 3));
    QVERIFY(insert("VIPX", "print", 1, -1, true, 0));
    // Three different sessions use up the limit of 3, so the fourth attempt below meets a count of
    // 3 out of 3.
    for (int use = 1; use <= 3; ++use)
        QVERIFY2(m_book->redeem("vip3", QStringLiteral("S%1").arg(use), 0, 0).redeemed,
                 qPrintable(QString::number(use)));
    QVERIFY(!m_book->redeem("VIP3", "S4", 0, 0).redeemed);
    const VoucherInfo stored = m_fixture.db()->getVoucher("VIP3");
    QCOMPARE(stored.value("uses_count").toInt(), 3);
    // A reusable voucher never gets its used flag set, even when exhausted. Lists and deletion
    // rely on this.
    QCOMPARE(stored.value("used").toBool(), false);
    QCOMPARE(m_book->validate("VIP3", -1).value("error").toString(), kNoUsesLeft);

    // A limit of 0 is never reached, and the same session may redeem such a voucher again and
    // again.
    for (int use = 1; use <= 5; ++use)
        QVERIFY(m_book->redeem("VIPX", "S", 0, 0).redeemed);
    QVERIFY(m_book->validate("VIPX", -1).value("valid").toBool());
}

// A voucher applied by a guest who still pays the rest is held for that
// visit: no other visit can validate, hold or redeem the use meanwhile; the
// holder redeems it when the order is paid, or releases it unpaid.
void tst_VoucherBook::holdKeepsOtherVisitsOut_data()
{
    // Both rows describe a voucher with one use left. For the reusable one a hold must count
    // against the limit: 0 spent plus 1 held already fills the limit of 1.
    QTest::addColumn<bool>("reusable");
    QTest::addColumn<int>("maxUses");
    QTest::newRow("single use") << false << 0;
    QTest::newRow("reusable, one use left") << true << 1;
}

void tst_VoucherBook::holdKeepsOtherVisitsOut()
{
    QFETCH(bool, reusable);
    QFETCH(int, maxUses);
    QVERIFY(insert("HOLD-0001", "discount", 10000, -1, reusable, maxUses));
    // The lower-case code is matched with the stored one, so reserve() changes the case as
    // redeem() does.
    QVERIFY(m_book->reserve("hold-0001", "S1"));
    QVERIFY(m_book->reserve("HOLD-0001", "S1")); // holding again is no second use
    // validate() is not told which visit is asking, so a hold makes it refuse even for the visit
    // that holds the voucher.
    QCOMPARE(m_book->validate("HOLD-0001", 30000).value("error").toString(),
             VoucherBook::kHeldElsewhere);
    QVERIFY(!m_book->reserve("HOLD-0001", "S2"));
    QVERIFY(!m_book->redeem("HOLD-0001", "S2", 0, 0).redeemed);

    // Released unpaid: free for the next visit, which pays and spends it.
    QVERIFY(m_book->release("HOLD-0001", "S1"));
    QVERIFY(m_book->validate("HOLD-0001", 30000).value("valid").toBool());
    QVERIFY(m_book->reserve("HOLD-0001", "S2"));
    QVERIFY(m_book->redeem("HOLD-0001", "S2", 20000, 0).redeemed);
    // Redeeming also ends the hold. One left behind would count the same use twice, once as spent
    // and once as held.
    QCOMPARE(m_fixture.db()->voucherReservations("HOLD-0001"), 0);
    QVERIFY(!m_book->validate("HOLD-0001", 30000).value("valid").toBool());
    // A spent voucher cannot be held either, so a guest is not promised a discount that redemption
    // would then refuse.
    QVERIFY(!m_book->reserve("HOLD-0001", "S3"));
}

// A kill leaves a hold behind: the next start lets it go. A transfer that
// paid an order stays recorded, so it never pays another after the restart.
void tst_VoucherBook::holdsAndUsedTransfersAfterARestart()
{
    QVERIFY(insert("HOLD-0002", "discount", 10000, -1));
    QVERIFY(m_book->reserve("HOLD-0002", "S1"));
    QVERIFY(m_fixture.db()->claimTransfer("T-71", "SEVQR123456", 30000));
    // The transfer id decides: a second claim of T-71 fails although it brings another reference.
    QVERIFY(!m_fixture.db()->claimTransfer("T-71", "SEVQR654321", 30000));
    const QString path = m_fixture.tempPath(QStringLiteral("photobooth.db"));
    // The old run's book is dropped before a second manager opens the same file, as it would be
    // after a real stop.
    m_book.reset();
    {
        // Uses its own connection name, as the fixture's connection remains open. The surrounding
        // block destroys every user of this connection before it is removed below.
        DatabaseManager restarted(QStringLiteral("restart"));
        QVERIFY(restarted.initialize(path));
        // The start-up pass of the visits lets the holds of the stopped run go.
        PaymentsService payments(&restarted);
        // The hold of S1 goes away in this call and not by opening the database, so it has to run
        // before the voucher is validated.
        VisitBook(&restarted, &payments).recover();
        VoucherBook book(&restarted);
        QVERIFY(book.validate("HOLD-0002", 30000).value("valid").toBool());
        QVERIFY(book.reserve("HOLD-0002", "S2"));
        QVERIFY(restarted.isTransferUsed("T-71"));
        QVERIFY(restarted.isTransferReference("SEVQR123456"));
        QVERIFY(!restarted.claimTransfer("T-71", "SEVQR777777", 30000));
        // A transfer that was never claimed must answer false, which shows that the check above
        // does not simply say yes to everything.
        QVERIFY(!restarted.isTransferUsed("T-72"));
    }
    // Qt warns when a connection is removed while still in use, so this has to come after the
    // block has ended.
    QSqlDatabase::removeDatabase(QStringLiteral("restart"));
    // Puts back the book that init() made, so the test leaves its members as it found them.
    m_book = std::make_unique<VoucherBook>(m_fixture.db());
}

void tst_VoucherBook::codeNumber_data()
{
    QTest::addColumn<quint32>("bits");
    QTest::addColumn<int>("number");
    // The number is bits * 10000 / 2^32, rounded down. This spreads 32 random bits evenly over 0
    // to 9999, and the largest input gives 9999, never 10000, so four digits are always enough.
    QTest::newRow("zero") << quint32(0) << 0;
    QTest::newRow("top") << quint32(0xFFFFFFFFu) << 9999;
    QTest::newRow("half") << quint32(0x80000000u) << 5000;
    // 429496 * 10000 is 4294960000, just under 2^32 = 4294967296, so it gives 0; one more gives
    // 4294970000 and the number 1.
    QTest::newRow("just below 1") << quint32(429496) << 0; // 2^32 / 10000 = 429496.73
    QTest::newRow("just 1") << quint32(429497) << 1;
}

void tst_VoucherBook::codeNumber()
{
    QFETCH(quint32, bits);
    QFETCH(int, number);
    QCOMPARE(VoucherBook::codeNumber(bits), number);
}

void tst_VoucherBook::generatedCodes_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("employeeId");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("storedType");
    QTest::addColumn<int>("count");
    QTest::newRow("admin cash") << "ADMIN" << -1 << "cash"
                                << "cash" << 3;
    // Shows that the type is trimmed and lower-cased before it is stored. Forty draws from 10000
    // numbers repeat one in roughly 7 percent of runs, so a batch of this size depends on repeats
    // being skipped.
    QTest::newRow("employee discount") << "NV03" << 3 << " Discount "
                                       << "discount" << 40;
    QTest::newRow("lower-case prefix") << "nv" << 9 << "PRINT"
                                       << "print" << 5;
    // An unknown type falls back to cash here, while createVip() refuses it.
    QTest::newRow("unknown type is cash") << "ADMIN" << -1 << "gift"
                                          << "cash" << 2;
    QTest::newRow("no count") << "ADMIN" << -1 << "cash"
                              << "cash" << 0;
    // A negative count acts like 0: nothing is stored and the list is empty.
    QTest::newRow("negative count") << "ADMIN" << -1 << "cash"
                                    << "cash" << -4;
}

void tst_VoucherBook::generatedCodes()
{
    QFETCH(QString, prefix);
    QFETCH(int, employeeId);
    QFETCH(QString, type);
    QFETCH(QString, storedType);
    QFETCH(int, count);

    const QStringList codes = m_book->generate(prefix, employeeId, 15000, count,
                                               "2026-01-01T00:00:00", "", "Sáng", type);
    QCOMPARE(codes.size(), qMax(0, count));
    // A set drops duplicates, so equal sizes prove that no code was returned twice.
    QCOMPARE(QSet<QString>(codes.cbegin(), codes.cend()).size(), codes.size());
    // Numbers are padded to four digits, so 427 becomes 0427, and a prefix given in lower case is
    // stored in upper case.
    const QRegularExpression pattern("^" + prefix.toUpper() + "-[0-9]{4}$");
    for (const QString &code : codes) {
        QVERIFY2(pattern.match(code).hasMatch(), qPrintable(code));
        const VoucherInfo stored = m_fixture.db()->getVoucher(code);
        QCOMPARE(stored.value("type").toString(), storedType);
        QCOMPARE(stored.value("value").toInt(), 15000);
        QCOMPARE(stored.value("employee_id").toInt(), employeeId);
        QCOMPARE(stored.value("is_reusable").toBool(), false);
        QCOMPARE(stored.value("used").toBool(), false);
        QCOMPARE(stored.value("valid_from").toString(), QStringLiteral("2026-01-01T00:00:00"));
    }
    // The database starts empty for each row, so this proves that nothing was stored beyond the
    // codes returned.
    QCOMPARE(m_fixture.db()->countVouchers("all", -1), codes.size());
}

void tst_VoucherBook::generationSkipsTakenCodes()
{
    // Draws for 0427, 0427 again, 9120 (taken), then 0001.
    const auto bitsFor = [](int number) {
        // The reverse of codeNumber(). The + 1 makes up for rounding down: 427 * 2^32 / 10000 is
        // 183395103.54, and 183395103 would map back to 426, while 183395104 gives 427.
        return quint32((quint64(number) << 32) / VoucherBook::kCodeSpace + 1);
    };
    const QList<quint32> draws{bitsFor(427), bitsFor(427), bitsFor(9120), bitsFor(1)};
    int drawn = 0;
    // The lambda refers to local variables, so the book must not draw again after this function
    // returns; cleanup() destroys it right then. The remainder keeps the index in range if more
    // than four draws are made.
    m_book->setRandomSource([&] { return draws.at(drawn++ % draws.size()); });
    QCOMPARE(VoucherBook::codeNumber(draws[0]), 427);

    // NV03-9120 exists already, used: it is skipped silently and left alone.
    QVERIFY(insert("NV03-9120", "cash", 1, 3));
    // Value 1 and the used flag mark the old row. Had generation overwritten it, the checks below
    // would find 20000 and an unused voucher.
    QVERIFY(m_book->redeem("NV03-9120", "S0", 3, 1).redeemed);

    const QStringList codes = m_book->generate("NV03", 3, 20000, 2, "", "", "", "cash");
    // The first draw stores 0427, the second and third meet taken codes, and the fourth stores
    // 0001: four draws for two codes.
    QCOMPARE(codes, QStringList({"NV03-0427", "NV03-0001"}));
    QCOMPARE(drawn, 4);
    QCOMPARE(m_fixture.db()->getVoucher("NV03-9120").value("value").toInt(), 1);
    QCOMPARE(m_fixture.db()->getVoucher("NV03-9120").value("used").toBool(), true);
}

void tst_VoucherBook::generationGivesUpOnACrowdedPrefix()
{
    int drawn = 0;
    // Every draw gives number 0, so after ADMIN-0000 is stored all further attempts meet a taken
    // code. Without a limit on attempts the loop would never end.
    m_book->setRandomSource([&] {
        ++drawn;
        return quint32(0);
    });
    const QStringList codes = m_book->generate("ADMIN", -1, 1000, 3, "", "", "", "cash");
    // Generation can return fewer codes than asked for and reports no error, so a caller has to
    // compare the size of the list with its request.
    QCOMPARE(codes, QStringList({"ADMIN-0000"}));
    // The attempts form one budget for the whole batch. A separate limit for each code would give
    // 1 + 2 * kAttemptsPerCode draws here.
    QCOMPARE(drawn, 3 * VoucherBook::kAttemptsPerCode);
}

void tst_VoucherBook::createVip_data()
{
    QTest::addColumn<int>("employeeId");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("maxUses");
    QTest::addColumn<QString>("error"); // "" on success
    QTest::addColumn<QString>("storedCode");
    QTest::addColumn<QString>("storedType");
    QTest::addColumn<int>("storedMaxUses");

    // Code and type are cleaned before storing, and a negative limit becomes 0, which means
    // unlimited.
    QTest::newRow("trimmed, upper-cased, negative limit") << -1 << "  vip2026 "
                                                          << "Print" << 2 << -5 << ""
                                                          << "VIP2026"
                                                          << "print" << 0;
    QTest::newRow("employee with a limit") << 4 << "TET"
                                           << " discount " << 20000 << 3 << ""
                                           << "TET"
                                           << "discount" << 3;
    QTest::newRow("inner blank kept") << -1 << "VIP 2026"
                                      << "discount" << 1 << 0 << ""
                                      << "VIP 2026"
                                      << "discount" << 0;
    // An employee id of 0 means nobody is signed in, while -1 is the admin and passes.
    QTest::newRow("nobody signed in")
        << 0 << "VIP1"
        << "print" << 1 << 0 << "Vui lòng đăng nhập trước khi tạo voucher";
    QTest::newRow("empty code") << -1 << " \t "
                                << "print" << 1 << 0 << "Vui lòng nhập mã voucher";
    // VIP vouchers may be print or discount. Cash is refused outright here, not replaced by
    // another type.
    QTest::newRow("cash is not a VIP type") << -1 << "VIP1"
                                            << "cash" << 1 << 0 << "Loại voucher không hợp lệ";
    QTest::newRow("value 0") << -1 << "VIP1"
                             << "print" << 0 << 0 << "Giá trị không hợp lệ";
    // The code is upper-cased before the lookup, so "exists" meets the stored EXISTS.
    QTest::newRow("taken code") << -1 << "exists"
                                << "print" << 1 << 0 << "Mã voucher đã tồn tại";
    // The checks run in order.
    QTest::newRow("nobody before empty code")
        << 0 << ""
        << "cash" << 0 << 0 << "Vui lòng đăng nhập trước khi tạo voucher";
    // From here on a row breaks several rules at once, so the error it gets shows which check ran
    // first: signed in, code, type, value, and last whether the code is taken.
    QTest::newRow("empty code before type") << 3 << ""
                                            << "cash" << 0 << 0 << "Vui lòng nhập mã voucher";
    QTest::newRow("type before value") << 3 << "X"
                                       << "gift" << 0 << 0 << "Loại voucher không hợp lệ";
    QTest::newRow("value before taken code") << 3 << "EXISTS"
                                             << "print" << -2 << 0 << "Giá trị không hợp lệ";
}

void tst_VoucherBook::createVip()
{
    QFETCH(int, employeeId);
    QFETCH(QString, code);
    QFETCH(QString, type);
    QFETCH(int, value);
    QFETCH(int, maxUses);
    QFETCH(QString, error);

    // A row with a known value, used both as the taken code and to show that a refused request
    // neither adds nor changes anything.
    QVERIFY(insert("EXISTS", "print", 9, 2));
    const QVariantMap result = m_book->createVip(employeeId, code, type, value, maxUses,
                                                 "2026-01-01T08:00:00", "", "Chiều");
    if (!error.isEmpty()) {
        QCOMPARE(result, QVariantMap({{"ok", false}, {"error", error}}));
        QCOMPARE(m_fixture.db()->countVouchers("all", -1), 1);
        QCOMPARE(m_fixture.db()->getVoucher("EXISTS").value("value").toInt(), 9);
        return;
    }
    // Fetched only after the error branch has returned: the error rows supply no data for these
    // columns, and QFETCH aborts the program when a value is missing.
    QFETCH(QString, storedCode);
    QFETCH(QString, storedType);
    QFETCH(int, storedMaxUses);
    QCOMPARE(result, QVariantMap({{"ok", true}, {"code", storedCode}}));
    const VoucherInfo stored = m_fixture.db()->getVoucher(storedCode);
    QCOMPARE(stored.value("type").toString(), storedType);
    QCOMPARE(stored.value("value").toInt(), value);
    QCOMPARE(stored.value("is_reusable").toBool(), true);
    QCOMPARE(stored.value("max_uses").toInt(), storedMaxUses);
    QCOMPARE(stored.value("employee_id").toInt(), employeeId);

    // The same code again is refused.
    QCOMPARE(m_book->createVip(employeeId, code, type, value, maxUses, "", "", "")
                 .value("error")
                 .toString(),
             QStringLiteral("Mã voucher đã tồn tại"));
}

void tst_VoucherBook::listsAreScopedByCreator_data()
{
    // An employee id of -1 sees all rows; any other id, 0 included, sees just the rows stored with
    // that id.
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("employeeId");
    QTest::addColumn<QStringList>("codes");
    QTest::newRow("admin, all") << "all" << -1
                                << QStringList{"A-USED", "A-NEW", "E3-NEW", "E3-VIP", "N0-NEW"};
    // E3-VIP has been redeemed once by then, but its used flag stays off, so it is still listed as
    // unused.
    QTest::newRow("admin, unused includes reusable")
        << "unused" << -1 << QStringList{"A-NEW", "E3-NEW", "E3-VIP", "N0-NEW"};
    QTest::newRow("admin, used") << "used" << -1 << QStringList{"A-USED"};
    QTest::newRow("employee 3, all") << "all" << 3 << QStringList{"E3-NEW", "E3-VIP"};
    QTest::newRow("employee 3, used: a redeemed VIP is never used") << "used" << 3 << QStringList();
    QTest::newRow("nobody sees the rows stored with 0") << "all" << 0 << QStringList{"N0-NEW"};
    // Filter words are matched case-sensitively, and an unknown word lists everything the employee
    // may see.
    QTest::newRow("capital Unused is no filter")
        << "Unused" << 3 << QStringList{"E3-NEW", "E3-VIP"};
}

void tst_VoucherBook::listsAreScopedByCreator()
{
    QFETCH(QString, filter);
    QFETCH(int, employeeId);
    QFETCH(QStringList, codes);

    QVERIFY(insert("A-USED", "cash", 1, -1));
    QVERIFY(insert("A-NEW", "cash", 1, -1));
    QVERIFY(insert("E3-NEW", "cash", 1, 3));
    QVERIFY(insert("E3-VIP", "discount", 1, 3, true, 0));
    QVERIFY(insert("N0-NEW", "cash", 1, 0));
    // One single-use and one reusable voucher are redeemed, so the filters have to tell a set flag
    // from a mere use count.
    QVERIFY(m_book->redeem("A-USED", "S", 0, 1).redeemed);
    QVERIFY(m_book->redeem("E3-VIP", "S", 3, 1).redeemed);

    QStringList listed;
    for (const QVariant &row : m_book->list(filter, employeeId))
        listed << row.toMap().value("code").toString();
    // Both sides are sorted because this test makes no promise about the order of the list.
    listed.sort();
    codes.sort();
    QCOMPARE(listed, codes);
    // count() must apply the same filter and scope as list(), or a total shown beside the list
    // would not match it.
    QCOMPARE(m_book->count(filter, employeeId), codes.size());
}

void tst_VoucherBook::deleteOnlyUnused()
{
    QVERIFY(insert("ONE", "cash", 1, -1));
    QVERIFY(insert("TWO", "cash", 1, -1));
    QVERIFY(insert("VIP", "print", 1, -1, true, 1));
    QVERIFY(m_book->redeem("ONE", "S", 0, 1).redeemed);
    QVERIFY(m_book->redeem("VIP", "S", 0, 1).redeemed);

    // The refusal comes from the used flag and not from the lower-case code, as "two" is removed
    // below in the same spelling.
    QVERIFY(!m_book->remove("one"));
    QVERIFY(m_fixture.db()->getVoucher("ONE").value("found").toBool());
    QVERIFY(m_book->remove("two"));
    QVERIFY(!m_fixture.db()->getVoucher("TWO").value("found").toBool());
    // A reusable voucher keeps used = 0, so even a used-up one can go.
    QVERIFY(m_book->remove("VIP"));
    // Removing a voucher that no longer exists returns false, so the result tells whether a row
    // was really deleted.
    QVERIFY(!m_book->remove("VIP"));
}

// Provides main() with a QCoreApplication, so the tests run without a display. The moc include
// after it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_VoucherBook)
#include "tst_voucherbook.moc"
