#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QVariantList>

// The JSON index shared by the filter and sticker libraries: an array of
// objects written indented (four spaces, keys in ascending order).
//
// Reading never fails: a missing file is an empty library; a file that is
// not a JSON array is logged and also reads as empty. Writing goes through
// QSaveFile, so an interrupted write leaves the previous index in place, and
// an index that could not be read is first kept aside as
// "<name>.unreadable-<time>.json" so that the operator's entries are not lost.
class LibraryIndex
{
public:
    // Lines are logged in the caller's category, so they carry its tag.
    static QVariantList read(const QString &path, const QLoggingCategory &logCategory);
    static void write(const QString &path, const QVariantList &entries,
                      const QLoggingCategory &logCategory);

    // Row of the entry with this id; -1 when none, or when the id is not one
    // plain folder name (so no id from a hand-edited index reaches outside).
    static int indexOf(const QVariantList &entries, const QString &id);
    // Gives the entry with this id a new display name; false when none.
    static bool renameEntry(QVariantList &entries, const QString &id, const QString &name);

    // True when id names one plain folder (not "", ".", "..", no separators).
    static bool isPlainFolderName(const QString &id);
    // True when path names a file directly inside folder (a suffix taken from
    // an outside file name cannot lead elsewhere).
    static bool isDirectlyInside(const QString &path, const QString &folder);
    // The first 8 characters of a new random UUID: 8 lower-case hex digits.
    static QString generateShortId();
    // Copies source to target through a temporary file in the target's
    // folder; the target is replaced only once the copy is complete.
    static bool copyReplacing(const QString &source, const QString &target);
};
