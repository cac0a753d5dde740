#pragma once

#include <QString>
#include <QStringList>

// One row of the `session_saves` table: the save of a session's photos, stored before its first
// photo row and dropped once the save is over, so a save a stop cut off is found at the next
// start.
struct SessionSaveRecord
{
    QString sessionId;
    int eventId = 0;
    QString hwid;
    QStringList filePaths; // local paths, in the order the photos are stored
    QString startedAt;     // "yyyy-MM-ddTHH:mm:ss"
};
