// The print paths of PrinterManager: the spooler print routine, the driver
// record edits, print jobs, the rescue search, printing from a configuration
// and the side operations.

#include "printermanager.h"

#include "apppaths.h"
#include "databasemanager.h"
#include "devmode.h"
#include "printbands.h"
#include "printerconfig.h"
#include "printerfamily.h"
#include "spoolerbackend.h"
#include "printinglog.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <QTransform>
#include <QUrl>
#include <QtEndian>

#include <exception>
#include <new>

namespace {

// These two layouts serve different places: this one goes into log text and may hold colons and a
// space, while the next builds file names and so keeps to digits and underscores. The milliseconds
// in the file stamp matter because QFile::copy refuses to overwrite: two records stamped within
// one second still get different names.
const QString kTimestampFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");
const QString kFileStampFormat = QStringLiteral("yyyyMMdd_HHmmss_zzz");
const QString kBoxTop = QStringLiteral("╔") + QString(62, QChar(0x2550)) + QStringLiteral("╗");
const QString kBoxRule = QStringLiteral("╠") + QString(62, QChar(0x2550)) + QStringLiteral("╣");
const QString kBoxBottom = QStringLiteral("╚") + QString(62, QChar(0x2550)) + QStringLiteral("╝");

// A failure of the print routine with the text it reports.
struct PrintFailure
{
    // Not derived from std::exception, so a handler for std::exception does not catch it. The
    // routines that throw it give it a handler of its own; a new routine that throws it on a pool
    // thread needs one too, or the exception would leave the job uncaught.
    QString text;
};

QString localPathOf(const QString &urlOrPath)
{
    return AppPaths::toLocalPath(urlOrPath);
}

// The folder for print records: "printout" beside an event's "Final" folder
// (any letter case), else inside the image's own folder.
QString recordFolderForRoutine(const QString &imagePath)
{
    // Works on the path's text, so the image itself need not exist yet. For /ev/Final/a.jpg or
    // /ev/final/a.jpg the answer is /ev/printout; for /ev/a.jpg it is also /ev/printout, because
    // the image's own folder is then the base. The folder is not created here; the caller does
    // that.
    QDir dir = QFileInfo(imagePath).absoluteDir();
    if (dir.dirName().compare(QLatin1String("Final"), Qt::CaseInsensitive) == 0)
        dir.cdUp();
    return dir.filePath(QStringLiteral("printout"));
}

// The base folder of the job records and rotated copies: the parent of a
// folder named exactly "Final", else the folder itself.
QString recordBaseForJob(const QString &folder)
{
    QDir dir(folder);
    // Both tests must hold, and the second is the stricter one: /ev/Final steps up to /ev, whereas
    // /ev/final stays as it is. A folder such as /ev/MyFinal fails the first test, since the slash
    // is part of the suffix looked for.
    if (folder.endsWith(QLatin1String("/Final"), Qt::CaseInsensitive)
        && dir.dirName() == QLatin1String("Final"))
        dir.cdUp();
    return dir.absolutePath();
}

// The spooler's 24-bit bitmap (RGB888 with blue-green-red bytes), in one pass: a BGR888
// image holds exactly those bytes, so it is relabelled instead of swapped in a second copy.
void toSpoolerBitmap(QImage &image)
{
    // The swap happens in place and the label stays RGB888, so afterwards the format no longer
    // tells the true byte order. Two rules follow: call this once per sheet, since a second call
    // would swap the bytes back, and swap again before saving the image as an ordinary picture, as
    // the print record does.
    if (image.format() == QImage::Format_RGB888) {
        image.rgbSwap();
        return;
    }
    // An image that is already BGR888 passes the conversion untouched and is only relabelled. The
    // relabelling works because both formats have 24 bits per pixel; it changes the tag and leaves
    // the bytes alone.
    image.convertTo(QImage::Format_BGR888);
    image.reinterpretAsFormat(QImage::Format_RGB888);
}

// Rotates clockwise about the centre. Angles that are not quarter turns leave
// corners uncovered; they are filled white so the bitmap stays opaque.
QImage rotateClockwise(const QImage &image, int degrees, Qt::TransformationMode mode)
{
    QTransform transform;
    // Qt's y axis points down, so a positive angle turns the picture clockwise.
    transform.rotate(degrees);
    // Quarter turns, 0 and negative multiples of 90 included, map the rectangle onto a full
    // rectangle, so no corner needs filling. Converting back to the source format keeps the
    // promise that the caller gets the format it passed in.
    if (degrees % 90 == 0)
        return image.transformed(transform, mode).convertToFormat(image.format());
    // The alpha channel marks the corners the turned picture does not cover: they come out
    // transparent and let the white below show through when drawn. The result grows with the
    // angle; a 100 x 100 picture turned by 45 degrees needs a square of about 141 pixels a side.
    const QImage turned =
        image.convertToFormat(QImage::Format_ARGB32_Premultiplied).transformed(transform, mode);
    // An RGB888 source gets an RGB888 result and the rest get RGB32, both without alpha, so no
    // transparent pixel can reach the spooler.
    QImage filled(turned.size(), image.format() == QImage::Format_RGB888 ? QImage::Format_RGB888
                                                                         : QImage::Format_RGB32);
    filled.fill(Qt::white);
    QPainter painter(&filled);
    painter.drawImage(0, 0, turned);
    painter.end();
    return filled;
}

QString fourDecimals(double value)
{
    return QString::number(value, 'f', 4);
}

} // namespace

// ---- driver record ----

bool PrinterManager::findExDevTop(const quint32 *words, int size, int &exDevTop)
{
    try {
        // The record is searched as 32-bit words, so a signature is found only on a 4-byte
        // boundary and up to three trailing bytes are ignored. A size below 4 gives no words and
        // ends in the not-found branch.
        const int count = size / 4;
        for (int k = 0; k < count; ++k) {
            if (qFromLittleEndian(words[k]) == DevMode::kSignature) {
                // The index returned is one word before the signature: a signature in word 60
                // gives 59, and one in word 0 gives -1. Offsets into the driver's private part are
                // counted from there. The first match wins, and without a match exDevTop keeps the
                // value the caller gave it.
                exDevTop = k - 1;
                qCDebug(PrintingLog::printerManager) << "Found ExDevTop at index:" << k - 1;
                return true;
            }
        }
        qCWarning(PrintingLog::printerManager) << "Could not find ExDevTop (MSFT signature)";
        return false;
    } catch (const std::exception &e) {
        qCWarning(PrintingLog::printerManager) << "Exception in findExDevTop:" << e.what();
        return false;
    }
}

// Edits the record in place and touches one word at most. On false nothing has been written, so a
// caller may carry on with the driver's own cut setting, as the print routines here do. The record
// has to be edited before it is passed to createDevice.
bool PrinterManager::modifyDevmodeCut(void *devmode, int size, bool cut)
{
    try {
        auto *words = static_cast<quint32 *>(devmode);
        int exDevTop = -1;
        if (!findExDevTop(words, size, exDevTop)) {
            qCWarning(PrintingLog::printerManager) << "Failed to find ExDevTop";
            return false;
        }
        const int pos = exDevTop + DevMode::kCutWordOffset;
        // The signature can sit so near the end that the cut word would fall outside the buffer. A
        // record of 1000 bytes has 250 words, so 249 is the last position that may be written.
        if (pos >= size / 4) {
            qCWarning(PrintingLog::printerManager) << "ExCut2inch position exceeds DEVMODE size";
            return false;
        }
        words[pos] = qToLittleEndian<quint32>(cut ? 1 : 0);
        qCDebug(PrintingLog::printerManager).noquote()
            << "Set cut mode:" << (cut ? "ON (2 images/sheet)" : "OFF (full sheet)")
            << "at position" << pos;
        return true;
    } catch (const std::exception &e) {
        qCWarning(PrintingLog::printerManager) << "Exception in modifyDevmodeCut:" << e.what();
        return false;
    }
}

// Edits the public part of the record in place. The caller decides what landscape means for its
// driver: some drivers take the field the other way round, and that inversion is done before the
// call, not here.
bool PrinterManager::modifyDevmodeOrientation(void *devmode, int size, bool landscape)
{
    try {
        // The public fields must be there; never write past a short buffer.
        if (size < DevMode::kOffsetOrientation + 2) {
            qCWarning(PrintingLog::printerManager) << "DEVMODE too small for orientation:" << size;
            return false;
        }
        auto *bytes = static_cast<uchar *>(devmode);
        // A driver heeds a public member only when its bit in the fields word is set, so the bit
        // goes in together with the value. OR-ing it in preserves the bits of the members the
        // driver had already filled.
        const quint32 fields = qFromLittleEndian<quint32>(bytes + DevMode::kOffsetFields)
                               | DevMode::kFieldOrientation;
        qToLittleEndian<quint32>(fields, bytes + DevMode::kOffsetFields);
        qToLittleEndian<qint16>(landscape ? DevMode::kLandscape : DevMode::kPortrait,
                                bytes + DevMode::kOffsetOrientation);
        qCDebug(PrintingLog::printerManager).noquote()
            << "Set orientation:" << (landscape ? "LANDSCAPE (ngang/no-cut)" : "PORTRAIT (dọc/cut)")
            << "at dmOrientation offset (Fields:" << fields << ")";
        return true;
    } catch (const std::exception &e) {
        qCWarning(PrintingLog::printerManager)
            << "Exception in modifyDevmodeOrientation:" << e.what();
        return false;
    }
}

// ---- spooler print routine ----

