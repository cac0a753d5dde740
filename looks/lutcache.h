#pragma once

#include "lut3d.h"

#include <QDateTime>
#include <QMutex>
#include <QString>

#include <list>
#include <memory>

// Parsed tables kept by file path and file stamp, so that a preview does not
// parse a large ".cube" file again for every slider move.
//
// A hit needs the same absolute path, size, modification time and metadata
// change time; a replaced or edited file is parsed again. Failed loads are
// not kept (their warning repeats at each request). The cache holds at most
// kMaxEntries tables and kMaxBytes of entries, least recently used first out.
// Any thread may call load(); tables handed out are read-only and shared.
class LutCache
{
public:
    static constexpr int kMaxEntries = 6;
    static constexpr qint64 kMaxBytes = 192LL * 1024 * 1024;

    // The process-wide cache used by the filter operations.
    static LutCache &instance();

    // The table of the ".cube" file at path, or null when it does not load
    // (the reader has logged why).
    std::shared_ptr<const LUT3D> load(const QString &path);

    void clear();
    int entryCount() const;
    // How many loads were answered from the cache (for tests).
    int hitCount() const;

private:
    struct Stamp
    {
        QString path;
        qint64 size = -1;
        QDateTime modified;
        QDateTime changed;
        bool operator==(const Stamp &other) const;
    };
    struct Entry
    {
        Stamp stamp;
        std::shared_ptr<const LUT3D> table;
    };

    static Stamp stampOf(const QString &path);

    mutable QMutex m_mutex;
    std::list<Entry> m_entries; // most recently used first
    int m_hits = 0;
};
