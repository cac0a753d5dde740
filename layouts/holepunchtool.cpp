/*
 * Cuts transparent windows into a layout picture. A session loads the frame and collects regions,
 * each a rectangle plus an Alpha8 mask of the same size in which a non-zero byte means "cut"; the
 * loaded picture itself stays unpunched until a result is rendered. Regions come from windows that
 * are already transparent, from a colour fill around a seed pixel, or from merging earlier ones.
 * Rendering and saving work on a Snapshot instead of the live members, and saving writes the PNG
 * before the analyzer processes it.
 */
#include "holepunchtool.h"

#include "layoutmetadata.h"

#include "layoutanalyzer.h"
#include "layoutlibrary.h"
#include "layoutslog.h"

#include <QDebug>
#include <QImageReader>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <vector>

// Codes handed out through errorCode parameters; errorMessage() turns them into text for the user.
const QString HolePunchTool::kNoSession = QStringLiteral("NO_SESSION");
const QString HolePunchTool::kOutOfBounds = QStringLiteral("OUT_OF_BOUNDS");
const QString HolePunchTool::kAlreadyTransparent = QStringLiteral("ALREADY_TRANSPARENT");
const QString HolePunchTool::kToleranceTooHigh = QStringLiteral("TOLERANCE_TOO_HIGH");
const QString HolePunchTool::kEmptyRegion = QStringLiteral("EMPTY_REGION");
const QString HolePunchTool::kInvalidMergeCount = QStringLiteral("INVALID_MERGE_COUNT");
const QString HolePunchTool::kRegionNotFound = QStringLiteral("REGION_NOT_FOUND");

namespace {

constexpr int kTransparentAlpha = LayoutAnalyzer::kTransparentAlpha;
// Largest colour distance: |dr| + |dg| + |db| with 8-bit channels.
constexpr double kMaxDistance = 765.0;
// Edge of one preview checkerboard square, in image pixels.
constexpr int kCheckerSquare = 12;
// Closing radius as a share of the frame's shorter side, kept within the two limits below.
constexpr double kMorphShare = 0.02;
constexpr int kMinMorphRadius = 3;
constexpr int kMaxMorphRadius = 40;

void setError(QString *out, const QString &code)
{
    // Callers may pass null when they do not need the code. Success never writes here, so a code
    // left from an earlier call stays in the caller's variable.
    if (out)
        *out = code;
}

// Sliding max (or min) over [i - r, i + r], cut short at the line's ends, in
// one pass with a monotonic double-ended queue of positions.
void slideLine(const quint8 *in, quint8 *out, int n, int r, bool maximum, std::vector<int> &queue)
{
    // Each position enters the queue once, so n + 1 entries suffice. The vector is passed in to
    // reuse its memory from line to line. in and out must be separate buffers, because values
    // behind i are still read after out[i] has been written.
    queue.resize(std::size_t(n) + 1);
    int head = 0;
    int tail = 0; // queue[head, tail)
    auto better = [maximum](quint8 a, quint8 b) { return maximum ? a >= b : a <= b; };
    int next = 0; // next position to enter the window
    for (int i = 0; i < n; ++i) {
        const int windowEnd = qMin(n - 1, i + r);
        while (next <= windowEnd) {
            // A newcomer that is at least as good outlasts the entries it beats, so they can never
            // win again. The best value of the window is therefore always at the head. With r = 1
            // and maximum, 0 0 255 0 0 becomes 0 255 255 255 0.
            while (tail > head && better(in[next], in[queue[tail - 1]]))
                --tail;
            queue[tail++] = next;
            ++next;
        }
        // Drops positions that have left the window. The queue cannot run empty, since the newest
        // entry is at i or beyond.
        while (queue[head] < i - r)
            ++head;
        out[i] = in[queue[head]];
    }
}

QImage slide(const QImage &mask, int radius, bool horizontal, bool maximum)
{
    QImage in = mask.format() == QImage::Format_Alpha8
                    ? mask
                    : mask.convertToFormat(QImage::Format_Alpha8);
    QImage out(in.size(), QImage::Format_Alpha8);
    if (in.isNull())
        return out;
    const int w = in.width();
    const int h = in.height();
    std::vector<int> queue;
    if (horizontal) {
        for (int y = 0; y < h; ++y)
            slideLine(in.constScanLine(y), out.scanLine(y), w, radius, maximum, queue);
        return out;
    }
    // The pixels of a column are not adjacent in memory, so each column is gathered into a buffer,
    // filtered and written back.
    std::vector<quint8> column(static_cast<std::size_t>(h));
    std::vector<quint8> result(static_cast<std::size_t>(h));
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y)
            column[std::size_t(y)] = in.constScanLine(y)[x];
        slideLine(column.data(), result.data(), h, radius, maximum, queue);
        for (int y = 0; y < h; ++y)
            out.scanLine(y)[x] = result[std::size_t(y)];
    }
    return out;
}

} // namespace

