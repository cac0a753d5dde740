// Work shifts: the "HH:mm" reader and the first-match rule, overnight shifts
// and whole-day shifts included.
#include "shiftresolver.h"

#include <QTest>

namespace {

// Sáng 06:00-14:00, then Đêm 22:00-06:00 (over midnight).
const QString kTwoShifts = QStringLiteral(R"([{"name":"Sáng","start":"06:00","end":"14:00"},)"
                                          R"({"name":"Đêm","start":"22:00","end":"06:00"}])");

// A moment on one fixed day, in local time. The shifts carry no dates, so the cases differ only in
// the clock time.
QDateTime at(const QString &hhmmss)
{
    return QDateTime(QDate(2026, 3, 14), QTime::fromString(hhmmss, QStringLiteral("HH:mm:ss")));
}

} // namespace

// Covers the path from a stored time to a shift name: the reader turns "HH:mm" into minutes,
// resolve() compares the time with the shift list, and timeOrNow() supplies the time from text.
// The functions are static and need no database, so there is no init() or cleanup(); the last test
// joins timeOrNow() and resolve().
class tst_ShiftResolver : public QObject
{
    Q_OBJECT
private slots:
    void parseHhMm_data();
    void parseHhMm();
    void resolve_data();
    void resolve();
    void timeOrNow_data();
    void timeOrNow();
    void unparsableTimeResolvesNow();
};

// The result is hours * 60 + minutes, and -1 for text without exactly one colon. The parts are not
// checked, so 25:99 gives 25 * 60 + 99 = 1599.
void tst_ShiftResolver::parseHhMm_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("minutes");
    QTest::newRow("morning") << "06:00" << 360;
    QTest::newRow("last minute") << "23:59" << 1439;
    QTest::newRow("no range check") << "25:99" << 1599;
    QTest::newRow("empty hours") << ":30" << 30;
    QTest::newRow("empty minutes") << "8:" << 480;
    QTest::newRow("single digits") << "8:5" << 485;
    QTest::newRow("words count as 0") << "ab:15" << 15;
    QTest::newRow("no colon") << "8" << -1;
    QTest::newRow("seconds") << "08:30:00" << -1;
    QTest::newRow("empty") << "" << -1;
    // Negative without being the -1 of unreadable text, so a caller has to test for below zero,
    // not for -1.
    QTest::newRow("negative hour") << "-1:00" << -60;
}

void tst_ShiftResolver::parseHhMm()
{
    QFETCH(QString, text);
    QFETCH(int, minutes);
    QCOMPARE(ShiftResolver::parseHhMmToMinutes(text), minutes);
}

// A shift includes its start and excludes its end. An end before the start runs over midnight,
// equal ends cover the whole day, and the first match in list order gives the name. No match gives
// an empty string.
void tst_ShiftResolver::resolve_data()
{
    QTest::addColumn<QString>("shifts");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("expected");

    QTest::newRow("inside the day shift") << kTwoShifts << "09:15:00"
                                          << "Sáng";
    QTest::newRow("last minute of the day shift") << kTwoShifts << "13:59:59"
                                                  << "Sáng";
    QTest::newRow("end is exclusive") << kTwoShifts << "14:00:00"
                                      << "";
    QTest::newRow("between shifts") << kTwoShifts << "21:59:00"
                                    << "";
    // 22:00-06:00 is minute 1320 to 360, so a time fits on either side: 23:30 is 1410, at least
    // 1320, and 05:59 is 359, below 360.
    QTest::newRow("overnight before midnight") << kTwoShifts << "23:30:00"
                                               << "Đêm";
    QTest::newRow("overnight after midnight") << kTwoShifts << "05:59:00"
                                              << "Đêm";
    QTest::newRow("overnight start") << kTwoShifts << "22:00:00"
                                     << "Đêm";
    // Minute 360 is outside the night shift and inside the day shift, so adjoining shifts do not
    // overlap.
    QTest::newRow("overnight end goes to the next shift") << kTwoShifts << "06:00:00"
                                                          << "Sáng";
    QTest::newRow("midnight") << kTwoShifts << "00:00:00"
                              << "Đêm";

    // The whole-day shift stands first and hides the second one, although 09:00 lies in both.
    const QString wholeDayFirst =
        QStringLiteral(R"([{"name":"Cả ngày","start":"00:00","end":"00:00"},)"
                       R"({"name":"Sáng","start":"06:00","end":"14:00"}])");
    QTest::newRow("start equal to end covers the day") << wholeDayFirst << "09:00:00"
                                                       << "Cả ngày";
    QTest::newRow("whole day at midnight") << wholeDayFirst << "00:00:00"
                                           << "Cả ngày";

    const QString firstWins = QStringLiteral(R"([{"name":"A","start":"08:00","end":"12:00"},)"
                                             R"({"name":"B","start":"10:00","end":"16:00"}])");
    QTest::newRow("first match wins") << firstWins << "11:00:00"
                                      << "A";
    // 12:00 is the excluded end of A, so the search goes on to B.
    QTest::newRow("later shift after the first ends") << firstWins << "12:00:00"
                                                      << "B";

    // Five unusable entries come before the good one. "seconds" and "negative" would take in 09:00
    // if their start were let through, and would then win by coming first.
    const QString broken = QStringLiteral(R"([5, "x", {"name":"no end","start":"08:00"},)"
                                          R"({"name":"seconds","start":"08:00:00","end":"12:00"},)"
                                          R"({"name":"negative","start":"-2:00","end":"12:00"},)"
                                          R"({"name":"Chiều","start":"08:00","end":"12:00"}])");
    QTest::newRow("unusable entries are skipped") << broken << "09:00:00"
                                                  << "Chiều";
    QTest::newRow("numeric name as text") << R"([{"name":7,"start":"08:00","end":"12:00"}])"
                                          << "09:00:00"
                                          << "7";

    QTest::newRow("no shift list") << ""
                                   << "09:00:00"
                                   << "";
    QTest::newRow("not JSON") << "Sáng 06-14"
                              << "09:00:00"
                              << "";
    // The object holds a usable shift, but the top level must be an array.
    QTest::newRow("an object, not a list") << R"({"name":"Sáng","start":"06:00","end":"14:00"})"
                                           << "09:00:00"
                                           << "";
    QTest::newRow("empty list") << "[]"
                                << "09:00:00"
                                << "";
}

