/*
 * Keeps the layout pictures of an event folder in order on disk and answers questions about one
 * layout from its JSON side file or its picture header. A layout is up to three files that belong
 * together: the PNG, its side file, and a kept original in ".originals", so renaming or deleting
 * the PNG has to carry the other two along. An upload goes through storeUpload, which marks the
 * picture pending and copies it in, and then processUpload, which analyses it and clears the mark;
 * finishInterruptedWork runs processUpload again for marks that outlived a stop. Readers that need
 * trustworthy slots go through readUsableSideFile, which may have LayoutAnalyzer rebuild the side
 * file. The functions pass nothing to each other through member data: the files and marks on disk
 * are the shared state.
 */
#include "layoutlibrary.h"

#include "apppaths.h"
#include "layoutanalyzer.h"
#include "layoutmetadata.h"
#include "printerfamily.h"
#include "layoutslog.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <exception>

namespace {

// A subfolder is enough to hide a picture from layoutFiles, which does not look below the Layouts
// folder itself.
const QLatin1String kUnsupportedFolder(".unsupported");

QString backupOf(const QString &layoutPath)
{
    return LayoutAnalyzer::backupPathFor(layoutPath);
}

// Resolves symlinks and ".." so that two spellings of one folder compare equal. Qt returns an
// empty canonical path for a folder that does not exist; the cleaned absolute path then stands in,
// so the result can still be compared.
QString canonicalFolder(const QString &folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) : canonical;
}

// For "strip.v2.png" the last dot is at index 8, so the base is "strip.v2" and the result
// "<folder>/strip.v2.json". A name without a dot is kept whole.
QString sideFileFor(const QString &folder, const QString &fileName)
{
    // The file name without its last extension, plus ".json".
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? fileName : fileName.left(dot);
    return folder + QLatin1Char('/') + base + QStringLiteral(".json");
}

// Plain read for the width and height getters: unlike readUsableSideFile it does not check the
// slots, so it cannot set off a new analysis. The path is handed out before the read, which lets a
// caller log it when the read fails. opened must not be null.
QJsonObject readSideFileForGetter(const QString &layoutPath, bool *opened, QString *sideFilePathOut)
{
    const QString sidePath = LayoutMetadata::sideFilePath(layoutPath);
    if (sideFilePathOut)
        *sideFilePathOut = sidePath;
    QJsonObject object;
    *opened = LayoutMetadata::readObject(sidePath, &object);
    return object;
}

// The picture the slots must lie in: the layout file's own size, or the side
// file's stated size when the picture cannot be read (bounded like an upload).
QSize pictureFor(const QString &localLayoutPath, const QJsonObject &object)
{
    const QSize picture = LayoutMetadata::pictureSize(localLayoutPath);
    if (picture.isValid())
        return picture;
    // A missing or non-numeric value becomes 0 and fails the test below, which ends in an invalid
    // QSize.
    const int width = object.value(QLatin1String("width")).toInt(0);
    const int height = object.value(QLatin1String("height")).toInt(0);
    // Widened to 64 bits before multiplying: 60000 x 60000 is 3.6 billion and would overflow an
    // int, slipping past the limit.
    if (width > 0 && height > 0 && qint64(width) * height <= LayoutMetadata::kMaxLayoutPixels)
        return QSize(width, height);
    return QSize();
}

} // namespace

// Accepts the event folder or its "Originals" subfolder: "/e/Party/Originals" is first cut back to
// "/e/Party", so both spellings give "/e/Party/Layouts". The folder is not created or checked
// here.
QString LayoutLibrary::layoutsDirForRawPath(const QString &rawPath)
{
    if (rawPath.trimmed().isEmpty())
        return QString(); // no event folder: never the working directory
    QDir eventDir(AppPaths::toLocalPath(rawPath));
    if (eventDir.dirName() == QLatin1String("Originals"))
        eventDir.setPath(QFileInfo(eventDir.absolutePath()).absolutePath());
    return eventDir.absoluteFilePath(QStringLiteral("Layouts"));
}

// Lists the folder's own PNG files as absolute paths, in whatever order the file system gives
// them, so callers must not depend on the order. QDir matches the filter without regard to case,
// so "A.PNG" is listed too. A missing folder gives an empty list.
QStringList LayoutLibrary::layoutFiles(const QString &layoutsDir)
{
    QDir dir(layoutsDir);
    dir.setNameFilters({QStringLiteral("*.png")});
    dir.setFilter(QDir::Files);
    dir.setSorting(QDir::Unsorted);
    QStringList paths;
    const QFileInfoList entries = dir.entryInfoList();
    for (const QFileInfo &info : entries)
        paths.append(info.absoluteFilePath());
    return paths;
}

