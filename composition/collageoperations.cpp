/*
 * Turns a collage request into checked, local values and hands them to the compositor builder that
 * suits the printer and the layout's shape. A request goes through prepare first, and the run
 * functions expect a result whose ok is true; chooseVariant then maps its cut, families, thin and
 * wide values to the sheet builder that run calls. The strip functions skip that choice and work
 * from the same prepared values. The only state shared between calls is the mutex-guarded set of
 * output names already handed out.
 */
#include "collageoperations.h"

#include "apppaths.h"
#include "imagecompositor.h"
#include "layoutlibrary.h"
#include "papersize.h"
#include "printerfamily.h"
#include "compositionlog.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSet>

namespace {

// Layouts this narrow or this wide choose their own sheet builders.
constexpr double kThinAspect = 0.38;
// The thin bound is inclusive and this one is not: a 600 x 1800 layout (0.33) is thin, 1800 x 600
// (3.0) is wide, and exactly 2.0 is neither.
constexpr double kWideAspect = 2.0;

} // namespace

// An empty entry stays empty, so a slot without a photo keeps its place in the list.
QString CollageOperations::localPath(const QString &urlOrPath)
{
    if (urlOrPath.isEmpty())
        return QString();
    return QDir::toNativeSeparators(AppPaths::toLocalPath(urlOrPath));
}

// Only the last suffix is replaced: "strip.v2.png" gives "strip.v2.json".
QString CollageOperations::sideFilePath(const QString &layoutPath)
{
    const int dot = layoutPath.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return layoutPath + QStringLiteral(".json");
    return layoutPath.left(dot) + QStringLiteral(".json");
}

// On failure slotList is left as it was. A usable side file without a "slots" array still returns
// true with an empty list, which prepare rejects separately.
bool CollageOperations::readSlots(const QString &layoutPath, QVariantList *slotList)
{
    // Slots outside the layout picture would make the compositor scale photos to any
    // size: such a side file is refused and the frame analysed again.
    QJsonObject object;
    if (!LayoutLibrary::readUsableSideFile(layoutPath, &object))
        return false;
    *slotList = object.value(QStringLiteral("slots")).toArray().toVariantList();
    return true;
}

QString CollageOperations::reserveOutputPath(const QString &folder, const QString &prefix)
{
    // Two compositions started in the same millisecond would otherwise share
    // one name and overwrite each other's sheet.
    static QMutex mutex;
    // Names stay here for the life of the process, since a reserved file may not have been written
    // yet and the disk check alone would miss it.
    static QSet<QString> reserved;
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss_zzz"));
    const QDir dir(folder);
    // Held over both the check and the insert, so two threads cannot find the same name free. The
    // first caller in a millisecond gets "collage_<stamp>.jpg", the next "collage_<stamp>_2.jpg".
    QMutexLocker lock(&mutex);
    for (int n = 1;; ++n) {
        const QString name = n == 1 ? QStringLiteral("%1_%2.jpg").arg(prefix, stamp)
                                    : QStringLiteral("%1_%2_%3.jpg").arg(prefix, stamp).arg(n);
        const QString path = QDir::toNativeSeparators(dir.absoluteFilePath(name));
        if (!reserved.contains(path) && !QFileInfo::exists(path)) {
            reserved.insert(path);
            return path;
        }
    }
}

// Each failed check returns early with ok still false and the fields filled so far, so callers
// must test ok before using the rest. The output name is reserved only after the checks have
// passed, and form affects just the log texts and the file prefix.
PreparedCollage CollageOperations::prepare(const CollageInput &input, Form form)
{
    PreparedCollage out;
    const bool noCut = form == Form::NoCut || form == Form::NoCutAsync;
    if (input.photoPaths.isEmpty()) {
        qCWarning(CompositionLog::eventManager)
            << "Collage: Empty photo list for event" << input.eventId;
        return out;
    }
    for (const QString &photo : input.photoPaths)
        out.photos.append(localPath(photo));

    if (!input.eventExists || input.selectedLayout.isEmpty()) {
        if (form == Form::Async)
            qCWarning(CompositionLog::async) << "No layout for event" << input.eventId;
        else if (noCut)
            qCWarning(CompositionLog::eventManager)
                << "processCollageNoCut: No layout for event" << input.eventId;
        else
            qWarning() << "EventManager: No layout selected for event" << input.eventId;
        return out;
    }
    out.layoutPath = localPath(input.selectedLayout);
    out.sideFilePath = sideFilePath(out.layoutPath);
    if (!readSlots(out.layoutPath, &out.slotList)) {
        if (form == Form::Async)
            qCWarning(CompositionLog::async).noquote()
                << "Cannot open layout JSON:" << out.sideFilePath;
        else if (noCut)
            qCWarning(CompositionLog::eventManager).noquote()
                << "processCollageNoCut: Cannot open JSON" << out.sideFilePath;
        else
            qWarning().noquote() << "EventManager: Could not open layout metadata"
                                 << out.sideFilePath;
        return out;
    }
    if (out.slotList.isEmpty()) {
        qWarning().noquote() << "EventManager: Layout has no slots" << out.sideFilePath;
        return out;
    }

    // Without an output folder of its own, the event's sheets land beside the layout picture.
    const QString folder = input.finalPath.isEmpty() ? QFileInfo(out.layoutPath).absolutePath()
                                                     : input.finalPath;
    out.outputPath = reserveOutputPath(folder, noCut ? QStringLiteral("preview")
                                                     : QStringLiteral("collage"));
    out.transforms = input.transforms;
    out.printerName = input.printerName;
    // Both the event and the printer must ask for cutting; either one alone yields an uncut sheet.
    out.cut = input.autoCut && input.printerCutMode;
    out.families = PrinterFamily::of(input.printerName);

    // The aspect comes from the header: no need to decode the layout here.
    const QSize size = QImageReader(out.layoutPath).size();
    // An unreadable header gives an invalid size with height -1. Skipping it avoids a meaningless
    // ratio and leaves thin and wide false, so the layout is treated as an ordinary one.
    if (size.height() >= 1) {
        const double aspect = double(size.width()) / double(size.height());
        out.thin = aspect <= kThinAspect;
        out.wide = aspect > kWideAspect;
    }
    out.ok = true;
    return out;
}