HolePunchTool::HolePunchTool(QObject *parent)
    : QObject(parent)
{
}

bool HolePunchTool::startSession(const QString &pngPath, LayoutAnalyzer *analyzer)
{
    QImageReader reader(pngPath);
    // The format is taken from the file's content, so a wrong extension does not stop the load.
    reader.setDecideFormatFromContent(true);
    const QImage loaded = reader.read();
    if (loaded.isNull()) {
        qCWarning(LayoutsLog::holePunchTool) << "startSession: failed to load" << pngPath;
        return false;
    }
    // Members change only from here on, so a failed load leaves an earlier session as it was. The
    // rest of the class reads pixels as 32-bit ARGB words, which this conversion guarantees.
    m_image = loaded.convertToFormat(QImage::Format_ARGB32);
    m_regions.clear();
    m_nextId = 1;
    if (!analyzer)
        return true;

    // Windows that are already transparent become regions too, so they can be listed, removed or
    // merged like the ones added from a seed.
    const QList<QRect> windows = analyzer->detectSlots(m_image);
    for (const QRect &window : windows) {
        QImage mask(window.size(), QImage::Format_Alpha8);
        for (int y = 0; y < window.height(); ++y) {
            const auto *src =
                reinterpret_cast<const quint32 *>(m_image.constScanLine(window.top() + y))
                + window.left();
            quint8 *dst = mask.scanLine(y);
            // Only the see-through pixels are marked, so opaque ones inside the rectangle, such as
            // those around rounded corners, are not cut.
            for (int x = 0; x < window.width(); ++x)
                dst[x] = qAlpha(src[x]) < kTransparentAlpha ? 255 : 0;
        }
        m_regions.append({m_nextId++, window, mask});
    }
    return true;
}

int HolePunchTool::addSeedRegion(const QPoint &seed, int tolerancePercent, QString *errorCode)
{
    // This test must come first: a null image has an empty rectangle, and the next test would
    // report OUT_OF_BOUNDS instead.
    if (m_image.isNull()) {
        setError(errorCode, kNoSession);
        return -1;
    }
    if (!m_image.rect().contains(seed)) {
        setError(errorCode, kOutOfBounds);
        return -1;
    }
    const quint32 pixel =
        reinterpret_cast<const quint32 *>(m_image.constScanLine(seed.y()))[seed.x()];
    if (qAlpha(pixel) < kTransparentAlpha) {
        setError(errorCode, kAlreadyTransparent);
        return -1;
    }
    QRect bounds;
    QImage mask;
    if (!floodFill(m_image, seed, tolerancePercent, &bounds, &mask, errorCode))
        return -1;
    // An id is used up only after a successful fill. m_image is not changed, so a later seed
    // inside this region still counts as opaque.
    const int id = m_nextId++;
    m_regions.append({id, bounds, mask});
    qCDebug(LayoutsLog::holePunchTool)
        << "addSeedRegion: id=" << id << "bounds=" << bounds << "tolerance=" << tolerancePercent;
    return id;
}