// Has three results. False means the side file could not be read. True with isObject false means
// it was read but holds nothing usable, and out is left untouched. True with isObject true means
// out holds an object whose slots passed the check. The call can rewrite the side file, so it is
// not a pure read; out and isObject may be null.
bool LayoutLibrary::readUsableSideFile(const QString &layoutPath, QJsonObject *out, bool *isObject)
{
    const QString local = AppPaths::toLocalPath(layoutPath);
    const QString sidePath = LayoutMetadata::sideFilePathForLocal(local);
    QJsonObject object;
    bool parsed = false;
    // Cleared before the first return, so that both early exits report "no object" without setting
    // it themselves.
    if (isObject)
        *isObject = false;
    if (!LayoutMetadata::readObject(sidePath, &object, &parsed))
        return false;
    QString problem;
    // Only a parsed object has slots to check. A side file that is no JSON object skips the new
    // analysis and is reported through isObject.
    if (parsed && !LayoutMetadata::slotsLieInside(object, pictureFor(local, object), &problem)) {
        qCWarning(LayoutsLog::layoutLibrary).noquote()
            << "Layout side file refused:" << sidePath << "-" << problem
            << "- analysing the frame again";
        const LayoutAnalyzer analyzer;
        QJsonObject again;
        bool againParsed = false;
        // The order matters: the file must be rewritten before it is read back. The new content
        // has to pass the same check as the old, because a successful write alone does not show
        // that its slots fit the picture.
        if (analyzer.reanalyseSlots(local, sidePath)
            && LayoutMetadata::readObject(sidePath, &again, &againParsed) && againParsed
            && LayoutMetadata::slotsLieInside(again, pictureFor(local, again))) {
            object = again;
        } else {
            qCWarning(LayoutsLog::layoutLibrary).noquote()
                << "Layout side file stays unusable:" << sidePath;
            // Still true, with isObject left false: listLayouts then shows the layout with empty
            // metadata instead of dropping it, and layoutSlotCount uses its default.
            return true;
        }
    }
    if (isObject)
        *isObject = parsed;
    if (out && parsed)
        *out = object;
    return true;
}

// Each entry holds the file name, a file URL and the metadata map. A PNG whose side file cannot be
// read is left out, which hides a picture that has not been analysed yet. Listing can take time,
// since each side file that fails the slot check has its picture analysed again.
QVariantList LayoutLibrary::listLayouts(const QString &layoutsDir)
{
    QVariantList list;
    if (!QFileInfo(layoutsDir).isDir())
        return list;
    const QStringList files = layoutFiles(layoutsDir);
    for (const QString &png : files) {
        QJsonObject object;
        bool isObject = false;
        if (!readUsableSideFile(png, &object, &isObject))
            continue;
        QVariantMap entry;
        entry.insert(QStringLiteral("fileName"), QFileInfo(png).fileName());
        entry.insert(QStringLiteral("path"), AppPaths::toFileUrl(png));
        entry.insert(QStringLiteral("metadata"), isObject ? object.toVariantMap() : QVariantMap());
        list.append(entry);
    }
    return list;
}

// Accepts a single path component only. Both kinds of slash are refused on every platform, and
// ".." is refused anywhere, so "a..b" fails as well. A NUL character is refused because it would
// end the path early in system calls.
bool LayoutLibrary::isSafeFileName(const QString &name)
{
    if (name.trimmed().isEmpty() || name == QLatin1String("."))
        return false;
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
           && !name.contains(QLatin1String("..")) && !name.contains(QChar(0));
}

// Compares the file's parent folder with each allowed folder, both in canonical form. "Directly"
// is strict: a file in Layouts/.originals has .originals as its parent and does not match Layouts.
// Empty entries are skipped, so a folder that is not set matches nothing.
bool LayoutLibrary::isDirectlyInside(const QString &filePath, const QStringList &folders)
{
    const QString local = AppPaths::toLocalPath(filePath);
    if (local.isEmpty())
        return false;
    const QFileInfo info(local);
    const QString parent = canonicalFolder(info.absolutePath());
    for (const QString &folder : folders) {
        if (!folder.isEmpty() && canonicalFolder(folder) == parent)
            return true;
    }
    return false;
}