// The order of the tests is the precedence. A cut on a QW410 wins over the layout's shape, so a
// wide layout there still gives CutQw410, while on another printer it gives CutHorizontal. Thin
// matters only for an uncut QW410 sheet.
CollageOperations::Variant CollageOperations::chooseVariant(
    bool cut, PrinterFamily::Families families, bool thin, bool wide)
{
    const bool qw410 = families.testFlag(PrinterFamily::Qw410);
    if (cut && qw410)
        return Variant::CutQw410;
    if (cut && wide)
        return Variant::CutHorizontal;
    if (cut)
        return Variant::CutVertical;
    if (qw410 && thin)
        return Variant::Qw410Thin;
    return Variant::Normal;
}

// Qw410Thin shares the "(normal)" label, so this text cannot tell the two apart.
QString CollageOperations::variantLabel(Variant variant)
{
    switch (variant) {
    case Variant::CutQw410:
        return QStringLiteral("(15x10 QW410 cut)");
    case Variant::CutHorizontal:
        return QStringLiteral("(15x10 RX1 horizontal cut)");
    case Variant::CutVertical:
        return QStringLiteral("(4x6 RX1 vertical cut)");
    case Variant::Qw410Thin:
    case Variant::Normal:
        break;
    }
    return QStringLiteral("(normal)");
}

// CutVertical and Qw410Thin use the same builder and sheet size and differ in the printer name:
// empty for the first, the real one for the second. Normal leaves the switch for the plain builder
// at the end.
bool CollageOperations::run(Variant variant, const PreparedCollage &c)
{
    switch (variant) {
    case Variant::CutQw410:
        return ImageCompositor::composeWithCutQW410(c.photos, c.layoutPath, c.slotList,
                                                    c.outputPath, c.transforms);
    case Variant::CutHorizontal:
        return ImageCompositor::composeWithCutHorizontal(c.photos, c.layoutPath, c.slotList,
                                                         c.outputPath, c.transforms);
    case Variant::CutVertical:
        return ImageCompositor::composeWithCut(c.photos, c.layoutPath, c.slotList, c.outputPath,
                                               c.transforms, QString(),
                                               ImageCompositor::kSheetWidth4x6,
                                               ImageCompositor::kSheetHeight4x6);
    case Variant::Qw410Thin:
        return ImageCompositor::composeWithCut(c.photos, c.layoutPath, c.slotList, c.outputPath,
                                               c.transforms, c.printerName,
                                               ImageCompositor::kSheetWidth4x6,
                                               ImageCompositor::kSheetHeight4x6);
    case Variant::Normal:
        break;
    }
    return ImageCompositor::compose(c.photos, c.layoutPath, c.slotList, c.outputPath, c.transforms,
                                    c.printerName);
}

// Printer name, families and the cut flag play no part here, so the result is the same for every
// printer.
bool CollageOperations::runNoCut(const PreparedCollage &c)
{
    return ImageCompositor::composeRawFiltered(c.photos, c.layoutPath, c.slotList, c.outputPath,
                                               c.transforms);
}

// "preview_<stamp>.jpg" becomes "preview_<stamp>_print.jpg" in the same folder. The name is not
// reserved itself; it relies on the preview name being unique.
QString CollageOperations::printStripPathFor(const QString &reservedPreview)
{
    const QFileInfo reserved(reservedPreview);
    return QDir::toNativeSeparators(
        reserved.dir().filePath(reserved.completeBaseName() + QStringLiteral("_print.jpg")));
}

// Writes two files in one call: the sheet to the prepared output path and the strip to the path
// given by the caller.
bool CollageOperations::runCutSheetWithPrintStrip(const PreparedCollage &c,
                                                  const QString &printStripPath)
{
    return ImageCompositor::composeCutSheetWithPrintStrip(
        c.photos, c.layoutPath, c.slotList, c.outputPath, printStripPath, c.transforms, c.families);
}

// The prepared output path only supplies the name and is not written, so this and runNoCut can
// work from one prepared collage without overwriting each other.
QString CollageOperations::runPrintStrip(const PreparedCollage &c)
{
    const QString path = printStripPathFor(c.outputPath);
    return ImageCompositor::composePrintStrip(c.photos, c.layoutPath, c.slotList, path,
                                              c.transforms, c.families)
               ? path
               : QString();
}
