/*
 * Fits a frame picture to the pixel size of its print paper, finds its transparent windows and
 * records them as slots in a JSON side file. processLayout runs the whole chain: load, choose a
 * paper by aspect, refuse or warn, back up, resize, save, then detect and write. reanalyseSlots
 * runs only the detection and writing, through the same writeSideFile. Nothing is kept in the
 * object between calls; state lives on disk as the picture, its original under .originals, the
 * side file and a pending mark. Slots must be detected on the final pixels, because the side file
 * stores coordinates in that picture.
 */
#include "layoutanalyzer.h"

#include "layoutmetadata.h"
#include "printerfamily.h"
#include "layoutslog.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonObject>
#include <QSaveFile>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Slot filter thresholds (fractions of the frame, minimum window edge).
constexpr int kMinSlotEdge = 60;
// Takes over from the 60-pixel floor once a side passes about 2000 pixels: 591 wide gives 17, so
// 60 applies, while 3543 wide gives 106.
constexpr double kMinEdgeRatio = 0.03;
// Measured on the bounding box, not on the transparent pixels. In a 1181x1772 frame the limit is
// about 10,464 pixels, so a 60x60 window passes the edge test and still fails here.
constexpr double kMinAreaRatio = 0.005;
// Transparent pixels over bounding-box area. A round window fills about 0.79 of its box and
// passes; a thin outline or a diagonal streak falls below.
constexpr double kMinFill = 0.25;
// Width over height of the bounding box, both limits inclusive.
constexpr double kMinAspect = 0.15;
constexpr double kMaxAspect = 6.5;
// Tops closer than this are one row of slots.
constexpr int kRowTolerance = 50;

// Normalisation thresholds.
constexpr double kUpgradeShare = 0.95;
// Relative to the target's aspect, not an absolute difference: for 1181x1772 (0.6665) it admits
// roughly 0.633 to 0.700.
constexpr double kAspectTolerance = 0.05;
constexpr double kLowResolutionRatio = 0.70;

// ARGB32 values at or below this have alpha 0..9.
constexpr quint32 kTransparentMax = 0x09FFFFFFu;

const QString kSeparatorLine = QString(43, QLatin1Char('-'));

// The pixel scans read rows as quint32 and compare them with kTransparentMax, which works only
// with alpha in the top byte. An image already in this format comes back as a shallow copy, so the
// call costs nothing then.
QImage toArgb32(const QImage &image)
{
    if (image.format() == QImage::Format_ARGB32)
        return image;
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The format is taken from the file's content, so a picture with the wrong extension still loads.
// Failure shows as a null image, which callers have to test.
QImage loadImage(const QString &path)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    return reader.read();
}

// Writes the picture as PNG through a temporary file and a rename, so the
// previous file survives a failed write.
bool savePngReplacing(const QImage &image, const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The encoder can fail after part of the data is written; cancelling makes sure the partial
    // temporary file is discarded instead of replacing the picture.
    if (!image.save(&file, "PNG")) {
        file.cancelWriting();
        return false;
    }
    // The rename happens here, so this result must be passed on: it also reports write errors that
    // surface only when the file is flushed.
    return file.commit();
}

} // namespace

LayoutAnalyzer::LayoutAnalyzer(QObject *parent)
    : QObject(parent)
{
}

