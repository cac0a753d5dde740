#pragma once

#include <QDateTime>
#include <QString>

// Names the work shift that contains a time of day. The shift list is the app
// setting "voucher_shifts": a JSON array of {"name", "start": "HH:mm",
// "end": "HH:mm"} objects in the operator's order; the first match wins.
class ShiftResolver
{
public:
    // The name of the first shift containing the time's hour and minute, or ""
    // when the list is empty, malformed or has no match. A shift whose start
    // equals its end covers the whole day; one whose start is after its end
    // runs over midnight.
    static QString resolve(const QString &shiftsJson, const QDateTime &time);

    // "HH:mm" to minutes after midnight without a range check ("25:99" is
    // 1599, ":30" is 30; a part that is not a number counts as 0); -1 unless
    // the text has exactly one colon.
    static int parseHhMmToMinutes(const QString &text);

    // An ISO 8601 date-time, or the current local time when the text does not
    // parse. A time with an offset is taken in local time, because the shift
    // hours are the booth's wall-clock hours.
    static QDateTime timeOrNow(const QString &isoTime);
};
