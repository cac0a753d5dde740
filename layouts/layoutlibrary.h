#pragma once

#include "layoutmetadata.h"
#include "printerfamily.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

// The file side of an event's layout library: listing a Layouts folder with
// its side files, storing an uploaded frame, deleting and renaming layouts,
// reading sizes from side files, the auto-cut and paper-name rules, and the
// re-processing work after a printer change. EventManager's layout operations
// load events, read the printer settings and emit signals; everything that
// touches files lives here. Functions marked "any thread" keep no state.
class LayoutLibrary
{
public:
    // ---- folders and names -------------------------------------------------

    // The Layouts folder of an event from its raw_path: the parent of a last
    // folder named exactly "Originals", else raw_path itself, then "Layouts".
    static QString layoutsDirForRawPath(const QString &rawPath);
    // Plain files named *.png (any case) in directory order; hidden files and
    // folders such as ".originals" are not taken. Any thread.
    static QStringList layoutFiles(const QString &layoutsDir);
    // One entry per PNG whose side file opens: "fileName", "path" (file URL),
    // "metadata" (the side file as a map). Any thread.
    static QVariantList listLayouts(const QString &layoutsDir);

    // A name from the UI that may become a file name in a layout folder: not
    // empty, no "/" or "\", no "..", not "." .
    static bool isSafeFileName(const QString &name);
    // True when the file lies directly inside one of the folders (after
    // resolving "..", symbolic links and URL prefixes).
    static bool isDirectlyInside(const QString &filePath, const QStringList &folders);

    // ---- storing pictures --------------------------------------------------

    // Copies a file over another through a temporary file and a rename, so
    // the destination is either the old or the complete new file.
    static bool copyReplacing(const QString &source, const QString &destination,
                              QString *errorOut = nullptr);
    // Called after a new picture was written under a layout's name: when a
    // kept original exists for that name, it is replaced by the new picture,
    // so that normalisation starts from the new picture and not the old one.
    // Removes the kept original when it cannot be replaced. False only when
    // a stale original is left behind.
    static bool replaceKeptOriginal(const QString &layoutPath);

    // Copies an uploaded frame into the Layouts folder under its own file
    // name, replacing a layout of that name only once the copy is complete.
    // A file that already is the destination is left in place. On failure
    // *errorOut holds the operator text.
    static bool storeUpload(const QString &sourcePath, const QString &layoutsDir,
                            QString *destinationOut, QString *errorOut);
    // Largest frame accepted, in pixels: more than any printable sheet needs
    // at 600 dpi. Checked from the file's header, before anything is decoded.
    static constexpr qint64 kMaxLayoutPixels = LayoutMetadata::kMaxLayoutPixels;

    enum class UploadOutcome { Normalised, Refused, NeedsHolePunch, Unreadable };
    struct UploadResult
    {
        UploadOutcome outcome = UploadOutcome::Refused;
        QString error;   // normalisation's error text (may be empty)
        QString warning; // normalisation's low-resolution text (may be empty)
    };
    // The upload job: loads the copied frame; a frame without transparency
    // is left for the hole-punch editor, any other is normalised. Any thread.
    static UploadResult processUpload(const QString &pngPath, const QString &sideFilePath,
                                      const QString &resolution, const QString &printerName);

    // Start-up: every layout of the folder marked as being replaced (see
    // LayoutMetadata::markPending) is processed again as its upload would be, so
    // no picture stays beside the side file of an earlier one or without one; a
    // picture that is not normalised loses the stale side file. Returns the
    // pictures handled. Any thread; not while an upload into the folder runs.
    static QStringList finishInterruptedWork(const QString &layoutsDir, const QString &resolution,
                                             const QString &printerName);

    // ---- deleting and renaming --------------------------------------------

    // Removes the PNG, then its side file and its kept original. The path
    // must lie directly inside one of allowedFolders.
    static bool removeLayout(const QString &layoutPath, const QStringList &allowedFolders,
                             QString *errorOut);
    // Renames the PNG (".png" appended unless present in any case), its side
    // file and its kept original. newName must be a plain file name.
    static bool renameLayout(const QString &oldPath, const QString &newName,
                             const QStringList &allowedFolders, QString *newPathOut,
                             QString *errorOut);

    // ---- reading side files (the UI getters) -------------------------------

    // Reads a layout's side file for use. A side file whose slots do not lie
    // inside the layout picture is refused with a warning naming it, and the
    // picture is analysed again (LayoutAnalyzer::reanalyseSlots); the new file
    // is read when that succeeds. False when the file cannot be opened;
    // *isObject is false when it holds no usable JSON object. Any thread.
    static bool readUsableSideFile(const QString &layoutPath, QJsonObject *out,
                                   bool *isObject = nullptr);

    static QVariantMap loadMetadataMap(const QString &layoutPath);
    static bool saveDefaultPositions(const QString &layoutPath, bool hasQrDefault, double qrX,
                                     double qrY, double qrSize, bool hasDtDefault, double dtX,
                                     double dtY, double dtFontSize, const QString &dtColor);
    static int layoutWidth(const QString &layoutPath);
    static int layoutHeight(const QString &layoutPath);
    static int layoutSlotCount(const QString &layoutPath);
    static double layoutAspect(const QString &layoutPath);
    static bool layoutIsLandscape(const QString &layoutPath);
    static QString paperSizeFromLayout(const QString &layoutPath);

    // Auto-cut: QW410 family 0.38 < aspect <= 0.55; other printers
    // aspect <= 0.45 or aspect > 2.0; false for an unknown size.
    static bool autoCutFor(int width, int height, PrinterFamily::Families families);
    // "2x6" up to 0.45, "4x6" up to 1.1, "6x4" above or when unknown.
    static QString paperNameFor(int width, int height);

    // ---- re-processing -----------------------------------------------------

    enum class ReprocessAction { Keep, ScaleForQw410, SetAside };
    static ReprocessAction reprocessActionFor(double aspect, PrinterFamily::Families families);
    static QString actionLabel(ReprocessAction action);

    struct EventReprocessResult
    {
        int eventId = 0;
        bool hadLayouts = false;          // false: nothing readable was found
        int processed = 0;                // layouts normalised successfully
        QStringList setAside;             // PNG paths moved out of the library
        PrinterFamily::Families families; // of the printer the run was for
    };
    // Classifies every readable layout of the folder for the printer, moves
    // the shapes the printer cannot print into "<Layouts>/.unsupported" (with
    // their side files) and normalises the rest. Any thread; callers run one
    // at a time over the same folder.
    static EventReprocessResult reprocessEventLayouts(int eventId, const QString &layoutsDir,
                                                      const QString &resolution,
                                                      const QString &printerName);
    // Moves a layout and its side file into "<folder>/.unsupported", never over
    // an existing file. Returns the new PNG path, or empty on failure.
    static QString setAsideLayout(const QString &pngPath);

    struct AllLayoutsItem
    {
        QString pngPath;
        QString sideFilePath;
        QString fileName;
        int eventId = 0;
    };
    // Normalises every item in order; after each one calls progress(successes
    // so far, total, file name). Returns the number of successes. Any thread.
    static int reprocessAll(const QList<AllLayoutsItem> &items, const QString &resolution,
                            const QString &printerName,
                            const std::function<void(int, int, const QString &)> &progress);
};