// Picks the paper by aspect alone; the first limit that is not exceeded wins, so the tests must
// stay in ascending order. The bands are wider than what processLayout accepts: a 1000x1000
// picture lands on 4x6 portrait here and is refused there, being 50 % off.
QSize LayoutAnalyzer::detectPaperSize(const QSize &imageSize, const QString &resolution,
                                      const QString &printerName) const
{
    // A zero height counts as square, which avoids the division and selects a portrait size in
    // both branches below.
    const double aspect = imageSize.height() > 0
                              ? double(imageSize.width()) / double(imageSize.height())
                              : 1.0;

    // These sizes do not depend on the resolution argument, which is why processLayout skips its
    // 600dpi upgrade for this printer.
    if (PrinterFamily::isQw410(printerName)) {
        if (aspect <= 0.38) {
            qCDebug(LayoutsLog::layoutAnalyzer)
                << "QW410 5x15 no-cut: target = 600x1800 (aspect" << aspect << ")";
            return QSize(600, 1800);
        }
        if (aspect <= 0.58) {
            qCDebug(LayoutsLog::layoutAnalyzer)
                << "QW410 5x10 cut: target = 600x1200 (aspect" << aspect << ")";
            return QSize(600, 1200);
        }
        if (aspect <= 1.0) {
            qCDebug(LayoutsLog::layoutAnalyzer)
                << "QW410 no-cut portrait: target = 1200x1800 (aspect" << aspect << ")";
            return QSize(1200, 1800);
        }
        qCDebug(LayoutsLog::layoutAnalyzer)
            << "QW410 no-cut landscape: target = 1800x1200 (aspect" << aspect << ")";
        return QSize(1800, 1200);
    }

    // Exact match: any other text, including an empty one, selects the 300dpi sizes.
    const bool hiRes = resolution == QLatin1String("600dpi");
    const char *dpiText = hiRes ? " @ 600dpi (aspect" : " @ 300dpi (aspect";
    QString paper;
    QSize size;
    if (aspect <= 0.45) {
        paper = QStringLiteral("2x6 strip");
        size = hiRes ? QSize(1181, 3543) : QSize(591, 1772);
    } else if (aspect <= 1.1) {
        paper = QStringLiteral("4x6 portrait");
        size = hiRes ? QSize(2362, 3543) : QSize(1181, 1772);
    } else if (aspect <= 2.0) {
        paper = QStringLiteral("6x4 landscape");
        size = hiRes ? QSize(3543, 2362) : QSize(1772, 1181);
    } else {
        paper = QStringLiteral("15x5 landscape strip");
        size = hiRes ? QSize(3543, 1181) : QSize(1772, 591);
    }
    qCDebug(LayoutsLog::layoutAnalyzer).noquote()
        << QStringLiteral("Paper detected: ") + paper + QLatin1String(dpiText) << aspect << ")";
    return size;
}

// Stops at the first pixel with alpha 0 to 9. Says nothing about size, so a true result does not
// mean that detectSlots will accept a window.
bool LayoutAnalyzer::hasTransparentPixels(const QImage &image) const
{
    if (image.isNull())
        return false;
    if (!image.hasAlphaChannel())
        return false;
    const QImage argb = toArgb32(image);
    const int w = argb.width();
    for (int y = 0; y < argb.height(); ++y) {
        const auto *row = reinterpret_cast<const quint32 *>(argb.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            if (row[x] <= kTransparentMax)
                return true;
        }
    }
    return false;
}

// Stretches to exactly the target size without keeping proportions; processLayout has by then
// limited the distortion to 5 %. Unusable input gives back a copy of the source, so the result's
// size is not guaranteed to be the target.
QImage LayoutAnalyzer::resizeImage(const QImage &source, const QSize &target) const
{
    if (source.isNull() || target.width() < 1 || target.height() < 1) {
        qWarning() << "LayoutAnalyzer: Invalid input for resize";
        return source.copy();
    }
    const QImage result = source.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    qDebug() << "LayoutAnalyzer: Resized from" << source.size() << "to" << result.size();
    return result;
}

// A square counts as landscape here, whereas detectPaperSize gives a square a portrait paper.
QString LayoutAnalyzer::orientationOf(const QSize &size) const
{
    return size.height() > size.width() ? QStringLiteral("portrait") : QStringLiteral("landscape");
}

// Anything but the exact word "portrait" is taken as landscape. For an unknown resolution the
// orientation is ignored.
QSize LayoutAnalyzer::targetSizeFor(const QString &orientation, const QString &resolution) const
{
    const bool portrait = orientation == QLatin1String("portrait");
    if (resolution == QLatin1String("300dpi"))
        return portrait ? QSize(591, 1772) : QSize(1772, 1181);
    if (resolution == QLatin1String("600dpi"))
        return portrait ? QSize(1181, 3543) : QSize(3543, 2362);
    qWarning() << "LayoutAnalyzer: Unknown DPI" << resolution << ", defaulting to 300dpi portrait";
    return QSize(591, 1772);
}

