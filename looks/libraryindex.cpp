/*
 * Turns the index file into a list of maps and back, and supplies the id and file helpers that go
 * with it. Reading and writing judge a damaged file by the same parser, so what read reports as
 * empty is what write copies aside first. Entry edits change only the caller's list in memory;
 * nothing reaches the disk until that list is passed to write. No lock is taken, so callers must
 * keep one read, edit and write sequence from overlapping another.
 */
#include "libraryindex.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSaveFile>
#include <QUuid>

#include <cstdio>

namespace {

enum class IndexState { Missing, Array, Unreadable };

// Sets array only for Array and why only for Unreadable; in the other states they keep what the
// caller passed in.
IndexState readIndex(const QString &path, QJsonArray *array, QString *why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return IndexState::Missing;
    const QByteArray content = file.readAll();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(content, &error);
    // A zero-byte file fails to parse as well, so it counts as Unreadable, not Missing.
    if (error.error != QJsonParseError::NoError) {
        *why = error.errorString();
        return IndexState::Unreadable;
    }
    if (!document.isArray()) {
        *why = QStringLiteral("top level is not an array");
        return IndexState::Unreadable;
    }
    *array = document.array();
    return IndexState::Array;
}

} // namespace

QVariantList LibraryIndex::read(const QString &path, const QLoggingCategory &logCategory)
{
    QJsonArray array;
    QString why;
    const IndexState state = readIndex(path, &array, &why);
    if (state == IndexState::Unreadable) {
        qCWarning(logCategory).noquote() << "Unreadable index" << path << "(" + why + ")"
                                         << "- the library reads as empty";
    }
    QVariantList entries;
    entries.reserve(array.size());
    // An element that is not an object becomes an empty map, so rows still match positions in the
    // file.
    for (const QJsonValue &value : std::as_const(array))
        entries.append(value.toObject().toVariantMap());
    return entries;
}

void LibraryIndex::write(const QString &path, const QVariantList &entries,
                         const QLoggingCategory &logCategory)
{
    // Keep an unreadable index aside rather than writing over it.
    QJsonArray existing;
    QString why;
    if (readIndex(path, &existing, &why) == IndexState::Unreadable) {
        const QFileInfo info(path);
        // For metadata.json this gives metadata.unreadable-<time>.json. The milliseconds help keep
        // names apart, because QFile::copy refuses an existing target.
        const QString keep = info.absoluteDir().filePath(
            info.completeBaseName() + QStringLiteral(".unreadable-")
            + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss_zzz"))
            + QStringLiteral(".json"));
        if (QFile::copy(path, keep))
            qCWarning(logCategory).noquote() << "Kept the unreadable index as" << keep;
        else
            qCWarning(logCategory).noquote() << "Could not keep the unreadable index" << path;
    }

    QJsonArray array;
    for (const QVariant &entry : entries)
        array.append(QJsonObject::fromVariantMap(entry.toMap()));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(logCategory) << "saveMetadata: cannot open" << path;
        return;
    }
    file.write(QJsonDocument(array).toJson(QJsonDocument::Indented));
    // QSaveFile remembers a failed write(), so commit() then fails too and the previous index
    // stays.
    if (!file.commit())
        qCWarning(logCategory) << "saveMetadata: commit failed:" << file.errorString();
}

bool LibraryIndex::isPlainFolderName(const QString &id)
{
    return !id.isEmpty() && id != QLatin1String(".") && id != QLatin1String("..")
           && !id.contains(QLatin1Char('/')) && !id.contains(QLatin1Char('\\'))
           && !id.contains(QChar(0));
}

bool LibraryIndex::isDirectlyInside(const QString &path, const QString &folder)
{
    const QFileInfo info(path);
    // With folder /lib/f, the path /lib/f/a/../../x cleans to the parent /lib and is refused. A
    // last part of ".." needs its own test, since its parent would still compare equal. Symbolic
    // links are not resolved.
    return !info.fileName().isEmpty() && info.fileName() != QLatin1String("..")
           && QDir::cleanPath(info.absolutePath()) == QDir::cleanPath(QDir(folder).absolutePath());
}

QString LibraryIndex::generateShortId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
}

bool LibraryIndex::copyReplacing(const QString &source, const QString &target)
{
    const QFileInfo targetInfo(target);
    // Staying in the target's folder keeps the rename on one file system, and the random part
    // separates simultaneous copies.
    const QString temporary = targetInfo.absoluteDir().filePath(
        QStringLiteral(".") + targetInfo.fileName() + QStringLiteral(".") + generateShortId()
        + QStringLiteral(".part"));
    if (!QFile::copy(source, temporary)) {
        QFile::remove(temporary);
        return false;
    }
    // rename() replaces the target in one step on POSIX systems.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData())
        == 0) {
        return true;
    }
    // Reached where rename() does not replace an existing file, as on Windows; the target is
    // briefly absent between these two steps.
    if (QFile::exists(target) && !QFile::remove(target)) {
        QFile::remove(temporary);
        return false;
    }
    if (!QFile::rename(temporary, target)) {
        QFile::remove(temporary);
        return false;
    }
    return true;
}

int LibraryIndex::indexOf(const QVariantList &entries, const QString &id)
{
    if (!isPlainFolderName(id))
        return -1;
    // With duplicate ids the first row wins.
    for (int i = 0; i < entries.size(); ++i) {
        if (entries.at(i).toMap().value(QStringLiteral("id")).toString() == id)
            return i;
    }
    return -1;
}

bool LibraryIndex::renameEntry(QVariantList &entries, const QString &id, const QString &name)
{
    const int index = indexOf(entries, id);
    if (index < 0)
        return false;
    // toMap() returns a copy, so the changed map must be stored back into the list.
    QVariantMap entry = entries.at(index).toMap();
    entry.insert(QStringLiteral("name"), name);
    entries[index] = entry;
    return true;
}
