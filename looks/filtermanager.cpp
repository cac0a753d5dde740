/*
 * Keeps a library of colour filters on disk, one folder per filter beside a JSON index, and
 * applies their tables to images on the global thread pool. A library change reads the index,
 * edits it in memory, writes it back and then emits filtersChanged; no copy is held between calls.
 * Background tasks share one generation counter: a newer request or a cancel raises it, and a task
 * whose number no longer matches gives up. Tasks have to be started through startTask, because the
 * destructor waits on the count kept there.
 */
#include "filtermanager.h"

#include "apppaths.h"
#include "libraryindex.h"
#include "lut3d.h"
#include "lutcache.h"
#include "lutpixelmapper.h"
#include "lookslog.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QThread>
#include <QThreadPool>
#include <QUrl>

namespace {

// The table has this name in every filter folder, whatever the source was called; the id in the
// folder name tells the filters apart.
const char kCubeFileName[] = "filter.cube";

} // namespace

FilterManager::FilterManager(QObject *parent)
    : FilterManager(QDir(AppPaths::instance().appDir()).filePath(QStringLiteral("filters")), parent)
{
}

FilterManager::FilterManager(const QString &filtersDir, QObject *parent)
    : QObject(parent)
    , m_filtersDir(QDir(filtersDir).absolutePath())
{
    // Creates missing parent folders too and does nothing if the folder exists.
    QDir().mkpath(m_filtersDir);
}

FilterManager::~FilterManager()
{
    // Every running task becomes stale and returns at its next checkpoint.
    ++m_generation;
    // Tasks use members through their captured this, so none may be left when destruction goes on.
    // Tasks still queued in the pool are counted as well, so the wait also covers their start.
    while (m_runningTasks.load() > 0)
        QThread::msleep(2);
}

void FilterManager::startTask(std::function<void()> work)
{
    // Raised before queueing, not inside the task; otherwise the destructor could see zero while a
    // task is still waiting for a thread.
    ++m_runningTasks;
    QThreadPool::globalInstance()->start([this, work = std::move(work)] {
        work();
        // Has to stay the last use of this: once the count reaches zero the destructor may finish
        // and the object is gone.
        --m_runningTasks;
    });
}

// ---- library ----

QString FilterManager::metadataPath() const
{
    return QDir(m_filtersDir).filePath(QStringLiteral("metadata.json"));
}

QVariantList FilterManager::loadMetadata() const
{
    return LibraryIndex::read(metadataPath(), LooksLog::filterManager());
}

void FilterManager::saveMetadata(const QVariantList &entries) const
{
    LibraryIndex::write(metadataPath(), entries, LooksLog::filterManager());
}

QString FilterManager::generateShortId()
{
    return LibraryIndex::generateShortId();
}

QString FilterManager::filterFolder(const QString &filterId) const
{
    return QDir(m_filtersDir).filePath(filterId);
}

int FilterManager::findEntry(const QVariantList &entries, const QString &filterId) const
{
    return LibraryIndex::indexOf(entries, filterId);
}

QVariantList FilterManager::getFilters() const
{
    return loadMetadata();
}

QVariantList FilterManager::getFavoriteFilters() const
{
    QVariantList favourites;
    const QVariantList entries = loadMetadata();
    for (const QVariant &entry : entries) {
        // A mark counts when it is a real boolean; a string "true" or a number 1 does not.
        // toggleFilterFavorite applies the same test, so both agree on what a favourite is.
        const QVariant mark = entry.toMap().value(QStringLiteral("favorite"));
        if (mark.typeId() == QMetaType::Bool && mark.toBool())
            favourites.append(entry);
    }
    return favourites;
}