// Flood-fills every connected transparent area and keeps the bounding boxes that pass the four
// filters. Neighbours are joined by edges only, so two windows touching at a corner stay separate.
// Boxes come out in the order their first pixel is met, top to bottom then left to right, which is
// not yet slot order: sortSlots does that.
QList<QRect> LayoutAnalyzer::detectSlots(const QImage &image) const
{
    QList<QRect> result;
    const int W = image.width();
    const int H = image.height();
    const int minW = qMax(kMinSlotEdge, int(kMinEdgeRatio * W));
    const int minH = qMax(kMinSlotEdge, int(kMinEdgeRatio * H));
    qCDebug(LayoutsLog::layoutAnalyzer)
        << "Slot detection thresholds:"
        << "minW=" << minW << "minH=" << minH << "minAreaRatio=" << kMinAreaRatio
        << "minFill=" << kMinFill << "aspectRange=[" << kMinAspect << "-" << kMaxAspect << "]";
    if (image.isNull() || W < 1 || H < 1 || !image.hasAlphaChannel()) {
        qCDebug(LayoutsLog::layoutAnalyzer)
            << "Detection complete:" << 0 << "valid slots," << 0 << "rejected regions";
        return result;
    }

    // Converted once before the scan; the resized picture or another caller's image may have a
    // different pixel layout. Reading through constScanLine avoids a deep copy of shared pixels.
    const QImage argb = toArgb32(image);
    // Widened before multiplying so that the product is not computed in int.
    const std::size_t pixelCount = std::size_t(W) * std::size_t(H);
    std::vector<quint8> visited(pixelCount, 0);
    // Pending pixels as (y * W + x); a pixel is marked when pushed, so it is
    // pushed at most once and the stack never holds more than one area.
    std::vector<quint32> stack;
    const double imageArea = double(W) * double(H);
    int accepted = 0;
    int rejected = 0;

    auto isTransparent = [&argb](int x, int y) {
        return reinterpret_cast<const quint32 *>(argb.constScanLine(y))[x] <= kTransparentMax;
    };

    // The fill below finishes a whole area before the scan moves on, so the next unvisited
    // transparent pixel always belongs to a new area and no area is judged twice.
    for (int y0 = 0; y0 < H; ++y0) {
        const auto *row = reinterpret_cast<const quint32 *>(argb.constScanLine(y0));
        for (int x0 = 0; x0 < W; ++x0) {
            const std::size_t seedIndex = std::size_t(y0) * W + x0;
            if (visited[seedIndex] || row[x0] > kTransparentMax)
                continue;

            visited[seedIndex] = 1;
            stack.push_back(quint32(seedIndex));
            qint64 count = 0;
            int minX = x0, maxX = x0, minY = y0, maxY = y0;
            while (!stack.empty()) {
                const quint32 index = stack.back();
                stack.pop_back();
                // Undoes the packing: with W = 100, index 205 is x = 5, y = 2.
                const int x = int(index % quint32(W));
                const int y = int(index / quint32(W));
                ++count;
                minX = qMin(minX, x);
                maxX = qMax(maxX, x);
                minY = qMin(minY, y);
                maxY = qMax(maxY, y);
                // Above, below, left, right.
                const int nx[4] = {x, x, x - 1, x + 1};
                const int ny[4] = {y - 1, y + 1, y, y};
                for (int k = 0; k < 4; ++k) {
                    // Must come before the index is computed: x = -1 would otherwise address the
                    // last pixel of the row above, joining areas across the frame's edges.
                    if (nx[k] < 0 || ny[k] < 0 || nx[k] >= W || ny[k] >= H)
                        continue;
                    const std::size_t n = std::size_t(ny[k]) * W + nx[k];
                    if (visited[n] || !isTransparent(nx[k], ny[k]))
                        continue;
                    visited[n] = 1;
                    stack.push_back(quint32(n));
                }
            }

            // Both ends are inclusive, so a single pixel gives 1x1 and the divisions below cannot
            // meet a zero.
            const int w = maxX - minX + 1;
            const int h = maxY - minY + 1;
            const double boxArea = double(w) * double(h);
            const double fill = double(count) / boxArea;
            const double areaRatio = boxArea / imageArea;
            const double aspect = double(w) / double(h);

            // The first failing test decides the logged reason, and a region is counted once.
            // Example in a 1181x1772 frame: a solid 60x500 bar passes the edge test (60), the area
            // test (1.4 %) and the fill test (1.0), then fails on its aspect of 0.12.
            if (w < minW || h < minH) {
                qCDebug(LayoutsLog::layoutAnalyzer) << "Rejected region: too small" << w << "x" << h
                                                    << "at (" << minX << "," << minY << ")"
                                                    << "| Need >=" << minW << "x" << minH;
                ++rejected;
            } else if (areaRatio < kMinAreaRatio) {
                qCDebug(LayoutsLog::layoutAnalyzer)
                    << "Rejected region: area too small" << w << "x" << h << "at (" << minX << ","
                    << minY << ")"
                    << "| areaRatio=" << QString::number(areaRatio, 'f', 4)
                    << "need >=" << kMinAreaRatio;
                ++rejected;
            } else if (fill < kMinFill) {
                qCDebug(LayoutsLog::layoutAnalyzer) << "Rejected region: low fill ratio" << w << "x"
                                                    << h << "at (" << minX << "," << minY << ")"
                                                    << "| fill=" << QString::number(fill, 'f', 2)
                                                    << "(" << count << "/" << qint64(boxArea) << ")"
                                                    << "need >=" << kMinFill;
                ++rejected;
            } else if (aspect < kMinAspect || aspect > kMaxAspect) {
                qCDebug(LayoutsLog::layoutAnalyzer)
                    << "Rejected region: bad aspect ratio" << w << "x" << h << "at (" << minX << ","
                    << minY << ")"
                    << "| aspect=" << QString::number(aspect, 'f', 2) << "need [" << kMinAspect
                    << "-" << kMaxAspect << "]";
                ++rejected;
            } else {
                // The stored slot is the bounding box, whatever the window's real shape, in pixels
                // of the image passed in.
                result.append(QRect(minX, minY, w, h));
                qCDebug(LayoutsLog::layoutAnalyzer).noquote()
                    << "✓ Valid slot:" << w << "x" << h << "at (" << minX << "," << minY << ")"
                    << "| area=" << QString::number(areaRatio * 100.0, 'f', 1) << "%"
                    << "| fill=" << QString::number(fill * 100.0, 'f', 0) << "%"
                    << "| aspect=" << QString::number(aspect, 'f', 2);
                ++accepted;
            }
        }
    }
    qCDebug(LayoutsLog::layoutAnalyzer)
        << "Detection complete:" << accepted << "valid slots," << rejected << "rejected regions";
    return result;
}