bool PrinterManager::printPreparedSheet(const QString &imagePath, int copies, bool cutMode,
                                        bool matteFinish, int imageRotation, int quality,
                                        const QString &printerName, int jobId)
{
    // The null image tells printSheet to read the sheet from imagePath, and the empty function
    // means that no files wait for the pages. matteFinish has no influence on the driver record
    // built there.
    Q_UNUSED(matteFinish)
    return printSheet(imagePath, QImage(), copies, cutMode, imageRotation, quality, printerName, {},
                      jobId);
}

// Runs in fixed stages: get the pixels, turn them and add bands, make the spooler bitmap, edit the
// driver record, create the device, then send one document per copy. A stage that fails throws,
// and the handlers at the end turn that into a failed report carrying the number of sheets already
// out. Here copies means sheets of paper; callers convert ordered strips with sheetsFor first.
bool PrinterManager::printSheet(const QString &imagePath, const QImage &sheet, int copies,
                                bool cutMode, int imageRotation, int quality,
                                const QString &printerName, const std::function<void()> &afterPages,
                                int jobId)
{
    qDebug() << "====== SPOOLER PRINTING ======";
    qDebug() << "Image:" << imagePath;
    qDebug() << "Copies:" << copies;
    qDebug() << "Cut Mode:" << (cutMode ? "ON (Cắt)" : "OFF (Không cắt)");
    qDebug() << "Quality:" << quality << "DPI";

    const bool qw410 = PrinterFamily::isQw410(printerName);
    const bool l8050 = PrinterFamily::isL8050(printerName);
    // Both handles are declared outside the try block, the device second. Locals are destroyed in
    // reverse order, so on the early return of a successful job the device goes before the printer
    // too, matching the explicit resets on the failure path.
    std::unique_ptr<SpoolerPrinter> printer;
    std::unique_ptr<SpoolerDevice> device;
    QImage prepared;   // the sheet as it goes to the printer, once prepared
    // Goes up only after endDoc has succeeded, so a job that breaks on copy 3 of 5 reports 2. The
    // rescue search relies on this number to print just the sheets still owed; counting earlier
    // would lose a sheet, counting later would print one twice.
    int pagesSent = 0; // documents the spooler took whole: sheets that printed
    bool recordWritten = false;
    bool afterPagesDone = false;
    // The print record: written once per call, after the pages or on a failure once the
    // sheet is prepared, after the files that follow the page. Failing to write it is
    // logged and never stops the job.
    auto writeRecord = [&] {
        // The flag is set before the call, not after it. If afterPages throws, the handler below
        // calls writeRecord again, and the flag then keeps the files from being written a second
        // time.
        if (!afterPagesDone) {
            afterPagesDone = true;
            if (afterPages)
                afterPages();
        }
        // A job that failed before the sheet was prepared has no picture to record, but the files
        // that follow the page have been dealt with above by then. That is why this test comes
        // second.
        if (recordWritten || prepared.isNull())
            return;
        recordWritten = true;
        const QString recordDir = recordFolderForRoutine(imagePath);
        QDir().mkpath(recordDir);
        const QString stamp = QDateTime::currentDateTime().toString(kFileStampFormat);
        // With two cut sheets the name reads print_CUT_STAMP_2copies.jpg, STAMP being the time
        // with milliseconds; on a QW410 the cut mode is left out and the family named instead. The
        // number counts sheets, not ordered strips.
        const QString recordName =
            qw410 ? QStringLiteral("print_QW410_%1_%2copies.jpg").arg(stamp).arg(copies)
                  : QStringLiteral("print_%1_%2_%3copies.jpg")
                        .arg(cutMode ? QStringLiteral("CUT") : QStringLiteral("NOCUT"), stamp)
                        .arg(copies);
        const QString recordPath = QDir(recordDir).filePath(recordName);
        try {
            // The prepared bitmap holds blue-green-red bytes under an RGB888 label. Saved
            // directly, its reds and blues would change places, so a swapped copy is saved.
            prepared.rgbSwapped().save(recordPath, "JPG", 95);
        } catch (...) { // out of memory: the job's own outcome stands
        }
        qCDebug(PrintingLog::printerManager) << "✓ Print image saved to printout:" << recordPath;
    };
    try {
        // QImage shares its pixels until one side changes them, so this costs no copy, and the
        // conversion below detaches before writing: the caller's sheet stays as it was. A sheet
        // given in memory also skips the file check, since its file may not be on disk yet.
        QImage image = sheet;
        if (image.isNull()) {
            if (!QFileInfo::exists(imagePath))
                throw PrintFailure{QStringLiteral("File not found: %1").arg(imagePath)};
            qCDebug(PrintingLog::printerManager) << "Loading image to determine settings...";
            QImageReader reader(imagePath);
            // The decoder is picked from the file's content rather than its suffix, so a PNG
            // stored under a .jpg name still loads.
            reader.setDecideFormatFromContent(true);
            image = reader.read();
            if (image.isNull())
                throw PrintFailure{QStringLiteral("Failed to load image")};
        }
        qCDebug(PrintingLog::printerManager) << "Image loaded. Format:" << int(image.format())
                                             << "| Size:" << image.width() << "x" << image.height();

        // Turns and bands work on 32-bit pixels (the raster engine's fast path); the sheet
        // becomes the spooler's 24-bit blue-green-red bitmap once, when it is final.
        if (image.format() != QImage::Format_RGB32)
            image.convertTo(QImage::Format_RGB32);

        // Zero and negative angles leave the sheet alone. This turn comes before the printer
        // family's own turn, so the orientation tests below see the picture as the user turned it.
        if (imageRotation > 0) {
            qCDebug(PrintingLog::printerManager)
                << "Applying user-specified rotation:" << imageRotation << "degrees";
            image = rotateClockwise(image, imageRotation, Qt::FastTransformation);
            qCDebug(PrintingLog::printerManager)
                << "✓ Image manually rotated. New dimensions:" << image.width() << "x"
                << image.height();
        }

        if (qw410 && cutMode) {
            qCDebug(PrintingLog::printerManager)
                << "QW410 cut mode: canvas already portrait after 90° "
                   "rotation in compositor — no further rotation needed";
        } else if (qw410) {
            // An 1800 x 1200 picture becomes 1200 x 1800 here, while a square one is not wider
            // than high and goes as it is. The fast mode loses nothing at 90 degrees, since pixels
            // only change places.
            if (image.width() > image.height()) {
                qCDebug(PrintingLog::printerManager)
                    << "QW410 no-cut: landscape image — auto-rotating 90° "
                       "CW to fit portrait paper";
                image = rotateClockwise(image, 90, Qt::FastTransformation);
                qCDebug(PrintingLog::printerManager)
                    << "✓ QW410 auto-rotation done. New dimensions:" << image.width() << "x"
                    << image.height();
            } else {
                qCDebug(PrintingLog::printerManager)
                    << "QW410 no-cut: portrait image — no rotation needed";
            }
        } else {
            // The L8050 sheet is turned whatever its orientation, unlike the QW410 sheet above,
            // and before the bands are added, so the bands are laid on the sheet as it will be
            // sent. QW410 sheets get no bands in either cut mode.
            if (l8050) {
                qCDebug(PrintingLog::printerManager)
                    << "L8050: rotating image 90° CW before sending to "
                       "printer";
                image = rotateClockwise(image, 90, Qt::SmoothTransformation);
                qCDebug(PrintingLog::printerManager)
                    << "✓ L8050 rotation done. New dimensions:" << image.width() << "x"
                    << image.height();
            }
            // Drawn straight into the spooler's byte order: no separate conversion pass.
            image = PrintBands::addSheetBands(image, quality, QImage::Format_BGR888);
        }
        // Sheets of the QW410 arrive as RGB32 and are converted here; banded sheets were asked for
        // in BGR888 and then need just the new label. From this line on, no step may read the
        // image's colours by its format.
        toSpoolerBitmap(image);
        qCDebug(PrintingLog::printerManager)
            << "Converted to BGR layout for the spooler. Format:" << int(image.format());

        // The print record (the sheet exactly as it goes to the printer) is written once the
        // pages are with the spooler, or when the job fails: a JPEG at q95 of a 600-dpi sheet
        // costs several times the page's own work, and the guest waits for the page.
        prepared = image;

        const int w = image.width();
        const int h = image.height();
        // Measured after the turns and bands, because the driver record must describe the sheet
        // being sent and not the picture as it was loaded. A square sheet counts as portrait.
        const bool landscapeImage = w > h;
        qCDebug(PrintingLog::printerManager)
            << "Image orientation:" << (landscapeImage ? "Landscape" : "Portrait") << "(" << w
            << "x" << h << ")";
        qCDebug(PrintingLog::printerManager)
            << "Detected image as:" << (landscapeImage ? "LANDSCAPE (ngang)" : "PORTRAIT (dọc)");

        const QString name = printerName.isEmpty() ? QStringLiteral("DS-RX1") : printerName;
        qCDebug(PrintingLog::printerManager) << "Opening printer:" << name;
        printer = m_spooler->openPrinter(name);
        if (!printer)
            throw PrintFailure{QStringLiteral("Failed to open printer")};
        // The driver states the size itself because its private settings follow the public part of
        // the record, and their length differs between drivers. The buffer must have this full
        // size before the record is fetched into it.
        const int size = printer->driverRecordSize();
        if (size < 1)
            throw PrintFailure{QStringLiteral("Failed to get DEVMODE size: %1").arg(size)};
        QByteArray record;
        try {
            record = QByteArray(size, '\0');
        } catch (const std::bad_alloc &) {
            throw PrintFailure{QStringLiteral("Failed to allocate DEVMODE memory")};
        }
        const int fetched = printer->fetchDriverRecord(record);
        if (fetched < 0)
            throw PrintFailure{QStringLiteral("Failed to get DEVMODE: %1").arg(fetched)};

        // A quality of 0 or less leaves the driver's own resolution in force. Otherwise both
        // directions get the same value, and both field bits are set so that the driver takes
        // notice of them.
        if (quality > 0) {
            DevMode::write32(record, DevMode::kOffsetFields,
                             DevMode::read32(record, DevMode::kOffsetFields)
                                 | DevMode::kFieldPrintQuality | DevMode::kFieldYResolution);
            DevMode::write16(record, DevMode::kOffsetPrintQuality, quint16(quality));
            DevMode::write16(record, DevMode::kOffsetYResolution, quint16(quality));
            qCDebug(PrintingLog::printerManager) << "Set print quality to" << quality << "DPI";
        }
        // A record without the cut word does not stop the job: the sheet then prints with whatever
        // cut setting the driver has. Only the confirming log line is missing.
        if (modifyDevmodeCut(record.data(), size, cutMode))
            qCDebug(PrintingLog::printerManager) << "✓ DEVMODE cut mode set";
        const bool normalDriver = qw410 || l8050;
        // A 1200 x 1800 sheet is portrait. For a QW410 or L8050 the record then says portrait; for
        // the other drivers, which read the field the opposite way, it says landscape to get the
        // same page.
        const bool landscape = normalDriver ? landscapeImage : !landscapeImage;
        if (modifyDevmodeOrientation(record.data(), size, landscape)) {
            const char *note = !normalDriver ? "(inverted driver: RX1/620S)"
                               : l8050       ? "(normal driver: L8050)"
                                             : "(normal driver: QW410)";
            qCDebug(PrintingLog::printerManager).noquote()
                << "✓ DEVMODE orientation set to:" << (landscape ? "LANDSCAPE" : "PORTRAIT") << note
                << "→ image is" << (landscapeImage ? "landscape" : "portrait");
        }

        // The device is created from the record as it stands at this moment, so the quality, cut
        // and orientation edits all have to be made above this line.
        device = printer->createDevice(record);
        if (!device)
            throw PrintFailure{QStringLiteral("Failed to create printer device context")};
        const SpoolerDeviceCaps caps = device->caps();
        const int pw = caps.physicalWidth;
        const int ph = caps.physicalHeight;
        if (cutMode) {
            qCDebug(PrintingLog::printerManager)
                << "Cut mode: printing pre-composed 4x6 composite"
                << "| Image:" << w << "x" << h << "| Canvas:" << pw << "x" << ph
                << "| Printer will auto-cut in center";
        }
        const QDateTime started = QDateTime::currentDateTime();

        // Diagnostic block: what goes where.
        const double imageAspect = h == 0 ? 0.0 : double(w) / h;
        const double canvasAspect = ph <= 0 ? 0.0 : double(pw) / ph;
        const int q = quality > 0 ? quality : 1;
        const double diff = qAbs(imageAspect - canvasAspect);
        auto line = [](const QString &text) { qDebug().noquote() << text; };
        line(kBoxTop);
        line(QStringLiteral("║ PRINT JOB DIAGNOSTIC LOG"));
        line(kBoxRule);
        line(QStringLiteral("║ Timestamp: %1").arg(started.toString(kTimestampFormat)));
        line(QStringLiteral("║ Image Path: %1").arg(imagePath));
        line(QStringLiteral("╠══ IMAGE (Software)"));
        line(QStringLiteral("║ Image Size: %1 x %2 pixels").arg(w).arg(h));
        line(QStringLiteral("║ Image Aspect Ratio: %1 ( %2 : %3 )")
                 .arg(fourDecimals(imageAspect))
                 .arg(w)
                 .arg(h));
        line(QStringLiteral("║ Image Orientation: %1")
                 .arg(landscapeImage ? QStringLiteral("Landscape") : QStringLiteral("Portrait")));
        line(QStringLiteral("║ Requested DPI: %1").arg(quality));
        // Pixels divided by dots per inch give inches, times 25.4 millimetres: 1200 x 1800 pixels
        // at 300 DPI read 101.6 x 152.4 mm. The divisor q is 1 when no quality was asked for.
        line(QStringLiteral("║ Physical size at %1 DPI: %2 x %3 mm")
                 .arg(quality)
                 .arg(w / double(q) * 25.4, 0, 'f', 1)
                 .arg(h / double(q) * 25.4, 0, 'f', 1));
        line(QStringLiteral("╠══ PRINTER (Hardware)"));
        line(QStringLiteral("║ Canvas (PHYSICALWIDTH x HEIGHT): %1 x %2 pixels").arg(pw).arg(ph));
        line(QStringLiteral("║ Canvas Aspect Ratio: %1 ( %2 : %3 )")
                 .arg(fourDecimals(canvasAspect))
                 .arg(pw)
                 .arg(ph));
        line(QStringLiteral("║ Printable Area (HORZRES x VERTRES): %1 x %2 pixels")
                 .arg(caps.horzRes)
                 .arg(caps.vertRes));
        line(QStringLiteral("║ Printable Area (mm): %1 x %2 mm")
                 .arg(caps.horzSizeMm)
                 .arg(caps.vertSizeMm));
        line(QStringLiteral("║ Physical Offset: %1 x %2 pixels")
                 .arg(caps.physicalOffsetX)
                 .arg(caps.physicalOffsetY));
        line(QStringLiteral("║ Driver DPI (LOGPIXELSX/Y): %1 x %2")
                 .arg(caps.logPixelsX)
                 .arg(caps.logPixelsY));
        // The fields are signed 16-bit numbers in the record, where a driver may keep a negative
        // value as a quality level instead of a DPI figure. The cast shows -4 as -4 and not as
        // 65532.
        line(QStringLiteral("║ DEVMODE DPI (dmPrintQuality/dmYRes): %1 x %2")
                 .arg(qint16(DevMode::read16(record, DevMode::kOffsetPrintQuality)))
                 .arg(qint16(DevMode::read16(record, DevMode::kOffsetYResolution))));
        line(QStringLiteral("║ DEVMODE Orientation: %1")
                 .arg(qint16(DevMode::read16(record, DevMode::kOffsetOrientation))
                              == DevMode::kLandscape
                          ? QStringLiteral("LANDSCAPE")
                          : QStringLiteral("PORTRAIT")));
        line(QStringLiteral("║ Cut Mode: %1").arg(cutMode ? "ON" : "OFF"));
        line(QStringLiteral("║ Copies: %1").arg(copies));
        line(QStringLiteral("╠══ STRETCH MAPPING"));
        line(QStringLiteral("║ StretchDIBits: Image %1 x %2 → Canvas %3 x %4")
                 .arg(w)
                 .arg(h)
                 .arg(pw)
                 .arg(ph));
        line(QStringLiteral("║ Scale X: %1 | Scale Y: %2")
                 .arg(fourDecimals(double(pw) / qMax(w, 1)))
                 .arg(fourDecimals(double(ph) / qMax(h, 1))));
        if (diff <= 0.01) {
            line(QStringLiteral("║ ✓ Aspect ratios match (diff: %1 )").arg(fourDecimals(diff)));
        } else {
            line(QStringLiteral("║ ⚠ ASPECT RATIO MISMATCH! Diff: %1 - Image may be "
                                "stretched/distorted!")
                     .arg(fourDecimals(diff)));
        }
        line(kBoxBottom);

        // The whole bitmap over the whole physical page: the device origin is
        // the corner of the printable area, so the page corner is at -offset.
        const QRect destination(-caps.physicalOffsetX, -caps.physicalOffsetY, pw, ph);
        // Every sheet is a document of its own, started, drawn and closed before the next begins.
        // This is what makes a partial count meaningful: when a copy fails, the ones before it
        // were already taken whole by the spooler.
        for (int i = 1; i <= copies; ++i) {
            const QString ofCopies = QStringLiteral(" (copy %1 of %2)").arg(i).arg(copies);
            qCDebug(PrintingLog::printerManager) << "Printing copy" << i << "of" << copies;
            if (device->startDoc(QStringLiteral("APP Print - Copy %1").arg(i)) <= 0)
                throw PrintFailure{QStringLiteral("Failed to start print document") + ofCopies};
            if (device->startPage() <= 0)
                throw PrintFailure{QStringLiteral("Failed to start print page") + ofCopies};
            if (device->stretchImage(image, destination) <= 0) {
                // The page and the document are closed even though the sheet is lost, so the
                // device is not left in the middle of a document. Their results are ignored,
                // because the failed drawing is the error to report.
                device->endPage();
                device->endDoc();
                throw PrintFailure{QStringLiteral("StretchDIBits failed (blank print)") + ofCopies};
            }
            if (device->endPage() <= 0)
                throw PrintFailure{QStringLiteral("EndPage failed") + ofCopies};
            if (device->endDoc() <= 0)
                throw PrintFailure{QStringLiteral("EndDoc failed") + ofCopies};
            ++pagesSent;
            qCDebug(PrintingLog::printerManager)
                << "✓ Copy" << i << "sent at"
                << QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz"));
        }

        // Taken before the record and the waiting files are written, so the duration logged below
        // covers the printing alone and not the JPEG work.
        const QDateTime finished = QDateTime::currentDateTime();
        // Comes before the report, so whoever hears of the outcome can count on the attempt to
        // write the files having been made. If something thrown here escapes, the handlers below
        // report the job as failed with all its sheets counted as sent.
        writeRecord();
        line(kBoxTop);
        line(QStringLiteral("║ PRINT JOB COMPLETED"));
        line(kBoxRule);
        line(QStringLiteral("║ Status: SUCCESS"));
        line(QStringLiteral("║ Copies Sent: %1").arg(copies));
        line(QStringLiteral("║ Started: %1").arg(started.toString(QStringLiteral("HH:mm:ss.zzz"))));
        line(QStringLiteral("║ Finished: %1")
                 .arg(finished.toString(QStringLiteral("HH:mm:ss.zzz"))));
        line(QStringLiteral("║ Duration: %1 ms").arg(started.msecsTo(finished)));
        line(kBoxBottom);
        reportPrintFinished(jobId, true, QStringLiteral("Print job sent: %1 copies").arg(copies));
        return true;
    } catch (const PrintFailure &failure) {
        // On a failure the handed-over picture still has to reach the disk, and this call sees to
        // that. It does nothing twice when the success path had already come this far.
        writeRecord();
        qWarning().noquote() << kBoxTop;
        qWarning().noquote() << "║ PRINT JOB FAILED";
        qWarning().noquote() << kBoxRule;
        qWarning().noquote() << "║ Error:" << failure.text;
        qWarning().noquote() << "║ Timestamp:"
                             << QDateTime::currentDateTime().toString(kTimestampFormat);
        qWarning().noquote() << "║ Image:" << imagePath;
        qWarning().noquote() << "║ Sheets printed:" << pagesSent << "of" << copies;
        qWarning().noquote() << kBoxBottom;
        reportPrintFinished(jobId, false, QStringLiteral("Print failed: %1").arg(failure.text),
                            pagesSent);
    } catch (const std::exception &e) {
        writeRecord();
        const QString text = QString::fromLocal8Bit(e.what());
        qWarning().noquote() << kBoxTop << "\n║ PRINT JOB FAILED\n║ Error:" << text
                             << "\n║ Timestamp:"
                             << QDateTime::currentDateTime().toString(kTimestampFormat)
                             << "\n║ Image:" << imagePath << "\n"
                             << kBoxBottom;
        reportPrintFinished(jobId, false, QStringLiteral("Print failed: %1").arg(text), pagesSent);
    } catch (...) {
        // For an exception of unknown type only the files that follow the page are seen to; the
        // sheet's own JPEG is not attempted. The flag again goes up before the call.
        if (!afterPagesDone && afterPages) {
            afterPagesDone = true;
            afterPages();
        }
        qCWarning(PrintingLog::printerManager)
            << "Unknown error at" << QDateTime::currentDateTime().toString(kTimestampFormat);
        reportPrintFinished(jobId, false, QStringLiteral("Unknown print error"), pagesSent);
    }
    // Device first, then the printer: the order in which they are released.
    device.reset();
    printer.reset();
    return false;
}

