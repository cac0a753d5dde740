/*
 * Loads a finished strip from disk, lets ImageCompositor work out the geometry for the printer
 * families, and stores the result as a JPEG. One path builds the whole cut sheet; the other only
 * brings the strip down to the size it takes inside such a sheet, so that later stamps are drawn
 * on fewer pixels. Nothing is kept between calls, and both log a failure and answer it with an
 * empty path.
 */
#include "cutcanvasbuilder.h"

#include "apppaths.h"
#include "collageoperations.h"
#include "imagecompositor.h"
#include "imagefiles.h"
#include "compositionlog.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QUrl>

QString CutCanvasBuilder::composeCutCanvas(const QString &stripPath, const QString &outputFolder,
                                           PrinterFamily::Families families)
{
    // Used by the log lines alone; the sheet's arrangement follows from families inside
    // ImageCompositor.
    const bool isQW410 = families.testFlag(PrinterFamily::Qw410);
    // Accepts a file URL or a plain path. The prefix is matched in any letter case and put back in
    // lower case, so stripTripleSlashUrl meets a single spelling.
    QString cleaned = stripPath;
    if (cleaned.startsWith(QLatin1String("file:///"), Qt::CaseInsensitive))
        cleaned = ImageFiles::stripTripleSlashUrl(QStringLiteral("file:///") + cleaned.mid(8));
    cleaned = QDir::toNativeSeparators(QUrl::fromPercentEncoding(cleaned.toUtf8()));

    const QImage strip = ImageFiles::read(cleaned);
    if (strip.isNull()) {
        qCWarning(CompositionLog::eventManager).noquote()
            << "composeCutCanvas: Failed to load strip:" << cleaned;
        return QString();
    }
    const QImage sheet = ImageCompositor::composeCutCanvasFromStrip(strip, families);
    qCDebug(CompositionLog::eventManager).noquote()
        << "composeCutCanvas: strip=" << strip.width() << "x" << strip.height()
        << "isQW410=" << (isQW410 ? "true" : "false") << "→ result=" << sheet.width() << "x"
        << sheet.height();

    // Derived from the cleaned path, since the raw argument may be a URL, which names no folder on
    // disk.
    const QString folder = outputFolder.isEmpty() ? QFileInfo(cleaned).absolutePath()
                                                  : outputFolder;
    QString error;
    if (!AppPaths::ensureDirectory(folder, &error)) {
        qCCritical(CompositionLog::eventManager).noquote()
            << "composeCutCanvas: Cannot create dir:" << error;
        return QString();
    }
    const QString sheetPath = CollageOperations::reserveOutputPath(folder,
                                                                   QStringLiteral("collage_cut"));
    if (!ImageFiles::writeImage(sheet, sheetPath, "JPG", kJpegQuality)) {
        qCWarning(CompositionLog::eventManager).noquote()
            << "composeCutCanvas: Failed to save:" << sheetPath;
        return QString();
    }
    qCDebug(CompositionLog::eventManager).noquote()
        << "composeCutCanvas: Saved" << (isQW410 ? "QW410 cut canvas" : "RX1/620S cut canvas")
        << "→" << sheetPath;
    return sheetPath;
}

QString CutCanvasBuilder::printSizeStrip(const QString &stripPath, PrinterFamily::Families families,
                                         QImage *decoded)
{
    const QString path = ImageFiles::overlaySourcePath(stripPath);
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    // Asks for the dimensions before any pixels are decoded, so a strip that needs no shrinking is
    // returned without a decode.
    const QSize size = reader.size();
    if (!size.isValid()) {
        qCWarning(CompositionLog::eventManager).noquote()
            << "printSizeStrip: cannot read the strip" << path;
        return QString();
    }
    // For a side-by-side sheet, a 2480 x 7376 strip gives a scale of max(1240/2480, 3688/7376) =
    // 0.5 and so a target of 1240 x 3688. A strip already at 1240 x 3688 has scale 1 and keeps its
    // size.
    const QSize target = ImageCompositor::printStripSize(size, families);
    if (target == size)
        return path;
    ImageFiles::ensureAllocationLimit();
    // The reader decodes straight to the smaller size (the JPEG decoder
    // skips most of the work), instead of a 40 MP decode and a rescale.
    reader.setScaledSize(target);
    reader.setQuality(100);
    QImage strip = reader.read();
    // When the scaled read fails, a full decode and a smooth rescale are tried. If that decode
    // fails too, the scaled picture stays null and the check before writing catches it.
    if (strip.isNull())
        strip = ImageFiles::read(path).scaled(target, Qt::IgnoreAspectRatio,
                                              Qt::SmoothTransformation);
    const QString output = ImageFiles::besideSource(path, QStringLiteral("_print."), QString());
    // Whatever suffix the strip had, the copy must end in ".jpg" because its data is JPEG.
    const QString jpeg = QFileInfo(output).dir().filePath(QFileInfo(output).completeBaseName()
                                                          + QStringLiteral(".jpg"));
    if (strip.isNull() || !ImageFiles::writeImage(strip, jpeg, "JPG", kPrintStripQuality)) {
        qCWarning(CompositionLog::eventManager).noquote() << "printSizeStrip: cannot write" << jpeg;
        return QString();
    }
    qCDebug(CompositionLog::eventManager).noquote()
        << "printSizeStrip:" << size.width() << "x" << size.height() << "→" << target.width() << "x"
        << target.height() << jpeg;
    // Handed over only after the file was written, so a caller that gets an empty path finds its
    // picture unchanged.
    if (decoded)
        *decoded = strip;
    return jpeg;
}