// Tops up to 50 pixels apart count as one row and are ordered by left edge. Judging pairs can form
// a circle: with (left, top) A (300, 0), B (200, 40) and C (100, 80), B precedes A and C precedes
// B, yet A precedes C because their tops differ by 80.
bool LayoutAnalyzer::slotComesBefore(const QRect &a, const QRect &b)
{
    if (std::abs(a.top() - b.top()) <= kRowTolerance)
        return a.left() < b.left();
    return a.top() < b.top();
}

// Sorts in place. Where the comparison runs in a circle the result depends on the incoming order:
// the A, B, C of slotComesBefore end as C, B, A, but B, C, A ends as A, C, B. Changing the scan
// order in detectSlots can therefore renumber slots.
void LayoutAnalyzer::sortSlots(QList<QRect> &rects)
{
    // The comparison is not transitive (rows are judged pairwise), so a
    // general sort could misbehave; this is the insertion sort that the
    // standard library runs for short lists, with the inner walk guarded so
    // it can never run past the front.
    for (int i = 1; i < rects.size(); ++i) {
        const QRect value = rects.at(i);
        // A value that belongs before the front shifts the whole sorted part by one. Otherwise the
        // front is known to stay, which lets the walk below stop at index 1.
        if (slotComesBefore(value, rects.at(0))) {
            for (int j = i; j > 0; --j)
                rects[j] = rects.at(j - 1);
            rects[0] = value;
            continue;
        }
        int j = i;
        // The comparison is strict, so rectangles with the same position keep their incoming
        // order.
        while (j > 1 && slotComesBefore(value, rects.at(j - 1))) {
            rects[j] = rects.at(j - 1);
            --j;
        }
        rects[j] = value;
    }
}