// ---- print jobs ----

int PrinterManager::sheetsFor(int copies, bool cutMode, PrinterFamily::Families families)
{
    if (!cutMode)
        return copies;
    // Integer division rounded up, so a partly filled sheet counts as one. Five strips need (5 +
    // 2) / 3 = 2 sheets on a QW410 and (5 + 1) / 2 = 3 elsewhere; zero strips give zero sheets in
    // both cases.
    return families.testFlag(PrinterFamily::Qw410) ? (copies + 2) / 3 : (copies + 1) / 2;
}

// Does the quick part on the GUI thread: takes an identity, claims the pixels, reads the printer's
// name and records the print. The printing itself goes to the pool. The identity comes first, so
// even a request refused for a missing file has one under which its failure is delivered.
int PrinterManager::printImageWithSettings(const QString &imagePath, int copies,
                                           const QString &paperSize, int quality, bool cutMode,
                                           bool matteFinish, const QString &sessionId)
{
    const int jobId = nextJobId();
    qDebug() << "====== PRINT REQUEST ======";
    qDebug() << "Image:" << imagePath;
    qDebug() << "User Requested Copies:" << copies;
    qDebug() << "Paper:" << paperSize;
    qDebug() << "Quality:" << quality << "dpi";
    qDebug() << "Cut Mode:" << (cutMode ? "Yes (Auto-detected)" : "No");
    qDebug() << "Matte:" << (matteFinish ? "Yes" : "No");

    const QString path = localPathOf(imagePath);
    // A picture handed over in memory prints from its pixels; its file follows the page.
    const QImage handedOver = m_handoff.claim(path);
    // The file is looked for only when no pixels were claimed. A picture handed over in memory may
    // have no file yet, and demanding one here would refuse a valid print.
    if (handedOver.isNull() && !QFileInfo::exists(path)) {
        // Delivered later, not emitted here: the caller learns the identity from the return value
        // and could not match an outcome that came before it.
        settleLater(jobId, false, QStringLiteral("Image file not found: ") + path);
        return jobId;
    }
    // Read once here and passed to the job by value. A print waiting in the pool therefore stays
    // with the printer it was asked for, even if another one is selected in the meantime, and the
    // recorded sheet count fits that printer's family.
    const QString printerName = requestPrinterName();
    const PrinterFamily::Families families = PrinterFamily::of(printerName);
    // On disk before it goes: a stop while it is at the printer is found at the next start.
    recordSent(jobId, sessionId, path, sheetsFor(copies, cutMode, families));
    // The pool has one thread, so jobs print one after another and never compete for the printer.
    // Everything is captured by value because the job outlives this call; the image copy shares
    // its pixels.
    m_printPool.start([this, jobId, path, handedOver, copies, cutMode, quality, printerName,
                       families] {
        runPrintJob(jobId, path, handedOver, copies, cutMode, quality, printerName, families);
    });
    return jobId;
}

