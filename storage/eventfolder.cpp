/*
 * Derives an event's folder from its stored raw path, or from its name when that path is blank.
 */
#include "eventfolder.h"

#include "apppaths.h"
#include "eventdata.h"

#include <QDir>
#include <QFileInfo>

namespace EventFolder {

QString of(const EventData &event)
{
    if (event.rawPath.trimmed().isEmpty())
        return AppPaths::instance().eventDir(event.name);
    QDir folder(AppPaths::toLocalPath(event.rawPath));
    // "/e/A/Originals" gives "/e/A"; "/e/A" gives itself.
    if (folder.dirName() == QLatin1String("Originals"))
        return QFileInfo(folder.absolutePath()).absolutePath();
    return folder.absolutePath();
}

} // namespace EventFolder
