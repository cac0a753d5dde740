/*
 * Keeps sticker folders and their JSON index in step. Each change reads the whole index, edits the
 * list, writes it back and then emits stickersChanged, so a handler that calls getStickers() reads
 * the saved state. No list is held between calls, and overlapping changes would overwrite each
 * other's index.
 */
#include "stickermanager.h"

#include "apppaths.h"
#include "libraryindex.h"
#include "lookslog.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {


} // namespace

StickerManager::StickerManager(QObject *parent)
    : StickerManager(QDir(AppPaths::instance().appDir()).filePath(QStringLiteral("stickers")),
                     parent)
{
}

// The path is made absolute once, so a later change of the working directory does not move the
// library.
StickerManager::StickerManager(const QString &stickersDir, QObject *parent)
    : QObject(parent)
    , m_stickersDir(QDir(stickersDir).absolutePath())
{
    QDir().mkpath(m_stickersDir);
}

QString StickerManager::metadataPath() const
{
    return QDir(m_stickersDir).filePath(QStringLiteral("metadata.json"));
}

QVariantList StickerManager::loadMetadata() const
{
    return LibraryIndex::read(metadataPath(), LooksLog::stickerManager());
}

void StickerManager::saveMetadata(const QVariantList &entries) const
{
    LibraryIndex::write(metadataPath(), entries, LooksLog::stickerManager());
}

QString StickerManager::generateShortId()
{
    return LibraryIndex::generateShortId();
}

int StickerManager::findEntry(const QVariantList &entries, const QString &stickerId) const
{
    return LibraryIndex::indexOf(entries, stickerId);
}

QVariantList StickerManager::getStickers() const
{
    return loadMetadata();
}

bool StickerManager::importStickers(const QStringList &paths)
{
    QVariantList entries = loadMetadata();
    bool imported = false;
    for (const QString &source : paths) {
        // An unusable path is skipped and the rest of the batch goes on.
        if (source.isEmpty() || !QFile::exists(source))
            continue;
        const QString id = generateShortId();
        const QString folder = QDir(m_stickersDir).filePath(id);
        QDir().mkpath(folder);
        const QFileInfo info(source);
        // A source without a suffix is stored as "sticker.png", whatever it contains.
        const QString suffix = info.suffix().isEmpty() ? QStringLiteral("png") : info.suffix();
        const QString target = QDir(folder).filePath(QStringLiteral("sticker.") + suffix);
        // The suffix comes from the source's name, so the target is checked to lie in the new
        // folder before anything is copied.
        if (!LibraryIndex::isDirectlyInside(target, folder) || !QFile::copy(source, target)) {
            qCWarning(LooksLog::stickerManager) << "Failed to copy" << source;
            continue;
        }
        QVariantMap entry;
        entry.insert(QStringLiteral("id"), id);
        // baseName() stops at the first dot: "cat.v2.png" is named "cat" and keeps the suffix
        // "png".
        entry.insert(QStringLiteral("name"), info.baseName());
        entry.insert(QStringLiteral("path"), QDir::fromNativeSeparators(target));
        entries.append(entry);
        imported = true;
    }
    // One write and one signal cover the whole batch.
    if (imported) {
        saveMetadata(entries);
        emit stickersChanged();
    }
    return imported;
}

bool StickerManager::renameSticker(const QString &stickerId, const QString &newName)
{
    QVariantList entries = loadMetadata();
    // When renameEntry() refuses, nothing is written and no signal goes out.
    if (!LibraryIndex::renameEntry(entries, stickerId, newName))
        return false;
    saveMetadata(entries);
    emit stickersChanged();
    return true;
}

bool StickerManager::deleteSticker(const QString &stickerId)
{
    QVariantList entries = loadMetadata();
    const int index = findEntry(entries, stickerId);
    if (index < 0)
        return false;
    // The lookup comes first so that only an id found in the index becomes a path for recursive
    // removal.
    QDir(QDir(m_stickersDir).filePath(stickerId)).removeRecursively();
    entries.removeAt(index);
    saveMetadata(entries);
    emit stickersChanged();
    return true;
}