void PrinterManager::handOverSheet(const QString &path, const QImage &image,
                                   std::function<void()> writeFiles)
{
    // The path is normalised here, when a print claims the sheet and when its state is asked for.
    // The key is then the same whether a caller writes it as a file URL or as a plain path.
    m_handoff.offer(localPathOf(path), image, std::move(writeFiles));
}

bool PrinterManager::isSheetPending(const QString &path) const
{
    return m_handoff.isPending(localPathOf(path));
}

// Runs on the print pool's thread. It prepares the record's name and the work that follows the
// page, checks the printer and leaves the rest to printSheet. Signals for the GUI side are queued
// from here rather than emitted directly.
void PrinterManager::runPrintJob(int jobId, const QString &imagePath, const QImage &handedOver,
                                 int copies, bool cutMode, int quality, const QString &printerName,
                                 PrinterFamily::Families families)
{
    const int sheets = sheetsFor(copies, cutMode, families);
    if (cutMode && families.testFlag(PrinterFamily::Qw410)) {
        qCDebug(PrintingLog::printerManager) << "QW410 cut mode - User wants" << copies
                                             << "photos ->" << sheets << "sheets (3/sheet)";
    } else if (cutMode) {
        qCDebug(PrintingLog::printerManager)
            << "Cut mode ON - User wants" << copies << "photos ->" << sheets << "sheets";
    } else {
        qCDebug(PrintingLog::printerManager) << "Cut mode OFF - Will print" << copies << "copies";
    }

    // Name and folder are settled before printing, so the record's stamp marks the start of the
    // job and not the moment the copy is made. Five strips on a two-strip printer give
    // print_CUT_STAMP_3sheets.jpg.
    const QString base = recordBaseForJob(QFileInfo(imagePath).absolutePath());
    const QString recordDir = QDir(base).filePath(QStringLiteral("printout"));
    QDir().mkpath(recordDir);
    const QString stamp = QDateTime::currentDateTime().toString(kFileStampFormat);
    const QString recordName =
        cutMode ? QStringLiteral("print_CUT_%1_%2sheets.jpg").arg(stamp).arg(sheets)
                : QStringLiteral("print_NOCUT_%1_%2copies.jpg").arg(stamp).arg(sheets);
    // The guest waits for the page: the picture's own files (when it came in memory) and
    // the job's copy of it are written once the pages are with the spooler, or the job
    // failed, and before the outcome is reported.
    const auto afterPages = [this, imagePath, recordDir, recordName] {
        // A picture handed over says so itself once written (sheetFilesWritten).
        if (!m_handoff.writeFiles(imagePath))
            QMetaObject::invokeMethod(
                this, [this, imagePath] { emit sheetFilesWritten(imagePath); },
                Qt::QueuedConnection);
        // Must follow writeFiles, which puts in place the very file copied here when the picture
        // came in memory. The result is not checked: a missing record copy does not change the
        // outcome of the print.
        QFile::copy(imagePath, QDir(recordDir).filePath(recordName));
    };

    // With the printer not ready, printSheet is not reached and so cannot run afterPages. It is
    // called here instead; otherwise a picture handed over in memory would never be written to
    // disk.
    if (!spoolerReady(printerName)) {
        afterPages();
        reportPrintFinished(
            jobId, false, QStringLiteral("Máy in '%1' không sẵn sàng (offline)").arg(printerName));
        return;
    }
    // The sheet count goes in where printSheet expects copies. The rotation is 0, which leaves
    // just the turns that belong to the printer's family.
    printSheet(imagePath, handedOver, sheets, cutMode, 0, quality, printerName, afterPages, jobId);
}

