/*
 * Answers table requests from a short in-memory list and parses a file only when no entry carries
 * its current stamp. load() takes the stamp first, searches under m_mutex, parses unlocked, then
 * locks again to store the result and trim the list from its old end. Callers hold shared
 * pointers, so evicting or clearing an entry leaves tables already handed out alive.
 */
#include "lutcache.h"

#include <QFileInfo>
#include <QMutexLocker>

bool LutCache::Stamp::operator==(const Stamp &other) const
{
    return path == other.path && size == other.size && modified == other.modified
           && changed == other.changed;
}

LutCache &LutCache::instance()
{
    static LutCache cache;
    return cache;
}

LutCache::Stamp LutCache::stampOf(const QString &path)
{
    const QFileInfo info(path);
    Stamp stamp;
    stamp.path = info.absoluteFilePath();
    // A missing file keeps size at -1, which makes load() bypass the cache.
    if (info.exists()) {
        stamp.size = info.size();
        stamp.modified = info.lastModified();
        stamp.changed = info.metadataChangeTime();
    }
    return stamp;
}

std::shared_ptr<const LUT3D> LutCache::load(const QString &path)
{
    const Stamp stamp = stampOf(path);
    if (stamp.size >= 0) {
        QMutexLocker lock(&m_mutex);
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->stamp == stamp) {
                m_entries.splice(m_entries.begin(), m_entries, it);
                ++m_hits;
                return m_entries.front().table;
            }
        }
    }

    // Parse outside the lock: other requests keep being served meanwhile.
    auto table = std::make_shared<LUT3D>();
    if (!table->load(path))
        return nullptr;
    std::shared_ptr<const LUT3D> shared = table;

    // Keep it only when the file did not change while it was read.
    if (stamp.size >= 0 && stampOf(path) == stamp && table->byteSize() <= kMaxBytes) {
        QMutexLocker lock(&m_mutex);
        // Two threads may have parsed the same file at once; this also drops the entry the other
        // one stored.
        m_entries.remove_if([&](const Entry &e) { return e.stamp.path == stamp.path; });
        m_entries.push_front(Entry{stamp, shared});
        qint64 bytes = 0;
        int count = 0;
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            bytes += it->table->byteSize();
            ++count;
            // Backing out a dropped table's bytes lets smaller, older ones stay: of three 200-grid
            // tables (96,000,000 bytes each) the third goes, yet a 33-grid one (431,244 bytes)
            // behind it fits.
            if (count > kMaxEntries || bytes > kMaxBytes) {
                bytes -= it->table->byteSize();
                --count;
                it = m_entries.erase(it);
            } else {
                ++it;
            }
        }
    }
    return shared;
}

void LutCache::clear()
{
    QMutexLocker lock(&m_mutex);
    m_entries.clear();
    m_hits = 0;
}

int LutCache::entryCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_entries.size());
}

int LutCache::hitCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_hits;
}