// Unusable sources are skipped, so true means that at least one file came in, not that all did. A
// path listed twice gives two filters. The index is written once, after the loop.
bool FilterManager::importFilters(const QStringList &cubePaths)
{
    QVariantList entries = loadMetadata();
    bool imported = false;
    for (const QString &source : cubePaths) {
        if (source.isEmpty() || !QFile::exists(source))
            continue;
        const QString id = generateShortId();
        const QString folder = filterFolder(id);
        QDir().mkpath(folder);
        const QString target = QDir(folder).filePath(QLatin1String(kCubeFileName));
        // QFile::copy does not overwrite, so an existing table under this path is left alone and
        // the copy fails.
        if (!QFile::copy(source, target)) {
            qCWarning(LooksLog::filterManager) << "Failed to copy" << source;
            continue;
        }
        QVariantMap entry;
        entry.insert(QStringLiteral("id"), id);
        // baseName stops at the first dot: "warm.v2.cube" is listed as "warm".
        entry.insert(QStringLiteral("name"), QFileInfo(source).baseName());
        entry.insert(QStringLiteral("cubePath"), target);
        entry.insert(QStringLiteral("thumbnailPath"), QString());
        entries.append(entry);
        imported = true;
    }
    if (imported) {
        saveMetadata(entries);
        emit filtersChanged();
    }
    return imported;
}

bool FilterManager::renameFilter(const QString &filterId, const QString &newName)
{
    QVariantList entries = loadMetadata();
    if (!LibraryIndex::renameEntry(entries, filterId, newName))
        return false;
    saveMetadata(entries);
    emit filtersChanged();
    return true;
}

bool FilterManager::deleteFilter(const QString &filterId)
{
    QVariantList entries = loadMetadata();
    // The lookup comes before the removal so that just an id listed in the index leads to a
    // recursive delete. An empty id, for example, would make filterFolder name the library folder
    // itself.
    const int index = findEntry(entries, filterId);
    if (index < 0)
        return false;
    QDir(filterFolder(filterId)).removeRecursively();
    entries.removeAt(index);
    saveMetadata(entries);
    emit filtersChanged();
    return true;
}

bool FilterManager::setFilterThumbnail(const QString &filterId, const QString &imagePath)
{
    QVariantList entries = loadMetadata();
    const int index = findEntry(entries, filterId);
    if (index < 0)
        return false;
    // The file is copied byte for byte, but it has to be a picture the
    // filter page can show.
    QImageReader reader(imagePath);
    if (!reader.canRead()) {
        qCWarning(LooksLog::filterManager)
            << "setFilterThumbnail: not a readable image:" << imagePath << reader.errorString();
        return false;
    }
    const QString folder = filterFolder(filterId);
    QDir().mkpath(folder);
    // The thumbnail keeps the suffix of its source, so a new picture of another type gets another
    // file name and the old file has to be removed separately below.
    const QString target =
        QDir(folder).filePath(QStringLiteral("thumbnail.") + QFileInfo(imagePath).suffix());
    if (!LibraryIndex::isDirectlyInside(target, folder)
        || !LibraryIndex::copyReplacing(imagePath, target)) {
        qCWarning(LooksLog::filterManager)
            << "setFilterThumbnail: cannot copy" << imagePath << "to" << target;
        return false;
    }
    QVariantMap entry = entries.at(index).toMap();
    // Removal waits until the copy has succeeded. When old and new have the same suffix, previous
    // equals target and already holds the new picture, so deleting it would lose the thumbnail
    // just set.
    const QString previous = entry.value(QStringLiteral("thumbnailPath")).toString();
    // Only a thumbnail inside this filter's own folder is ever deleted.
    if (!previous.isEmpty() && previous != target
        && QFileInfo(previous).absolutePath() == QFileInfo(target).absolutePath()) {
        QFile::remove(previous);
    }
    entry.insert(QStringLiteral("thumbnailPath"), target);
    entries[index] = entry;
    saveMetadata(entries);
    emit filtersChanged();
    return true;
}

bool FilterManager::replaceFilterFile(const QString &filterId, const QString &newCubePath)
{
    QVariantList entries = loadMetadata();
    const int index = findEntry(entries, filterId);
    if (index < 0)
        return false;
    const QString folder = filterFolder(filterId);
    QDir().mkpath(folder);
    const QString target = QDir(folder).filePath(QLatin1String(kCubeFileName));
    // Tests for a regular file, so a folder is refused as well as a missing path. On failure the
    // index stays as it was and no signal is sent.
    if (newCubePath.isEmpty() || !QFileInfo(newCubePath).isFile()
        || !LibraryIndex::copyReplacing(newCubePath, target)) {
        qCWarning(LooksLog::filterManager) << "replaceFilterFile: cannot copy" << newCubePath;
        return false;
    }
    // Id, name, favourite mark and thumbnail stay. The path is written again so that an entry
    // naming some other file points to the copy in the library from here on.
    QVariantMap entry = entries.at(index).toMap();
    entry.insert(QStringLiteral("cubePath"), target);
    entries[index] = entry;
    saveMetadata(entries);
    emit filtersChanged();
    return true;
}