// Same file name in a .originals folder beside the layout. The name is the only link, so a layout
// that is renamed or moved without its backup is treated as having none.
QString LayoutAnalyzer::backupPathFor(const QString &layoutPath)
{
    const QFileInfo info(layoutPath);
    return info.absolutePath() + QStringLiteral("/.originals/") + info.fileName();
}

// Detects, sorts and writes the slots for the given pixels. With no slot found it returns before
// touching the disk, so an earlier side file stays as it was. The written output must not be null;
// it is filled once slots exist, even if the write then fails.
bool LayoutAnalyzer::writeSideFile(const QImage &image, const QString &layoutPath,
                                   const QString &sideFilePath, LayoutMetadata *written) const
{
    QList<QRect> found = detectSlots(image);
    if (found.isEmpty()) {
        qWarning() << "LayoutAnalyzer: No transparent slots found in" << layoutPath;
        return false;
    }
    sortSlots(found);

    LayoutMetadata &meta = *written;
    meta = LayoutMetadata();
    meta.width = image.width();
    meta.height = image.height();
    meta.slotRects = found;
    QJsonObject previous;
    bool previousIsObject = false;
    // The old side file has to be read before writeObject replaces it, since the two default
    // placements exist nowhere else in this flow. An unreadable file or one that is not an object
    // simply contributes nothing.
    if (LayoutMetadata::readObject(sideFilePath, &previous, &previousIsObject)
        && previousIsObject) {
        // toObject turns a value of another type into an empty object, so the struct may differ
        // from the file; the loop below puts the raw value into the JSON.
        meta.qrDefault = previous.value(QLatin1String("qrDefault")).toObject();
        meta.dateTimeDefault = previous.value(QLatin1String("dateTimeDefault")).toObject();
    }
    QJsonObject object = meta.toJson();
    // Carry the two placements over exactly as they were, whatever their type.
    for (const char *key : {"qrDefault", "dateTimeDefault"}) {
        const QString name = QLatin1String(key);
        if (previousIsObject && previous.contains(name))
            object.insert(name, previous.value(name));
    }

    QString writeError;
    if (!LayoutMetadata::writeObject(sideFilePath, object, &writeError)) {
        qCritical() << "LayoutAnalyzer: Could not write JSON to" << sideFilePath << writeError;
        return false;
    }
    return true;
}

// Leaves the picture, its backup and the pending mark alone and replaces only the side file,
// keeping the default placements. The slots refer to the picture's present size, whatever that is.
bool LayoutAnalyzer::reanalyseSlots(const QString &layoutPath, const QString &sideFilePath) const
{
    // The picture is already normalised: only its windows are found again.
    const QImage image = loadImage(layoutPath);
    if (image.isNull()) {
        qCWarning(LayoutsLog::layoutAnalyzer)
            << "Cannot re-analyse, picture unreadable:" << layoutPath;
        return false;
    }
    LayoutMetadata meta;
    if (!writeSideFile(toArgb32(image), layoutPath, sideFilePath, &meta))
        return false;
    qCDebug(LayoutsLog::layoutAnalyzer) << "Re-analysed" << layoutPath << "-" << meta.slotCount()
                                        << "slots written to" << sideFilePath;
    return true;
}