// Copies through QSaveFile, which writes a temporary file and puts it in place of the destination
// on commit. Until then the old destination stays whole, so a false return means it was not
// replaced. errorOut may be null.
bool LayoutLibrary::copyReplacing(const QString &source, const QString &destination,
                                  QString *errorOut)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        if (errorOut)
            *errorOut = in.errorString();
        return false;
    }
    QSaveFile out(destination);
    if (!out.open(QIODevice::WriteOnly)) {
        if (errorOut)
            *errorOut = out.errorString();
        return false;
    }
    // One mebibyte at a time, so memory use does not grow with the file size.
    constexpr qint64 kChunk = 1 << 20;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(kChunk);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            break;
        // A short write only leaves the loop; QSaveFile remembers the write error, and commit
        // below fails because of it.
        if (out.write(chunk) != chunk.size())
            break;
    }
    // A read error must be caught before commit: QSaveFile knows nothing of the source and would
    // put a truncated copy in place.
    if (in.error() != QFileDevice::NoError) {
        out.cancelWriting();
        if (errorOut)
            *errorOut = in.errorString();
        return false;
    }
    if (!out.commit()) {
        if (errorOut)
            *errorOut = out.errorString();
        return false;
    }
    return true;
}

// Brings the copy in ".originals" into line with a picture that has just been replaced.
// processLayout starts from that copy when it exists, so an outdated one would undo the upload. If
// it cannot be overwritten it is deleted, which makes the new picture the starting point. False
// means the outdated copy is still there.
bool LayoutLibrary::replaceKeptOriginal(const QString &layoutPath)
{
    const QString backup = backupOf(layoutPath);
    if (!QFileInfo::exists(backup))
        return true;
    QString error;
    if (copyReplacing(layoutPath, backup, &error)) {
        qCDebug(LayoutsLog::layoutLibrary)
            << "Replaced the kept original with the new picture:" << backup;
        return true;
    }
    qCWarning(LayoutsLog::layoutLibrary) << "Could not replace the kept original" << backup << error
                                         << "- removing it so the new picture is normalised";
    if (QFile::remove(backup))
        return true;
    qCWarning(LayoutsLog::layoutLibrary) << "Could not remove the stale original" << backup;
    return false;
}

// Takes the picture into the Layouts folder under its own file name, replacing a layout of that
// name, but does not analyse it; processUpload comes next. The source and size checks run before
// the mark is set, so a refusal there changes nothing on disk. destinationOut and errorOut must
// not be null.
bool LayoutLibrary::storeUpload(const QString &sourcePath, const QString &layoutsDir,
                                QString *destinationOut, QString *errorOut)
{
    const QString source = AppPaths::toLocalPath(sourcePath);
    const QFileInfo sourceInfo(source);
    if (source.isEmpty() || !sourceInfo.isFile()) {
        *errorOut = QStringLiteral("Source file not found: ") + source;
        return false;
    }
    // A small file can declare a huge picture: decoding it would take
    // seconds and gigabytes, so the declared size is checked first.
    QImageReader probe(source);
    // The content decides the format, so a picture with a misleading extension still gets its
    // declared size read.
    probe.setDecideFormatFromContent(true);
    const QSize declared = probe.size();
    // An invalid size means the header gave none; the upload then goes on, and processUpload
    // reports the picture as unreadable if it cannot be decoded.
    if (declared.isValid() && qint64(declared.width()) * declared.height() > kMaxLayoutPixels) {
        qCWarning(LayoutsLog::layoutLibrary)
            << "Upload refused: frame of" << declared.width() << "x" << declared.height()
            << "pixels is above the limit";
        *errorOut =
            QStringLiteral("Layout image is too large: %1 x %2 pixels (limit %3 megapixels)")
                .arg(declared.width())
                .arg(declared.height())
                .arg(kMaxLayoutPixels / 1'000'000);
        return false;
    }
    const QString destination = QDir(layoutsDir).absoluteFilePath(sourceInfo.fileName());
    *destinationOut = destination;

    // Marked before the picture changes; the upload job clears the mark once the
    // side file matches the new picture (or the picture is left for the hole punch).
    LayoutMetadata::markPending(destination);
    // Canonical paths are compared so that the same file reached through a symlink or another
    // spelling is recognised. Without this the file would be copied onto itself, and
    // replaceKeptOriginal would overwrite the kept original with the possibly already rescaled
    // layout.
    const QFileInfo destinationInfo(destination);
    if (destinationInfo.exists()
        && destinationInfo.canonicalFilePath() == sourceInfo.canonicalFilePath()) {
        // Picked from the Layouts folder itself: normalise it in place, from
        // its kept original when it has one.
        qCDebug(LayoutsLog::layoutLibrary) << "Upload source already is the layout:" << destination;
        return true;
    }

    QString copyError;
    if (!copyReplacing(source, destination, &copyError)) {
        LayoutMetadata::clearPending(destination); // the old picture is still in place
        qCWarning(LayoutsLog::layoutLibrary) << "Copy to" << destination << "failed:" << copyError;
        *errorOut = QStringLiteral("Failed to copy file to event folder");
        return false;
    }
    if (!replaceKeptOriginal(destination)) {
        // Normalising now would bring back the older picture kept aside.
        *errorOut = QStringLiteral("Failed to copy file to event folder");
        return false;
    }
    return true;
}