bool HolePunchTool::floodFill(const QImage &image, const QPoint &seed, int tolerancePercent,
                              QRect *bounds, QImage *mask, QString *errorCode)
{
    const int W = image.width();
    const int H = image.height();
    if (image.isNull() || !image.rect().contains(seed)) {
        setError(errorCode, image.isNull() ? kNoSession : kOutOfBounds);
        return false;
    }
    const QImage argb = image.format() == QImage::Format_ARGB32
                            ? image
                            : image.convertToFormat(QImage::Format_ARGB32);
    auto pixelAt = [&argb](int x, int y) {
        return reinterpret_cast<const quint32 *>(argb.constScanLine(y))[x];
    };

    // The percentage becomes a colour distance: 10 gives 76.5, so a distance of 76 joins and 77
    // does not. 0 accepts only the seed's exact colour, and values outside 0 to 100 are clamped.
    const double threshold = qBound(0, tolerancePercent, 100) / 100.0 * kMaxDistance;
    // The largest number of pixels a fill may take before it is refused as having run over too
    // much of the frame.
    const qint64 cap = qint64(double(W) * kMaxFillShare * double(H));
    const quint32 seedPixel = pixelAt(seed.x(), seed.y());
    const int r0 = qRed(seedPixel);
    const int g0 = qGreen(seedPixel);
    const int b0 = qBlue(seedPixel);

    // A pixel is marked when pushed, so it is pushed at most once.
    std::vector<quint8> visited(std::size_t(W) * std::size_t(H), 0);
    std::vector<quint32> stack;
    stack.reserve(4096);
    // Pixels are stored as y * W + x. With W = 100, the point (5, 2) is 205, and 205 % 100 and 205
    // / 100 give back 5 and 2.
    const std::size_t seedIndex = std::size_t(seed.y()) * W + seed.x();
    visited[seedIndex] = 1;
    stack.push_back(quint32(seedIndex));
    qint64 count = 0;
    int minX = seed.x(), maxX = seed.x(), minY = seed.y(), maxY = seed.y();

    while (!stack.empty()) {
        const quint32 index = stack.back();
        stack.pop_back();
        // Counting while filling ends a runaway fill early. bounds and mask have not been written
        // at this point.
        if (++count > cap) {
            setError(errorCode, kToleranceTooHigh);
            return false;
        }
        const int x = int(index % quint32(W));
        const int y = int(index / quint32(W));
        minX = qMin(minX, x);
        maxX = qMax(maxX, x);
        minY = qMin(minY, y);
        maxY = qMax(maxY, y);
        // Four neighbours only: areas that touch just at a corner stay separate.
        const int nx[4] = {x, x, x - 1, x + 1};
        const int ny[4] = {y - 1, y + 1, y, y};
        for (int k = 0; k < 4; ++k) {
            if (nx[k] < 0 || ny[k] < 0 || nx[k] >= W || ny[k] >= H)
                continue;
            const std::size_t n = std::size_t(ny[k]) * W + nx[k];
            if (visited[n])
                continue;
            const quint32 p = pixelAt(nx[k], ny[k]);
            // The distance is measured to the seed and not to the neighbouring pixel, so the fill
            // cannot creep along a gradient. Alpha plays no part, so transparent pixels with a
            // similar stored colour join as well.
            const int distance = std::abs(qRed(p) - r0) + std::abs(qGreen(p) - g0)
                                 + std::abs(qBlue(p) - b0);
            if (distance <= threshold) {
                visited[n] = 1;
                stack.push_back(quint32(n));
            }
        }
    }
    if (count == 0) {
        setError(errorCode, kEmptyRegion);
        return false;
    }

    // Both corners are inclusive: minX = 3 and maxX = 7 give a width of 5.
    const QRect box(QPoint(minX, minY), QPoint(maxX, maxY));
    QImage result(box.size(), QImage::Format_Alpha8);
    for (int y = 0; y < box.height(); ++y) {
        const quint8 *row = visited.data() + std::size_t(box.top() + y) * W + box.left();
        quint8 *dst = result.scanLine(y);
        for (int x = 0; x < box.width(); ++x)
            dst[x] = row[x] ? 255 : 0;
    }
    if (bounds)
        *bounds = box;
    if (mask)
        *mask = result;
    return true;
}