void tst_ShiftResolver::resolve()
{
    QFETCH(QString, shifts);
    QFETCH(QString, time);
    QFETCH(QString, expected);
    QCOMPARE(ShiftResolver::resolve(shifts, at(time)), expected);
}

void tst_ShiftResolver::timeOrNow_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("localTime"); // "" for "now"
    QTest::newRow("stored revenue time") << "2026-03-14T09:15:00"
                                         << "09:15";
    QTest::newRow("with milliseconds") << "2026-03-14T23:30:45.123"
                                       << "23:30";
    // The expected text is worked out in the zone of the machine running the test, so the row
    // holds in any zone.
    QTest::newRow("utc is taken in local time")
        << "2026-03-14T09:15:00Z"
        << QDateTime(QDate(2026, 3, 14), QTime(9, 15), Qt::UTC)
               .toLocalTime()
               .toString(QStringLiteral("HH:mm"));
}

void tst_ShiftResolver::timeOrNow()
{
    QFETCH(QString, text);
    QFETCH(QString, localTime);
    QCOMPARE(ShiftResolver::timeOrNow(text).toString(QStringLiteral("HH:mm")), localTime);
}

void tst_ShiftResolver::unparsableTimeResolvesNow()
{
    // One shift per hour of the day: the name says which hour was resolved.
    QString shifts = QStringLiteral("[");
    // Hour 23 ends at (23 + 1) % 24 = 0, a shift over midnight that covers just the last hour.
    // Hours below 10 are written with one digit, which the reader accepts.
    for (int hour = 0; hour < 24; ++hour) {
        shifts += QStringLiteral(R"(%1{"name":"%2","start":"%2:00","end":"%3:00"})")
                      .arg(hour ? "," : "")
                      .arg(hour)
                      .arg((hour + 1) % 24);
    }
    shifts += QLatin1Char(']');
    // The second text is a readable date to a person but not in the accepted form; taken as a
    // time, it would give "9" at whatever hour the test runs.
    for (const QString &text :
         {QStringLiteral("not a time"), QStringLiteral("31/12/2026 09:00"), QString()}) {
        // The hour is taken before and after the call: if the clock passes from 10:59 to 11:00 in
        // between, either name is right.
        const int before = QTime::currentTime().hour();
        const QString name = ShiftResolver::resolve(shifts, ShiftResolver::timeOrNow(text));
        const int after = QTime::currentTime().hour();
        QVERIFY2(name == QString::number(before) || name == QString::number(after),
                 qPrintable(text + " -> " + name));
    }
}

QTEST_GUILESS_MAIN(tst_ShiftResolver)
#include "tst_shiftresolver.moc"