// Analyses a stored picture and sorts it into one of four outcomes. Only Normalised and Refused
// come from processLayout and can carry its error or warning text. The mark is cleared whatever
// the outcome, so a refused picture is not tried again at the next start.
LayoutLibrary::UploadResult LayoutLibrary::processUpload(const QString &pngPath,
                                                         const QString &sideFilePath,
                                                         const QString &resolution,
                                                         const QString &printerName)
{
    UploadResult result;
    QImageReader reader(pngPath);
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    LayoutAnalyzer analyzer;
    if (image.isNull()) {
        qCWarning(LayoutsLog::layoutLibrary)
            << "Could not read uploaded frame" << pngPath << reader.errorString();
        result.outcome = UploadOutcome::Unreadable;
    } else if (!analyzer.hasTransparentPixels(image.convertToFormat(QImage::Format_ARGB32))) {
        // Without a transparent pixel there is no photo window to detect, so processLayout is not
        // called and the picture stays as uploaded.
        result.outcome = UploadOutcome::NeedsHolePunch;
    } else {
        const bool ok = analyzer.processLayout(pngPath, sideFilePath, resolution, printerName,
                                               &result.error, &result.warning);
        result.outcome = ok ? UploadOutcome::Normalised : UploadOutcome::Refused;
    }
    // The upload has run its course: nothing is left for a restart to finish.
    LayoutMetadata::clearPending(pngPath);
    return result;
}

// Meant for pictures whose mark in ".pending" outlived a stop; each mark bears the file name of
// its layout. The returned list holds the pictures that were gone through, including refused or
// unreadable ones, but not marks whose picture no longer exists.
QStringList LayoutLibrary::finishInterruptedWork(
    const QString &layoutsDir, const QString &resolution, const QString &printerName)
{
    QStringList handled;
    const QString marks = layoutsDir + QStringLiteral("/.pending");
    if (layoutsDir.isEmpty() || !QFileInfo(marks).isDir())
        return handled;
    // Hidden files are included because a layout name that starts with a dot gives a mark that
    // starts with one.
    const QStringList names = QDir(marks).entryList(QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        const QString png = QDir(layoutsDir).absoluteFilePath(name);
        if (!QFileInfo(png).isFile()) {
            LayoutMetadata::clearPending(png);
            continue;
        }
        const QString side = LayoutMetadata::sideFilePathForLocal(png);
        qCWarning(LayoutsLog::layoutLibrary)
            << "Finishing a layout upload or normalisation that a stop interrupted:" << png;
        const UploadResult result = processUpload(png, side, resolution, printerName);
        if (result.outcome != UploadOutcome::Normalised && QFileInfo::exists(side)) {
            // The side file describes the picture this one replaced.
            QFile::remove(side);
            qCWarning(LayoutsLog::layoutLibrary)
                << "Removed the side file of the replaced picture:" << side;
        }
        LayoutMetadata::clearPending(png);
        handled << png;
    }
    // rmdir removes only an empty folder, so a mark that could not be cleared, or one added
    // meanwhile, keeps the folder.
    QDir().rmdir(marks);
    return handled;
}

// Deletes the PNG, then its side file and kept original. The return value speaks for the PNG
// alone. The folder check comes before any deletion, and errorOut must not be null.
bool LayoutLibrary::removeLayout(const QString &layoutPath, const QStringList &allowedFolders,
                                 QString *errorOut)
{
    const QString path = AppPaths::toLocalPath(layoutPath);
    if (!QFileInfo(path).isFile()) {
        *errorOut = QStringLiteral("Layout file not found: ") + path;
        return false;
    }
    if (!isDirectlyInside(path, allowedFolders)) {
        qCWarning(LayoutsLog::layoutLibrary)
            << "Refused to delete a file outside the event's Layouts"
            << "folder:" << path;
        *errorOut = QStringLiteral("Layout is not in this event's Layouts folder: ") + path;
        return false;
    }
    // The PNG goes first: when it cannot be removed the layout stays whole.
    if (!QFile::remove(path)) {
        *errorOut = QStringLiteral("Failed to delete layout file");
        return false;
    }
    const QString sidePath = LayoutMetadata::sideFilePathForLocal(path);
    if (QFileInfo::exists(sidePath))
        QFile::remove(sidePath);
    // A kept original left behind would replace a later picture of this name.
    const QString backup = backupOf(path);
    if (QFileInfo::exists(backup))
        QFile::remove(backup);
    return true;
}