// The other regions keep their ids, and the removed id is not given out again until the numbering
// restarts. An unknown id changes nothing and returns false.
bool HolePunchTool::removeRegion(int id)
{
    for (int i = 0; i < m_regions.size(); ++i) {
        if (m_regions.at(i).id == id) {
            m_regions.removeAt(i);
            return true;
        }
    }
    return false;
}

bool HolePunchTool::mergeRegions(const QList<int> &ids, QString *errorCode)
{
    // A repeated id names the same region once.
    QList<int> unique;
    for (int id : ids) {
        if (!unique.contains(id))
            unique.append(id);
    }
    // Tested after removing duplicates, so the ids 3 and 3 count as one region and are refused.
    if (unique.size() < 2) {
        setError(errorCode, kInvalidMergeCount);
        return false;
    }
    // All ids are resolved before anything is altered, so an unknown one leaves the region list
    // untouched.
    QList<int> positions;
    for (int id : unique) {
        int found = -1;
        for (int i = 0; i < m_regions.size(); ++i) {
            if (m_regions.at(i).id == id) {
                found = i;
                break;
            }
        }
        if (found < 0) {
            setError(errorCode, kRegionNotFound);
            return false;
        }
        positions.append(found);
    }

    QRect united;
    for (int position : positions)
        united = united.united(m_regions.at(position).bounds);
    QImage merged(united.size(), QImage::Format_Alpha8);
    merged.fill(0);
    for (int position : positions) {
        const HolePunchRegion &region = m_regions.at(position);
        // Where the region's box starts inside the united box: a left edge of 10 in a union
        // starting at 4 gives an x offset of 6.
        const QPoint offset = region.bounds.topLeft() - united.topLeft();
        for (int y = 0; y < region.bounds.height(); ++y) {
            const quint8 *src = region.mask.constScanLine(y);
            quint8 *dst = merged.scanLine(offset.y() + y) + offset.x();
            // The maximum keeps pixels set by an earlier region; a plain copy would erase them
            // wherever a later box overlaps with zeros.
            for (int x = 0; x < region.bounds.width(); ++x)
                dst[x] = qMax(dst[x], src[x]);
        }
    }
    // Closing bridges narrow gaps between the parts. Straight facing edges join when the gap is at
    // most twice the radius; regions further apart stay separate shapes within one region.
    merged = closeMask(merged, morphRadius());

    // Removing from the highest position down keeps the remaining positions valid. For 0 and 2,
    // removing 0 first would shift the other region to 1.
    std::sort(positions.begin(), positions.end(), std::greater<int>());
    for (int position : positions)
        m_regions.removeAt(position);
    // The merged region goes to the end under a new id, and the ids it was built from no longer
    // name anything.
    m_regions.append({m_nextId++, united, merged});
    return true;
}

void HolePunchTool::clearRegions()
{
    // The picture stays loaded, so new seeds can follow at once. Numbering restarts, so an id kept
    // from before may later name a different region.
    m_regions.clear();
    m_nextId = 1;
}

void HolePunchTool::endSession()
{
    // With a null image, addSeedRegion() answers NO_SESSION until the next startSession().
    m_image = QImage();
    m_regions.clear();
    m_nextId = 1;
}

QVariantList HolePunchTool::regions() const
{
    // Gives only ids and rectangles, in list order with the newest last; the masks are not
    // included.
    QVariantList list;
    for (const HolePunchRegion &region : m_regions) {
        QVariantMap map;
        map.insert(QStringLiteral("id"), region.id);
        map.insert(QStringLiteral("x"), region.bounds.x());
        map.insert(QStringLiteral("y"), region.bounds.y());
        map.insert(QStringLiteral("width"), region.bounds.width());
        map.insert(QStringLiteral("height"), region.bounds.height());
        list.append(map);
    }
    return list;
}

