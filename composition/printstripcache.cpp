/*
 * Keeps one decoded picture together with its file's absolute path, size and modification time,
 * and hands it out while a fresh look at the file still matches them; the mutex guards these
 * fields as one set.
 */
#include "printstripcache.h"

#include <QFileInfo>
#include <QMutexLocker>

void PrintStripCache::put(const QString &path, const QImage &image)
{
    const QFileInfo file(path);
    QMutexLocker lock(&m_mutex);
    // A null picture or a missing file empties the entry, so an older strip is not kept in its
    // place.
    if (image.isNull() || !file.exists()) {
        m_path.clear();
        m_image = QImage();
        return;
    }
    m_path = file.absoluteFilePath();
    m_modified = file.lastModified();
    m_size = file.size();
    m_image = image;
}

QImage PrintStripCache::find(const QString &path) const
{
    const QFileInfo file(path);
    QMutexLocker lock(&m_mutex);
    if (m_path.isEmpty() || file.absoluteFilePath() != m_path || !file.exists()
        || file.size() != m_size || file.lastModified() != m_modified)
        return QImage();
    return m_image;
}

void PrintStripCache::clear()
{
    QMutexLocker lock(&m_mutex);
    m_path.clear();
    m_image = QImage();
}
