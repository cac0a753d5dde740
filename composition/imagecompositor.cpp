#include "imagecompositor.h"

#include "apppaths.h"
#include "datetimeoverlay.h"
#include "imagefiles.h"
#include "jpegslotdecoder.h"
#include "papersize.h"
#include "cachebudget.h"
#include "pixelbufferpool.h"
#include "printerfamily.h"
#include "sheetjpegwriter.h"
#include "compositionlog.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QImageReader>
#include <QMutex>
#include <QPainter>
#include <QThreadPool>
#include <QTransform>
#include <QVariantMap>
#include <QVector>
#include <QWaitCondition>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

namespace {

// Lines that carry no tag go out in Qt's default category, as a plain
// qWarning() would write them.
const QLoggingCategory &untagged()
{
    return *QLoggingCategory::defaultCategory();
}

// A transform within these bounds is the identity: the cover crop is used.
constexpr double kIdentityScale = 1.001;
constexpr double kIdentityShift = 0.001;
// The decode budget: the slot times the zoom times this headroom.
constexpr double kDecodeHeadroom = 1.3;
// fitOrPad keeps the cover crop up to this relative aspect difference.
constexpr double kPadAspectTolerance = 0.05;
// Upscale factors at or below this are not worth a resample.
constexpr double kMinUpscale = 1.01;
// QW410 framing: total margins across and down for a portrait picture.
constexpr int kQw410MarginX = 30;
constexpr int kQw410MarginY = 20;
// Offset of the line between the two cells of a stacked two-up sheet.
constexpr int kStackedOffset = 84;

int px(double v)
{
    return ImageFiles::roundPixels(v);
}

// Canvases are filled with an opaque colour before anything is drawn, so they
// never hold transparency: 32-bit RGB keeps the same pixels as ARGB32 while
// scaling, blending and JPEG encoding skip the straight-alpha conversions.
QImage opaqueCanvas(const QSize &size, const QColor &fill)
{
    QImage canvas = PixelBufferPool::image(
        size, fill.alpha() == 255 ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    canvas.fill(fill);
    return canvas;
}

// A rectangle of a 32-bit picture as a picture of its own, sharing the pixels
// (no copy); valid while `image` lives. Other depths are copied.
QImage cropView(const QImage &image, const QRect &rect)
{
    if (image.depth() != 32 || rect == image.rect())
        return rect == image.rect() ? image : image.copy(rect);
    const uchar *start = image.constBits() + rect.y() * image.bytesPerLine() + rect.x() * 4;
    return QImage(start, rect.width(), rect.height(), image.bytesPerLine(), image.format());
}

// The centred window of a w x h picture that has the target's aspect.
QRect coverRect(int w, int h, int tw, int th)
{
    const double ta = double(tw) / double(th);
    if (double(w) / double(h) > ta) {
        const int cw = std::min(w, px(ta * h));
        return QRect((w - cw) / 2, 0, cw, h);
    }
    const int ch = std::min(h, px(w / ta));
    return QRect(0, (h - ch) / 2, w, ch);
}

// True when fitOrPad takes the cover crop for this strip and cell; else it
// pads, and *diff holds the relative aspect difference.
bool fitsByCover(const QSize &strip, const QSize &cell, bool vertical, double *diff)
{
    const int sw = strip.width();
    const int sh = strip.height();
    const int tw = cell.width();
    const int th = cell.height();
    const bool larger = vertical ? th > sh : tw > sw;
    if (!larger)
        return true;
    const double sa = sh == 0 ? 0.0 : double(sw) / double(sh);
    const double ta = th == 0 ? 0.0 : double(tw) / double(th);
    *diff = (th >= 1 && ta > 0.0) ? std::fabs(sa - ta) / ta : 1.0;
    return *diff <= kPadAspectTolerance;
}

struct Transform
{
    double scale = 1.0;
    double tx = 0.0;
    double ty = 0.0;

    bool isIdentity() const
    {
        return scale <= kIdentityScale && std::fabs(tx) <= kIdentityShift
               && std::fabs(ty) <= kIdentityShift;
    }
};

double mapNumber(const QVariantMap &map, const char *key, double fallback)
{
    return map.value(QLatin1String(key), fallback).toDouble();
}

Transform transformAt(const QVariantList &transforms, int index)
{
    Transform t;
    if (index < transforms.size()) {
        const QVariantMap map = transforms.at(index).toMap();
        t.scale = mapNumber(map, "scale", 1.0);
        t.tx = mapNumber(map, "tx", 0.0);
        t.ty = mapNumber(map, "ty", 0.0);
    }
    return t;
}

// One slot that receives a photo.
struct SlotWork
{
    int index = 0;
    QString path;
    QRect rect;
    Transform transform;
};

// Slots that receive a photo; each slot rectangle is scaled by factor when
// factor > 1 (each side rounded on its own).
QVector<SlotWork> slotWork(const QStringList &photoPaths, const QVariantList &slotList,
                           const QVariantList &transforms, double factor)
{
    QVector<SlotWork> work;
    for (int i = 0; i < slotList.size(); ++i) {
        if (i >= photoPaths.size() || photoPaths.at(i).isEmpty())
            continue;
        const QVariantMap slot = slotList.at(i).toMap();
        int x = slot.value(QStringLiteral("x")).toInt();
        int y = slot.value(QStringLiteral("y")).toInt();
        int w = slot.value(QStringLiteral("width")).toInt();
        int h = slot.value(QStringLiteral("height")).toInt();
        if (factor > 1.0) {
            x = px(x * factor);
            y = px(y * factor);
            w = px(w * factor);
            h = px(h * factor);
        }
        SlotWork item;
        item.index = i;
        item.path = photoPaths.at(i);
        item.rect = QRect(x, y, w, h);
        item.transform = transformAt(transforms, i);
        work.append(item);
    }
    return work;
}

QImage preparePhoto(const SlotWork &work)
{
    // A camera JPEG is decoded by libjpeg-turbo at the DCT scale that covers the decode budget
    // and cropped and scaled once to the slot; anything else goes through Qt's reader.
    QImage photo;
    const QSize slotSize = work.rect.size();
    if (slotSize.width() > 0 && slotSize.height() > 0) {
        const double zoom = std::isfinite(work.transform.scale)
                                ? std::max(work.transform.scale, 1.0)
                                : 1.0;
        photo = JpegSlotDecoder::decodeCovering(
            work.path, QSize(px(slotSize.width() * zoom * kDecodeHeadroom),
                             px(slotSize.height() * zoom * kDecodeHeadroom)));
    }
    if (photo.isNull())
        photo = ImageCompositor::loadPhotoScaled(work.path, slotSize, work.transform.scale);
    if (photo.isNull())
        return QImage();
    if (work.transform.isIdentity())
        return ImageCompositor::coverCropScale(photo, work.rect.size());
    return ImageCompositor::transformCrop(photo, work.rect.size(), work.transform.scale,
                                          work.transform.tx, work.transform.ty);
}

// Decodes and crops every photo on the global pool (the calling thread
// helps), so a four-slot sheet decodes its camera photos in parallel.
QVector<QImage> preparePhotos(const QVector<SlotWork> &work)
{
    if (work.size() <= 1) {
        QVector<QImage> out;
        for (const SlotWork &item : work)
            out.append(preparePhoto(item));
        return out;
    }
    return QtConcurrent::blockingMapped<QVector<QImage>>(QThreadPool::globalInstance(), work,
                                                         preparePhoto);
}

// Draws the prepared photos in slot order; the hook runs here, on the
// calling thread. failText starts the warning for a photo that failed.
void drawPhotos(QPainter &painter, const QVector<SlotWork> &work, const QVector<QImage> &photos,
                const ImageCompositor::PhotoHook &hook, const QLoggingCategory &log,
                const char *failText, QStringList *failedPhotos)
{
    for (int i = 0; i < work.size(); ++i) {
        QImage photo = photos.value(i);
        if (photo.isNull()) {
            qCWarning(log).noquote() << failText << work.at(i).path;
            if (failedPhotos)
                failedPhotos->append(work.at(i).path);
            continue;
        }
        if (hook)
            hook(photo);
        painter.drawImage(work.at(i).rect, photo);
    }
}

// Logs each photo that could not be decoded and lists it; true when any failed.
bool collectFailures(const QVector<SlotWork> &work, const QVector<QImage> &photos,
                     const QLoggingCategory &log, const char *failText, QStringList *failedPhotos)
{
    bool failed = false;
    for (int i = 0; i < work.size(); ++i) {
        if (!photos.value(i).isNull())
            continue;
        qCWarning(log).noquote() << failText << work.at(i).path;
        failedPhotos->append(work.at(i).path);
        failed = true;
    }
    return failed;
}

QImage whiteCanvas(const QSize &size)
{
    return opaqueCanvas(size, QColor(Qt::white));
}

// Runs one decode of the layout picture on the pool while the photos decode.
QImage decodeLayout(const QString &path, const QSize &scaledTo)
{
    ImageFiles::ensureAllocationLimit();
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    QImage image = reader.read();
    if (image.isNull())
        return image;
    // Premultiplied: the form the painter and the smooth scaler work in;
    // converted in place, without a second copy of the layout.
    const QImage::Format format = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                          : QImage::Format_RGB32;
    image = std::move(image).convertToFormat(format);
    if (scaledTo.isValid() && scaledTo != image.size())
        image = image.scaled(scaledTo, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

// Every session of an event composes over the same layout file, so decoded
// (and enlarged) layouts are kept, keyed by path, size on disk and
// modification time: a re-processed layout is a new entry. Pictures are
// shared read-only between threads (implicit sharing never detaches them).
constexpr qint64 kLayoutCacheBytes = 192LL * 1024 * 1024;
constexpr qint64 kLayoutCacheEntryBytes = 64LL * 1024 * 1024;

// The kept layouts, most recently used first. Made once and never destroyed, as the other
// caches in the memory budget.
struct LayoutCache
{
    QMutex mutex;
    QList<QPair<QString, QImage>> entries; // guarded by mutex
};

qint64 layoutBytes(const QList<QPair<QString, QImage>> &entries)
{
    qint64 total = 0;
    for (const auto &entry : entries)
        total += entry.second.sizeInBytes();
    return total;
}

LayoutCache &layoutCache();

// Drops the least recently used layouts until `bytes` went.
void shedLayouts(qint64 bytes)
{
    QList<QPair<QString, QImage>> dropped; // released after the lock
    LayoutCache &cache = layoutCache();
    QMutexLocker lock(&cache.mutex);
    while (bytes > 0 && !cache.entries.isEmpty()) {
        bytes -= cache.entries.constLast().second.sizeInBytes();
        dropped.append(cache.entries.takeLast());
    }
    lock.unlock();
}

LayoutCache &layoutCache()
{
    static LayoutCache *const instance = [] {
        auto *cache = new LayoutCache;
        CacheBudget::shared().attach(
            CacheBudget::Layouts,
            [] {
                LayoutCache &c = layoutCache();
                QMutexLocker lock(&c.mutex);
                return layoutBytes(c.entries);
            },
            shedLayouts);
        return cache;
    }();
    return *instance;
}

QImage loadLayoutImage(const QString &path, const QSize &scaledTo = QSize())
{
    LayoutCache &cache = layoutCache();
    QMutex &mutex = cache.mutex;
    QList<QPair<QString, QImage>> &entries = cache.entries;
    const QFileInfo info(path);
    const QString key = QStringLiteral("%1|%2|%3|%4x%5")
                            .arg(info.absoluteFilePath())
                            .arg(info.size())
                            .arg(info.lastModified().toMSecsSinceEpoch())
                            .arg(scaledTo.width())
                            .arg(scaledTo.height());
    {
        QMutexLocker lock(&mutex);
        for (int i = 0; i < entries.size(); ++i) {
            if (entries.at(i).first == key) {
                entries.move(i, 0);
                return entries.first().second;
            }
        }
    }
    const QImage image = decodeLayout(path, scaledTo);
    if (image.isNull() || image.sizeInBytes() > kLayoutCacheEntryBytes)
        return image;
    QList<QPair<QString, QImage>> dropped; // released after the lock
    {
        QMutexLocker lock(&mutex);
        entries.prepend(qMakePair(key, image));
        qint64 total = 0;
        for (int i = 0; i < entries.size(); ++i) {
            total += entries.at(i).second.sizeInBytes();
            if (total > kLayoutCacheBytes) {
                while (entries.size() > i)
                    dropped.append(entries.takeLast());
                break;
            }
        }
    }
    dropped.clear();
    CacheBudget::shared().grew(CacheBudget::Layouts);
    return image;
}

// What a two-up sheet draws: each cell either straight from the strip (a cover crop scaled by
// no less than half, with the painter's bilinear filter: the same picture without a resampled
// copy of the whole strip) or from a fitted copy; equal cells of a strip drawn straight show
// the same picture, so the second is a copy of the first's rows.
struct TwoUpCell
{
    QRect rect;
    QRect crop;    // in the strip, when drawn straight from it
    QImage fitted; // otherwise
};

struct TwoUpPlan
{
    QRect first;
    QRect second;
    QVector<TwoUpCell> cells;
    bool copySecond = false;
    // Opaque pictures over both cells leave no pixel of the sheet to the white ground.
    bool coversSheet = false;
};

// Rows per band of a two-up sheet: small enough to spread over the pool and to start the
// encoder early, large enough that a band's painter set-up does not count.
constexpr int kTwoUpBandRows = 128;

TwoUpPlan planTwoUp(const QImage &strip, int sheetWidth, int sheetHeight, bool vertical, int offset)
{
    TwoUpPlan plan;
    if (vertical) {
        const int split = sheetHeight / 2 - offset;
        plan.first = QRect(0, 0, sheetWidth, split);
        plan.second = QRect(0, split, sheetWidth, sheetHeight - split);
    } else {
        const int split = sheetWidth / 2 - offset;
        plan.first = QRect(0, 0, split, sheetHeight);
        plan.second = QRect(split, 0, sheetWidth - split, sheetHeight);
    }
    QImage fitted;
    double diff = 0.0;
    bool firstDrawnDirect = false;
    for (const QRect &cell : {plan.first, plan.second}) {
        if (cell.isEmpty())
            continue;
        if (cell == plan.second && firstDrawnDirect && cell.size() == plan.first.size())
            break; // copied from the first cell
        const QRect crop = strip.isNull() ? QRect()
                                          : coverRect(strip.width(), strip.height(), cell.width(),
                                                      cell.height());
        if (!crop.isEmpty() && fitsByCover(strip.size(), cell.size(), vertical, &diff)
            && cell.width() * 2 >= crop.width() && cell.height() * 2 >= crop.height()) {
            plan.cells.append(TwoUpCell{cell, crop, QImage()});
            firstDrawnDirect = cell == plan.first;
            continue;
        }
        if (fitted.size() != cell.size()) // equal cells share one fitting
            fitted = ImageCompositor::fitOrPad(strip, cell.size(), vertical);
        plan.cells.append(TwoUpCell{cell, QRect(), fitted});
    }
    plan.copySecond = firstDrawnDirect && plan.second.size() == plan.first.size()
                      && !plan.second.isEmpty();
    const int drawnCells = int(plan.cells.size()) + (plan.copySecond ? 1 : 0);
    plan.coversSheet = !strip.isNull() && !strip.hasAlphaChannel() && !plan.first.isEmpty()
                       && !plan.second.isEmpty() && drawnCells == 2;
    for (const TwoUpCell &cell : plan.cells) {
        if (cell.crop.isEmpty() && (cell.fitted.isNull() || cell.fitted.hasAlphaChannel()))
            plan.coversSheet = false;
    }
    return plan;
}

// The pixels of a sheet being built, taken once before the bands start (QImage::bits() is
// not for several threads at once).
struct SheetPixels
{
    uchar *bits = nullptr;
    int width = 0;
    qsizetype stride = 0;
    QImage::Format format = QImage::Format_RGB32;

    explicit SheetPixels(QImage &sheet)
        : bits(sheet.bits())
        , width(sheet.width())
        , stride(sheet.bytesPerLine())
        , format(sheet.format())
    {
    }
};

// Paints rows y0..y1 (y1 excluded) of the sheet: the painter works on those rows only, shifted
// so that every cell lands where a painter on the whole sheet puts it.
void paintTwoUpRows(const TwoUpPlan &plan, const QImage &strip, const SheetPixels &sheet, int y0,
                    int y1)
{
    if (y1 <= y0)
        return;
    QImage band(sheet.bits + y0 * sheet.stride, sheet.width, y1 - y0, sheet.stride, sheet.format);
    // White where the cells leave the ground showing; opaque cells over the whole sheet write
    // every pixel, so the band is written once, not twice.
    if (!plan.coversSheet)
        band.fill(QColor(Qt::white));
    const QRect rows(0, y0, sheet.width, y1 - y0);
    QPainter painter(&band);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.translate(0, -y0);
    for (const TwoUpCell &cell : plan.cells) {
        if (!cell.rect.intersects(rows))
            continue;
        if (cell.fitted.isNull())
            painter.drawImage(cell.rect, strip, cell.crop);
        else
            painter.drawImage(cell.rect, cell.fitted);
    }
    painter.end();
    if (!plan.copySecond)
        return;
    // Equal cells show the same picture: copy the rows of the first.
    const QRect &first = plan.first;
    const QRect &second = plan.second;
    for (int row = 0; row < first.height(); ++row) {
        const int to = second.y() + row;
        if (to < y0 || to >= y1)
            continue;
        std::memcpy(sheet.bits + to * sheet.stride + second.x() * 4,
                    sheet.bits + (first.y() + row) * sheet.stride + first.x() * 4,
                    size_t(first.width()) * 4);
    }
}

// Shared by the three cut-sheet file builders: strip from photos + layout.
// Returns a null image (after logging) when the layout cannot be used.
QImage renderStripForFile(const QLoggingCategory &log, const char *prefix,
                          const QStringList &photoPaths, const QString &layoutPath,
                          const QVariantList &slotList, const QVariantList &transforms,
                          QImage *layoutOut, QStringList *failedPhotos)
{
    if (layoutPath.isEmpty() || slotList.isEmpty()) {
        qCWarning(log).noquote() << QString::fromLatin1(prefix)
                                        + QStringLiteral(": Missing overlay or slot metadata");
        return QImage();
    }
    QFuture<QImage> layoutFuture = QtConcurrent::run(QThreadPool::globalInstance(), [layoutPath]() {
        return loadLayoutImage(layoutPath);
    });
    const QVector<SlotWork> work = slotWork(photoPaths, slotList, transforms, 1.0);
    const QVector<QImage> photos = preparePhotos(work);
    if (collectFailures(work, photos, CompositionLog::imageCompositor(),
                        "renderStrip: Failed to load photo:", failedPhotos)) {
        layoutFuture.waitForFinished(); // no sheet is built from an incomplete set
        return QImage();
    }
    const QImage layout = layoutFuture.result();
    if (layout.isNull()) {
        qCWarning(log).noquote() << QString::fromLatin1(prefix)
                                        + QStringLiteral(": Failed to load overlay:")
                                 << layoutPath;
        return QImage();
    }
    if (layoutOut)
        *layoutOut = layout;
    // Every photo is there (checked above) and no hook runs: the strip is painted in bands of
    // rows on the pool, each band white, its part of the photos, the layout over them.
    QImage canvas = PixelBufferPool::image(layout.size(), QImage::Format_RGB32);
    if (canvas.isNull())
        return canvas;
    const SheetPixels pixels(canvas);
    const int height = canvas.height();
    QVector<int> index((height + kTwoUpBandRows - 1) / kTwoUpBandRows);
    std::iota(index.begin(), index.end(), 0);
    QtConcurrent::blockingMap(QThreadPool::globalInstance(), index, [&](const int &i) {
        const int y0 = i * kTwoUpBandRows;
        const int y1 = std::min(height, y0 + kTwoUpBandRows);
        QImage band(pixels.bits + y0 * pixels.stride, pixels.width, y1 - y0, pixels.stride,
                    pixels.format);
        band.fill(QColor(Qt::white));
        const QRect rows(0, y0, pixels.width, y1 - y0);
        QPainter painter(&band);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        painter.translate(0, -y0);
        for (int p = 0; p < work.size(); ++p) {
            if (work.at(p).rect.intersects(rows))
                painter.drawImage(work.at(p).rect, photos.at(p));
        }
        painter.drawImage(0, 0, layout);
        painter.end();
    });
    return canvas;
}

// A session photo that cannot be read must not turn into a sheet with a
// blank window that is then printed as if all went well.
bool refuseMissingPhotos(const QLoggingCategory &log, const QString &prefix,
                         const QStringList &failedPhotos)
{
    if (failedPhotos.isEmpty())
        return false;
    qCWarning(log).noquote() << prefix + QStringLiteral(": Unreadable photo(s), nothing written:")
                             << failedPhotos.join(QStringLiteral(", "));
    return true;
}

bool ensureOutputFolder(const QString &outputPath, QString *error)
{
    return AppPaths::ensureDirectory(QFileInfo(outputPath).absolutePath(), error);
}

bool writeSheet(const QLoggingCategory &log, const QString &prefix, const QImage &sheet,
                const QString &outputPath, const char *savedText)
{
    QString error;
    if (!ensureOutputFolder(outputPath, &error)) {
        qCCritical(log).noquote() << prefix + QStringLiteral(": Failed to create output dir:")
                                  << error;
        return false;
    }
    // Opaque sheets go to libjpeg as they are in memory, in bands on the pool: the pixels of
    // Qt's writer without its per-row conversion, on several threads.
    const bool written =
        SheetJpegWriter::accepts(sheet.format())
            ? SheetJpegWriter::writeInBands(sheet, outputPath, ImageCompositor::kJpegQuality)
            : ImageFiles::writeImage(sheet, outputPath, "JPG", ImageCompositor::kJpegQuality);
    if (!written) {
        qCWarning(log).noquote() << prefix + QStringLiteral(": Failed to save:") << outputPath;
        return false;
    }
    qCDebug(log).noquote() << savedText << outputPath;
    return true;
}

// Bands of a sheet claimed in order by whoever is free: pool helpers, and the thread that
// writes the file when the next band it needs has not been started. Nobody waits for a band
// that no running thread has claimed, so the build finishes even when the pool is full.
class BandSchedule
{
public:
    explicit BandSchedule(int bands)
        : m_done(size_t(bands), false)
        , m_count(bands)
    {
    }

    int claim()
    {
        const int band = m_next.fetch_add(1);
        return band < m_count ? band : -1;
    }
    void finished(int band)
    {
        QMutexLocker lock(&m_mutex);
        m_done[size_t(band)] = true;
        m_changed.wakeAll();
    }
    bool isDone(int band)
    {
        QMutexLocker lock(&m_mutex);
        return m_done[size_t(band)];
    }
    void waitFor(int band)
    {
        QMutexLocker lock(&m_mutex);
        while (!m_done[size_t(band)])
            m_changed.wait(&m_mutex);
    }

private:
    QMutex m_mutex;
    QWaitCondition m_changed;
    std::vector<bool> m_done;
    std::atomic<int> m_next{0};
    const int m_count;
};

// A side-by-side two-up sheet built in bands on the pool, each band painted and encoded by the
// thread that takes it, while the calling thread joins the encoded bands into the file in
// order (see SheetJpegWriter's banded form): the same pixels as composeTwoUp followed by
// writeSheet, with the build and the encode spread over the pool.
bool writeTwoUpSheet(const QLoggingCategory &log, const QString &prefix, const QImage &strip,
                     int sheetWidth, int sheetHeight, const QString &outputPath,
                     const char *savedText)
{
    constexpr int rows = SheetJpegWriter::kBandRows;
    struct Work
    {
        TwoUpPlan plan;
        QImage strip;
        QImage sheet;
        std::unique_ptr<SheetPixels> pixels;
        std::unique_ptr<BandSchedule> schedule;
        std::vector<QByteArray> encoded;
        int bands = 0;
        int height = 0;
        void paint(int band)
        {
            paintTwoUpRows(plan, strip, *pixels, band * rows, std::min(height, (band + 1) * rows));
            encoded[size_t(band)] = SheetJpegWriter::encodeBand(sheet, band * rows,
                                                                ImageCompositor::kJpegQuality);
            schedule->finished(band);
        }
    };
    auto work = std::make_shared<Work>();
    work->plan = planTwoUp(strip, sheetWidth, sheetHeight, false, 0);
    work->strip = strip;
    work->sheet = PixelBufferPool::image(QSize(sheetWidth, sheetHeight), QImage::Format_RGB32);
    if (work->sheet.isNull())
        return writeSheet(log, prefix, work->sheet, outputPath, savedText); // logs the failure
    work->pixels = std::make_unique<SheetPixels>(work->sheet);
    work->height = sheetHeight;
    work->bands = (sheetHeight + rows - 1) / rows;
    work->encoded.resize(size_t(work->bands));
    work->schedule = std::make_unique<BandSchedule>(work->bands);

    QString error;
    if (!ensureOutputFolder(outputPath, &error)) {
        qCCritical(log).noquote() << prefix + QStringLiteral(": Failed to create output dir:")
                                  << error;
        return false;
    }
    // Helpers hold the shared work, so one that starts late finds no band and leaves.
    QThreadPool *pool = QThreadPool::globalInstance();
    const int helpers = std::min(work->bands, std::max(pool->maxThreadCount() - 1, 1));
    for (int i = 0; i < helpers; ++i) {
        pool->start([work]() {
            for (int band = work->schedule->claim(); band >= 0; band = work->schedule->claim())
                work->paint(band);
        });
    }
    SheetJpegWriter writer(outputPath, ImageCompositor::kJpegQuality);
    bool ok = writer.begin(work->sheet);
    for (int band = 0; band < work->bands; ++band) {
        while (!work->schedule->isDone(band)) {
            const int mine = work->schedule->claim();
            if (mine < 0) {
                work->schedule->waitFor(band);
                break;
            }
            work->paint(mine);
        }
        if (ok)
            ok = writer.appendBand(work->encoded[size_t(band)]);
        work->encoded[size_t(band)] = QByteArray();
    }
    if (!ok || !writer.finish()) {
        qCWarning(log).noquote() << prefix + QStringLiteral(": Failed to save:") << outputPath;
        return false;
    }
    qCDebug(log).noquote() << savedText << outputPath;
    return true;
}

} // namespace

ImageCompositor::ImageCompositor(QObject *parent)
    : QObject(parent)
{
}

QImage ImageCompositor::renderStrip(const QStringList &photoPaths, const QImage &layout,
                                    const QVariantList &slotList, const QVariantList &transforms,
                                    QStringList *failedPhotos)
{
    if (layout.isNull())
        return QImage();
    QImage canvas = whiteCanvas(layout.size());
    const QVector<SlotWork> work = slotWork(photoPaths, slotList, transforms, 1.0);
    const QVector<QImage> photos = preparePhotos(work);
    QPainter painter(&canvas);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    drawPhotos(painter, work, photos, PhotoHook(), CompositionLog::imageCompositor(),
               "renderStrip: Failed to load photo:", failedPhotos);
    painter.drawImage(0, 0, layout);
    painter.end();
    return canvas;
}

QImage ImageCompositor::loadPhotoScaled(const QString &path, const QSize &slotSize, double zoom)
{
    ImageFiles::ensureAllocationLimit();
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    const QSize full = reader.size();
    if (!full.isValid() || slotSize.width() <= 0 || slotSize.height() <= 0)
        return ImageFiles::read(path);
    const double z = std::isfinite(zoom) ? std::max(zoom, 1.0) : 1.0;
    const int maxW = px(slotSize.width() * z * kDecodeHeadroom);
    const int maxH = px(slotSize.height() * z * kDecodeHeadroom);
    if (full.width() > maxW || full.height() > maxH) {
        reader.setScaledSize(full.scaled(maxW, maxH, Qt::KeepAspectRatioByExpanding));
        const QImage image = reader.read();
        if (image.isNull())
            return ImageFiles::read(path);
        return image;
    }
    return reader.read();
}

QImage ImageCompositor::coverCropScale(const QImage &image, const QSize &target)
{
    const int tw = target.width();
    const int th = target.height();
    if (image.isNull() || tw < 1 || th < 1)
        return image;
    const QRect crop = coverRect(image.width(), image.height(), tw, th);
    return cropView(image, crop).scaled(tw, th, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage ImageCompositor::transformCrop(const QImage &image, const QSize &target, double scale,
                                      double tx, double ty)
{
    const int tw = target.width();
    const int th = target.height();
    if (image.isNull() || tw < 1 || th < 1)
        return image;
    // Producers never send these, but a broken map must not reach the int
    // conversions below.
    if (!std::isfinite(scale) || scale <= 0.0)
        scale = 1.0;
    if (!std::isfinite(tx))
        tx = 0.0;
    if (!std::isfinite(ty))
        ty = 0.0;
    const int w = image.width();
    const int h = image.height();
    const double k = std::max(double(tw) / w, double(th) / h);
    const double cw0 = tw / (k * scale);
    const double ch0 = th / (k * scale);
    int x = w == 1 ? 0 : std::clamp(px(w / 2.0 - tx * cw0 - cw0 / 2.0), 0, w - 1);
    int y = h == 1 ? 0 : std::clamp(px(h / 2.0 - ty * ch0 - ch0 / 2.0), 0, h - 1);
    int cw = std::min(px(cw0), w - x);
    int ch = std::min(px(ch0), h - y);
    if (cw < 1 || ch < 1)
        return image;
    const double ta = double(tw) / double(th);
    const double ca = double(cw) / double(ch);
    if (std::fabs(ca - ta) > 0.001) {
        if (ca > ta) {
            cw = std::min(px(ch * ta), w - x);
            if (cw < 1)
                return image;
        } else {
            ch = std::min(px(cw / ta), h - y);
            if (ch < 1)
                return image;
        }
    }
    return cropView(image, QRect(x, y, cw, ch))
        .scaled(tw, th, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

double ImageCompositor::upscaleFactor(const QSize &layoutSize, const QString &printerHint,
                                      double oversample)
{
    const QSize paper = PaperSize::detect(layoutSize, QStringLiteral("600dpi"), printerHint);
    if (paper.width() <= 0 || paper.height() <= 0 || layoutSize.width() <= 0
        || layoutSize.height() <= 0)
        return 1.0;
    const double f = std::min(paper.width() * oversample / layoutSize.width(),
                              paper.height() * oversample / layoutSize.height());
    return f > kMinUpscale ? f : 1.0;
}

QColor ImageCompositor::detectBackgroundColor(const QImage &image)
{
    if (image.isNull())
        return QColor(Qt::white);
    const int w = image.width();
    const int h = image.height();
    const QPoint probes[] = {
        {w / 2, 0}, {w / 2, h - 1}, {0, h / 2},     {w - 1, h / 2}, {0, 0},
        {w - 1, 0}, {0, h - 1},     {w - 1, h - 1}, {w / 2, h / 2},
    };
    for (const QPoint &p : probes) {
        const QRgb rgb = image.pixel(p);
        if (qAlpha(rgb) >= 128)
            return QColor(qRed(rgb), qGreen(rgb), qBlue(rgb));
    }
    return QColor(Qt::white);
}

QImage ImageCompositor::fitOrPad(const QImage &strip, const QSize &cell, bool vertical)
{
    const int sw = strip.width();
    const int sh = strip.height();
    const int tw = cell.width();
    const int th = cell.height();
    double diff = 0.0;
    if (fitsByCover(strip.size(), cell, vertical, &diff))
        return coverCropScale(strip, cell);

    qCWarning(CompositionLog::imageCompositor).noquote()
        << "fitOrPad: aspect lệch quá 5% (diff=" << QString::number(100.0 * diff, 'f', 1)
        << "%) — strip=" << sw << "x" << sh << "target=" << tw << "x" << th
        << "→ giữ nguyên strip + tô màu nền, không phóng to "
           "(cần xem lại layout này)";
    QImage padded = opaqueCanvas(cell, detectBackgroundColor(strip));
    QPainter painter(&padded);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage((tw - sw) / 2, (th - sh) / 2, strip);
    painter.end();
    return padded;
}

QImage ImageCompositor::composeSideBySide(const QImage &strip, const QColor &background,
                                          int leftBand, int rightBand, int verticalBand)
{
    const int w = strip.width();
    const int h = strip.height();
    if (w <= 0 || h <= 0)
        return QImage();
    const double s = std::min(double(w - leftBand - rightBand) / w,
                              double(h - 2 * verticalBand) / h);
    const int dw = px(w * s);
    const int dh = px(h * s);
    const int ox = (w - leftBand - rightBand - dw) / 2;
    const int oy = (h - 2 * verticalBand - dh) / 2;
    QImage sheet = opaqueCanvas(QSize(2 * w, h), background);
    QPainter painter(&sheet);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(leftBand + ox, verticalBand + oy, dw, dh), strip);
    painter.drawImage(QRect(w + rightBand + ox, verticalBand + oy, dw, dh), strip);
    painter.end();
    return sheet;
}

QImage ImageCompositor::composeTwoUp(const QImage &strip, int sheetWidth, int sheetHeight,
                                     bool vertical, int offset)
{
    const TwoUpPlan plan = planTwoUp(strip, sheetWidth, sheetHeight, vertical, offset);
    QImage sheet = PixelBufferPool::image(QSize(sheetWidth, sheetHeight), QImage::Format_RGB32);
    if (sheet.isNull())
        return sheet;
    // Bands of rows on the pool; a band that copies rows of the other cell waits for the rest.
    const int rows = plan.copySecond && vertical ? sheetHeight : kTwoUpBandRows;
    const int bands = (sheetHeight + rows - 1) / rows;
    const SheetPixels pixels(sheet);
    QVector<int> index(bands);
    std::iota(index.begin(), index.end(), 0);
    QtConcurrent::blockingMap(QThreadPool::globalInstance(), index, [&](const int &band) {
        paintTwoUpRows(plan, strip, pixels, band * rows, std::min(sheetHeight, (band + 1) * rows));
    });
    return sheet;
}

QImage ImageCompositor::composeThreeUpRotated(const QImage &strip)
{
    const int w = strip.width();
    const int h = strip.height();
    if (w <= 0 || h <= 0)
        return QImage();
    const int column = (3 * w - 50) / 3;
    const double s = std::min(double(h - 40) / h, double(column) / w);
    const int dw = px(w * s);
    const int dh = px(h * s);
    const int ox = (column - dw) / 2;
    const int oy = ((h - 40) - dh) / 2;
    QImage canvas = opaqueCanvas(QSize(3 * w, h), detectBackgroundColor(strip));
    QPainter painter(&canvas);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const int y = 20 + oy;
    for (const int x : {20 + ox, column + 25 + ox, (3 * w - 20 - column) + ox})
        painter.drawImage(QRect(x, y, dw, dh), strip);
    painter.end();
    QTransform quarterTurn;
    quarterTurn.rotate(90);
    return canvas.transformed(quarterTurn, Qt::SmoothTransformation);
}

QSize ImageCompositor::printStripSize(const QSize &strip, PrinterFamily::Families families)
{
    if (strip.width() < 1 || strip.height() < 1)
        return strip;
    const bool qw410 = families.testFlag(PrinterFamily::Qw410);
    const double aspect = double(strip.width()) / double(strip.height());
    if (qw410 || aspect > 2.0) {
        const QSize paper = PaperSize::detect(strip, QStringLiteral("600dpi"),
                                              qw410 ? QStringLiteral("QW410") : QString());
        if (paper.width() > 0 && paper.height() > 0
            && (strip.width() > paper.width() || strip.height() > paper.height()))
            return paper;
        return strip;
    }
    // Side by side on 2480 x 3688: each half shows the strip cover-cropped.
    const QSize half(kSheetWidth4x6 / 2, kSheetHeight4x6);
    const double scale = std::max(double(half.width()) / strip.width(),
                                  double(half.height()) / strip.height());
    if (scale >= 1.0)
        return strip;
    return QSize(std::max(half.width(), px(strip.width() * scale)),
                 std::max(half.height(), px(strip.height() * scale)));
}

double ImageCompositor::cutSheetBand(const QSize &strip, PrinterFamily::Families families)
{
    if (families.testFlag(PrinterFamily::Qw410) || strip.width() < 1 || strip.height() < 1
        || double(strip.width()) / double(strip.height()) <= 2.0)
        return 0.0;
    const QSize print = printStripSize(strip, families);
    // The upper cell is kStackedOffset rows shorter than the strip and shows
    // it cover-cropped, so half of them go at its top and half at its bottom.
    return (kStackedOffset / 2) / double(print.height());
}

bool ImageCompositor::printsAsStrip(const QSize &image, PrinterFamily::Families families)
{
    if (image.width() < 1 || image.height() < 1)
        return false;
    const double aspect = double(image.width()) / double(image.height());
    if (families.testFlag(PrinterFamily::Qw410))
        return aspect > 0.38 && aspect <= 0.58;
    return aspect <= 0.45 || aspect > 2.0;
}

QImage ImageCompositor::composeCutCanvasFromStrip(const QImage &strip,
                                                  PrinterFamily::Families families)
{
    const bool qw410 = families.testFlag(PrinterFamily::Qw410);
    QImage work = strip;
    double aspect = work.height() == 0 ? 0.0 : double(work.width()) / double(work.height());
    if ((qw410 || aspect > 2.0) && !work.isNull()) {
        const QSize paper = printStripSize(work.size(), families);
        if (paper != work.size()) {
            qCDebug(CompositionLog::imageCompositor).noquote()
                << "composeCutCanvasFromStrip: thu strip về "
                   "mật độ in"
                << work.width() << "x" << work.height() << "→" << paper.width() << "x"
                << paper.height() << "(canvas cắt phụ thuộc kích thước strip)";
            work = work.scaled(paper, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            aspect = double(work.width()) / double(work.height());
        }
    }
    if (qw410)
        return composeThreeUpRotated(work);
    if (aspect > 2.0)
        return composeTwoUp(work, work.width(), 2 * work.height(), true, kStackedOffset);
    return composeTwoUp(work, kSheetWidth4x6, kSheetHeight4x6, false, 0);
}

bool ImageCompositor::composeWithCutHorizontal(
    const QStringList &photoPaths, const QString &layoutPath, const QVariantList &slotList,
    const QString &outputPath, const QVariantList &transforms)
{
    static const char prefix[] = "composeWithCutHorizontal";
    QStringList failed;
    const QImage strip = renderStripForFile(CompositionLog::imageCompositor(), prefix, photoPaths,
                                            layoutPath, slotList, transforms, nullptr, &failed);
    if (refuseMissingPhotos(CompositionLog::imageCompositor(), QString::fromLatin1(prefix), failed)
        || strip.isNull())
        return false;
    const QImage sheet = composeTwoUp(strip, strip.width(), 2 * strip.height(), true,
                                      kStackedOffset);
    qCDebug(CompositionLog::imageCompositor).noquote()
        << "composeWithCutHorizontal: strip=" << strip.width() << "x" << strip.height()
        << "→ sheet=" << sheet.width() << "x" << sheet.height();
    return writeSheet(CompositionLog::imageCompositor(), QString::fromLatin1(prefix), sheet,
                      outputPath,
                      "composeWithCutHorizontal: Saved 15x10 landscape "
                      "composite:");
}

bool ImageCompositor::composeWithCutQW410(const QStringList &photoPaths, const QString &layoutPath,
                                          const QVariantList &slotList, const QString &outputPath,
                                          const QVariantList &transforms)
{
    static const char prefix[] = "composeWithCutQW410";
    QStringList failed;
    const QImage strip = renderStripForFile(CompositionLog::imageCompositor(), prefix, photoPaths,
                                            layoutPath, slotList, transforms, nullptr, &failed);
    if (refuseMissingPhotos(CompositionLog::imageCompositor(), QString::fromLatin1(prefix), failed)
        || strip.isNull())
        return false;
    const QImage sheet = composeThreeUpRotated(strip);
    qCDebug(CompositionLog::imageCompositor).noquote()
        << "composeWithCutQW410: strip=" << strip.width() << "x" << strip.height() << "→ rotated"
        << sheet.width() << "x" << sheet.height();
    return writeSheet(CompositionLog::imageCompositor(), QString::fromLatin1(prefix), sheet,
                      outputPath, "composeWithCutQW410: Saved 15x10 composite:");
}

bool ImageCompositor::composeWithCut(const QStringList &photoPaths, const QString &layoutPath,
                                     const QVariantList &slotList, const QString &outputPath,
                                     const QVariantList &transforms, const QString &printerName,
                                     int sheetWidth, int sheetHeight)
{
    static const char prefix[] = "composeWithCut";
    QStringList failed;
    QImage layout;
    const QImage strip = renderStripForFile(CompositionLog::imageCompositor(), prefix, photoPaths,
                                            layoutPath, slotList, transforms, &layout, &failed);
    if (refuseMissingPhotos(CompositionLog::imageCompositor(), QString::fromLatin1(prefix), failed)
        || strip.isNull())
        return false;
    QImage sheet;
    if (PrinterFamily::isQw410(printerName)) {
        sheet = composeSideBySide(strip, detectBackgroundColor(layout), 30, 0, 0);
        qCDebug(CompositionLog::imageCompositor).noquote()
            << "composeWithCut QW410: strip=" << strip.width() << "x" << strip.height()
            << "→ sheet=" << sheet.width() << "x" << sheet.height();
    } else {
        qCDebug(CompositionLog::imageCompositor).noquote()
            << "composeWithCut RX1: content=" << sheetWidth << "x" << sheetHeight
            << "→ canvas=" << sheetWidth << "x" << sheetHeight << "| cut=" << sheetWidth / 2;
        return writeTwoUpSheet(CompositionLog::imageCompositor(), QString::fromLatin1(prefix),
                               strip, sheetWidth, sheetHeight, outputPath,
                               "composeWithCut: Saved 4x6 composite:");
    }
    return writeSheet(CompositionLog::imageCompositor(), QString::fromLatin1(prefix), sheet,
                      outputPath, "composeWithCut: Saved 4x6 composite:");
}

bool ImageCompositor::compose(const QStringList &photoPaths, const QString &layoutPath,
                              const QVariantList &slotList, const QString &outputPath,
                              const QVariantList &transforms, const QString &printerName,
                              const PhotoHook &hook)
{
    if (layoutPath.isEmpty() || slotList.isEmpty()) {
        qWarning() << "ImageCompositor: Missing overlay or slot metadata";
        return false;
    }
    const bool qw410 = PrinterFamily::isQw410(printerName);

    // The layout's size comes from its header, so the photos can decode on
    // the pool while the layout itself decodes (and is enlarged) beside them.
    QImageReader header(layoutPath);
    header.setDecideFormatFromContent(true);
    const QSize headerSize = header.size();
    const double k = (qw410 || !headerSize.isValid()) ? 1.0
                                                      : upscaleFactor(headerSize, printerName, 1.0);
    const QSize enlarged(px(headerSize.width() * k), px(headerSize.height() * k));
    QFuture<QImage> layoutFuture =
        QtConcurrent::run(QThreadPool::globalInstance(), [layoutPath, k, enlarged]() {
            return loadLayoutImage(layoutPath, k > 1.0 ? enlarged : QSize());
        });
    const QVector<SlotWork> work = slotWork(photoPaths, slotList, transforms, k);
    const QVector<QImage> photos = preparePhotos(work);
    QStringList failed;
    if (collectFailures(work, photos, untagged(), "ImageCompositor: Failed to load photo at",
                        &failed)) {
        layoutFuture.waitForFinished();
        refuseMissingPhotos(untagged(), QStringLiteral("ImageCompositor"), failed);
        return false;
    }
    const QImage layout = layoutFuture.result();
    if (layout.isNull()) {
        qWarning().noquote() << "ImageCompositor: Failed to load overlay" << layoutPath;
        return false;
    }
    if (k > 1.0)
        qDebug().noquote() << "ImageCompositor::compose: nâng canvas" << headerSize.width() << "x"
                           << headerSize.height() << "→" << layout.width() << "x" << layout.height()
                           << "(x" + QString::number(k, 'f', 2)
                           << ") để ảnh chụp giữ được chi tiết";

    const int w = layout.width();
    const int h = layout.height();
    QImage canvas = whiteCanvas(layout.size());
    QPainter painter(&canvas);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    drawPhotos(painter, work, photos, hook, untagged(), "ImageCompositor: Failed to load photo at",
               &failed);
    painter.drawImage(0, 0, layout);
    painter.end();

    QImage result = canvas;
    if (qw410) {
        QImage framed = opaqueCanvas(QSize(w, h), detectBackgroundColor(layout));
        const int mx = w <= h ? kQw410MarginX : 0;
        const int my = w <= h ? kQw410MarginY : 0;
        const double s = std::min(double(w - mx) / w, double(h - my) / h);
        const int fw = px(w * s);
        const int fh = px(h * s);
        QPainter framePainter(&framed);
        framePainter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        framePainter.drawImage(QRect((w - fw) / 2, (h - fh) / 2, fw, fh), canvas);
        framePainter.end();
        result = framed;
    } else if (h > 0 && std::fabs(double(w) / h - kAspect4x6) < 0.05) {
        result = canvas.scaled(kSheetWidth4x6, kSheetHeight4x6, Qt::IgnoreAspectRatio,
                               Qt::SmoothTransformation);
        qDebug().noquote()
            << "ImageCompositor::compose: resized to DNP-exact 2480x3688 (khổ 10x15/4x6)";
    }

    QString error;
    if (!ensureOutputFolder(outputPath, &error)) {
        qCritical().noquote() << "Failed to create compositor output directory:" << error;
        return false;
    }
    if (!ImageFiles::writeImage(result, outputPath, "JPG", kJpegQuality)) {
        qWarning().noquote() << "ImageCompositor: Failed to save result to" << outputPath;
        return false;
    }
    qDebug().noquote() << "ImageCompositor: Successfully saved composition to" << outputPath;
    return true;
}

bool ImageCompositor::composeRawFiltered(const QStringList &photoPaths, const QString &layoutPath,
                                         const QVariantList &slotList, const QString &outputPath,
                                         const QVariantList &transforms, const PhotoHook &hook)
{
    if (layoutPath.isEmpty() || slotList.isEmpty()) {
        qCWarning(CompositionLog::imageCompositor)
            << "composeRawFiltered: Missing overlay or slot metadata";
        return false;
    }
    QImageReader header(layoutPath);
    header.setDecideFormatFromContent(true);
    const QSize size = header.size();
    double f = size.isValid() ? upscaleFactor(size, QString(), kDigitalOversample) : 1.0;
    const double megapixels = double(size.width()) * size.height() * f * f / 1000000.0;
    if (size.isValid() && megapixels > kDigitalMaxMegapixels) {
        const double lowered = std::max(std::sqrt(kDigitalMaxMegapixels / megapixels) * f, 1.0);
        qCDebug(CompositionLog::imageCompositor).noquote()
            << "composeRawFiltered: canvas" << QString::number(megapixels, 'f', 1) << "MP vượt trần"
            << kDigitalMaxMegapixels << "MP → hạ hệ số" << QString::number(f, 'f', 2) << "→"
            << QString::number(lowered, 'f', 2);
        f = lowered;
    }
    const QSize canvasSize = f > 1.0 ? QSize(px(size.width() * f), px(size.height() * f)) : size;
    return composeStripCanvas("composeRawFiltered", photoPaths, layoutPath, slotList, outputPath,
                              transforms, hook, size, f, canvasSize);
}

namespace {

// The digital strip's picture on a canvas of the given size (the layout
// enlarged by f): the photos in their slots, the caller's hook, the frame over
// them. Null after logging when a photo or the layout cannot be read. Log
// lines carry the caller's name.
QImage renderStripCanvas(const QString &prefix, const QStringList &photoPaths,
                         const QString &layoutPath, const QVariantList &slotList,
                         const QVariantList &transforms, const ImageCompositor::PhotoHook &hook,
                         const QSize &size, double f, const QSize &canvasSize)
{
    QFuture<QImage> layoutFuture =
        QtConcurrent::run(QThreadPool::globalInstance(), [layoutPath, size, canvasSize]() {
            return loadLayoutImage(layoutPath, canvasSize != size ? canvasSize : QSize());
        });
    const QVector<SlotWork> work = slotWork(photoPaths, slotList, transforms, f);
    const QVector<QImage> photos = preparePhotos(work);
    QStringList failed;
    if (collectFailures(work, photos, CompositionLog::imageCompositor(),
                        qPrintable(prefix + QStringLiteral(": Failed to load photo:")), &failed)) {
        layoutFuture.waitForFinished();
        refuseMissingPhotos(CompositionLog::imageCompositor(), prefix, failed);
        return QImage();
    }
    const QImage layout = layoutFuture.result();
    if (layout.isNull()) {
        qCWarning(CompositionLog::imageCompositor).noquote()
            << prefix + QStringLiteral(": Failed to load overlay:") << layoutPath;
        return QImage();
    }
    if (f > 1.0)
        qCDebug(CompositionLog::imageCompositor).noquote()
            << prefix + QStringLiteral(": nâng canvas digital") << size.width() << "x"
            << size.height() << "→" << layout.width() << "x" << layout.height()
            << "(x" + QString::number(f, 'f', 2) << ")";

    QImage canvas = opaqueCanvas(layout.size(), ImageCompositor::detectBackgroundColor(layout));
    QPainter painter(&canvas);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    drawPhotos(painter, work, photos, hook, CompositionLog::imageCompositor(),
               qPrintable(prefix + QStringLiteral(": Failed to load photo:")), &failed);
    painter.drawImage(0, 0, layout);
    painter.end();
    return canvas;
}

// The canvas of the strip a cut sheet prints (the digital strip at its size in
// the sheet) and the factor from the layout to it; an invalid size when that
// size changes the strip's shape (a paper the strip is stretched to), as the
// slots scale with one factor.
QSize printStripCanvas(const QSize &layout, PrinterFamily::Families families, double *f)
{
    // The digital strip's canvas, as composeRawFiltered sizes it.
    double digital = ImageCompositor::upscaleFactor(layout, QString(),
                                                    ImageCompositor::kDigitalOversample);
    const double megapixels = double(layout.width()) * layout.height() * digital * digital
                              / 1000000.0;
    if (megapixels > ImageCompositor::kDigitalMaxMegapixels)
        digital = std::max(std::sqrt(ImageCompositor::kDigitalMaxMegapixels / megapixels) * digital,
                           1.0);
    const QSize digitalSize =
        digital > 1.0 ? QSize(px(layout.width() * digital), px(layout.height() * digital)) : layout;
    const QSize canvasSize = ImageCompositor::printStripSize(digitalSize, families);
    *f = double(canvasSize.width()) / double(layout.width());
    if (std::fabs(canvasSize.height() - layout.height() * *f) > 1.0) {
        qCDebug(CompositionLog::imageCompositor).noquote()
            << "composePrintStrip: the print size" << canvasSize.width() << "x"
            << canvasSize.height() << "changes the strip's shape; not composed";
        return QSize();
    }
    return canvasSize;
}

} // namespace

// The digital strip's composition on a canvas of the given size (the layout
// enlarged by f), written as JPEG. Log lines carry the caller's name.
bool ImageCompositor::composeStripCanvas(const char *name, const QStringList &photoPaths,
                                         const QString &layoutPath, const QVariantList &slotList,
                                         const QString &outputPath, const QVariantList &transforms,
                                         const PhotoHook &hook, const QSize &size, double f,
                                         const QSize &canvasSize)
{
    const QString prefix = QString::fromLatin1(name);
    const QImage canvas = renderStripCanvas(prefix, photoPaths, layoutPath, slotList, transforms,
                                            hook, size, f, canvasSize);
    if (canvas.isNull())
        return false;

    QString error;
    if (!ensureOutputFolder(outputPath, &error)) {
        qCCritical(CompositionLog::imageCompositor).noquote()
            << prefix + QStringLiteral(": Cannot create dir:") << error;
        return false;
    }
    if (!ImageFiles::writeImage(canvas, outputPath, "JPG", kJpegQuality)) {
        qCWarning(CompositionLog::imageCompositor).noquote()
            << prefix + QStringLiteral(": Failed to save:") << outputPath;
        return false;
    }
    qCDebug(CompositionLog::imageCompositor).noquote()
        << prefix + QStringLiteral(": Saved raw strip:") << outputPath;
    return true;
}

bool ImageCompositor::composePrintStrip(const QStringList &photoPaths, const QString &layoutPath,
                                        const QVariantList &slotList, const QString &outputPath,
                                        const QVariantList &transforms,
                                        PrinterFamily::Families families)
{
    if (layoutPath.isEmpty() || slotList.isEmpty()) {
        qCWarning(CompositionLog::imageCompositor)
            << "composePrintStrip: Missing overlay or slot metadata";
        return false;
    }
    QImageReader header(layoutPath);
    header.setDecideFormatFromContent(true);
    const QSize size = header.size();
    if (!size.isValid()) {
        qCWarning(CompositionLog::imageCompositor).noquote()
            << "composePrintStrip: Failed to load overlay:" << layoutPath;
        return false;
    }
    // The digital strip's size in the cut sheet: the strip the stamps and the
    // sheet are made of. A print size of another shape is made from the
    // digital strip instead.
    double f = 1.0;
    const QSize canvasSize = printStripCanvas(size, families, &f);
    if (!canvasSize.isValid())
        return false;
    return composeStripCanvas("composePrintStrip", photoPaths, layoutPath, slotList, outputPath,
                              transforms, PhotoHook(), size, f, canvasSize);
}

bool ImageCompositor::composeCutSheetWithPrintStrip(
    const QStringList &photoPaths, const QString &layoutPath, const QVariantList &slotList,
    const QString &sheetPath, const QString &printStripPath, const QVariantList &transforms,
    PrinterFamily::Families families)
{
    static const char prefix[] = "composeCutSheetWithPrintStrip";
    if (layoutPath.isEmpty() || slotList.isEmpty()) {
        qCWarning(CompositionLog::imageCompositor)
            << "composeCutSheetWithPrintStrip: Missing overlay or slot metadata";
        return false;
    }
    if (families.testFlag(PrinterFamily::Qw410))
        return false; // its sheet is three strips turned
    QImageReader header(layoutPath);
    header.setDecideFormatFromContent(true);
    const QSize size = header.size();
    double f = 1.0;
    const QSize canvasSize = size.isValid() ? printStripCanvas(size, families, &f) : QSize();
    // Only a tall strip that fills both halves of the 4x6 sheet as it is.
    const QSize half(kSheetWidth4x6 / 2, kSheetHeight4x6);
    const bool fillsHalves = canvasSize.isValid() && canvasSize.width() >= half.width()
                             && canvasSize.height() >= half.height()
                             && (canvasSize.width() == half.width()
                                 || canvasSize.height() == half.height());
    if (!fillsHalves) {
        qCDebug(CompositionLog::imageCompositor).noquote()
            << "composeCutSheetWithPrintStrip: the layout" << size.width() << "x" << size.height()
            << "does not print as a strip filling the sheet's halves";
        return false;
    }
    // One decode of each photo, at the scale the larger strip needs: the
    // sheet's halves are the print-size strip itself, drawn 1:1.
    const QImage strip = renderStripCanvas(QString::fromLatin1(prefix), photoPaths, layoutPath,
                                           slotList, transforms, PhotoHook(), size, f, canvasSize);
    if (strip.isNull())
        return false;
    if (!writeSheet(CompositionLog::imageCompositor(), QString::fromLatin1(prefix), strip,
                    printStripPath, "composeCutSheetWithPrintStrip: Saved print strip:"))
        return false;
    return writeTwoUpSheet(CompositionLog::imageCompositor(), QString::fromLatin1(prefix), strip,
                           kSheetWidth4x6, kSheetHeight4x6, sheetPath,
                           "composeCutSheetWithPrintStrip: Saved 4x6 composite:");
}

void ImageCompositor::prepareCutSheet(const QStringList &photoPaths, const QString &layoutPath,
                                      const QVariantList &slotList,
                                      PrinterFamily::Families families, bool withBuffers)
{
    if (layoutPath.isEmpty() || slotList.isEmpty() || photoPaths.isEmpty())
        return;
    QImageReader header(layoutPath);
    header.setDecideFormatFromContent(true);
    const QSize size = header.size();
    double f = 1.0;
    const QSize canvasSize = size.isValid() ? printStripCanvas(size, families, &f) : QSize();
    if (!canvasSize.isValid())
        return;
    // Each shot at every window size of the layout (a shot may go to any window), as the
    // sheet's own decode asks for it with the photo neither moved nor zoomed.
    QList<QSize> windowSizes;
    for (const SlotWork &item : slotWork(QStringList(slotList.size(), photoPaths.constFirst()),
                                         slotList, QVariantList(), f)) {
        const QSize slotSize = item.rect.size();
        if (slotSize.width() > 0 && slotSize.height() > 0 && !windowSizes.contains(slotSize))
            windowSizes.append(slotSize);
    }
    for (const QString &path : photoPaths) {
        for (const QSize &slotSize : qAsConst(windowSizes))
            JpegSlotDecoder::decodeCovering(path, QSize(px(slotSize.width() * kDecodeHeadroom),
                                                        px(slotSize.height() * kDecodeHeadroom)));
    }
    if (!withBuffers)
        return;
    // What composeCutSheetWithPrintStrip takes besides the photos, held at once so that each
    // is a buffer of its own, then handed back together.
    std::vector<QImage> held;
    held.push_back(loadLayoutImage(layoutPath, canvasSize != size ? canvasSize : QSize()));
    held.push_back(opaqueCanvas(canvasSize, QColor(Qt::white)));
    QImage sheet = PixelBufferPool::image(QSize(kSheetWidth4x6, kSheetHeight4x6),
                                          QImage::Format_RGB32);
    if (!sheet.isNull())
        sheet.fill(Qt::white);
    held.push_back(sheet);
    // The page the print routine draws in the spooler's byte order.
    QImage page = PixelBufferPool::image(QSize(kSheetWidth4x6, kSheetHeight4x6),
                                         QImage::Format_BGR888);
    if (!page.isNull())
        page.fill(Qt::white);
    held.push_back(page);
    // The date stamp's typeface found once (the font database's match for it is shared by
    // every thread), not inside the first print.
    QImage scratch(64, 64, QImage::Format_RGB32);
    scratch.fill(Qt::white);
    DateTimeOverlayRequest date;
    date.timeStr = QStringLiteral("00:00");
    date.dayStr = QStringLiteral("01");
    date.monthStr = QStringLiteral("01");
    date.yearStr = QStringLiteral("2000");
    date.separator = QStringLiteral("/");
    DateTimeOverlay::stamp(scratch, date);
    qCDebug(CompositionLog::imageCompositor).noquote()
        << "prepareCutSheet: layout and buffers ready for" << QFileInfo(layoutPath).fileName()
        << "(" << PixelBufferPool::keptBytes() / (1024 * 1024) << "MB kept before the hand-back,"
        << JpegSlotDecoder::keptDecodeBytes() / (1024 * 1024) << "MB of decoded shots kept)";
}

bool ImageCompositor::composeRawFiltered(const QStringList &photoPaths, const QString &layoutPath,
                                         const QVariantList &slotList, const QString &outputPath,
                                         const QVariantList &transforms)
{
    return composeRawFiltered(photoPaths, layoutPath, slotList, outputPath, transforms,
                              PhotoHook());
}