// Unlike printImageWithSettings it takes no picture from memory, so the file must exist, and it
// copies the record before the job is queued, on the calling thread. The user's rotation applies
// to the printed sheet alone; the copy keeps the source as it was.
int PrinterManager::printImageWithSettingsAndRotation(const QString &imagePath, int copies,
                                                      const QString &paperSize, int quality,
                                                      bool cutMode, bool matteFinish,
                                                      int imageRotation)
{
    const int jobId = nextJobId();
    qDebug().noquote() << kBoxTop;
    qDebug().noquote() << "║ PRINT REQUEST RECEIVED";
    qDebug().noquote() << kBoxRule;
    qDebug().noquote() << "║ Timestamp:" << QDateTime::currentDateTime().toString(kTimestampFormat);
    qDebug().noquote() << "║ Image:" << imagePath;
    qDebug().noquote() << "║ Copies:" << copies;
    qDebug().noquote() << "║ Paper:" << paperSize;
    qDebug().noquote() << "║ Quality:" << quality << "DPI";
    qDebug().noquote() << "║ Cut Mode:" << (cutMode ? "ON" : "OFF");
    qDebug().noquote() << "║ Matte Finish:" << (matteFinish ? "ON" : "OFF");
    qDebug().noquote() << "║ Image Rotation:" << imageRotation << "degrees";
    qDebug().noquote() << kBoxBottom;

    const QString path = localPathOf(imagePath);
    if (!QFileInfo::exists(path)) {
        settleLater(jobId, false, QStringLiteral("Image file not found: ") + path);
        return jobId;
    }
    // Decoded just to log its size. A picture that cannot be read does not end the request here:
    // the print routine tries again on the pool thread and reports the failure under this
    // identity.
    const QImage source(path);
    if (!source.isNull()) {
        const double aspect = source.height() < 1 ? 0.0 : double(source.width()) / source.height();
        qCDebug(PrintingLog::printerManager).noquote()
            << "Source image:" << source.width() << "x" << source.height()
            << "pixels | Aspect:" << fourDecimals(aspect)
            << "| Orientation:" << (source.width() > source.height() ? "Landscape" : "Portrait");
    }
    const QString printerName = requestPrinterName();
    const PrinterFamily::Families families = PrinterFamily::of(printerName);
    const int sheets = sheetsFor(copies, cutMode, families);
    if (cutMode && families.testFlag(PrinterFamily::Qw410)) {
        qCDebug(PrintingLog::printerManager) << "QW410 cut mode - 15x10 composite pre-built";
        qCDebug(PrintingLog::printerManager) << "User wants" << copies << "photos";
        qCDebug(PrintingLog::printerManager)
            << "Will print" << sheets << "sheets (each 15x10, cut to 3x 5x10)";
    } else if (cutMode) {
        qCDebug(PrintingLog::printerManager) << "Cut mode ON - 4x6 composite pre-built";
        qCDebug(PrintingLog::printerManager) << "User wants" << copies << "photos";
        qCDebug(PrintingLog::printerManager)
            << "Will print" << sheets << "sheets (each 4x6, cut to 2x 2x6)";
    } else {
        qCDebug(PrintingLog::printerManager) << "Cut mode OFF - Printing original image as-is";
        qCDebug(PrintingLog::printerManager) << "Will print" << copies << "copies";
    }

    qCDebug(PrintingLog::printerManager) << "Saving image for printing record...";
    const QString base = recordBaseForJob(QFileInfo(path).absolutePath());
    const QString recordDir = QDir(base).filePath(QStringLiteral("printout"));
    qCDebug(PrintingLog::printerManager) << "Event path:" << base;
    qCDebug(PrintingLog::printerManager) << "Printout directory:" << recordDir;
    if (!QDir(recordDir).exists()) {
        if (QDir().mkpath(recordDir))
            qCDebug(PrintingLog::printerManager) << "Created printout directory:" << recordDir;
        else
            qCWarning(PrintingLog::printerManager)
                << "Failed to create printout directory:" << recordDir;
    }
    const QString stamp = QDateTime::currentDateTime().toString(kFileStampFormat);
    // The sheet count stands before the x: two cut sheets give
    // print_CUT_STAMP_duplicated_2x2photos_per_sheet.jpg, and three uncut ones give
    // print_NOCUT_STAMP_3xcopies.jpg.
    const QString recordName = cutMode ? QStringLiteral("print_CUT_%1_duplicated_%2x%3.jpg")
                                             .arg(stamp)
                                             .arg(sheets)
                                             .arg(QStringLiteral("2photos_per_sheet"))
                                       : QStringLiteral("print_NOCUT_%1_%2x%3.jpg")
                                             .arg(stamp)
                                             .arg(sheets)
                                             .arg(QStringLiteral("copies"));
    const QString recordPath = QDir(recordDir).filePath(recordName);
    // A failed copy is logged and the print goes ahead, as the record is a by-product of the job
    // and not a condition for it.
    if (QFile::copy(path, recordPath))
        qCDebug(PrintingLog::printerManager) << "✓ Saved print record:" << recordPath;
    else
        qCWarning(PrintingLog::printerManager) << "⚠ Failed to save print record to:" << recordPath;

    qCDebug(PrintingLog::printerManager)
        << "Orientation auto-handled (Defaults to PORTRAIT, auto-rotates "
           "landscape images)";
    qCDebug(PrintingLog::printerManager)
        << "Using the spooler with rotation. Printer:" << printerName;
    m_printPool.start([this, jobId, path, sheets, cutMode, imageRotation, quality, printerName] {
        runRotatedPrintJob(jobId, path, sheets, cutMode, imageRotation, quality, printerName);
    });
    return jobId;
}

void PrinterManager::runRotatedPrintJob(int jobId, const QString &imagePath, int sheets,
                                        bool cutMode, int imageRotation, int quality,
                                        const QString &printerName)
{
    // Checked on the pool thread just before printing, not when the request came in, so the answer
    // reflects the printer's state when this job's turn comes.
    if (!spoolerReady(printerName)) {
        reportPrintFinished(
            jobId, false, QStringLiteral("Máy in '%1' không sẵn sàng (offline)").arg(printerName));
        return;
    }
    printPreparedSheet(imagePath, sheets, cutMode, false, imageRotation, quality, printerName,
                       jobId);
}

// Asks the spooler, not the printer maker's library. Not ready means: the printer cannot be
// opened, its state cannot be read, or it shows an error, offline or work-offline mark. Other
// status bits are let through. The handle is closed on return, and the print routine opens its
// own.
bool PrinterManager::spoolerReady(const QString &printerName)
{
    std::unique_ptr<SpoolerPrinter> printer = m_spooler->openPrinter(printerName);
    if (!printer) {
        qCDebug(PrintingLog::printerManager)
            << "OpenPrinterW FAILED for:" << printerName << "→ printer not found in spooler";
        return false;
    }
    // A spooler that offers no state record gives nothing to judge by, so the printer is assumed
    // ready and the print itself will show. This differs from a state that exists but cannot be
    // read, which counts as not ready below.
    if (printer->stateSize() == 0) {
        qCDebug(PrintingLog::printerManager)
            << "Spooler check: GetPrinterW returned needed=0, assuming "
               "ONLINE";
        return true;
    }
    SpoolerPrinterState state;
    if (!printer->readState(&state))
        return false;
    const bool offline = (state.status & (kSpoolerStatusError | kSpoolerStatusOffline))
                         || (state.attributes & kSpoolerAttributeWorkOffline);
    qCDebug(PrintingLog::printerManager).noquote()
        << "Spooler check:" << printerName << "Status=0x" + QString::number(state.status, 16)
        << "Attrs=0x" + QString::number(state.attributes, 16)
        << (offline ? "→ OFFLINE/ERROR" : "→ ONLINE");
    return !offline;
}

// ---- automatic printer search ----

int PrinterManager::autoFindAndPrint(const QString &imagePath, int copies, bool cutMode,
                                     int quality, int reprintOf)
{
    // The change from 0 to 1 is one atomic step, so of two requests only one starts a search. The
    // flag goes back to 0 in the queued closing steps of runAutoFindAndPrint; a new way out of
    // that method has to clear it too, or no later search could start.
    if (!m_autoPrintInFlight.testAndSetOrdered(0, 1)) {
        qCDebug(PrintingLog::printerManager) << "autoFindAndPrint already running";
        return 0;
    }
    const int jobId = nextJobId();
    // The failed print this search prints again: named, else the last failed
    // print of the same picture.
    const QString path = localPathOf(imagePath);
    auto failed = m_failed.end();
    // An identity that is not among the failed prints leaves the iterator at the end, and the
    // request is then recorded as a new print. There is no fallback to the picture's path in that
    // case.
    if (reprintOf > 0) {
        failed = m_failed.find(reprintOf);
    } else {
        for (auto it = m_failed.begin(); it != m_failed.end(); ++it) {
            // The hash has no useful order, so the whole of it is walked and the match with the
            // highest identity is kept.
            if (it->path == path && (failed == m_failed.end() || it.key() > failed.key()))
                failed = it;
        }
    }
    if (failed != m_failed.end()) {
        // The entry moves from the failed prints to the open ones under the new identity. It is
        // copied before the erase, which invalidates the iterator, and once removed it cannot be
        // taken up by a second search.
        OpenPrint again = failed.value();
        m_failed.erase(failed);
        again.reprint = true;
        // The sheets still owed: a print of 5 with 2 already out leaves 3, so a request for 5 is
        // cut to 3 and a request for 2 stays at 2. When nothing is owed by this count, the number
        // asked for is kept.
        again.pages = qMax(0, again.pagesOfPrint - again.pagesBefore);
        if (again.pages > 0 && copies > again.pages) {
            qCInfo(PrintingLog::printerManager)
                << "Search prints the" << again.pages << "of" << again.pagesOfPrint
                << "sheets that did not print";
            copies = again.pages;
        }
        // Set again after the cut, because this field must hold what the attempt really sends: 2
        // in the case of a request for 2 with 3 owed.
        again.pages = copies;
        if (again.recordId > 0 && m_database)
            m_database->updatePrintRecord(again.recordId, QStringLiteral("searching"),
                                          again.pagesBefore, QString());
        m_open.insert(jobId, again);
    } else {
        // No failed print fits, so this is a print in its own right, recorded without a visit. The
        // number passed is taken as sheets; the search does not convert strips.
        recordSent(jobId, QString(), path, copies);
    }
    qCDebug(PrintingLog::printerManager).noquote()
        << "autoFindAndPrint started | copies=" << copies
        << "cutMode=" << (cutMode ? "true" : "false") << "quality=" << quality;
    emit autoPrintScanStarted();
    // The sheet was composed for the configured printer's family (its cut
    // sheet, strip sizes and turns): only a printer of that family may take
    // it, so the booth never switches to another family behind the event.
    const PrinterFamily::Families families = PrinterFamily::of(requestPrinterName());
    // Uses the same one-thread pool as the ordinary prints, so the search waits until the jobs
    // ahead of it are through and does not probe printers while one of them is printing.
    m_printPool.start([this, jobId, imagePath, copies, cutMode, quality, families] {
        runAutoFindAndPrint(jobId, imagePath, copies, cutMode, quality, families);
    });
    return jobId;
}