// Returns the new state, not success: false means either that the mark was taken off or that the
// id is unknown. A filter without a mark counts as not favourite, so its first toggle gives true.
bool FilterManager::toggleFilterFavorite(const QString &filterId)
{
    QVariantList entries = loadMetadata();
    const int index = findEntry(entries, filterId);
    if (index < 0)
        return false;
    QVariantMap entry = entries.at(index).toMap();
    const QVariant mark = entry.value(QStringLiteral("favorite"));
    const bool favourite = !(mark.typeId() == QMetaType::Bool && mark.toBool());
    entry.insert(QStringLiteral("favorite"), favourite);
    entries[index] = entry;
    saveMetadata(entries);
    emit filtersChanged();
    return favourite;
}

// Gives an empty string for an unknown id and for an entry without a path, so callers test for
// empty and then for the file. The index is read from disk on the calling thread.
QString FilterManager::cubePathFor(const QString &filterId) const
{
    const QVariantList entries = loadMetadata();
    const int index = findEntry(entries, filterId);
    if (index < 0)
        return QString();
    return entries.at(index).toMap().value(QStringLiteral("cubePath")).toString();
}

QString FilterManager::toLocalPath(const QString &urlOrPath)
{
    if (urlOrPath.startsWith(QLatin1String("file:///"))
        || urlOrPath.startsWith(QLatin1String("file://"))) {
        return QUrl(urlOrPath, QUrl::TolerantMode).toLocalFile();
    }
    return urlOrPath;
}

// ---- table application ----

QString FilterManager::applyLutToStrip(const QString &inputPath, const LUT3D &lut, float intensity,
                                       const QString &outputPath)
{
    QImage image(inputPath);
    if (image.isNull()) {
        qCWarning(LooksLog::filterManager) << "applyLutToStrip: cannot load" << inputPath;
        return QString();
    }
    // mapRow works in place on QRgb values, so the lines must hold 32-bit ARGB pixels.
    if (image.format() != QImage::Format_ARGB32)
        image.convertTo(QImage::Format_ARGB32);
    const LutPixelMapper mapper(lut, intensity);
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y)
        mapper.mapRow(reinterpret_cast<QRgb *>(image.scanLine(y)), width);

    // An older file goes before saving and a partial one after a failed save, so a failed save
    // leaves nothing under this name.
    QFile::remove(outputPath);
    if (!image.save(outputPath, "JPG", 95)) {
        qCWarning(LooksLog::filterManager) << "applyLutToStrip: cannot save to" << outputPath;
        QFile::remove(outputPath);
        return QString();
    }
    return outputPath;
}

// ---- single-image filter ----

void FilterManager::applyFilterAsync(const QString &imagePath, const QString &filterId,
                                     const QString &layoutPath)
{
    const QString cubePath = cubePathFor(filterId);
    if (cubePath.isEmpty() || !QFile::exists(cubePath)) {
        qCWarning(LooksLog::filterManager) << "Cube not found for filter:" << filterId;
        // Hands back the original path, so the receiver still has a picture to show.
        emit filterApplyComplete(false, imagePath);
        return;
    }
    // Raised after the table check, so a request for a missing filter does not cancel work already
    // running. The composition request does the opposite and raises it first.
    const int generation = ++m_generation;
    startTask([this, imagePath, cubePath, layoutPath, generation] {
        applyFilterTask(imagePath, cubePath, layoutPath, generation);
    });
}

void FilterManager::cancelPendingFilter()
{
    // Queued and running tasks see the change at their next check and end without a signal, so a
    // receiver must not wait for an answer after cancelling.
    ++m_generation;
}