QImage HolePunchTool::renderResult(const Snapshot &snapshot)
{
    if (snapshot.image.isNull())
        return QImage();
    QImage result = snapshot.image.convertToFormat(QImage::Format_ARGB32);
    // The conversion may return a handle that shares pixels with the snapshot, so the result gets
    // its own copy before it is written to.
    result.detach();
    const QRect frame = result.rect();
    for (const HolePunchRegion &region : snapshot.regions) {
        // Clipping keeps the writes inside the picture. The mask is still indexed from the
        // region's own corner, so a clipped region stays aligned.
        const QRect area = region.bounds.intersected(frame);
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const quint8 *maskRow = region.mask.constScanLine(y - region.bounds.top());
            auto *row = reinterpret_cast<quint32 *>(result.scanLine(y));
            for (int x = area.left(); x <= area.right(); ++x) {
                if (maskRow[x - region.bounds.left()])
                    row[x] &= 0x00FFFFFFu; // alpha 0, colour kept
            }
        }
    }
    return result;
}

QImage HolePunchTool::renderResult() const
{
    return renderResult(snapshot());
}

QImage HolePunchTool::previewImage() const
{
    QImage preview = renderResult();
    if (preview.isNull())
        return preview;
    const quint32 light = qRgba(235, 235, 238, 255);
    const quint32 dark = qRgba(200, 200, 205, 255);
    for (int y = 0; y < preview.height(); ++y) {
        auto *row = reinterpret_cast<quint32 *>(preview.scanLine(y));
        for (int x = 0; x < preview.width(); ++x) {
            // The test looks at the finished pixels, so windows that were transparent from the
            // start show the pattern as well as new cuts. Squares alternate by cell: (0, 0) is
            // light, (12, 0) is dark and (12, 12) is light again.
            if (qAlpha(row[x]) < kTransparentAlpha)
                row[x] = ((x / kCheckerSquare + y / kCheckerSquare) % 2) ? dark : light;
        }
    }
    return preview;
}

bool HolePunchTool::commit(LayoutAnalyzer *analyzer, const QString &pngPath,
                           const QString &jsonPath, const QString &dpi, const QString &printerHint,
                           QString *errorMessage) const
{
    // Changes no member, so the session and its regions stay open whether or not the save
    // succeeds.
    return commitSnapshot(snapshot(), analyzer, pngPath, jsonPath, dpi, printerHint, errorMessage);
}

bool HolePunchTool::commitSnapshot(const Snapshot &snapshot, LayoutAnalyzer *analyzer,
                                   const QString &pngPath, const QString &jsonPath,
                                   const QString &dpi, const QString &printerHint,
                                   QString *errorMessage)
{
    // Unlike the editing methods, this path reports finished text for the user and not one of the
    // codes.
    auto fail = [errorMessage](const QString &message) {
        if (errorMessage)
            *errorMessage = message;
        return false;
    };
    if (snapshot.image.isNull())
        return fail(QStringLiteral("Không có phiên đục lỗ nào đang mở."));
    if (snapshot.regions.isEmpty())
        return fail(QStringLiteral("Chưa chọn vùng nào để đục lỗ."));

    const QImage punched = renderResult(snapshot);
    // Cleared once normalisation has written the side file for the punched picture.
    LayoutMetadata::markPending(pngPath);
    // The mark is set before the picture is replaced, so an interruption after that point still
    // leaves it standing. QSaveFile writes to a temporary file and puts it in place on commit(),
    // so a failed encode leaves the earlier PNG intact.
    QSaveFile file(pngPath);
    bool saved = file.open(QIODevice::WriteOnly) && punched.save(&file, "PNG");
    saved = saved ? file.commit() : (file.cancelWriting(), false);
    // The punched frame is the layout's picture from now on: a kept original
    // of an earlier picture must not be normalised in its place.
    if (!saved || !LayoutLibrary::replaceKeptOriginal(pngPath)) {
        qCWarning(LayoutsLog::holePunchTool) << "commit: could not write" << pngPath;
        return fail(QStringLiteral("Không thể lưu file PNG đã đục lỗ."));
    }

    // Stands in when the caller passes no analyzer.
    LayoutAnalyzer localAnalyzer;
    LayoutAnalyzer *useAnalyzer = analyzer ? analyzer : &localAnalyzer;
    // Reads the PNG by its path, so it has to run after the file is committed. If it returns
    // false, the punched PNG is already in place.
    if (!useAnalyzer->processLayout(pngPath, jsonPath, dpi, printerHint)) {
        return fail(QStringLiteral("Vùng đục lỗ không hợp lệ (quá nhỏ hoặc tỉ lệ không phù "
                                   "hợp). Vui lòng thử lại."));
    }
    return true;
}