// Runs on the pool thread: walks the installed printers, takes the first ready one of the right
// family and sends the sheets there. A failed send ends the search and does not move on to the
// next printer. Each way out queues one closing step to the GUI thread, which frees the search
// flag, emits the scan's end and settles the print.
void PrinterManager::runAutoFindAndPrint(int jobId, const QString &imagePath, int copies,
                                         bool cutMode, int quality,
                                         PrinterFamily::Families families)
{
    auto progress = [this](const QString &message) {
        QMetaObject::invokeMethod(
            this, [this, message] { emit autoPrintScanProgress(message); }, Qt::QueuedConnection);
    };
    auto fail = [this, jobId](const QString &message) {
        QMetaObject::invokeMethod(
            this,
            [this, jobId, message] {
                // The flag is freed before the signals go out, so code that reacts to the outcome
                // by starting another search is not turned away.
                m_autoPrintInFlight.storeRelease(0);
                emit autoPrintScanFinished(false, QString());
                settlePrint(jobId, false, message);
            },
            Qt::QueuedConnection);
    };

    const QStringList printers = enumerateLocalPrinters();
    qCDebug(PrintingLog::printerManager) << "autoFindAndPrint: Windows printers found:" << printers;
    if (printers.isEmpty()) {
        fail(QStringLiteral("Không tìm thấy driver máy in nào được cài đặt."));
        return;
    }
    QString chosen;
    for (const QString &name : printers) {
        // The whole set of family flags must be equal. A printer outside the named families has no
        // flags and so matches others without flags, but not a QW410 or L8050.
        if (PrinterFamily::of(name) != families) {
            qCDebug(PrintingLog::printerManager)
                << "autoFindAndPrint:" << name << "→ another printer family, skip";
            continue;
        }
        progress(QStringLiteral("Đang kiểm tra: ") + name);
        std::unique_ptr<SpoolerPrinter> printer = m_spooler->openPrinter(name);
        if (!printer) {
            qCDebug(PrintingLog::printerManager)
                << "autoFindAndPrint:" << name << "→ OpenPrinterW FAILED";
            continue;
        }
        SpoolerPrinterState state;
        if (printer->stateSize() == 0 || !printer->readState(&state)) {
            // A printer whose status cannot be read is taken as ready.
            chosen = name;
        } else {
            const bool offline = (state.status & (kSpoolerStatusError | kSpoolerStatusOffline))
                                 || (state.attributes & kSpoolerAttributeWorkOffline);
            qCDebug(PrintingLog::printerManager).noquote()
                << "autoFindAndPrint:" << name << "Status=0x" + QString::number(state.status, 16)
                << "Attrs=0x" + QString::number(state.attributes, 16)
                << (offline ? "→ OFFLINE/ERROR, skip" : "→ ONLINE");
            if (!offline)
                chosen = name;
        }
        // The first suitable printer in list order is taken, and the printers after it are not
        // opened at all.
        if (!chosen.isEmpty()) {
            qCDebug(PrintingLog::printerManager) << "autoFindAndPrint: candidate →" << chosen;
            break;
        }
    }
    if (chosen.isEmpty()) {
        fail(QStringLiteral("Không thể kết nối với bất kỳ máy in nào."));
        return;
    }
    progress(QStringLiteral("Đang gửi lệnh in tới: ") + chosen);
    int pagesSent = 0;
    const bool printed = tryPrintOnePrinterSilent(imagePath, copies, cutMode, quality, chosen,
                                                  &pagesSent);
    qCDebug(PrintingLog::printerManager)
        << "autoFindAndPrint:" << chosen << (printed ? "→ PRINTED" : "→ SEND FAILED");
    // The count is captured by value, since the local variable is gone by the time the queued step
    // runs. It lets settlePrint know how many sheets did come out before the send broke off.
    if (!printed) {
        QMetaObject::invokeMethod(
            this,
            [this, jobId, pagesSent] {
                m_autoPrintInFlight.storeRelease(0);
                emit autoPrintScanFinished(false, QString());
                settlePrint(jobId, false,
                            QStringLiteral("Không thể gửi lệnh in. Vui lòng kiểm tra máy in và "
                                           "thử lại."),
                            pagesSent);
            },
            Qt::QueuedConnection);
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this, jobId, chosen] {
            // The configuration is changed in the queued step, on the GUI thread, and before the
            // signals, so listeners already find the new printer selected and later prints go to
            // it.
            if (m_printerConfig)
                m_printerConfig->setSelectedPrinter(chosen);
            m_autoPrintInFlight.storeRelease(0);
            emit autoPrintScanFinished(true, chosen);
            settlePrint(jobId, true, QStringLiteral("Đã in thành công qua máy: %1").arg(chosen));
        },
        Qt::QueuedConnection);
}

// Sends the sheets without reporting anything: a failure is just false, and the caller produces
// the one outcome for the whole search. pagesSent is valid on both results and counts the copies
// that were finished.
bool PrinterManager::tryPrintOnePrinterSilent(const QString &imagePath, int copies, bool cutMode,
                                              int quality, const QString &printerName,
                                              int *pagesSent)
{
    *pagesSent = 0;
    try {
        if (!QFileInfo::exists(imagePath))
            return false;
        const bool qw410 = PrinterFamily::isQw410(printerName);
        const bool l8050 = PrinterFamily::isL8050(printerName);
        std::unique_ptr<SpoolerPrinter> printer = m_spooler->openPrinter(printerName);
        if (!printer)
            return false;
        const int size = printer->driverRecordSize();
        if (size < 1)
            return false;
        QImage image(imagePath);
        if (image.isNull())
            return false;
        // The conversion comes before the turns here. That is harmless for a quarter turn, which
        // moves whole pixels or blends the channels alike, and the bytes stay in the spooler's
        // order.
        toSpoolerBitmap(image);

        // An uncut QW410 sheet is stood upright, a cut one goes as composed, and the other
        // printers get bands, with the L8050 sheet turned before that. A change to these rules in
        // printSheet has to be repeated here, or a rescued print would look different from an
        // ordinary one.
        if (qw410 && !cutMode) {
            if (image.width() > image.height())
                image = rotateClockwise(image, 90, Qt::FastTransformation);
            else if (l8050)
                image = rotateClockwise(image, 90, Qt::SmoothTransformation);
        } else {
            if (l8050)
                image = rotateClockwise(image, 90, Qt::SmoothTransformation);
            if (!qw410)
                image = PrintBands::addSheetBands(image, quality);
        }

        QByteArray record(size, '\0');
        if (printer->fetchDriverRecord(record) < 0)
            return false;
        if (quality > 0) {
            DevMode::write32(record, DevMode::kOffsetFields,
                             DevMode::read32(record, DevMode::kOffsetFields)
                                 | DevMode::kFieldPrintQuality | DevMode::kFieldYResolution);
            DevMode::write16(record, DevMode::kOffsetPrintQuality, quint16(quality));
            DevMode::write16(record, DevMode::kOffsetYResolution, quint16(quality));
        }
        const bool landscapeImage = image.width() > image.height();
        // Both results are ignored on purpose of going on: a record that cannot be edited still
        // prints, with the driver's own settings. The orientation is inverted for drivers outside
        // the QW410 and L8050, as in printSheet.
        modifyDevmodeCut(record.data(), size, cutMode);
        modifyDevmodeOrientation(record.data(), size,
                                 (qw410 || l8050) ? landscapeImage : !landscapeImage);

        std::unique_ptr<SpoolerDevice> device = printer->createDevice(record);
        if (!device)
            return false;
        const SpoolerDeviceCaps caps = device->caps();
        qCDebug(PrintingLog::tryPrintOnePrinterSilent)
            << "Printer:" << printerName << "| Canvas:" << caps.physicalWidth << "x"
            << caps.physicalHeight << "| Driver DPI:" << caps.logPixelsX << "x" << caps.logPixelsY
            << "| Image:" << image.width() << "x" << image.height()
            << "| Requested DPI:" << quality;
        const QRect destination(-caps.physicalOffsetX, -caps.physicalOffsetY, caps.physicalWidth,
                                caps.physicalHeight);
        for (int i = 1; i <= copies; ++i) {
            if (device->startDoc(QStringLiteral("AutoScan Print %1").arg(i)) <= 0)
                return false;
            if (device->startPage() <= 0) {
                device->endDoc();
                return false;
            }
            // A copy that is not drawn or not finished is a failed print.
            const bool drawn = device->stretchImage(image, destination) > 0;
            // The results are stored one by one instead of being joined with &&, which would skip
            // endPage and endDoc after a failed drawing and leave the document open.
            const bool pageEnded = device->endPage() > 0;
            const bool docEnded = device->endDoc() > 0;
            if (!drawn || !pageEnded || !docEnded) {
                qCWarning(PrintingLog::tryPrintOnePrinterSilent)
                    << "Copy" << i << "of" << copies << "failed on" << printerName;
                return false;
            }
            // Reached only by a copy whose document was closed without error. If copy 2 of 3
            // fails, the caller reads 1.
            ++*pagesSent;
        }
        return true;
    } catch (...) {
        // Nothing may escape: this runs inside a pool job, and an exception passing through would
        // also skip the closing step that frees the search flag and settles the print.
        return false;
    }
}

// ---- print from a configuration ----

