#pragma once

#include "basestripcachekey.h"

#include <QColor>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>

struct LUT3D;

// The operators' library of colour filters (".cube" tables under
// <application dir>/filters, indexed by filters/metadata.json) and the
// filtered previews built from it: a whole composed strip with per-photo
// retouching, or one test shot.
//
// Lives on the GUI thread; library operations run there and read the index
// from disk each time. Preview requests run on the global worker pool. Every
// request (and every cancel) raises the generation; a task whose generation
// is no longer current stops at its next checkpoint without a signal.
class FilterManager : public QObject
{
    Q_OBJECT
public:
    explicit FilterManager(QObject *parent = nullptr);
    // Library in a folder of the caller's choosing (tests).
    explicit FilterManager(const QString &filtersDir, QObject *parent = nullptr);
    // Makes every running task stale, then waits for them to finish.
    ~FilterManager() override;

    // ---- library ----
    // Every entry of the index, in library order.
    Q_INVOKABLE QVariantList getFilters() const;
    // Entries marked favourite, in library order.
    Q_INVOKABLE QVariantList getFavoriteFilters() const;
    // Copies each existing ".cube" file into the library; true when one was added.
    Q_INVOKABLE bool importFilters(const QStringList &cubePaths);
    Q_INVOKABLE bool renameFilter(const QString &filterId, const QString &newName);
    // Removes the filter's folder and its entry.
    Q_INVOKABLE bool deleteFilter(const QString &filterId);
    // Copies an image in as the filter's thumbnail.
    Q_INVOKABLE bool setFilterThumbnail(const QString &filterId, const QString &imagePath);
    // Copies a new ".cube" file over the filter's table.
    Q_INVOKABLE bool replaceFilterFile(const QString &filterId, const QString &newCubePath);
    // Flips the favourite mark; returns the new state.
    Q_INVOKABLE bool toggleFilterFavorite(const QString &filterId);

    // ---- filtered previews ----
    // Composes the strip (reusing the cached base strip when its parameters
    // match), then applies the filter; reports through filterApplyComplete.
    Q_INVOKABLE void applyFilterToCompositionAsync(
        const QStringList &photoPaths, const QString &filterId, const QString &layoutPath,
        const QVariantList &transforms, bool autoCut, const QString &printerHint,
        float intensity = 1.0f, bool beautyEnabled = false, float beautyIntensity = 0.7f,
        float brightness = 0.0f, const QStringList &skinColors = QStringList(),
        float brighten = 0.0f, float whiten = 0.0f, float beautySharpness = 0.5f);
    // Filters one image (keeping the layout frame's opaque parts unfiltered).
    Q_INVOKABLE void applyFilterAsync(const QString &imagePath, const QString &filterId,
                                      const QString &layoutPath = QString());
    // Makes every running preview task stale.
    Q_INVOKABLE void cancelPendingFilter();

    // Recolours an image file through a table and writes a JPEG (quality 95).
    // Returns outputPath, or "" on failure.
    static QString applyLutToStrip(const QString &inputPath, const LUT3D &lut, float intensity,
                                   const QString &outputPath);
    // "file:///" or "file://" URLs to local paths; other texts unchanged.
    static QString toLocalPath(const QString &urlOrPath);

    // The settings of the per-photo step of a composition request.
    struct PhotoAdjustments
    {
        bool smoothing = false;
        float beautyIntensity = 0.0f;
        float beautySharpness = 0.5f;
        bool lightening = false;
        float brighten = 0.0f;
        bool whitening = false;
        float whiten = 0.0f;
        bool brightnessOn = false;
        float brightness = 0.0f;
        QList<QColor> skinColors; // parsed; unparseable texts dropped

        bool any() const { return smoothing || lightening || whitening || brightnessOn; }
    };
    // The callable the compositor runs on every photo cut to its slot.
    static std::function<void(QImage &)> perPhotoAdjust(const PhotoAdjustments &adjustments);

    QString filtersDir() const { return m_filtersDir; }
    QString metadataPath() const;
    QVariantList loadMetadata() const;
    void saveMetadata(const QVariantList &entries) const;
    static QString generateShortId();

    int generation() const { return m_generation.load(); }

signals:
    void filtersChanged();
    // outputPath: the finished image (plain local path) on success; on failure
    // "" for a composition and the caller's imagePath for a single image.
    void filterApplyComplete(bool success, const QString &outputPath);

private:
    struct CompositionJob;

    int findEntry(const QVariantList &entries, const QString &filterId) const;
    QString cubePathFor(const QString &filterId) const;
    QString filterFolder(const QString &filterId) const;

    void compositionTask(const CompositionJob &job);
    void applyFilterTask(const QString &imagePath, const QString &cubePath,
                         const QString &layoutPath, int generation);
    QString applyFilterSync(const QString &imagePath, const QString &cubePath,
                            const QString &layoutPath, int generation, float intensity);
    bool isCurrent(int generation) const { return m_generation.load() == generation; }
    // Runs work on the global pool, counted so the destructor can wait for it.
    void startTask(std::function<void()> work);

    QString m_filtersDir;

    // Guards m_cacheKey and m_cachedStripPath; held only while comparing or
    // storing, never while composing, filtering or emitting.
    QMutex m_cacheMutex;
    BaseStripCacheKey m_cacheKey;
    QString m_cachedStripPath;

    std::atomic<int> m_generation{0};
    std::atomic<int> m_runningTasks{0};
};