int HolePunchTool::morphRadius() const
{
    return morphRadiusFor(m_image.size());
}

int HolePunchTool::morphRadiusFor(const QSize &frameSize)
{
    // 2% of the shorter side: 1200 x 1800 gives 24, 100 x 100 gives 2 and is raised to 3, and 2400
    // x 3600 gives 48 and is cut to 40.
    const double radius = std::round(qMin(frameSize.width(), frameSize.height()) * kMorphShare);
    return qBound(kMinMorphRadius, int(radius), kMaxMorphRadius);
}

QImage HolePunchTool::closeMask(const QImage &mask, int radius)
{
    if (radius < 1)
        return mask.copy();
    const int w = mask.width();
    const int h = mask.height();
    // The empty margin gives the dilation room to grow. Without it the shortened windows at the
    // edges would fill the border: with radius 3 the row 0 0 255 would become all 255, while with
    // the margin it stays as it is.
    QImage padded(w + 2 * radius, h + 2 * radius, QImage::Format_Alpha8);
    padded.fill(0);
    for (int y = 0; y < h; ++y)
        memcpy(padded.scanLine(y + radius) + radius, mask.constScanLine(y), std::size_t(w));
    // Growing by a square and shrinking by the same square is split into row and column passes, so
    // the work per pixel does not rise with the radius. Both growing passes must come before the
    // shrinking ones; the reverse order would remove thin parts instead of closing gaps.
    QImage result = dilate1D(padded, radius, true);
    result = dilate1D(result, radius, false);
    result = erode1D(result, radius, true);
    result = erode1D(result, radius, false);
    return result.copy(radius, radius, w, h);
}

QImage HolePunchTool::dilate1D(const QImage &mask, int radius, bool horizontal)
{
    // The maximum over the window sets a pixel when one within radius is set.
    return slide(mask, radius, horizontal, true);
}

QImage HolePunchTool::erode1D(const QImage &mask, int radius, bool horizontal)
{
    // The minimum keeps a pixel only when its whole window is set; positions beyond the line's
    // ends are not counted.
    return slide(mask, radius, horizontal, false);
}

QString HolePunchTool::errorMessage(const QString &code)
{
    if (code == kToleranceTooHigh)
        return QStringLiteral("Độ nhạy màu quá cao, vui lòng giảm bớt.");
    if (code == kAlreadyTransparent)
        return QStringLiteral("Điểm đã chọn đã trong suốt rồi.");
    if (code == kOutOfBounds)
        return QStringLiteral("Điểm chọn nằm ngoài ảnh.");
    if (code == kNoSession)
        return QStringLiteral("Chưa mở phiên đục lỗ nào.");
    if (code == kEmptyRegion)
        return QStringLiteral("Không tìm thấy vùng màu nào phù hợp tại điểm đã chọn.");
    if (code == kRegionNotFound)
        return QStringLiteral("Không tìm thấy vùng cần gộp.");
    if (code == kInvalidMergeCount)
        return QStringLiteral("Cần chọn ít nhất 2 vùng để gộp.");
    // Reached for an empty code or one not listed above.
    return QStringLiteral("Đã có lỗi xảy ra, vui lòng thử lại.");
}
