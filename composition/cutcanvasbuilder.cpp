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
#include <QUrl>

QString CutCanvasBuilder::composeCutCanvas(const QString &stripPath, const QString &outputFolder,
                                           PrinterFamily::Families families)
{
    const bool isQW410 = families.testFlag(PrinterFamily::Qw410);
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
