#pragma once

#include <QDateTime>
#include <QString>

// One row of the `photos` table. Types: "original" (a captured shot),
// "collage" (a composed strip or sheet), "printed" (the file sent to the printer).
struct PhotoData
{
    int id = 0;
    int eventId = 0;
    QString filePath;
    QString sessionId; // empty is stored as NULL and read back as empty
    QString type;
    QDateTime createdAt;
};
