/*
 * Keeps offered pictures in a table by absolute path, each with the callback that writes its
 * files. A claim returns the pixels and stops the timeout from writing them. The print job's call,
 * the timeout and the destructor all end in the same write step, where the started flag lets the
 * callback run once. One mutex guards the table; two more in each entry separate the long write
 * from short flag checks.
 */
#include "sheethandoff.h"

#include "printinglog.h"

#include <QDebug>
#include <QFileInfo>
#include <QMetaObject>
#include <QMutexLocker>
#include <QThreadPool>
#include <QTimer>

namespace {

QString keyOf(const QString &path)
{
    // With /tmp as working directory, "a.png" and "/tmp/a.png" give the same key; symbolic links
    // are not resolved.
    return QFileInfo(path).absoluteFilePath();
}

} // namespace

SheetHandoff::SheetHandoff(QObject *parent)
    : QObject(parent)
{
}

SheetHandoff::~SheetHandoff()
{
    QHash<QString, std::shared_ptr<Entry>> entries;
    {
        QMutexLocker lock(&m_mutex);
        // Emptying the table under the lock lets the writers below run without holding m_mutex.
        entries.swap(m_entries);
    }
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        writeEntry(it.key(), *it.value());
}

void SheetHandoff::offer(const QString &path, const QImage &image, Writer writeFiles)
{
    if (path.isEmpty() || !writeFiles)
        return;
    auto entry = std::make_shared<Entry>();
    entry->image = image;
    entry->writer = std::move(writeFiles);
    const QString key = keyOf(path);
    {
        QMutexLocker lock(&m_mutex);
        // Written offers are dropped as new ones come.
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            QMutexLocker entryLock(&it.value()->state);
            const bool written = it.value()->written;
            // Unlocked before the erase, which may destroy the entry and this mutex with it.
            entryLock.unlock();
            it = written ? m_entries.erase(it) : std::next(it);
        }
        m_entries.insert(key, entry);
    }
    // The weak pointer keeps the timer from holding the picture in memory after its entry has left
    // the table.
    QTimer::singleShot(kUnclaimedMs, this, [this, key, weak = std::weak_ptr<Entry>(entry)] {
        const std::shared_ptr<Entry> unclaimed = weak.lock();
        if (!unclaimed)
            return;
        {
            QMutexLocker lock(&unclaimed->state);
            if (unclaimed->claimed || unclaimed->started)
                return;
        }
        qCWarning(PrintingLog::printerManager).noquote()
            << "No print took the picture made for it; writing its files:" << key;
        QThreadPool::globalInstance()->start([this, key, unclaimed] {
            writeEntry(key, *unclaimed);
        });
    });
}

std::shared_ptr<SheetHandoff::Entry> SheetHandoff::find(const QString &path) const
{
    QMutexLocker lock(&m_mutex);
    return m_entries.value(keyOf(path));
}

bool SheetHandoff::isPending(const QString &path) const
{
    const std::shared_ptr<Entry> entry = find(path);
    if (!entry)
        return false;
    QMutexLocker lock(&entry->state);
    return !entry->written;
}

QImage SheetHandoff::claim(const QString &path)
{
    const std::shared_ptr<Entry> entry = find(path);
    if (!entry)
        return QImage();
    QMutexLocker lock(&entry->state);
    // Starting the write clears the image, so from then on there are no pixels to hand out.
    if (entry->started)
        return QImage();
    entry->claimed = true;
    return entry->image;
}

bool SheetHandoff::writeFiles(const QString &path)
{
    const std::shared_ptr<Entry> entry = find(path);
    if (!entry)
        return false;
    writeEntry(keyOf(path), *entry);
    return true;
}

// The destructor takes every entry's writing lock (through this function)
// before the object goes, so a pool thread still here holds it and has not
// yet touched the object when the destructor gets it.
void SheetHandoff::writeEntry(const QString &key, Entry &entry)
{
    // Taken before state: a second caller blocks here until the first write ends, then finds
    // started set and returns.
    QMutexLocker writing(&entry.writing);
    Writer writer;
    {
        QMutexLocker lock(&entry.state);
        if (entry.started)
            return;
        entry.started = true;
        // Moved out so the writer runs without holding state; isPending can then answer true
        // during a long write.
        writer = std::move(entry.writer);
        entry.writer = nullptr;
        entry.image = QImage();
    }
    if (writer)
        writer();
    {
        QMutexLocker lock(&entry.state);
        entry.written = true;
    }
    QMetaObject::invokeMethod(
        this, [this, key] { emit filesWritten(key); }, Qt::QueuedConnection);
}