void FilterManager::applyFilterTask(const QString &imagePath, const QString &cubePath,
                                    const QString &layoutPath, int generation)
{
    if (!isCurrent(generation))
        return;
    const QString result = applyFilterSync(imagePath, cubePath, layoutPath, generation, 1.0f);
    // An empty result stands for failure as well as cancellation. This check sorts out the
    // cancelled runs, so they are not reported as failures.
    if (!isCurrent(generation))
        return;
    if (!result.isEmpty())
        emit filterApplyComplete(true, result);
    else
        emit filterApplyComplete(false, imagePath);
}

QString FilterManager::applyFilterSync(const QString &imagePath, const QString &cubePath,
                                       const QString &layoutPath, int generation, float intensity)
{
    const QString localImage = toLocalPath(imagePath);
    const QString localLayout = toLocalPath(layoutPath);
    QImage image(localImage);
    if (image.isNull()) {
        qCWarning(LooksLog::filterManager) << "Cannot load image:" << localImage;
        return QString();
    }
    if (image.format() != QImage::Format_ARGB32)
        image.convertTo(QImage::Format_ARGB32);

    const std::shared_ptr<const LUT3D> table = LutCache::instance().load(cubePath);
    if (!table)
        return QString();

    // The unfiltered pixels are kept just when there is a layout to restore them under, which
    // saves a second full image otherwise.
    QImage untouched;
    if (!localLayout.isEmpty() && QFile::exists(localLayout))
        untouched = image.copy();

    const LutPixelMapper mapper(*table, intensity);
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        // Checked on each row, so a superseded run stops within one row instead of finishing the
        // image.
        if (!isCurrent(generation)) {
            qCDebug(LooksLog::filterManager) << "applyFilterSync: cancelled at row" << y;
            return QString();
        }
        mapper.mapRow(reinterpret_cast<QRgb *>(image.scanLine(y)), width);
    }

    if (!untouched.isNull()) {
        QImage frame(localLayout);
        if (!frame.isNull()) {
            // The layout is stretched to the image size and serves as a mask: its alpha says how
            // much of the unfiltered picture comes back, and its colours are not used. Opaque
            // frame parts keep their own colours, while transparent windows keep the filter. If it
            // cannot be loaded, the whole image stays filtered.
            frame = frame.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < image.height(); ++y) {
                QRgb *filtered = reinterpret_cast<QRgb *>(image.scanLine(y));
                const QRgb *original = reinterpret_cast<const QRgb *>(untouched.constScanLine(y));
                const QRgb *mask = reinterpret_cast<const QRgb *>(frame.constScanLine(y));
                for (int x = 0; x < width; ++x) {
                    const int a = qAlpha(mask[x]);
                    if (a == 0)
                        continue;
                    if (a == 255) {
                        filtered[x] = original[x];
                        continue;
                    }
                    const QRgb o = original[x];
                    const QRgb f = filtered[x];
                    // The weights add up to 255, so the result stays in range without clamping.
                    // With alpha 128, original 200 and filtered 100 the sum is 25600 + 12700 =
                    // 38300, which gives 150.
                    const int r = (qRed(o) * a + qRed(f) * (255 - a)) / 255;
                    const int g = (qGreen(o) * a + qGreen(f) * (255 - a)) / 255;
                    const int b = (qBlue(o) * a + qBlue(f) * (255 - a)) / 255;
                    filtered[x] = qRgba(r, g, b, qAlpha(f));
                }
            }
        }
    }

    const QFileInfo info(localImage);
    // The name is cut at its first dot and the suffix taken from the last: "shot.v2.png" becomes
    // "shot_filtered.png". It lies beside the source, and filtering the same image again
    // overwrites it.
    const QString output =
        info.absoluteDir().filePath(info.fileName().section(QLatin1Char('.'), 0, 0)
                                    + QStringLiteral("_filtered.") + info.suffix());
    // With a null format Qt picks the file type from the suffix, so the result has the type of the
    // source.
    if (image.save(output, nullptr, 95)) {
        qCDebug(LooksLog::filterManager) << "Filter applied:" << output;
        return output;
    }
    qCWarning(LooksLog::filterManager) << "Failed to save filtered image:" << output;
    return QString();
}
