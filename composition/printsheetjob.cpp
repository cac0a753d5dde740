/*
 * Stamps a picture with a QR code and a date as requested, builds a print sheet from it if one is
 * wanted, and hands the result back before anything is saved. run works on one image in memory, so
 * each stamp lands on top of the one before and the sheet shows them all. The files to save
 * collect in a shared PendingFiles, which the writeFiles closure of the result keeps alive.
 * Calling that closure saves them; if it is never called, destroying its last copy does. A failed
 * stamp or sheet only sets its flag, and the rest goes on.
 */
#include "printsheetjob.h"

#include "apppaths.h"
#include "collageoperations.h"
#include "compositionlog.h"
#include "cutcanvasbuilder.h"
#include "imagecompositor.h"
#include "imagefiles.h"
#include "qroverlay.h"

#include <QDebug>
#include <QFileInfo>
#include <QPainter>

#include <memory>

namespace {

struct PendingFiles;
void writePending(PendingFiles &files);

// Everything writeFiles needs, shared with the closure. Files never written
// by then (an answer dropped at shutdown) are written by the last owner.
struct PendingFiles
{
    PendingFiles() = default;
    // A copy would save the same files a second time when it is destroyed.
    PendingFiles(const PendingFiles &) = delete;
    PendingFiles &operator=(const PendingFiles &) = delete;
    // Does nothing after writeFiles has run, since writePending clears the paths it has handled.
    ~PendingFiles() { writePending(*this); }

    QImage stamped; // the picture with every stamp that took
    QString qrPath; // "" when the QR code did not take
    QString dateTimePath;
    QRect underDateArea; // where the date went, and the QR-only pixels there
    QImage underDate;
    QImage sheet;
    QString sheetPath;
};

// The order matters: the dated picture is saved first, because the QR-only copy is then made by
// painting over the date in the same image. That painting detaches the image from any shared copy,
// so the picture in the result keeps its date.
void writePending(PendingFiles &files)
{
    if (!files.dateTimePath.isEmpty()
        && !ImageFiles::writeImage(files.stamped, files.dateTimePath, QByteArray(),
                                   DateTimeOverlay::kJpegQuality))
        qCWarning(CompositionLog::eventManager).noquote()
            << "applyDateTimeOverlayAsync: failed to save" << files.dateTimePath;
    if (!files.qrPath.isEmpty()) {
        if (!files.dateTimePath.isEmpty() && !files.underDate.isNull()) {
            // The QR-only copy is the stamped picture without the date.
            QPainter painter(&files.stamped);
            // Replaces the pixels instead of blending, so the date cannot show through translucent
            // ones.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(files.underDateArea.topLeft(), files.underDate);
            painter.end();
        }
        if (!ImageFiles::writeImage(files.stamped, files.qrPath, "JPG", QrOverlay::kJpegQuality))
            qCWarning(CompositionLog::eventManager).noquote()
                << "applyQrOverlay: Failed to save image to" << files.qrPath;
    }
    if (!files.sheetPath.isEmpty()
        && !ImageFiles::writeImage(files.sheet, files.sheetPath, "JPG",
                                   CutCanvasBuilder::kJpegQuality))
        qCWarning(CompositionLog::eventManager).noquote()
            << "composeCutCanvas: Failed to save:" << files.sheetPath;
    // Frees the pictures and empties the paths, so a second call finds nothing to do; a failed
    // save is logged but not tried again.
    files.stamped = QImage();
    files.underDate = QImage();
    files.sheet = QImage();
    files.qrPath.clear();
    files.dateTimePath.clear();
    files.sheetPath.clear();
}

} // namespace

PrintSheetResult PrintSheetJob::run(const PrintSheetRequest &request)
{
    PrintSheetResult result;
    const QString path = ImageFiles::overlaySourcePath(request.imagePath);
    // A picture the caller has already decoded spares the read, but path is still needed for
    // naming the outputs.
    QImage image = request.decoded.isNull() ? ImageFiles::read(path) : request.decoded;
    const bool wantsQr = !request.qrSource.isEmpty();
    if (image.isNull()) {
        qCWarning(CompositionLog::eventManager).noquote() << "printSheet: cannot load" << path;
        result.qrFailed = wantsQr;
        result.dateTimeFailed = request.dateTime;
        result.sheetFailed = request.sheet == QLatin1String("strip");
        return result;
    }
    auto files = std::make_shared<PendingFiles>();
    QString current = path;
    bool stamped = false;
    if (wantsQr) {
        const bool ok = request.qrMode == QLatin1String("2h")
                            ? QrOverlay::stampNStrips(image, request.qrSource, request.qrX,
                                                      request.qrY, request.qrSize, 2, false)
                        : request.qrMode == QLatin1String("2v")
                            ? QrOverlay::stampNStrips(image, request.qrSource, request.qrX,
                                                      request.qrY, request.qrSize, 2, true)
                            : QrOverlay::stampSingle(image, request.qrSource, request.qrX,
                                                     request.qrY, request.qrSize);
        if (ok) {
            // Output names build on each other: with both stamps the date's file name is derived
            // from the QR file's name, and after a failed QR stamp from the source's.
            current = QrOverlay::outputPathFor(current);
            files->qrPath = current;
            stamped = true;
        } else {
            result.qrFailed = true;
        }
    }
    if (request.dateTime) {
        // The pixels under the date are asked for only when a QR code took, as only then is there
        // a QR-only copy to restore.
        files->underDateArea = DateTimeOverlay::stamp(image, request.dateTimeRequest,
                                                      stamped ? &files->underDate : nullptr);
        current = DateTimeOverlay::outputPathFor(current);
        files->dateTimePath = current;
        stamped = true;
    }
    files->stamped = image;

    // "strip" builds a sheet in any case, "cut" only once a stamp has changed the picture. With an
    // empty sheet text the stamped picture itself becomes the result.
    const bool buildSheet = request.sheet == QLatin1String("strip")
                            || (request.sheet == QLatin1String("cut") && stamped);
    if (buildSheet) {
        QImage sheet = ImageCompositor::composeCutCanvasFromStrip(image, request.families);
        const QString folder = request.sheetFolder.isEmpty() ? QFileInfo(current).absolutePath()
                                                             : request.sheetFolder;
        QString error;
        if (sheet.isNull()) {
            qCWarning(CompositionLog::eventManager).noquote()
                << "composeCutCanvas: Failed to build the sheet from" << current;
            result.sheetFailed = true;
        } else if (!AppPaths::ensureDirectory(folder, &error)) {
            qCCritical(CompositionLog::eventManager).noquote()
                << "composeCutCanvas: Cannot create dir:" << error;
            result.sheetFailed = true;
        } else {
            // The name is settled now so that the result can carry it, although the file is
            // written later; the folder has to exist by this point.
            files->sheetPath = CollageOperations::reserveOutputPath(folder,
                                                                    QStringLiteral("collage_cut"));
            files->sheet = sheet;
            result.path = files->sheetPath;
            result.image = sheet;
            qCDebug(CompositionLog::eventManager).noquote()
                << "printSheet: strip=" << image.width() << "x" << image.height()
                << "→ sheet=" << sheet.width() << "x" << sheet.height() << files->sheetPath;
        }
    } else if (request.sheet.isEmpty() && stamped) {
        result.path = current;
        result.image = image;
    }
    // Left unset when there is nothing to save, so callers must test it. Until it has run,
    // result.path may name a file without its picture, and result.image is the one to use. Stamped
    // files are still saved when the sheet failed.
    if (stamped || !files->sheetPath.isEmpty())
        result.writeFiles = [files] { writePending(*files); };
    return result;
}
