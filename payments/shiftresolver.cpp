/*
 * Finds the shift for a time of day by reducing the clock time and the shift limits to minutes
 * after midnight and comparing those. timeOrNow() gives a local time suited to resolve(), which
 * reads the hour and minute as they stand and converts no time zone. Unusable input ends in an
 * empty name or the current time, not in an error.
 */
#include "shiftresolver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringList>

namespace {
constexpr int kMinutesPerHour = 60;
}

QString ShiftResolver::resolve(const QString &shiftsJson, const QDateTime &time)
{
    if (shiftsJson.isEmpty())
        return QString();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(shiftsJson.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray())
        return QString();

    // Seconds do not count: 13:59:59 is still 13:59.
    const int minute = time.time().hour() * kMinutesPerHour + time.time().minute();
    const QJsonArray shifts = document.array();
    for (const QJsonValue &value : shifts) {
        // Anything but an object has no start or end and is skipped below.
        const QJsonObject shift = value.toObject();
        const int start = parseHhMmToMinutes(shift.value(QStringLiteral("start")).toString());
        const int end = parseHhMmToMinutes(shift.value(QStringLiteral("end")).toString());
        if (start < 0 || end < 0)
            continue;
        // The end is exclusive: 14:00 (840) falls in 14:00-22:00, not in 06:00-14:00. For
        // 22:00-06:00 (1320 to 360), 23:30 (1410) passes the start test and 05:59 (359) the end
        // test.
        bool matches = false;
        if (start == end)
            matches = true;
        else if (start < end)
            matches = minute >= start && minute < end;
        else
            matches = minute >= start || minute < end;
        // toVariant() lets a numeric name such as 3 come out as "3". A match without a name still
        // ends the search, with "".
        if (matches)
            return shift.value(QStringLiteral("name")).toVariant().toString();
    }
    return QString();
}

int ShiftResolver::parseHhMmToMinutes(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (parts.size() != 2)
        return -1;
    // toInt() gives 0 for a part that is not a number.
    return parts.at(0).toInt() * kMinutesPerHour + parts.at(1).toInt();
}

QDateTime ShiftResolver::timeOrNow(const QString &isoTime)
{
    const QDateTime parsed = QDateTime::fromString(isoTime, Qt::ISODate);
    if (!parsed.isValid())
        return QDateTime::currentDateTime();
    return parsed.toLocalTime();
}