// Renames the PNG first and then moves its side file and kept original to match. If the PNG cannot
// be renamed, all three keep the old name. newPathOut may be null, errorOut must not be.
bool LayoutLibrary::renameLayout(const QString &oldPath, const QString &newName,
                                 const QStringList &allowedFolders, QString *newPathOut,
                                 QString *errorOut)
{
    const QString path = AppPaths::toLocalPath(oldPath);
    const QFileInfo oldInfo(path);
    if (!oldInfo.isFile()) {
        *errorOut = QStringLiteral("Layout file not found: ") + path;
        return false;
    }
    if (!isDirectlyInside(path, allowedFolders)) {
        qCWarning(LayoutsLog::layoutLibrary)
            << "Refused to rename a file outside the event's Layouts"
            << "folder:" << path;
        *errorOut = QStringLiteral("Layout is not in this event's Layouts folder: ") + path;
        return false;
    }
    if (!isSafeFileName(newName)) {
        qCWarning(LayoutsLog::layoutLibrary) << "Refused layout name" << newName;
        *errorOut = QStringLiteral("Invalid layout name: ") + newName;
        return false;
    }
    QString fileName = newName;
    // layoutFiles lists only "*.png", so a name without the extension would drop out of the
    // library. "Gala" becomes "Gala.png", while "Gala.PNG" is kept as typed.
    if (!fileName.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        fileName += QStringLiteral(".png");
    const QString folder = oldInfo.absolutePath();
    const QString newPath = folder + QLatin1Char('/') + fileName;
    if (QFileInfo::exists(newPath)) {
        *errorOut = QStringLiteral("A layout with that name already exists");
        return false;
    }
    if (!QFile::rename(path, newPath)) {
        *errorOut = QStringLiteral("Failed to rename layout file");
        return false;
    }
    const QString oldSide = sideFileFor(folder, oldInfo.fileName());
    const QString newSide = sideFileFor(folder, fileName);
    if (QFileInfo::exists(oldSide)) {
        // QFile::rename does not overwrite, so a leftover at the new name has to go first or the
        // side file would stay behind under the old name. The kept original below is handled the
        // same way.
        if (QFileInfo::exists(newSide))
            QFile::remove(newSide); // an orphan of an earlier layout of that name
        QFile::rename(oldSide, newSide);
    }
    const QString oldBackup = backupOf(path);
    const QString newBackup = backupOf(newPath);
    if (QFileInfo::exists(newBackup))
        QFile::remove(newBackup); // stale: no layout of that name existed
    if (QFileInfo::exists(oldBackup))
        QFile::rename(oldBackup, newBackup);
    if (newPathOut)
        *newPathOut = newPath;
    return true;
}

// Gives an empty map for an empty path, an unreadable side file or one without a usable object;
// the log tells these apart. It reads through readUsableSideFile, so loading may rewrite a side
// file whose slots do not fit.
QVariantMap LayoutLibrary::loadMetadataMap(const QString &layoutPath)
{
    if (layoutPath.isEmpty()) {
        qCWarning(LayoutsLog::eventManager) << "loadLayoutMetadata: Empty layout path";
        return {};
    }
    const QString sidePath = LayoutMetadata::sideFilePath(layoutPath);
    QJsonObject object;
    bool isObject = false;
    if (!readUsableSideFile(layoutPath, &object, &isObject)) {
        qCWarning(LayoutsLog::eventManager)
            << "loadLayoutMetadata: Could not open JSON file:" << sidePath;
        return {};
    }
    if (!isObject) {
        qCWarning(LayoutsLog::eventManager)
            << "loadLayoutMetadata: Invalid JSON in file:" << sidePath;
        return {};
    }
    qCDebug(LayoutsLog::eventManager)
        << "loadLayoutMetadata: Loaded metadata with"
        << object.value(QLatin1String("slot_count")).toInt(0) << "slots";
    return object.toVariantMap();
}

// Reads the side file, changes only "qrDefault" and "dateTimeDefault", and writes the object back,
// so slots and sizes survive. A false flag deletes the stored default instead of leaving the old
// one in place.
bool LayoutLibrary::saveDefaultPositions(const QString &layoutPath, bool hasQrDefault, double qrX,
                                         double qrY, double qrSize, bool hasDtDefault, double dtX,
                                         double dtY, double dtFontSize, const QString &dtColor)
{
    if (layoutPath.isEmpty()) {
        qCWarning(LayoutsLog::eventManager) << "saveLayoutDefaultPositions: Empty layout path";
        return false;
    }
    try {
        const QString sidePath = LayoutMetadata::sideFilePath(layoutPath);
        QJsonObject object;
        bool isObject = false;
        // With no usable side file the defaults are saved into a new object. That file then has no
        // "width" or "slots", so layoutWidth gives -1 and layoutSlotCount gives 3 for it.
        if (!LayoutMetadata::readObject(sidePath, &object, &isObject) || !isObject)
            object = QJsonObject();

        if (hasQrDefault) {
            object.insert(QStringLiteral("qrDefault"),
                          QJsonObject{{QStringLiteral("x"), qrX},
                                      {QStringLiteral("y"), qrY},
                                      {QStringLiteral("size"), qrSize}});
        } else {
            object.remove(QStringLiteral("qrDefault"));
        }
        if (hasDtDefault) {
            QJsonObject dateTime{{QStringLiteral("x"), dtX},
                                 {QStringLiteral("y"), dtY},
                                 {QStringLiteral("fontSize"), dtFontSize}};
            // An empty colour is left out, so the key is absent rather than stored as an empty
            // string.
            if (!dtColor.isEmpty())
                dateTime.insert(QStringLiteral("color"), dtColor);
            object.insert(QStringLiteral("dateTimeDefault"), dateTime);
        } else {
            object.remove(QStringLiteral("dateTimeDefault"));
        }

        QString error;
        if (!LayoutMetadata::writeObject(sidePath, object, &error)) {
            qCWarning(LayoutsLog::eventManager)
                << "saveLayoutDefaultPositions: Could not write JSON file:" << sidePath << error;
            return false;
        }
        qCDebug(LayoutsLog::eventManager) << "saveLayoutDefaultPositions: Saved to" << sidePath
                                          << "hasQrDefault=" << (hasQrDefault ? "true" : "false")
                                          << "hasDtDefault=" << (hasDtDefault ? "true" : "false");
        return true;
    } catch (const std::exception &e) {
        qCWarning(LayoutsLog::eventManager) << "saveLayoutDefaultPositions: Exception:" << e.what();
        return false;
    }
}

// Takes the width from the side file, not from the picture. -1 stands for no layout, an unreadable
// side file, or a "width" that is missing or not a number; autoCutFor answers false for it.
int LayoutLibrary::layoutWidth(const QString &layoutPath)
{
    if (layoutPath.isEmpty()) {
        qCDebug(LayoutsLog::eventManager)
            << "No layout selected, defaulting width to -1 (auto_cut = false)";
        return -1;
    }
    bool opened = false;
    QString sidePath;
    const QJsonObject object = readSideFileForGetter(layoutPath, &opened, &sidePath);
    if (!opened) {
        qCWarning(LayoutsLog::eventManager)
            << "Could not open layout metadata at:" << sidePath << "- Defaulting width to -1";
        return -1;
    }
    const int width = object.value(QLatin1String("width")).toInt(-1);
    qCDebug(LayoutsLog::eventManager) << "Layout" << sidePath << "has width:" << width << "px";
    return width;
}

// Works like layoutWidth, with -1 for unknown. Each getter reads the side file by itself, so
// callers that need both values ask for the file twice.
int LayoutLibrary::layoutHeight(const QString &layoutPath)
{
    if (layoutPath.isEmpty())
        return -1;
    bool opened = false;
    QString sidePath;
    const QJsonObject object = readSideFileForGetter(layoutPath, &opened, &sidePath);
    if (!opened) {
        qCWarning(LayoutsLog::eventManager) << "Could not open layout metadata at:" << sidePath;
        return -1;
    }
    const int height = object.value(QLatin1String("height")).toInt(-1);
    qCDebug(LayoutsLog::eventManager) << "Layout" << sidePath << "has height:" << height << "px";
    return height;
}

// Counts the entries of "slots" and does not use the stored "slot_count". An empty path, an
// unreadable file or an empty array gives 3, so the result is at least 1.
int LayoutLibrary::layoutSlotCount(const QString &layoutPath)
{
    constexpr int kDefaultSlots = 3;
    if (layoutPath.isEmpty()) {
        qDebug() << "EventManager: No layout selected, using default 3 photos";
        return kDefaultSlots;
    }
    const QString sidePath = LayoutMetadata::sideFilePath(layoutPath);
    QJsonObject object;
    bool isObject = false;
    if (!readUsableSideFile(layoutPath, &object, &isObject)) {
        qWarning() << "EventManager: Could not open layout metadata at:" << sidePath
                   << "- Using default 3";
        return kDefaultSlots;
    }
    const int count = isObject ? int(object.value(QLatin1String("slots")).toArray().size()) : 0;
    qDebug() << "EventManager: Layout" << sidePath << "has" << count << "slots";
    return count < 1 ? kDefaultSlots : count;
}

// Reads the size from the picture itself, without decoding it and without the side file. 1200 x
// 1800 gives about 0.67; an empty path, or a size that is unknown or has no height, gives 1.0.
double LayoutLibrary::layoutAspect(const QString &layoutPath)
{
    if (layoutPath.isEmpty())
        return 1.0;
    QImageReader reader(AppPaths::toLocalPath(layoutPath));
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    if (size.width() >= 0 && size.height() > 0)
        return double(size.width()) / double(size.height());
    return 1.0;
}

bool LayoutLibrary::layoutIsLandscape(const QString &layoutPath)
{
    const int w = layoutWidth(layoutPath);
    const int h = layoutHeight(layoutPath);
    // Both sides must be known: a width of 1800 with an unknown height of -1 would otherwise pass
    // h < w. A square layout counts as portrait.
    const bool landscape = w > 0 && h > 0 && h < w;
    qCDebug(LayoutsLog::eventManager)
        << "Layout" << w << "x" << h << "-> Orientation:" << (landscape ? "LANDSCAPE" : "PORTRAIT");
    return landscape;
}

// Names the paper from the side file's size. Unknown sizes are caught first, which also keeps the
// division in the log line away from zero and -1.
QString LayoutLibrary::paperSizeFromLayout(const QString &layoutPath)
{
    const int w = layoutWidth(layoutPath);
    const int h = layoutHeight(layoutPath);
    if (w < 1 || h < 1) {
        qCDebug(LayoutsLog::eventManager) << "No layout dimensions, defaulting to 6x4";
        return QStringLiteral("6x4");
    }
    const QString paper = paperNameFor(w, h);
    qCDebug(LayoutsLog::eventManager)
        << "Layout" << w << "x" << h << "aspect" << double(w) / double(h) << "-> paper:" << paper;
    return paper;
}

// Decides auto cut from the shape alone, and the two printer branches disagree on purpose-made
// strips: 600 x 1800 (0.33) gives true in general but false for the QW410, while 900 x 1800 (0.5)
// gives false in general and true for the QW410. Lower bounds are exclusive and upper bounds
// inclusive. Unknown sizes give false.
bool LayoutLibrary::autoCutFor(int width, int height, PrinterFamily::Families families)
{
    if (width <= 0 || height <= 0)
        return false;
    const double aspect = double(width) / double(height);
    if (families.testFlag(PrinterFamily::Qw410))
        return aspect > 0.38 && aspect <= 0.55;
    return aspect <= 0.45 || aspect > 2.0;
}

// The upper bounds are inclusive and tested from narrow to wide. 600 x 1800 (0.33) is "2x6", 1200
// x 1800 (0.67) and a square (1.0) are "4x6", and 1800 x 1200 (1.5) is "6x4", which is also the
// answer for unknown sizes.
QString LayoutLibrary::paperNameFor(int width, int height)
{
    if (width < 1 || height < 1)
        return QStringLiteral("6x4");
    const double aspect = double(width) / double(height);
    if (aspect <= 0.45)
        return QStringLiteral("2x6");
    if (aspect <= 1.1)
        return QStringLiteral("4x6");
    return QStringLiteral("6x4");
}

// For the QW410 only shapes wider than 2:1 are set aside and the rest are scaled. For other
// printers the band above 0.38 up to 0.58 is set aside: 800 x 1600 (0.5) goes, 600 x 1800 (0.33)
// stays. Keep does not mean untouched, since reprocessEventLayouts still normalises such a layout.
LayoutLibrary::ReprocessAction LayoutLibrary::reprocessActionFor(double aspect,
                                                                 PrinterFamily::Families families)
{
    if (families.testFlag(PrinterFamily::Qw410))
        return aspect > 2.0 ? ReprocessAction::SetAside : ReprocessAction::ScaleForQw410;
    return (aspect > 0.38 && aspect <= 0.58) ? ReprocessAction::SetAside : ReprocessAction::Keep;
}

QString LayoutLibrary::actionLabel(ReprocessAction action)
{
    switch (action) {
    case ReprocessAction::Keep:
        return QStringLiteral("→ KEEP");
    case ReprocessAction::ScaleForQw410:
        return QStringLiteral("→ SCALE(QW410)");
    case ReprocessAction::SetAside:
        break;
    }
    return QStringLiteral("→ SET ASIDE");
}

// Moves the PNG and its side file into ".unsupported" and returns the picture's new path. An empty
// result means the picture was not moved.
QString LayoutLibrary::setAsideLayout(const QString &pngPath)
{
    const QFileInfo info(pngPath);
    const QString asideDir = info.absolutePath() + QLatin1Char('/') + kUnsupportedFolder;
    if (!QDir().mkpath(asideDir))
        return QString();
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix();
    QString target = asideDir + QLatin1Char('/') + info.fileName();
    // Finds a free name so that a picture set aside earlier is not overwritten: "a.png", then
    // "a_1.png", then "a_2.png".
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = QStringLiteral("%1/%2_%3.%4").arg(asideDir, base).arg(n).arg(suffix);
    if (!QFile::rename(pngPath, target))
        return QString();
    // The side file takes its name from the target, so "a_1.png" gets the side file that belongs
    // to "a_1.png". A failure here is only logged, because the picture has already moved.
    const QString side = LayoutMetadata::sideFilePathForLocal(info.absoluteFilePath());
    if (QFileInfo::exists(side)) {
        const QString targetSide = LayoutMetadata::sideFilePathForLocal(target);
        if (!QFile::rename(side, targetSide))
            qCWarning(LayoutsLog::eventManager)
                << "reprocessLayoutForEvent: side file stayed at" << side;
    }
    return target;
}

// Works in two passes: the first decodes each picture and picks its action, the second moves or
// normalises files. The folder is thus listed in full before anything in it changes. hadLayouts
// tells an event without readable pictures from one where every layout failed.
LayoutLibrary::EventReprocessResult LayoutLibrary::reprocessEventLayouts(
    int eventId, const QString &layoutsDir, const QString &resolution, const QString &printerName)
{
    struct Item
    {
        QString pngPath;
        QString fileName;
        ReprocessAction action;
    };

    EventReprocessResult result;
    result.eventId = eventId;
    result.families = PrinterFamily::of(printerName);

    QList<Item> items;
    const QStringList files = layoutFiles(layoutsDir);
    for (const QString &png : files) {
        QImageReader reader(png);
        reader.setDecideFormatFromContent(true);
        const QImage image = reader.read();
        if (image.isNull())
            continue; // unreadable: neither normalised nor moved
        const double aspect = image.height() >= 1 ? double(image.width()) / double(image.height())
                                                  : 0.0;
        const ReprocessAction action = reprocessActionFor(aspect, result.families);
        const QString fileName = QFileInfo(png).fileName();
        qCDebug(LayoutsLog::eventManager).noquote()
            << "reprocessLayoutForEvent: layout" << fileName
            << "aspect=" + QString::number(aspect, 'f', 2) << actionLabel(action);
        items.append({png, fileName, action});
    }
    if (items.isEmpty()) {
        qCDebug(LayoutsLog::eventManager)
            << "reprocessLayoutForEvent: no layouts found for event" << eventId;
        return result;
    }
    result.hadLayouts = true;
    qCDebug(LayoutsLog::eventManager) << "reprocessLayoutForEvent: event" << eventId << items.size()
                                      << "layouts, printer=" << printerName;

    LayoutAnalyzer analyzer;
    for (const Item &item : items) {
        if (item.action == ReprocessAction::SetAside) {
            // The file is kept out of the library instead of being deleted:
            // another printer may print it again.
            const QString moved = setAsideLayout(item.pngPath);
            if (moved.isEmpty()) {
                qCWarning(LayoutsLog::eventManager)
                    << "reprocessLayoutForEvent: could not set aside" << item.fileName
                    << "- it stays in the library";
                // A layout that should be set aside but could not be moved is not normalised
                // either.
                continue;
            }
            // Records the path the picture had in the library, not its new one, so a caller can
            // match it against paths it already holds.
            result.setAside.append(item.pngPath);
            qCWarning(LayoutsLog::eventManager)
                << "reprocessLayoutForEvent: set aside" << item.fileName
                << "(this printer cannot print its shape); moved to" << moved;
            continue;
        }
        // The printer name is passed on only for the QW410 action. Kept layouts get an empty name,
        // so their paper is chosen without regard to the printer family.
        const QString hint = item.action == ReprocessAction::ScaleForQw410 ? printerName
                                                                           : QString();
        if (analyzer.processLayout(item.pngPath, LayoutMetadata::sideFilePathForLocal(item.pngPath),
                                   resolution, hint)) {
            ++result.processed;
            qCDebug(LayoutsLog::eventManager)
                << "reprocessLayoutForEvent: processed" << item.fileName;
        } else {
            qCWarning(LayoutsLog::eventManager)
                << "reprocessLayoutForEvent: failed" << item.fileName;
        }
    }
    return result;
}

// Normalises every item for the given printer; unlike reprocessEventLayouts it sets nothing aside.
int LayoutLibrary::reprocessAll(const QList<AllLayoutsItem> &items, const QString &resolution,
                                const QString &printerName,
                                const std::function<void(int, int, const QString &)> &progress)
{
    LayoutAnalyzer analyzer;
    int successes = 0;
    const int total = int(items.size());
    for (const AllLayoutsItem &item : items) {
        if (analyzer.processLayout(item.pngPath, item.sideFilePath, resolution, printerName))
            ++successes;
        // Called after failures too, and its first number counts successes, not position: with
        // three items of which the second fails, it reports 1, 1 and 2 of 3.
        if (progress)
            progress(successes, total, item.fileName);
    }
    return successes;
}