// Both text outputs may be null. The error text is set only for a wrong aspect or a failed picture
// save; an unreadable picture, no slots or a failed side file return false without text, so the
// caller needs its own fallback. The warning is set before saving and can therefore accompany a
// false result.
bool LayoutAnalyzer::processLayout(const QString &layoutPath, const QString &sideFilePath,
                                   const QString &resolution, const QString &printerName,
                                   QString *errorOut, QString *warningOut) const
{
    qDebug().noquote() << kSeparatorLine;
    qCDebug(LayoutsLog::layoutAnalyzer) << "*** PROCESS LAYOUT START ***";
    qCDebug(LayoutsLog::layoutAnalyzer) << "File:" << layoutPath;
    qCDebug(LayoutsLog::layoutAnalyzer) << "Target DPI:" << resolution;

    // A stored original takes precedence over the layout file, so repeated runs rescale from the
    // original and do not add blur each time. It also means that pixels changed in the layout file
    // alone are not read, and are overwritten by this run.
    const QString backupPath = backupPathFor(layoutPath);
    const bool fromBackup = QFileInfo::exists(backupPath);
    if (fromBackup)
        qCDebug(LayoutsLog::layoutAnalyzer) << "Dùng bản gốc đã cất:" << backupPath;
    const QString sourcePath = fromBackup ? backupPath : layoutPath;

    QImage image = loadImage(sourcePath);
    if (image.isNull()) {
        qCCritical(LayoutsLog::layoutAnalyzer) << "*** FAILED TO LOAD IMAGE ***";
        qDebug().noquote() << kSeparatorLine;
        return false;
    }
    image = toArgb32(image);
    const int w = image.width();
    const int h = image.height();
    qCDebug(LayoutsLog::layoutAnalyzer) << "Current size:" << w << "x" << h;
    qCDebug(LayoutsLog::layoutAnalyzer) << "Orientation:" << (h > w ? "portrait" : "landscape");

    QSize target = detectPaperSize(image.size(), resolution, printerName);
    // Raises a lower target to the 600dpi size when the picture already has nearly that many
    // pixels, instead of throwing detail away.
    if (!PrinterFamily::isQw410(printerName)) {
        const QSize hiRes = detectPaperSize(image.size(), QStringLiteral("600dpi"), printerName);
        // Both sides must reach 95 %: for 2362x3543 that is 2244 and 3366. A 2244x3366 picture
        // asked for at 300dpi is normalised to 2362x3543; at 2243x3366 it goes down to 1181x1772.
        const bool bigEnough = qRound(kUpgradeShare * hiRes.width()) <= w
                               && qRound(kUpgradeShare * hiRes.height()) <= h;
        const bool smallerTarget = target.width() < hiRes.width()
                                   || target.height() < hiRes.height();
        if (bigEnough && smallerTarget) {
            qCDebug(LayoutsLog::layoutAnalyzer)
                << "Frame gốc đủ lớn → chuẩn hoá ở 600dpi:" << target.width() << "x"
                << target.height() << "→" << hiRes.width() << "x" << hiRes.height();
            target = hiRes;
        }
    }
    const int tw = target.width();
    const int th = target.height();

    const double sourceAspect = h != 0 ? double(w) / double(h) : 0.0;
    const double targetAspect = double(tw) / double(th);
    // Share of the target's aspect: 1200x1600 (0.75) against 1181x1772 (0.6665) is 12.5 % off and
    // is refused below.
    const double difference = targetAspect > 0.0
                                  ? std::abs(sourceAspect - targetAspect) / targetAspect
                                  : 1.0;
    qCDebug(LayoutsLog::layoutAnalyzer)
        << "Aspect check: current=" << w << "x" << h << "(" << QString::number(sourceAspect, 'f', 4)
        << ")"
        << "| target=" << tw << "x" << th << "(" << QString::number(targetAspect, 'f', 4) << ")"
        << "| diff=" << QString::number(difference * 100.0, 'f', 1) << "%";
    // Refused before anything is written, so the layout, its backup and the side file are
    // untouched.
    if (difference > kAspectTolerance) {
        qCWarning(LayoutsLog::layoutAnalyzer)
            << "*** REJECTED: aspect lệch quá 5% ***" << layoutPath;
        if (errorOut)
            *errorOut = QStringLiteral("Thêm frame thất bại vì sai tỉ lệ FRAME.");
        return false;
    }

    // The weaker side decides, measured on the source before scaling. For 800x1200 against
    // 1181x1772 it is 0.677, reported as 68 %. This only warns; processing goes on.
    const double ratio = qMin(double(w) / double(tw), double(h) / double(th));
    if (ratio < kLowResolutionRatio) {
        const int percent = qRound(ratio * 100.0);
        const QString warning =
            QStringLiteral("Frame đã thêm thành công nhưng độ phân giải chỉ đạt %1% so với yêu cầu "
                           "(%2x%3, cần %4x%5) — ảnh in có thể bị mờ.")
                .arg(percent)
                .arg(w)
                .arg(h)
                .arg(tw)
                .arg(th);
        qCWarning(LayoutsLog::layoutAnalyzer)
            << "CẢNH BÁO độ phân giải thấp:" << layoutPath << "— ảnh gốc" << w << "x" << h
            << "chỉ đạt" << percent << "% so với target" << tw << "x" << th
            << "(có thể mờ khi in, đúng tỉ lệ nên vẫn được chấp nhận)";
        if (warningOut)
            *warningOut = warning;
    }

    const bool exact = target == image.size();
    // With a backup the file is rewritten even when the size matches, because the pixels came from
    // the backup and the layout file may hold something else.
    if (exact && !fromBackup) {
        qDebug() << "LayoutAnalyzer: Size already exact match for" << resolution
                 << "- No resize needed";
    } else {
        if (exact)
            qDebug() << "LayoutAnalyzer: Khôi phục từ bản gốc, kích thước đã đúng" << tw << "x"
                     << th;
        else
            qDebug() << "LayoutAnalyzer: Resizing (trong ngưỡng 5%) from" << w << "x" << h << "to"
                     << tw << "x" << th;

        // The copy must be made before the save below replaces the layout file. An existing backup
        // is left alone, so it keeps the first picture. If storing fails the run continues, and a
        // later run will take the normalised picture as its source.
        if (!fromBackup) {
            const QString originalsDir = QFileInfo(backupPath).absolutePath();
            if (!QDir().mkpath(originalsDir)) {
                qCWarning(LayoutsLog::layoutAnalyzer)
                    << "Không tạo được thư mục bản gốc:" << originalsDir
                    << "— vẫn tiếp tục, nhưng bản gốc của frame này sẽ không giữ lại được";
            } else if (!QFile::copy(layoutPath, backupPath)) {
                qCWarning(LayoutsLog::layoutAnalyzer)
                    << "Không sao lưu được bản gốc:" << backupPath << "— vẫn tiếp tục chuẩn hoá";
            } else {
                qCDebug(LayoutsLog::layoutAnalyzer) << "Đã cất bản gốc:" << backupPath;
            }
        }

        if (!exact)
            image = resizeImage(image, target);
        // From here until the side file is written the picture and its side file do
        // not match: a stop in between is found and finished at the next start.
        LayoutMetadata::markPending(layoutPath);
        // On failure the previous picture is still in place, but the pending mark set just above
        // stays.
        if (!savePngReplacing(image, layoutPath)) {
            qCritical() << "LayoutAnalyzer: Failed to save resized image to" << layoutPath;
            if (errorOut)
                *errorOut = QStringLiteral("Không thể lưu file layout đã chuẩn hoá kích thước.");
            return false;
        }
        qDebug() << "LayoutAnalyzer: Successfully saved resized layout";
    }

    LayoutMetadata meta;
    // Works on the same pixels that are in the layout file, so slot coordinates match it. A
    // failure here comes after the picture was replaced and returns with any pending mark kept.
    if (!writeSideFile(image, layoutPath, sideFilePath, &meta))
        return false;
    // Cleared only after both files agree. It also runs when no save was needed, which removes a
    // mark left by an earlier interrupted run.
    LayoutMetadata::clearPending(layoutPath);
    qCDebug(LayoutsLog::layoutAnalyzer) << "*** PROCESS LAYOUT SUCCESS ***";
    qCDebug(LayoutsLog::layoutAnalyzer) << "Final size:" << meta.width << "x" << meta.height;
    qCDebug(LayoutsLog::layoutAnalyzer) << "Slots found:" << meta.slotCount();
    qCDebug(LayoutsLog::layoutAnalyzer) << "JSON saved to:" << sideFilePath;
    qDebug().noquote() << kSeparatorLine;
    return true;
}