bool PrinterManager::printImageWithDevmode(const QString &imagePath, PrinterConfig *config)
{
    // The outcome goes out through printFinished alone, as this path has no job identity. The work
    // runs on the calling thread, so the caller waits until the last copy is with the spooler.
    if (!config) {
        qCWarning(PrintingLog::printerManager) << "PrinterConfig is null";
        emit printFinished(false, QStringLiteral("Invalid printer configuration"));
        return false;
    }
    qCDebug(PrintingLog::printerManager).noquote()
        << "printImageWithDevmode with config:" << config->toString();
    return printWithDevmode(imagePath, config->printCopies(), config->cutMode(),
                            config->selectedPrinter());
}

// A simpler path than printSheet: the picture is neither turned nor given bands, the resolution
// stays as the driver has it, and the page's orientation follows the cut mode instead of the
// picture. The pixels are stretched over the whole physical page.
bool PrinterManager::printWithDevmode(const QString &imagePath, int copies, bool cutMode,
                                      const QString &printerName)
{
    qCDebug(PrintingLog::printerManager).noquote()
        << "Starting DEVMODE-based printing"
        << "- Image:" << imagePath << "- Copies:" << copies << "- Cut:" << (cutMode ? "ON" : "OFF")
        << "- Printer:" << printerName;
    try {
        if (!QFileInfo::exists(imagePath))
            throw PrintFailure{QStringLiteral("Image file not found: %1").arg(imagePath)};
        std::unique_ptr<SpoolerPrinter> printer = m_spooler->openPrinter(printerName);
        if (!printer)
            throw PrintFailure{QStringLiteral("Failed to open printer")};
        qCDebug(PrintingLog::printerManager) << "Printer opened successfully";
        const int size = printer->driverRecordSize();
        if (size < 1)
            throw PrintFailure{QStringLiteral("Failed to get DEVMODE size: %1").arg(size)};
        qCDebug(PrintingLog::printerManager) << "DEVMODE size:" << size << "bytes";
        QByteArray record;
        try {
            record = QByteArray(size, '\0');
        } catch (const std::bad_alloc &) {
            throw PrintFailure{QStringLiteral("Failed to allocate DEVMODE memory")};
        }
        const int fetched = printer->fetchDriverRecord(record);
        if (fetched < 0)
            throw PrintFailure{QStringLiteral("Failed to get DEVMODE: %1").arg(fetched)};
        if (!modifyDevmodeCut(record.data(), size, cutMode))
            qCWarning(PrintingLog::printerManager)
                << "Could not modify DEVMODE, continuing with default";
        // Cut sheets ask for portrait and uncut ones for landscape, whatever the picture's shape.
        // If the field cannot be set, the job goes on with the driver's default, as with the cut
        // word.
        if (!modifyDevmodeOrientation(record.data(), size, !cutMode))
            qCWarning(PrintingLog::printerManager)
                << "Could not modify orientation, continuing with default";
        std::unique_ptr<SpoolerDevice> device = printer->createDevice(record);
        if (!device)
            throw PrintFailure{QStringLiteral("Failed to create printer DC")};
        qCDebug(PrintingLog::printerManager) << "Printer DC created successfully";
        const SpoolerDeviceCaps caps = device->caps();
        QImage image(imagePath);
        if (image.isNull())
            throw PrintFailure{QStringLiteral("Failed to load image file")};
        if (image.format() != QImage::Format_RGB32)
            image = image.convertToFormat(QImage::Format_RGB32);
        if (cutMode) {
            qCDebug(PrintingLog::printerManager) << "Layout: 2×6 inch (PORTRAIT)";
            // These figures are log text only: 2 x 6 inches at 300 DPI make 600 x 1800 pixels, and
            // 6 x 4 inches make 1800 x 1200. The area really printed on comes from the device's
            // capabilities below.
            qCDebug(PrintingLog::printerManager) << "Calculated printable area from layout:" << 600
                                                 << "×" << 1800 << "pixels (at 300 DPI)";
        } else {
            qCDebug(PrintingLog::printerManager) << "Layout: 6×4 inch (LANDSCAPE)";
            qCDebug(PrintingLog::printerManager) << "Calculated printable area from layout:" << 1800
                                                 << "×" << 1200 << "pixels (at 300 DPI)";
        }
        const QRect destination(-caps.physicalOffsetX, -caps.physicalOffsetY, caps.physicalWidth,
                                caps.physicalHeight);
        for (int i = 1; i <= copies; ++i) {
            const QString ofCopies = QStringLiteral(" (copy %1 of %2)").arg(i).arg(copies);
            qCDebug(PrintingLog::printerManager) << "Printing copy" << i << "of" << copies;
            if (device->startDoc(QStringLiteral("DNP Print - Copy %1").arg(i)) <= 0)
                throw PrintFailure{QStringLiteral("Failed to start print document") + ofCopies};
            // Every step of the page is checked: an undrawn or unfinished copy
            // must not be reported as printed.
            if (device->startPage() <= 0) {
                device->endDoc();
                throw PrintFailure{QStringLiteral("Failed to start print page") + ofCopies};
            }
            const bool drawn = device->stretchImage(image, destination) > 0;
            qCDebug(PrintingLog::printerManager) << "Print job queued";
            // Page and document are closed whether or not the drawing worked, and the checks come
            // afterwards. The first step that failed in printing order gives the error text.
            const bool pageEnded = device->endPage() > 0;
            const bool docEnded = device->endDoc() > 0;
            if (!drawn)
                throw PrintFailure{QStringLiteral("StretchDIBits failed (blank print)") + ofCopies};
            if (!pageEnded)
                throw PrintFailure{QStringLiteral("EndPage failed") + ofCopies};
            if (!docEnded)
                throw PrintFailure{QStringLiteral("EndDoc failed") + ofCopies};
        }
        // Releases the device before success is announced, so slots that run directly on the
        // signal do not find it still held. The printer handle closes on return.
        device.reset();
        qCDebug(PrintingLog::printerManager) << "Successfully printed" << copies << "copies";
        emit printFinished(true, QStringLiteral("Printed %1 copies").arg(copies));
        return true;
    } catch (const PrintFailure &failure) {
        qCWarning(PrintingLog::printerManager) << "Print failed:" << failure.text;
        emit printFinished(false, QStringLiteral("Print failed: %1").arg(failure.text));
    } catch (const std::exception &e) {
        qCWarning(PrintingLog::printerManager) << "Print failed:" << e.what();
        emit printFinished(
            false, QStringLiteral("Print failed: %1").arg(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        qCWarning(PrintingLog::printerManager) << "Unknown error during printing";
        emit printFinished(false, QStringLiteral("Unknown print error"));
    }
    return false;
}

// ---- side operations ----

int PrinterManager::printImage(const QString &imagePath, int copies, const QString &pageSize)
{
    qDebug() << "Requesting Print:" << imagePath << "Copies:" << copies << "Size:" << pageSize;
    const int jobId = nextJobId();
    const QString path = localPathOf(imagePath);
    if (!QFileInfo::exists(path)) {
        settleLater(jobId, false, QStringLiteral("Image file not found: ") + path);
        return jobId;
    }
    // Test cards go through the selected spooler back-end like every guest
    // print, so a test that succeeds proves the path the guests' prints take
    // (and one that fails says why, once): one document that the spooler
    // prints `copies` times, on the chosen paper.
    const QString printerName = requestPrinterName();
    const bool cutMode = m_printerConfig && m_printerConfig->cutMode();
    // A resolution text that begins with 300 gives 300 DPI; other texts, and a manager without a
    // configuration, give 600. The cut mode is off without a configuration.
    const int quality = m_printerConfig
                                && m_printerConfig->resolution().startsWith(QLatin1String("300"))
                            ? 300
                            : 600;
    // A request for 0 or fewer copies still prints one card. For the paper, 6x8 is the one text
    // recognised; the rest fall back to 4 x 6 inches.
    const int count = qMax(1, copies);
    const QSizeF paper = pageSize == QLatin1String("6x8") ? QSizeF(6, 8) : QSizeF(4, 6);
    m_printPool.start([this, jobId, path, count, paper, cutMode, quality, printerName] {
        if (!spoolerReady(printerName)) {
            reportPrintFinished(
                jobId, false,
                QStringLiteral("Máy in '%1' không sẵn sàng (offline)").arg(printerName));
            return;
        }
        printTestPage(jobId, path, count, paper, cutMode, quality, printerName);
    });
    return jobId;
}

// Sends a single document and leaves the repeats to the driver record, unlike the guests' prints
// with their document per copy. The outcome is therefore all or nothing, and no partial sheet
// count is reported.
bool PrinterManager::printTestPage(int jobId, const QString &imagePath, int copies,
                                   const QSizeF &paperInches, bool cutMode, int quality,
                                   const QString &printerName)
{
    std::unique_ptr<SpoolerPrinter> printer;
    std::unique_ptr<SpoolerDevice> device;
    try {
        QImageReader reader(imagePath);
        reader.setDecideFormatFromContent(true);
        QImage image = reader.read();
        if (image.isNull())
            throw PrintFailure{QStringLiteral("Failed to load image data")};
        toSpoolerBitmap(image);

        printer = m_spooler->openPrinter(printerName);
        if (!printer)
            throw PrintFailure{QStringLiteral("Failed to open printer '%1' (Check Driver Name in "
                                              "Settings)")
                                   .arg(printerName)};
        const int size = printer->driverRecordSize();
        if (size < 1)
            throw PrintFailure{QStringLiteral("Failed to get DEVMODE size: %1").arg(size)};
        QByteArray record(size, '\0');
        if (printer->fetchDriverRecord(record) < 0)
            throw PrintFailure{QStringLiteral("Failed to get DEVMODE")};
        // There is no test for a positive quality here, because the one caller shown passes 300 or
        // 600.
        DevMode::write32(record, DevMode::kOffsetFields,
                         DevMode::read32(record, DevMode::kOffsetFields)
                             | DevMode::kFieldPrintQuality | DevMode::kFieldYResolution);
        DevMode::write16(record, DevMode::kOffsetPrintQuality, quint16(quality));
        DevMode::write16(record, DevMode::kOffsetYResolution, quint16(quality));
        modifyDevmodeCut(record.data(), size, cutMode);
        // The page turns with the picture; the photo drivers outside both
        // families read the orientation field the other way round.
        const bool landscapeImage = image.width() > image.height();
        // An empty set of flags turns into false and stands for the drivers that read the
        // orientation the other way round. A portrait card is then marked landscape for them, as
        // printSheet does.
        const bool normalDriver = bool(PrinterFamily::of(printerName));
        modifyDevmodeOrientation(record.data(), size,
                                 normalDriver ? landscapeImage : !landscapeImage);
        // Copies and paper go into the same record as the other settings, so this too has to
        // happen before createDevice takes the record.
        DevMode::setCopiesAndPaper(record, copies, paperInches);

        device = printer->createDevice(record);
        if (!device)
            throw PrintFailure{QStringLiteral("Failed to create printer device context")};
        // The picture fitted into the printable area with its aspect kept,
        // centred: a test card is never stretched.
        const SpoolerDeviceCaps caps = device->caps();
        // A 1000 x 1000 picture on a printable area of 1200 x 1800 is scaled to 1200 x 1200 and
        // placed at (0, 300), leaving 300 pixels free above and below. Coordinates start at the
        // corner of the printable area, so the physical offset used for full-page prints is not
        // needed.
        const QSize fitted = image.size().scaled(caps.horzRes, caps.vertRes, Qt::KeepAspectRatio);
        const QRect destination((caps.horzRes - fitted.width()) / 2,
                                (caps.vertRes - fitted.height()) / 2, fitted.width(),
                                fitted.height());
        qCDebug(PrintingLog::printerManager)
            << "Test print on" << printerName << "| Paper:" << paperInches
            << "inches | Page:" << caps.physicalWidth << "x" << caps.physicalHeight
            << "| Copies:" << copies;
        if (device->startDoc(QStringLiteral("APP Test Print")) <= 0)
            throw PrintFailure{QStringLiteral("Failed to start print document")};
        if (device->startPage() <= 0) {
            device->endDoc();
            throw PrintFailure{QStringLiteral("Failed to start print page")};
        }
        const bool drawn = device->stretchImage(image, destination) > 0;
        // Closing follows the drawing in any case, so a failed drawing does not leave an open
        // document behind. The results are judged afterwards, the drawing first.
        const bool pageEnded = device->endPage() > 0;
        const bool docEnded = device->endDoc() > 0;
        if (!drawn)
            throw PrintFailure{QStringLiteral("StretchDIBits failed (blank print)")};
        if (!pageEnded)
            throw PrintFailure{QStringLiteral("EndPage failed")};
        if (!docEnded)
            throw PrintFailure{QStringLiteral("EndDoc failed")};
        reportPrintFinished(jobId, true, QStringLiteral("Sent to Printer"));
        return true;
    } catch (const PrintFailure &failure) {
        qCWarning(PrintingLog::printerManager).noquote() << "Test print failed:" << failure.text;
        reportPrintFinished(jobId, false, failure.text);
    } catch (const std::exception &e) {
        qCWarning(PrintingLog::printerManager) << "Test print failed:" << e.what();
        reportPrintFinished(jobId, false, QString::fromLocal8Bit(e.what()));
    }
    // A null handle means that the job ended before a printer was open. The installed names are
    // logged so that the configured one can be compared with them.
    if (!printer)
        qCWarning(PrintingLog::printerManager).noquote()
            << "Printer Init Failed. Available Printers:"
            << enumerateLocalPrinters().join(QStringLiteral(", "));
    return false;
}

// Returns the new file's URL, or an empty string when loading, creating the folder or saving
// fails. The source is left unchanged, and the angle is part of the new name: a 90-degree turn
// ends in _90deg.jpg.
QString PrinterManager::rotateAndSaveImage(const QString &imagePath, int degrees,
                                           const QString &collageImagePath)
{
    try {
        qCDebug(PrintingLog::printerManager)
            << "Rotating image:" << imagePath << "by" << degrees << "degrees";
        const QString path = localPathOf(imagePath);
        const QImage image(path);
        if (image.isNull()) {
            qCWarning(PrintingLog::printerManager) << "Failed to load image:" << path;
            return QString();
        }
        qCDebug(PrintingLog::printerManager)
            << "Original image size:" << image.width() << "x" << image.height();
        QTransform transform;
        transform.rotate(degrees);
        const QImage rotated = image.transformed(transform, Qt::SmoothTransformation);

        QString folder;
        // A collage in /ev/Final sends the turned copy to /ev/printout, a collage in another
        // folder keeps it beside itself, and without a collage it goes to the system's temporary
        // folder.
        if (!collageImagePath.isEmpty()) {
            const QString collageDir = QFileInfo(localPathOf(collageImagePath)).absolutePath();
            if (collageDir.endsWith(QLatin1String("/Final"), Qt::CaseInsensitive))
                folder = QDir(recordBaseForJob(collageDir)).filePath(QStringLiteral("printout"));
            else
                folder = collageDir;
        } else {
            folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
        }
        // mkpath is tried only when the folder is missing and creates missing parents as well.
        // Without a folder the save would fail anyway, so the method stops here with a clearer
        // message.
        if (!QDir(folder).exists() && !QDir().mkpath(folder)) {
            qCWarning(PrintingLog::printerManager) << "Failed to create directory:" << folder;
            return QString();
        }
        const QString file =
            QDir(folder).filePath(QStringLiteral("rotated_image_%1_%2deg.jpg")
                                      .arg(QDateTime::currentDateTime().toString(kFileStampFormat))
                                      .arg(degrees));
        if (!rotated.save(file, "JPEG", 95)) {
            qCWarning(PrintingLog::printerManager) << "Failed to save rotated image to:" << file;
            return QString();
        }
        qCDebug(PrintingLog::printerManager) << "✓ Rotated image saved to:" << file;
        qCDebug(PrintingLog::printerManager) << "Rotated image size:" << rotated.size();
        qCDebug(PrintingLog::printerManager) << "Save directory:" << folder;
        return AppPaths::toFileUrl(file);
    } catch (const std::exception &e) {
        qCWarning(PrintingLog::printerManager) << "Exception in rotateAndSaveImage:" << e.what();
        return QString();
    }
}

// The folder name is relative, so it is resolved against the process's working directory and not
// against the event or the picture. The source is copied as a file, without being decoded, and
// nothing is sent to a printer.
bool PrinterManager::saveToPrintoutFolder(const QString &imagePath, int copies)
{
    qCDebug(PrintingLog::printerManager) << "Saving to printout folder:"
                                         << "Image:" << imagePath << "Copies:" << copies;
    const QString folder = QStringLiteral("printout");
    QString failure;
    QDir dir(folder);
    if (!dir.exists()) {
        if (QDir().mkpath(folder))
            qCDebug(PrintingLog::printerManager) << "Created printout directory";
        else
            failure = QStringLiteral("Failed to create directory: %1").arg(folder);
    }
    // Looked at only when the folder is in order, so the first cause is the one reported. Both
    // failures share the single report below.
    if (failure.isEmpty() && !QFileInfo::exists(imagePath))
        failure = QStringLiteral("Source image not found: %1").arg(imagePath);
    if (!failure.isEmpty()) {
        qCWarning(PrintingLog::printerManager) << "Save to folder failed:" << failure;
        emit printFinished(false, QStringLiteral("Save failed: %1").arg(failure));
        return false;
    }
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss"));
    for (int i = 1; i <= copies; ++i) {
        // The first copy has no number: three copies give print_STAMP.png, print_STAMP_copy2.png
        // and print_STAMP_copy3.png. QFile::copy does not overwrite, so a name already taken ends
        // in the warning and leaves the older file as it is.
        const QString name = i == 1 ? QStringLiteral("print_%1.png").arg(stamp)
                                    : QStringLiteral("print_%1_copy%2.png").arg(stamp).arg(i);
        const QString target = dir.filePath(name);
        if (!QFile::copy(imagePath, target))
            qCWarning(PrintingLog::printerManager) << "Failed to save copy" << i << "to" << target;
    }
    const QString message = QStringLiteral("Saved %1 copies to %2 folder").arg(copies).arg(folder);
    qCDebug(PrintingLog::printerManager).noquote() << message;
    emit printFinished(true, message);
    return true;
}

QString PrinterManager::browseForImage()
{
    // The file dialog is a widget: it needs a widget application object. Under
    // a plain GUI application there is no dialog to show.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        qCWarning(PrintingLog::printerManager)
            << "browseForImage: no widget application, dialog unavailable";
        qDebug() << "No image selected";
        return QString();
    }
    const QString start = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The static dialog blocks this call until the user closes it. Cancelling gives an empty name,
    // which is handed on as an empty string and is not treated as an error.
    const QString file = QFileDialog::getOpenFileName(
        nullptr, QStringLiteral("Select Image to Print"), start,
        QStringLiteral("Image Files (*.jpg *.jpeg *.png *.bmp *.tiff *.tif);;All Files (*.*)"));
    if (file.isEmpty()) {
        qDebug() << "No image selected";
        return QString();
    }
    // Returned as a URL; the print commands that run their argument through localPathOf turn it
    // back into a path.
    const QString url = AppPaths::toFileUrl(file);
    qDebug() << "Selected image:" << file;
    qDebug() << "Converted to URL:" << url;
    return url;
}
